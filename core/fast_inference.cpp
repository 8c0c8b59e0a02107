// Fast paths of the two inference operations: the store holds exactly the
// targets R and nDenc distractors (any of them, or with a given one among
// them), in two capacity terms.
//
// Not filled. Over distractor sets, "exactly M of D has finished" is a
// product of single-element terms for every set M, so the sum over the
// nDenc-subsets M is one coefficient of prod over x in D of
// (Fno(x) + z Fyes(x)). With a given distractor among them the onset is
// shared by the whole set, so the inclusion-exclusion terms are kept, each
// pool of unfinished distractors D \ A evaluated once with the number of sets
// M that reach it.
//
// Filled exactly. For one set L = R + M the full-store sum runs over the
// element i of L that finishes last and the inclusion-exclusion subsets S of
// L \ {i}: (-1)^|S| v_i Fyes(d) / d, d the rates outside L plus v_i plus
// v(S). With Q = S + {i} the rate sum depends on Q alone, and the sum over
// i in Q turns v_i into v(Q): (-1)^(|Q| - 1) v(Q) Fyes(d) / d. Over all M,
// with Q_R = Q n R, A = M \ Q the finished distractors outside Q and
// q = nDenc - |A| = |Q n M|, the rate sum d = v(U) + v(Q_R) + v(D \ A) (U:
// every element in neither R nor D) depends on (Q_R, A) alone, and the terms
// that reach it add up to
//   (-1)^(|Q_R| + q - 1) [ #M v(Q_R) + sum over M of v(M \ A) ],
// the two counts being binomial: each (nDenc - |A|)-subset of the remaining
// distractors completes A to one M.
#include "closed_forms.h"
#include "constants.h"
#include "fast_path_binomials.h"
#include "fast_path_inlining.h"
#include "fast_path_lists.h"
#include "fast_path_scratch.h"
#include "fast_path_subset_sums.h"
#include "inference_shared.h"
#include "race_integrals.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

// The full-store term B over every (Q_R, A); `count_of(a, fixed_in_A)` and
// `rest_of(a, fixed_in_A, nu_pool, nu_pool_without_fixed)` give, for the
// finished set A, the number of sets M that contain it and the sum over them
// of v(M \ A). `fixed_bit` is the bit of a distractor every M holds (none:
// no bit).
//
// The closed form is asked to be inlined into the loop, which runs over the
// reported subsets without a branch around it; its parts that depend only on
// tau and sigma are computed once per call, and under the fixed onset
// exp(-tau d) comes from the decay products of the subsets where they hold.
// Four running sums, so that the additions of one term need not wait for
// those of the previous one; the sum of the terms' magnitudes goes to
// `magnitude`.
template <int MODE, class Count, class Rest>
QEL_FLATTEN double full_store_sum(const tOnsetConstants& onset, int nR, int nD, int nDenc, double nu_U,
                                  const tSubsetSums& X, const tSubsetSums& Y, std::size_t fixed_bit, Count count_of,
                                  Rest rest_of, double& magnitude) {
    const std::size_t WR = std::size_t(1) << nR, WD = std::size_t(1) << nD;
    const bool products = MODE == 1 && X.products && Y.products;
    const double decay_U = products ? std::exp(-onset.tau * nu_U) : 0;
    double B[4] = {0, 0, 0, 0}, M[4] = {0, 0, 0, 0};
    for (std::size_t sb = 0; sb < WD; ++sb) {
        // sb: the distractors left in the pool, D \ A.
        const int a = nD - Y.count[sb];
        if (a > nDenc) continue;
        const int qm = nDenc - a;
        const bool fixed_in_A = fixed_bit != 0 && !(sb & fixed_bit);
        const double nM = count_of(a, fixed_in_A);
        if (nM == 0) continue;
        const double nu_b = Y.nu[sb];
        const double decay_b = products ? decay_U * Y.decay[sb] : 0;
        const double rest = rest_of(a, fixed_in_A, nu_b, fixed_bit ? Y.nu[sb & ~fixed_bit] : nu_b);
        // With no distractor in Q (q = 0) Q needs a reported member: an
        // empty Q has no element that finishes last.
        for (std::size_t sr = qm == 0 ? 1 : 0; sr < WR; ++sr) {
            const int qr = X.count[sr];
            const double nu_x = X.nu[sr];
            const double coef = nM * nu_x + rest;
            const double term = ((qr + qm - 1) & 1) ? -coef : coef;
            const double d = (nu_U + nu_x) + nu_b;
            double f;
            if constexpr (MODE == 1)
                f = onset.tau > 0 ? qel_closed_forms::fixed_integral_value(
                                    d, onset.tau, products ? decay_b * X.decay[sr] : std::exp(-onset.tau * d))
                              : 0;
            else
                f = F_yes_over_nu(onset, d);
            B[sr & 3] += term * f;
            M[sr & 3] += std::fabs(term * f);
        }
    }
    magnitude = (M[0] + M[1]) + (M[2] + M[3]);
    return (B[0] + B[1]) + (B[2] + B[3]);
}
template <class Count, class Rest>
double full_store_sum(const tOnsetConstants& onset, int nR, int nD, int nDenc, double nu_U, const tSubsetSums& X,
                      const tSubsetSums& Y, std::size_t fixed_bit, Count count_of, Rest rest_of, double& magnitude) {
    if (onset.mode == 1)
        return full_store_sum<1>(onset, nR, nD, nDenc, nu_U, X, Y, fixed_bit, count_of, rest_of, magnitude);
    return full_store_sum<2>(onset, nR, nD, nDenc, nu_U, X, Y, fixed_bit, count_of, rest_of, magnitude);
}

