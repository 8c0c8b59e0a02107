// The probability that the store ends up holding exactly the targets R and
// exactly nDenc distractors, the distractor dfix = D[xd] among them (for
// nDenc = 0: no distractor), in two capacity terms. M is dfix followed by a
// (nDenc - 1)-subset M' of the other distractors D'.
//
//   not filled: P_T E, with P_T the probability that exactly R among the
//      targets has finished and E, summed over M', the probability that exactly
//      M among the distractors has finished, by inclusion-exclusion over the
//      subsets S of M: (-1)^|S| Fno(rates of D - rates of M + rates of S);
//   filled: B, summed over M', the probability that the first N = nR + nDenc
//      elements to finish are R and M, all by tau (the same full-store term as
//      for distractor sets).
//
// P = w_full B + w_notfull P_T E. Error codes: -1 no distractors, -2 more
// stored distractors than listed, -3 a position outside D, -4 arguments
// outside the model's domain; the outputs are then left unwritten.
#include "inference_shared.h"
#include "closed_forms.h"
#include "tqel.h"

#include <algorithm>
#include <cstddef>
#include <vector>

double tQEL::infer_XR_dpenc_xd(int* R, int nR, int* T, int nT, int* D, int nD, double tau_,
                               double* K, int nDenc, int xd, double* p_notfull,
                               double* p_full) {
    double early;
    if (dpenc_ends_early(n_x, t0_mode, R, nR, T, nT, D, nD, tau_, nDenc, xd, p_notfull, p_full, early))
        return early;

    // Distractor factor E: nu_e holds the rates of all of D, subset_b dfix
    // followed by M'.
    tau = tau_;
    callback_mode = 21;
    nu_e = 0;
    greek_p = 0;
    for (int j = 0; j < nD; ++j) nu_e += *v_x_i[D[j]];
    const int dfix = D[xd];
    subset_b[0] = dfix;
    std::vector<int> d_rest(static_cast<std::size_t>(std::max(n_x, nD)), 0);
    all_but(D, nD, xd, d_rest.data());
    sweepcore(d_rest.data(), nD - 1, subset_b + 1, nDenc - 1);
    const double E = greek_p;

    // Full term: subset_b holds R, then dfix, then M'.
    std::vector<int> in_R(static_cast<std::size_t>(n_x), 0);
    for (int j = 0; j < nR; ++j) in_R[R[j]] = 1;
    nu_c = 0;
    for (int x = 0; x < n_x; ++x)
        if (!in_R[x]) nu_c += *v_x_i[x];
    greek_p = 0;
    callback_mode = 22;
    for (int j = 0; j < nR; ++j) subset_b[j] = R[j];
    subset_b[nR] = dfix;
    sweepcore(d_rest.data(), nD - 1, subset_b + nR + 1, nDenc - 1);
    const double B = greek_p;

    // Exactly R among the targets has finished.
    const double P_T = times_target_factor(
        1.0, v_x_i, T, nT, [&](int x) { return in_R[x] != 0; }, [&](double v) { return F_yes_nu_tau(v, tau); },
        [&](double v) { return F_no_nu_tau(v, tau); });

    return dpenc_result(K, nR + nDenc, E, P_T, B, p_notfull, p_full);
}

// Depth 0: M = subset_b[0 .. nM-1] is dfix and M' (empty for nDenc = 0, where
// the enumeration hands over the count -1); its inclusion-exclusion subsets
// are enumerated. Depth 1: one signed survival term of the distractors
// outside M plus S.
void tQEL::callback_infer_XR_dpencp0(int* subset, int count) {
    if (depth == 0) {
        const int nM = count + static_cast<int>(subset - subset_b);
        nu_b = 0;
        for (int j = 0; j < nM; ++j) nu_b += *v_x_i[subset_b[j]];
        depth = 1;
        if (nM >= 0) {
            for (int l = 0; l <= nM; ++l) sweepcore(subset_b, nM, subset_a, l);
            depth -= 1;
        } else {
            depth = 0;
        }
    } else if (depth == 1) {
        double y = nu_e - nu_b;
        for (int j = 0; j < count; ++j) y += *v_x_i[subset[j]];
        const double f = F_no_nu_tau(y, tau);
        greek_p = ((count & 1) ? -f : f) + greek_p;
    }
}

// Depth 0: L = R, dfix, M' in subset_b (R alone for nDenc = 0); each member
// in turn finishes last, and the others' inclusion-exclusion subsets are
// enumerated. Depth 1: one term of the full-store sum.
void tQEL::callback_infer_XR_dpencp1(int* subset, int count) {
    if (depth == 0) {
        nu_b = 0;
        if (count >= 0)
            for (int j = -1; j < count; ++j) nu_b += *v_x_i[subset[j]];
        const int N = count + static_cast<int>(subset - subset_b);
        for (int i = 0; i < N; ++i) {
            nu_e = *v_x_i[subset_b[i]];
            all_but(subset_b, N, i, others);
            depth += 1;
            for (int l = 0; l < N; ++l) sweepcore(others, N - 1, subset_a, l);
            depth -= 1;
        }
    } else if (depth == 1) {
        greek_p = full_store_term(*this, subset, count) + greek_p;
    }
}
