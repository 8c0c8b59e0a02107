// The two closed-form set-sum kernels: each call adds one signed, weighted
// term of a pool of elements with rate sum nu that must not have finished,
// with its derivatives with respect to every marked rate and to the onset.
#include "survival_term.h"

namespace {

// A kernel term and its derivatives in nu and in the onset shift t0.
struct Term {
    double f, f_nu, f_nunu, f_t, f_tt, f_nut;
};

// Adds s*F and its derivatives to the greek accumulators; every marked pair
// of rates receives the same second derivative, since d nu / d v_i = 1 for
// every member of the pool.
void accumulate(tQEL& q, int size, const Term& t) {
    const double s = (size & 1) ? -q.weight : q.weight;
    const int n = q.n_x;
    q.greek_p += s * t.f;
    for (int i = 0; i < n; ++i) {
        if (!q.mask[i]) continue;
        q.greek_d_v[i] += s * t.f_nu;
        for (int j = i; j < n; ++j)
            if (q.mask[j]) q.greek_dd_v_v[i + j * n] += s * t.f_nunu;
        q.greek_dd_v_t0[i] += s * t.f_nut;
    }
    q.greek_d_t0 += s * t.f_t;
    q.greek_dd_t0_t0 += s * t.f_tt;
}

}  // namespace

void tQEL::setsum_core(int size, double nu) {
    Term t;
    if (t0_mode == 1) {
        const double e = std::exp(-tau * nu);
        t.f = (1 - e) / nu;
        t.f_nu = (tau * e - t.f) / nu;
        t.f_nunu = -tau * tau * e / nu - 2 * tau * e / (nu * nu) + 2 * t.f / (nu * nu);
        t.f_t = -e;
        t.f_tt = -nu * e;
        t.f_nut = tau * e;
    } else if (t0_mode == 2) {
        const tSurvival s = survival_gaussian(nu, tau, sigma_t0);
        t.f = (s.p0 - s.e) / nu;
        t.f_nu = -(s.e_nu + t.f) / nu;
        t.f_nunu = -(s.e_nunu + 2 * t.f_nu) / nu;
        t.f_t = -s.e;
        t.f_tt = -s.e_t;
        t.f_nut = -s.e_nu;
    } else {
        return;
    }
    accumulate(*this, size, t);
}

void tQEL::setsum_core2(int size, double nu) {
    Term t;
    if (t0_mode == 1) {
        const tSurvival s = survival_fixed(nu, tau);
        t = Term{s.e, s.e_nu, s.e_nunu, s.e_t, s.e_tt, s.e_nut};
    } else if (t0_mode == 2) {
        const tSurvival s = survival_gaussian(nu, tau, sigma_t0);
        t = Term{s.e, s.e_nu, s.e_nunu, s.e_t, s.e_tt, s.e_nut};
    } else {
        return;
    }
    accumulate(*this, size, t);
}
