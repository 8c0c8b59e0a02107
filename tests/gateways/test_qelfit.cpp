// qelfit through the host layer: one struct per participant holding what
// the library's fit gives for the same trials and options, options as
// name/value pairs or a struct, a failed participant beside a good one, and
// the option messages.
#include "fit_fixtures.h"
#include "front_end_inputs.h"
#include "host_layer.h"
#include "model_fit.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using fronttest::Call;
using fronttest::Fields;
using host::Array;

namespace {

// Parameters the test data are simulated from. The vectors fix the sizes used throughout: w has
// one weight per position (0.4 + 0.35 + 0.25 = 1) and capacity holds P(K = 0) to P(K = 3), which
// also add up to 1, so three positions and kmax = 3. Changing either length means changing the 3
// passed to from_vector in expect_fit and the lengths quoted in the option messages.
qelfit::Parameters truth() {
    qelfit::Parameters p;
    p.C = 45;
    p.w = {0.4, 0.35, 0.25};
    p.alpha = 0.5;
    p.capacity = {0.05, 0.25, 0.5, 0.2};
    p.t0 = 10;
    p.sigma = 6;
    p.mu = 40;
    return p;
}

// Two participants, each with every display at every exposure, masked and
// unmasked, outcomes drawn from the model.
qelfit::Trials data() {
    // The tests call this more than once, for the library's fit and again for the host struct, and
    // compare the two fits exactly, so it has to give the same trials at each call.
    qelfit::Trials design;
    design.positions = 3;
    int i = 0;
    // The loops give 2 participants x 4 displays x 4 exposures x 2 maskings x 6 repeats = 384
    // trials, 192 per participant. The repeats are innermost, so six neighbouring trials share one
    // design cell; condition_data() splits its conditions by that order.
    for (const char* who : {"first", "second"})
        for (const char* d : {"TTT", "TDT", "DTD", "TT."})
            for (double e : {10.0, 30.0, 60.0, 120.0})
                for (int masked = 0; masked <= 1; ++masked)
                    for (int r = 0; r < 6; ++r, ++i) {
                        design.participant.push_back(who);
                        design.exposure.push_back(e);
                        design.masked.push_back(static_cast<char>(masked));
                        design.display.push_back(d);
                        // A placeholder that keeps this vector as long as the others; simulate
                        // supplies the outcomes.
                        design.reported.push_back(0);
                    }
    return qelfit::simulate(design, truth(), 11);
}

// Builds the arguments in the order the entry point reads them, the trials first and then the
// options as given. The arrays are moved into the Call, which must outlive the host call because
// list() hands out plain pointers.
Call fit_call(std::vector<Array> options) {
    Call c;
    c.in.push_back(fronttest::trials_array(data()));
    for (Array& a : options) c.in.push_back(std::move(a));
    return c;
}

// Collects arrays into a vector by moving them. A braced initializer list would not do, since its
// elements are const and can only be copied. The fold pushes from left to right, so a name stays
// in front of its value.
template <typename... A>
std::vector<Array> list(A&&... a) {
    std::vector<Array> out;
    (out.push_back(std::forward<A>(a)), ...);
    return out;
}

// Reads a number or a logical of element i as a double, so that true compares equal to 1.0. A
// missing field is recorded as a failure and gives NaN, which equals nothing; EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
double scalar_field(const mxArray* s, size_t i, const char* name) {
    const mxArray* f = host::field(s, name, i);
    EXPECT_NE(f, nullptr) << name;
    if (!f) return NAN;
    if (mxIsLogical(f)) return host::logical_values(f).at(0);
    // at(0) throws on an empty field rather than reading past the end, here and in the logical
    // case above.
    return host::values(f).at(0);
}

// Reads the field inner of the struct held in field outer of element i, as for estimates.C.
// Nothing is reported when either is missing: the empty vector returned then fails the caller's
// comparison with a non-empty one.
std::vector<double> vector_field(const mxArray* s, size_t i, const char* outer, const char* inner) {
    const mxArray* o = host::field(s, outer, i);
    const mxArray* f = o ? host::field(o, inner) : nullptr;
    if (!f) return {};
    // Flags such as free and at_bound may come as logicals; as doubles they can be compared with
    // what from_vector gives.
    if (mxIsLogical(f)) {
        std::vector<int> v = host::logical_values(f);
        return std::vector<double>(v.begin(), v.end());
    }
    return host::values(f);
}

// NaN-aware equality of two vectors.
void expect_same(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    // The sizes must agree before the loop indexes both vectors. ASSERT leaves only this function,
    // so the calling test goes on with its other checks.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        // NaN is unequal to itself, so a pair of NaNs is passed over here. NaN against a number
        // still reaches EXPECT_EQ and fails. The comparison has no tolerance: the two fits must
        // agree to the last bit.
        if (!(std::isnan(a[i]) && std::isnan(b[i]))) {
            EXPECT_EQ(a[i], b[i]) << what << " [" << i << "]";
        }
    }
}

