// The partial-report probability with a joint not-filled term: the targets
// held in the store are exactly R, the distractors D competing for the store.
//
// With U the unreported targets and Z(S) = U together with D \ S, the
// elements left unencoded when S is the set of distractors encoded:
//   N   = sum_{S in D} (1 - K[nR+|S|]) sum_{J in R u S} c2(|J|, v(Z(S)) + v(J)),
//   F_R = sum_{r in R} v(r) sum_{S in D} (K[nR+|S|] - K[nR+|S|-1])
//             sum_{J in (R\{r}) u S} c1(|J|, v(r) + v(Z(S)) + v(J)),
//   F_D = sum_{d in D} v(d) sum_{S in D\{d}} (K[nR+|S|+1] - K[nR+|S|])
//             sum_{J in R u S} c1(|J|, v(Z(S)) + v(J)),  d being part of Z(S),
// c2 and c1 being the unit-weight terms of setsum_core2 and setsum_core. N
// covers a store that never fills, F_R and F_D one filled by a target or by a
// distractor. Each term of N pairs a subset of R with one of S in a single
// kernel call, so one average over the onset covers the whole encoded set;
// this keeps N exact under a Gaussian onset. The empty report adds a store of
// capacity 0 and, under a Gaussian onset, the onset falling after the
// exposure while the capacity is at least 1.
#include "kernel_pool.h"
#include "late_onset.h"
#include "partial_report_terms.h"

#include <cmath>
#include <cstddef>

namespace {

// Depth 0 of the family: values holds the distractor subset S, encoded,
// behind the fixed prefix of subset_b; S leaves the pool of unfinished rates
// and every subset J of prefix plus S is enumerated into others.
void pr_open_encoded_set(tQEL& q, int* values, int count) {
    const int p = static_cast<int>(values - q.subset_b);
    const int n = p + count;
    q.nu_b = rate_sum_of(q, values, count);
    mark_in_pool(q, values, count, 0);
    for (int j = 0; j <= n; ++j) {
        q.depth = 1;
        q.sweepcore(q.subset_b, n, q.others, j);
        q.depth = 0;
    }
    mark_in_pool(q, values, count, 1);
}

// Depth 1: the inclusion-exclusion subset J joins the pool of rates that
// must not have finished.
void pr_pool_term(tQEL& q, int* values, int count, double base, void (tQEL::*kernel)(int, double)) {
    double nu = base;
    for (int k = 0; k < count; ++k) nu += *q.v_x_i[values[k]];
    add_kernel_term(q, values, count, kernel, nu);
}

// F_R: the store fills, at capacity nR + |S|, with a reported target r
// finishing last after the rest of R and a distractor subset S. Leaves
// callback_mode at 17 and R as the prefix of subset_b.
double target_filled(tQEL& q, int* R, int nR, const int* T, int nT, int* D, int nD,
                     const std::vector<int>& reported, const double* K) {
    if (nR < 1) {
        q.callback_mode = 17;
        return 0;
    }
    q.nu_c = 0;
    for (int j = 0; j < nT; ++j)
        if (!reported[T[j]]) q.nu_c += *q.v_x_i[T[j]];
    for (int j = 0; j < nD; ++j) q.nu_c += *q.v_x_i[D[j]];

    q.callback_mode = 16;
    double F = 0;
    for (int i = 0; i < nR; ++i) {
        q.zero_greek();
        const int x = R[i];
        q.nu_e = *q.v_x_i[x];
        for (int y = 0; y < q.n_x; ++y) q.mask[y] = 1;
        int m = 0;
        for (int j = 0; j < nR; ++j) {
            if (j == i) continue;
            q.mask[R[j]] = 0;
            q.subset_b[m++] = R[j];
        }
        for (int l = 0; l <= nD; ++l) {
            q.weight = K[nR + l] - K[nR + l - 1];
            if (q.weight != 0) q.sweepcore(D, nD, q.subset_b + nR - 1, l);
        }
        F += q.outer_accu_x(x);
    }
    q.callback_mode = 17;
    for (int j = 0; j < nR; ++j) q.subset_b[j] = R[j];
    return F;
}

// F_D: the store fills, at capacity nR + |S| + 1, with a distractor d
// finishing last after all of R and a subset S of the other distractors.
// Expects callback_mode 17 and R as the prefix of subset_b.
double distractor_filled(tQEL& q, int nR, int* D, int nD, const std::vector<int>& reported, const double* K) {
    for (int y = 0; y < q.n_x; ++y) q.mask[y] = 1 - reported[y];
    double F = 0;
    std::vector<int> rest(static_cast<std::size_t>(q.n_x));
    for (int i = 0; i < nD; ++i) {
        q.zero_greek();
        const int x = D[i];
        q.nu_e = *q.v_x_i[x];
        int m = 0;
        for (int j = 0; j < nD; ++j)
            if (j != i) rest[m++] = D[j];
        for (int k = 0; k <= nD - 1; ++k) {
            q.weight = K[nR + k + 1] - K[nR + k];
            if (q.weight != 0) q.sweepcore(rest.data(), nD - 1, q.subset_b + nR, k);
        }
        F += q.outer_accu_x(x);
    }
    for (int y = 0; y < q.n_x; ++y) q.mask[y] = 1;
    return F;
}

// N, the store never filling: R and the distractor subset S are encoded,
// the capacity exceeds nR + |S|, and everything else is still unfinished.
double joint_not_filled(tQEL& q, int* R, int nR, int* D, int nD, const std::vector<int>& reported,
                        const double* K) {
    q.zero_greek();
    for (int y = 0; y < q.n_x; ++y) q.mask[y] = 1 - reported[y];
    for (int j = 0; j < nR; ++j) q.subset_b[j] = R[j];
    q.callback_mode = 18;
    for (int i = 0; i <= nD; ++i) {
        q.weight = 1 - K[nR + i];
        if (q.weight != 0) q.sweepcore(D, nD, q.subset_b + nR, i);
    }
    for (int y = 0; y < q.n_x; ++y) q.mask[y] = 1;
    return q.outer_accu();
}

}  // namespace

