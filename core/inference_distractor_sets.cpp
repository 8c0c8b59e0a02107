// The probability that the store ends up holding exactly the targets R and
// exactly nDenc distractors (any nDenc of the list D), in two capacity terms:
//
//   A: exactly R among the targets and exactly M among the distractors have
//      finished by tau, summed over the nDenc-subsets M of D (store not filled,
//      capacity above N = nR + nDenc);
//   B: the first N elements to finish are R and M, all by tau (store filled
//      exactly, capacity N), summed over M, over the member of R u M that
//      finishes last and over the inclusion-exclusion subsets S of the others:
//      (-1)^|S| v_last Fyes(d) / d, with d the rates outside R u M, plus
//      v_last, plus the rates of S.
//
// P = w_full B + w_notfull A, w_notfull = 1 - K[N], w_full = K[N] - K[N-1]
// (K[0] for N = 0, where B is 0: an empty store has no last element).
#include "inference_shared.h"
#include "closed_forms.h"
#include "tqel.h"

#include <cstddef>
#include <vector>

double tQEL::infer_XR_ddist(int* R, int nR, int* T, int nT, int* D, int nD, double tau_,
                            double* K, int nDenc, double* p_notfull, double* p_full) {
    double early;
    if (ddist_ends_early(n_x, t0_mode, R, nR, T, nT, D, nD, tau_, nDenc, p_notfull, p_full, early))
        return early;

    // Not-filled term: subset_b flags the distractors not in the current M.
    tau = tau_;
    greek_p = 0;
    for (int x = 0; x < n_x; ++x) subset_b[x] = 0;
    for (int j = 0; j < nD; ++j) subset_b[D[j]] = 1;
    callback_mode = 19;
    sweepcore(D, nD, subset_a, nDenc);

    // Exactly R among the targets has finished.
    std::vector<int> in_R(static_cast<std::size_t>(n_x), 0);
    for (int j = 0; j < nR; ++j) in_R[R[j]] = 1;
    const double A = times_target_factor(
        greek_p, v_x_i, T, nT, [&](int x) { return in_R[x] != 0; }, [&](double v) { return F_yes_nu_tau(v, tau); },
        [&](double v) { return F_no_nu_tau(v, tau); });

    // Full term: subset_b holds R followed by M.
    greek_p = 0;
    nu_c = 0;
    for (int x = 0; x < n_x; ++x)
        if (!in_R[x]) nu_c += *v_x_i[x];
    callback_mode = 20;
    for (int j = 0; j < nR; ++j) subset_b[j] = R[j];
    sweepcore(D, nD, subset_b + nR, nDenc);
    const double B = greek_p;

    return ddist_result(K, nR + nDenc, A, B, p_notfull, p_full);
}

// M has finished by tau, the rest of D has not.
void tQEL::callback_infer_XR_ddistp1(int* subset, int count) {
    double c = 1;
    for (int j = 0; j < count; ++j) c *= F_yes_nu_tau(*v_x_i[subset[j]], tau);
    for (int j = 0; j < count; ++j) subset_b[subset[j]] = 0;
    for (int x = 0; x < n_x; ++x)
        if (subset_b[x] == 1) c *= F_no_nu_tau(*v_x_i[x], tau);
    for (int j = 0; j < count; ++j) subset_b[subset[j]] = 1;
    greek_p = c + greek_p;
}

// Depth 0: L = R u M in subset_b; each member in turn finishes last, and the
// others' inclusion-exclusion subsets are enumerated. Depth 1: one term.
void tQEL::callback_infer_XR_ddistp2(int* subset, int count) {
    if (depth == 0) {
        nu_b = 0;
        for (int j = 0; j < count; ++j) nu_b += *v_x_i[subset[j]];
        depth = 1;
        const int N = count + static_cast<int>(subset - subset_b);
        if (N <= 0) {
            depth = 0;
            return;
        }
        for (int i = 0; i < N; ++i) {
            nu_e = *v_x_i[subset_b[i]];
            all_but(subset_b, N, i, others);
            for (int l = 0; l < N; ++l) sweepcore(others, N - 1, subset_a, l);
        }
        depth -= 1;
    } else if (depth == 1) {
        greek_p = full_store_term(*this, subset, count) + greek_p;
    }
}
