// Fast paths of the three probability operations: the encoding probability,
// the whole report and the partial report (joint not-filled term).
//
// Every term of these sums is a signed, weighted kernel of one pool of
// elements that must not have finished: K2 (the survival term) or K1 (the
// integral term, times the rate of the element that finishes last). The
// kernel depends on the pool alone, and the pool is always a fixed set F
// (the elements no report can hold: the unreported elements, the unreported
// targets, or the element x itself) together with a subset X of the reported
// elements and a subset B of the distractors. The reference operations
// reach each pool many times, once for every pair of an outer set and an
// inclusion-exclusion subset whose difference leaves it; here every pool is
// evaluated once, and the signs and capacity weights of all the terms that
// share it are summed beforehand. Those sums depend only on |X| and |B|:
//
//   a pool holding B (of nD distractors) collects the capacity weights of
//   every distractor set S = A + J, A = D \ B the finished distractors and J
//   any subset of B, with sign (-1)^|J|:
//       c(a) = sum_j C(nD - a, j) (-1)^j w(a + j),   a = |A|;
//   summing over the element that finishes last turns its rate into the rate
//   sum of the set it is drawn from (v(X) for a reported element, v(B) for a
//   distractor).
//
// So each pool carries K2 with a constant coefficient and K1 with a
// coefficient linear in the rates, L = c1 + lr v(X) + ld v(B). The
// derivatives follow the same rule as the kernels': every pool member gets
// dF/dnu, every pair of members d2F/dnu2, plus the product rule of L for the
// members of X and B. Per-pool values are summed over all pools holding a
// given element or pair of elements by one superset-sum transform over the
// reported and distractor bits, and the Hessian triangle is filled once.

#include "closed_forms.h"
#include "constants.h"
#include "encoding_probability.h"
#include "fast_path_binomials.h"
#include "fast_path_inlining.h"
#include "fast_path_lists.h"
#include "fast_path_pool_classes.h"
#include "fast_path_report_races.h"
#include "fast_path_scratch.h"
#include "fast_path_subset_sums.h"
#include "late_onset.h"
#include "fast_path_race_integrals.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// The pools of one operation: F is fixed (rate sum nu_fixed), X runs over the
// subsets of the reported list (nr bits), B over those of the distractor
// list (nd bits); pool index s = X | B << nr. The onset mode and tau are the
// call's: under the fixed onset each pool's survival term exp(-tau nu) comes
// from the decay products of the subsets where they hold.
struct tPools {
    int nr, nd;
    double nu_fixed;
    const tSubsetSums* X;
    const tSubsetSums* B;
    const tPoolClass* cls;  // (nr + 1) * (nd + 1), index cr + (nr + 1) * cd
    int mode;
    double tau;
};

// What each display element is to the pools: always a member (F), or a
// reported or distractor element with its bit in the pool index. Every
// element is one of these in each of the three reports.
enum tRole { ROLE_FIXED, ROLE_REPORTED, ROLE_DISTRACTOR };

// One pool's parts of the derivatives, from which its terms below are set:
// of its terms L K1 + w2 K2, the d2/dnu2 part of every pair of members and
// the gradient and rate x onset derivative of a member (alike for every
// member), with the slopes of L in v(X) and v(B) and K1 itself, for the
// product rule of L.
struct tPoolParts {
    double pair, gradient, mixed;
    double slope_r, slope_d;
    const tKernelTerm* k1;
    // A member whose rate enters L with `slope`: the product-rule part of a
    // pair holding it, its gradient and its rate x onset derivative.
    double product_rule(double slope) const { return slope * k1->f_nu; }
    double member_gradient(double slope) const { return slope * k1->f + gradient; }
    double member_mixed(double slope) const { return slope * k1->f_t + mixed; }
};

// What a pool carries for the derivatives, one kind for each report, by the
// slopes of its K1 coefficient. After the superset sums an entry holds the
// sum over every pool that includes the entry's members. Each kind says
// whether its pools carry K2 (`with_survival`), and reads out the
// product-rule part, gradient and rate x onset derivative of a member of a
// given role (ROLE_FIXED: no product-rule part).