std::optional<double> pr_prepare(tQEL& q, const int* R, int nR, const int* T, int nT, const int* D, int nD,
                                 double tau, std::vector<int>& reported) {
    if (nR > nT) return -1;
    if (nT + nD != q.n_x) return -2;
    q.zero_d_dd();
    // Nothing is processed before a fixed onset at 0.
    if (tau <= 0 && q.t0_mode == 1) return nR == 0 ? 1 : 0;
    q.tau = tau;
    reported.assign(static_cast<std::size_t>(q.n_x), 0);
    for (int j = 0; j < nR; ++j) reported[R[j]] = 1;
    q.nu_a = 0;
    for (int j = 0; j < nT; ++j)
        if (!reported[T[j]]) q.nu_a += *q.v_x_i[T[j]];
    q.nu_d = rate_sum_of(q, D, nD);
    return std::nullopt;
}

tFilledTerms pr_filled(tQEL& q, int* R, int nR, const int* T, int nT, int* D, int nD,
                       const std::vector<int>& reported, const double* K) {
    const double by_target = target_filled(q, R, nR, T, nT, D, nD, reported, K);
    const double by_distractor = distractor_filled(q, nR, D, nD, reported, K);
    return {by_target, by_distractor};
}

double tQEL::prob_PR_tau_I_f1xf2(int* R, int nR, int* T, int nT, int* D, int nD, double tau_,
                                 double* K) {
    std::vector<int> reported;
    if (const std::optional<double> early = pr_prepare(*this, R, nR, T, nT, D, nD, tau_, reported)) return *early;

    // Not-filled term, when a capacity above nR has any probability.
    const double N = K[nR] < 1 ? joint_not_filled(*this, R, nR, D, nD, reported, K) : 0;
    const tFilledTerms F = pr_filled(*this, R, nR, T, nT, D, nD, reported, K);
    if (nR != 0) return N + F.by_target + F.by_distractor;

    // Empty report: a store of capacity 0, and the late onset.
    const double K0 = K[0];
    return late_onset_term(*this, 1 - K0, true, DENSITY_AS_PARTIAL_REPORT) + (N + F.by_target + F.by_distractor) +
           K0;
}

void tQEL::callback_prob_PRf1xf2(int* values, int count) {
    if (depth == 0)
        pr_open_encoded_set(*this, values, count);
    else if (depth == 1)
        pr_pool_term(*this, values, count, (nu_a + nu_d) - nu_b, &tQEL::setsum_core2);
}

// Target-filled terms: the pool holds the filling target x (rate nu_e), the
// unencoded elements and J.
void tQEL::callback_prob_PRp2(int* values, int count) {
    if (depth == 0)
        pr_open_encoded_set(*this, values, count);
    else if (depth == 1)
        pr_pool_term(*this, values, count, (nu_e + nu_c) - nu_b, &tQEL::setsum_core);
}

// Distractor-filled terms: the filling distractor lies outside S, so its rate
// stays in nu_d - v(S) next to the unencoded elements and J.
void tQEL::callback_prob_PRp3(int* values, int count) {
    if (depth == 0)
        pr_open_encoded_set(*this, values, count);
    else if (depth == 1)
        pr_pool_term(*this, values, count, (nu_a + nu_d) - nu_b, &tQEL::setsum_core);
}
