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
#include "fast_path_race_integrals.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The full-store term B over every (Q_R, A), from the rate sums over the
// subsets of R (`sums_R`) and of D (`sums_D`); `count_of(a, fixed_in_A)` and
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
                                  const tSubsetSums& sums_R, const tSubsetSums& sums_D, std::size_t fixed_bit,
                                  Count count_of, Rest rest_of, double& magnitude) {
    const std::size_t WR = std::size_t(1) << nR, WD = std::size_t(1) << nD;
    const bool products = MODE == 1 && sums_R.products && sums_D.products;
    const double decay_U = products ? std::exp(-onset.tau * nu_U) : 0;
    double sums[4] = {0, 0, 0, 0}, magnitudes[4] = {0, 0, 0, 0};
    for (std::size_t pool = 0; pool < WD; ++pool) {
        // pool: the distractors left in the pool, D \ A (a = |A|, qm = q).
        const int a = nD - sums_D.count[pool];
        if (a > nDenc) continue;
        const int qm = nDenc - a;
        const bool fixed_in_A = fixed_bit != 0 && !(pool & fixed_bit);
        const double nM = count_of(a, fixed_in_A);
        if (nM == 0) continue;
        const double nu_pool = sums_D.nu[pool];
        const double decay_pool = products ? decay_U * sums_D.decay[pool] : 0;
        const double rest = rest_of(a, fixed_in_A, nu_pool, fixed_bit ? sums_D.nu[pool & ~fixed_bit] : nu_pool);
        // With no distractor in Q (q = 0) Q needs a reported member: an
        // empty Q has no element that finishes last.
        for (std::size_t in_Q = qm == 0 ? 1 : 0; in_Q < WR; ++in_Q) {
            // in_Q: the reported elements in Q, Q_R.
            const int qr = sums_R.count[in_Q];
            const double nu_QR = sums_R.nu[in_Q];
            const double coef = nM * nu_QR + rest;
            const double term = ((qr + qm - 1) & 1) ? -coef : coef;
            const double d = (nu_U + nu_QR) + nu_pool;
            double f;
            if constexpr (MODE == 1)
                f = onset.tau > 0 ? qel_closed_forms::fixed_integral_value(
                                    d, onset.tau, products ? decay_pool * sums_R.decay[in_Q] : std::exp(-onset.tau * d))
                              : 0;
            else
                f = F_yes_over_nu(onset, d);
            sums[in_Q & 3] += term * f;
            magnitudes[in_Q & 3] += std::fabs(term * f);
        }
    }
    magnitude = (magnitudes[0] + magnitudes[1]) + (magnitudes[2] + magnitudes[3]);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}
template <class Count, class Rest>
double full_store_sum(const tOnsetConstants& onset, int nR, int nD, int nDenc, double nu_U,
                      const tSubsetSums& sums_R, const tSubsetSums& sums_D, std::size_t fixed_bit, Count count_of,
                      Rest rest_of, double& magnitude) {
    if (onset.mode == 1)
        return full_store_sum<1>(onset, nR, nD, nDenc, nu_U, sums_R, sums_D, fixed_bit, count_of, rest_of, magnitude);
    return full_store_sum<2>(onset, nR, nD, nDenc, nu_U, sums_R, sums_D, fixed_bit, count_of, rest_of, magnitude);
}

// The elements in neither R nor D.
std::vector<int> outside(int n_x, const int* listed) {
    std::vector<int> u;
    for (int x = 0; x < n_x; ++x)
        if (listed[x] == LIST_NONE) u.push_back(x);
    return u;
}

// The distractors other than the given one D[xd], in list order.
std::vector<int> other_distractors(const int* D, int nD, int xd) {
    std::vector<int> others(static_cast<std::size_t>(nD - 1));
    all_but(D, nD, xd, others.data());
    return others;
}

// Flags the members of R and D in `listed` (n_x entries, the model object's
// scratch); false when they are not distinct or share an element.
bool flag_lists(int n_x, const int* R, int nR, const int* D, int nD, int* listed) {
    for (int x = 0; x < n_x; ++x) listed[x] = LIST_NONE;
    return assign_roles(n_x, R, nR, LIST_NONE, LIST_REPORTED, listed) &&
           assign_roles(n_x, D, nD, LIST_NONE, LIST_DISTRACTOR, listed);
}

// The rate sums of the full-store term: every element outside R (nu_c, kept
// in the model object as the reference operations keep it) and every element
// in neither R nor D (nu_U), added in display order.
struct tOutsideRates {
    double not_reported, unlisted;
};
tOutsideRates outside_rates(const tQEL& q, const int* listed) {
    tOutsideRates rates{0, 0};
    for (int x = 0; x < q.n_x; ++x) {
        if (listed[x] == LIST_REPORTED) continue;
        rates.not_reported += *q.v_x_i[x];
        if (listed[x] == LIST_NONE) rates.unlisted += *q.v_x_i[x];
    }
    return rates;
}