// The encoding probability: L has no slope and no pool carries K2. The
// gradient and the rate x onset derivative still take in 0 times K1: it can
// make a gradient of -0 one of +0, and one where K1 is not finite a NaN.
struct tEncodingTerms {
    static constexpr bool with_survival = false;
    double pair, gradient, mixed;
    void set(const tPoolParts& p) {
        pair = p.pair;
        gradient = p.member_gradient(p.slope_r);
        mixed = p.member_mixed(p.slope_r);
    }
    void clear() { pair = gradient = mixed = 0; }
    void add(const tEncodingTerms& o) {
        pair += o.pair;
        gradient += o.gradient;
        mixed += o.mixed;
    }
    double product_rule_of(int) const { return 0; }
    double gradient_of(int) const { return gradient; }
    double mixed_of(int) const { return mixed; }
};

// The whole report: L has a slope in the rates of the reported elements.
struct tWholeReportTerms {
    static constexpr bool with_survival = true;
    double pair, reported_product_rule, gradient, mixed;
    void set(const tPoolParts& p) {
        pair = p.pair;
        reported_product_rule = p.product_rule(p.slope_r);
        gradient = p.member_gradient(p.slope_r);
        mixed = p.member_mixed(p.slope_r);
    }
    void clear() { pair = reported_product_rule = gradient = mixed = 0; }
    void add(const tWholeReportTerms& o) {
        pair += o.pair;
        reported_product_rule += o.reported_product_rule;
        gradient += o.gradient;
        mixed += o.mixed;
    }
    double product_rule_of(int role) const { return role == ROLE_REPORTED ? reported_product_rule : 0; }
    double gradient_of(int) const { return gradient; }
    double mixed_of(int) const { return mixed; }
};

// The partial report: L has a slope in the rates of the reported elements
// and one in those of the distractors, so a member's parts depend on which
// it is.
struct tPartialReportTerms {
    static constexpr bool with_survival = true;
    double pair;
    double reported_product_rule, distractor_product_rule;
    double reported_gradient, distractor_gradient;
    double reported_mixed, distractor_mixed;
    void set(const tPoolParts& p) {
        pair = p.pair;
        reported_product_rule = p.product_rule(p.slope_r);
        distractor_product_rule = p.product_rule(p.slope_d);
        reported_gradient = p.member_gradient(p.slope_r);
        distractor_gradient = p.member_gradient(p.slope_d);
        reported_mixed = p.member_mixed(p.slope_r);
        distractor_mixed = p.member_mixed(p.slope_d);
    }
    void clear() {
        pair = reported_product_rule = distractor_product_rule = 0;
        reported_gradient = distractor_gradient = reported_mixed = distractor_mixed = 0;
    }
    void add(const tPartialReportTerms& o) {
        pair += o.pair;
        reported_product_rule += o.reported_product_rule;
        distractor_product_rule += o.distractor_product_rule;
        reported_gradient += o.reported_gradient;
        distractor_gradient += o.distractor_gradient;
        reported_mixed += o.reported_mixed;
        distractor_mixed += o.distractor_mixed;
    }
    double product_rule_of(int role) const {
        if (role == ROLE_REPORTED) return reported_product_rule;
        if (role == ROLE_DISTRACTOR) return distractor_product_rule;
        return 0;
    }
    double gradient_of(int role) const { return role == ROLE_REPORTED ? reported_gradient : distractor_gradient; }
    double mixed_of(int role) const { return role == ROLE_REPORTED ? reported_mixed : distractor_mixed; }
};

struct tTotals {
    double p = 0, t = 0, tt = 0;  // probability, onset derivatives
    double magnitude = 0;         // sum of the magnitudes of the terms of p
    double g = 0, m = 0;          // gradient and rate x onset of a member of F
};

