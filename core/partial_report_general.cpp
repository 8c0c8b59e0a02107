// The partial-report probability with a factorised not-filled term. The
// targets held are exactly R while the store never fills: N = f1 * f2, with
//   f1 = sum_{J in R} c2(|J|, v(U) + v(J)),
//        among the targets exactly those of R have finished;
//   f2 = sum_{S in D} (1 - K[nR+|S|]) sum_{J in S} c2(|J|, v(D\S) + v(J)),
//        among the distractors exactly those of S have finished, with room
//        left in the store.
// Each factor is averaged over the onset on its own, so N equals the joint
// term of the f1xf2 form for a fixed onset only. The filled terms are those
// of the f1xf2 form. The empty report adds the late-onset term with weight 1
// and no capacity-0 term.
#include "kernel_pool.h"
#include "late_onset.h"
#include "partial_report_terms.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace {

// One factor of N with its derivatives, as the greek accumulators held it.
struct tFactorTerms {
    double p, d_t0, dd_t0_t0;
    std::vector<double> d_v, dd_v_t0, dd_v_v;  // dd_v_v: the triangle i <= j, the rest 0
};

// Target factor f1: among the targets exactly those of R have finished. The
// unreported targets and J, a subset of R, form the pool.
tFactorTerms target_factor(tQEL& q, int* R, int nR, int* D, int nD) {
    const int n = q.n_x;
    q.zero_greek();
    q.weight = 1;
    for (int y = 0; y < n; ++y) q.mask[y] = 1;
    mark_in_pool(q, D, nD, 0);
    mark_in_pool(q, R, nR, 0);
    q.callback_mode = 14;
    for (int i = 0; i <= nR; ++i) q.sweepcore(R, nR, q.subset_a, i);
    for (int y = 0; y < n; ++y) q.mask[y] = 1;

    tFactorTerms f{q.greek_p, q.greek_d_t0, q.greek_dd_t0_t0, std::vector<double>(q.greek_d_v, q.greek_d_v + n),
                   std::vector<double>(q.greek_dd_v_t0, q.greek_dd_v_t0 + n),
                   std::vector<double>(static_cast<std::size_t>(n) * static_cast<std::size_t>(n))};
    for (int k = 0; k < n; ++k)
        for (int h = k; h < n; ++h) f.dd_v_v[k + h * n] = q.greek_dd_v_v[k + h * n];
    return f;
}

// Distractor factor f2, left in the greek accumulators: among the
// distractors exactly those of S have finished, with room left in the store
// (weight 1 - K[nR+|S|]). The distractors outside S and J form the pool.
void distractor_factor(tQEL& q, int nR, int* D, int nD, const double* K) {
    const int n = q.n_x;
    q.zero_greek();
    for (int y = 0; y < n; ++y) q.mask[y] = 0;
    mark_in_pool(q, D, nD, 1);
    q.callback_mode = 15;
    for (int i = 0; i <= nD; ++i) {
        q.weight = 1 - K[nR + i];
        if (q.weight != 0) q.sweepcore(D, nD, q.subset_a, i);
    }
    for (int y = 0; y < n; ++y) q.mask[y] = 1;
}

// N = f1 * f2 into the result buffers by the product rule, the onset
// included, f2 being the one in the greek accumulators; returns N.
double factor_product(tQEL& q, const tFactorTerms& f1) {
    const int n = q.n_x;
    const double P1 = f1.p, T1 = f1.d_t0, TT1 = f1.dd_t0_t0;
    const double *G1 = f1.d_v.data(), *M1 = f1.dd_v_t0.data(), *H1 = f1.dd_v_v.data();
    const double P2 = q.greek_p, T2 = q.greek_d_t0, TT2 = q.greek_dd_t0_t0;
    const double *G2 = q.greek_d_v, *M2 = q.greek_dd_v_t0, *H2 = q.greek_dd_v_v;
    for (int k = 0; k < n; ++k) q.d_v[k] = P2 * G1[k] + P1 * G2[k];
    q.d_t0 = P1 * T2 + P2 * T1;
    for (int k = 0; k < n; ++k)
        for (int h = k; h < n; ++h) {
            const int c = k + h * n;
            q.dd_v_v[c] = P1 * H2[c] + P2 * H1[c] + G2[h] * G1[k] + G1[h] * G2[k];
        }
    q.dd_t0_t0 = 2 * T1 * T2 + P1 * TT2 + P2 * TT1;
    for (int k = 0; k < n; ++k) q.dd_v_t0[k] = P2 * M1[k] + P1 * M2[k] + T1 * G2[k] + G1[k] * T2;
    return P1 * P2;
}

// N = f1 * f2, the store never filling, with its derivatives in the result
// buffers.
double factorised_not_filled(tQEL& q, int* R, int nR, int* D, int nD, const double* K) {
    const tFactorTerms f1 = target_factor(q, R, nR, D, nD);
    distractor_factor(q, nR, D, nD, K);
    return factor_product(q, f1);
}

}  // namespace

double tQEL::prob_PR_tau_I(int* R, int nR, int* T, int nT, int* D, int nD, double tau_,
                           double* K) {
    std::vector<int> reported;
    if (const std::optional<double> early = pr_prepare(*this, R, nR, T, nT, D, nD, tau_, reported)) return *early;

    // Not-filled term, when a capacity above nR has any probability.
    const double N = K[nR] < 1 ? factorised_not_filled(*this, R, nR, D, nD, K) : 0;

    const tFilledTerms F = pr_filled(*this, R, nR, T, nT, D, nD, reported, K);
    if (nR != 0) return N + F.by_target + F.by_distractor;

    // Empty report: the onset falling after the exposure, with weight 1.
    return N + F.by_target + F.by_distractor + late_onset_term(*this, 1, true, DENSITY_AS_PARTIAL_REPORT);
}

// Target factor: J, a subset of R, joins the unreported targets in the pool.
void tQEL::callback_prob_PRf1(int* values, int count) {
    nu_b = rate_sum_of(*this, values, count);
    add_kernel_term(*this, values, count, &tQEL::setsum_core2, nu_b + nu_a);
}

// Distractor factor. Depth 0: S, the distractors finished, leaves the pool;
// depth 1: J, the inclusion-exclusion subset of S, joins it again.
void tQEL::callback_prob_PRf2(int* values, int count) {
    if (depth == 0) {
        nu_b = rate_sum_of(*this, values, count);
        mark_in_pool(*this, values, count, 0);
        depth = 1;
        for (int j = 0; j <= count; ++j) sweepcore(values, count, subset_b, j);
        depth = 0;
        mark_in_pool(*this, values, count, 1);
    } else if (depth == 1) {
        nu_c = rate_sum_of(*this, values, count);
        add_kernel_term(*this, values, count, &tQEL::setsum_core2, (nu_d - nu_b) + nu_c);
    }
}
