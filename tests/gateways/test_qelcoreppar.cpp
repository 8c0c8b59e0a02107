// qelcoreppar through the host layer: its messages in order of precedence,
// the core's refusals of inconsistent lists, the forms of the lists it
// accepts, its outputs, and the model object released on every path.
#include "derivative_check.h"
#include "gateway_call.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using host::Array;

namespace {

// Four elements: targets 0 and 1, distractors 2 and 3, target 0 reported.
struct Inputs {
    // The defaults form a valid call, so a test that changes one field sees the effect of that
    // change alone.
    Array tau = host::scalar(50);
    Array v = host::column({0.03, 0.05, 0.02, 0.04});
    // K needs nR + nD + 1 entries, here 1 + 2 + 1 = 4. Tests that lengthen R or D have to lengthen
    // K too, unless a short K is part of the case.
    Array K = host::row({0.1, 0.4, 0.8, 0.9});
    // The lists hold element indices counted from 0. T and D together name each element of v once,
    // and R is a subset of T; the refusal tests break these rules one by one.
    Array R = host::int32_row({0});
    Array T = host::int32_row({0, 1});
    Array D = host::int32_row({2, 3});
    Array sigma = host::scalar(0);
    // The pointers are borrowed from the fields, in the order of the call's arguments. Reassigning
    // a field releases the array it held, so list() has to be called after the last change.
    std::vector<const mxArray*> list() const {
        return {tau.get(), v.get(), K.get(), R.get(), T.get(), D.get(), sigma.get()};
    }
};

// Takes the Inputs by reference and leaves it alive in the caller, as the arrays have to exist
// throughout the call.
host::CallResult run(const Inputs& in, int nlhs = 6) { return qeltest::expect_call(mexFunction, nlhs, in.list()); }

// A failed call gives NaN in place of reading an output that is not there. NaN fails both
// EXPECT_NEAR and EXPECT_EQ and also spoils a sum, so the failure cannot pass unnoticed in the
// tests that use this.
double probability(const Inputs& in) {
    host::CallResult r = run(in, 1);
    return r.ok ? host::values(r.outputs[0].get())[0] : NAN;
}

TEST(Qelcoreppar, MessagesInOrderOfPrecedence) {
    // Rows with two faults fix the order: the input count before the output count, R before T, T
    // before D, and D before K. The core's refusal of inconsistent lists comes before the length
    // of K, as the rows with both a bad list and a short or empty K show.
    const std::vector<qeltest::MessageCase<Inputs>> cases = {
        {"six inputs, eight outputs", 8, [](Inputs& i) { auto l = i.list(); l.pop_back(); return l; },
         "Seven input arguments required."},
        {"eight inputs, eight outputs", 8, [](Inputs& i) { auto l = i.list(); l.push_back(i.tau.get()); return l; },
         "Seven input arguments required."},
        {"seven outputs", 7, [](Inputs& i) { return i.list(); }, "Max 6 output arguments."},
        {"tau not numeric", 1, [](Inputs& i) { i.tau = host::numeric(1, 1, mxLOGICAL_CLASS); return i.list(); },
         "tau must be a real number."},
        {"row v", 1, [](Inputs& i) { i.v = host::row({0.03, 0.05, 0.02, 0.04}); return i.list(); },
         "v must be a column vector."},
        {"single v", 1, [](Inputs& i) { i.v = host::numeric(4, 1, mxSINGLE_CLASS); return i.list(); },
         "v must be a real double column vector."},
        {"2 x 2 R", 1, [](Inputs& i) { i.R = host::int32s(2, 2, {0, 1, 2, 3}); return i.list(); },
         "R can not be a matrix."},
        {"R longer than v", 1, [](Inputs& i) { i.R = host::int32_row({0, 1, 2, 3, 0}); return i.list(); },
         "The number of elements in R cannot exceed the number of elements in v."},
        {"R element = n_x", 1, [](Inputs& i) { i.R = host::int32_row({4}); return i.list(); },
         "Every element of R must be smaller than the number of display in v."},
        {"bad R before a bad T", 1,
         [](Inputs& i) { i.R = host::int32_row({-3}); i.T = host::int32s(2, 2, {0, 1, 2, 3}); return i.list(); },
         "Every element of R must not be negative."},
        {"2 x 2 T", 1, [](Inputs& i) { i.T = host::int32s(2, 2, {0, 1, 2, 3}); return i.list(); },
         "T can not be a matrix."},
        {"T longer than v", 1, [](Inputs& i) { i.T = host::row({0, 1, 2, 3, 0}); return i.list(); },
         "The number of elements in T cannot exceed the number of elements in v."},
        {"T element = n_x", 1, [](Inputs& i) { i.T = host::int32_row({0, 4}); return i.list(); },
         "Every element of T must be smaller than the number of display in v."},
        {"T holding 1.5", 1, [](Inputs& i) { i.T = host::row({0, 1.5}); return i.list(); },
         "Every element of T must be a whole number."},
        {"uint32 T", 1, [](Inputs& i) { i.T = host::numeric(1, 2, mxUINT32_CLASS); return i.list(); },
         "T must be an int32 or a real double vector of element indices."},
        {"bad T before a bad D", 1,
         [](Inputs& i) { i.T = host::int32_row({5}); i.D = host::int32_row({5}); return i.list(); },
         "Every element of T must be smaller than the number of display in v."},
        {"2 x 2 D", 1, [](Inputs& i) { i.D = host::int32s(2, 2, {0, 1, 2, 3}); return i.list(); },
         "D can not be a matrix."},
        {"D longer than v", 1, [](Inputs& i) { i.D = host::int32s(5, 1, {2, 3, 2, 3, 2}); return i.list(); },
         "The number of elements in D cannot exceed the number of elements in v."},
        {"D element = n_x after R and T passed", 1, [](Inputs& i) { i.D = host::int32_row({2, 4}); return i.list(); },
         "Every element of D must be smaller than the number of display in v."},
        {"negative D element", 1, [](Inputs& i) { i.D = host::row({-1, 3}); return i.list(); },
         "Every element of D must not be negative."},
        {"char D", 1, [](Inputs& i) { i.D = host::numeric(1, 2, mxCHAR_CLASS); return i.list(); },
         "D must be an int32 or a real double vector of element indices."},
        {"bad D before a scalar K", 1,
         [](Inputs& i) { i.D = host::int32_row({7}); i.K = host::scalar(0.5); return i.list(); },
         "Every element of D must be smaller than the number of display in v."},
        {"sigma_t0 empty", 1, [](Inputs& i) { i.sigma = host::doubles(1, 0, {}); return i.list(); },
         "sigma_t0 must be a real number."},
        {"scalar K", 1, [](Inputs& i) { i.K = host::scalar(0.5); return i.list(); }, "K must be a vector."},
        {"2 x 2 K", 1, [](Inputs& i) { i.K = host::doubles(2, 2, {0.1, 0.2, 0.3, 0.4}); return i.list(); },
         "K must be a vector."},
        {"int32 K", 1, [](Inputs& i) { i.K = host::int32_row({0, 0, 1, 1}); return i.list(); },
         "K must be a real double vector."},
        {"K shorter than nR + nD + 1", 1, [](Inputs& i) { i.K = host::column({0.1, 0.4, 0.8}); return i.list(); },
         "K must have at least 4 elements."},
        {"empty K", 1, [](Inputs& i) { i.K = host::doubles(0, 0, {}); return i.list(); },
         "K must have at least 4 elements."},
        {"R longer than T", 1, [](Inputs& i) { i.R = host::int32_row({0, 1, 2}); return i.list(); },
         "libqel (prob_PR) returned an error."},
        {"R longer than T, and K too short for it", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 1, 2}); i.K = host::row({0.1, 0.4}); return i.list(); },
         "libqel (prob_PR) returned an error."},
        {"T and D not covering v", 1, [](Inputs& i) { i.T = host::int32_row({0}); return i.list(); },
         "libqel (prob_PR) returned an error."},
        {"T and D not covering v, empty K", 1,
         [](Inputs& i) { i.D = host::int32_row({2}); i.K = host::doubles(0, 0, {}); return i.list(); },
         "libqel (prob_PR) returned an error."},
        // Nothing reported, no distractors, everything finished: the result
        // would be K[0] itself.
        {"K[0] = -1, which would be the result", 1,
         [](Inputs& i) {
             // At this exposure the chance that some target is unfinished is exp(-1e6 * 0.14),
             // which is 0 in double precision, so the result would be K[0] alone. A plain check of
             // the result would have to catch -1 here; the check of K has to do it first.
             i.tau = host::scalar(1e6);
             // With R and D empty only K[0] is needed, 0 + 0 + 1 entries. The second entry is
             // there because a scalar K is refused as not being a vector.
             i.K = host::row({-1, 0});
             i.R = host::int32s(0, 0, {});
             i.T = host::int32_row({0, 1, 2, 3});
             i.D = host::int32s(0, 0, {});
             return i.list();
         },
         "K must hold probabilities between 0 and 1."},
    };
    qeltest::check_messages(mexFunction, cases);
}

