// A display's report distribution in one pass (report_distribution.h).
//
// For report R (U the unreported targets, D the distractors) at a capacity
// of exactly k, the single-report fast paths sum over the pools
// S = U + X + B, X a subset of R and B one of D, the terms
//     w2(c) K2(S) + (lr(c) v(X) + ld(c) v(B)) K1(S),   c = (|X|, |B|),
// with coefficients of the class c alone (fast_path_pool_classes.h). Here
// the kernels of every subset S of the display are taken once, and for each
// report the pools are summed by class: A2(c) = sum K2, Ar(c) = sum v(X) K1,
// Ad(c) = sum v(B) K1, with their onset derivatives. Then the report's sum
// at each k is the dot product of the coefficients with the class sums, and
// its magnitude (what the cancellation test reads) that of their absolute
// values with the class sums of |K1|, |K2| (the kernels and the rate sums
// are not negative; under a capacity of exactly k the two slopes lr and ld
// of a class have the same sign, so this is the single-report magnitude).
//
// The rate gradient of the capacity mixture: with the mixed coefficients
// W2 = sum_k pi_k w2_k (likewise Lr, Ld), pool S adds
//     g(S) = W2 dK2/dnu + (Lr v(X) + Ld v(B)) dK1/dnu
// to every member, and the product rule Lr K1 to a member of X, Ld K1 to a
// member of B.
//
// Where a capacity value's sum cancels beyond the report's limit it is the
// race integral of the single-report fast paths instead: the values of all
// such capacity values of a report in one integration (they share their
// products), and their derivatives as one integral of their capacity
// mixture, the closed forms' gradient then taken over the other values.
#include "report_distribution.h"
#include "cancellation.h"

#include "closed_forms.h"
#include "fast_path_lists.h"
#include "fast_path_pool_classes.h"
#include "fast_path_race_integrals.h"
#include "fast_path_report_races.h"
#include "late_onset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// A report's terms at their start: nothing summed yet.
void start_terms(tReportTerms& out, int n, int kmax, bool one_pass) {
    out.p = 0;
    out.d_v.assign(static_cast<std::size_t>(n), 0.0);
    out.d_t0 = out.dd_t0_t0 = 0;
    out.P_k.assign(static_cast<std::size_t>(kmax) + 1, 0.0);
    out.one_pass = one_pass;
    out.cancellation = 0;
    out.integrals = 0;
}

// K1 and K2 of one subset of the display with the derivatives of a fit.
struct tFitKernels {
    double k1, k1_nu, k1_t, k1_tt;
    double k2, k2_nu, k2_t, k2_tt;
};

// One class of a report's pools: the sums of its kernels (with their onset
// derivatives) and of their magnitudes.
struct tClassSums {
    double a2, a2_t, a2_tt;  // K2
    double ar, ar_t, ar_tt;  // v(X) K1
    double ad, ad_t, ad_tt;  // v(B) K1
    double m2, mr, md;       // |K2|, v(X) |K1|, v(B) |K1|
};

// The capacity-mixed coefficients of one class.
struct tMixedClass {
    double w2 = 0, lr = 0, ld = 0;
};

// The pool classes of every report size nR and capacity value k from
// max(nR, 1) to the top of its range, for one kind of display (n elements,
// nT targets, capacities up to kmax): they depend on nR and k alone. With
// them the capacity-mixed coefficients of each report size under the
// capacity distribution pi, over every value that carries mass.
struct tClassTable {
    int n = -1, nT = -1, kmax = -1;
    std::vector<tPoolClass> cls;
    std::vector<std::size_t> at;  // where each report size's classes start
    std::vector<double> pi;
    std::vector<std::vector<tMixedClass>> mixed;  // per report size
};

