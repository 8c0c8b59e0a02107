// qelsimulate through the host layer: the library's draws for the same
// design, parameters and seed, reproducible, in the standard trials struct;
// a design needs no reported field; the seed's messages.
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

// Checks that the simulation gateway returns the same draws as a direct library call with equal
// design, parameters and seed. This function builds the design both sides start from, and the call
// helper converts it into the gateway's three inputs. The library keeps reports as one bit mask
// per trial while the gateway returns a logical matrix, so the tests unpack the masks before
// comparing. Later tests cover refused inputs and creations that fail inside the host.
qelfit::Trials design() {
    qelfit::Trials t;
    t.positions = 3;
    for (int i = 0; i < 60; ++i) {
        t.participant.push_back(i < 30 ? "a" : "b");
        // Exposures run from 10 to 65 in steps of 5 and repeat every 12 trials. Since 12 is a
        // multiple of 2 and 3, masking and display repeat with them; trial 13 differs from trial 1
        // in nothing but position in the list.
        t.exposure.push_back(10.0 + 5 * (i % 12));
        t.masked.push_back(static_cast<char>(i % 2));
        t.display.push_back(i % 3 == 0 ? "TDT" : "TTT");
        t.reported.push_back(0);
    }
    return t;
}

// The reported column is optional in a design, so the flag lets the tests send the same design
// with and without it.
Call simulate_call(bool with_reported, Array seed) {
    Call c;
    c.in.push_back(fronttest::trials_array(design(), with_reported));
    c.in.push_back(fronttest::small_parameters().build());
    c.in.push_back(std::move(seed));
    return c;
}

std::vector<int> reported_of(const host::CallResult& r) {
    // A fatal assertion cannot be used in a function that returns a value. The check therefore
    // records the failure and the next line returns an empty vector instead of reading an output
    // that may not exist.
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? host::logical_values(host::field(r.outputs[0].get(), "reported")) : std::vector<int>{};
}

TEST(Qelsimulate, EachConditionUnderItsOwnParametersKeepingTheColumn) {
    qelfit::Trials d = design();
    // Conditions alternate, 30 trials each, so using one parameter set throughout or swapping the
    // two would be likely to change the draws.
    for (size_t i = 0; i < d.size(); ++i) d.condition.push_back(i % 2 ? "none" : "cue");
    const qelfit::Trials expected = qelfit::simulate(d, fronttest::small_condition_parameters(), 5);
    Call c;
    c.in.push_back(fronttest::trials_array(d, false));
    c.in.push_back(fronttest::condition_parameters_array());
    c.in.push_back(host::scalar(5));
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(host::texts_of(host::field(r.outputs[0].get(), "condition")), d.condition);
    std::vector<int> reported;
    // Positions form the outer loop because the gateway's matrix is stored column by column. The
    // shift binds before the mask: a trial value of 5 gives 1, 0, 1 for positions 0, 1 and 2.
    for (size_t p = 0; p < 3; ++p)
        for (size_t i = 0; i < d.size(); ++i) reported.push_back(expected.reported[i] >> p & 1u);
    EXPECT_EQ(reported_of(r), reported);
}

TEST(Qelsimulate, TheLibrarysDrawsForTheSeed) {
    const qelfit::Trials expected = qelfit::simulate(design(), fronttest::small_library_parameters(), 123);
    Call c = simulate_call(false, host::scalar(123));
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    const mxArray* t = r.outputs[0].get();
    EXPECT_EQ(host::field_names(t),
              (std::vector<std::string>{"participant", "exposure", "masked", "display", "reported"}));
    EXPECT_EQ(host::texts_of(host::field(t, "participant")), expected.participant);
    EXPECT_EQ(host::values(host::field(t, "exposure")), expected.exposure);
    EXPECT_EQ(host::texts_of(host::field(t, "display")), expected.display);
    const std::vector<int> reported = reported_of(r);
    // The size must hold before the loop below indexes up to 59 + 2 * 60 = 179.
    ASSERT_EQ(reported.size(), 60u * 3);
    int any = 0;
    for (size_t i = 0; i < 60; ++i)
        for (size_t p = 0; p < 3; ++p) {
            EXPECT_EQ(reported[i + p * 60], static_cast<int>(expected.reported[i] >> p & 1u)) << i << ", " << p;
            any += reported[i + p * 60];
        }
    // Guards against an empty comparison: the design's own reports are all zero, so two all-zero
    // results would also match.
    EXPECT_GT(any, 0);

    // A design with a reported field: it is replaced, and the draws are the same.
    Call with_reports = simulate_call(true, host::scalar(123));
    EXPECT_EQ(reported_of(host::call(mexFunction, 1, with_reports.list())), reported);
    Call other_seed = simulate_call(false, host::scalar(124));
    EXPECT_NE(reported_of(host::call(mexFunction, 1, other_seed.list())), reported);
}

TEST(Qelsimulate, Messages) {
    const std::vector<fronttest::MessageCase> cases = {
        {"two inputs", 1, [] { Call c = simulate_call(false, host::scalar(1)); c.in.pop_back(); return c; },
         "Three input arguments required: design, params and seed."},
        {"two outputs", 2, [] { return simulate_call(false, host::scalar(1)); }, "Max 1 output argument."},
        {"design without exposure", 1,
         [] {
             // Replacing the whole design with a struct holding only a display leaves exposure as
             // the missing required field.
             Call c = simulate_call(false, host::scalar(1));
             fronttest::Fields f;
             f.set("display", host::texts({"TTT"}));
             c.in[0] = f.build();
             return c;
         },
         "design has no field \"exposure\"; it needs exposure and display."},
        {"negative seed", 1, [] { return simulate_call(false, host::scalar(-1)); },
         "seed must be a whole number from 0 to 9007199254740992."},
        {"fractional seed", 1, [] { return simulate_call(false, host::scalar(0.5)); },
         "seed must be a whole number from 0 to 9007199254740992."},
        {"seed as text", 1, [] { return simulate_call(false, host::text("1")); },
         "seed must be a whole number from 0 to 9007199254740992."},
        {"params for other positions", 1,
         [] {
             // The design has three positions, so two weights are valid numbers but the wrong
             // count.
             Call c = simulate_call(false, host::scalar(1));
             fronttest::Fields p = fronttest::small_parameters();
             p.set("w", host::row({0.5, 0.5}));
             c.in[1] = p.build();
             return c;
         },
         "params.w has 2 entries; it needs 3, one weight per position."},
    };
    fronttest::check_messages(mexFunction, cases);
}

TEST(Qelsimulate, FailedCreationsLeaveNothingBehind) {
    // The design carries no condition column, which would add creations to the total. Participant
    // and display supply the 120 strings, so the expected total is 126.
    Call c = simulate_call(false, host::scalar(5));
    // The struct, its five fields and two cells of 60 strings.
    EXPECT_EQ(fronttest::check_failed_creations(mexFunction, 1, c), 1 + 5 + 120);
}

}  // namespace