// Every field of result i against the library's fit.
void expect_fit(const mxArray* s, size_t i, const qelfit::FitResult& f) {
    // Goes from the flat results to the structs by parameter. The fit f must be ok and made from
    // the same trials and options as the call; a failed participant has no estimates to compare.
    EXPECT_EQ(host::text_of(host::field(s, "participant", i)), f.participant);
    EXPECT_EQ(scalar_field(s, i, "ok"), 1.0);
    EXPECT_EQ(host::texts_of(host::field(s, "names", i)), f.names);
    expect_same(host::values(host::field(s, "estimate", i)), f.estimate, "estimate");
    expect_same(host::values(host::field(s, "standard_error", i)), f.standard_error, "standard_error");
    expect_same(host::values(host::field(s, "covariance", i)), f.covariance, "covariance");
    // The comparison above sees only a flat list of numbers, so the number of rows is checked
    // apart. With p names the matrix must have p rows; a single column of p x p values would pass
    // the line above but not this one.
    EXPECT_EQ(mxGetM(host::field(s, "covariance", i)), f.names.size());
    EXPECT_EQ(scalar_field(s, i, "loglik"), f.log_likelihood);
    EXPECT_EQ(scalar_field(s, i, "n_free"), f.n_free);
    EXPECT_EQ(scalar_field(s, i, "n_trials"), static_cast<double>(f.n_trials));
    EXPECT_EQ(scalar_field(s, i, "aic"), f.aic);
    EXPECT_EQ(scalar_field(s, i, "bic"), f.bic);
    EXPECT_EQ(scalar_field(s, i, "iterations"), f.iterations);
    EXPECT_EQ(scalar_field(s, i, "converged"), f.converged ? 1.0 : 0.0);
    EXPECT_EQ(scalar_field(s, i, "capacity_evaluated"), qelfit::capacity_evaluated(f));
    EXPECT_EQ(host::text_of(host::field(s, "summary", i)), qelfit::summary(f));
    // The named structs hold the same numbers by parameter.
    const qelfit::Parameters& e = f.estimates;
    // The one-element vectors check the size as well as the value: a scalar parameter returned as
    // a longer vector, or not at all, is unequal.
    EXPECT_EQ(vector_field(s, i, "estimates", "C"), std::vector<double>{e.C});
    EXPECT_EQ(vector_field(s, i, "estimates", "w"), e.w);
    EXPECT_EQ(vector_field(s, i, "estimates", "alpha"), std::vector<double>{e.alpha});
    EXPECT_EQ(vector_field(s, i, "estimates", "capacity"), e.capacity);
    EXPECT_EQ(vector_field(s, i, "estimates", "t0"), std::vector<double>{e.t0});
    EXPECT_EQ(vector_field(s, i, "estimates", "sigma"), std::vector<double>{e.sigma});
    EXPECT_EQ(vector_field(s, i, "estimates", "mu"), std::vector<double>{e.mu});
    // from_vector spreads the flat list over the parameters, given the number of positions and
    // kmax. With four capacity entries kmax is 4 - 1 = 3. It is taken from the estimates and not
    // written as 3, so that a fit with a smaller kmax is unpacked rightly too.
    qelfit::Parameters se = qelfit::from_vector(f.standard_error, 3, static_cast<int>(e.capacity.size()) - 1);
    // The standard errors go through expect_same because a NaN on both sides counts as agreement,
    // which a plain comparison of vectors would refuse.
    expect_same(vector_field(s, i, "se", "w"), se.w, "se.w");
    expect_same(vector_field(s, i, "se", "capacity"), se.capacity, "se.capacity");
    expect_same(vector_field(s, i, "se", "sigma"), {se.sigma}, "se.sigma");
    // The flags are turned into doubles so that from_vector can spread them in the same order as
    // the estimates; an entry of 1 marks a parameter that ended at a bound.
    std::vector<double> bound(f.at_bound.begin(), f.at_bound.end());
    qelfit::Parameters b = qelfit::from_vector(bound, 3, static_cast<int>(e.capacity.size()) - 1);
    EXPECT_EQ(vector_field(s, i, "at_bound", "capacity"), b.capacity);
    EXPECT_EQ(vector_field(s, i, "at_bound", "sigma"), std::vector<double>{b.sigma});
    // The same route for the flags of what was estimated (1) and what was held fixed (0).
    std::vector<double> is_free(f.is_free.begin(), f.is_free.end());
    qelfit::Parameters fr = qelfit::from_vector(is_free, 3, static_cast<int>(e.capacity.size()) - 1);
    EXPECT_EQ(vector_field(s, i, "free", "mu"), std::vector<double>{fr.mu});
    EXPECT_EQ(vector_field(s, i, "free", "w"), fr.w);
}