// Scratch kept by each thread between calls: a fit evaluates many cells of
// the same size.
struct tDistributionScratch {
    std::vector<double> nu;           // per subset of the display
    std::vector<tFitKernels> kernels;  // per subset of the display
    std::vector<char> needed;          // per subset of the display
    std::vector<tClassSums> sums;
    std::vector<tMixedClass> mixed;
    std::vector<tRaceSum> races;       // a report's capacity values taken as integrals
    std::vector<tClassTable> tables;   // one per kind of display met
    const tClassTable* table = nullptr;  // the current call's
    std::vector<int> x_count, b_count;  // members of each subset of R, of D
    std::vector<double> col_x, row_b;  // gradient sums per subset of R, of D
    std::vector<unsigned> x_mask, b_mask;
    // The onset constants of the last processing times (a fit's cells
    // repeat a few exposures display after display).
    std::vector<tOnsetConstants> onsets;
    std::size_t next_onset = 0;
};

// The onset constants of (mode, tau, sigma), from those kept where they are.
const tOnsetConstants& onset_constants(tDistributionScratch& s, int mode, double tau, double sigma) {
    constexpr std::size_t kept = 8;
    for (const tOnsetConstants& c : s.onsets)
        if (c.mode == mode && c.tau == tau && c.sigma == sigma) return c;
    if (s.onsets.size() < kept) {
        s.onsets.emplace_back(mode, tau, sigma);
        return s.onsets.back();
    }
    tOnsetConstants& slot = s.onsets[s.next_onset];
    s.next_onset = (s.next_onset + 1) % kept;
    slot = tOnsetConstants(mode, tau, sigma);
    return slot;
}

tDistributionScratch& scratch() {
    thread_local tDistributionScratch s;
    return s;
}

// The capacity values whose mass a report's P_k carry: nothing below nR
// (the store cannot hold the report), and every value from top up behaving
// as top (the store holds whatever finishes).
struct tCapacityRange {
    int lo, hi, top;
    tCapacityRange(int nR, int nD, int n, int kmax) : lo(nR), top(nR + nD + 1 < n ? nR + nD + 1 : n) {
        hi = kmax < top ? kmax : top;
    }
    double mass(const double* pi, int kmax, int k) const {
        double m = pi[k];
        if (k == top)
            for (int j = top + 1; j <= kmax; ++j) m += pi[j];
        return m;
    }
};

// A capacity of exactly k as the fast paths take it: K[m] = P(C <= m).
void step_capacity(int k, int n, double* K) {
    for (int m = 0; m <= n + 1; ++m) K[m] = m >= k ? 1.0 : 0.0;
}

// Whether the one pass holds for the display and the onset: the model's own
// inputs, where the single-report fast paths evaluate their closed forms
// (under the fixed onset a processing time above 0).
bool one_pass_applies(const tQEL& q, double tau) {
    if (q.n_x > REPORT_DISTRIBUTION_MAX_ELEMENTS || !std::isfinite(tau)) return false;
    if (q.t0_mode == 1) {
        if (!(tau > 0)) return false;
    } else if (q.t0_mode != 2) {
        return false;
    }
    for (int y = 0; y < q.n_x; ++y) {
        const double v = *q.v_x_i[y];
        if (!(v >= 0 && std::isfinite(v))) return false;
    }
    return true;
}