// The probability that, of the targets, exactly the reported ones have
// finished, multiplied into p one target at a time.
double times_target_factor(const tQEL& q, const tOnsetConstants& onset, const int* listed, const int* T, int nT,
                           double p) {
    return ::times_target_factor(
        p, q.v_x_i, T, nT, [&](int x) { return listed[x] == LIST_REPORTED; },
        [&](double v) { return F_yes(onset, v); }, [&](double v) { return F_no(onset, v); });
}

// The race sum of a store that fills when the last of `finished` and `k` of
// `counted` have finished, the one that finishes last a member of either,
// while `unfinished` have not.
tRaceSum filled_race(std::vector<int> unfinished, std::vector<int> finished, std::vector<int> counted, int k) {
    tRaceSum r;
    r.unfinished = std::move(unfinished);
    r.finished = std::move(finished);
    r.counted = std::move(counted);
    r.w_filled_finished.assign(r.counted.size() + 1, 0.0);
    r.w_filled_counted.assign(r.counted.size() + 1, 0.0);
    r.w_filled_finished[static_cast<std::size_t>(k)] = 1;
    if (k >= 1) r.w_filled_counted[static_cast<std::size_t>(k) - 1] = 1;
    return r;
}

// ---- distractor sets ---------------------------------------------------------------------------------

// Not filled, distractor factor: the probability that exactly nDenc of D
// have finished, the coefficient of z^nDenc in the product over D of
// (Fno + z Fyes), built one distractor at a time (e[i]: exactly i of the
// distractors so far have finished).
double exactly_nDenc_finished(const tQEL& q, const tOnsetConstants& onset, const int* D, int nD, int nDenc) {
    tScratch<double, SCRATCH_STACK_ELEMENTS> e(static_cast<std::size_t>(nDenc) + 1);
    for (int i = 1; i <= nDenc; ++i) e[static_cast<std::size_t>(i)] = 0;
    e[0] = 1;
    for (int j = 0; j < nD; ++j) {
        const double v = *q.v_x_i[D[j]];
        double yes, no;
        F_yes_no(onset, v, yes, no);
        for (int i = (j + 1 < nDenc ? j + 1 : nDenc); i >= 1; --i) e[i] = e[i] * no + e[i - 1] * yes;
        e[0] *= no;
    }
    return e[nDenc];
}

// Filled exactly, summed over the nDenc-subsets M of D: binomial(|D \ A|,
// nDenc - a) of them hold the finished set A (a = |A|), and every distractor
// of the pool D \ A lies in binomial(|D \ A| - 1, nDenc - a - 1) of those,
// which gives their sum of v(M \ A).
double ddist_full_store_sum(const tOnsetConstants& onset, const tSubsetSums& sums_R, const tSubsetSums& sums_D,
                            int nR, int nD, int nDenc, double nu_U, double& magnitude) {
    return full_store_sum(
        onset, nR, nD, nDenc, nu_U, sums_R, sums_D, 0,
        [&](int a, bool) { return binomial(nD - a, nDenc - a); },
        [&](int a, bool, double nu_pool, double) { return binomial(nD - a - 1, nDenc - a - 1) * nu_pool; },
        magnitude);
}

// ---- distractor encoding -----------------------------------------------------------------------------

// Not filled, distractor factor: the sets M = {dfix} + M' with exactly M
// finished, by inclusion-exclusion over S in M; the pool D \ A, A = M \ S,
// is reached by every M that contains A. `nu_D` holds the rates of all of D.
double given_distractor_among_finished(const tQEL& q, const tOnsetConstants& onset, const tSubsetSums& sums_D,
                                       const int* D, int nD, int nDenc, int xd, double nu_D) {
    if (nDenc == 0) return F_no(onset, nu_D);
    const std::size_t WD = std::size_t(1) << nD, fixed_bit = std::size_t(1) << xd;
    double sum = 0, magnitude = 0;
    for (std::size_t pool = 0; pool < WD; ++pool) {
        const int a = nD - sums_D.count[pool];
        if (a > nDenc) continue;
        const double nM = (pool & fixed_bit) ? binomial(nD - 1 - a, nDenc - 1 - a) : binomial(nD - a, nDenc - a);
        if (nM == 0) continue;
        const double f = nM * (sums_D.products ? sums_D.decay[pool] : F_no(onset, sums_D.nu[pool]));
        sum += ((nDenc - a) & 1) ? -f : f;
        magnitude += std::fabs(f);
    }
    if (!take_race_integral(q, q.tau, sum, magnitude, false)) return sum;
    // The given distractor and nDenc - 1 of the others finished by tau, the
    // rest not.
    tRaceSum r;
    r.finished = {D[xd]};
    r.counted = other_distractors(D, nD, xd);
    r.w_not_filled.assign(static_cast<std::size_t>(nD), 0.0);
    r.w_not_filled[nDenc - 1] = 1;
    return race_integral_value(q, r, q.tau);
}

