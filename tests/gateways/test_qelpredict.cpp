// qelpredict through the host layer: one struct per condition holding the
// library's predictions and observed values for the same trials, a design
// without outcomes giving n = 0 and NaN observations, and the messages.
#include "front_end_inputs.h"
#include "host_layer.h"
#include "model_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using fronttest::Call;
using host::Array;

namespace {

// Builds the two inputs in the order the gateway takes them, trials at in[0] and parameters at
// in[1]. Tests below rely on that order when they replace c.in[1] or pop the last input.
Call predict_call(bool with_reported) {
    Call c;
    fronttest::Fields t = fronttest::small_trials();
    if (!with_reported) t.remove("reported");
    c.in.push_back(t.build());
    c.in.push_back(fronttest::small_parameters().build());
    return c;
}

// Compares exactly, element by element, but lets NaN match NaN, which == refuses. A NaN against a
// number still reaches EXPECT_EQ and fails. The sizes are checked first because the loop indexes b
// by the length of a. A failed ASSERT leaves only this helper, so the caller carries on with its
// next check.
void expect_same(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(std::isnan(a[i]) && std::isnan(b[i]))) {
            EXPECT_EQ(a[i], b[i]) << what << " [" << i << "]";
        }
    }
}

// Checks the struct array against the library's own predictions, so no expected numbers are
// written out here. Values are compared exactly, without a tolerance: the gateway has to hand the
// library's doubles on unchanged.
void expect_predictions(const mxArray* s, const std::vector<qelfit::ConditionPrediction>& expected) {
    ASSERT_EQ(mxGetNumberOfElements(s), expected.size());
    // The comparison is of ordered lists, so the order of the fields is part of the interface as
    // well as their names.
    EXPECT_EQ(host::field_names(s),
              (std::vector<std::string>{"condition", "display", "masked", "exposure", "n", "score", "mean_score", "position",
                                        "observed_score", "observed_mean", "observed_mean_se", "observed_position",
                                        "observed_position_se"}));
    for (size_t i = 0; i < expected.size(); ++i) {
        const qelfit::ConditionPrediction& c = expected[i];
        // Reads a numeric field of the current element; i is captured by reference but v is remade
        // on each pass.
        auto v = [&](const char* name) { return host::values(host::field(s, name, i)); };
        EXPECT_EQ(host::text_of(host::field(s, "condition", i)), c.condition);
        EXPECT_EQ(host::text_of(host::field(s, "display", i)), c.display);
        EXPECT_EQ(host::logical_values(host::field(s, "masked", i)), std::vector<int>{c.masked ? 1 : 0});
        EXPECT_EQ(v("exposure"), std::vector<double>{c.exposure});
        EXPECT_EQ(v("n"), std::vector<double>{static_cast<double>(c.n)});
        EXPECT_EQ(v("score"), c.score);
        // The values alone would not tell a row from a column, so the single row is checked
        // separately.
        EXPECT_EQ(mxGetM(host::field(s, "score", i)), 1u);
        EXPECT_EQ(v("mean_score"), std::vector<double>{c.mean_score});
        EXPECT_EQ(v("position"), c.position);
        // The observed fields can be NaN when a condition has no outcomes, so from here on the
        // comparison is the one that accepts a NaN pair.
        expect_same(v("observed_score"), c.observed_score, "observed_score");
        expect_same(v("observed_mean"), {c.observed_mean}, "observed_mean");
        expect_same(v("observed_mean_se"), {c.observed_mean_se}, "observed_mean_se");
        expect_same(v("observed_position"), c.observed_position, "observed_position");
        expect_same(v("observed_position_se"), c.observed_position_se, "observed_position_se");
    }
}

TEST(Qelpredict, OneStructPerConditionAsTheLibraryPredicts) {
    const auto expected = qelfit::predict(fronttest::small_library_trials(), fronttest::small_library_parameters(), 3);
    // The four small trials differ in display, exposure or masking, so each forms a condition of
    // its own.
    ASSERT_EQ(expected.size(), 4u);
    Call c = predict_call(true);
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    expect_predictions(r.outputs[0].get(), expected);
    // A literal count, independent of the library's result: the last condition holds one trial.
    EXPECT_EQ(host::values(host::field(r.outputs[0].get(), "n", 3)), std::vector<double>{1});
}