// The rate sums of every subset of the display (bit e: element e) and the
// kernels of the subsets marked in s.needed.
void subset_kernels(const tQEL& q, double tau, bool derivatives, tDistributionScratch& s) {
    s.onsets.reserve(8);  // the references handed out stay where they are
    const int n = q.n_x;
    const std::size_t subsets = std::size_t(1) << n;
    s.nu.assign(subsets, 0.0);
    for (int e = 0; e < n; ++e) {
        const std::size_t h = std::size_t(1) << e;
        const double v = *q.v_x_i[e];
        for (std::size_t m = 0; m < h; ++m) s.nu[m + h] = s.nu[m] + v;
    }
    s.kernels.resize(subsets);
    const tOnsetConstants& onset = onset_constants(s, q.t0_mode, tau, q.sigma_t0);
    qel::CheckEvery stop_point(4096);
    for (std::size_t m = 0; m < subsets; ++m) {
        if (!s.needed[m]) continue;
        stop_point.tick();
        const double nu = s.nu[m];
        tFitKernels& k = s.kernels[m];
        if (derivatives) {
            const tKernelPair p = q.t0_mode == 1 ? qel_closed_forms::fixed_kernel_pair(nu, tau, std::exp(-tau * nu))
                                                 : qel_closed_forms::gaussian_kernel_pair(nu, onset);
            k = tFitKernels{p.k1.f, p.k1.f_nu, p.k1.f_t, p.k1.f_tt, p.k2.f, p.k2.f_nu, p.k2.f_t, p.k2.f_tt};
        } else {
            double k1, k2;
            if (q.t0_mode == 1)
                qel_closed_forms::fixed_values(nu, tau, std::exp(-tau * nu), k1, k2);
            else
                qel_closed_forms::gaussian_values(nu, onset, k1, k2);
            k = tFitKernels{k1, 0, 0, 0, k2, 0, 0, 0};
        }
    }
}

// One report's lists: its reported targets, the display mask of the
// unreported ones, and the display masks of the subsets of R.
struct tReportLists {
    int R[REPORT_DISTRIBUTION_MAX_ELEMENTS];
    int nR = 0;
    unsigned unreported = 0;
    tReportLists(const int* T, int nT, int o) {
        for (int j = 0; j < nT; ++j) {
            if (o & (1 << j))
                R[nR++] = T[j];
            else
                unreported |= 1u << T[j];
        }
    }
};

void subset_masks(const int* list, int b, std::vector<unsigned>& masks) {
    masks.assign(std::size_t(1) << b, 0u);
    for (int j = 0; j < b; ++j) {
        const std::size_t h = std::size_t(1) << j;
        for (std::size_t s = 0; s < h; ++s) masks[s + h] = masks[s] | (1u << list[j]);
    }
}

void subset_counts(int b, std::vector<int>& counts) {
    counts.assign(std::size_t(1) << b, 0);
    for (int j = 0; j < b; ++j) {
        const std::size_t h = std::size_t(1) << j;
        for (std::size_t s = 0; s < h; ++s) counts[s + h] = counts[s] + 1;
    }
}

// The capacity-mixed coefficients of a report's classes over the capacity
// values k1st .. hi that carry mass, but those marked in `integral`.
void mix_classes(const tPoolClass* classes_of, int classes, int k1st, int hi, const tCapacityRange& range,
                 const double* pi, int kmax, const bool* integral, std::vector<tMixedClass>& mixed) {
    mixed.assign(static_cast<std::size_t>(classes), tMixedClass{});
    for (int k = k1st; k <= hi; ++k) {
        const tPoolClass* cls = classes_of + static_cast<std::size_t>(k - k1st) * classes;
        const double mass = range.mass(pi, kmax, k);
        if (mass == 0 || integral[k - k1st]) continue;
        for (int c = 0; c < classes; ++c) {
            mixed[c].w2 += mass * (cls[c].uses_k2 ? cls[c].k2 : 0);
            mixed[c].lr += mass * (cls[c].uses_k1 ? cls[c].k1_r : 0);
            mixed[c].ld += mass * (cls[c].uses_k1 ? cls[c].k1_d : 0);
        }
    }
}

