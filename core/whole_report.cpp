// The whole-report probability: by the end of the exposure the store holds
// exactly the reported elements R.
//
// With a fixed onset, c = nR (or n-1 when every element is reported) and
// nu_out the rate sum of the unreported elements:
//   P = (1 - K[c]) sum_{S in R} (-1)^|S| exp(-(nu_out + nu_S) tau)
//     + [0 < nR < n] (K[nR] - K[nR-1]) sum_{x in R} v_x
//           sum_{S in R\{x}} (-1)^|S| (1 - exp(-nu tau)) / nu,  nu = v_x + nu_out + nu_S
//     + [nR = 0] K[0].
// The first line is the spare-capacity slice: every member of R finishes in
// time and nothing else does. The second holds one full-store slice per x in
// R, the member that finishes last and fills a store of capacity nR. A
// Gaussian onset uses the Gaussian forms of the same kernels, and the empty
// report gains the late-onset term: the onset falls after the exposure while
// the capacity is at least 1.
#include "late_onset.h"
#include "tqel.h"

#include <cmath>
#include <cstddef>
#include <vector>

double tQEL::prob_WR_tau_I(int* R, int nR, double tau_, double* K) {
    const int n = n_x;
    if (nR > n) return -1.0;
    zero_d_dd();
    // Nothing is processed before a fixed onset at 0.
    if (t0_mode == 1 && tau_ <= 0) return nR == 0 ? 1.0 : 0.0;
    tau = tau_;

    std::vector<int> reported(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < nR; ++j) reported[R[j]] = 1;
    nu_c = 0;
    for (int y = 0; y < n; ++y)
        if (!reported[y]) nu_c += *v_x_i[y];

    // Spare-capacity slice: the unreported rates stay in every pool, the
    // inclusion-exclusion subsets of R join them.
    const int c = nR < n ? nR : n - 1;
    const double W = 1 - K[c];
    double H;
    if (W > 0) {
        weight = W;
        zero_greek();
        for (int y = 0; y < n; ++y) mask[y] = 1 - reported[y];
        callback_mode = 12;
        for (int k = 0; k <= nR; ++k) sweepcore(R, nR, subset_a, k);
        H = greek_p;
        for (int i = 0; i < n; ++i) d_v[i] = greek_d_v[i];
        d_t0 = greek_d_t0;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) dd_v_v[i + j * n] = greek_dd_v_v[i + j * n];
        dd_t0_t0 = greek_dd_t0_t0;
        for (int i = 0; i < n; ++i) dd_v_t0[i] = greek_dd_v_t0[i];
        for (int y = 0; y < n; ++y) mask[y] = 1;
    } else {
        zero_d_dd();
        H = 0;
    }

    // Full-store slices: x, the member of R that finishes last, races the
    // unreported elements while the rest of R must have finished before it.
    callback_mode = 13;
    double sum = 0;
    if (nR > 0 && nR < n) {
        const double D = K[nR] - K[nR - 1];
        if (D > 0) {
            std::vector<int> reduced(static_cast<std::size_t>(n));
            for (int j = 0; j < nR; ++j) {
                const int x = R[j];
                const double v = *v_x_i[x];
                zero_greek();
                int m = 0;
                for (int l = 0; l < nR; ++l)
                    if (l != j) reduced[m++] = R[l];
                for (int l = 0; l < m; ++l) mask[reduced[l]] = 0;
                weight = D;
                nu_a = v;
                for (int k = 0; k <= nR - 1; ++k) sweepcore(reduced.data(), nR - 1, subset_a, k);
                if (nR - 1 > 0)
                    for (int l = 0; l < m; ++l) mask[reduced[l]] = 1;
                sum += outer_accu_x(x);
            }
        }
    }
    if (nR > 0) return H + sum;

    // Empty report: a store of capacity 0, and under a Gaussian onset the
    // onset falling after the end of the exposure.
    const double K0 = K[0];
    return (late_onset_term(*this, 1 - K0, true, DENSITY_AS_WHOLE_REPORT) + H) + K0;
}

// Spare-capacity slice: J, a subset of R, joins the unreported elements in
// the pool that must not have finished by tau.
void tQEL::callback_prob_WRp1(int* subset, int size) {
    nu_b = 0;
    if (size <= 0) {
        setsum_core2(size, nu_b + nu_c);
        return;
    }
    for (int k = 0; k < size; ++k) {
        nu_b += *v_x_i[subset[k]];
        mask[subset[k]] = 1;
    }
    setsum_core2(size, nu_b + nu_c);
    for (int k = 0; k < size; ++k) mask[subset[k]] = 0;
}

// Full-store slice of x: J, a subset of R without x, joins x and the
// unreported elements in the pool that x must beat.
void tQEL::callback_prob_WRp2(int* subset, int size) {
    nu_b = 0;
    if (size <= 0) {
        setsum_core(size, (nu_a + nu_c) + nu_b);
        return;
    }
    for (int k = 0; k < size; ++k) {
        nu_b += *v_x_i[subset[k]];
        mask[subset[k]] = 1;
    }
    setsum_core(size, (nu_a + nu_c) + nu_b);
    for (int k = 0; k < size; ++k) mask[subset[k]] = 0;
}