// Visits every pool in index order s = X | B << nr: visit(s, c, nu, L, w2,
// e) for each pool that the operations reach, with its class c, rate sum nu,
// the coefficients L of K1 and w2 of K2 (0 for a kernel the pool does not
// need; the shared closed forms are finite for every rate sum, 0 included,
// so a pool whose coefficients cancel still shows a kernel that is not
// finite as the operations do), and under the fixed onset e = exp(-tau nu)
// (0 otherwise); skip(s) for the others.
template <int MODE, class Visit, class Skip>
inline void for_each_pool(const tPools& P, Visit visit, Skip skip) {
    const int nr = P.nr;
    const std::size_t WR = std::size_t(1) << nr, WD = std::size_t(1) << P.nd;
    const double* nu_r = P.X->nu.data();
    const int* count_r = P.X->count.data();
    const bool products = MODE == 1 && P.X->products && P.B->products;
    const double* decay_r = products ? P.X->decay.data() : nullptr;
    const double decay_fixed = products ? std::exp(-P.tau * P.nu_fixed) : 0;
    for (std::size_t sd = 0; sd < WD; ++sd) {
        const double nu_b = P.B->nu[sd];
        const double decay_b = products ? decay_fixed * P.B->decay[sd] : 0;
        const tPoolClass* row = P.cls + (nr + 1) * P.B->count[sd];
        for (std::size_t sr = 0; sr < WR; ++sr) {
            const std::size_t s = sr | (sd << nr);
            const tPoolClass& c = row[count_r[sr]];
            if (!c.uses_k1 && !c.uses_k2) {
                skip(s);
                continue;
            }
            const double nu_x = nu_r[sr];
            const double nu = (P.nu_fixed + nu_x) + nu_b;
            const double L = c.uses_k1 ? c.k1 + c.k1_r * nu_x + c.k1_d * nu_b : 0;
            const double w2 = c.uses_k2 ? c.k2 : 0;
            double e = 0;
            if constexpr (MODE == 1) e = products ? decay_b * decay_r[sr] : std::exp(-P.tau * nu);
            visit(s, c, nu, L, w2, e);
        }
    }
}

// One pool as the Gaussian groups below carry it.
struct tPoolItem {
    std::size_t s;
    const tPoolClass* c;
    double nu, L, w2;
};

// Visits the pools under the Gaussian onset in groups of four: group(items,
// z) where all four are of the common case (z: their arguments of erfcx),
// so that their closed forms can be one block of straight-line code, four
// independent chains that the processor overlaps; one(item, j) for each
// pool of any other group and of the last, incomplete one (j its place in
// the group); skip(s) for the pools the operations do not reach.
template <class Group, class One, class Skip>
inline void for_each_gaussian_group(const tPools& P, const tOnsetConstants& onset, Group group, One one, Skip skip) {
    tPoolItem held4[4];
    int held = 0;
    for_each_pool<2>(
        P,
        [&](std::size_t s, const tPoolClass& c, double nu, double L, double w2, double) {
            held4[held] = tPoolItem{s, &c, nu, L, w2};
            if (++held < 4) return;
            held = 0;
            double z[4];
            bool common = true;
            for (int j = 0; j < 4; ++j) {
                z[j] = -(onset.g - held4[j].nu * onset.sigma_r2);
                common = common & qel_closed_forms::gaussian_common_case(held4[j].nu, onset, z[j]);
            }
            if (common) {
                group(held4, z);
            } else {
                for (int j = 0; j < 4; ++j) one(held4[j], j);
            }
        },
        skip);
    for (int j = 0; j < held; ++j) one(held4[j], j);
}

