// qelcorepenc through the host layer: its messages in order of precedence,
// its outputs, and the model object released on every path.
#include "gateway_call.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using host::Array;

namespace {

// A valid call with three display elements, from which the tests make their own by changing one or
// more arguments. A test either reassigns a field and then calls list(), or swaps a pointer in the
// vector that list() returned; the order tau, v, K, x, sigma_t0 is positional, so an index into
// that vector selects the argument. The Array members own what the pointers refer to: an Inputs
// has to outlive the call made with its list, and a list taken before a field is reassigned is
// stale.
struct Inputs {
    Array tau = host::scalar(50);
    Array v = host::column({0.03, 0.05, 0.02});
    Array K = host::row({0.1, 0.4, 0.8});
    Array x = host::scalar(0);
    Array sigma = host::scalar(0);
    std::vector<const mxArray*> list() const { return {tau.get(), v.get(), K.get(), x.get(), sigma.get()}; }
};

TEST(Qelcorepenc, ReferenceCase) {
    Inputs in;
    host::CallResult r = host::call(mexFunction, 6, in.list());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.outputs.size(), 6u);
    // The reference numbers are written to 11 decimals here and 7 for the gradient, hence
    // tolerances of 1e-10 and 1e-7 and no exact comparison.
    EXPECT_NEAR(host::values(r.outputs[0].get())[0], 0.49312836088, 1e-10);
    std::vector<double> g = host::values(r.outputs[1].get());
    ASSERT_EQ(g.size(), 3u);
    // With x = 0, only the entry for element 0 is positive: raising its own rate raises the
    // result, raising a competitor's rate lowers it.
    EXPECT_NEAR(g[0], 8.6533902, 1e-7);
    EXPECT_NEAR(g[1], -1.4154192, 1e-7);
    EXPECT_NEAR(g[2], -3.1331003, 1e-7);
    std::vector<double> h = host::values(r.outputs[2].get());
    ASSERT_EQ(h.size(), 9u);
    // Read column by column as 3 x 3, indices 1, 2 and 5 are the entries (1,0), (2,0) and (2,1),
    // the part below the diagonal. It must hold exact zeros, so the comparison has no tolerance.
    EXPECT_EQ(h[1], 0.0);
    EXPECT_EQ(h[2], 0.0);
    EXPECT_EQ(h[5], 0.0);
    EXPECT_EQ(mxGetM(r.outputs[4].get()), 3u);
    EXPECT_EQ(mxGetN(r.outputs[4].get()), 1u);
}

TEST(Qelcorepenc, MessagesInOrderOfPrecedence) {
    using Case = qeltest::MessageCase<Inputs>;
    // Static so that the lambdas below can use these arrays without a capture, and so that they
    // stay alive while the pointers put into a case's list are in use.
    static Array row3 = host::row({0.03, 0.05, 0.02});
    static Array empty = host::doubles(0, 0, {});
    static Array one = host::scalar(0.5);
    static Array square = host::doubles(2, 2, {0.1, 0.2, 0.3, 0.4});
    // v has three elements and x counts from 0, so 0 to 2 are valid and 3 is the first value
    // refused.
    static Array three = host::scalar(3);
    static Array minus = host::scalar(-1);
    static Array nan = host::scalar(NAN);
    static Array short_k = host::row({0.1, 0.4});
    // A column of the right length, so the shape check passes and only the class of the data is
    // left to refuse; row3 is the reverse, right class and wrong shape.
    static Array int_v = host::int32s(3, 1, {1, 2, 3});
    static Array text = host::numeric(1, 3, mxCHAR_CLASS);
    // The first row breaks two rules at once, four inputs and eight outputs, and so fixes that the
    // input count is checked before the output count.
    const std::vector<Case> cases = {
        {"four inputs, eight outputs", 8, [](Inputs& i) { auto l = i.list(); l.pop_back(); return l; },
         "Five input arguments required."},
        {"seven outputs", 7, [](Inputs& i) { return i.list(); }, "Max size output arguments."},
        {"tau not a number", 1, [](Inputs& i) { auto l = i.list(); l[0] = text.get(); return l; },
         "tau must be a real number."},
        {"row v", 1, [](Inputs& i) { auto l = i.list(); l[1] = row3.get(); return l; }, "v must be a column vector."},
        {"empty v", 1, [](Inputs& i) { auto l = i.list(); l[1] = empty.get(); return l; }, "v must be a column vector."},
        {"int32 v", 1, [](Inputs& i) { auto l = i.list(); l[1] = int_v.get(); return l; },
         "v must be a real double column vector."},
        {"x = n_x", 1, [](Inputs& i) { auto l = i.list(); l[3] = three.get(); return l; },
         "x must be smaller than the number of display elements."},
        {"negative x", 1, [](Inputs& i) { auto l = i.list(); l[3] = minus.get(); return l; },
         "x must be a non-negative number."},
        {"NaN x", 1, [](Inputs& i) { auto l = i.list(); l[3] = nan.get(); return l; },
         "x must be a non-negative number."},
        {"negative sigma_t0", 1, [](Inputs& i) { auto l = i.list(); l[4] = minus.get(); return l; },
         "sigma_t0 must not be negative."},
        {"scalar K", 1, [](Inputs& i) { auto l = i.list(); l[2] = one.get(); return l; }, "K must be a vector."},
        {"matrix K", 1, [](Inputs& i) { auto l = i.list(); l[2] = square.get(); return l; }, "K must be a vector."},
        {"short K", 1, [](Inputs& i) { auto l = i.list(); l[2] = short_k.get(); return l; },
         "K must have at least 3 elements."},
        {"empty K", 1, [](Inputs& i) { auto l = i.list(); l[2] = empty.get(); return l; },
         "K must have at least 3 elements."},
    };
    qeltest::check_messages(mexFunction, cases);
}

