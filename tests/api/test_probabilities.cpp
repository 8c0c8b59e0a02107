// The probabilities' API on its own, without a host: a table of spoiled
// arguments and the plug-in's message each must bring (the first check
// that fails, in the plug-ins' order), the refusals the model itself makes
// when a call is evaluated, and good calls against the model object.
#include "probabilities.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qelapi::Probability;
using qelapi::Value;
using qelapi::ValueClass;

// Good arguments for every probability over a display of four elements:
// targets 0 and 1 (1 reported), distractors 2 and 3.
struct Good {
    // Element indices start at 0 and are held as doubles, so a case can also try 0.5 or -1. K is
    // cumulative: its entries lie between 0 and 1 and never step down. The cases break one or more
    // of these rules on purpose.
    std::vector<double> tau{60}, v{0.03, 0.05, 0.02, 0.04}, K{0.05, 0.2, 0.5, 0.8, 1}, x{0}, R{1}, T{0, 1},
        D{2, 3}, sigma_t0{10}, nDenc{1}, xd{0};
    // Storage for an int32 argument. It sits in Good so that the numbers outlive the spoil
    // function that sets a pointer to them.
    std::vector<std::int32_t> ints;

    // A 1 x n argument over one of the vectors. The length is read here, once, so a vector resized
    // later needs a new Value.
    static Value row(const std::vector<double>& values) { return qelapi::doubles(1, values.size(), values.data()); }
    // Builds the whole set from the vectors as they are now. Only v is a column (4 x 1);
    // everything else is a row, scalars being 1 x 1. Call it after changing a field's length, not
    // before.
    qelapi::Arguments arguments() const {
        qelapi::Arguments a;
        a.tau = row(tau);
        a.v = qelapi::doubles(v.size(), 1, v.data());
        a.K = row(K);
        a.x = row(x);
        a.R = row(R);
        a.T = row(T);
        a.D = row(D);
        a.sigma_t0 = row(sigma_t0);
        a.nDenc = row(nDenc);
        a.xd = row(xd);
        return a;
    }
};

// An argument with a class and a shape but no values set, enough for cases that are refused on
// class alone. A case that needs values has to set the pointer itself, as the int32 one does.
Value of_class(ValueClass kind, std::size_t rows = 1, std::size_t columns = 1) {
    Value a;
    a.kind = kind;
    a.rows = rows;
    a.columns = columns;
    return a;
}

// One row of the table: how to spoil the good arguments, which probability to ask for, with or
// without derivatives, and the refusal expected.
struct Case {
    const char* what;
    Probability probability;
    bool derivatives;
    // Spoils the good arguments: changes their storage, or replaces an
    // argument outright (run twice, so it must do the same each time).
    std::function<void(Good&, qelapi::Arguments&)> spoil;
    // A null message means that the call must be accepted and evaluated.
    const char* message;
};

// Checks made while the call is built and refusals made while it is evaluated come back the same
// way, since both steps share one try block. An exception other than a Refusal is not caught here
// and fails the test.
std::string refusal_of(const Case& c) {
    Good good;
    qelapi::Arguments a = good.arguments();
    // This first run matters for what it does to the vectors in `good`; any argument it replaces
    // in `a` is discarded by the rebuild that follows.
    c.spoil(good, a);
    // Values over the changed storage, then the arguments replaced again.
    a = good.arguments();
    // Puts back replaced arguments: "R as a matrix" sets four values, the rebuild describes them
    // as 1 x 4, and this run makes them 2 x 2 again. The vectors must keep the length they got in
    // the first run, because `a` already holds their sizes and addresses.
    c.spoil(good, a);
    try {
        qelapi::CheckedCall call(c.probability, a, c.derivatives);
        double p = 0;
        // Only the probability is requested, at the exposure the call was built with.
        qelapi::Outputs out;
        out.p = &p;
        call.evaluate(call.tau(), out);
    } catch (const qelapi::Refusal& refusal) {
        return refusal.what();
    }
    return "(no refusal)";
}

