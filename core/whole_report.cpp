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
#include "kernel_pool.h"
#include "late_onset.h"
#include "tqel.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Spare-capacity slice, of weight w_spare = 1 - K[c]: every member of R
// finishes in time and nothing else does. The unreported rates stay in every
// pool, the inclusion-exclusion subsets of R join them. The results were
// cleared by the caller, so the slice folds into them as it stands; returns
// its probability.
double wr_spare_capacity(tQEL& q, int* R, int nR, const std::vector<int>& reported, double w_spare) {
    const int n = q.n_x;
    q.weight = w_spare;
    q.zero_greek();
    for (int y = 0; y < n; ++y) q.mask[y] = 1 - reported[y];
    q.callback_mode = 12;
    for (int k = 0; k <= nR; ++k) q.sweepcore(R, nR, q.subset_a, k);
    const double spare = q.outer_accu();
    for (int y = 0; y < n; ++y) q.mask[y] = 1;
    return spare;
}

// Full-store slice of x = R[j], of weight w_full = K[nR] - K[nR-1]: x, the
// member of R that finishes last and fills a store of capacity nR, races the
// unreported elements while the rest of R, listed in `reduced`, must have
// finished before it. Returns its probability, v_x times the race.
double wr_full_store_slice(tQEL& q, int* R, int nR, int j, double w_full, std::vector<int>& reduced) {
    const int x = R[j];
    const double v = *q.v_x_i[x];
    q.zero_greek();
    int m = 0;
    for (int l = 0; l < nR; ++l)
        if (l != j) reduced[m++] = R[l];
    mark_in_pool(q, reduced.data(), m, 0);
    q.weight = w_full;
    q.nu_a = v;
    for (int k = 0; k <= nR - 1; ++k) q.sweepcore(reduced.data(), nR - 1, q.subset_a, k);
    mark_in_pool(q, reduced.data(), m, 1);
    return q.outer_accu_x(x);
}

// The full-store slices, one per member of R; none when nothing or
// everything is reported, or when no capacity is exactly nR.
double wr_full_store(tQEL& q, int* R, int nR, const double* K) {
    q.callback_mode = 13;
    double sum = 0;
    if (nR <= 0 || nR >= q.n_x) return sum;
    const double w_full = K[nR] - K[nR - 1];
    if (!(w_full > 0)) return sum;
    std::vector<int> reduced(static_cast<std::size_t>(q.n_x));
    for (int j = 0; j < nR; ++j) sum += wr_full_store_slice(q, R, nR, j, w_full, reduced);
    return sum;
}

}  // namespace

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

    // The spare-capacity slice needs a capacity above c: above nR, or at
    // least n when every element is reported.
    const int c = nR < n ? nR : n - 1;
    const double w_spare = 1 - K[c];
    const double spare = w_spare > 0 ? wr_spare_capacity(*this, R, nR, reported, w_spare) : 0;
    const double sum = wr_full_store(*this, R, nR, K);
    if (nR > 0) return spare + sum;

    // Empty report: a store of capacity 0, and under a Gaussian onset the
    // onset falling after the end of the exposure.
    const double K0 = K[0];
    return (late_onset_term(*this, 1 - K0, true, DENSITY_AS_WHOLE_REPORT) + spare) + K0;
}

// Spare-capacity slice: J, a subset of R, joins the unreported elements in
// the pool that must not have finished by tau.
void tQEL::callback_prob_WRp1(int* subset, int size) {
    nu_b = rate_sum_of(*this, subset, size);
    add_kernel_term(*this, subset, size, &tQEL::setsum_core2, nu_b + nu_c);
}

// Full-store slice of x: J, a subset of R without x, joins x and the
// unreported elements in the pool that x must beat.
void tQEL::callback_prob_WRp2(int* subset, int size) {
    nu_b = rate_sum_of(*this, subset, size);
    add_kernel_term(*this, subset, size, &tQEL::setsum_core, (nu_a + nu_c) + nu_b);
}