// The sum of every pool's terms, value only, with the sum of their
// magnitudes. Four running sums, so that the additions of one pool need not
// wait for those of the previous one; under the Gaussian onset the pools go
// in groups of four.
template <int MODE, bool HAS2>
QEL_FLATTEN double value_sum(const tPools& P, const tOnsetConstants& onset, double& magnitude) {
    double p[4] = {0, 0, 0, 0}, m[4] = {0, 0, 0, 0};
    auto one = [&onset](double nu, double L, double w2, double e) {
        double k1, k2;
        if constexpr (MODE == 1)
            qel_closed_forms::fixed_values(nu, onset.tau, e, k1, k2);
        else
            qel_closed_forms::gaussian_values(nu, onset, k1, k2);
        double t = L * k1, a = std::fabs(t);
        if constexpr (HAS2) {
            t += w2 * k2;
            a += std::fabs(w2 * k2);
        }
        return std::pair<double, double>(t, a);
    };
    if constexpr (MODE == 1) {
        for_each_pool<MODE>(
            P,
            [&](std::size_t s, const tPoolClass&, double nu, double L, double w2, double e) {
                const auto t = one(nu, L, w2, e);
                p[s & 3] += t.first;
                m[s & 3] += t.second;
            },
            [](std::size_t) {});
    } else {
        for_each_gaussian_group(
            P, onset,
            [&](const tPoolItem* it, const double* z) {
                QEL_UNROLL4
                for (int j = 0; j < 4; ++j) {
                    const double e = qel_closed_forms::gaussian_common_e(onset, z[j]);
                    double t = it[j].L * ((onset.p0 - e) * (1 / it[j].nu));
                    m[j] += std::fabs(t);
                    if constexpr (HAS2) {
                        t += it[j].w2 * e;
                        m[j] += std::fabs(it[j].w2 * e);
                    }
                    p[j] += t;
                }
            },
            [&](const tPoolItem& it, int j) {
                const auto t = one(it.nu, it.L, it.w2, 0);
                p[j] += t.first;
                m[j] += t.second;
            },
            [](std::size_t) {});
    }
    magnitude = (m[0] + m[1]) + (m[2] + m[3]);
    return (p[0] + p[1]) + (p[2] + p[3]);
}

// The superset sums of the pool terms over b bits, where they are read: at
// every index of at most two bits, terms[t] becomes the sum over all s that
// include t. The bits go from the highest down; after bit j every index u
// whose bits from j up number at most two holds the sum over the s that
// include u and agree with it below bit j, so each stage need only update
// those indices (about a third fewer additions than the whole transform at
// nine bits). The other entries are left partial.
template <class Terms>
void pair_superset_sums(Terms* terms, int b) {
    for (int j = b - 1; j >= 0; --j) {
        const std::size_t h = std::size_t(1) << j;
        auto stage = [terms, h](std::size_t high) {
            Terms* lo = terms + high;
            const Terms* hi = terms + high + h;
            for (std::size_t s = 0; s < h; ++s) lo[s].add(hi[s]);
        };
        stage(0);
        for (int a = j + 1; a < b; ++a) {
            const std::size_t ha = std::size_t(1) << a;
            stage(ha);
            for (int c = a + 1; c < b; ++c) stage(ha | (std::size_t(1) << c));
        }
    }
}

// Every active pool's terms, then their superset sums: afterwards terms[s],
// for s of at most two bits, holds the sum over every pool whose reported
// and distractor members include those of s.
template <int MODE, class Terms>
QEL_FLATTEN void derivative_sums(const tPools& P, const tOnsetConstants& onset, Terms* terms, tTotals& tot) {
    auto add = [&](std::size_t s, const tPoolClass& c, double L, double w2, const tKernelPair& both) {
        const tKernelTerm& k1 = both.k1;
        double g = L * k1.f_nu, m = L * k1.f_nut, a = L * k1.f_nunu;
        double p = L * k1.f, t = L * k1.f_t, tt = L * k1.f_tt;
        tot.magnitude += std::fabs(p);
        if constexpr (Terms::with_survival) {
            tot.magnitude += std::fabs(w2 * both.k2.f);
            const tKernelTerm& k2 = both.k2;
            g += w2 * k2.f_nu;
            m += w2 * k2.f_nut;
            a += w2 * k2.f_nunu;
            p += w2 * k2.f;
            t += w2 * k2.f_t;
            tt += w2 * k2.f_tt;
        }
        terms[s].set(tPoolParts{a, g, m, c.k1_r, c.k1_d, &k1});
        tot.p += p;
        tot.t += t;
        tot.tt += tt;
        tot.g += g;
        tot.m += m;
    };
    auto skip = [&](std::size_t s) { terms[s].clear(); };
    if constexpr (MODE == 1) {
        for_each_pool<MODE>(
            P,
            [&](std::size_t s, const tPoolClass& c, double nu, double L, double w2, double e) {
                add(s, c, L, w2, qel_closed_forms::fixed_kernel_pair(nu, onset.tau, e));
            },
            skip);
    } else {
        for_each_gaussian_group(
            P, onset,
            [&](const tPoolItem* it, const double* z) {
                tKernelPair both[4];
                QEL_UNROLL4
                for (int j = 0; j < 4; ++j)
                    both[j] = qel_closed_forms::gaussian_common_kernel_pair(it[j].nu, onset, z[j]);
                for (int j = 0; j < 4; ++j) add(it[j].s, *it[j].c, it[j].L, it[j].w2, both[j]);
            },
            [&](const tPoolItem& it, int) {
                add(it.s, *it.c, it.L, it.w2, qel_closed_forms::gaussian_kernel_pair(it.nu, onset));
            },
            skip);
    }
    pair_superset_sums(terms, P.nr + P.nd);
}