TEST(Qelpredict, EachConditionUnderItsOwnParameters) {
    const auto expected = qelfit::predict(fronttest::small_condition_trials(), fronttest::small_condition_parameters(), 3);
    Call c;
    c.in.push_back(fronttest::trials_array(fronttest::small_condition_trials()));
    c.in.push_back(fronttest::condition_parameters_array());
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    expect_predictions(r.outputs[0].get(), expected);
    // Pins the order of the conditions by a written label, apart from what the library returned.
    EXPECT_EQ(host::text_of(host::field(r.outputs[0].get(), "condition", 3)), "none");
}

TEST(Qelpredict, ADesignWithoutOutcomes) {
    qelfit::Trials design = fronttest::small_library_trials();
    // The library's counterpart of leaving the reported field out of the struct.
    design.reported.clear();
    const auto expected = qelfit::predict(design, fronttest::small_library_parameters(), 3);
    Call c = predict_call(false);
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    expect_predictions(r.outputs[0].get(), expected);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(host::values(host::field(r.outputs[0].get(), "n", i)), std::vector<double>{0});
        // at(0) throws on an empty field, where [0] would read past its end.
        EXPECT_TRUE(std::isnan(host::values(host::field(r.outputs[0].get(), "observed_mean", i)).at(0)));
    }
}

// An onset spread below the smallest normal double (its density's height
// overflows) predicts what the fixed onset does, on the trial whose onset
// falls exactly at the end of its exposure (tau = 0) as on the others.
TEST(Qelpredict, AnOnsetSpreadBelowTheNormalDoublesIsTheFixedOnset) {
    // Runs the small trials with only sigma changed. ASSERT cannot be used in a lambda that
    // returns a value, so a failure is recorded here and the caller tests ok before it touches the
    // outputs.
    auto predictions = [](double sigma) {
        Call c = predict_call(true);
        fronttest::Fields p = fronttest::small_parameters();
        p.set("sigma", host::scalar(sigma));
        c.in[1] = p.build();
        host::CallResult r = host::call(mexFunction, 1, c.list());
        EXPECT_TRUE(r.ok) << r.error;
        return r;
    };
    // 5e-320 is a subnormal double, below the smallest normal one of about 2.2e-308. Its
    // reciprocal, 2e319, is beyond the largest double of about 1.8e308, so a density height
    // computed by dividing by sigma becomes infinite.
    host::CallResult fixed = predictions(0), tiny = predictions(5e-320);
    ASSERT_TRUE(fixed.ok && tiny.ok);
    for (size_t i = 0; i < 4; ++i)
        for (const char* name : {"score", "position"}) {
            const std::vector<double> a = host::values(host::field(fixed.outputs[0].get(), name, i));
            const std::vector<double> b = host::values(host::field(tiny.outputs[0].get(), name, i));
            ASSERT_EQ(a.size(), b.size());
            // A NaN on either side fails this check too, so an infinity that turned into NaN on
            // the way cannot pass.
            for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(b[j], a[j], 1e-12) << name << " " << i << " " << j;
        }
}

TEST(Qelpredict, Messages) {
    // Each case gives a label, the number of outputs asked for, a function that builds the call,
    // and the message expected.
    const std::vector<fronttest::MessageCase> cases = {
        {"one input", 1, [] { Call c = predict_call(true); c.in.pop_back(); return c; },
         "Two input arguments required: trials and params."},
        {"two outputs", 2, [] { return predict_call(true); }, "Max 1 output argument."},
        {"capacity beyond the positions", 1,
         [] {
             Call c = predict_call(true);
             fronttest::Fields p = fronttest::small_parameters();
             // Five entries stand for K = 0 to 4, so kmax is 4 with only 3 positions. They sum to
             // 1, which leaves the length as the thing to complain about.
             p.set("capacity", host::row({0.2, 0.2, 0.2, 0.2, 0.2}));
             c.in[1] = p.build();
             return c;
         },
         "params.capacity has 5 entries; it holds P(K = 0) .. P(K = kmax) with kmax at most 3, the number of "
         "positions."},
    };
    fronttest::check_messages(mexFunction, cases);
}

TEST(Qelpredict, FailedCreationsLeaveNothingBehind) {
    // The count below must match exactly: 1 + 4 * 13 = 53. A further field holding one array in
    // each struct would make it 1 + 4 * 14 = 57.
    Call c = predict_call(true);
    // The struct array and thirteen fields for each of the four conditions.
    EXPECT_EQ(fronttest::check_failed_creations(mexFunction, 1, c), 1 + 4 * 13);
}

}  // namespace