// The elements in neither R nor D.
std::vector<int> outside(int n_x, const int* listed) {
    std::vector<int> u;
    for (int x = 0; x < n_x; ++x)
        if (listed[x] == LIST_NONE) u.push_back(x);
    return u;
}

// Flags the members of R and D in `listed` (n_x entries, the model object's
// scratch); false when they are not distinct or share an element.
bool flag_lists(int n_x, const int* R, int nR, const int* D, int nD, int* listed) {
    for (int x = 0; x < n_x; ++x) listed[x] = LIST_NONE;
    return assign_roles(n_x, R, nR, LIST_NONE, LIST_REPORTED, listed) &&
           assign_roles(n_x, D, nD, LIST_NONE, LIST_DISTRACTOR, listed);
}

}  // namespace

double tQEL::infer_XR_ddist_fast(int* R, int nR, int* T, int nT, int* D, int nD, double tau_,
                                 double* K, int nDenc, double* p_notfull, double* p_full) {
    double early;
    if (ddist_ends_early(n_x, t0_mode, R, nR, T, nT, D, nD, tau_, nDenc, p_notfull, p_full, early))
        return early;
    // subset_a flags the members of R and of D.
    int* listed = subset_a;
    if (!flag_lists(n_x, R, nR, D, nD, listed) || nR + nD > MOST_SET_ELEMENTS)
        return infer_XR_ddist(R, nR, T, nT, D, nD, tau_, K, nDenc, p_notfull, p_full);

    tau = tau_;
    const tOnsetConstants onset(t0_mode, tau, sigma_t0);
    // Not filled: exactly nDenc of D have finished, exactly R among the
    // targets.
    tScratch<double, SCRATCH_STACK_ELEMENTS> e(static_cast<std::size_t>(nDenc) + 1);
    for (int i = 1; i <= nDenc; ++i) e[static_cast<std::size_t>(i)] = 0;
    e[0] = 1;
    for (int j = 0; j < nD; ++j) {
        const double v = *v_x_i[D[j]];
        double yes, no;
        F_yes_no(onset, v, yes, no);
        for (int i = (j + 1 < nDenc ? j + 1 : nDenc); i >= 1; --i) e[i] = e[i] * no + e[i - 1] * yes;
        e[0] *= no;
    }
    double A = e[nDenc];
    for (int j = 0; j < nT; ++j) {
        const double v = *v_x_i[T[j]];
        A *= listed[T[j]] == LIST_REPORTED ? F_yes(onset, v) : F_no(onset, v);
    }

    // Filled exactly.
    nu_c = 0;
    double nu_U = 0;
    for (int x = 0; x < n_x; ++x) {
        if (listed[x] == LIST_REPORTED) continue;
        nu_c += *v_x_i[x];
        if (listed[x] == LIST_NONE) nu_U += *v_x_i[x];
    }
    const double decay_tau = t0_mode == 1 ? tau : 0;
    const tSubsetSums X(*this, R, nR, decay_tau), Y(*this, D, nD, decay_tau);
    double magnitude;
    double B = full_store_sum(
        onset, nR, nD, nDenc, nu_U, X, Y, 0,
        [&](int a, bool) { return binomial(nD - a, nDenc - a); },
        [&](int a, bool, double nu_pool, double) { return binomial(nD - a - 1, nDenc - a - 1) * nu_pool; },
        magnitude);
    if (take_race_integral(*this, tau, B, magnitude, false)) {
        // The store filled at the time the last of R and nDenc of D finishes,
        // that one a member of R or of D.
        tRaceSum r;
        r.unfinished = outside(n_x, listed);
        r.finished.assign(R, R + nR);
        r.counted.assign(D, D + nD);
        r.w_filled_finished.assign(static_cast<std::size_t>(nD) + 1, 0.0);
        r.w_filled_counted.assign(static_cast<std::size_t>(nD) + 1, 0.0);
        r.w_filled_finished[nDenc] = 1;
        if (nDenc >= 1) r.w_filled_counted[nDenc - 1] = 1;
        B = race_integral_value(*this, r, tau);
    }
    greek_p = B;
    callback_mode = 20;

    const tStoreWeights w = store_weights(K, nR + nDenc);
    p_notfull[0] = w.not_filled;
    p_notfull[1] = A;
    p_full[0] = w.filled;
    p_full[1] = B;
    return B * w.filled + w.not_filled * A;
}