// A display of n elements: the first nT targets, the first nR of them
// reported, the others distractors.
std::vector<const mxArray*> large(Inputs& i, int n, int nT, int nR) {
    // Overwrites five fields of the caller's Inputs; tau and sigma stay. The returned pointers
    // belong to those fields, so a case that replaces one afterwards ignores this list and calls
    // list() again.
    i.v = host::column(qeltest::many_rates(n));
    // n + 1 entries are enough for any report: nR is at most nT, so nR + nD + 1 cannot exceed n +
    // 1.
    i.K = host::row(qeltest::rising_capacity(n + 1));
    i.R = host::int32_row(qeltest::indices(0, nR));
    i.T = host::int32_row(qeltest::indices(0, nT));
    // For n = 30 and nT = 17 the distractors are elements 17 to 29, 13 in number.
    i.D = host::int32_row(qeltest::indices(nT, n - nT));
    return i.list();
}

// Inputs outside the model, refused after every check above; lists the
// core refuses keep its message.
TEST(Qelcoreppar, InputsOutsideTheModelAreRefused) {
    // This limit counts the elements in R and D, not the display. large(30, 17, 10) has 10 + 13 =
    // 23 and is refused with derivatives; large(30, 4, 1) has 1 + 26 = 27 and is refused even
    // without them.
    const char* size_message = qelplugins::qelcoreppar().size_message;
    const char* rates_message = qelplugins::kRatesMessage;
    const char* range_message = qelplugins::kCapacityRangeMessage;
    // The core's message appears where the list lengths alone are inconsistent: more reported than
    // targets, or nT + nD different from the number of elements. It wins over the messages about
    // single elements: R = {0, 2, 3} also leaves T, but 3 reported exceed 2 targets; D = {3, 3, 3}
    // also repeats, but 2 + 3 is not 4.
    const char* core = "libqel (prob_PR) returned an error.";
    // The rows with repeated or shared elements keep the lengths consistent, so that counting
    // cannot find the fault: D = {3, 3} gives 2 + 2 = 4, and T = {0, 1, 0} with D = {3} gives 3 +
    // 1 = 4. Other rows fix the order: rates before the contents of the lists, the 2000-element
    // limit before the core's refusal, and a repeated element or the size limit before the length
    // of K.
    const std::vector<qeltest::MessageCase<Inputs>> cases = {
        {"three exposures", 1, [](Inputs& i) { i.tau = host::row({10, 50, 100}); return i.list(); },
         "tau must be a scalar."},
        {"three exposures and a scalar K", 1,
         [](Inputs& i) { i.tau = host::row({10, 50, 100}); i.K = host::scalar(1); return i.list(); },
         "K must be a vector."},
        {"empty sigma_t0 and three exposures", 1,
         [](Inputs& i) { i.tau = host::row({10, 50, 100}); i.sigma = host::doubles(0, 0, {}); return i.list(); },
         "sigma_t0 must be a real number."},
        {"1 x 2 sigma_t0", 1, [](Inputs& i) { i.sigma = host::row({0, 10}); return i.list(); },
         "sigma_t0 must be a scalar."},
        {"rate -0.5", 1, [](Inputs& i) { i.v = host::column({0.03, 0.05, -0.5, 0.04}); return i.list(); },
         rates_message},
        {"infinite rate", 1, [](Inputs& i) { i.v = host::column({0.03, INFINITY, 0.02, 0.04}); return i.list(); },
         rates_message},
        {"NaN rate and R outside T", 1,
         [](Inputs& i) { i.v = host::column({0.03, 0.05, NAN, 0.04}); i.R = host::int32_row({2}); return i.list(); },
         rates_message},
        {"2001 elements", 1, [](Inputs& i) { return large(i, 2001, 1990, 1); }, "v must have at most 2000 elements."},
        {"2001 elements, R longer than T", 1,
         [](Inputs& i) { large(i, 2001, 1990, 1); i.T = host::int32s(0, 0, {}); return i.list(); },
         "v must have at most 2000 elements."},
        {"R listing an element twice", 1, [](Inputs& i) { i.R = host::int32_row({1, 1}); return i.list(); },
         "R must not list an element twice."},
        {"R listing an element twice, K too short for two", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 0}); i.K = host::row({0.1, 0.4, 0.8, 0.9}); return i.list(); },
         "R must not list an element twice."},
        {"T listing an element twice", 1,
         [](Inputs& i) { i.T = host::int32_row({0, 1, 0}); i.D = host::int32_row({3}); return i.list(); },
         "T must not list an element twice."},
        {"D listing an element twice", 1, [](Inputs& i) { i.D = host::int32_row({3, 3}); return i.list(); },
         "D must not list an element twice."},
        {"T and D sharing an element", 1, [](Inputs& i) { i.D = host::int32_row({1, 3}); return i.list(); },
         "T and D must not share an element."},
        {"R outside T", 1, [](Inputs& i) { i.R = host::int32_row({2}); return i.list(); },
         "Every element of R must also be in T."},
        {"R outside T, and more reported than targets", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 2, 3}); return i.list(); }, core},
        {"D repeated, not covering the display", 1,
         [](Inputs& i) { i.D = host::int32_row({3, 3, 3}); return i.list(); }, core},
        {"23 in R and D with derivatives", 2, [](Inputs& i) { return large(i, 30, 17, 10); }, size_message},
        {"27 in R and D", 1, [](Inputs& i) { return large(i, 30, 4, 1); }, size_message},
        {"27 in R and D, K too short", 1,
         [](Inputs& i) { large(i, 30, 4, 1); i.K = host::row({0.1, 0.2}); return i.list(); }, size_message},
        {"probabilities where K is cumulative", 1,
         [](Inputs& i) { i.K = host::row({0.1, 0.3, 0.4, 0.2}); return i.list(); },
         "K must be cumulative: its entries must not decrease."},
        {"K(4) = 1.5", 1, [](Inputs& i) { i.K = host::row({0.1, 0.4, 0.8, 1.5}); return i.list(); }, range_message},
        {"K(2) NaN", 1, [](Inputs& i) { i.K = host::row({0.1, NAN, 0.8, 0.9}); return i.list(); }, range_message},
    };
    qeltest::check_messages(mexFunction, cases);
}