// With no options passed, the entry point has to behave like a default FitOptions, in values as
// well as in the shape of the result: a 2-by-1 struct array whose elements follow the library's
// order of participants.
TEST(Qelfit, OneStructPerParticipantAsTheLibraryFits) {
    const std::vector<qelfit::FitResult> expected = qelfit::fit_participants(data(), qelfit::FitOptions{});
    // Checked before the loop below indexes expected; the same goes for r.ok before outputs[0] is
    // read.
    ASSERT_EQ(expected.size(), 2u);
    Call c = fit_call({});
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    // A plain pointer into r, valid only while r lives.
    const mxArray* s = r.outputs[0].get();
    ASSERT_TRUE(mxIsStruct(s));
    EXPECT_EQ(mxGetM(s), 2u);
    EXPECT_EQ(mxGetN(s), 1u);
    // The names are compared in order, so adding, renaming or moving a field of the result has to
    // be repeated here.
    EXPECT_EQ(host::field_names(s),
              (std::vector<std::string>{"participant", "ok", "message", "conditions", "per_condition", "estimates", "se",
                                        "free", "at_bound", "by_condition", "names", "estimate", "standard_error",
                                        "covariance", "meanK", "meanK_se", "capacity_model", "capacity_profile",
                                        "capacity_K", "capacity_K_set", "loglik", "n_free", "n_trials", "aic",
                                        "bic", "iterations", "converged", "capacity_evaluated", "warnings",
                                        "warning_kinds", "ci",
                                        "summary", "trials_digest", "not_estimated", "options"}));
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(expected[i].ok) << expected[i].message;
        expect_fit(s, i, expected[i]);
    }
}

// Gives one set of options in both accepted forms and expects the same fit from each. The forms
// are deliberately spelled differently, so the test also covers case and the types a value may
// have.
TEST(Qelfit, OptionsAsPairsOrAStruct) {
    qelfit::FitOptions o;
    o.sigma = 0;
    o.equal_weights = true;
    o.C = 50;
    o.threads = 2;
    const std::vector<qelfit::FitResult> expected = qelfit::fit_participants(data(), o);

    // Option names match whatever their case, "Sigma" here and "c" in the struct below. The empty
    // alpha counts as not given: o leaves alpha unset, and the results must still agree.
    Call pairs = fit_call(list(host::text("Sigma"), host::scalar(0), host::text("equal_weights"),
                               host::logicals(1, 1, {1}), host::text("C"), host::scalar(50), host::text("threads"),
                               host::scalar(2), host::text("alpha"), host::doubles(0, 0, {})));
    fronttest::Fields opts;
    // equal_weights is the number 1 here and a logical in the pairs; both must mean true.
    opts.set("sigma", host::scalar(0)).set("equal_weights", host::scalar(1)).set("c", host::scalar(50));
    opts.set("threads", host::scalar(2));
    Call by_struct = fit_call(list(opts.build()));
    // Pointers, so that the loop does not copy the Calls and the arrays they hold.
    for (const Call* c : {&pairs, &by_struct}) {
        host::CallResult r = host::call(mexFunction, 1, c->list());
        ASSERT_TRUE(r.ok) << r.error;
        for (size_t i = 0; i < 2; ++i) {
            expect_fit(r.outputs[0].get(), i, expected[i]);
            // Checks the meaning of the options directly, since expect_fit would also pass if
            // library and entry point went wrong alike: a fixed sigma keeps its 0 and is marked
            // not free, C is marked not free, and three equal weights are 1/3 each.
            EXPECT_EQ(vector_field(r.outputs[0].get(), i, "estimates", "sigma"), std::vector<double>{0});
            EXPECT_EQ(vector_field(r.outputs[0].get(), i, "free", "sigma"), std::vector<double>{0});
            EXPECT_EQ(vector_field(r.outputs[0].get(), i, "free", "C"), std::vector<double>{0});
            EXPECT_EQ(vector_field(r.outputs[0].get(), i, "estimates", "w"), std::vector<double>(3, 1.0 / 3));
        }
    }
}

