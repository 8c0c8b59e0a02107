// Small probabilities keep their relative accuracy: the operations the
// plug-ins run (with every derivative, and the probability alone) against the
// defining sums of the model evaluated with MPFR, for outcomes down to
// 1e-280 in both onset modes: short exposures with large report sets, a
// capacity that makes the full-store term all there is, tiny rates, and
// onsets that mostly fall after the exposure.
#include "derivative_check.h"
#include "model_results.h"
#include "race_reference.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Ints = std::vector<int>;
using Doubles = std::vector<double>;
using qeltest::Derivatives;

// Relative to its own magnitude for a probability, relative to the largest
// of its kind for a derivative.
constexpr double TOLERANCE = 1e-10;

// Owns the rates and the model object that reads them. The links point into `v`, so a copied Model
// would have a `q` still tied to the rates of the first one: keep it a local variable and never
// resize `v` after construction.
struct Model {
    Doubles v;
    tQEL q;
    Model(const Doubles& rates, double sigma) : v(rates), q(static_cast<int>(rates.size()), 1, 1, sigma) {
        for (size_t x = 0; x < v.size(); ++x) q.link_v_x_i(static_cast<int>(x), 0, &v[x]);
    }
};

// Selects the operation in both `fast` and `reference`, so a new enumerator needs a branch in each
// of them; the two switches must agree on what is computed.
enum class Op { Encode, Whole, Partial };

// The tables below fill this by position, so reordering the members changes the meaning of every
// row. `T` and `D` are read for `Partial` alone, and `R` may be empty there, but `Encode` needs at
// least one entry in it.
struct Case {
    const char* label;
    Op op;
    Doubles v;
    double tau, sigma;
    Doubles K;
    Ints R, T, D;  // R: reported (whole, partial); x = R[0] for the encoding probability
    int order;  // derivatives checked: 0, 1 or 2 (each order costs the reference n times more sums)
};

int size_of(const Ints& l) { return static_cast<int>(l.size()); }

// The fast path with every derivative, and the probability alone.
Derivatives fast(const Case& c, bool derivatives) {
    // A fresh model for each call, so that nothing the derivative run leaves in the object can
    // reach the value-only run or the next case.
    Model m(c.v, c.sigma);
    // Working copies, because `data()` of a const Case would give pointers to const, and so that
    // the shared tables stay as they are whatever a call does with its lists.
    Ints R = c.R, T = c.T, D = c.D;
    Doubles K = c.K;
    double p = 0;
    switch (c.op) {
        case Op::Encode: p = m.q.prob_x_tau_I_fast(R[0], c.tau, K.data(), derivatives); break;
        case Op::Whole: p = m.q.prob_WR_tau_I_fast(R.data(), size_of(R), c.tau, K.data(), derivatives); break;
        case Op::Partial:
            p = m.q.prob_PR_tau_I_f1xf2_fast(R.data(), size_of(R), T.data(), size_of(T), D.data(), size_of(D), c.tau,
                                             K.data(), derivatives);
    }
    // Without derivatives only `p` is set and the vectors stay empty, so a caller must not compare
    // anything else of this result.
    if (!derivatives) {
        Derivatives r;
        r.p = p;
        return r;
    }
    // The derivatives are collected from the model object itself, which has to happen before `m`
    // goes out of scope.
    return qeltest::results_of(m.q, p);
}

// Wraps the defining sum of the case as a function of rates and onset, and lets `evaluate` handle
// the exposure, the onset spread and the derivatives up to `c.order`. The lambdas hold `c` by
// reference, which is enough because `f` is used up before this returns.
raceref::Result reference(const Case& c) {
    raceref::Operation f;
    switch (c.op) {
        case Op::Encode: f = [&](const raceref::Mps& v, const raceref::Onset& o) { return raceref::encode(v, o, c.K, c.R[0]); }; break;
        case Op::Whole: f = [&](const raceref::Mps& v, const raceref::Onset& o) { return raceref::whole(v, o, c.K, c.R); }; break;
        case Op::Partial:
            f = [&](const raceref::Mps& v, const raceref::Onset& o) { return raceref::partial(v, o, c.K, c.R, c.T, c.D); };
    }
    return raceref::evaluate(f, c.v, c.tau, c.sigma, c.order);
}

double largest(const Doubles& d) {
    double m = 0;
    for (double x : d) m = std::max(m, std::fabs(x));
    return m;
}

