// Folding one capacity slice, held in the greek accumulators, into the result
// buffers. A report probability that mixes over the capacity distribution is
// a sum of such slices: terms sharing one capacity weight and, for the slices
// in which the store fills, the rate of the element that is encoded last.
#include "tqel.h"

// The slice as it stands; returns its probability contribution.
double tQEL::outer_accu() {
    const int n = n_x;
    for (int i = 0; i < n; ++i) d_v[i] += greek_d_v[i];
    d_t0 += greek_d_t0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) dd_v_v[i + j * n] += greek_dd_v_v[i + j * n];
    dd_t0_t0 += greek_dd_t0_t0;
    for (int i = 0; i < n; ++i) dd_v_t0[i] += greek_dd_v_t0[i];
    return greek_p;
}

// The slice times the current rate v of element x, the element that fills the
// store. v is itself one of the rates, so the derivatives of v * P follow the
// product rule: row and column x of the Hessian pick up the slice's gradient,
// and the mixed rate x onset derivative of v_x picks up the slice's onset
// derivative.
double tQEL::outer_accu_x(int x) {
    const int n = n_x;
    const double v = *v_x_i[x];
    d_v[x] += greek_p;
    for (int i = 0; i < n; ++i) d_v[i] += v * greek_d_v[i];
    d_t0 += v * greek_d_t0;
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            const int c = i + j * n;
            if (i == x) dd_v_v[c] += greek_d_v[j];
            if (j == x) dd_v_v[c] += greek_d_v[i];
            dd_v_v[c] += v * greek_dd_v_v[c];
        }
    }
    dd_t0_t0 += v * greek_dd_t0_t0;
    for (int i = 0; i < n; ++i) dd_v_t0[i] += v * greek_dd_v_t0[i];
    dd_v_t0[x] += greek_d_t0;
    return v * greek_p;
}
