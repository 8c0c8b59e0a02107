// The steps of the encoding probability shared by the reference operation
// and the fast path: P = v_x G + (1 - K[n-1]) (P0 - E(v_x)), G being the sum
// of the terms where the store has room for x.
#ifndef QEL_CORE_ENCODING_PROBABILITY_H
#define QEL_CORE_ENCODING_PROBABILITY_H

#include "closed_forms.h"
#include "tqel.h"

#include <cmath>

// The product rule for v_x G: turns G in q.greek_p, q.greek_d_v ... (the
// triangle i <= j of the Hessian) into v_x G with its derivatives in the
// result buffers; the onset derivatives only where `onset_derivatives`.
inline void encoding_product_rule(tQEL& q, int x, double v, bool onset_derivatives) {
    const int n = q.n_x;
    for (int k = 0; k < n; ++k) q.d_v[k] = v * q.greek_d_v[k];
    q.d_v[x] += q.greek_p;
    if (onset_derivatives) {
        q.d_t0 = v * q.greek_d_t0;
        q.dd_t0_t0 = v * q.greek_dd_t0_t0;
        for (int i = 0; i < n; ++i) {
            for (int j = i; j < n; ++j) {
                const int c = i + j * n;
                double cell = v * q.greek_dd_v_v[c];
                if (j == x) cell += q.greek_d_v[i];
                if (i == x) cell += q.greek_d_v[j];
                q.dd_v_v[c] = cell;
            }
            q.dd_v_t0[i] = v * q.greek_dd_v_t0[i];
        }
        q.dd_v_t0[x] += q.greek_d_t0;
    }
    q.greek_p = v * q.greek_p;
}

// Under the fixed onset the reference operation writes the derivatives of
// exp(-tau v) out (h tau e, -h tau tau e, ...), the fast path takes them
// from the survival term (h (tau e), h (tau tau e), ...). The two agree to a
// unit in the last place; each keeps its own, so that its results stay the
// same to the last bit.
enum tFixedOnsetRounding { FIXED_ONSET_WRITTEN_OUT, FIXED_ONSET_AS_SURVIVAL };

// Capacities of n or more, of probability h = 1 - k_last: x is encoded
// whenever it finishes in time. Adds h (P0 - E(v)) with its derivatives to
// q.greek_p and the result buffers (nothing under an onset mode other than
// fixed or Gaussian).
inline void add_capacities_of_n_or_more(tQEL& q, int x, double v, double k_last, tFixedOnsetRounding rounding) {
    const int n = q.n_x;
    const double tau = q.tau;
    q.weight = k_last;
    if (k_last < 1) {
        const double h = 1 - k_last;
        q.weight = h;
        if (q.t0_mode == 1 && rounding == FIXED_ONSET_WRITTEN_OUT) {
            const double e = std::exp(-v * tau);
            q.greek_p += h * finished_by_tau(tOnsetConstants(1, tau, q.sigma_t0), v);
            q.d_v[x] += h * tau * e;
            q.dd_v_v[x + x * n] += -h * tau * tau * e;
            q.d_t0 += -h * v * e;
            q.dd_t0_t0 += -h * v * v * e;
            q.dd_v_t0[x] += h * (v * tau - 1) * e;
        } else if (q.t0_mode == 1 || q.t0_mode == 2) {
            const tOnsetConstants onset(q.t0_mode, tau, q.sigma_t0);
            const tSurvival s = survival(onset, v);
            q.greek_p += h * finished_by_tau(onset, v);
            q.d_v[x] += h * (-s.e_nu);
            q.dd_v_v[x + x * n] += h * (-s.e_nunu);
            q.d_t0 += h * (-v * s.e);
            q.dd_t0_t0 += h * (-v * s.e_t);
            q.dd_v_t0[x] += h * (-s.e_nut);
        }
    }
    q.weight = 1;
}

#endif
