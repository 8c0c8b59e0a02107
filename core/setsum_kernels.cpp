// The two closed-form set-sum kernels: each call adds one signed, weighted
// term of a pool of elements with rate sum nu that must not have finished,
// with its derivatives with respect to every marked rate and to the onset.
#include "closed_forms.h"
#include "tqel.h"

namespace {

// Adds s*F and its derivatives to the greek accumulators; every marked pair
// of rates receives the same second derivative, since d nu / d v_i = 1 for
// every member of the pool.
void accumulate(tQEL& q, int size, const tKernelTerm& t) {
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
    if (t0_mode != 1 && t0_mode != 2) return;
    accumulate(*this, size, kernel_pair(tOnsetConstants(t0_mode, tau, sigma_t0), nu).k1);
}

void tQEL::setsum_core2(int size, double nu) {
    if (t0_mode != 1 && t0_mode != 2) return;
    accumulate(*this, size, kernel_pair(tOnsetConstants(t0_mode, tau, sigma_t0), nu).k2);
}
