// A fit carries its model: refits, profile intervals and bootstraps of a
// fit read back from a file (today's format or an older one) are those of
// the fit in memory, and options that contradict the fit's model are
// refused.
#include "content_digest.h"
#include "fit_fixtures.h"
#include "model_fit.h"
#include "refits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using qelfit::FitOptions;
using qelfit::FitResult;
using qelfit::Trials;

// Equality here is of bytes, not of values: 0.0 and -0.0 differ, and a NaN equals a NaN with the
// same bits, which == would deny. The empty check comes before memcmp because data() of an empty
// vector may be null, which memcmp must not be given even for zero bytes.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Passes only if the call throws std::invalid_argument with these words somewhere in its message.
// An exception of another type leaves this function and fails the whole test, while a wrong
// message or no exception is recorded and the checks after it still run.
void expect_refused(const std::function<void()>& call, const std::string& words) {
    try {
        call();
        ADD_FAILURE() << "accepted; expected: " << words;
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
}

// One participant's trials on four positions, two weight groups' worth of
// difference between the halves, and the fit with the halves' weights equal
// and a fixed onset.
struct Grouped {
    Trials trials;
    FitOptions options;
    FitResult fit;
    Grouped() {
        qelfit::Parameters p = fittest::parameters(4, 4);
        // The trials are simulated with the same sigma of 0 that the options below hold fixed, so
        // data and model agree on it.
        p.sigma = 0;
        trials = qelfit::simulate(fittest::design({"TTTT", "TTDD", "DDTT"}, {10, 30, 80}, 8, false, "p1"), p, 3);
        // Positions 1 and 2 share one weight, positions 3 and 4 another.
        options.weight_groups = {1, 1, 2, 2};
        options.sigma = 0;
        options.threads = 1;
        // gtest's ASSERT macros cannot be used in a constructor, so a failed fit is stored as it
        // is; a test that needs a good one asserts fit.ok first.
        fit = qelfit::fit(trials, options);
    }
};

// Today's file of fits as one of format 2: without the model and search lines.
std::string in_format_two(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // Takes only lines that end in a newline; text after the last newline would be dropped.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        const std::string line = text.substr(start, nl - start);
        // rfind at position 0 is a starts-with test, and the space in each prefix keeps longer
        // keywords out. The old digest goes too, because it belongs to the text before the change.
        if (line.rfind("model ", 0) == 0 || line.rfind("search ", 0) == 0 || line.rfind("digest ", 0) == 0) continue;
        // While out is empty the line at hand is the file's heading, so it is replaced by the
        // older format's; later lines are copied unchanged.
        out += (out.empty() ? "qel-fits 2" : line) + "\n";
    }
    // The digest is computed before += appends to out, so it covers the lines above it and not
    // itself.
    out += "digest " + qelfit::detail::content_digest(out) + "\n";
    return out;
}

TEST(FitModel, EveryFitCarriesItsModelAndItsTextReadsBack) {
    const Grouped g;
    ASSERT_TRUE(g.fit.ok) << g.fit.message;
    EXPECT_EQ(g.fit.model.weight_groups, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(*g.fit.model.sigma, 0.0);
    EXPECT_EQ(g.fit.model.kmax, 4) << "the fit's own kmax, not the default";
    EXPECT_EQ(g.fit.search.threads, 0) << "the call's threads are not the fit's";
    EXPECT_TRUE(g.fit.model_missing.empty());

    qelfit::Model m;
    m.per_condition = {"C", "w"};
    m.capacity_model = qelfit::CapacityModel::mean;
    // The label holds a semicolon, a closing bracket and a backslash, characters that the text
    // form must escape to keep its own separators apart. The third written to alpha below has no
    // finite decimal form, so it tests that numbers keep all their digits.
    m.fixed_by_condition["a; b]c\\"].C = 40.5;
    m.fixed_by_condition["x"].w = std::vector<double>{0.1, 0.9};
    m.alpha = 1.0 / 3;
    const std::string text = qelfit::model_text(m);
    EXPECT_EQ(qelfit::model_text(qelfit::model_from_text(text)), text);
    EXPECT_EQ(qelfit::model_difference(m, qelfit::model_from_text(text), "one", "two"), "");
    qelfit::SearchSettings s;
    s.starts = 3;
    s.tolerance = 1e-10;
    EXPECT_EQ(qelfit::search_text(qelfit::search_from_text(qelfit::search_text(s))), qelfit::search_text(s));
    // A fit's options text gives both.
    qelfit::SearchSettings read;
    const qelfit::Model back = qelfit::model_from_text(g.fit.options, &read);
    EXPECT_EQ(back.weight_groups, g.options.weight_groups);
    EXPECT_EQ(read.max_iterations, 200);

    // Each text has one mistake, paired with the words that must name it. In the last, the message
    // quotes the entry 0 alone and not the list 1,0.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"capacity_model=free; equal_weights=0", "it has no kmax"},
        {"kmax=3; capacity_model=some; equal_weights=0", "capacity_model is \"some\", not free, one or mean"},
        {"kmax=3; capacity_model=free; equal_weights=0; sigma=x", "sigma is \"x\", not a number"},
        {"kmax=3; capacity_model=free; equal_weights=0; gamma=1", "unknown key \"gamma\""},
        {"kmax=3; capacity_model=free; equal_weights=0; weight_groups=1,0", "weight_groups is \"0\""},
    };
    for (const auto& [given, words] : bad) expect_refused([&] { qelfit::model_from_text(given); }, words);
}

