// qelloglik through the host layer: the parameter struct reaches the
// likelihood as given (value, gradient and information as the library
// computes them for the same trials and parameters), a fit's struct is taken
// for its estimates, and every bad parameter has its message.
#include "front_end_inputs.h"
#include "host_layer.h"
#include "model_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using fronttest::Call;
using fronttest::Fields;
using host::Array;

namespace {

// Makes the usual two-input call, trials first and params second. The change is applied to the
// Fields before build(), so a test can add, replace or remove fields and everything it leaves
// alone stays valid. A refusal or a changed result then comes from that one edit.
Call call_with(const std::function<void(Fields&)>& change_params) {
    Call c;
    c.in.push_back(fronttest::small_trials().build());
    Fields p = fronttest::small_parameters();
    change_params(p);
    c.in.push_back(p.build());
    return c;
}

TEST(Qelloglik, ValueGradientInformationAndNames) {
    // The last argument asks the library for the gradient and information as well as the value;
    // calls below that read .value alone pass false.
    const qelfit::LogLikelihood expected =
        qelfit::log_likelihood(fronttest::small_library_trials(), fronttest::small_library_parameters(), 3, true);
    const std::vector<std::string> names = qelfit::parameter_names(3, 3);
    // Twelve names: C, three weights, alpha, four capacities P(K = 0) to P(K = 3), t0, sigma and
    // mu, so 1 + 3 + 1 + 4 + 3.
    ASSERT_EQ(names.size(), 12u);
    // A NaN would not compare equal even to itself, and an infinite value would leave little to
    // check in the derivatives, so the reference has to be finite before anything is compared.
    ASSERT_TRUE(std::isfinite(expected.value));

    Call c = call_with([](Fields&) {});
    host::CallResult r = host::call(mexFunction, 4, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    // Compared exactly, without a tolerance, because both sides are meant to come from the same
    // computation. Comparing whole vectors also checks that the output holds one number.
    EXPECT_EQ(host::values(r.outputs[0].get()), std::vector<double>{expected.value});
    EXPECT_EQ(mxGetM(r.outputs[1].get()), names.size());
    EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u);
    EXPECT_EQ(host::values(r.outputs[1].get()), expected.gradient);
    // The information is square, one row and one column per name. Its values are compared as one
    // flat list, so the shape needs these checks of its own: a 1-by-144 output would hold the same
    // list.
    EXPECT_EQ(mxGetM(r.outputs[2].get()), names.size());
    EXPECT_EQ(mxGetN(r.outputs[2].get()), names.size());
    EXPECT_EQ(host::values(r.outputs[2].get()), expected.information);
    EXPECT_EQ(host::texts_of(r.outputs[3].get()), names);

    // The value alone is the same number; the optional fields take their
    // defaults (alpha 1, t0 0, sigma 0, mu 0).
    host::CallResult value_only = host::call(mexFunction, 0, c.list());
    // A MEX function called with no requested outputs may still fill the first one, which the host
    // shows as ans; the test therefore reads outputs[0] although the call asked for 0.
    ASSERT_TRUE(value_only.ok) << value_only.error;
    EXPECT_EQ(host::values(value_only.outputs[0].get()), std::vector<double>{expected.value});
    // The expected side sets the defaults explicitly while the call leaves the four fields out. C,
    // w and capacity stay in the call, as params is refused without them.
    qelfit::Parameters defaults = fronttest::small_library_parameters();
    defaults.alpha = 1;
    defaults.t0 = defaults.sigma = defaults.mu = 0;
    Call plain = call_with([](Fields& f) { f.remove("alpha").remove("t0").remove("sigma").remove("mu"); });
    host::CallResult d = host::call(mexFunction, 1, plain.list());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(host::values(d.outputs[0].get()),
              std::vector<double>{qelfit::log_likelihood(fronttest::small_library_trials(), defaults, 3, false).value});
}

// A fit scores its own participant's trials (here a's, of a and b).
TEST(Qelloglik, AFitStructGivesItsEstimates) {
    // The reference is computed from a's trials alone, although the call below passes the trials
    // of both participants. Scoring all of them would give the sum over a and b and fail the
    // comparison.
    const double own = qelfit::log_likelihood(qelfit::trials_of(fronttest::small_library_trials(), "a"),
                                              fronttest::small_library_parameters(), 3, false)
                           .value;

    // The parameters sit one level down, in estimates, and ok must be true for them to be used.
    // The stored loglik of -3 plays no part in the expected result, which is computed anew from
    // the trials.
    Fields fit;
    fit.set("participant", host::text("a"));
    fit.set("ok", host::logicals(1, 1, {1}));
    fit.set("estimates", fronttest::small_parameters().build());
    fit.set("loglik", host::scalar(-3));
    Call c;
    c.in.push_back(fronttest::small_trials().build());
    c.in.push_back(fit.build());
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(host::values(r.outputs[0].get()), std::vector<double>{own});
}

// Parameters by condition, as a struct array or a fit's by_condition: the
// library's value and derivatives, every parameter per condition.
TEST(Qelloglik, ParametersByCondition) {
    const qelfit::Trials trials = fronttest::small_condition_trials();
    const qelfit::ConditionParameters p = fronttest::small_condition_parameters();
    const qelfit::LogLikelihood expected = qelfit::log_likelihood(trials, p, 3, true);
    // The condition labels are given in the order cue, none, and the names, the gradient and both
    // dimensions of the information must follow that same order.
    const std::vector<std::string> names =
        qelfit::parameter_names(3, 3, {"cue", "none"}, qelfit::condition_parameter_kinds());
    // Two conditions with the full set of 12 parameters each give 24; nothing is shared between
    // the conditions here.
    ASSERT_EQ(names.size(), 24u);

    Call c;
    c.in.push_back(fronttest::trials_array(trials));
    c.in.push_back(fronttest::condition_parameters_array());
    host::CallResult r = host::call(mexFunction, 4, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(host::values(r.outputs[0].get()), std::vector<double>{expected.value});
    EXPECT_EQ(host::values(r.outputs[1].get()), expected.gradient);
    EXPECT_EQ(host::values(r.outputs[2].get()), expected.information);
    EXPECT_EQ(host::texts_of(r.outputs[3].get()), names);

    // This fit carries both plain estimates and by_condition, and the expected value is the one by
    // condition, so by_condition has to take precedence. It names no participant, and the value
    // expected is that of all the trials.
    Fields fit;
    fit.set("ok", host::logicals(1, 1, {1}));
    fit.set("estimates", fronttest::small_parameters().build());
    fit.set("by_condition", fronttest::condition_parameters_array());
    Call of_fit;
    of_fit.in.push_back(fronttest::trials_array(trials));
    of_fit.in.push_back(fit.build());
    host::CallResult f = host::call(mexFunction, 1, of_fit.list());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(host::values(f.outputs[0].get()), std::vector<double>{expected.value});
}

TEST(Qelloglik, Messages) {
    // Turns an edit of the parameters into a function that builds the call. The edit is captured
    // by value because the returned function runs later, when the argument of this lambda is gone.
    auto with = [](std::function<void(Fields&)> change) { return [change] { return call_with(change); }; };
    const std::string form =
        "params must be a struct with fields C, w, capacity and optionally alpha, t0, sigma, mu (a struct array with "
        "a field condition: one element per condition), or one fit from qelfit.";
    // Each case gives a name, the number of outputs requested, a builder of the inputs and the
    // full message. Values are chosen to reach one check: w = {1.5, -0.3, -0.2} adds up to 1, so
    // its signs alone are wrong, and capacity = {0.5, 0.2} has an allowed length but adds up to
    // 0.7. A t0 of -1e101 shows that the time limit applies to the magnitude, since the message is
    // about the limit and not the sign.
    const std::vector<fronttest::MessageCase> cases = {
        {"one input", 1, [] { Call c; c.in.push_back(fronttest::small_trials().build()); return c; },
         "Two input arguments required: trials and params."},
        {"five outputs", 5, with([](Fields&) {}), "Max 4 output arguments."},
        {"bad trials before bad params", 1,
         [] {
             // Both inputs are wrong, so the message shows the order of the checks: trials are
             // examined before params.
             Call c;
             c.in.push_back(host::scalar(1));
             c.in.push_back(host::scalar(1));
             return c;
         },
         "trials must be the name of a CSV file or a struct of trials (fields participant, condition, exposure, "
         "masked, display, reported)."},
        {"params not a struct", 1,
         [] {
             Call c;
             c.in.push_back(fronttest::small_trials().build());
             c.in.push_back(host::row({40, 0.5}));
             return c;
         },
         form},
        {"params a struct array", 1,
         [] {
             // A struct array is accepted as parameters by condition if it has a field condition.
             // This one has no fields at all, so it is treated as an array of fits, of which one
             // must be picked.
             Call c;
             c.in.push_back(fronttest::small_trials().build());
             c.in.push_back(Array(mxCreateStructMatrix(2, 1, 0, nullptr)));
             return c;
         },
         "params must be one set of parameters (a 1-by-1 struct); of a struct array of fits pick one, e.g. fits(2)."},
        {"a failed fit", 1,
         [] {
             // The ok flag has to be looked at before the estimates, which are empty here;
             // otherwise the user would read about a missing field and not why the fit failed. The
             // message joins the participant and the fit's own message.
             Fields fit;
             fit.set("participant", host::text("p7"));
             fit.set("ok", host::logicals(1, 1, {0}));
             fit.set("message", host::text("no trials"));
             fit.set("estimates", host::doubles(0, 0, {}));
             Call c;
             c.in.push_back(fronttest::small_trials().build());
             c.in.push_back(fit.build());
             return c;
         },
         "params is a fit that failed (participant p7: no trials)."},
        {"unknown field", 1, with([](Fields& f) { f.set("sigma_t0", host::scalar(1)); }),
         "params has an unknown field \"sigma_t0\"; its fields are C, w, alpha, capacity, t0, sigma, mu."},
        {"no C", 1, with([](Fields& f) { f.remove("C"); }), "params has no field \"C\"; it needs C, w and capacity."},
        {"no capacity", 1, with([](Fields& f) { f.remove("capacity"); }),
         "params has no field \"capacity\"; it needs C, w and capacity."},
        {"C a vector", 1, with([](Fields& f) { f.set("C", host::row({40, 50})); }),
         "params.C must be a finite real scalar."},
        {"C negative", 1, with([](Fields& f) { f.set("C", host::scalar(-1)); }), "params.C must not be negative."},
        {"C infinite", 1, with([](Fields& f) { f.set("C", host::scalar(INFINITY)); }),
         "params.C must be a finite real scalar."},
        {"w too short", 1, with([](Fields& f) { f.set("w", host::row({0.5, 0.5})); }),
         "params.w has 2 entries; it needs 3, one weight per position."},
        {"w negative", 1, with([](Fields& f) { f.set("w", host::row({1.5, -0.3, -0.2})); }),
         "params.w must hold finite non-negative values adding up to 1."},
        {"w not adding up", 1, with([](Fields& f) { f.set("w", host::row({1, 1, 1})); }),
         "params.w adds up to 3; its values must add up to 1."},
        {"w a matrix", 1, with([](Fields& f) { f.set("w", host::doubles(3, 2, {})); }),
         "params.w must be a real double vector."},
        {"alpha negative", 1, with([](Fields& f) { f.set("alpha", host::scalar(-0.1)); }),
         "params.alpha must not be negative."},
        {"capacity too long", 1, with([](Fields& f) { f.set("capacity", host::row({0.2, 0.2, 0.2, 0.2, 0.2})); }),
         "params.capacity has 5 entries; it holds P(K = 0) .. P(K = kmax) with kmax at most 3, the number of "
         "positions."},
        {"capacity not adding up", 1, with([](Fields& f) { f.set("capacity", host::row({0.5, 0.2})); }),
         "params.capacity adds up to 0.7; its values must add up to 1."},
        {"t0 NaN", 1, with([](Fields& f) { f.set("t0", host::scalar(NAN)); }), "params.t0 must be a finite real scalar."},
        {"sigma negative", 1, with([](Fields& f) { f.set("sigma", host::scalar(-2)); }),
         "params.sigma must not be negative."},
        {"mu negative", 1, with([](Fields& f) { f.set("mu", host::scalar(-2)); }), "params.mu must not be negative."},
        {"t0 beyond the model's times", 1, with([](Fields& f) { f.set("t0", host::scalar(-1e101)); }),
         "params.t0 is beyond the model's longest time, 1e100 ms."},
        {"sigma beyond the model's times", 1, with([](Fields& f) { f.set("sigma", host::scalar(1.3e161)); }),
         "params.sigma is beyond the model's longest time, 1e100 ms."},
        {"a condition twice", 1,
         [] {
             // Three otherwise valid sets labelled cue, none, cue. The message counts elements
             // from 1, as the host does, so the clash at indices 0 and 2 is reported as elements 1
             // and 3.
             std::vector<Fields> sets;
             for (const char* label : {"cue", "none", "cue"}) {
                 sets.push_back(fronttest::small_parameters());
                 sets.back().set("condition", host::text(label));
             }
             Call c;
             c.in.push_back(fronttest::trials_array(fronttest::small_condition_trials()));
             c.in.push_back(fronttest::struct_array(std::move(sets)));
             return c;
         },
         "params gives condition \"cue\" in elements 1 and 3; give each condition once."},
        {"conditions of two kmax", 1,
         [] {
             std::vector<Fields> sets;
             sets.push_back(fronttest::small_parameters());
             sets.back().set("condition", host::text("cue"));
             sets.push_back(fronttest::small_parameters());
             // Two entries adding up to 1 are a valid capacity with kmax 1, so this element would
             // pass by itself. It is refused for differing from the first, whose four entries mean
             // kmax 3.
             sets.back().set("condition", host::text("none")).set("capacity", host::row({0.5, 0.5}));
             Call c;
             c.in.push_back(fronttest::trials_array(fronttest::small_condition_trials()));
             c.in.push_back(fronttest::struct_array(std::move(sets)));
             return c;
         },
         "params(2).capacity has 2 entries, params(1).capacity 4; every condition needs the same kmax."},
        {"a condition without a label", 1,
         with([](Fields& f) { f.set("condition", host::doubles(0, 0, {})); }),
         "params.condition must be a non-empty string or a number, the label of a condition."},
        {"an unknown field beside condition", 1,
         with([](Fields& f) { f.set("condition", host::text("cue")).set("K", host::scalar(3)); }),
         "params has an unknown field \"K\"; its fields are condition, C, w, alpha, capacity, t0, sigma, mu."},
        {"mu logical", 1, with([](Fields& f) { f.set("mu", host::logicals(1, 1, {1})); }),
         "params.mu must be a finite real scalar."},
    };
    // The two unknown-field cases expect different lists: params with a condition has condition at
    // the head of its known fields, while plain params, as in the sigma_t0 case, does not.
    fronttest::check_messages(mexFunction, cases);
}

TEST(Qelloglik, AnImpossibleReportIsNamedInAWarning) {
    // With a fixed onset at 20 ms nothing is processed in the first trial's
    // 10 ms, yet two targets were reported there.
    Call c = call_with([](Fields& f) { f.set("t0", host::scalar(20)).set("sigma", host::scalar(0)); });
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    // An impossible trial is not an error: the call succeeds and returns -Inf, the log of
    // probability 0, and the explanation goes into a warning.
    EXPECT_EQ(host::values(r.outputs[0].get())[0], -INFINITY);
    ASSERT_EQ(r.warnings.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // text after the opening bracket is left unchecked, and is printed on failure.
    EXPECT_EQ(r.warnings[0].rfind("1 trial without probability under these parameters; the log-likelihood is -Inf (", 0), 0u)
        << r.warnings[0];
}

// Only capacity 3 carries the reports, so every reporting trial's
// probability is P(K = 3) times its probability at K = 3, and d log p / dx is
// the same for every P(K = 3) apart from the unreporting trial's share
// (about P(K = 3) itself). Near the smallest double, where 1 / p overflows,
// the gradient still holds those values: no infinity, no NaN.
TEST(Qelloglik, AReportCarriedByACapacityNearTheSmallestDouble) {
    // Returns the whole result of the call, not just the gradient. It uses EXPECT because ASSERT
    // returns without a value and would not compile in a lambda that returns one; callers
    // therefore assert ok themselves before reading outputs.
    auto gradient = [](double pk3) {
        // The entries are P(K = 0) to P(K = 3). For the tiny values 1 - pk3 rounds to exactly 1,
        // so the capacity still adds up to 1 and is accepted.
        Call c = call_with([&](Fields& f) { f.set("capacity", host::row({1 - pk3, 0, 0, pk3})); });
        host::CallResult r = host::call(mexFunction, 4, c.list());
        EXPECT_TRUE(r.ok) << r.error;
        return r;
    };
    // The reference run: 1e-9 is small enough for the unreporting trial's share to hardly matter,
    // yet far from the range where doubles lose digits.
    host::CallResult usual = gradient(1e-9);
    ASSERT_TRUE(usual.ok);
    // The last two are subnormal doubles, where n / p and the information
    // pass the doubles: they overflow to infinities, never to NaN. (The
    // probabilities there keep only a few digits, so the gradient is
    // compared at the first alone.)
    for (double pk3 : {1e-307, 1.8e-311, 1e-320}) {
        host::CallResult tiny = gradient(pk3);
        ASSERT_TRUE(tiny.ok);
        // The value stays finite even where 1 / p does not, because the logarithm grows slowly:
        // log(1e-320) is about -737.
        EXPECT_TRUE(std::isfinite(host::values(tiny.outputs[0].get())[0]));
        const std::vector<std::string> names = host::texts_of(tiny.outputs[3].get());
        const std::vector<double> a = host::values(tiny.outputs[1].get()), b = host::values(usual.outputs[1].get());
        ASSERT_EQ(a.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_FALSE(std::isnan(a[i])) << names[i] << " at P(K = 3) = " << pk3;
            // The NaN check above covers every entry, but two groups skip the comparison:
            // derivatives by the capacities, which themselves change with P(K = 3), and the
            // subnormal cases. The 1e-307 case is not below the limit, so it is compared.
            if (names[i].rfind("pK", 0) == 0 || pk3 < 1e-307) continue;
            // The relative part suits large derivatives; the absolute 1e-8 covers those near zero
            // and leaves room for the unreporting trial's share, of the order of 1e-9 in the
            // reference run.
            EXPECT_NEAR(a[i], b[i], 1e-6 * std::fabs(b[i]) + 1e-8) << names[i] << " at P(K = 3) = " << pk3;
        }
        for (double x : host::values(tiny.outputs[2].get())) EXPECT_FALSE(std::isnan(x)) << "at P(K = 3) = " << pk3;
    }
}

TEST(Qelloglik, FailedCreationsLeaveNothingBehind) {
    // All four outputs are requested so that every array the gateway makes is included. The cell
    // counts once and each name's string once more, which gives 16; a change in the number of
    // arrays created changes this figure.
    Call c = call_with([](Fields&) {});
    // Value, gradient, information and a cell of twelve names.
    EXPECT_EQ(fronttest::check_failed_creations(mexFunction, 4, c), 3 + 1 + 12);
}

}  // namespace