// What stays accepted: a rate of 0, K reaching 1, K entries the call does
// not read, K within rounding of a cumulative distribution (computed as
// that distribution), a NaN onset parameter (NaN out), and the largest
// reports.
TEST(Qelcoreppar, InputsAtTheEdgesOfTheModelAreComputed) {
    Inputs zero;
    // The zero rate belongs to a distractor, element 2, so the report of target 0 remains
    // possible.
    zero.v = host::column({0.03, 0.05, 0, 0.04});
    // Four entries are needed, so the NaN in the fifth must not be read.
    zero.K = host::row({0.1, 1, 1, 1, NAN});
    const std::vector<double> out = qeltest::flat_outputs(mexFunction, 6, zero.list());
    ASSERT_FALSE(out.empty());
    // Covers the derivative outputs too, where a rate of 0 or a capacity of 1 could lead to a
    // division by zero.
    for (double d : out) EXPECT_TRUE(std::isfinite(d));

    // K is at index 2 of list(), and all six outputs are compared.
    auto with_K = [](const mxArray* K) { return qeltest::spread_outputs_with<Inputs>(mexFunction, 6, 2, K); };
    const double ulp = std::numeric_limits<double>::epsilon();
    // 1 + ulp is just above the range, and 1 - ulp / 2, the largest double below 1, then falls
    // behind it; both have to count as 1. In the next line -ulp counts as 0 and 0.4 - ulp as the
    // 0.4 before it.
    qeltest::check_clamped_capacity(with_K, {0.1, 0.4, 1, 1}, {0.1, 0.4, 1 + ulp, 1 - ulp / 2});
    qeltest::check_clamped_capacity(with_K, {0.0, 0.4, 0.4, 0.9}, {-ulp, 0.4, 0.4 - ulp, 0.9});

    // 0 and 6 are the places of tau and sigma_t0 in list().
    qeltest::check_nan_onsets<Inputs>(mexFunction, {0, 6});

    // nlhs belongs to the size, since the largest report allowed depends on whether derivatives
    // are requested.
    struct Size {
        int n, nT, nR, nlhs;
    };
    // The sums nR + nD are 2 + 10 = 12, 8 + 14 = 22 and 1 + 22 = 23. So the first case tests the
    // longest display allowed, the second a large report with derivatives, one below the 23
    // refused above, and the third 23 with the probability alone.
    for (Size size : {Size{2000, 1990, 2, 6}, Size{30, 16, 8, 6}, Size{30, 8, 1, 1}}) {
        Inputs in;
        const std::vector<double> p =
            qeltest::flat_outputs(mexFunction, size.nlhs, large(in, size.n, size.nT, size.nR));
        ASSERT_FALSE(p.empty()) << size.n << " elements, " << size.nT << " targets";
        EXPECT_TRUE(std::isfinite(p[0]));
    }
}