// One participant's failure must not fail the call. It shows in that participant's element and as
// a warning, while the other element holds a normal fit.
TEST(Qelfit, AFailedParticipantBesideAGoodOne) {
    // A fixed onset at 25 ms leaves nothing processed in the masked 10 ms
    // trials; the first participant reported a target in one of them, the
    // second in none.
    qelfit::Trials t = data();
    // Only the masked 10 ms trials are rewritten, 24 per participant. Of these, the first
    // participant's six TTT trials report position 1 (bit 0) and the others report nothing, so
    // just one of the two participants has reports that the fixed onset rules out.
    for (size_t i = 0; i < t.size(); ++i)
        if (t.masked[i] && t.exposure[i] == 10)
            t.reported[i] = t.participant[i] == "first" && t.display[i] == "TTT" ? 1u : 0u;
    Call c;
    c.in.push_back(fronttest::trials_array(t));
    c.in.push_back(host::text("t0"));
    c.in.push_back(host::scalar(25));
    c.in.push_back(host::text("sigma"));
    c.in.push_back(host::scalar(0));
    host::CallResult r = host::call(mexFunction, 1, c.list());
    // The call as a whole succeeds; the failure is read from element 0 below.
    ASSERT_TRUE(r.ok) << r.error;
    const mxArray* s = r.outputs[0].get();
    EXPECT_EQ(scalar_field(s, 0, "ok"), 0.0);
    const std::string message = host::text_of(host::field(s, "message", 0));
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(std::isnan(scalar_field(s, 0, "loglik")));
    EXPECT_TRUE(mxIsEmpty(host::field(s, "estimates", 0)));
    // The trial count is filled in even for a failed fit: 384 trials over two participants is 192.
    EXPECT_EQ(scalar_field(s, 0, "n_trials"), t.size() / 2.0);
    EXPECT_EQ(scalar_field(s, 1, "ok"), 1.0);
    EXPECT_TRUE(std::isfinite(scalar_field(s, 1, "loglik")));
    // At least one, not exactly one, because the good participant may bring warnings of its own.
    // The failure has to come first and repeat the message field word for word.
    ASSERT_GE(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "The fit of participant first failed: " + message);
}

TEST(Qelfit, AParticipantIsNamedOnceForSeveralWarningsOfAKind) {
    // Every target reported at every exposure: the data inform none of the
    // rates, weights and onset, one sentence each, all of one kind.
    qelfit::Trials t = fittest::design({"TTT", "TDT"}, {30, 80, 200}, 20, false, "P1");
    // Sets one bit per target position: TTT becomes 0b111 and TDT becomes 0b101. The distractor's
    // bit is left alone, so reports are of targets only.
    for (std::size_t i = 0; i < t.size(); ++i)
        for (int p = 0; p < 3; ++p)
            if (t.display[i][p] == 'T') t.reported[i] |= 1u << p;
    Call c;
    c.in.push_back(fronttest::trials_array(t));
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    std::size_t uninformed = 0;
    // Other kinds of warning may appear and are passed over; those of this kind are counted, so
    // that splitting them into one warning per parameter would fail the check after the loop.
    for (const std::string& w : r.warnings) {
        if (w.find("the data do not inform") == std::string::npos) continue;
        ++uninformed;
        // rfind with position 0 looks only at the start of the text, so this asks whether the
        // warning begins with the phrase.
        EXPECT_EQ(w.rfind("Participant P1: the data do not inform C: ", 0), 0u) << w;
        // The search for a second "P1" starts two characters after the first, just past the name
        // itself.
        EXPECT_EQ(w.find("P1", w.find("P1") + 2), std::string::npos) << w;  // named once
        // Later sentences are joined by a semicolon and do not repeat the participant.
        EXPECT_NE(w.find("; the data do not inform w1: "), std::string::npos) << w;
    }
    EXPECT_EQ(uninformed, 1u);
}

// One element of fixed_by_condition: its condition and one value.
Fields element(Array condition, const char* name = nullptr, Array value = nullptr) {
    // Without a name the element carries just its condition and fixes nothing, which is a valid
    // element; the message cases use such elements to fill places before the faulty one.
    Fields f;
    f.set("condition", std::move(condition));
    if (name) f.set(name, std::move(value));
    return f;
}

// The trials of data() in two conditions, cue and none, C higher under the
// cue; the rest shared.
qelfit::Trials condition_data() {
    // Starts from the trials of data() for their design and simulates again under the conditions'
    // parameters.
    qelfit::Trials design = data();
    // Of the six repeats of a design cell, the first three go to cue and the last three to none (i
    // = 0, 1, 2 and 3, 4, 5). Both conditions therefore hold every combination of display,
    // exposure and masking, 96 trials per participant each.
    for (size_t i = 0; i < design.size(); ++i) design.condition.push_back(i % 6 < 3 ? "cue" : "none");
    // Labels and values go by position: values[0] belongs to cue, so the higher C is the cue's.
    qelfit::ConditionParameters p{{"cue", "none"}, {truth(), truth()}};
    p.values[0].C = 70;
    return qelfit::simulate(design, p, 12);
}