void build_classes(tClassTable& t, int nD) {
    const int n = t.n, nT = t.nT, kmax = t.kmax;
    t.at.assign(static_cast<std::size_t>(nT) + 1, 0);
    std::size_t size = 0;
    for (int nR = 0; nR <= nT; ++nR) {
        const tCapacityRange range(nR, nD, n, kmax);
        const int k1st = range.lo > 0 ? range.lo : 1;
        t.at[nR] = size;
        if (range.hi >= k1st) size += static_cast<std::size_t>(range.hi - k1st + 1) * (nR + 1) * (nD + 1);
    }
    t.cls.resize(size > 0 ? size : 1);
    double K[REPORT_DISTRIBUTION_MAX_ELEMENTS + 2];
    for (int nR = 0; nR <= nT; ++nR) {
        const tCapacityRange range(nR, nD, n, kmax);
        const int classes = (nR + 1) * (nD + 1);
        const int k1st = range.lo > 0 ? range.lo : 1;
        for (int k = k1st; k <= range.hi; ++k) {
            tPoolClass* cls = t.cls.data() + t.at[nR] + static_cast<std::size_t>(k - k1st) * classes;
            step_capacity(k, n, K);
            if (nD == 0)
                whole_report_pool_classes(tWholeReportWeights(K, n, nR), nR, cls);
            else
                partial_report_pool_classes(K, nR, nD, cls);
        }
    }
}

// The class table of the display kind, built where it is new, its mixed
// coefficients where pi is.
const tClassTable& pool_classes(int n, int nT, int nD, int kmax, const double* pi, tDistributionScratch& s) {
    tClassTable* t = nullptr;
    for (tClassTable& c : s.tables)
        if (c.n == n && c.nT == nT && c.kmax == kmax) t = &c;
    if (!t) {
        s.tables.emplace_back();
        t = &s.tables.back();
        t->n = n;
        t->nT = nT;
        t->kmax = kmax;
        build_classes(*t, nD);
    }
    if (!std::equal(pi, pi + kmax + 1, t->pi.begin(), t->pi.end())) {
        t->pi.assign(pi, pi + kmax + 1);
        t->mixed.resize(static_cast<std::size_t>(nT) + 1);
        const bool none[REPORT_DISTRIBUTION_MAX_ELEMENTS + 2] = {};
        for (int nR = 0; nR <= nT; ++nR) {
            const tCapacityRange range(nR, nD, n, kmax);
            mix_classes(t->cls.data() + t->at[nR], (nR + 1) * (nD + 1), range.lo > 0 ? range.lo : 1, range.hi,
                        range, pi, kmax, none, t->mixed[nR]);
        }
    }
    return *t;
}

// The late-onset term of an empty report under a capacity of at least 1,
// with its onset derivatives, as the single-report fast paths add it.
struct tLateOnset {
    double p = 0, d_t0 = 0, dd_t0_t0 = 0;
};
tLateOnset late_onset(tQEL& q, double tau, bool partial) {
    const double saved_tau = q.tau, saved_t = q.d_t0, saved_tt = q.dd_t0_t0;
    q.tau = tau;
    q.d_t0 = q.dd_t0_t0 = 0;
    tLateOnset r;
    r.p = late_onset_term(q, 1, true, partial ? DENSITY_AS_PARTIAL_REPORT : DENSITY_AS_WHOLE_REPORT);
    r.d_t0 = q.d_t0;
    r.dd_t0_t0 = q.dd_t0_t0;
    q.tau = saved_tau;
    q.d_t0 = saved_t;
    q.dd_t0_t0 = saved_tt;
    return r;
}