constexpr Probability kEnc = Probability::encoding;
constexpr Probability kWho = Probability::whole_report;
constexpr Probability kPar = Probability::partial_report;
constexpr Probability kSets = Probability::distractor_sets;
constexpr Probability kDpenc = Probability::distractor_encoding;

TEST(Probabilities, RefusalsCarryThePluginsMessagesInTheirOrder) {
    using A = qelapi::Arguments;
    // Some rows spoil two things at once to pin the order of the checks: with R = {1, 1} and
    // sigma_t0 = -1, the repeated element must be reported and not the negative sigma_t0. The rows
    // of 27 and 28 rates stand on either side of a limit.
    const std::vector<Case> cases = {
        // The exposure, then the rates, come first for every probability.
        {"text tau", kWho, false, [](Good&, A& a) { a.tau = of_class(ValueClass::not_numeric); },
         "tau must be a real number."},
        {"empty tau before bad v", kPar, false,
         [](Good&, A& a) { a.tau = qelapi::doubles(0, 0, nullptr); a.v = of_class(ValueClass::not_real, 4, 1); },
         "tau must be a real number."},
        {"row v", kEnc, false, [](Good& g, A& a) { a.v = Good::row(g.v); }, "v must be a column vector."},
        {"complex v", kSets, false, [](Good&, A& a) { a.v = of_class(ValueClass::not_real, 4, 1); },
         "v must be a real double column vector."},
        // Each probability's own arguments, in the plug-in's order.
        {"x past the display", kEnc, false, [](Good& g, A&) { g.x = {4}; },
         "x must be smaller than the number of display elements."},
        {"x of -1", kEnc, false, [](Good& g, A&) { g.x = {-1}; }, "x must be a non-negative number."},
        {"R as a matrix", kWho, false, [](Good& g, A& a) { g.R = {0, 1, 2, 3}; a.R = qelapi::doubles(2, 2, g.R.data()); },
         "R can not be a matrix."},
        {"R longer than v", kWho, false, [](Good& g, A&) { g.R = {0, 1, 2, 3, 0}; },
         "The number of elements in R cannot exceed the number of elements in v."},
        {"R of half an element", kPar, false, [](Good& g, A&) { g.R = {0.5}; },
         "Every element of R must be a whole number."},
        {"T past the display", kPar, false, [](Good& g, A&) { g.T = {0, 4}; },
         "Every element of T must be smaller than the number of display in v."},
        {"negative D", kSets, false, [](Good& g, A&) { g.D = {-1, 3}; }, "Every element of D must not be negative."},
        {"text D", kDpenc, false, [](Good&, A& a) { a.D = of_class(ValueClass::not_numeric, 1, 2); },
         "D must be an int32 or a real double vector of element indices."},
        {"negative int32 R", kWho, false,
         [](Good& g, A& a) {
             // Assigned and not appended, so that both runs leave exactly one number.
             g.ints = {-2};
             a.R = of_class(ValueClass::real_int32);
             // of_class leaves the pointer unset, and the check for negative elements has to read
             // the -2.
             a.R.ints = g.ints.data();
         },
         "Every element of R must not be negative."},
        {"R twice before a bad sigma_t0", kWho, false,
         [](Good& g, A&) { g.R = {1, 1}; g.sigma_t0 = {-1}; }, "R must not list an element twice."},
        {"negative sigma_t0", kPar, false, [](Good& g, A&) { g.sigma_t0 = {-1}; }, "sigma_t0 must not be negative."},
        {"logical nDenc", kSets, false, [](Good&, A& a) { a.nDenc = of_class(ValueClass::not_numeric); },
         "nDenc must be a real number."},
        {"xd of NaN", kDpenc, false, [](Good& g, A&) { g.xd = {NAN}; }, "xd must be a non-negative number."},
        {"K a scalar", kEnc, false, [](Good& g, A&) { g.K = {0.5}; }, "K must be a vector."},
        {"K as text", kPar, false, [](Good&, A& a) { a.K = of_class(ValueClass::not_numeric, 1, 5); },
         "K must be a real double vector."},
        // Inputs outside the model.
        {"tau of two", kEnc, false, [](Good& g, A&) { g.tau = {1, 2}; }, "tau must be a scalar."},
        {"sigma_t0 of two", kDpenc, false, [](Good& g, A&) { g.sigma_t0 = {1, 2}; }, "sigma_t0 must be a scalar."},
        {"xd of two", kDpenc, false, [](Good& g, A&) { g.xd = {0, 0}; }, "xd must be a scalar."},
        {"infinite rate", kWho, false, [](Good& g, A&) { g.v[2] = INFINITY; },
         "v must hold rates that are finite and not negative."},
        {"T and D overlap", kPar, false, [](Good& g, A&) { g.D = {1, 3}; }, "T and D must not share an element."},
        {"R outside T", kSets, false, [](Good& g, A&) { g.R = {2}; g.D = {3}; },
         "Every element of R must also be in T."},
        {"T twice", kDpenc, false, [](Good& g, A&) { g.T = {0, 0}; }, "T must not list an element twice."},
        {"R and nDenc beyond v", kSets, false, [](Good& g, A&) { g.R = {0, 1, 2}; g.nDenc = {2.5}; },
         "The number of elements in R plus nDenc cannot exceed the number of elements in v."},
        {"R and one distractor beyond v", kDpenc, false,
         [](Good& g, A&) { g.R = {0, 1, 2, 3}; g.T = {0, 1, 2}; g.D = {3}; g.nDenc = {0}; },
         "The number of elements in R plus max(nDenc, 1) cannot exceed the number of elements in v."},
        {"27 rates", kEnc, false, [](Good& g, A&) { g.v.assign(27, 0.01); g.K.assign(27, 1); }, nullptr},
        {"28 rates", kEnc, false, [](Good& g, A&) { g.v.assign(28, 0.01); g.K.assign(28, 1); },
         "v must have at most 23 elements when derivatives are requested, 27 for the probability alone."},
        {"23 in R with derivatives", kWho, true,
         [](Good& g, A&) {
             // For whole report the limit at stake is on R, not on v: 30 rates leave room for 23
             // reported elements, one more than the 22 allowed with derivatives.
             g.v.assign(30, 0.01);
             // Without the clear, the 1 already in R would stay in front, giving 24 entries with 1
             // listed twice, and the second run would append 23 more.
             g.R.clear();
             for (int i = 0; i < 23; ++i) g.R.push_back(i);
             g.K.assign(30, 1);
         },
         "R must have at most 22 elements when derivatives are requested, 26 for the probability alone."},
        {"2001 rates", kWho, false, [](Good& g, A&) { g.v.assign(2001, 0.01); }, "v must have at most 2000 elements."},
        // The capacities the call reads.
        {"K too short", kPar, false, [](Good& g, A&) { g.K = {0.05, 0.2, 0.5}; }, "K must have at least 4 elements."},
        {"K of one needed", kSets, false, [](Good& g, A&) { g.R.clear(); g.nDenc = {0}; g.K = {}; },
         "K must have at least 1 element."},
        {"K above 1", kWho, false, [](Good& g, A&) { g.K = {0.05, 1.5}; }, "K must hold probabilities between 0 and 1."},
        {"K stepping down", kDpenc, false, [](Good& g, A&) { g.K = {0.05, 0.5, 0.2}; },
         "K must be cumulative: its entries must not decrease."},
        // What the model refuses when the call is evaluated.
        {"more reported than targets", kPar, false, [](Good& g, A&) { g.R = {0, 1, 2}; },
         "libqel (prob_PR) returned an error."},
        {"xd past the end of D", kDpenc, false, [](Good& g, A&) { g.xd = {2}; }, "libqel core returned an error."},
        {"no distractors", kDpenc, false, [](Good& g, A&) { g.T = {0, 1, 2, 3}; g.D.clear(); },
         "libqel core returned an error."},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share the one expectation below.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal_of(c), c.message ? c.message : "(no refusal)");
    }
}