TEST(FitModel, AFitReadBackRefitsAsTheFitInMemory) {
    const Grouped g;
    ASSERT_TRUE(g.fit.ok) << g.fit.message;
    const std::string text = qelfit::format_fits({g.fit});
    const FitResult now = qelfit::parse_fits(text, "now.txt").at(0);
    // With the model and search lines gone, this fit's model has to be rebuilt from its options.
    const FitResult before = qelfit::parse_fits(in_format_two(text), "before.txt").at(0);
    FitResult unknown = now;
    unknown.options.clear();
    // The copy still carries the model read into now; restoring it after the options are cleared
    // is what leaves the fit without one.
    qelfit::restore_model(unknown);

    const qelfit::ConfidenceIntervals mine = qelfit::profile_intervals(g.trials, g.fit, {"C"}, 0.95, 1);
    const qelfit::BootstrapFit boot = qelfit::bootstrap_goodness_of_fit(g.trials, g.fit, 4, 3, 1);
    // One weight for all four positions is the grouped model with its two weights equal, so the
    // smaller model is nested in the larger, as a likelihood ratio test requires.
    FitOptions equal = g.options;
    equal.weight_groups.clear();
    equal.equal_weights = true;
    const FitResult smaller = qelfit::fit(g.trials, equal);
    const qelfit::LikelihoodRatioTest lrt = qelfit::bootstrap_likelihood_ratio_test(g.trials, smaller, g.fit, 3, 2);
    // The calls repeat the numeric arguments used for the fit in memory, so the bootstraps draw
    // the same random sets and the p values can be compared exactly, without a tolerance.
    for (const FitResult* f : {&now, &before}) {
        EXPECT_EQ(qelfit::model_text(f->model), qelfit::model_text(g.fit.model));
        const qelfit::ConfidenceIntervals ci = qelfit::profile_intervals(g.trials, *f, {"C"}, 0.95, 1);
        EXPECT_TRUE(same(ci.lower, mine.lower) && same(ci.upper, mine.upper));
        const qelfit::BootstrapFit b = qelfit::bootstrap_goodness_of_fit(g.trials, *f, 4, 3, 1);
        EXPECT_EQ(b.p_value, boot.p_value);
        EXPECT_EQ(b.sets, boot.sets);
        EXPECT_EQ(qelfit::bootstrap_likelihood_ratio_test(g.trials, smaller, *f, 3, 2).p_value, lrt.p_value);
    }
    // The same as the options the fit was made with give.
    EXPECT_EQ(lrt.p_value, qelfit::bootstrap_likelihood_ratio_test(g.trials, equal, g.options, 3, 2).p_value);
    const qelfit::ConfidenceIntervals given = qelfit::profile_intervals(g.trials, g.fit, g.options, {"C"}, 0.95);
    EXPECT_TRUE(same(given.lower, mine.lower) && same(given.upper, mine.upper));

    // Options that free the grouped weights are another model: refused, not refitted.
    FitOptions free_weights;
    free_weights.sigma = 0;
    // The expected words run from the opening to the closing bracket, so the weight groups must be
    // the only difference named. The kmax of 4 that the fit settled on does not count against
    // options that leave kmax unset.
    expect_refused([&] { qelfit::profile_intervals(g.trials, now, free_weights, {"C"}, 0.95); },
                   "profile intervals: these options are not the fit's model (weight_groups is 1,1,2,2 in the fit, "
                   "unset in these options)");
    expect_refused([&] { qelfit::intervals(g.trials, now, free_weights, 0.95); }, "weight_groups is 1,1,2,2");
    // A fit that holds no options cannot say its model.
    expect_refused([&] { qelfit::profile_intervals(g.trials, unknown, {"C"}); },
                   "profile intervals: the fit of participant p1 holds no model: it holds no options, which give "
                   "its model; fit its trials again");
    expect_refused([&] { qelfit::bootstrap_goodness_of_fit(g.trials, unknown, 2, 1); }, "holds no model");
}

TEST(FitModel, RefitsHoldNamedParametersOfTheFitsModel) {
    const Grouped g;
    const FitResult held = qelfit::refit(g.fit, g.trials, {{"C", 30}});
    ASSERT_TRUE(held.ok) << held.message;
    EXPECT_EQ(held.estimates.C, 30);
    EXPECT_EQ(held.model.weight_groups, g.fit.model.weight_groups);
    // Holding C searches a part of the full model's space, so the likelihood cannot rise; the
    // margin allows for rounding and for where the search stops.
    EXPECT_LE(held.log_likelihood, g.fit.log_likelihood + 1e-9);
    EXPECT_EQ(held.n_free, g.fit.n_free - 1);
    // With nothing held the refit must reach the very same likelihood, to the last bit.
    const FitResult same_fit = qelfit::refit(g.fit, g.trials);
    EXPECT_EQ(same_fit.log_likelihood, g.fit.log_likelihood);
    expect_refused([&] { qelfit::refit(g.fit, g.trials, {{"w1", 0.3}}); },
                   "refit: \"w1\" cannot be held; a refit holds C, alpha, t0, sigma or mu");
    // C can be held, but this fit has a single C and none per condition, so the refusal differs
    // from the one for w1.
    expect_refused([&] { qelfit::refit(g.fit, g.trials, {{"C[cue]", 30}}); },
                   "refit: the fit has no parameter \"C[cue]\"");
}

}  // namespace
