// The fast paths against the reference operations: every output over a
// table of displays of 1 to 10 elements in both onset modes, with capacity
// vectors that give every size a weight, that repeat values (zero weights)
// and that reach 1 early, with empty and full lists; the error returns and
// early returns; lists outside the model; and value-only calls, which must
// return the same probability and leave the result buffers alone.
#include "display.h"
#include "model_results.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qeltest::Display;
using qeltest::expect_rest_state;

using Outputs = qeltest::Derivatives;

// Callers pass the operation itself as the second argument, so it has finished before the buffers
// are read. Called with a plain number, this reads whatever the last operation left there.
Outputs read(tQEL& q, double p) { return qeltest::results_of(q, p); }

// 1e-10 relative or 1e-13 absolute; two values that are not numbers agree.
bool agree(double fast, double ref) {
    // A NaN on one side only is a disagreement. This has to come first, as the comparisons below
    // are false for NaN.
    if (std::isnan(fast) || std::isnan(ref)) return std::isnan(fast) && std::isnan(ref);
    // Lets equal infinities pass; their difference would be NaN and fail both bounds.
    if (fast == ref) return true;
    const double diff = std::fabs(fast - ref);
    // The two bounds meet at a reference of 1e-3. A reference of 0.5 allows 5e-11, while one of
    // 1e-6 would allow only 1e-16 by the relative bound and so falls back on 1e-13.
    return diff <= 1e-13 || diff <= 1e-10 * std::fabs(ref);
}

void expect_agree(double fast, double ref, const std::string& what) {
    EXPECT_TRUE(agree(fast, ref)) << what << ": fast " << fast << " reference " << ref << " (difference "
                                  << fast - ref << ")";
}

// Compares the probability and all derivative buffers, with dd_v_v in column-major order (row i,
// column j at i + j * n). Only its upper triangle is held to the reference; below the diagonal the
// fast path must leave exact zeros.
void expect_same_outputs(const Outputs& fast, const Outputs& ref, const std::string& label) {
    expect_agree(fast.p, ref.p, label + " p");
    const size_t n = ref.d_v.size();
    for (size_t i = 0; i < n; ++i) {
        expect_agree(fast.d_v[i], ref.d_v[i], label + " d_v[" + std::to_string(i) + "]");
        expect_agree(fast.dd_v_t0[i], ref.dd_v_t0[i], label + " dd_v_t0[" + std::to_string(i) + "]");
        for (size_t j = 0; j < n; ++j) {
            const std::string cell = label + " dd_v_v(" + std::to_string(i) + ", " + std::to_string(j) + ")";
            if (i > j)
                EXPECT_EQ(fast.dd_v_v[i + j * n], 0.0) << cell << " below the diagonal";
            else
                expect_agree(fast.dd_v_v[i + j * n], ref.dd_v_v[i + j * n], cell);
        }
    }
    expect_agree(fast.d_t0, ref.d_t0, label + " d_t0");
    expect_agree(fast.dd_t0_t0, ref.dd_t0_t0, label + " dd_t0_t0");
}

// Value-only: the same probability, and not one result buffer written.
constexpr double kUntouched = 1234.5;

// Marks each result buffer before a value-only call. The mark is exactly representable in binary,
// so the check afterwards can use == without a tolerance.
void fill_results(tQEL& q) {
    const int n = q.n_x;
    for (int i = 0; i < n; ++i) q.d_v[i] = q.dd_v_t0[i] = kUntouched;
    for (int c = 0; c < n * n; ++c) q.dd_v_v[c] = kUntouched;
    q.d_t0 = q.dd_t0_t0 = kUntouched;
}

// Folds all buffers into one flag, so that a stray write gives a single message per case instead
// of one for each cell. It is only meaningful after fill_results on the same model.
void expect_results_untouched(const tQEL& q, const std::string& label) {
    const int n = q.n_x;
    bool untouched = q.d_t0 == kUntouched && q.dd_t0_t0 == kUntouched;
    for (int i = 0; i < n; ++i) untouched = untouched && q.d_v[i] == kUntouched && q.dd_v_t0[i] == kUntouched;
    for (int c = 0; c < n * n; ++c) untouched = untouched && q.dd_v_v[c] == kUntouched;
    EXPECT_TRUE(untouched) << label << ": a value-only call wrote a result buffer";
}