// Every entry of `got` within TOLERANCE of the largest of `want`.
void expect_kind(const Doubles& got, const Doubles& want, const std::string& what) {
    // One scale for the whole vector: with a largest reference entry of 2e-3, each entry may be
    // off by 2e-13, however small it is itself. If the reference is all zeros the scale is 0 and
    // only exact zeros pass. `got` must have at least as many entries as `want`.
    const double scale = largest(want);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(std::isfinite(got[i])) << what << "[" << i << "]";
        EXPECT_LE(std::fabs(got[i] - want[i]), TOLERANCE * scale)
            << what << "[" << i << "]: " << got[i] << " vs " << want[i] << " (largest " << scale << ")";
    }
}

void expect_probability(double got, double want, const std::string& what) {
    // A result that underflowed to 0 is reported as such here, apart from the accuracy check.
    EXPECT_GT(got, 0) << what;
    // The bound shrinks with the value: for a reference of 1e-275 it is 1e-285, where a fixed
    // absolute tolerance would accept 0. A reference of 0 cannot pass both checks, since `got`
    // must be positive and then has no room for error.
    EXPECT_LE(std::fabs(got - want), TOLERANCE * want)
        << what << ": " << got << " vs " << want << ", relative error " << std::fabs(got - want) / want;
}

// Checks the probability twice, since the value-only call and the call with derivatives are
// separate requests to the core, then as many derivative orders as the case asks for. The ASSERT
// leaves this function only, so the remaining rows of a table still run.
void expect_matches(const Case& c) {
    const raceref::Result ref = reference(c);
    ASSERT_GT(ref.p, 0) << c.label;
    expect_probability(fast(c, false).p, ref.p, std::string(c.label) + ", value only");
    const Derivatives d = fast(c, true);
    expect_probability(d.p, ref.p, std::string(c.label) + ", with derivatives");
    // Even at order 0 the fast path has computed its derivatives above; only their comparison is
    // skipped, because the reference was not asked for them.
    if (c.order < 1) return;
    expect_kind(d.d_v, ref.d_v, std::string(c.label) + " d_v");
    // Passed as a list of one, the onset derivative is its own scale, so it is held to full
    // relative accuracy, unlike the entries of `d_v`.
    expect_kind({d.d_t0}, {ref.d_t0}, std::string(c.label) + " d_t0");
    if (c.order < 2) return;
    const size_t n = c.v.size();
    // Only cells with i <= j are copied; the rest stay 0 on both sides, so whatever either source
    // holds below the diagonal affects neither the comparison nor the scale. Storage is
    // column-major: for n = 6, cell (1, 4) is at 1 + 4 * 6 = 25.
    Doubles upper(n * n, 0.0), upper_ref(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j) {
            upper[i + j * n] = d.dd_v_v[i + j * n];
            upper_ref[i + j * n] = ref.dd_v_v[i + j * n];
        }
    expect_kind(upper, upper_ref, std::string(c.label) + " dd_v_v");
    expect_kind(d.dd_v_t0, ref.dd_v_t0, std::string(c.label) + " dd_v_t0");
    expect_kind({d.dd_t0_t0}, {ref.dd_t0_t0}, std::string(c.label) + " dd_t0_t0");
}

// A cumulative distribution with its single step at `c`: `capacity_exactly(10, 11)` is ten zeros
// and then a 1 at index 10. When `c` equals `length` every entry is 0, meaning that no capacity
// below `length` has any weight; the row with all eleven reported uses this.
Doubles capacity_exactly(int c, int length) {
    Doubles K(static_cast<size_t>(length), 0.0);
    for (int i = c; i < length; ++i) K[static_cast<size_t>(i)] = 1;
    return K;
}

const Doubles kEleven = {0.02822, 0.02283, 0.04345, 0.0101, 0.00403, 0.02155,
                         0.01577, 0.04618, 0.00696, 0.10542, 0.07523};
const Ints kFirstTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const Ints kAllEleven = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// The product of these six rates is 7.2e-16, and an exposure of 0.1 scales it by 1e-6, so
// reporting all six is already an event of order 1e-22.
const Doubles kSlowSix = {0.001, 0.002, 0.003, 0.004, 0.005, 0.006};
const Ints kAllSix = {0, 1, 2, 3, 4, 5};
// Entry k is the probability of a capacity of at most k. Capacity 3, for example, has weight 0.6 -
// 0.35 = 0.25, and the last entry leaves 0.03 for capacities above 6.
const Doubles kSpreadK = {0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97};