// No report and no distractors: either the capacity is 0 or no target has
// finished.
TEST(Qelcoreppar, NothingReportedWithoutDistractors) {
    // nu is the total rate, 0.14. No target has finished by t with probability exp(-50 * 0.14) =
    // exp(-7), about 0.000912. For K0 = 0.1 the expected value is 0.1 + 0.9 * 0.000912, about
    // 0.1008; for K0 = 0 it is the exponential alone.
    const double t = 50, nu = 0.03 + 0.05 + 0.02 + 0.04;
    for (double K0 : {0.1, 0.0}) {
        Inputs in;
        // Only K[0] is needed without reports and distractors; 0.4 makes K a vector and does not
        // appear in the expected value.
        in.K = host::row({K0, 0.4});
        // The empty lists differ in form on purpose, 1 x 0 int32 for R and 0 x 0 double for D, and
        // T is a column: each has to be accepted.
        in.R = host::int32s(1, 0, {});
        in.T = host::int32s(4, 1, {0, 1, 2, 3});
        in.D = host::doubles(0, 0, {});
        EXPECT_NEAR(probability(in), K0 + (1 - K0) * std::exp(-t * nu), 1e-14) << "K[0] " << K0;
    }
    // Everything finished long before the end of the exposure: only a
    // capacity of 0 leaves the store empty.
    Inputs late;
    // exp(-1e6 * 0.14) underflows to 0, which leaves K[0] itself, so the comparison below can be
    // exact.
    late.tau = host::scalar(1e6);
    late.K = host::row({0.25, 0.5});
    late.R = host::int32s(0, 0, {});
    late.T = host::int32_row({0, 1, 2, 3});
    late.D = host::int32s(0, 0, {});
    EXPECT_EQ(probability(late), 0.25);
}