double tQEL::infer_XR_dpenc_xd_fast(int* R, int nR, int* T, int nT, int* D, int nD, double tau_,
                                    double* K, int nDenc, int xd, double* p_notfull,
                                    double* p_full) {
    double early;
    if (dpenc_ends_early(n_x, t0_mode, R, nR, T, nT, D, nD, tau_, nDenc, xd, p_notfull, p_full, early))
        return early;
    // subset_a flags the members of R and of D.
    int* listed = subset_a;
    if (!flag_lists(n_x, R, nR, D, nD, listed) || nR + nD > MOST_SET_ELEMENTS)
        return infer_XR_dpenc_xd(R, nR, T, nT, D, nD, tau_, K, nDenc, xd, p_notfull, p_full);

    tau = tau_;
    const tOnsetConstants onset(t0_mode, tau, sigma_t0);
    const double decay_tau = t0_mode == 1 ? tau : 0;
    const tSubsetSums X(*this, R, nR, decay_tau), Y(*this, D, nD, decay_tau);
    const std::size_t WD = std::size_t(1) << nD;
    const std::size_t fixed_bit = std::size_t(1) << xd;

    // Not filled, distractor factor: the sets M = {dfix} + M' with exactly M
    // finished, by inclusion-exclusion over S in M; the pool D \ A, A = M \ S,
    // is reached by every M that contains A.
    nu_e = 0;
    for (int j = 0; j < nD; ++j) nu_e += *v_x_i[D[j]];
    double E = 0;
    if (nDenc == 0) {
        E = F_no(onset, nu_e);
    } else {
        double magnitude = 0;
        for (std::size_t sb = 0; sb < WD; ++sb) {
            const int a = nD - Y.count[sb];
            if (a > nDenc) continue;
            const double nM = (sb & fixed_bit) ? binomial(nD - 1 - a, nDenc - 1 - a) : binomial(nD - a, nDenc - a);
            if (nM == 0) continue;
            const double f = nM * (Y.products ? Y.decay[sb] : F_no(onset, Y.nu[sb]));
            E += ((nDenc - a) & 1) ? -f : f;
            magnitude += std::fabs(f);
        }
        if (take_race_integral(*this, tau, E, magnitude, false)) {
            // The given distractor and nDenc - 1 of the others finished by
            // tau, the rest not.
            tRaceSum r;
            r.finished = {D[xd]};
            for (int j = 0; j < nD; ++j)
                if (j != xd) r.counted.push_back(D[j]);
            r.w_not_filled.assign(static_cast<std::size_t>(nD), 0.0);
            r.w_not_filled[nDenc - 1] = 1;
            E = race_integral_value(*this, r, tau);
        }
    }

    // Filled exactly.
    nu_c = 0;
    double nu_U = 0;
    for (int x = 0; x < n_x; ++x) {
        if (listed[x] == LIST_REPORTED) continue;
        nu_c += *v_x_i[x];
        if (listed[x] == LIST_NONE) nu_U += *v_x_i[x];
    }
    double B, magnitude;
    // The same sum where it cancels (see infer_XR_ddist_fast).
    auto race = [&]() {
        tRaceSum r;
        r.unfinished = outside(n_x, listed);
        if (nDenc == 0) {
            r.unfinished.insert(r.unfinished.end(), D, D + nD);
            r.finished.assign(R, R + nR);
            r.w_filled_finished = {1.0};
            return r;
        }
        // The given distractor is one of the finished elements.
        r.finished.assign(R, R + nR);
        r.finished.push_back(D[xd]);
        for (int j = 0; j < nD; ++j)
            if (j != xd) r.counted.push_back(D[j]);
        r.w_filled_finished.assign(static_cast<std::size_t>(nD), 0.0);
        r.w_filled_counted.assign(static_cast<std::size_t>(nD), 0.0);
        r.w_filled_finished[nDenc - 1] = 1;
        if (nDenc >= 2) r.w_filled_counted[nDenc - 2] = 1;
        return r;
    };
    if (nDenc == 0) {
        // L = R alone: no distractor is finished, the pool keeps all of D.
        const tSubsetSums none(*this, nullptr, 0, decay_tau);
        B = full_store_sum(
            onset, nR, 0, 0, nu_U + nu_e, X, none, 0,
            [](int, bool) { return 1.0; }, [](int, bool, double, double) { return 0.0; }, magnitude);
    } else {
        // Every M holds dfix: with dfix finished (in A) the other members of
        // M \ A come from D \ A; with dfix in Q it is one of them for every M.
        B = full_store_sum(
            onset, nR, nD, nDenc, nu_U, X, Y, fixed_bit,
            [&](int a, bool fixed_in_A) {
                return fixed_in_A ? binomial(nD - a, nDenc - a) : binomial(nD - a - 1, nDenc - a - 1);
            },
            [&](int a, bool fixed_in_A, double nu_pool, double nu_pool_others) {
                if (fixed_in_A) return binomial(nD - a - 1, nDenc - a - 1) * nu_pool;
                const double v_fix = *v_x_i[D[xd]];
                return binomial(nD - a - 1, nDenc - a - 1) * v_fix +
                       binomial(nD - a - 2, nDenc - a - 2) * nu_pool_others;
            },
            magnitude);
    }
    if (take_race_integral(*this, tau, B, magnitude, false)) B = race_integral_value(*this, race(), tau);
    greek_p = B;
    callback_mode = 22;

    double P_T = 1;
    for (int j = 0; j < nT; ++j) {
        const double v = *v_x_i[T[j]];
        P_T *= listed[T[j]] == LIST_REPORTED ? F_yes(onset, v) : F_no(onset, v);
    }
    const tStoreWeights w = store_weights(K, nR + nDenc);
    *p_notfull = E * (w.not_filled * P_T);
    *p_full = B * w.filled;
    return *p_full + *p_notfull;
}