// Where the sum of the pools with its derivatives goes: the greek
// accumulators or the result buffers.
struct tSink {
    double* p;
    double* d_v;      // n
    double* dd_v_v;   // n * n, the triangle i <= j
    double* d_t0;
    double* dd_t0_t0;
    double* dd_v_t0;  // n
    static tSink greek(tQEL& q) {
        return {&q.greek_p, q.greek_d_v, q.greek_dd_v_v, &q.greek_d_t0, &q.greek_dd_t0_t0, q.greek_dd_v_t0};
    }
    static tSink results(tQEL& q, double* p) {
        return {p, q.d_v, q.dd_v_v, &q.d_t0, &q.dd_t0_t0, q.dd_v_t0};
    }
};

// Evaluates every pool and assigns the whole sum with its derivatives to
// the sink (every entry, and every cell i <= j of the triangle), and the sum
// of the magnitudes of the terms of the probability to `magnitude`. Returns
// false when the pools are too many to hold their derivative terms.
template <class Terms>
bool pools_into(tQEL& q, const tPools& P, const int* role, const int* bit, const tSink& out, double& magnitude) {
    const int b = P.nr + P.nd;
    if (b > MOST_SET_ELEMENTS_DERIVATIVES) return false;
    const std::size_t size = std::size_t(1) << b;
    tScratch<Terms, SCRATCH_STACK_SUBSETS> terms(size);
    tTotals tot;
    const tOnsetConstants onset(q.t0_mode, q.tau, q.sigma_t0);
    if (q.t0_mode == 1)
        derivative_sums<1>(P, onset, terms.data(), tot);
    else
        derivative_sums<2>(P, onset, terms.data(), tot);

    const int n = q.n_x;
    tScratch<std::size_t, SCRATCH_STACK_ELEMENTS> idx(static_cast<std::size_t>(n));
    for (int y = 0; y < n; ++y)
        idx[y] = role[y] == ROLE_FIXED ? 0 : std::size_t(1) << bit[y];

    *out.p = tot.p;
    magnitude = tot.magnitude;
    *out.d_t0 = tot.t;
    *out.dd_t0_t0 = tot.tt;
    for (int i = 0; i < n; ++i) {
        const bool fixed = role[i] == ROLE_FIXED;
        out.d_v[i] = fixed ? tot.g : terms[idx[i]].gradient_of(role[i]);
        out.dd_v_t0[i] = fixed ? tot.m : terms[idx[i]].mixed_of(role[i]);
        for (int j = i; j < n; ++j) {
            const Terms& r = terms[idx[i] | idx[j]];
            out.dd_v_v[i + j * n] = r.pair + r.product_rule_of(role[i]) + r.product_rule_of(role[j]);
        }
    }
    return true;
}