// Capacity equal to the number reported gives the unfilled store no weight, so the full-store term
// stands alone. The spread of 1e-17 is below the spacing of doubles near 3 (about 4.4e-16), so
// adding it to tau changes nothing. An exposure of -20 with a spread of 5 puts the end of the
// exposure four spreads before the mean onset. Long reports have a lower order to keep the
// reference affordable.
const Case kWholeReportCases[] = {
    {"ten of eleven reported, capacity 10, tau 10", Op::Whole, kEleven, 10, 0, capacity_exactly(10, 11), kFirstTen, {}, {}, 1},
    {"ten of eleven reported, capacity 10, tau 3", Op::Whole, kEleven, 3, 0, capacity_exactly(10, 11), kFirstTen, {}, {}, 1},
    {"ten of eleven reported, capacity 10, tau 1", Op::Whole, kEleven, 1, 0, capacity_exactly(10, 11), kFirstTen, {}, {}, 1},
    {"all eleven reported, tau 1", Op::Whole, kEleven, 1, 0, capacity_exactly(11, 11), kAllEleven, {}, {}, 1},
    {"ten of eleven reported, capacity 10, tau 3, Gaussian onset", Op::Whole, kEleven, 3, 5, capacity_exactly(10, 11), kFirstTen, {}, {}, 0},
    {"ten of eleven reported, capacity 10 or more, tau 3, onset spread 1e-17", Op::Whole, kEleven, 3, 1e-17, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5}, kFirstTen, {}, {}, 0},
    {"six slow elements reported, tau 10", Op::Whole, kSlowSix, 10, 0, kSpreadK, kAllSix, {}, {}, 2},
    {"six slow elements reported, tau 0.1", Op::Whole, kSlowSix, 0.1, 0, kSpreadK, kAllSix, {}, {}, 2},
    {"six slow elements reported, tau 10, Gaussian onset", Op::Whole, kSlowSix, 10, 3, kSpreadK, kAllSix, {}, {}, 2},
    {"six slow elements reported, Gaussian onset mostly after the exposure", Op::Whole, kSlowSix, -20, 5, kSpreadK, kAllSix, {}, {}, 2},
    {"five of six reported, capacity 5 (the full store alone)", Op::Whole, kSlowSix, 2, 0, capacity_exactly(5, 6), {0, 1, 2, 3, 4}, {}, {}, 2},
    {"tiny rates, four of six reported", Op::Whole, {1e-9, 2e-9, 3e-9, 4e-9, 0.01, 0.02}, 5, 0, kSpreadK, {0, 1, 2, 3}, {}, {}, 2},
    {"tiny rates, four of six reported, Gaussian onset", Op::Whole, {1e-9, 2e-9, 3e-9, 4e-9, 0.01, 0.02}, 5, 2, kSpreadK, {0, 1, 2, 3}, {}, {}, 2},
    {"twelve elements, eleven reported, tau 1e-25 (about 1e-275)", Op::Whole,
     {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6}, 1e-25, 0, capacity_exactly(11, 12),
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}, 0},
    {"twelve elements, eleven reported, Gaussian onset of spread 1e-25 around the end of the exposure", Op::Whole,
     {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6}, 0, 1e-25, capacity_exactly(11, 12),
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}, 0},
};

TEST(SmallProbabilities, WholeReport) {
    for (const Case& c : kWholeReportCases) expect_matches(c);
}

const Doubles kSevenSlow = {0.004, 0.002, 0.006, 0.003, 0.005, 0.001, 0.007};

// `K` has one entry per element here, indexed from 0 to n - 1, and the single entry of `R` is the
// element whose encoding is asked for.
const Case kEncodingCases[] = {
    {"slow display, capacity 1, tau 1", Op::Encode, kSevenSlow, 1, 0, capacity_exactly(1, 7), {2}, {}, {}, 2},
    {"slow display, capacity 1, tau 1, Gaussian onset", Op::Encode, kSevenSlow, 1, 2, capacity_exactly(1, 7), {2}, {}, {}, 2},
    {"tiny rate of x, spread capacity", Op::Encode, {1e-12, 0.02, 0.03, 0.04, 0.05, 0.06}, 10, 0, {0.05, 0.15, 0.35, 0.6, 0.8, 0.9}, {0}, {}, {}, 2},
    {"tiny rate of x, Gaussian onset mostly after the exposure", Op::Encode, {1e-12, 0.02, 0.03, 0.04, 0.05}, -15, 5, {0.05, 0.15, 0.35, 0.6, 0.8}, {0}, {}, {}, 2},
    {"ten slow others, capacity 1, tau 0.01", Op::Encode, kEleven, 0.01, 0, capacity_exactly(1, 11), {4}, {}, {}, 1},
};