// For fixed targets and distractors the probabilities of all 2^nT report
// sets add up to 1, in both onset modes.
TEST(Qelcoreppar, ProbabilitiesOfAllReportsAddUpToOne) {
    for (double sigma : {0.0, 10.0}) {
        double total = 0;
        // Bit x set means that target x is reported: 0 is the empty report, 2 is {1}, 3 is {0, 1}.
        // Two targets give 2^2 = 4 reports.
        for (int bits = 0; bits < 4; ++bits) {
            std::vector<int> r;
            for (int x = 0; x < 2; ++x)
                if (bits & (1 << x)) r.push_back(x);
            Inputs in;
            in.R = host::int32_row(r);
            // The full report needs 2 + 2 + 1 = 5 entries, one more than the default K has. The
            // same K serves all four reports, as only probabilities under one capacity
            // distribution add up to 1.
            in.K = host::row({0.1, 0.4, 0.8, 0.9, 0.95});
            in.sigma = host::scalar(sigma);
            total += probability(in);
        }
        EXPECT_NEAR(total, 1.0, 1e-12) << "sigma_t0 " << sigma;
    }
}

TEST(Qelcoreppar, ListFormsGiveBitIdenticalOutputs) {
    // Takes the arrays by value and moves them into the Inputs, which then owns them for the call.
    // The outputs are copied out as plain vectors, so that whole results can be compared with ==.
    auto with_lists = [](Array R, Array T, Array D) {
        Inputs in;
        in.sigma = host::scalar(10);
        in.R = std::move(R);
        in.T = std::move(T);
        in.D = std::move(D);
        // Here nR + nD + 1 = 2 + 1 + 1 = 4, so the fifth entry is spare.
        in.K = host::row({0.1, 0.4, 0.8, 0.9, 0.95});
        host::CallResult r = run(in);
        std::vector<std::vector<double>> out;
        for (const Array& a : r.outputs) out.push_back(host::values(a.get()));
        return out;
    };
    // The lists are deliberately out of order, and element 3 is a target in this test. The calls
    // below keep the same order and change only the class and the orientation, so nothing but the
    // reading of the lists can make a difference.
    auto reference = with_lists(host::int32_row({1, 0}), host::int32_row({3, 0, 1}), host::int32_row({2}));
    ASSERT_EQ(reference.size(), 6u);
    // Without this, a reference of zeros would make the comparisons below say little.
    EXPECT_GT(reference[0][0], 0.0);
    EXPECT_EQ(with_lists(host::int32s(2, 1, {1, 0}), host::int32s(3, 1, {3, 0, 1}), host::int32s(1, 1, {2})),
              reference)
        << "int32 columns";
    // D with one element is passed as a 1 x 1 double, so a scalar has to be accepted as a list.
    EXPECT_EQ(with_lists(host::row({1, 0}), host::row({3, 0, 1}), host::scalar(2)), reference) << "double rows";
    EXPECT_EQ(with_lists(host::column({1, 0}), host::column({3, 0, 1}), host::row({2})), reference)
        << "double columns";
}