// The sum of every pool, value only, and the sum of the magnitudes of its
// terms; with_survival = false when no pool carries a K2 term.
double pools_value(tQEL& q, const tPools& P, bool with_survival, double& magnitude) {
    const tOnsetConstants onset(q.t0_mode, q.tau, q.sigma_t0);
    if (q.t0_mode == 1)
        return with_survival ? value_sum<1, true>(P, onset, magnitude) : value_sum<1, false>(P, onset, magnitude);
    return with_survival ? value_sum<2, true>(P, onset, magnitude) : value_sum<2, false>(P, onset, magnitude);
}

// The roles of the display elements in the pools: the members of the
// reported list with bits 0 .. nR - 1 of the pool index, those of the
// distractor list with bits nR .., every other element always a member.
struct tMemberRoles {
    tFilled<int> role, bit;
    tMemberRoles(int n, const int* R, int nR, const int* D, int nD)
        : role(static_cast<std::size_t>(n), ROLE_FIXED), bit(static_cast<std::size_t>(n), 0) {
        for (int j = 0; j < nR; ++j) {
            role[R[j]] = ROLE_REPORTED;
            bit[R[j]] = j;
        }
        for (int j = 0; j < nD; ++j) {
            role[D[j]] = ROLE_DISTRACTOR;
            bit[D[j]] = nR + j;
        }
    }
};

// The sum of the pools of a report into `sum`, with every derivative in the
// result buffers under `derivatives`; where the sum cancels, its integral
// form race() (a tRaceSum) instead. False when the pools are too many to
// hold their derivative terms.
template <class Terms, class Race>
bool report_sum(tQEL& q, const tPools& P, const int* R, const int* D, bool derivatives, Race race, double& sum) {
    double magnitude;
    if (derivatives) {
        const tMemberRoles roles(q.n_x, R, P.nr, D, P.nd);
        if (!pools_into<Terms>(q, P, roles.role.data(), roles.bit.data(), tSink::results(q, &sum), magnitude))
            return false;
        if (take_race_integral(q, q.tau, sum, magnitude, true)) sum = race_integral_derivatives(q, race(), q.tau);
    } else {
        sum = pools_value(q, P, true, magnitude);
        if (take_race_integral(q, q.tau, sum, magnitude, false)) sum = race_integral_value(q, race(), q.tau);
    }
    return true;
}

// The encoding probability of x. The pool is x with the others (q.others,
// m = n - 1 of them) that have not finished, the members of X; the finished
// ones, A, number m - |X|. Capacities under n leave room for x after i
// earlier elements: w[i] = K[n-1] - K[i], i <= n - 2.
void encoding_pool_classes(const double* K, int n, tPoolClass* cls) {
    const int m = n - 1;
    const std::size_t sizes = static_cast<std::size_t>(m) + 1;
    tFilled<double> w(sizes, 0.0), c(sizes, 0.0);
    tFilled<bool> reached(sizes, false);
    for (int i = 0; i <= n - 2; ++i) w[i] = K[n - 1] - K[i];
    weight_sums(w.data(), m, c.data(), reached.data());
    for (int cr = 0; cr <= m; ++cr) cls[cr] = tPoolClass{0, c[m - cr], 0, 0, false, reached[m - cr]};
}

// Where the pools cancel, the probability as the integral over the time x
// finishes of its density times the chance that the store has room then.
tRaceSum encoding_race(const tQEL& q, int x, const double* K) {
    const int n = q.n_x, m = n - 1;
    tRaceSum r;
    r.finished = {x};
    r.counted.assign(q.others, q.others + m);
    r.w_filled_finished.assign(static_cast<std::size_t>(m) + 1, 0.0);
    for (int i = 0; i <= m; ++i)
        r.w_filled_finished[i] = (i <= n - 2 ? K[n - 1] - K[i] : 0) + (K[n - 1] < 1 ? 1 - K[n - 1] : 0);
    return r;
}