// ---- the table of cases ----------------------------------------------------------------------------

struct Random {
    // The whole state of the generator. The same seed gives the same draws on each platform, so a
    // failing label can be reproduced, but an added or removed draw shifts all later ones.
    std::uint64_t s;
    explicit Random(std::uint64_t seed) : s(seed) {}
    double uniform() {
        // The unsigned product wraps modulo 2^64, which is the modulus of this linear congruential
        // step.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the upper 53 bits, as many as a double holds exactly, and the divisor is
        // 2^53, so the result lies in [0, 1).
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
    // Gives 0 to n - 1. n must be positive, since the remainder by 0 is undefined.
    int below(int n) { return static_cast<int>(uniform() * n) % n; }
};

// Fisher-Yates from the end: position i - 1 swaps with a random position at or before it. It works
// on a copy, and a list of one or no entry comes back unchanged without using up a draw.
std::vector<int> shuffled(std::vector<int> L, Random& r) {
    for (size_t i = L.size(); i > 1; --i) std::swap(L[i - 1], L[static_cast<size_t>(r.below(static_cast<int>(i)))]);
    return L;
}

// Capacity vectors of n + 1 entries: every size weighted; repeated values
// (sizes of zero weight, K[0] = 0 among them); certainly below n / 2 + 1.
std::vector<std::vector<double>> capacities(int n, Random& r) {
    std::vector<double> rising(n + 1), ties(n + 1), early(n + 1);
    double k = 0;
    for (int i = 0; i <= n; ++i) {
        // Each step covers between 0.15 and 0.65 of the distance left to 0.9, so the values rise
        // strictly and stay below 0.9. With draws of 0.5 they run 0.36, 0.576, and so on.
        k += (0.9 - k) * (0.15 + 0.5 * r.uniform());
        rising[i] = k;
    }
    // Even positions repeat their predecessor. For n = 4 this is 0, r1, r1, r3, r3 (r standing for
    // rising), so sizes 0, 2 and 4 have no weight.
    for (int i = 0; i <= n; ++i) ties[i] = i == 0 ? 0 : (i % 2 == 0 ? ties[i - 1] : rising[i]);
    // For n = 4 this is r0, r1, 1, 1, 1: a capacity above 2 is impossible. For n = 1 the first
    // entry is already 1, so the store has no room at all.
    for (int i = 0; i <= n; ++i) early[i] = i >= n / 2 ? 1 : rising[i];
    return {rising, ties, early};
}

// One display with its exposure and capacity vector. K has one entry more than v, for the
// capacities 0 to n.
struct Case {
    std::vector<double> v;
    double sigma;
    double tau;
    std::vector<double> K;
    std::string label;
};

// Displays of 1 to 10 elements, each with the three capacity vectors, in
// both onset modes.
std::vector<Case> displays() {
    std::vector<Case> cases;
    // The seed is fixed here and not taken from the caller, so each test sees the same 60 cases
    // (10 sizes, 2 onset modes, 3 capacity vectors). The tests draw their lists from generators of
    // their own.
    Random r(12345);
    for (int n = 1; n <= 10; ++n) {
        std::vector<double> v(static_cast<size_t>(n));
        for (double& x : v) x = 0.01 + 0.09 * r.uniform();
        // Between 20 and 60, hence positive: with a fixed onset, tau at or below 0 would take the
        // early return and compare no sums.
        const double tau = 20 + 40 * r.uniform();
        // Drawn before the loop over sigma, so that both onset modes get the same rates, exposure
        // and capacities.
        const auto Ks = capacities(n, r);
        for (double sigma : {0.0, 10.0}) {
            for (size_t k = 0; k < Ks.size(); ++k) {
                std::ostringstream label;
                label << "n=" << n << " sigma=" << sigma << " K#" << k;
                cases.push_back({v, sigma, tau, Ks[k], label.str()});
            }
        }
    }
    return cases;
}

std::string str(const std::vector<int>& L) {
    std::string s = "{";
    for (size_t i = 0; i < L.size(); ++i) s += (i ? "," : "") + std::to_string(L[i]);
    return s + "}";
}

struct Lists {
    std::vector<int> R, T, D;
    std::string label() const { return " R=" + str(R) + " T=" + str(T) + " D=" + str(D); }
};

// Target / distractor splits of a display of n: no distractor, no target,
// and a shuffled split in between; for each, R empty, all targets, and part.
std::vector<Lists> splits(int n, Random& r) {
    std::vector<int> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
    std::vector<Lists> out;
    // For n = 5 the targets number 5, 0 and 3. Only the last split is shuffled, except at n = 1,
    // where (n + 1) / 2 equals n and the first split is the same as the last.
    for (int nT : {n, 0, (n + 1) / 2}) {
        std::vector<int> order = nT == (n + 1) / 2 ? shuffled(all, r) : all;
        // T and D are cut from one permutation, so together they hold each element exactly once,
        // as the model requires of them.
        std::vector<int> T(order.begin(), order.begin() + nT), D(order.begin() + nT, order.end());
        std::vector<int> part = shuffled(T, r);
        // Half the targets, rounded down: three targets give a report of one. With a single target
        // the part is empty and repeats the first report.
        part.resize(T.size() / 2);
        for (const std::vector<int>& R : {std::vector<int>{}, shuffled(T, r), part}) out.push_back({R, T, D});
    }
    return out;
}

// ---- the probability operations --------------------------------------------------------------------

template <class Reference, class Fast>
void compare_probability(const Case& c, const std::string& label, Reference ref_op, Fast fast_op) {
    // Three separate models, so that neither the fast run nor the value-only run can pass on
    // results left by the reference.
    Display ref(c.v, c.sigma), fast(c.v, c.sigma), value(c.v, c.sigma);
    const Outputs r = read(ref.q, ref_op(ref.q));
    // The flag asks for derivatives. Without it, as in the second call below, only the probability
    // is compared.
    const Outputs f = read(fast.q, fast_op(fast.q, true));
    expect_same_outputs(f, r, label);
    expect_rest_state(fast.q, label);
    // The marks must be set before the value-only call, or a buffer it wrote could not be told
    // from one it left alone.
    fill_results(value.q);
    expect_agree(fast_op(value.q, false), r.p, label + " value-only p");
    expect_results_untouched(value.q, label);
    expect_rest_state(value.q, label + " value-only");
}

TEST(FastPaths, EncodingProbabilityMatchesTheOperationAsWritten) {
    for (const Case& c : displays()) {
        const int n = static_cast<int>(c.v.size());
        // First, middle and last element. They coincide for n = 1, and for n = 2 the middle is the
        // last.
        for (int x : {0, n / 2, n - 1}) {
            // c is const, so the copy supplies the writable pointer that K.data() passes on.
            std::vector<double> K = c.K;
            compare_probability(
                c, c.label + " x=" + std::to_string(x),
                [&](tQEL& q) { return q.prob_x_tau_I(x, c.tau, K.data()); },
                [&](tQEL& q, bool d) { return q.prob_x_tau_I_fast(x, c.tau, K.data(), d); });
        }
    }
}

TEST(FastPaths, WholeReportMatchesTheOperationAsWritten) {
    Random r(777);
    for (const Case& c : displays()) {
        const int n = static_cast<int>(c.v.size());
        std::vector<int> all(static_cast<size_t>(n));
        // Reports the whole display in descending order, so the result may not rest on R being
        // sorted.
        for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = n - 1 - i;
        std::vector<int> half = shuffled(all, r), one = {r.below(n)};
        // Cut after the shuffle, which makes it a random subset and not a fixed one. For n = 1 it
        // is empty, the same as the first report.
        half.resize(static_cast<size_t>(n / 2));
        for (std::vector<int> R : {std::vector<int>{}, all, half, one}) {
            std::vector<double> K = c.K;
            compare_probability(
                c, c.label + " R=" + str(R),
                [&](tQEL& q) { return q.prob_WR_tau_I(R.data(), static_cast<int>(R.size()), c.tau, K.data()); },
                [&](tQEL& q, bool d) {
                    return q.prob_WR_tau_I_fast(R.data(), static_cast<int>(R.size()), c.tau, K.data(), d);
                });
        }
    }
}

TEST(FastPaths, PartialReportMatchesTheOperationAsWritten) {
    Random r(4242);
    for (const Case& c : displays()) {
        // r runs on from case to case, so the lists differ even between cases that share a
        // display. L is a copy for the sake of writable data pointers.
        for (Lists L : splits(static_cast<int>(c.v.size()), r)) {
            // Without targets the probability is 1 whatever the rates: see below.
            if (L.T.empty()) continue;
            std::vector<double> K = c.K;
            const int nR = static_cast<int>(L.R.size()), nT = static_cast<int>(L.T.size()),
                      nD = static_cast<int>(L.D.size());
            compare_probability(
                c, c.label + L.label(),
                [&](tQEL& q) {
                    return q.prob_PR_tau_I_f1xf2(L.R.data(), nR, L.T.data(), nT, L.D.data(), nD, c.tau, K.data());
                },
                [&](tQEL& q, bool d) {
                    return q.prob_PR_tau_I_f1xf2_fast(L.R.data(), nR, L.T.data(), nT, L.D.data(), nD, c.tau,
                                                      K.data(), d);
                });
        }
    }
}

// A display of distractors alone: no target can be held, so the probability
// that exactly none is held is 1 and every derivative vanishes. The sums as
// written leave rounding noise of some 1e-13 in the Hessian here, so the
// fast path is held to the exact values instead.
TEST(FastPaths, PartialReportWithoutTargetsIsCertain) {
    for (const Case& c : displays()) {
        const int n = static_cast<int>(c.v.size());
        std::vector<int> D(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) D[static_cast<size_t>(i)] = i;
        std::vector<double> K = c.K;
        Display fast(c.v, c.sigma);
        // R and T are passed as null pointers with a count of 0, while all n elements are
        // distractors.
        const Outputs f = read(fast.q, fast.q.prob_PR_tau_I_f1xf2_fast(nullptr, 0, nullptr, 0, D.data(), n, c.tau,
                                                                       K.data(), true));
        EXPECT_NEAR(f.p, 1, 1e-13) << c.label;
        // Collects the largest magnitude over all derivatives, the cells below the diagonal
        // included, so one bound covers them all.
        double largest = std::max(std::fabs(f.d_t0), std::fabs(f.dd_t0_t0));
        for (double x : f.d_v) largest = std::max(largest, std::fabs(x));
        for (double x : f.dd_v_v) largest = std::max(largest, std::fabs(x));
        for (double x : f.dd_v_t0) largest = std::max(largest, std::fabs(x));
        EXPECT_LE(largest, 1e-12) << c.label;
    }
}

// ---- the inference operations ------------------------------------------------------------------------

void expect_same_inference(const double* fast, const double* ref, int count, double pf, double pr,
                           const std::string& label) {
    expect_agree(pf, pr, label + " result");
    for (int i = 0; i < count; ++i) expect_agree(fast[i], ref[i], label + " term " + std::to_string(i));
}

TEST(FastPaths, InferenceOverDistractorSetsMatchesTheOperationAsWritten) {
    Random r(99);
    for (const Case& c : displays()) {
        for (Lists L : splits(static_cast<int>(c.v.size()), r)) {
            const int nR = static_cast<int>(L.R.size()), nT = static_cast<int>(L.T.size()),
                      nD = static_cast<int>(L.D.size());
            std::vector<double> K = c.K;
            // Goes one beyond the number of distractors, to take in the count that cannot occur,
            // for which the result is 0.
            for (int nDenc = 0; nDenc <= nD + 1; ++nDenc) {
                Display ref(c.v, c.sigma), fast(c.v, c.sigma);
                // The two sides start from different marks, so a term that either operation fails
                // to write shows up as a difference: -7 against -9 does not agree.
                double rn[2] = {-9, -9}, rf[2] = {-9, -9}, fn[2] = {-7, -7}, ff[2] = {-7, -7};
                const double pr = ref.q.infer_XR_ddist(L.R.data(), nR, L.T.data(), nT, L.D.data(), nD, c.tau,
                                                       K.data(), nDenc, rn, rf);
                const double pf = fast.q.infer_XR_ddist_fast(L.R.data(), nR, L.T.data(), nT, L.D.data(), nD,
                                                             c.tau, K.data(), nDenc, fn, ff);
                const std::string label = c.label + L.label() + " nDenc=" + std::to_string(nDenc);
                const double fast_terms[4] = {fn[0], fn[1], ff[0], ff[1]}, ref_terms[4] = {rn[0], rn[1], rf[0], rf[1]};
                expect_same_inference(fast_terms, ref_terms, 4, pf, pr, label);
                EXPECT_EQ(fast.q.depth, 0) << label;
            }
        }
    }
}

TEST(FastPaths, InferenceWithDistractorEncodingMatchesTheOperationAsWritten) {
    Random r(31337);
    for (const Case& c : displays()) {
        for (Lists L : splits(static_cast<int>(c.v.size()), r)) {
            const int nR = static_cast<int>(L.R.size()), nT = static_cast<int>(L.T.size()),
                      nD = static_cast<int>(L.D.size());
            std::vector<double> K = c.K;
            for (int nDenc = 0; nDenc <= nD + 1; ++nDenc) {
                // The first distractor, the last, and one past the end. Without distractors these
                // are 0, -1 and 0, none of them a valid position.
                for (int xd : {0, nD - 1, nD}) {
                    Display ref(c.v, c.sigma), fast(c.v, c.sigma);
                    double rn = -9, rf = -9, fn = -7, ff = -7;
                    const double pr = ref.q.infer_XR_dpenc_xd(L.R.data(), nR, L.T.data(), nT, L.D.data(), nD,
                                                              c.tau, K.data(), nDenc, xd, &rn, &rf);
                    const double pf = fast.q.infer_XR_dpenc_xd_fast(L.R.data(), nR, L.T.data(), nT, L.D.data(),
                                                                    nD, c.tau, K.data(), nDenc, xd, &fn, &ff);
                    const std::string label =
                        c.label + L.label() + " nDenc=" + std::to_string(nDenc) + " xd=" + std::to_string(xd);
                    // Error returns leave both terms unwritten.
                    if (pr <= -1) {
                        // Results at or below -1 are error codes, so they are compared exactly.
                        // The terms must still hold the -7 set above, as the caller would find its
                        // own values unchanged.
                        EXPECT_EQ(pf, pr) << label;
                        EXPECT_EQ(fn, -7) << label;
                        EXPECT_EQ(ff, -7) << label;
                        continue;
                    }
                    const double fast_terms[2] = {fn, ff}, ref_terms[2] = {rn, rf};
                    expect_same_inference(fast_terms, ref_terms, 2, pf, pr, label);
                    EXPECT_EQ(fast.q.depth, 0) << label;
                }
            }
        }
    }
}

// ---- returns before any sum, and lists outside the model ------------------------------------------

TEST(FastPaths, ErrorAndEarlyReturnsAreTheOperationsOwn) {
    std::vector<double> v = {0.03, 0.05, 0.02};
    std::vector<double> K = {0.1, 0.4, 0.8, 0.95};
    std::vector<int> R4 = {0, 1, 2, 0}, R = {1}, T = {0, 1}, D = {2}, T2 = {0};
    for (double sigma : {0.0, 10.0}) {
        // A report longer than the display, or lists that do not fit, leave
        // the results of the previous call in place.
        Display a(v, sigma);
        // A valid call first, to fill the buffers with results that the failing calls below must
        // not disturb.
        const double p0 = a.q.prob_WR_tau_I_fast(R.data(), 1, 50, K.data(), true);
        const Outputs before = read(a.q, p0);
        // Four reported elements in a display of three.
        EXPECT_EQ(a.q.prob_WR_tau_I_fast(R4.data(), 4, 50, K.data(), true), -1.0);
        // Three reported elements for only two targets.
        EXPECT_EQ(a.q.prob_PR_tau_I_f1xf2_fast(R4.data(), 3, T.data(), 2, D.data(), 1, 50, K.data(), true), -1);
        // One target and one distractor cover two of the three elements. The report fits the
        // targets here, so it is the sizes of the lists that give -2.
        EXPECT_EQ(a.q.prob_PR_tau_I_f1xf2_fast(R.data(), 1, T2.data(), 1, D.data(), 1, 50, K.data(), true), -2);
        // p0 stands on both sides, so this compares only the buffers.
        expect_same_outputs(read(a.q, p0), before, "after the error returns");

        double n2[2] = {5, 5}, f2[2] = {5, 5}, n1 = 5, f1 = 5;
        // With no distractors, encoding none of them is certain. The terms start at 5, so the
        // zeros expected next must have been written by the call.
        EXPECT_EQ(a.q.infer_XR_ddist_fast(R.data(), 1, T.data(), 2, D.data(), 0, 50, K.data(), 0, n2, f2), 1);
        EXPECT_EQ(n2[0] + n2[1] + f2[0] + f2[1], 0);
        // Two encoded distractors out of one is impossible, which here is a probability of 0 and
        // not an error.
        EXPECT_EQ(a.q.infer_XR_ddist_fast(R.data(), 1, T.data(), 2, D.data(), 1, 50, K.data(), 2, n2, f2), 0);
        // The three codes in turn: no distractors at all, more encoded than there are, and a
        // position xd outside the list. The first call breaks all three rules and returns -1, so
        // that check comes first.
        EXPECT_EQ(a.q.infer_XR_dpenc_xd_fast(R.data(), 1, T.data(), 2, D.data(), 0, 50, K.data(), 1, 5, &n1, &f1), -1);
        EXPECT_EQ(a.q.infer_XR_dpenc_xd_fast(R.data(), 1, T.data(), 2, D.data(), 1, 50, K.data(), 2, 0, &n1, &f1), -2);
        EXPECT_EQ(a.q.infer_XR_dpenc_xd_fast(R.data(), 1, T.data(), 2, D.data(), 1, 50, K.data(), 1, 1, &n1, &f1), -3);
        EXPECT_EQ(n1, 5);
        EXPECT_EQ(f1, 5);
    }
    // A fixed onset at or after the end of the exposure processes nothing,
    // and the derivatives of the previous call are cleared.
    for (double tau : {0.0, -2.0}) {
        Display ref(v, 0), fast(v, 0);
        // No operation has run on ref, so its buffers give the cleared state to compare with.
        const Outputs zero = read(ref.q, 0);
        // Leaves derivatives behind, so that the call with tau at or below 0 has something to
        // clear. The other operations below are primed in the same way.
        fast.q.prob_x_tau_I_fast(1, 50, K.data(), true);
        EXPECT_EQ(fast.q.prob_x_tau_I_fast(1, tau, K.data(), true), 0);
        expect_same_outputs(read(fast.q, 0), zero, "encoding, tau <= 0");
        fast.q.prob_WR_tau_I_fast(R.data(), 1, 50, K.data(), true);
        // With nothing processed, an empty report is certain, hence 1. The partial report below
        // names one element and gets 0.
        EXPECT_EQ(fast.q.prob_WR_tau_I_fast(R.data(), 0, tau, K.data(), true), 1);
        expect_same_outputs(read(fast.q, 1), read(ref.q, 1), "whole report, tau <= 0");
        fast.q.prob_PR_tau_I_f1xf2_fast(R.data(), 1, T.data(), 2, D.data(), 1, 50, K.data(), true);
        EXPECT_EQ(fast.q.prob_PR_tau_I_f1xf2_fast(R.data(), 1, T.data(), 2, D.data(), 1, tau, K.data(), true), 0);
        expect_same_outputs(read(fast.q, 0), zero, "partial report, tau <= 0");
        double n2[2], f2[2], n1 = 5, f1 = 5;
        EXPECT_EQ(fast.q.infer_XR_ddist_fast(R.data(), 1, T.data(), 2, D.data(), 1, tau, K.data(), 0, n2, f2), 1);
        // Asks for the encoding of a distractor when none can have been encoded, hence 0. Unlike
        // the error returns, this one does write both terms.
        EXPECT_EQ(fast.q.infer_XR_dpenc_xd_fast(R.data(), 1, T.data(), 2, D.data(), 1, tau, K.data(), 0, 0, &n1, &f1), 0);
        EXPECT_EQ(n1, 0);
        EXPECT_EQ(f1, 0);
    }
}

// Repeated indices and overlapping lists are evaluated by the operations as
// written, with whatever they make of them.
TEST(FastPaths, ListsOutsideTheModelGiveTheOperationsOwnResults) {
    std::vector<double> v = {0.03, 0.05, 0.02, 0.04};
    std::vector<double> K = {0.1, 0.4, 0.6, 0.8, 0.95};
    // T and D together have four entries for four elements, so their sizes fit although element 1
    // appears twice and element 2 is absent. Dover holds the reported element 1, which is missing
    // from Tshort.
    std::vector<int> Rdup = {1, 1}, T = {0, 1, 1}, D = {3}, Dover = {1, 2}, Tshort = {0, 3};
    for (double sigma : {0.0, 10.0}) {
        Display ref(v, sigma), fast(v, sigma);
        double p = ref.q.prob_WR_tau_I(Rdup.data(), 2, 40, K.data());
        expect_same_outputs(read(fast.q, fast.q.prob_WR_tau_I_fast(Rdup.data(), 2, 40, K.data(), true)),
                            read(ref.q, p), "whole report, repeated index");
        p = ref.q.prob_PR_tau_I_f1xf2(Rdup.data(), 1, T.data(), 3, D.data(), 1, 40, K.data());
        expect_same_outputs(
            read(fast.q, fast.q.prob_PR_tau_I_f1xf2_fast(Rdup.data(), 1, T.data(), 3, D.data(), 1, 40, K.data(), true)),
            read(ref.q, p), "partial report, repeated target");
        double rn[2], rf[2], fn[2], ff[2];
        p = ref.q.infer_XR_ddist(Rdup.data(), 1, Tshort.data(), 2, Dover.data(), 2, 40, K.data(), 1, rn, rf);
        const double pf =
            fast.q.infer_XR_ddist_fast(Rdup.data(), 1, Tshort.data(), 2, Dover.data(), 2, 40, K.data(), 1, fn, ff);
        // Exact equality, not agreement within a margin: for such lists both sides run the same
        // operation, so even the rounding must match.
        EXPECT_EQ(pf, p);
        EXPECT_EQ(fn[1], rn[1]);
        EXPECT_EQ(ff[1], rf[1]);
        double n1, f1, n0, f0;
        p = ref.q.infer_XR_dpenc_xd(Rdup.data(), 1, Tshort.data(), 2, Dover.data(), 2, 40, K.data(), 1, 0, &n0, &f0);
        EXPECT_EQ(fast.q.infer_XR_dpenc_xd_fast(Rdup.data(), 1, Tshort.data(), 2, Dover.data(), 2, 40, K.data(), 1, 0,
                                                &n1, &f1),
                  p);
        EXPECT_EQ(n1, n0);
        EXPECT_EQ(f1, f0);
    }
}

// Rates of zero (pools whose rate sum is 0) and a wide onset spread (large
// nu sigma): the fast paths evaluate the same closed forms.
TEST(FastPaths, EdgesOfTheClosedFormsMatchTheOperationAsWritten) {
    const std::vector<Case> cases = {
        {{0.0, 0.05, 0.0, 0.02, 0.0}, 0, 30, {0.1, 0.3, 0.5, 0.7, 0.9, 0.95}, "zero rates, fixed onset"},
        {{0.0, 0.05, 0.0, 0.02, 0.0}, 10, 30, {0.1, 0.3, 0.5, 0.7, 0.9, 0.95}, "zero rates, Gaussian onset"},
        {{0.0, 0.0, 0.0}, 0, 30, {0.1, 0.3, 0.5, 0.9}, "all rates zero"},
        {{1.5, 2.0, 0.8, 3.0, 1.2}, 60, 100, {0.1, 0.3, 0.5, 0.7, 0.9, 0.95}, "wide onset spread"},
        // Outside the model, but the plug-ins pass it on: the fixed-onset
        // decays cannot be products of factors that overflow (exp(900) times
        // exp(-1200) in place of exp(-300)).
        {{0.05, -30, 0.03, 40, 0.02}, 0, 30, {0.1, 0.3, 0.5, 0.7, 0.9, 0.95}, "a negative rate, fixed onset"},
        // An onset narrow against tau: most pools take the survival term
        // unsplit (z below -3), the fastest ones from the erfcx table, so that
        // groups of four mix both.
        {{0.01, 0.05, 0.2, 0.02, 0.5}, 5, 40, {0.1, 0.3, 0.5, 0.7, 0.9, 0.95}, "onset narrow against tau"},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.v.size());
        std::vector<double> K = c.K;
        std::vector<int> R = {0, 1}, T, D;
        // The first half, rounded up, are targets: {0, 1, 2} and {3, 4} for five elements, {0, 1}
        // and {2} for three. Each display in the table thus has the reported 0 and 1 among its
        // targets and at least one distractor.
        for (int i = 0; i < n; ++i) (i < (n + 1) / 2 ? T : D).push_back(i);
        compare_probability(
            c, c.label + " encoding", [&](tQEL& q) { return q.prob_x_tau_I(0, c.tau, K.data()); },
            [&](tQEL& q, bool d) { return q.prob_x_tau_I_fast(0, c.tau, K.data(), d); });
        compare_probability(
            c, c.label + " whole report", [&](tQEL& q) { return q.prob_WR_tau_I(R.data(), 2, c.tau, K.data()); },
            [&](tQEL& q, bool d) { return q.prob_WR_tau_I_fast(R.data(), 2, c.tau, K.data(), d); });
        const int nT = static_cast<int>(T.size()), nD = static_cast<int>(D.size());
        compare_probability(
            c, c.label + " partial report",
            [&](tQEL& q) { return q.prob_PR_tau_I_f1xf2(R.data(), 2, T.data(), nT, D.data(), nD, c.tau, K.data()); },
            [&](tQEL& q, bool d) {
                return q.prob_PR_tau_I_f1xf2_fast(R.data(), 2, T.data(), nT, D.data(), nD, c.tau, K.data(), d);
            });
        Display ref(c.v, c.sigma), fast(c.v, c.sigma);
        double rn[2], rf[2], fn[2], ff[2];
        // One encoded distractor is possible in each of these displays, so neither inference
        // operation ends in an early or error return for the count.
        const double pr = ref.q.infer_XR_ddist(R.data(), 2, T.data(), nT, D.data(), nD, c.tau, K.data(), 1, rn, rf);
        const double pf =
            fast.q.infer_XR_ddist_fast(R.data(), 2, T.data(), nT, D.data(), nD, c.tau, K.data(), 1, fn, ff);
        expect_same_inference(fn, rn, 2, pf, pr, c.label + " inference over sets");
        double n0, f0, n1, f1;
        // Position 0 is valid because D is not empty, so the terms are written on both sides and
        // can be compared.
        const double qr =
            ref.q.infer_XR_dpenc_xd(R.data(), 2, T.data(), nT, D.data(), nD, c.tau, K.data(), 1, 0, &n0, &f0);
        const double qf =
            fast.q.infer_XR_dpenc_xd_fast(R.data(), 2, T.data(), nT, D.data(), nD, c.tau, K.data(), 1, 0, &n1, &f1);
        expect_agree(qf, qr, c.label + " inference with encoding");
        expect_agree(n1, n0, c.label + " inference with encoding, not filled");
        expect_agree(f1, f0, c.label + " inference with encoding, filled");
    }
}

}  // namespace
