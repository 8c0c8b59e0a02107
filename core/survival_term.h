// The survival term E(nu) = expected exp(-nu * (tau - t0)) over the onset t0,
// onsets at or after tau counting 0, with its derivatives in nu and in a
// shift t0 of the start of processing; and P0, the probability that
// processing has started by tau. Shared by the set-sum kernels and the
// single-element terms of the probability operations.
#ifndef QEL_CORE_SURVIVAL_TERM_H
#define QEL_CORE_SURVIVAL_TERM_H

#include "tqel.h"

#include <cmath>

struct tSurvival {
    double p0, e, e_nu, e_nunu, e_t, e_tt, e_nut;
};

// Onset fixed at 0: E = exp(-tau * nu), for every tau.
inline tSurvival survival_fixed(double nu, double tau) {
    const double e = std::exp(-tau * nu);
    return tSurvival{1, e, -tau * e, tau * tau * e, nu * e, nu * nu * e, (1 - tau * nu) * e};
}

// Onset normal with mean 0 and deviation sigma:
// E = exp(nu^2 sigma^2 / 2 - tau nu) * Phi((tau - nu sigma^2) / sigma).
inline tSurvival survival_gaussian(double nu, double tau, double sigma) {
    tSurvival s;
    const double psi = std::exp(-tau * tau / (2 * sigma * sigma)) / QEL_SQRT2PI;
    s.p0 = 0.5 * std::erfc(-tau / (sigma * QEL_SQRT2));
    s.e = 0.5 * std::exp(nu * 0.5 * nu * sigma * sigma - tau * nu) *
          std::erfc(-(tau / (sigma * QEL_SQRT2) - sigma * nu / QEL_SQRT2));
    s.e_nu = (nu * sigma * sigma - tau) * s.e - sigma * psi;
    s.e_nunu = sigma * sigma * s.e + (nu * sigma * sigma - tau) * s.e_nu;
    s.e_t = nu * s.e - psi / sigma;
    s.e_tt = nu * nu * s.e - nu * psi / sigma - tau * psi / (sigma * sigma * sigma);
    s.e_nut = s.e + nu * s.e_nu;
    return s;
}

#endif