// The class sums of one report's pools and, with derivatives, the rate
// gradient of its capacity mixture (into d_v).
void report_pools(const tReportLists& r, int nD, bool derivatives, const tMixedClass* mixed, tDistributionScratch& s,
                  double* d_v, int n) {
    const int nR = r.nR;
    const std::size_t WR = std::size_t(1) << nR, WD = std::size_t(1) << nD;
    const int classes = (nR + 1) * (nD + 1);
    s.sums.assign(static_cast<std::size_t>(classes), tClassSums{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    if (derivatives) {
        s.col_x.assign(WR, 0.0);
        s.row_b.assign(WD, 0.0);
    }
    const double* nu = s.nu.data();
    const tFitKernels* kern = s.kernels.data();
    const unsigned* xm = s.x_mask.data();
    double total = 0;  // of g over every pool: the gradient of an unreported target
    for (std::size_t sd = 0; sd < WD; ++sd) {
        const unsigned bm = s.b_mask[sd];
        const double vB = nu[bm];
        const int cd = s.b_count[sd];
        tClassSums* row = s.sums.data() + static_cast<std::size_t>(nR + 1) * cd;
        const tMixedClass* mix = mixed + static_cast<std::size_t>(nR + 1) * cd;
        const unsigned fixed = r.unreported | bm;
        double b_sum = 0;
        for (std::size_t sr = 0; sr < WR; ++sr) {
            const int cr = s.x_count[sr];
            const tFitKernels& k = kern[fixed | xm[sr]];
            const double vX = nu[xm[sr]];
            tClassSums& c = row[cr];
            const double k1 = k.k1, a1 = std::fabs(k1);
            c.a2 += k.k2;
            c.ar += vX * k1;
            c.ad += vB * k1;
            c.m2 += std::fabs(k.k2);
            c.mr += vX * a1;
            c.md += vB * a1;
            if (!derivatives) continue;
            c.a2_t += k.k2_t;
            c.a2_tt += k.k2_tt;
            c.ar_t += vX * k.k1_t;
            c.ar_tt += vX * k.k1_tt;
            c.ad_t += vB * k.k1_t;
            c.ad_tt += vB * k.k1_tt;
            const tMixedClass& w = mix[cr];
            const double g = w.w2 * k.k2_nu + (w.lr * vX + w.ld * vB) * k.k1_nu;
            total += g;
            s.col_x[sr] += g + w.lr * k1;
            b_sum += g + w.ld * k1;
        }
        if (derivatives) s.row_b[sd] = b_sum;
    }
    if (!derivatives) return;
    for (int e = 0; e < n; ++e)
        if (r.unreported & (1u << e)) d_v[e] = total;
    for (int j = 0; j < nR; ++j) {
        double g = 0;
        for (std::size_t sr = 0; sr < WR; ++sr)
            if (sr & (std::size_t(1) << j)) g += s.col_x[sr];
        d_v[r.R[j]] = g;
    }
}

// The distractors' gradient, from the sums over the subsets of D.
void distractor_gradient(const int* D, int nD, const tDistributionScratch& s, double* d_v) {
    for (int j = 0; j < nD; ++j) {
        double g = 0;
        for (std::size_t sd = 0; sd < s.row_b.size(); ++sd)
            if (sd & (std::size_t(1) << j)) g += s.row_b[sd];
        d_v[D[j]] = g;
    }
}

// The race sum of report R at a capacity of exactly k, as the single-report
// fast paths integrate it.
tRaceSum report_race(const int* T, int nT, const int* D, int nD, const tReportLists& r, int n, int k) {
    int listed[REPORT_DISTRIBUTION_MAX_ELEMENTS];
    for (int e = 0; e < n; ++e) listed[e] = LIST_NONE;
    for (int j = 0; j < nT; ++j) listed[T[j]] = LIST_TARGET;
    for (int j = 0; j < nD; ++j) listed[D[j]] = LIST_DISTRACTOR;
    for (int j = 0; j < r.nR; ++j) listed[r.R[j]] = LIST_REPORTED;
    double K[REPORT_DISTRIBUTION_MAX_ELEMENTS + 2];
    step_capacity(k, n, K);
    if (nD == 0) return whole_report_race(n, listed, r.R, r.nR, tWholeReportWeights(K, n, r.nR));
    return partial_report_race(listed, T, nT, r.R, r.nR, D, nD, K);
}

// a += m b, weight by weight (the weights of one report's race sums).
void add_weights(std::vector<double>& a, double m, const std::vector<double>& b) {
    if (a.size() < b.size()) a.resize(b.size(), 0.0);
    for (std::size_t i = 0; i < b.size(); ++i) a[i] += m * b[i];
}

// Report o in one pass (q under the fit's derivatives and the report's
// cancellation limit). Where its closed form at a capacity value cancels
// beyond the limit, that value is taken as the integral form, as the
// single-report fast paths take it; the integrals of the derivatives are
// one, of the capacity mixture of those values (the integrand is linear in
// the capacity weights).
void one_pass_report(tQEL& q, const int* T, int nT, const int* D, int nD, int o, double tau, const double* pi,
                     int kmax, bool derivatives, tDistributionScratch& s, tReportTerms& out) {
    const int n = q.n_x;
    const tReportLists r(T, nT, o);
    const int nR = r.nR;
    const tCapacityRange range(nR, nD, n, kmax);
    const int classes = (nR + 1) * (nD + 1);
    start_terms(out, n, kmax, true);
    if (range.lo > range.hi) return;

    // The coefficients of every capacity value from 1 up (shared by the
    // reports of nR targets), and their mixture.
    const int k1st = range.lo > 0 ? range.lo : 1;
    const int values = range.hi >= k1st ? range.hi - k1st + 1 : 0;
    const tPoolClass* classes_of = s.table->cls.data() + s.table->at[nR];
    bool integral[REPORT_DISTRIBUTION_MAX_ELEMENTS + 2] = {};
    subset_masks(r.R, nR, s.x_mask);
    subset_counts(nR, s.x_count);
    if (values > 0) report_pools(r, nD, derivatives, s.table->mixed[nR].data(), s, out.d_v.data(), n);

    const tLateOnset late = nR == 0 && values > 0 ? late_onset(q, tau, nD > 0) : tLateOnset{};
    // Each capacity value's sum of its pools as a closed form, or where that
    // cancels beyond the limit as an integral form (all of them in one
    // integration).
    double sums[REPORT_DISTRIBUTION_MAX_ELEMENTS + 2], t_of[REPORT_DISTRIBUTION_MAX_ELEMENTS + 2],
        tt_of[REPORT_DISTRIBUTION_MAX_ELEMENTS + 2];
    std::vector<tRaceSum>& races = s.races;
    races.clear();
    bool integral_derivatives = false;
    for (int k = k1st; k <= range.hi; ++k) {
        const double mass = range.mass(pi, kmax, k);
        const bool deriv = derivatives && mass != 0;
        const tPoolClass* cls = classes_of + static_cast<std::size_t>(k - k1st) * classes;
        double sum = 0, magnitude = 0, t = 0, tt = 0;
        for (int c = 0; c < classes; ++c) {
            const tClassSums& a = s.sums[c];
            const double w2 = cls[c].uses_k2 ? cls[c].k2 : 0;
            const double lr = cls[c].uses_k1 ? cls[c].k1_r : 0, ld = cls[c].uses_k1 ? cls[c].k1_d : 0;
            sum += w2 * a.a2 + lr * a.ar + ld * a.ad;
            magnitude += std::fabs(w2) * a.m2 + std::fabs(lr) * a.mr + std::fabs(ld) * a.md;
            if (deriv) {
                t += w2 * a.a2_t + lr * a.ar_t + ld * a.ad_t;
                tt += w2 * a.a2_tt + lr * a.ar_tt + ld * a.ad_tt;
            }
        }
        if (take_race_integral(q, tau, sum, magnitude, deriv)) {
            integral[k - k1st] = true;
            integral_derivatives = integral_derivatives || deriv;
            ++out.integrals;
            races.push_back(report_race(T, nT, D, nD, r, n, k));
            t = tt = 0;  // from the integral of the mixture below
        } else if (magnitude > 0) {
            out.cancellation = std::fmax(out.cancellation, magnitude / std::fabs(sum));
        }
        sums[k - k1st] = sum;
        t_of[k - k1st] = t;
        tt_of[k - k1st] = tt;
    }
    if (!races.empty()) {
        double integrals[REPORT_DISTRIBUTION_MAX_ELEMENTS + 2];
        race_integral_values(q, races, tau, integrals);
        for (int k = k1st, j = 0; k <= range.hi; ++k)
            if (integral[k - k1st]) sums[k - k1st] = integrals[j++];
    }
    for (int k = range.lo; k <= range.hi; ++k) {
        const double mass = range.mass(pi, kmax, k);
        double P;
        if (k == 0) {
            P = 1;  // nothing can be stored: the empty report, with no dependence on anything
        } else {
            const double sum = sums[k - k1st];
            P = nR == 0 ? late.p + sum : sum;
            if (derivatives && mass != 0) {
                const double t = t_of[k - k1st], tt = tt_of[k - k1st];
                out.d_t0 += mass * (nR == 0 ? t + late.d_t0 : t);
                out.dd_t0_t0 += mass * (nR == 0 ? tt + late.dd_t0_t0 : tt);
            }
        }
        out.p += mass * P;
        out.P_k[k] = P;
        if (k == range.top)
            for (int j = range.top + 1; j <= kmax; ++j) out.P_k[j] = P;
    }
    if (integral_derivatives) {
        // The closed forms' gradient without the integral values, and the
        // integral of the mixture of those.
        mix_classes(classes_of, classes, k1st, range.hi, range, pi, kmax, integral, s.mixed);
        report_pools(r, nD, true, s.mixed.data(), s, out.d_v.data(), n);
        tRaceSum mixture;
        for (int k = k1st; k <= range.hi; ++k) {
            const double mass = range.mass(pi, kmax, k);
            if (!integral[k - k1st] || mass == 0) continue;
            const tRaceSum rk = report_race(T, nT, D, nD, r, n, k);
            if (mixture.finished.empty() && mixture.unfinished.empty() && mixture.counted.empty()) {
                mixture.unfinished = rk.unfinished;
                mixture.finished = rk.finished;
                mixture.counted = rk.counted;
            }
            add_weights(mixture.w_not_filled, mass, rk.w_not_filled);
            add_weights(mixture.w_filled_finished, mass, rk.w_filled_finished);
            add_weights(mixture.w_filled_counted, mass, rk.w_filled_counted);
        }
        race_integral_derivatives(q, mixture, tau);
        if (derivatives && values > 0) distractor_gradient(D, nD, s, out.d_v.data());
        for (int e = 0; e < n; ++e) out.d_v[e] += q.d_v[e];
        out.d_t0 += q.d_t0;
        out.dd_t0_t0 += q.dd_t0_t0;
        return;
    }
    if (derivatives && values > 0) distractor_gradient(D, nD, s, out.d_v.data());
}

// T and D partition the display.
bool partition(int n, const int* T, int nT, const int* D, int nD) {
    if (nT < 0 || nD < 0 || nT + nD != n || n > 31) return false;
    int listed[32] = {};
    return assign_roles(n, T, nT, LIST_NONE, LIST_TARGET, listed) &&
           assign_roles(n, D, nD, LIST_NONE, LIST_DISTRACTOR, listed);
}

// The derivative set and cancellation limit of q, put back on leaving.
struct tSettingsKept {
    tQEL& q;
    tDerivativeSet set;
    double limit;
    explicit tSettingsKept(tQEL& q_) : q(q_), set(q_.derivative_set), limit(q_.cancellation_limit) {}
    ~tSettingsKept() {
        q.set_derivative_set(set);
        q.set_cancellation_limit(limit);
    }
};

}  // namespace

bool single_report_terms(tQEL& q, const int* T, int nT, const int* D, int nD, int o, double tau, const double* pi,
                         int kmax, double cancellation_limit, bool derivatives, tReportTerms& out) {
    const int n = q.n_x;
    if (!partition(n, T, nT, D, nD)) return false;
    const tSettingsKept kept(q);
    q.set_derivative_set(FIT_DERIVATIVES);
    q.set_cancellation_limit(cancellation_limit);
    int R[32], Tl[32], Dl[32];
    int nR = 0;
    for (int j = 0; j < nT; ++j) {
        if (o & (1 << j)) R[nR++] = T[j];
        Tl[j] = T[j];
    }
    for (int j = 0; j < nD; ++j) Dl[j] = D[j];

    start_terms(out, n, kmax, false);
    // The derivatives too are taken per capacity and weighted here: one call
    // with the cumulative K would lose masses below the rounding of 1 - K[m].
    const tCapacityRange range(nR, nD, n, kmax);
    std::vector<double> K(static_cast<std::size_t>(n) + 2), g(static_cast<std::size_t>(n));
    for (int k = range.lo; k <= range.hi; ++k) {
        const double mass = range.mass(pi, kmax, k);
        double P;
        if (k == 0) {
            P = 1;  // nothing can be stored: the empty report, with no dependence on anything
        } else {
            step_capacity(k, n, K.data());
            const bool deriv = derivatives && mass != 0;
            P = nD == 0 ? q.prob_WR_tau_I_fast(R, nR, tau, K.data(), deriv)
                        : q.prob_PR_tau_I_f1xf2_fast(R, nR, Tl, nT, Dl, nD, tau, K.data(), deriv);
            if (P <= -1) return false;
            if (deriv) {
                q.copy_gradient(g.data());
                for (int e = 0; e < n; ++e) out.d_v[e] += mass * g[e];
                out.d_t0 += mass * q.get_gradient_t0();
                out.dd_t0_t0 += mass * q.get_hessian_t0_t0();
            }
        }
        out.p += mass * P;
        out.P_k[k] = P;
        if (k == range.top)
            for (int j = range.top + 1; j <= kmax; ++j) out.P_k[j] = P;
    }
    return true;
}

bool report_distribution(tQEL& q, const int* T, int nT, const int* D, int nD, double tau, const double* pi,
                         int kmax, const tReportNeed* need, bool derivatives, std::vector<tReportTerms>& out,
                         int first, int last) {
    const int n = q.n_x;
    if (!partition(n, T, nT, D, nD) || nT > 30) return false;
    const int reports = 1 << nT;
    if (first < 0) first = 0;
    if (last < 0 || last > reports) last = reports;
    // Grown, never shrunk: a caller's terms keep their storage from call to call.
    if (out.size() < static_cast<std::size_t>(reports)) out.resize(static_cast<std::size_t>(reports));
    tDistributionScratch& s = scratch();
    if (!one_pass_applies(q, tau)) {
        for (int o = first; o < last; ++o)
            if (need[o].wanted &&
                !single_report_terms(q, T, nT, D, nD, o, tau, pi, kmax, need[o].cancellation_limit, derivatives,
                                     out[o]))
                return false;
        return true;
    }
    // The subsets of the display that some wanted report's pools reach.
    s.needed.assign(std::size_t(1) << n, 0);
    subset_masks(D, nD, s.b_mask);
    subset_counts(nD, s.b_count);
    s.table = &pool_classes(n, nT, nD, kmax, pi, s);
    std::vector<unsigned>& x = s.x_mask;
    for (int o = first; o < last; ++o) {
        if (!need[o].wanted) continue;
        const tReportLists r(T, nT, o);
        subset_masks(r.R, r.nR, x);
        for (unsigned bm : s.b_mask)
            for (unsigned xm : x) s.needed[r.unreported | bm | xm] = 1;
    }
    subset_kernels(q, tau, derivatives, s);
    const tSettingsKept kept(q);
    q.set_derivative_set(FIT_DERIVATIVES);
    for (int o = first; o < last; ++o) {
        if (!need[o].wanted) continue;
        qel::check_stop();
        q.set_cancellation_limit(need[o].cancellation_limit);
        one_pass_report(q, T, nT, D, nD, o, tau, pi, kmax, derivatives, s, out[o]);
    }
    return true;
}