// Filled exactly, with the given distractor dfix = D[xd] in every M (for
// nDenc = 0 the store holds R alone).
double dpenc_full_store_sum(const tQEL& q, const tOnsetConstants& onset, const tSubsetSums& sums_R,
                            const tSubsetSums& sums_D, int nR, const int* D, int nD, int nDenc, int xd, double nu_U,
                            double nu_D, double& magnitude) {
    if (nDenc == 0) {
        // L = R alone: no distractor is finished, the pool keeps all of D.
        const tSubsetSums none(q, nullptr, 0, q.t0_mode == 1 ? q.tau : 0);
        return full_store_sum(
            onset, nR, 0, 0, nu_U + nu_D, sums_R, none, 0, [](int, bool) { return 1.0; },
            [](int, bool, double, double) { return 0.0; }, magnitude);
    }
    // Every M holds dfix: with dfix finished (in A) the other members of
    // M \ A come from D \ A; with dfix in Q it is one of them for every M.
    return full_store_sum(
        onset, nR, nD, nDenc, nu_U, sums_R, sums_D, std::size_t(1) << xd,
        [&](int a, bool fixed_in_A) {
            return fixed_in_A ? binomial(nD - a, nDenc - a) : binomial(nD - a - 1, nDenc - a - 1);
        },
        [&](int a, bool fixed_in_A, double nu_pool, double nu_pool_others) {
            if (fixed_in_A) return binomial(nD - a - 1, nDenc - a - 1) * nu_pool;
            const double v_fix = *q.v_x_i[D[xd]];
            return binomial(nD - a - 1, nDenc - a - 1) * v_fix + binomial(nD - a - 2, nDenc - a - 2) * nu_pool_others;
        },
        magnitude);
}

// The same sum as an integral where it cancels (see infer_XR_ddist_fast).
tRaceSum dpenc_filled_race(const tQEL& q, const int* listed, const int* R, int nR, const int* D, int nD, int nDenc,
                           int xd) {
    std::vector<int> unfinished = outside(q.n_x, listed);
    if (nDenc == 0) {
        unfinished.insert(unfinished.end(), D, D + nD);
        return filled_race(std::move(unfinished), {R, R + nR}, {}, 0);
    }
    // The given distractor is one of the finished elements.
    std::vector<int> finished(R, R + nR);
    finished.push_back(D[xd]);
    return filled_race(std::move(unfinished), std::move(finished), other_distractors(D, nD, xd), nDenc - 1);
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
    const double not_filled =
        times_target_factor(*this, onset, listed, T, nT, exactly_nDenc_finished(*this, onset, D, nD, nDenc));

    // Filled exactly.
    const tOutsideRates rates = outside_rates(*this, listed);
    nu_c = rates.not_reported;
    const double decay_tau = t0_mode == 1 ? tau : 0;
    const tSubsetSums sums_R(*this, R, nR, decay_tau), sums_D(*this, D, nD, decay_tau);
    double magnitude;
    double full_store = ddist_full_store_sum(onset, sums_R, sums_D, nR, nD, nDenc, rates.unlisted, magnitude);
    if (take_race_integral(*this, tau, full_store, magnitude, false)) {
        // The store filled at the time the last of R and nDenc of D finishes,
        // that one a member of R or of D.
        const tRaceSum race = filled_race(outside(n_x, listed), {R, R + nR}, {D, D + nD}, nDenc);
        full_store = race_integral_value(*this, race, tau);
    }
    greek_p = full_store;
    callback_mode = 20;
    return ddist_result(K, nR + nDenc, not_filled, full_store, p_notfull, p_full);
}

double tQEL::infer_XR_dpenc_xd_fast(int* R, int nR, int* T, int nT, int* D, int nD, double tau_, double* K,
                                    int nDenc, int xd, double* p_notfull, double* p_full) {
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
    const tSubsetSums sums_R(*this, R, nR, decay_tau), sums_D(*this, D, nD, decay_tau);

    // Not filled, distractor factor (nu_e: the rates of all of D).
    nu_e = 0;
    for (int j = 0; j < nD; ++j) nu_e += *v_x_i[D[j]];
    const double distractor_factor = given_distractor_among_finished(*this, onset, sums_D, D, nD, nDenc, xd, nu_e);

    // Filled exactly.
    const tOutsideRates rates = outside_rates(*this, listed);
    nu_c = rates.not_reported;
    double magnitude;
    double full_store =
        dpenc_full_store_sum(*this, onset, sums_R, sums_D, nR, D, nD, nDenc, xd, rates.unlisted, nu_e, magnitude);
    if (take_race_integral(*this, tau, full_store, magnitude, false))
        full_store = race_integral_value(*this, dpenc_filled_race(*this, listed, R, nR, D, nD, nDenc, xd), tau);
    greek_p = full_store;
    callback_mode = 22;

    const double target_factor = times_target_factor(*this, onset, listed, T, nT, 1.0);
    return dpenc_result(K, nR + nDenc, distractor_factor, target_factor, full_store, p_notfull, p_full);
}
