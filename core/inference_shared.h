// What the two inference operations and their fast paths share: the
// argument tests (the documented early returns and error codes, in their
// order, and the test for input outside the model's domain, code -4, which
// would make the enumerations index outside their buffers), the target
// factor, one term of the full-store sum as the reference operations add it,
// and the capacity weights that combine the two terms into the results.
#ifndef QEL_CORE_INFERENCE_SHARED_H
#define QEL_CORE_INFERENCE_SHARED_H

#include "closed_forms.h"
#include "tqel.h"

// Every entry of the list L (n entries) names a display element.
inline bool lists_fit(int n_x, const int* L, int n) {
    for (int j = 0; j < n; ++j)
        if (L[j] < 0 || L[j] >= n_x) return false;
    return true;
}

// Inference over distractor sets. Returns true, with the result in `result`
// and both output pairs cleared, when the operation ends before its main
// path: no distractors, more stored distractors than listed, or nothing
// processed before a fixed onset; or -4 for a negative count, R followed by
// the stored distractors not fitting the display, or an index off it.
inline bool ddist_ends_early(int n_x, int t0_mode, const int* R, int nR, const int* T, int nT,
                             const int* D, int nD, double tau, int nDenc, double* p_notfull,
                             double* p_full, double& result) {
    p_notfull[0] = 0;
    p_notfull[1] = 0;
    p_full[0] = 0;
    p_full[1] = 0;
    result = 0;
    if (nD == 0) {
        result = nDenc == 0 ? 1 : 0;
        return true;
    }
    if (nDenc > nD) return true;
    if (tau <= 0 && t0_mode == 1) {
        result = nDenc == 0 ? 1 : 0;
        return true;
    }
    if (nDenc < 0 || nR < 0 || nT < 0 || nD < 0 || nR > n_x - nDenc || !lists_fit(n_x, R, nR) ||
        !lists_fit(n_x, T, nT) || !lists_fit(n_x, D, nD)) {
        result = -4;
        return true;
    }
    return false;
}

// Inference with distractor encoding. Returns true with the result when the
// operation ends before its main path: -1 no distractors, -2 more stored
// distractors than listed, -3 a distractor position outside the list (these
// leave the outputs unwritten), 0 with both outputs 0 when nothing is
// processed before a fixed onset, and -4 for a negative count, R followed by
// the fixed distractor and the others not fitting the display, or an index
// off it.
inline bool dpenc_ends_early(int n_x, int t0_mode, const int* R, int nR, const int* T, int nT,
                             const int* D, int nD, double tau, int nDenc, int xd,
                             double* p_notfull, double* p_full, double& result) {
    if (nD <= 0) return result = -1, true;
    if (nDenc > nD) return result = -2, true;
    if (xd >= nD || xd < 0) return result = -3, true;
    if (tau <= 0 && t0_mode == 1) {
        *p_notfull = 0;
        *p_full = 0;
        result = 0;
        return true;
    }
    const int stored = nDenc > 1 ? nDenc : 1;
    if (nDenc < 0 || nR < 0 || nT < 0 || nR > n_x - stored || !lists_fit(n_x, R, nR) ||
        !lists_fit(n_x, T, nT) || !lists_fit(n_x, D, nD))
        return result = -4, true;
    return false;
}

// The capacity weights of a store that ends up holding N = nR + nDenc
// elements: not filled (capacity above N, 1 - K[N]) and filled exactly
// (capacity N, K[N] - K[N-1]; K[0] for N = 0, where the full-store term is 0:
// an empty store has no last element).
struct tStoreWeights {
    double not_filled, filled;
};
inline tStoreWeights store_weights(const double* K, int N) { return {1 - K[N], N > 0 ? K[N] - K[N - 1] : K[0]}; }

// Inference over distractor sets: the weights and the two terms go to the
// output pairs, and the probability w_full B + w_notfull A is returned.
inline double ddist_result(const double* K, int N, double not_filled, double full_store, double* p_notfull,
                           double* p_full) {
    const tStoreWeights w = store_weights(K, N);
    p_notfull[0] = w.not_filled;
    p_notfull[1] = not_filled;
    p_full[0] = w.filled;
    p_full[1] = full_store;
    return full_store * w.filled + w.not_filled * not_filled;
}

// Inference with distractor encoding: the weighted terms go to the outputs,
// not filled E (w_notfull P_T) and filled w_full B, and their sum is returned.
inline double dpenc_result(const double* K, int N, double distractor_factor, double target_factor,
                           double full_store, double* p_notfull, double* p_full) {
    const tStoreWeights w = store_weights(K, N);
    *p_notfull = distractor_factor * (w.not_filled * target_factor);
    *p_full = full_store * w.filled;
    return *p_full + *p_notfull;
}

// p times the probability that, of the targets T, exactly the reported ones
// have finished by tau: one factor a target in list order, `yes(v)` for a
// reported one and `no(v)` for another.
template <class IsReported, class Yes, class No>
double times_target_factor(double p, double* const* v_x_i, const int* T, int nT, IsReported reported, Yes yes,
                           No no) {
    for (int j = 0; j < nT; ++j) {
        const double v = *v_x_i[T[j]];
        p *= reported(T[j]) ? yes(v) : no(v);
    }
    return p;
}

// The n entries of L but the one at position `skip`, in order, into `out`.
inline void all_but(const int* L, int n, int skip, int* out) {
    int m = 0;
    for (int k = 0; k < n; ++k)
        if (k != skip) out[m++] = L[k];
}

// One term of the full-store sum as the reference operations add it: the
// element of rate nu_e finishes last, after the inclusion-exclusion subset S
// of the others (`count` entries), with nu_c the rates outside R and nu_b
// those of M. The rate sum is d = rates outside R u M, plus nu_e, plus v(S),
// and the term (-1)^|S| nu_e Fyes(d) / d. Inlined into the callbacks that
// add it, whatever the size of the closed form: a call a term would slow the
// reference operations by a few per cent.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline double full_store_term(const tQEL& q, const int* S, int count) {
    double d = (q.nu_c + q.nu_e) - q.nu_b;
    for (int j = 0; j < count; ++j) d += *q.v_x_i[S[j]];
    // Fyes(d) / d, finite also where the rate sum d vanishes.
    return ((count & 1) ? -q.nu_e : q.nu_e) * F_yes_over_nu(tOnsetConstants(q.t0_mode, q.tau, q.sigma_t0), d);
}

#endif
