// The closed forms behind the set-sum kernels, shared by every operation that
// evaluates them.
//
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

// A kernel term and its derivatives in the rate sum nu and in the onset
// shift t0: value, d/dnu, d2/dnu2, d/dt0, d2/dt0^2, d2/dnu dt0.
struct tKernelTerm {
    double f, f_nu, f_nunu, f_t, f_tt, f_nut;
};

// K2(nu) = E(nu): processing has started by tau and no member of the pool has
// finished by then. t0_mode 1 is the fixed onset, 2 the Gaussian one.
inline tKernelTerm survival_kernel(int t0_mode, double nu, double tau, double sigma) {
    const tSurvival s = t0_mode == 1 ? survival_fixed(nu, tau) : survival_gaussian(nu, tau, sigma);
    return tKernelTerm{s.e, s.e_nu, s.e_nunu, s.e_t, s.e_tt, s.e_nut};
}

// K1(nu) = (P0 - E(nu)) / nu: the expected integral over the processing time
// of exp(-nu u) du; times the rate of an element outside the pool, the
// probability that it finishes first and in time.
inline tKernelTerm integral_kernel(int t0_mode, double nu, double tau, double sigma) {
    tKernelTerm t;
    if (t0_mode == 1) {
        const double e = std::exp(-tau * nu);
        t.f = (1 - e) / nu;
        t.f_nu = (tau * e - t.f) / nu;
        t.f_nunu = -tau * tau * e / nu - 2 * tau * e / (nu * nu) + 2 * t.f / (nu * nu);
        t.f_t = -e;
        t.f_tt = -nu * e;
        t.f_nut = tau * e;
    } else {
        const tSurvival s = survival_gaussian(nu, tau, sigma);
        t.f = (s.p0 - s.e) / nu;
        t.f_nu = -(s.e_nu + t.f) / nu;
        t.f_nunu = -(s.e_nunu + 2 * t.f_nu) / nu;
        t.f_t = -s.e;
        t.f_tt = -s.e_t;
        t.f_nut = -s.e_nu;
    }
    return t;
}

#endif
