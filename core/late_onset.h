// The late-onset term of an empty report, shared by the reference operations
// and the fast paths of the whole and the partial report.
#ifndef QEL_CORE_LATE_ONSET_H
#define QEL_CORE_LATE_ONSET_H

#include "closed_forms.h"
#include "constants.h"
#include "tqel.h"

#include <cmath>

// The onset density enters the onset derivatives as -2 exp(-u^2) / (s sqrt(2 pi))
// in the whole report and as (-2 / (s sqrt(2 pi))) exp(-u^2) in the partial
// report. The two roundings agree to a unit in the last place; each report
// keeps its own, so that its results, and the fits built on them, stay the
// same to the last bit.
enum tDensityRounding { DENSITY_AS_WHOLE_REPORT, DENSITY_AS_PARTIAL_REPORT };

// Under the Gaussian onset an empty report also comes about when the onset
// falls after the end of the exposure q.tau, and nothing is processed.
// Returns w P(t0 > tau), w being the weight of the term (the probability of
// a capacity of at least 1, or 1), and 0 under the fixed onset; with
// `derivatives`, adds its derivatives in a shift of the onset to q.d_t0 and
// q.dd_t0_t0.
inline double late_onset_term(tQEL& q, double w, bool derivatives, tDensityRounding rounding) {
    // Under the fixed onset, and an onset too narrow for its density (taken
    // as fixed there as everywhere else), processing never starts late.
    if (q.t0_mode != 2 || qel_closed_forms::onset_too_narrow(q.sigma_t0, q.tau))
        return w * 0;  // not a number for a weight that is not one
    const double s = q.sigma_t0;
    const double u = -q.tau / (s * QEL_SQRT2);
    if (derivatives) {
        // Minus twice the onset density at tau.
        const double dens = rounding == DENSITY_AS_WHOLE_REPORT ? -2 * std::exp(-u * u) / (s * QEL_SQRT2PI)
                                                                : (-2 / (s * QEL_SQRT2PI)) * std::exp(-u * u);
        q.d_t0 -= 0.5 * w * dens;
        q.dd_t0_t0 += 0.5 * w * (2 * u * dens / (s * QEL_SQRT2));
    }
    return w * (1 - 0.5 * std::erfc(u));
}

#endif