// The model object called as the plug-ins call it, for comparison.
double model_whole_report(const Good& g, double tau, std::vector<double>& gradient) {
    // Local copies, because the model is given plain pointers to non-const data. It reads the
    // rates through the linked addresses when it evaluates, so v must stay in place and is
    // declared before the model.
    std::vector<double> v = g.v;
    std::vector<double> K = g.K;
    std::vector<int> R(g.R.begin(), g.R.end());
    tQEL model(static_cast<int>(v.size()), 1, 1, g.sigma_t0[0]);
    for (int i = 0; i < static_cast<int>(v.size()); ++i) model.link_v_x_i(i, 0, &v[static_cast<std::size_t>(i)]);
    double p = model.prob_WR_tau_I_fast(R.data(), static_cast<int>(R.size()), tau, K.data(), true);
    // copy_gradient receives only an address, so the room for one entry per rate has to exist
    // first. The copy comes after the evaluation that fills the gradient.
    gradient.resize(v.size());
    model.copy_gradient(gradient.data());
    return p;
}

// One checked call, built at tau 60, is reused for three other exposures, while the comparison
// makes a new model for each. Results left over from an earlier exposure would therefore show as a
// difference.
TEST(Probabilities, ACheckedCallEvaluatesAnyExposureAsTheModelDoes) {
    Good good;
    // Set before arguments() is called, which fixes the length of R at two.
    good.R = {0, 2};
    const qelapi::Arguments a = good.arguments();
    qelapi::CheckedCall call(kWho, a, true);
    ASSERT_EQ(call.display_size(), 4);
    EXPECT_EQ(call.tau(), 60);
    const std::vector<qelapi::Shape> shapes = qelapi::output_shapes(kWho, 4);
    ASSERT_EQ(shapes.size(), 6u);
    // 4 x 4 values for a display of four elements.
    EXPECT_EQ(shapes[2].rows * shapes[2].columns, 16u);
    for (double tau : {0.0, 35.0, 200.0}) {
        std::vector<std::vector<double>> slots;
        std::vector<double*> starts;
        // Zeroed buffers for each exposure, sized from the shapes: outputs_into is given addresses
        // and their number, but no buffer lengths.
        for (const qelapi::Shape& s : shapes) slots.emplace_back(s.rows * s.columns, 0.0);
        for (std::vector<double>& s : slots) starts.push_back(s.data());
        call.evaluate(tau, qelapi::outputs_into(kWho, starts.data(), starts.size()));
        std::vector<double> gradient;
        const double p = model_whole_report(good, tau, gradient);
        // Exact equality, with no tolerance: the checked call has to give the very numbers of the
        // direct one. Slot 0 is the probability and slot 1 the rate gradient, whose length is
        // compared too.
        EXPECT_EQ(slots[0][0], p) << "tau " << tau;
        EXPECT_EQ(slots[1], gradient) << "tau " << tau;
    }
}