TEST(Qelcoreppar, StoresOnlyRequestedOutputsWithTheirShapes) {
    Inputs in;
    // The first list holds the rows and the second the columns of the six outputs: the second
    // output is 4 x 1 and the third 4 x 4 for the four elements, the fifth 4 x 1, and the others
    // are scalars.
    qeltest::check_output_shapes(mexFunction, in.list(), {1, 4, 4, 1, 4, 1}, {1, 1, 4, 1, 1, 1});
}

TEST(Qelcoreppar, DerivativeOutputsInPlace) {
    for (double sigma : {0.0, 10.0}) {
        // Makes a function of the rates and the exposure alone: each evaluation starts from fresh
        // defaults for K and the lists, so no state carries over from one point to the next.
        auto op = [sigma](const std::vector<double>& v, double tau) {
            Inputs in;
            in.tau = host::scalar(tau);
            in.v = host::column(v);
            in.sigma = host::scalar(sigma);
            return qeltest::derivatives_of(run(in));
        };
        // The point checked is the default input, v and tau = 50, once for each onset mode.
        qeltest::check_derivatives(op, {0.03, 0.05, 0.02, 0.04}, 50, qeltest::Tolerance(),
                                   sigma == 0 ? "fixed onset" : "Gaussian onset");
    }
}

TEST(Qelcoreppar, FixedOnsetAtZero) {
    // Without exposure time nothing can finish: the empty report is certain, with probability 1,
    // and the report of target 0 is impossible, with probability 0.
    for (bool empty : {true, false}) {
        Inputs in;
        in.tau = host::scalar(0);
        // The default K remains long enough, as the empty report needs 0 + 2 + 1 = 3 entries.
        if (empty) in.R = host::int32s(0, 0, {});
        host::CallResult r = run(in);
        ASSERT_EQ(r.outputs.size(), 6u);
        EXPECT_EQ(host::values(r.outputs[0].get())[0], empty ? 1.0 : 0.0);
        // Starts at 1 because output 0 is the probability just checked; the remaining outputs have
        // to be exactly 0 for both reports.
        for (size_t k = 1; k < 6; ++k)
            for (double d : host::values(r.outputs[k].get())) EXPECT_EQ(d, 0.0) << "output " << k;
    }
}

}  // namespace