// Inputs outside the model, refused after every check above.
TEST(Qelcorepenc, InputsOutsideTheModelAreRefused) {
    const char* size_message = qelplugins::qelcorepenc().size_message;
    const char* rates_message = qelplugins::kRatesMessage;
    const char* range_message = qelplugins::kCapacityRangeMessage;
    // A fall of 1e-14 per step is already refused, while the edge test below has a fall of two
    // epsilons, about 4.4e-16, accepted. The upper bound works alike: 1 + 1e-13 is out of range, 1
    // + 4.4e-16 is not.
    const char* cumulative_message = qelplugins::kCapacityCumulativeMessage;
    // Rows with two faults pin the order of the checks: the vector check of K and the range of x
    // come before the scalar check of tau, x before sigma_t0, sigma_t0 before the rates, the rates
    // before the display size and the entries of K, and the size before the length of K.
    const std::vector<qeltest::MessageCase<Inputs>> cases = {
        {"three exposures", 1, [](Inputs& i) { i.tau = host::row({10, 50, 100}); return i.list(); },
         "tau must be a scalar."},
        {"three exposures and a scalar K", 1,
         [](Inputs& i) { i.tau = host::row({10, 50, 100}); i.K = host::scalar(0.5); return i.list(); },
         "K must be a vector."},
        {"three exposures and x = n_x", 1,
         [](Inputs& i) { i.tau = host::row({10, 50, 100}); i.x = host::scalar(3); return i.list(); },
         "x must be smaller than the number of display elements."},
        {"two elements x", 1, [](Inputs& i) { i.x = host::row({0, 1}); return i.list(); }, "x must be a scalar."},
        {"2 x 1 sigma_t0", 1, [](Inputs& i) { i.sigma = host::column({10, 20}); return i.list(); },
         "sigma_t0 must be a scalar."},
        {"x and sigma_t0 arrays", 1,
         [](Inputs& i) { i.x = host::row({0, 1}); i.sigma = host::column({10, 20}); return i.list(); },
         "x must be a scalar."},
        {"negative rate", 1, [](Inputs& i) { i.v = host::column({0.03, -0.001, 0.02}); return i.list(); },
         rates_message},
        {"NaN rate", 1, [](Inputs& i) { i.v = host::column({0.03, 0.05, NAN}); return i.list(); }, rates_message},
        {"infinite rate", 1, [](Inputs& i) { i.v = host::column({INFINITY, 0.05, 0.02}); return i.list(); },
         rates_message},
        {"negative rate and a vector sigma_t0", 1,
         [](Inputs& i) { i.v = host::column({-0.5, 0.05, 0.02}); i.sigma = host::row({1, 2}); return i.list(); },
         "sigma_t0 must be a scalar."},
        {"24 elements with derivatives", 2,
         [](Inputs& i) {
             // K gets 24 entries as well, so the size is the only fault. The second output is what
             // makes 24 too many: the edge test computes the same display with one output.
             i.v = host::column(qeltest::many_rates(24));
             i.K = host::row(qeltest::rising_capacity(24));
             return i.list();
         },
         size_message},
        {"24 elements with derivatives, K too short", 6,
         [](Inputs& i) { i.v = host::column(qeltest::many_rates(24)); return i.list(); }, size_message},
        {"28 elements", 1,
         [](Inputs& i) {
             // Refused even with a single output, where 24 elements are still computed.
             i.v = host::column(qeltest::many_rates(28));
             i.K = host::row(qeltest::rising_capacity(28));
             return i.list();
         },
         size_message},
        {"10000 elements, K too short", 1,
         [](Inputs& i) { i.v = host::column(qeltest::many_rates(10000)); return i.list(); }, size_message},
        {"24 elements and a negative rate", 2,
         [](Inputs& i) {
             // K keeps its three entries, so this call has a bad rate, too many elements for two
             // outputs and a short K; the rate has to be the one reported.
             std::vector<double> v = qeltest::many_rates(24);
             v[3] = -1;
             i.v = host::column(v);
             return i.list();
         },
         rates_message},
        {"K entry 1.5", 1, [](Inputs& i) { i.K = host::row({0.1, 0.4, 1.5}); return i.list(); }, range_message},
        {"K entry NaN", 1, [](Inputs& i) { i.K = host::row({0.1, NAN, 0.8}); return i.list(); }, range_message},
        {"K entry -0.1", 1, [](Inputs& i) { i.K = host::row({-0.1, 0.4, 0.8}); return i.list(); }, range_message},
        {"K entry 1 + 1e-13", 1, [](Inputs& i) { i.K = host::row({0.1, 0.4, 1 + 1e-13}); return i.list(); },
         range_message},
        {"probabilities where K is cumulative", 1, [](Inputs& i) { i.K = host::row({0.5, 0.3, 0.2}); return i.list(); },
         cumulative_message},
        {"K falling by a rounding at every step", 1,
         [](Inputs& i) { i.K = host::row({0.4, 0.4 - 1e-14, 0.4 - 2e-14}); return i.list(); }, cumulative_message},
        {"K entry 1.5 and a NaN rate", 1,
         [](Inputs& i) { i.K = host::row({0.1, 0.4, 1.5}); i.v = host::column({0.03, NAN, 0.02}); return i.list(); },
         rates_message},
    };
    qeltest::check_messages(mexFunction, cases);
}

