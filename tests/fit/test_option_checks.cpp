// The one table of option checks every host reads its fit options through:
// each value refused up front with the message naming the option, the
// class of a value refused apart from its value, and the fitting library
// refusing the same values when its own callers set them, never rescaling
// or truncating them.
#include "fit_fixtures.h"
#include "option_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using qelfit::OptionValue;

// Builds option values of each class and feeds them to the checks by two routes: one at a time by
// name through set_fit_option, and as fields already set in FitOptions that fit_participants has
// to check itself. Both routes are held to exact messages, so a change of wording in the checks
// fails here. The small builders tag a value with its class, which lets the tables tell a wrong
// class from a wrong value. The last test stands apart and checks the sentences made from the
// inputs a core refused.
OptionValue text(const std::string& s) {
    OptionValue v;
    v.type = OptionValue::Class::text;
    v.text = s;
    return v;
}

// The truth value is stored as the number 1 or 0, so only the class tag tells logical(true) from
// number(1). That is why logical(true) is refused by type for capacity_model.
OptionValue logical(bool x) {
    OptionValue v;
    v.type = OptionValue::Class::logical;
    v.values = {x ? 1.0 : 0.0};
    return v;
}

OptionValue matrix(std::vector<double> x) {
    OptionValue v = qelfit::numbers_value(x);
    v.is_vector = false;
    return v;
}

OptionValue number(double x) { return qelfit::number_value(x); }

// Which exception a case expects: type for OptionTypeError, value for another
// std::invalid_argument. A kmax of 2.7 is a value refusal, while the text "200" for max_iterations
// is a type refusal.
enum class Refusal { value, type };

