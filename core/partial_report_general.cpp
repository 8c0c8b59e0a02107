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
#include "late_onset.h"
#include "partial_report_terms.h"

#include <cmath>
#include <cstddef>

double tQEL::prob_PR_tau_I(int* R, int nR, int* T, int nT, int* D, int nD, double tau_,
                           double* K) {
    if (nR > nT) return -1;
    if (nT + nD != n_x) return -2;
    zero_d_dd();
    // Nothing is processed before a fixed onset at 0.
    if (tau_ <= 0 && t0_mode == 1) return nR == 0 ? 1 : 0;
    tau = tau_;
    const int n = n_x;
    std::vector<int> reported(static_cast<std::size_t>(n));
    pr_prepare(*this, R, nR, T, nT, D, nD, reported);

    double N = 0;
    if (K[nR] < 1) {
        // Target factor: the unreported targets and J form the pool.
        zero_greek();
        weight = 1;
        for (int y = 0; y < n; ++y) mask[y] = 1;
        for (int j = 0; j < nD; ++j) mask[D[j]] = 0;
        for (int j = 0; j < nR; ++j) mask[R[j]] = 0;
        callback_mode = 14;
        for (int i = 0; i <= nR; ++i) sweepcore(R, nR, subset_a, i);
        for (int y = 0; y < n; ++y) mask[y] = 1;

        const double P1 = greek_p, T1 = greek_d_t0, TT1 = greek_dd_t0_t0;
        std::vector<double> G1(greek_d_v, greek_d_v + n), M1(greek_dd_v_t0, greek_dd_v_t0 + n);
        std::vector<double> H1(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            for (int h = k; h < n; ++h) H1[k + h * n] = greek_dd_v_v[k + h * n];

        // Distractor factor: the distractors outside S and J form the pool.
        zero_greek();
        for (int y = 0; y < n; ++y) mask[y] = 0;
        for (int j = 0; j < nD; ++j) mask[D[j]] = 1;
        callback_mode = 15;
        for (int i = 0; i <= nD; ++i) {
            weight = 1 - K[nR + i];
            if (weight != 0) sweepcore(D, nD, subset_a, i);
        }
        for (int y = 0; y < n; ++y) mask[y] = 1;

        // Product rule for f1 * f2, the onset included.
        const double P2 = greek_p, T2 = greek_d_t0, TT2 = greek_dd_t0_t0;
        const double* G2 = greek_d_v;
        const double* H2 = greek_dd_v_v;
        const double* M2 = greek_dd_v_t0;
        for (int k = 0; k < n; ++k) d_v[k] = P2 * G1[k] + P1 * G2[k];
        d_t0 = P1 * T2 + P2 * T1;
        for (int k = 0; k < n; ++k)
            for (int h = k; h < n; ++h) {
                const int c = k + h * n;
                dd_v_v[c] = P1 * H2[c] + P2 * H1[c] + G2[h] * G1[k] + G1[h] * G2[k];
            }
        dd_t0_t0 = 2 * T1 * T2 + P1 * TT2 + P2 * TT1;
        for (int k = 0; k < n; ++k) dd_v_t0[k] = P2 * M1[k] + P1 * M2[k] + T1 * G2[k] + G1[k] * T2;
        N = P1 * P2;
    }

    const double F_R = pr_target_filled(*this, R, nR, T, nT, D, nD, reported, K);
    const double F_D = pr_distractor_filled(*this, nR, D, nD, reported, K);
    if (nR != 0) return N + F_R + F_D;

    // Empty report: the onset falling after the exposure, with weight 1.
    return N + F_R + F_D + late_onset_term(*this, 1, true, DENSITY_AS_PARTIAL_REPORT);
}

// Target factor: J, a subset of R, joins the unreported targets in the pool.
void tQEL::callback_prob_PRf1(int* values, int count) {
    nu_b = 0;
    if (count <= 0) {
        setsum_core2(count, nu_b + nu_a);
        return;
    }
    for (int k = 0; k < count; ++k) {
        nu_b += *v_x_i[values[k]];
        mask[values[k]] = 1;
    }
    setsum_core2(count, nu_b + nu_a);
    for (int k = 0; k < count; ++k) mask[values[k]] = 0;
}

// Distractor factor. Depth 0: S, the distractors finished, leaves the pool;
// depth 1: J, the inclusion-exclusion subset of S, joins it again.
void tQEL::callback_prob_PRf2(int* values, int count) {
    if (depth == 0) {
        nu_b = 0;
        for (int k = 0; k < count; ++k) {
            nu_b += *v_x_i[values[k]];
            mask[values[k]] = 0;
        }
        depth = 1;
        for (int j = 0; j <= count; ++j) sweepcore(values, count, subset_b, j);
        depth = 0;
        for (int k = 0; k < count; ++k) mask[values[k]] = 1;
    } else if (depth == 1) {
        nu_c = 0;
        for (int k = 0; k < count; ++k) {
            nu_c += *v_x_i[values[k]];
            mask[values[k]] = 1;
        }
        setsum_core2(count, (nu_d - nu_b) + nu_c);
        for (int k = 0; k < count; ++k) mask[values[k]] = 0;
    }
}