// What stays accepted: a rate of 0, K reaching 1, K entries the call does
// not read, K within rounding of a cumulative distribution (computed as
// that distribution), a NaN onset parameter (NaN out), and the largest
// displays.
TEST(Qelcorepenc, InputsAtTheEdgesOfTheModelAreComputed) {
    Inputs zero;
    zero.v = host::column({0.03, 0, 0.02});
    // Three elements need three entries of K, so the NaN in the fourth must not reach any output.
    zero.K = host::row({0.1, 1, 1, NAN});
    host::CallResult r = qeltest::expect_call(mexFunction, 6, zero.list());
    ASSERT_EQ(r.outputs.size(), 6u);
    for (const Array& a : r.outputs)
        for (double d : host::values(a.get())) EXPECT_TRUE(std::isfinite(d));

    // The 2 is the place of K in list(); six outputs are requested so that the derivatives are
    // compared too, not just the probability.
    auto with_K = [](const mxArray* K) { return qeltest::spread_outputs_with<Inputs>(mexFunction, 6, 2, K); };
    const double ulp = std::numeric_limits<double>::epsilon();
    // The first list is the distribution expected to be computed, the second the same one with
    // rounding errors: an entry just above 1 here, then one just below 0 and one just below its
    // predecessor.
    qeltest::check_clamped_capacity(with_K, {0.1, 0.4, 1}, {0.1, 0.4, 1 + 2 * ulp});
    qeltest::check_clamped_capacity(with_K, {0.0, 0.4, 0.4}, {-1e-17, 0.4, 0.4 - 2 * ulp});

    // 0 and 4 are the places of tau and sigma_t0 in list().
    qeltest::check_nan_onsets<Inputs>(mexFunction, {0, 4});

    // The largest displays computed: 23 elements with a derivative output, 24 with the probability
    // alone. One more element in the first case is refused in the test above.
    for (int n : {23, 24}) {
        Inputs in;
        in.v = host::column(qeltest::many_rates(n));
        in.K = host::row(qeltest::rising_capacity(n));
        const std::vector<double> out = qeltest::flat_outputs(mexFunction, n == 23 ? 2 : 1, in.list());
        ASSERT_FALSE(out.empty()) << n << " elements";
        EXPECT_GT(out[0], 0.0);
        EXPECT_LT(out[0], 1.0);
    }
}

TEST(Qelcorepenc, TruncatesXAndStoresOnlyRequestedOutputs) {
    Inputs in;
    // 2.7 has to act as element 2, the last of the three; rounding would give 3, which is out of
    // range.
    in.x = host::scalar(2.7);
    // Zero requested outputs still yield one, as MATLAB lets a function set its first output for a
    // call without an assignment.
    host::CallResult r = host::call(mexFunction, 0, in.list());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.outputs.size(), 1u);
    Inputs two;
    two.x = host::scalar(2);
    host::CallResult s = host::call(mexFunction, 1, two.list());
    // Both calls compute with the same element, so the results have to agree exactly.
    EXPECT_EQ(host::values(r.outputs[0].get())[0], host::values(s.outputs[0].get())[0]);
}

TEST(Qelcorepenc, FixedOnsetAtZeroGivesZeros) {
    Inputs in;
    // With sigma_t0 also 0 there is no time in which an element could be processed, so the
    // probability is exactly 0; the derivative outputs are held to 0 as well.
    in.tau = host::scalar(0);
    host::CallResult r = host::call(mexFunction, 6, in.list());
    ASSERT_TRUE(r.ok) << r.error;
    for (const Array& a : r.outputs)
        for (double d : host::values(a.get())) EXPECT_EQ(d, 0.0);
}

}  // namespace
