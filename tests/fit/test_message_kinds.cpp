// The kinds of the library's warnings and errors: each warning of a fit
// carries its kind, invalid options are refused once before any
// participant is fitted, and a fit that fails on its own trials is a
// failed fit beside the others.
#include "fit_fixtures.h"
#include "message_kinds.h"
#include "model_fit.h"
#include "option_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using qelfit::FitOptions;
using qelfit::FitResult;
using qelfit::Trials;
using qelfit::WarningKind;

TEST(MessageKinds, EachKindHasItsOwnIdentifierAndName) {
    std::set<std::string> identifiers, names;
    for (const qelfit::WarningKindInfo& k : qelfit::warning_kinds()) {
        EXPECT_TRUE(identifiers.insert(k.identifier).second) << k.identifier;
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        EXPECT_EQ(std::string(k.identifier).rfind("qel:", 0), 0u) << k.identifier;
        EXPECT_EQ(qelfit::warning_kind_named(k.name), k.kind) << k.name;
        EXPECT_EQ(&qelfit::info(k.kind), &k);
    }
    for (const qelfit::ErrorKindInfo& k : qelfit::error_kinds()) {
        EXPECT_TRUE(identifiers.insert(k.identifier).second) << k.identifier;
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
    }
    // A kind a later version saved, or a sentence of no kind: other.
    EXPECT_EQ(qelfit::warning_kind_named("a_later_kind"), WarningKind::other);
    EXPECT_EQ(qelfit::warning_kind_of_text("a warning"), WarningKind::other);
}

// Fits that warn, each warning with its kind beside it; the kind recovered
// from the sentence (as for a file saved without kinds) is the same.
TEST(MessageKinds, EveryWarningOfAFitCarriesItsKind) {
    Trials tiny = fittest::design({"TT"}, {20}, 4, false);
    fittest::scramble_reports(tiny, 9);
    Trials some = fittest::design({"TTTT", "TDTD"}, {20, 60}, 3, true);
    fittest::scramble_reports(some, 7);
    struct Case {
        const char* what;
        const Trials* trials;
        std::function<void(FitOptions&)> change;
        std::vector<WarningKind> kinds;  // among the fit's
    };
    const Case cases[] = {
        {"two outcomes", &tiny, [](FitOptions&) {},
         {WarningKind::singular_information, WarningKind::few_trials}},
        {"one iteration", &some, [](FitOptions& o) { o.max_iterations = 1; }, {WarningKind::not_converged}},
        {"few trials", &some, [](FitOptions& o) { o.min_trials_per_parameter = 1000; }, {WarningKind::few_trials}},
    };
    for (const Case& c : cases) {
        FitOptions o;
        c.change(o);
        const FitResult f = qelfit::fit(*c.trials, o);
        ASSERT_TRUE(f.ok) << c.what << ": " << f.message;
        ASSERT_EQ(f.warning_kinds.size(), f.warnings.size()) << c.what;
        for (std::size_t i = 0; i < f.warnings.size(); ++i)
            EXPECT_EQ(qelfit::warning_kind_of_text(f.warnings[i]), f.warning_kinds[i]) << c.what << ": " << f.warnings[i];
        for (WarningKind k : c.kinds)
            EXPECT_NE(std::find(f.warning_kinds.begin(), f.warning_kinds.end(), k), f.warning_kinds.end())
                << c.what << ": no " << qelfit::info(k).identifier;
    }
}

// Options refused for every participant alike throw once, of their kind,
// before any participant is fitted (a fit would report its progress).
TEST(MessageKinds, InvalidOptionsThrowBeforeAnyParticipantIsFitted) {
    Trials t = fittest::design({"TTTT", "TDTD"}, {20, 60}, 3, true, "a");
    fittest::append(t, fittest::design({"TTTT", "TDTD"}, {20, 60}, 3, true, "b"));
    fittest::scramble_reports(t, 7);
    struct Case {
        std::function<void(FitOptions&)> change;
        const char* identifier;
        const char* message;
    };
    const Case cases[] = {
        {[](FitOptions& o) { o.kmax = -3; }, "qel:value", "Option kmax must be a whole number from 0 to 4."},
        {[](FitOptions& o) { o.weight_groups = {1, 1, 0, 2}; }, "qel:value",
         "Option weight_groups must be a vector of whole numbers from 1, one group per position."},
        {[](FitOptions& o) { o.per_condition = {"K"}; }, "qel:value",
         "fit options: unknown per-condition parameter \"K\"; the parameters are C, w, alpha, capacity, t0, sigma, mu"},
        {[](FitOptions& o) {
             o.weight_groups = {1, 1, 2, 2};
             o.equal_weights = true;
         },
         "qel:model", "Option weight_groups groups the weights that w or equal_weights fix; give one of them."},
        {[](FitOptions& o) { o.per_condition = {"C"}; }, "qel:model",
         "fit options: per_condition needs a condition column in the trials; these have none"},
        {[](FitOptions& o) {
             o.capacity_model = qelfit::CapacityModel::one;
             o.capacity = std::vector<double>{0, 0, 1};
         },
         "qel:model", "fit options: capacity_model \"one\" estimates the capacity; give it or a fixed capacity, not both"},
    };
    for (const Case& c : cases) {
        FitOptions o;
        c.change(o);
        int lines = 0;
        o.progress = [&](const std::string&) { ++lines; };
        o.progress_after = 0;
        o.progress_every = 0;
        try {
            qelfit::fit_participants(t, o);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            ASSERT_NE(qelfit::error_kind_of(e), nullptr) << e.what();
            EXPECT_STREQ(qelfit::error_kind_of(e)->identifier, c.identifier) << e.what();
        }
        EXPECT_EQ(lines, 0) << c.message;
    }
}

// A participant whose own trials the fit cannot take fails alone: one of
// distractors only, one of a single condition under per_condition.
TEST(MessageKinds, AFitThatFailsOnItsTrialsIsAFailedFitBesideTheOthers) {
    Trials two = fittest::design({"TTTT", "TDTD"}, {20, 60}, 3, false, "two");
    two.condition.assign(two.size(), "cue");
    for (std::size_t i = 0; i < two.size(); i += 2) two.condition[i] = "none";
    Trials one = fittest::design({"TTTT"}, {20, 60}, 3, false, "one");
    one.condition.assign(one.size(), "cue");
    Trials blank = fittest::design({"DDDD"}, {20, 60}, 3, false, "blank");
    blank.condition.assign(blank.size(), "cue");
    Trials all = two;
    fittest::append(all, one);
    fittest::append(all, blank);
    fittest::scramble_reports(all, 3);
    for (const bool per : {false, true}) {
        FitOptions o;
        o.sigma = 0;
        if (per) o.per_condition = {"C"};
        const std::vector<FitResult> fits = qelfit::fit_participants(all, o);
        ASSERT_EQ(fits.size(), 3u);
        EXPECT_TRUE(fits[0].ok) << fits[0].message;
        EXPECT_EQ(fits[1].ok, !per) << fits[1].message;
        if (per)
            EXPECT_EQ(fits[1].message, "fit options: per_condition needs trials of two or more conditions; these are "
                                       "all of condition \"cue\"");
        EXPECT_FALSE(fits[2].ok);
        if (!per) EXPECT_NE(fits[2].message.find("no trial shows a target"), std::string::npos) << fits[2].message;
    }
}

}  // namespace