// The encoding probability v G + (1 - K[n-1]) (P0 - E(v)), G the sum of the
// pools, value only (also in q.greek_p).
double encoding_value(tQEL& q, const tPools& P, int x, double v, const double* K) {
    const int n = q.n_x;
    double magnitude;
    const double G = pools_value(q, P, false, magnitude);
    if (take_race_integral(q, q.tau, G, magnitude, false)) {
        q.weight = 1;
        return q.greek_p = race_integral_value(q, encoding_race(q, x, K), q.tau);
    }
    double p = v * G;
    q.weight = K[n - 1];
    if (K[n - 1] < 1) {
        const double h = 1 - K[n - 1];
        q.weight = h;
        p += h * finished_by_tau(tOnsetConstants(q.t0_mode, q.tau, q.sigma_t0), v);
    }
    q.weight = 1;
    q.greek_p = p;
    return p;
}

// The same with every derivative in the result buffers, the probability in
// q.greek_p; false when the pools are too many to hold their derivative
// terms.
bool encoding_derivatives(tQEL& q, const tPools& P, int x, double v, const double* K) {
    const tMemberRoles roles(q.n_x, q.others, P.nr, nullptr, 0);
    double magnitude;
    if (!pools_into<tEncodingTerms>(q, P, roles.role.data(), roles.bit.data(), tSink::greek(q), magnitude))
        return false;
    if (take_race_integral(q, q.tau, q.greek_p, magnitude, true)) {
        q.weight = 1;
        q.greek_p = race_integral_derivatives(q, encoding_race(q, x, K), q.tau);
        return true;
    }
    // Product rule for P = v * G, G being the sum of the pools.
    encoding_product_rule(q, x, v, true);
    // Capacities of n or more: x is encoded whenever it finishes in time.
    add_capacities_of_n_or_more(q, x, v, K[q.n_x - 1], FIXED_ONSET_AS_SURVIVAL);
    return true;
}

}  // namespace

double tQEL::prob_x_tau_I_fast(int x, double tau_, double* K, bool derivatives) {
    const int n = n_x;
    // The pools of x and the n - 1 others, with a large display beyond what
    // the pool terms can hold, are left to the reference operation.
    if (x < 0 || x >= n || (t0_mode != 1 && t0_mode != 2) || n - 1 > most_set_elements(derivatives))
        return prob_x_tau_I(x, tau_, K);

    callback_mode = 11;
    if (tau_ <= 0 && t0_mode == 1) {
        if (derivatives) zero_d_dd();
        return 0;
    }
    tau = tau_;
    nu_a = 0;
    for (int i = 0; i < n; ++i) nu_a += *v_x_i[i];
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (i != x) others[m++] = i;

    tScratch<tPoolClass, SCRATCH_STACK_ELEMENTS> cls(static_cast<std::size_t>(m) + 1);
    encoding_pool_classes(K, n, cls.data());
    const double v = *v_x_i[x];
    const double decay_tau = t0_mode == 1 ? tau : 0;
    const tSubsetSums X(*this, others, m, decay_tau), B(*this, nullptr, 0, decay_tau);
    const tPools P{m, 0, v, &X, &B, cls.data(), t0_mode, tau};
    if (!derivatives) return encoding_value(*this, P, x, v, K);
    if (!encoding_derivatives(*this, P, x, v, K)) return prob_x_tau_I(x, tau_, K);
    return greek_p;
}