// An excess of rounding size is accepted, whereas the table above has a K of 1.5 refused. The
// caller's vector has to stay as it was, and the result has to be that of a K ending in exactly 1.
TEST(Probabilities, CapacitiesARoundingOutsideAreClampedInACopy) {
    Good good;
    // A cumulative sum that ends a rounding above 1 and steps down by one.
    good.K = {0.05, 0.2, 0.5, 0.8, 1 + 4e-16};
    // Taken before the call, so that a clamp written in place, turning the last entry into 1,
    // would be noticed.
    const std::vector<double> given = good.K;
    const qelapi::Arguments a = good.arguments();
    qelapi::CheckedCall call(kPar, a, false);
    double clamped = 0;
    qelapi::Outputs out;
    out.p = &clamped;
    call.evaluate(60, out);
    EXPECT_EQ(good.K, given) << "the caller's capacities were written";

    Good exact;
    exact.K = {0.05, 0.2, 0.5, 0.8, 1};
    const qelapi::Arguments b = exact.arguments();
    double p = 0;
    // `out` is reused and has to be pointed at p; otherwise the second result would overwrite
    // `clamped` and p would stay 0.
    out.p = &p;
    qelapi::CheckedCall(kPar, b, false).evaluate(60, out);
    EXPECT_EQ(clamped, p);
}