TEST(OptionChecks, EveryOptionIsCheckedWithAMessageNamingIt) {
    struct Case {
        const char* option;
        OptionValue value;
        Refusal refusal;
        const char* message;
    };
    const double nan = std::nan("");
    // Several cases break one rule only, so that the message shows which rule refused them. The
    // weights 0.5, 0.5, -0.25, 0.25 add up to 1 and number four, which leaves the negative entry;
    // 0.5, 0.5 adds up to 1 and fails on its length.
    const Case cases[] = {
        {"C", number(0), Refusal::value, "Option C must be positive."},
        {"C", number(INFINITY), Refusal::value, "Option C must be a finite real scalar."},
        {"C", text("40"), Refusal::type, "Option C must be a finite real scalar."},
        {"C", qelfit::numbers_value({40, 50}), Refusal::type, "Option C must be a finite real scalar."},
        {"alpha", number(-1), Refusal::value, "Option alpha must not be negative."},
        {"sigma", number(-1), Refusal::value, "Option sigma must not be negative."},
        {"mu", number(-1), Refusal::value, "Option mu must not be negative."},
        {"t0", number(nan), Refusal::value, "Option t0 must be a finite real scalar."},
        {"t0", number(-2e100), Refusal::value, "Option t0 is beyond the model's longest time, 1e100 ms."},
        {"tolerance", number(0), Refusal::value, "Option tolerance must be positive."},
        // No truthiness: true or false, or the numbers 0 and 1 exactly.
        {"equal_weights", text("no"), Refusal::type, "Option equal_weights must be true or false."},
        {"equal_weights", number(2), Refusal::value, "Option equal_weights must be true or false."},
        {"progress", text("yes"), Refusal::type, "Option progress must be true or false."},
        // No truncation, and kmax -1 is no default.
        {"kmax", number(2.7), Refusal::value, "Option kmax must be a whole number from 0 to 4."},
        {"kmax", number(-1), Refusal::value, "Option kmax must be a whole number from 0 to 4."},
        {"kmax", number(5), Refusal::value, "Option kmax must be a whole number from 0 to 4."},
        {"starts", number(1.5), Refusal::value, "Option starts must be a whole number from 1 to 1000."},
        {"seed", number(-1), Refusal::value, "Option seed must be a whole number from 0 to 4294967295."},
        {"seed", number(4294967296.0), Refusal::value, "Option seed must be a whole number from 0 to 4294967295."},
        {"threads", number(nan), Refusal::value, "Option threads must be a whole number from 0 to 1024."},
        {"max_iterations", text("200"), Refusal::type, "Option max_iterations must be a whole number from 1 to 1000000."},
        // No rescaling: weights and capacities add up to 1 or are refused.
        {"w", qelfit::numbers_value({0.3, 0.3, 0.3, 0.3}), Refusal::value,
         "Option w adds up to 1.2; its values must add up to 1."},
        {"w", qelfit::numbers_value({0.5, 0.5}), Refusal::value,
         "Option w has 2 entries; it needs 4, one weight per position."},
        {"w", qelfit::numbers_value({0.5, 0.5, -0.25, 0.25}), Refusal::value,
         "Option w must hold finite non-negative values adding up to 1."},
        {"w", matrix({0.25, 0.25, 0.25, 0.25}), Refusal::type, "Option w must be a real double vector."},
        {"capacity", qelfit::numbers_value({1, 1, 1, 1, 1}), Refusal::value,
         "Option capacity adds up to 5; its values must add up to 1."},
        {"capacity", qelfit::numbers_value({0.2, 0.2, 0.2, 0.2, 0.1, 0.1}), Refusal::value,
         "Option capacity has 6 entries; it holds P(K = 0) .. P(K = kmax) with kmax at most 4, the number of "
         "positions."},
        {"weight_groups", qelfit::numbers_value({1, 1.5, 2, 2}), Refusal::value,
         "Option weight_groups must be a vector of whole numbers from 1, one group per position."},
        {"weight_groups", text("1122"), Refusal::type,
         "Option weight_groups must be a vector of whole numbers from 1, one group per position."},
        {"capacity_model", text("One"), Refusal::value, "Option capacity_model must be 'free', 'one' or 'mean'."},
        {"capacity_model", logical(true), Refusal::type, "Option capacity_model must be 'free', 'one' or 'mean'."},
        {"sigma_t0", number(0), Refusal::value,
         "Unknown option \"sigma_t0\"; the options are C, w, equal_weights, weight_groups, alpha, capacity, "
         "capacity_model, t0, sigma, mu, per_condition, fixed_by_condition, kmax, starts, seed, threads, "
         "max_iterations, tolerance, min_trials_per_parameter, progress."},
    };
    for (const Case& c : cases) {
        qelfit::FitOptions o;
        try {
            // The 4 is the number of positions: it sets the length asked of w, the upper limit of
            // kmax and, through that, the longest capacity.
            qelfit::set_fit_option(o, c.option, c.value, 4);
            ADD_FAILURE() << c.option << " " << c.message << ": accepted";
        } catch (const qelfit::OptionTypeError& e) {
            // Handlers are tried in order, so the one for type errors has to come before the
            // general one, which would otherwise take any type error that is also an
            // std::invalid_argument.
            EXPECT_EQ(c.refusal, Refusal::type) << c.message;
            EXPECT_STREQ(e.what(), c.message);
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(c.refusal, Refusal::value) << c.message;
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(OptionChecks, GoodValuesAreTakenAsGivenAndEmptyOnesLeaveTheDefault) {
    qelfit::FitOptions o;
    // Starts as true so that the false expected below can only come from the number 0 written
    // through the pointer. This setting goes to the caller's flag, not to a field checked in o.
    bool progress = true;
    // The name is given in capitals and must still reach o.sigma; 0 is allowed here, whereas C and
    // tolerance refuse it.
    qelfit::set_fit_option(o, "SIGMA", number(0), 4, &progress);
    qelfit::set_fit_option(o, "equal_weights", logical(true), 4, &progress);
    qelfit::set_fit_option(o, "progress", number(0), 4, &progress);
    qelfit::set_fit_option(o, "kmax", number(3), 4, &progress);
    // The largest seed accepted, 2^32 - 1; one more is refused in the table above. It must arrive
    // unchanged from a double into the unsigned field.
    qelfit::set_fit_option(o, "seed", number(4294967295.0), 4, &progress);
    qelfit::set_fit_option(o, "capacity", qelfit::numbers_value({0.1, 0.2, 0.3, 0.4}), 4, &progress);
    qelfit::set_fit_option(o, "capacity_model", text(""), 4, &progress);
    // An empty vector counts as not given and leaves C unset, while a vector of two numbers is
    // refused as the wrong type.
    qelfit::set_fit_option(o, "C", qelfit::numbers_value({}), 4, &progress);
    EXPECT_EQ(o.sigma, 0.0);
    EXPECT_TRUE(o.equal_weights);
    EXPECT_FALSE(progress);
    EXPECT_EQ(o.kmax, 3);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(*o.capacity, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(o.capacity_model, qelfit::CapacityModel::free);
    EXPECT_FALSE(o.C);
    // Four capacity entries stand for P(K = 0) to P(K = 3), which agrees with kmax 3. With kmax 2
    // there would be three, so the same options are refused below although 2 is a valid kmax by
    // itself. Only the check of pairs can see this.
    EXPECT_NO_THROW(qelfit::check_fit_option_pairs(o));
    o.kmax = 2;
    EXPECT_THROW(qelfit::check_fit_option_pairs(o), std::invalid_argument);
}

// Values the library's own callers set in FitOptions are refused by the fit
// with the same words, for every participant alike.
TEST(OptionChecks, TheFitRefusesTheSameValues) {
    qelfit::Trials t = fittest::design({"TTTT", "TDTD"}, {20, 60}, 3, true);
    fittest::scramble_reports(t, 7);
    struct Case {
        // Writes the fields directly, past set_fit_option, so the refusal has to come from the
        // fit.
        std::function<void(qelfit::FitOptions&)> change;
        const char* message;
    };
    // The weights 1, 1, 1, 1 are refused for their sum of 4, not scaled to 0.25 each. Six
    // capacities of 1/6 do add up to 1 and are refused for their number.
    const Case cases[] = {
        {[](qelfit::FitOptions& o) { o.C = 0; }, "Option C must be positive."},
        {[](qelfit::FitOptions& o) { o.sigma = -1; }, "Option sigma must not be negative."},
        {[](qelfit::FitOptions& o) { o.t0 = std::nan(""); }, "Option t0 must be a finite real scalar."},
        {[](qelfit::FitOptions& o) { o.w = std::vector<double>{1, 1, 1, 1}; },
         "Option w adds up to 4; its values must add up to 1."},
        {[](qelfit::FitOptions& o) { o.capacity = std::vector<double>(6, 1.0 / 6); },
         "Option capacity has 6 entries; it holds P(K = 0) .. P(K = kmax) with kmax at most 4, the number of "
         "positions."},
        {[](qelfit::FitOptions& o) { o.kmax = -2; }, "Option kmax must be a whole number from 0 to 4."},
        {[](qelfit::FitOptions& o) { o.starts = 0; }, "Option starts must be a whole number from 1 to 1000."},
        {[](qelfit::FitOptions& o) {
             // The trials are given no conditions here, yet the expected error is the negative
             // alpha: values are checked before the options are held against the trials.
             o.per_condition = {"C"};
             o.fixed_by_condition["cue"].alpha = -1;
         },
         "Option fixed_by_condition[\"cue\"].alpha must not be negative."},
    };
    for (const Case& c : cases) {
        qelfit::FitOptions o;
        c.change(o);
        // Refused once, as a value out of its range, whoever's fit it is.
        try {
            qelfit::fit_participants(t, o);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const qelfit::OptionValueError& e) {
            // Only OptionValueError is caught, so a refusal of another class escapes the loop and
            // fails the test.
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_STREQ(qelfit::error_kind_of(e)->identifier, "qel:value");
        }
    }
}

}  // namespace

// What Python and R say where a plug-in's core refused its inputs: the
// first thing wrong, in the host's indices.
TEST(OptionChecks, InputsACoreRefusedAreNamed) {
    // The general sentence is recognised with or without a function name in brackets. A message
    // that already says what is wrong is not taken for one.
    EXPECT_TRUE(qelfit::is_core_refusal("libqel core returned an error."));
    EXPECT_TRUE(qelfit::is_core_refusal("libqel (prob_PR) returned an error."));
    EXPECT_FALSE(qelfit::is_core_refusal("x must be smaller than the number of display elements."));
    // NaN stands for an nDenc or xd that was not given, and the checks on it are then passed over.
    const double none = std::nan("");
    struct Case {
        // The numbers are, in order, the lengths of v, R, T and D, then nDenc and xd.
        qelfit::RefusedInputs in;
        // The host's first index, 0 or 1. With three distractors xd runs from 0 to 2 or from 1 to
        // 3, so an xd of 3 is refused only under the first.
        int first;
        std::string message;
    } cases[] = {
        {{6, 4, 3, 3, none, none}, 0,
         "R lists 4 reported elements but T only 3 targets; the reported elements are among the targets."},
        {{6, 1, 3, 2, none, none}, 0,
         "T and D list 5 elements together but v has 6; every element of the display is a target or a distractor."},
        {{3, 0, 3, 0, 1, none}, 0, "D is empty; the distractors' encoding needs at least one distractor."},
        {{6, 1, 3, 3, 4, 0}, 1, "nDenc is 4, more than the 3 distractors D lists."},
        {{6, 1, 3, 3, 1, 3}, 0, "xd is 3; it indexes D, from 0 to 2."},
        {{6, 1, 3, 3, 1, 4}, 1, "xd is 4; it indexes D, from 1 to 3."},
        {{6, 1, 3, 3, 1, 3.5}, 1, "the inputs give no probability the model defines."},
    };
    // Only the first fault is named: in the fourth case xd 0 is also below the first index 1, but
    // the message speaks of nDenc. An xd of 3.5 is no whole index and gets the general sentence
    // instead of the range.
    for (const Case& c : cases) EXPECT_EQ(qelfit::core_refusal(c.in, c.first), c.message);
}