double tQEL::prob_WR_tau_I_fast(int* R, int nR, double tau_, double* K, bool derivatives) {
    const int n = n_x;
    if (nR > n) return -1.0;
    tFilled<int> listed(static_cast<std::size_t>(n), LIST_NONE);
    if (!assign_roles(n, R, nR, LIST_NONE, LIST_REPORTED, listed.data()) || (t0_mode != 1 && t0_mode != 2) ||
        nR > most_set_elements(derivatives))
        return prob_WR_tau_I(R, nR, tau_, K);

    // Nothing is processed before a fixed onset at 0. (Otherwise every
    // result is assigned below.)
    if (t0_mode == 1 && tau_ <= 0) {
        if (derivatives) zero_d_dd();
        return nR == 0 ? 1.0 : 0.0;
    }
    tau = tau_;
    nu_c = 0;
    for (int y = 0; y < n; ++y)
        if (listed[y] != LIST_REPORTED) nu_c += *v_x_i[y];

    const tWholeReportWeights w(K, n, nR);
    tScratch<tPoolClass, SCRATCH_STACK_ELEMENTS> cls(static_cast<std::size_t>(nR) + 1);
    whole_report_pool_classes(w, nR, cls.data());
    const double decay_tau = t0_mode == 1 ? tau : 0;
    const tSubsetSums X(*this, R, nR, decay_tau), B(*this, nullptr, 0, decay_tau);
    const tPools P{nR, 0, nu_c, &X, &B, cls.data(), t0_mode, tau};
    auto race = [&]() { return whole_report_race(n, listed.data(), R, nR, w); };
    double sum;
    if (!report_sum<tWholeReportTerms>(*this, P, R, nullptr, derivatives, race, sum))
        return prob_WR_tau_I(R, nR, tau_, K);
    callback_mode = 13;
    if (nR > 0) return sum;

    // Empty report: a store of capacity 0, and under a Gaussian onset the
    // onset falling after the end of the exposure.
    const double K0 = K[0];
    return (late_onset_term(*this, 1 - K0, derivatives, DENSITY_AS_WHOLE_REPORT) + sum) + K0;
}

double tQEL::prob_PR_tau_I_f1xf2_fast(int* R, int nR, int* T, int nT, int* D, int nD, double tau_,
                                      double* K, bool derivatives) {
    if (nR > nT) return -1;
    if (nT + nD != n_x) return -2;
    const int n = n_x;
    // Only lists that partition the display: T and D together name every
    // element once, R names targets, each once.
    tFilled<int> listed(static_cast<std::size_t>(n), LIST_NONE);
    const bool partition = assign_roles(n, T, nT, LIST_NONE, LIST_TARGET, listed.data()) &&
                           assign_roles(n, D, nD, LIST_NONE, LIST_DISTRACTOR, listed.data()) &&
                           assign_roles(n, R, nR, LIST_TARGET, LIST_REPORTED, listed.data());
    if (!partition || (t0_mode != 1 && t0_mode != 2) || nR + nD > most_set_elements(derivatives))
        return prob_PR_tau_I_f1xf2(R, nR, T, nT, D, nD, tau_, K);

    // Nothing is processed before a fixed onset at 0. (Otherwise every
    // result is assigned below.)
    if (tau_ <= 0 && t0_mode == 1) {
        if (derivatives) zero_d_dd();
        return nR == 0 ? 1 : 0;
    }
    tau = tau_;
    nu_a = 0;
    for (int j = 0; j < nT; ++j)
        if (listed[T[j]] == LIST_TARGET) nu_a += *v_x_i[T[j]];
    nu_d = 0;
    for (int j = 0; j < nD; ++j) nu_d += *v_x_i[D[j]];

    tScratch<tPoolClass, SCRATCH_STACK_ELEMENTS> cls(static_cast<std::size_t>(nR + 1) * (nD + 1));
    partial_report_pool_classes(K, nR, nD, cls.data());
    const double decay_tau = t0_mode == 1 ? tau : 0;
    const tSubsetSums X(*this, R, nR, decay_tau), B(*this, D, nD, decay_tau);
    const tPools P{nR, nD, nu_a, &X, &B, cls.data(), t0_mode, tau};
    auto race = [&]() { return partial_report_race(listed.data(), T, nT, R, nR, D, nD, K); };
    double sum;
    if (!report_sum<tPartialReportTerms>(*this, P, R, D, derivatives, race, sum))
        return prob_PR_tau_I_f1xf2(R, nR, T, nT, D, nD, tau_, K);
    callback_mode = 17;
    if (nR != 0) return sum;

    // Empty report: a store of capacity 0, and the late onset.
    const double K0 = K[0];
    return late_onset_term(*this, 1 - K0, derivatives, DENSITY_AS_PARTIAL_REPORT) + sum + K0;
}
