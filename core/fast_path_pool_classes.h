// The capacity coefficients of the pools of the fast paths: the sign and
// capacity weight of every term that shares a pool, summed by the pool's
// numbers of reported and distractor members (see fast_probabilities.cpp).
// Shared by the single-report fast paths and the evaluation of a display's
// whole report distribution (report_distribution.cpp).
#ifndef QEL_CORE_FAST_PATH_POOL_CLASSES_H
#define QEL_CORE_FAST_PATH_POOL_CLASSES_H

#include "fast_path_binomials.h"
#include "fast_path_scratch.h"

#include <cstddef>

// Scratch of n entries all equal to `fill`.
template <class T>
struct tFilled : tScratch<T, SCRATCH_STACK_ELEMENTS> {
    tFilled(std::size_t n, T fill) : tScratch<T, SCRATCH_STACK_ELEMENTS>(n) {
        for (std::size_t i = 0; i < n; ++i) (*this)[i] = fill;
    }
};

// c(a) = sum_{j = 0 .. m - a} C(m - a, j) (-1)^j w[a + j] for a = 0 .. m. A
// weight that compares equal to 0 contributes nothing (the operations skip
// such sizes) and one that is not a number makes the coefficient not a
// number; reached[a] tells whether any weight contributed, that is whether
// the operations evaluate the pools of coefficient c(a) at all (a pool whose
// coefficient cancels to 0 is still evaluated, so that a kernel that is not
// finite there shows as it does in the operations).
inline void weight_sums(const double* w, int m, double* c, bool* reached) {
    for (int a = 0; a <= m; ++a) {
        double s = 0;
        bool any = false;
        for (int j = 0; j <= m - a; ++j) {
            const double wj = w[a + j];
            if (wj == 0) continue;
            any = true;
            const double t = binomial(m - a, j) * wj;
            s += (j & 1) ? -t : t;
        }
        c[a] = s;
        reached[a] = any;
    }
}

// The coefficients of every pool with |X| = cr reported and |B| = cd
// distractor members.
struct tPoolClass {
    double k2;    // of K2
    double k1;    // constant part of the coefficient of K1
    double k1_r;  // ... times v(X)
    double k1_d;  // ... times v(B)
    // Whether the reference operation evaluates K2, K1 for these pools at all
    // (also where the coefficient sums to 0).
    bool uses_k2, uses_k1;
};

// The capacity weights of a whole report of nR elements: room to spare
// (w_spare = 1 - K[c], c = min(nR, n - 1)) or the last reported element
// filling the store (w_full = K[nR] - K[nR-1]), each where it is above 0.
struct tWholeReportWeights {
    double w_spare = 0, w_full = 0;
    bool spare = false, full = false;
    tWholeReportWeights(const double* K, int n, int nR) {
        const int c = nR < n ? nR : n - 1;
        w_spare = 1 - K[c];
        spare = w_spare > 0;
        full = nR > 0 && nR < n && (w_full = K[nR] - K[nR - 1]) > 0;
    }
};

// The pool is the unreported elements with a subset X of R. Spare capacity:
// X = S, the members of R that must not have finished, with sign (-1)^|S|.
// Full store: X = {x} + S with x the member finishing last, sign
// (-1)^(|X| - 1), and the sum over x in X of v_x is v(X).
inline void whole_report_pool_classes(const tWholeReportWeights& w, int nR, tPoolClass* cls) {
    for (int cr = 0; cr <= nR; ++cr) {
        const double k2 = w.spare ? ((cr & 1) ? -w.w_spare : w.w_spare) : 0;
        const double k1_r = w.full && cr >= 1 ? ((cr & 1) ? w.w_full : -w.w_full) : 0;
        cls[cr] = tPoolClass{k2, 0, k1_r, 0, k2 != 0, k1_r != 0};
    }
}

// The pool is the unreported targets U with a subset X of R and a subset B
// of D. Not filled (K2): X = J_R, B = D \ A, sign (-1)^|X| c_N(|A|). Filled
// by a target (K1): X = {r} + J_R, the sum over r giving v(X), sign
// -(-1)^|X| c_R(|A|). Filled by a distractor (K1): X = J_R, the distractor d
// and the unfinished ones in B, the sum over d giving v(B), sign
// (-1)^|X| c_D(|A|).
inline void partial_report_pool_classes(const double* K, int nR, int nD, tPoolClass* cls) {
    const bool not_filled = K[nR] < 1;
    const std::size_t sizes = static_cast<std::size_t>(nD) + 1;
    tFilled<double> w(sizes, 0.0), cN(sizes, 0.0), cR(sizes, 0.0), cD(sizes, 0.0);
    tFilled<bool> rN(sizes, false), rR(sizes, false), rD(sizes, false);
    if (not_filled) {
        for (int s = 0; s <= nD; ++s) w[s] = 1 - K[nR + s];
        weight_sums(w.data(), nD, cN.data(), rN.data());
    }
    if (nR >= 1) {
        for (int s = 0; s <= nD; ++s) w[s] = K[nR + s] - K[nR + s - 1];
        weight_sums(w.data(), nD, cR.data(), rR.data());
    }
    if (nD >= 1) {
        for (int s = 0; s <= nD - 1; ++s) w[s] = K[nR + s + 1] - K[nR + s];
        weight_sums(w.data(), nD - 1, cD.data(), rD.data());
    }
    for (int cd = 0; cd <= nD; ++cd) {
        const int a = nD - cd;
        for (int cr = 0; cr <= nR; ++cr) {
            const double sign = (cr & 1) ? -1 : 1;
            const bool target = cr >= 1 && rR[a], distractor = cd >= 1 && rD[a];
            cls[cr + (nR + 1) * cd] = tPoolClass{sign * cN[a], 0, target ? -sign * cR[a] : 0,
                                                 distractor ? sign * cD[a] : 0, rN[a], target || distractor};
        }
    }
}

#endif
