// What the two inference operations and their fast paths share: the
// argument tests (the documented early returns and error codes, in their
// order, and the test for input outside the model's domain, code -4, which
// would make the enumerations index outside their buffers) and the capacity
// weights of their two terms.
#ifndef QEL_CORE_INFERENCE_SHARED_H
#define QEL_CORE_INFERENCE_SHARED_H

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

#endif