// Checks how results by condition are laid out: two kinds vary with the condition, and one of them
// is fixed in one condition only, so a parameter can be free in one element of by_condition and
// fixed in the other.
TEST(Qelfit, PerConditionFitsByCondition) {
    qelfit::FitOptions o;
    o.per_condition = {"C", "t0"};
    // Indexing creates the entry for "none"; cue gets none and keeps its onset free.
    o.fixed_by_condition["none"].t0 = 10;
    o.threads = 1;
    const std::vector<qelfit::FitResult> expected = qelfit::fit_participants(condition_data(), o);
    ASSERT_EQ(expected.size(), 2u);

    Fields fixed;
    // The empty C stands for no fixed value, as the expected options set t0 alone. In a struct
    // array an element has every field, so a condition that fixes fewer values than another needs
    // a way to leave one out.
    fixed.set("condition", host::text("none")).set("t0", host::scalar(10)).set("C", host::doubles(0, 0, {}));
    Call c;
    c.in.push_back(fronttest::trials_array(condition_data()));
    c.in.push_back(host::text("per_condition"));
    // Filled by push_back so that the arrays are moved, as in list().
    std::vector<Array> kinds;
    kinds.push_back(host::text("C"));
    kinds.push_back(host::text("t0"));
    c.in.push_back(host::cell(1, 2, std::move(kinds)));
    c.in.push_back(host::text("fixed_by_condition"));
    std::vector<Fields> elements;
    elements.push_back(std::move(fixed));
    c.in.push_back(fronttest::struct_array(std::move(elements)));
    c.in.push_back(host::text("threads"));
    c.in.push_back(host::scalar(1));
    host::CallResult r = host::call(mexFunction, 1, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    const mxArray* s = r.outputs[0].get();
    for (size_t i = 0; i < 2; ++i) {
        const qelfit::FitResult& f = expected[i];
        ASSERT_TRUE(f.ok) << f.message;
        EXPECT_EQ(host::texts_of(host::field(s, "conditions", i)), (std::vector<std::string>{"cue", "none"}));
        EXPECT_EQ(host::texts_of(host::field(s, "per_condition", i)), (std::vector<std::string>{"C", "t0"}));
        EXPECT_EQ(host::texts_of(host::field(s, "names", i)), f.names);
        expect_same(host::values(host::field(s, "estimate", i)), f.estimate, "estimate");
        expect_same(host::values(host::field(s, "meanK", i)), f.mean_capacity, "meanK");
        expect_same(host::values(host::field(s, "meanK_se", i)), f.mean_capacity_se, "meanK_se");
        // The plain struct is the first condition's, by_condition each one's.
        EXPECT_EQ(vector_field(s, i, "estimates", "C"), std::vector<double>{f.by_condition.values[0].C});
        // A struct array nested in element i, with one element per condition in the order of the
        // labels; its size is checked before it is indexed by k.
        const mxArray* by = host::field(s, "by_condition", i);
        ASSERT_EQ(mxGetNumberOfElements(by), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const qelfit::Parameters& p = f.by_condition.values[k];
            EXPECT_EQ(host::text_of(host::field(by, "condition", k)), f.by_condition.labels[k]);
            EXPECT_EQ(host::values(host::field(by, "C", k)), std::vector<double>{p.C});
            EXPECT_EQ(host::values(host::field(by, "t0", k)), std::vector<double>{p.t0});
            EXPECT_EQ(host::values(host::field(by, "w", k)), p.w);
            EXPECT_EQ(host::values(host::field(by, "capacity", k)), p.capacity);
        }
        // The fixed onset of "none": free under the cue only; C's standard
        // errors are those of C[cue] and C[none].
        EXPECT_EQ(vector_field(by, 0, "free", "t0"), std::vector<double>{1});
        EXPECT_EQ(vector_field(by, 1, "free", "t0"), std::vector<double>{0});
        // Parameters that differ by condition are named with the label in brackets, such as C[cue]
        // and C[none]. The position of that name in names is also the position of its standard
        // error in the flat list.
        for (size_t k = 0; k < 2; ++k) {
            const std::string name = "C[" + f.by_condition.labels[k] + "]";
            const size_t at = std::find(f.names.begin(), f.names.end(), name) - f.names.begin();
            // find gives the end when the name is absent, so at would equal the size; stopping
            // here prevents reading past standard_error.
            ASSERT_LT(at, f.names.size()) << name;
            expect_same(vector_field(by, k, "se", "C"), {f.standard_error[at]}, name);
        }
    }
}

// Each row is an otherwise good call with one thing wrong, compared with the exact text of the
// message. A new option or a changed limit alters several rows, above all the list of names below.
TEST(Qelfit, OptionMessages) {
    // These helpers return functions that build the arrays, not the arrays themselves.
    // check_messages thus makes fresh inputs for each row, and the table stays copyable, as an
    // initializer list requires. They capture by value because the functions outlive the helper's
    // arguments.
    auto with = [](std::function<std::vector<Array>()> options) { return [options] { return fit_call(options()); }; };
    // The full list of options in the order the message prints it.
    const std::string names = "C, w, equal_weights, weight_groups, alpha, capacity, capacity_model, t0, sigma, mu, "
                              "per_condition, fixed_by_condition, kmax, starts, seed, threads, max_iterations, "
                              "tolerance, min_trials_per_parameter, progress";
    // For a row with a single option: the name and a function making its value.
    auto option = [](const char* name, std::function<Array()> value) {
        return [name, value] { return fit_call(list(host::text(name), value())); };
    };
    // One text shared by the rows in which per_condition is not a name or a list of names: a
    // number, a cell with a number in it, a cell with an empty string.
    const std::string kinds_rule = "Option per_condition must name parameters, one name or a list of names, each one "
                                   "of C, w, alpha, capacity, t0, sigma, mu.";
    // fixed_by_condition as a struct array of the given elements.
    auto fixed = [](std::vector<std::function<Fields()>> elements) {
        // Takes functions for the elements too, since building the struct array uses up the
        // Fields.
        return [elements] {
            std::vector<Fields> built;
            for (const auto& e : elements) built.push_back(e());
            return fit_call(list(host::text("fixed_by_condition"), fronttest::struct_array(std::move(built))));
        };
    };
    const std::vector<fronttest::MessageCase> cases = {
        {"no inputs", 1, [] { return Call{}; },
         "At least one input argument required: the trials (a struct or a CSV file name)."},
        {"two outputs", 2, with([] { return std::vector<Array>{}; }), "Max 1 output argument."},
        {"a name without a value", 1, with([] { return list(host::text("sigma")); }),
         "Options come as name/value pairs ('sigma', 0, ...) or as one struct; the last name has no value."},
        {"options in a cell array", 1,
         with([] { return list(host::cell(1, 2, list(host::text("sigma"), host::scalar(0)))); }),
         "Options come as name/value pairs ('sigma', 0, ...) or as one struct, not as a cell array; to pass a cell c "
         "of them, give c{:}."},
        {"a name that is a number", 1, with([] { return list(host::scalar(1), host::scalar(0)); }),
         "Option names must be strings; input 2 is not one."},
        {"an unknown name", 1, with([] { return list(host::text("sigma_t0"), host::scalar(0)); }),
         "Unknown option \"sigma_t0\"; the options are " + names + "."},
        {"a name twice", 1,
         with([] { return list(host::text("sigma"), host::scalar(0), host::text("SIGMA"), host::scalar(1)); }),
         "Option sigma is given twice."},
        {"a struct array", 1, with([] { return list(Array(mxCreateStructMatrix(2, 1, 0, nullptr))); }),
         "The options struct must be 1-by-1."},
        {"C zero", 1, option("C", [] { return host::scalar(0); }), "Option C must be positive."},
        {"C text", 1, option("C", [] { return host::text("40"); }), "Option C must be a finite real scalar."},
        {"alpha negative", 1, option("alpha", [] { return host::scalar(-1); }), "Option alpha must not be negative."},
        {"t0 infinite", 1, option("t0", [] { return host::scalar(INFINITY); }), "Option t0 must be a finite real scalar."},
        {"sigma negative", 1, option("sigma", [] { return host::scalar(-1); }), "Option sigma must not be negative."},
        {"mu negative", 1, option("mu", [] { return host::scalar(-5); }), "Option mu must not be negative."},
        {"mu beyond the model's times", 1, option("mu", [] { return host::scalar(2e100); }),
         "Option mu is beyond the model's longest time, 1e100 ms."},
        {"w of the wrong length", 1, option("w", [] { return host::row({0.5, 0.5}); }),
         "Option w has 2 entries; it needs 3, one weight per position."},
        {"w not adding up", 1, option("w", [] { return host::row({0.5, 0.5, 0.5}); }),
         "Option w adds up to 1.5; its values must add up to 1."},
        {"capacity too long", 1, option("capacity", [] { return host::row({0.2, 0.2, 0.2, 0.2, 0.2}); }),
         "Option capacity has 5 entries; it holds P(K = 0) .. P(K = kmax) with kmax at most 3, the number of "
         "positions."},
        {"equal_weights 2", 1, option("equal_weights", [] { return host::scalar(2); }),
         "Option equal_weights must be true or false."},
        {"kmax above the positions", 1, option("kmax", [] { return host::scalar(4); }),
         "Option kmax must be a whole number from 0 to 3."},
        {"kmax not whole", 1, option("kmax", [] { return host::scalar(1.5); }),
         "Option kmax must be a whole number from 0 to 3."},
        {"starts 0", 1, option("starts", [] { return host::scalar(0); }),
         "Option starts must be a whole number from 1 to 1000."},
        {"seed negative", 1, option("seed", [] { return host::scalar(-1); }),
         "Option seed must be a whole number from 0 to 4294967295."},
        {"threads NaN", 1, option("threads", [] { return host::scalar(NAN); }),
         "Option threads must be a whole number from 0 to 1024."},
        {"max_iterations 0", 1, option("max_iterations", [] { return host::scalar(0); }),
         "Option max_iterations must be a whole number from 1 to 1000000."},
        {"tolerance 0", 1, option("tolerance", [] { return host::scalar(0); }), "Option tolerance must be positive."},
        {"weight_groups not whole", 1, option("weight_groups", [] { return host::row({1, 1.5, 2}); }),
         "Option weight_groups must be a vector of whole numbers from 1, one group per position."},
        {"weight_groups text", 1, option("weight_groups", [] { return host::text("112"); }),
         "Option weight_groups must be a vector of whole numbers from 1, one group per position."},
        {"weight_groups of the wrong length", 1, option("weight_groups", [] { return host::row({1, 2}); }),
         "Option weight_groups has 2 entries; it needs 3, one group per position."},
        {"weight_groups with a group 0", 1, option("weight_groups", [] { return host::row({0, 1, 1}); }),
         "Option weight_groups must be a vector of whole numbers from 1, one group per position."},
        {"capacity_model in capitals", 1, option("capacity_model", [] { return host::text("One"); }),
         "Option capacity_model must be 'free', 'one' or 'mean'."},
        {"capacity_model a number", 1, option("capacity_model", [] { return host::scalar(1); }),
         "Option capacity_model must be 'free', 'one' or 'mean'."},
        {"capacity_model one with a fixed capacity", 1,
         [] {
             // The capacity alone would be valid, four entries adding up to 1, so what is refused
             // is its combination with capacity_model.
             return fit_call(list(host::text("capacity_model"), host::text("one"), host::text("capacity"),
                                  host::row({0, 0, 1, 0})));
         },
         "fit options: capacity_model \"one\" estimates the capacity; give it or a fixed capacity, not both"},
        {"per_condition a number", 1, option("per_condition", [] { return host::scalar(1); }), kinds_rule},
        {"per_condition a cell holding a number", 1,
         option("per_condition", [] { return host::cell(1, 2, list(host::text("C"), host::scalar(2))); }), kinds_rule},
        {"per_condition a cell holding ''", 1,
         option("per_condition", [] { return host::cell(1, 1, list(host::text(""))); }), kinds_rule},
        {"fixed_by_condition a number", 1, option("fixed_by_condition", [] { return host::scalar(40); }),
         "Option fixed_by_condition must be a struct array, one element per condition, with the field condition and "
         "any of C, w, alpha, capacity, t0, sigma, mu."},
        {"fixed_by_condition with an unknown field", 1,
         fixed({[] { return element(host::text("cue"), "K", host::scalar(3)); }}),
         "Option fixed_by_condition has an unknown field \"K\"; its fields are condition, C, w, alpha, capacity, t0, "
         "sigma, mu."},
        {"fixed_by_condition without condition", 1, fixed({[] { Fields f; f.set("C", host::scalar(40)); return f; }}),
         "Option fixed_by_condition has no field \"condition\"; each element names the condition it fixes values "
         "in."},
        {"fixed_by_condition with an empty label", 1,
         fixed({[] { return element(host::text(""), "C", host::scalar(40)); }}),
         "Option fixed_by_condition(1).condition must be a non-empty string or a number, the label of a condition."},
        {"fixed_by_condition naming a condition twice", 1,
         fixed({[] { return element(host::text("cue"), "C", host::scalar(40)); },
                [] { return element(host::text("none")); },
                [] { return element(host::text("cue")); }}),
         "Option fixed_by_condition fixes condition \"cue\" in elements 1 and 3; give each condition once."},
        {"fixed_by_condition C 0", 1,
         fixed({[] { return element(host::text("cue")); },
                [] { return element(host::scalar(2), "C", host::scalar(0)); }}),
         "Option fixed_by_condition(2).C must be positive."},
        {"fixed_by_condition w of the wrong length", 1,
         fixed({[] { return element(host::text("cue"), "w", host::row({0.5, 0.5})); }}),
         "Option fixed_by_condition(1).w has 2 entries; it needs 3, one weight per position."},
        {"per_condition of an unknown kind", 1,
         [] {
             // Uses trials that have conditions, so that the unknown name is the one thing wrong
             // and the message about a missing condition column cannot come instead.
             Call c;
             c.in.push_back(fronttest::trials_array(condition_data()));
             c.in.push_back(host::text("per_condition"));
             c.in.push_back(host::text("K"));
             return c;
         },
         "fit options: unknown per-condition parameter \"K\"; the parameters are C, w, alpha, capacity, t0, sigma, "
         "mu"},
        {"per_condition without a condition column", 1, option("per_condition", [] { return host::text("C"); }),
         "fit options: per_condition needs a condition column in the trials; these have none"},
        {"fixed_by_condition of a condition without trials", 1,
         [] {
             std::vector<Fields> elements;
             // The trailing space is the point of this row: labels are compared exactly, so "cue "
             // is not "cue", and the message quotes it with the space.
             elements.push_back(element(host::text("cue "), "C", host::scalar(40)));
             Call c;
             c.in.push_back(fronttest::trials_array(condition_data()));
             // The vector returned by list lives until the loop ends, so its arrays can be moved
             // out one by one.
             for (Array& a : list(host::text("per_condition"), host::text("C"), host::text("fixed_by_condition"),
                                  fronttest::struct_array(std::move(elements))))
                 c.in.push_back(std::move(a));
             return c;
         },
         "fit options: fixed_by_condition names condition \"cue \", which has no trials (the conditions are cue, "
         "none)"},
        {"w and equal weights", 1,
         with([] { return list(host::text("w"), host::row({0.2, 0.3, 0.5}), host::text("equal_weights"), host::scalar(1)); }),
         "Options w and equal_weights both fix the weights; give one of them."},
        {"capacity and kmax apart", 1,
         with([] { return list(host::text("capacity"), host::row({0.5, 0.5}), host::text("kmax"), host::scalar(2)); }),
         "Option capacity has 2 entries but kmax is 2; it needs kmax + 1."},
    };
    fronttest::check_messages(mexFunction, cases);
}

// Runs good calls with one array creation failing at a time, without conditions and then with
// them, since by_condition adds structs of its own.
TEST(Qelfit, FailedCreationsLeaveNothingBehind) {
    Call c = fit_call(list(host::text("sigma"), host::scalar(0), host::text("threads"), host::scalar(1)));
    // The lower bound of 38 guards the test itself: had the call made only a few arrays, the check
    // would pass while covering little of the code that builds the result.
    EXPECT_GT(fronttest::check_failed_creations(mexFunction, 1, c), 2 * 19);
    // With conditions: the names of the conditions and each one's structs.
    Call by_condition;
    by_condition.in.push_back(fronttest::trials_array(condition_data()));
    for (Array& a : list(host::text("per_condition"), host::text("C"), host::text("sigma"), host::scalar(0),
                         host::text("threads"), host::scalar(1)))
        by_condition.in.push_back(std::move(a));
    // The bound is higher here, 2 x (24 + 2 x 11) = 92, because of the extra arrays for two
    // conditions.
    EXPECT_GT(fronttest::check_failed_creations(mexFunction, 1, by_condition), 2 * (24 + 2 * 11));
}

}  // namespace