TEST(SmallProbabilities, EncodingProbability) {
    for (const Case& c : kEncodingCases) expect_matches(c);
}

// Each `K` reaches at least index |R| + |D|, the count when all distractors are stored with the
// reported targets: 6 + 6 = 12 needs the 13 entries of the last row. With no target reported and
// capacity 3, the three distractors must fill the store by themselves.
const Case kPartialReportCases[] = {
    {"three of four targets, three slow distractors, tau 10", Op::Partial, kSevenSlow, 10, 0, kSpreadK, {0, 1, 2}, {0, 1, 2, 3}, {4, 5, 6}, 2},
    {"three of four targets, three slow distractors, tau 10, Gaussian onset", Op::Partial, kSevenSlow, 10, 4, kSpreadK, {0, 1, 2}, {0, 1, 2, 3}, {4, 5, 6}, 1},
    {"all four targets, capacity 4 (the full store alone), tau 0.5", Op::Partial, kSevenSlow, 0.5, 0, capacity_exactly(4, 8), {0, 1, 2, 3}, {0, 1, 2, 3}, {4, 5, 6}, 2},
    {"no target reported, capacity 3 (filled by distractors), tau 1", Op::Partial, kSevenSlow, 1, 0, capacity_exactly(3, 8), {}, {0, 1, 2, 3}, {4, 5, 6}, 2},
    {"two of three targets, Gaussian onset mostly after the exposure", Op::Partial, {0.004, 0.002, 0.006, 0.003, 0.005}, -25, 6, kSpreadK, {0, 2}, {0, 1, 2}, {3, 4}, 2},
    {"tiny distractor rates", Op::Partial, {0.01, 0.02, 0.03, 1e-10, 2e-10, 3e-10}, 3, 0, kSpreadK, {0, 1}, {0, 1, 2}, {3, 4, 5}, 2},
    {"six of six targets, six distractors, tau 0.1", Op::Partial, {0.02822, 0.02283, 0.04345, 0.0101, 0.00403, 0.02155, 0.01577, 0.04618, 0.00696, 0.10542, 0.07523, 0.03}, 0.1, 0, capacity_exactly(6, 13), {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}, 0},
};

TEST(SmallProbabilities, PartialReport) {
    for (const Case& c : kPartialReportCases) expect_matches(c);
}


// ---- the inference terms ------------------------------------------------------------------------

struct InferenceCase {
    const char* label;
    Doubles v;
    double tau, sigma;
    Doubles K;
    Ints R, T, D;
    int nDenc;
    int xd;  // position in D of the distractor required among the stored (-1: any)
};

// The two weighted terms, not filled and filled.
struct Terms {
    double notfull, full;
};

// Brings both inference operations to the same form, so that one comparison serves them.
Terms fast_terms(const InferenceCase& c) {
    Model m(c.v, c.sigma);
    Ints R = c.R, T = c.T, D = c.D;
    Doubles K = c.K;
    if (c.xd < 0) {
        double nf[2], f[2];
        m.q.infer_XR_ddist_fast(R.data(), size_of(R), T.data(), size_of(T), D.data(), size_of(D), c.tau, K.data(),
                                c.nDenc, nf, f);
        // This operation gives each term as two factors; their product is what corresponds to the
        // weighted reference term.
        return {nf[0] * nf[1], f[0] * f[1]};
    }
    // Here each term comes back as one number with its capacity weight already in it.
    double nf = 0, f = 0;
    m.q.infer_XR_dpenc_xd_fast(R.data(), size_of(R), T.data(), size_of(T), D.data(), size_of(D), c.tau, K.data(),
                               c.nDenc, c.xd, &nf, &f);
    return {nf, f};
}