TEST(Probabilities, EveryPluginNameHasItsProbabilityAndArgumentOrder) {
    // The expected number of inputs is what qel_call_plugin demands of its argument list, and the
    // number of outputs is the most it lets a caller ask for.
    const struct {
        const char* name;
        Probability probability;
        std::size_t inputs;
        std::size_t outputs;
    } plugins[] = {{"qelcorepenc", kEnc, 5, 6},
                   {"qelcorepwho", kWho, 5, 6},
                   {"qelcoreppar", kPar, 7, 6},
                   {"qelcorexrddist", kSets, 8, 3},
                   {"qelcorexrdpenc", kDpenc, 9, 3}};
    for (const auto& plugin : plugins) {
        SCOPED_TRACE(plugin.name);
        Probability found;
        // An assertion and not an expectation, because `found` has no initial value and the lines
        // below read it.
        ASSERT_TRUE(qelapi::probability_named(plugin.name, found));
        EXPECT_EQ(found, plugin.probability);
        EXPECT_EQ(qelapi::argument_order(found).size(), plugin.inputs);
        EXPECT_EQ(qelapi::output_shapes(found, 3).size(), plugin.outputs);
    }
    Probability unused;
    // An unknown name gives false here, while probability_of throws for one.
    EXPECT_FALSE(qelapi::probability_named("qelfit", unused));
}

}  // namespace

namespace {

// An input as Python and R describe it: each kind to its class, and a
// description that cannot hold refused, in both hosts alike.
TEST(Probabilities, DescribedInputsAreReadOrRefused) {
    const double values[] = {1, 2, 3, 4, 5, 6};
    const Value v = qelapi::described_value("double", 2, 3, values, 6);
    EXPECT_EQ(v.kind, ValueClass::real_double);
    // Compares addresses, not contents: the Value points at the caller's array, which must outlive
    // it. This is why make_input keeps its vectors in `held`.
    EXPECT_EQ(v.doubles, values);
    EXPECT_EQ(v.count(), 6u);
    // Kinds other than "double" come without values, just as make_input passes them; the class
    // alone lets the later checks refuse them.
    EXPECT_EQ(qelapi::described_value("complex", 1, 1, nullptr, 0).kind, ValueClass::not_real);
    EXPECT_EQ(qelapi::described_value("logical", 1, 1, nullptr, 0).kind, ValueClass::not_numeric);
    EXPECT_EQ(qelapi::described_value("other", 1, 1, nullptr, 0).kind, ValueClass::not_numeric);
    // A 2 x 3 shape needs 6 values, not 5. In the second row the number of elements, SIZE_MAX - 3,
    // still fits a size_t, but their size in bytes would not; its count of 0 does not match
    // either, so the size has to be checked first.
    const struct {
        const char* kind;
        std::size_t rows, columns, count;
        const char* message;
    } refused[] = {
        {"double", 2, 3, 5, "an input's values do not match its shape"},
        {"double", SIZE_MAX / 4, 4, 0, "input too large"},
        {"string", 1, 1, 0, "unknown input kind string"},
    };
    for (const auto& r : refused) {
        try {
            // Has to throw; if it returns, the next line records the failure and the loop goes on
            // to the next row.
            qelapi::described_value(r.kind, r.rows, r.columns, values, r.count);
            ADD_FAILURE() << "accepted " << r.kind;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    EXPECT_THROW(qelapi::probability_of("qelcorenone"), std::invalid_argument);
    EXPECT_EQ(qelapi::probability_of("qelcorepwho"), Probability::whole_report);
}

}  // namespace