namespace {

// Ctrl-C during a long call: qelfit stops within a second or so, returns
// nothing and leaves nothing behind; the next call runs as before.
TEST(Qelfit, CtrlCStopsALongFit) {
    qelfit::Trials many;  // with 20 starts each, tens of seconds of work on any build
    for (int i = 0; i < 200; ++i) {
        qelfit::Trials one = data();
        // The round's number is added to the names ("first0", "second0", "first1", ...), which
        // keeps the participants apart. Without it the 200 rounds would merge into two
        // participants with many trials each, not 400 to fit.
        for (std::string& who : one.participant) who += std::to_string(i);
        fittest::append(many, one);
    }
    // Taken before any host array of this test exists; many is library data and does not count.
    const long live = host::live_arrays();
    // Covers a fit on one thread and one shared among several, which must both notice the
    // interruption.
    for (const char* threads : {"1", "3"}) {
        Call c;
        c.in.push_back(fronttest::trials_array(many));
        c.in.push_back(host::text("threads"));
        c.in.push_back(host::scalar(std::stod(threads)));
        c.in.push_back(host::text("starts"));
        c.in.push_back(host::scalar(20));
        const auto start = std::chrono::steady_clock::now();
        // Set just before the call, so the press falls 0.2 seconds into it.
        host::press_ctrl_c_after(0.2);
        host::CallResult r = host::call(mexFunction, 1, c.list());
        // Takes the press back before anything is checked, so that a call which ended early, or a
        // failed ASSERT below, leaves none waiting for a later call.
        host::press_ctrl_c_after(-1);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_FALSE(r.ok) << threads << " threads: the fit ran to its end";
        EXPECT_EQ(r.error, "Stopped by the user (Ctrl-C); nothing was returned.");
        // Generous: reading the trials array comes first and is not stopped
        // (seconds under the sanitizers); that the call stopped at all is
        // what ok = false above shows.
        EXPECT_LT(took, 15.0) << threads << " threads";
        c.in.clear();
    }
    // The inputs and results of both rounds are gone by now, so any difference is an array the
    // stopped calls left behind.
    EXPECT_EQ(host::live_arrays(), live);
    Call again = fit_call({});
    // A stop request that outlasted its own call would end this one too.
    EXPECT_TRUE(host::call(mexFunction, 1, again.list()).ok);
}

}  // namespace
