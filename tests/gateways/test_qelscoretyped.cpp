// qelscoretyped through the host layer: typed letters scored into display
// and reported fields beside the counts set aside; each bad input its
// message, with nothing left behind.
#include "front_end_inputs.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fronttest::Call;
using host::Array;

namespace {

// Scores typed letters through the gateway and checks both the returned struct and the refusals.
// This helper packs the shown strings, target lists and typed strings as three cell arrays in that
// order, which the gateway reads by position. The first test hands such calls to the entry point
// and reads named fields from the single output. The second alters a call in one respect and
// compares the message.
Call score_call(std::vector<std::string> shown, std::vector<std::string> targets, std::vector<std::string> typed,
                const char* code = nullptr) {
    Call c;
    c.in.push_back(host::texts(shown));
    c.in.push_back(host::texts(targets));
    c.in.push_back(host::texts(typed));
    // A null code adds neither the option name nor its value, so the call has three inputs and the
    // targets are read as position lists such as "1 3".
    if (code) {
        c.in.push_back(host::text("target_code"));
        c.in.push_back(host::text(code));
    }
    return c;
}

TEST(Qelscoretyped, TypedLettersGiveTrialFields) {
    Call c = score_call({"KXBRMF", "KXBRMF"}, {"RBRBRB", "RBRBRB"}, {"kbm", "KZXKB"}, "R");
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    const mxArray* s = r.outputs[0].get();
    EXPECT_EQ(host::field_names(s), (std::vector<std::string>{"display", "reported", "intrusions",
                                                              "distractor_reports", "repeats"}));
    EXPECT_EQ(host::texts_of(host::field(s, "display")), (std::vector<std::string>{"TDTDTD", "TDTDTD"}));
    // Values run down the trials first, then across positions, so each pair holds trials 1 and 2
    // at one position. The fifth pair is 1, 0: "kbm" reaches the M at position 5, while "KZXKB"
    // reaches only K and B.
    EXPECT_EQ(host::logical_values(host::field(s, "reported")),
              (std::vector<int>{1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0}));
    // In trial 2, Z is not shown, X is a distractor at position 2 and the second K is a repeat,
    // giving one count in each field.
    EXPECT_EQ(host::values(host::field(s, "intrusions")), (std::vector<double>{0, 1}));
    EXPECT_EQ(host::values(host::field(s, "distractor_reports")), (std::vector<double>{0, 1}));
    EXPECT_EQ(host::values(host::field(s, "repeats")), (std::vector<double>{0, 1}));
    Call positions = score_call({"ABC"}, {"1 3"}, {"c-b"});
    host::CallResult p = host::call(mexFunction, 1, positions.list());
    ASSERT_TRUE(p.ok) << p.error;
    // C is the target at position 3; B is shown at position 2, which is not in "1 3", so it stays
    // unmarked.
    EXPECT_EQ(host::logical_values(host::field(p.outputs[0].get(), "reported")), (std::vector<int>{0, 0, 1}));
}

// Trial numbers in the messages start at 1: in the ambiguous case the first trial is acceptable,
// and the second fails because A stands at two targets.
TEST(Qelscoretyped, MessagesNameTheTrial) {
    const std::vector<fronttest::MessageCase> cases = {
        {"two inputs", 1, [] { Call c = score_call({"A"}, {"1"}, {"A"}); c.in.pop_back(); return c; },
         "Three input arguments required: shown, targets and typed, then 'target_code' and its value."},
        {"typed as a number", 1,
         [] { Call c = score_call({"A"}, {"1"}, {"A"}); c.in[2] = host::scalar(1); return c; },
         "typed must be a cell array of strings, one per trial."},
        {"a long code", 1, [] { return score_call({"A"}, {"R"}, {"A"}, "RB"); },
         "Option target_code must be one character."},
        {"too few typed", 1, [] { return score_call({"A", "B"}, {"1", "1"}, {"A"}); },
         "typed reports: 2 shown, 2 targets, 1 typed; every trial needs one of each"},
        {"a letter at two targets", 1, [] { return score_call({"ABC", "ABA"}, {"RRB", "RRR"}, {"A", "a"}, "R"); },
         "trial 2: typed \"a\": 'a' is shown at positions 1 and 3 (targets); which of them was reported cannot be "
         "told"},
        {"a code of another length", 1, [] { return score_call({"ABC"}, {"RB"}, {"A"}, "R"); },
         "trial 1: targets \"RB\" has 2 positions, but shown \"ABC\" has 3"},
    };
    fronttest::check_messages(mexFunction, cases);
}

}  // namespace