// Builds each term as a capacity weight times a probability from the reference. `K` must have more
// than N entries.
Terms reference_terms(const InferenceCase& c) {
    const int N = size_of(c.R) + c.nDenc;
    // With N items stored, the store is unfilled if the capacity exceeds N and filled if it equals
    // N. Three reported and two distractors give N = 5, so with `kSpreadK` the weights are 1 - 0.9
    // = 0.1 and 0.9 - 0.8 = 0.1. At N = 0 there is no earlier entry to subtract.
    const double w_notfull = 1 - c.K[static_cast<size_t>(N)];
    const double w_full = N > 0 ? c.K[static_cast<size_t>(N)] - c.K[static_cast<size_t>(N - 1)] : c.K[0];
    raceref::Operation notfull, full;
    if (c.xd < 0) {
        notfull = [&](const raceref::Mps& v, const raceref::Onset& o) {
            return raceref::ddist_notfull(v, o, c.R, c.T, c.D, c.nDenc);
        };
        full = [&](const raceref::Mps& v, const raceref::Onset& o) { return raceref::ddist_full(v, o, c.R, c.D, c.nDenc); };
    } else {
        // `xd` is a position in `D` while the reference wants the element: position 1 of (4, 5, 6)
        // is element 5.
        const int fixed = c.D[static_cast<size_t>(c.xd)];
        // `fixed` is captured by value because it ends with this branch, while the function is
        // called after it.
        notfull = [&, fixed](const raceref::Mps& v, const raceref::Onset& o) {
            // In an unfilled store the items do not compete for places, so the factors multiply:
            // with three of four targets reported, three "yes" and one "no". The product is formed
            // for one onset at a time, since all items share that onset and the mean of a product
            // is not the product of the means.
            raceref::Mp e = raceref::dpenc_notfull_factor(v, o, c.D, c.nDenc, fixed);
            for (int t : c.T) {
                const bool reported = std::find(c.R.begin(), c.R.end(), t) != c.R.end();
                e = e * (reported ? raceref::single_yes(v, o, t) : raceref::single_no(v, o, t));
            }
            return e;
        };
        full = [&, fixed](const raceref::Mps& v, const raceref::Onset& o) {
            return raceref::dpenc_full(v, o, c.R, c.D, c.nDenc, fixed);
        };
    }
    // The weights depend on neither rates nor onset, so they can stay outside `evaluate`; order 0
    // asks for the probability alone.
    return {w_notfull * raceref::evaluate(notfull, c.v, c.tau, c.sigma, 0).p,
            w_full * raceref::evaluate(full, c.v, c.tau, c.sigma, 0).p};
}

// The last column is a position in `D`, so 0 in the last row means element 2. That row stores one
// target and three distractors, N = 4, and both weights are 0.2.
const InferenceCase kInferenceCases[] = {
    {"three targets reported, two of three slow distractors, tau 2", kSevenSlow, 2, 0, kSpreadK, {0, 1, 2}, {0, 1, 2, 3}, {4, 5, 6}, 2, -1},
    {"three targets reported, two of three slow distractors, tau 2, Gaussian onset", kSevenSlow, 2, 3, kSpreadK, {0, 1, 2}, {0, 1, 2, 3}, {4, 5, 6}, 2, -1},
    {"tiny rates, one of two targets, one of four distractors", {1e-9, 2e-9, 3e-9, 1e-8, 2e-8, 4e-9}, 30, 0, kSpreadK, {1}, {0, 1}, {2, 3, 4, 5}, 1, -1},
    {"rates of 1e-12, one of two targets, two of four distractors", {1e-12, 2e-12, 3e-12, 1e-11, 2e-11, 4e-12}, 30, 0, kSpreadK, {1}, {0, 1}, {2, 3, 4, 5}, 2, -1},
    {"tiny rates, Gaussian onset mostly after the exposure", {1e-9, 2e-9, 3e-9, 1e-8, 2e-8, 4e-9}, -20, 5, kSpreadK, {1}, {0, 1}, {2, 3, 4, 5}, 1, -1},
    {"the second distractor among two stored, tau 2", kSevenSlow, 2, 0, kSpreadK, {0, 1, 2}, {0, 1, 2, 3}, {4, 5, 6}, 2, 1},
    {"the second distractor among two stored, tau 2, Gaussian onset", kSevenSlow, 2, 3, kSpreadK, {0, 1, 2}, {0, 1, 2, 3}, {4, 5, 6}, 2, 1},
    {"the first distractor stored alone, tiny rates", {1e-9, 2e-9, 3e-9, 1e-8, 2e-8, 4e-9}, 30, 0, kSpreadK, {0, 1}, {0, 1}, {2, 3, 4, 5}, 1, 0},
    {"the first distractor among three stored, tiny rates, Gaussian onset", {1e-9, 2e-9, 3e-9, 1e-8, 2e-8, 4e-9}, 10, 4, kSpreadK, {0}, {0, 1}, {2, 3, 4, 5}, 3, 0},
};

TEST(SmallProbabilities, InferenceTerms) {
    for (const InferenceCase& c : kInferenceCases) {
        const Terms got = fast_terms(c), want = reference_terms(c);
        // The two terms are compared separately, so that an error in the smaller one cannot hide
        // in their sum.
        expect_probability(got.notfull, want.notfull, std::string(c.label) + ", not filled");
        expect_probability(got.full, want.full, std::string(c.label) + ", filled");
    }
}

}  // namespace
