// What a fit rests on: the identity of its trials and the comparisons that
// refuse fits of different trials, the parameters its trials could not
// inform, and fits that claim more than the data know.
#include "fit_fixtures.h"
#include "model_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qelfit::FitOptions;
using qelfit::FitResult;
using qelfit::Parameters;
using qelfit::Trials;

// The weights sum to 1 over three positions, and the four capacity probabilities (K from 0 to 3)
// sum to 1 with a mean of 0.25 + 0.90 + 0.75 = 1.9. A display of another length would need another
// set of weights.
Parameters truth() {
    Parameters p;
    p.C = 40;
    p.w = {0.4, 0.35, 0.25};
    p.alpha = 0.5;
    p.capacity = {0.05, 0.25, 0.45, 0.25};
    p.t0 = 12;
    p.sigma = 5;
    p.mu = 30;
    return p;
}

// The seed decides the reports and `who` the participant label, so two calls with different seeds
// give the same design with different trials.
Trials data(unsigned seed, const std::string& who = "s01") {
    return qelfit::simulate(fittest::design({"TDT", "TTT"}, {20, 60, 150}, 25, false, who), truth(), seed);
}

// Trial t of `from` appended to `to`.
void take(Trials& to, const Trials& from, std::size_t t) {
    // Copied on each call, so that an empty Trials has its position count from the first trial on.
    to.positions = from.positions;
    to.participant.push_back(from.participant[t]);
    // A set without conditions keeps an empty vector here, not a vector of empty labels.
    if (!from.condition.empty()) to.condition.push_back(from.condition[t]);
    to.exposure.push_back(from.exposure[t]);
    to.masked.push_back(from.masked[t]);
    to.display.push_back(from.display[t]);
    to.reported.push_back(from.reported[t]);
}

// Passes when the call throws std::invalid_argument with `words` somewhere in its message. An
// exception of another type is not caught here and fails the test as a whole.
void expect_refused(const std::function<void()>& call, const std::string& words) {
    try {
        call();
        ADD_FAILURE() << "not refused; expected: " << words;
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
}

TEST(TrialsDigest, NamesTheTrialsWhateverTheirOrderAndLabels) {
    const Trials a = data(3);
    Trials reversed;
    // The index is compared before it is decremented, so the body sees size - 1 down to 0 and the
    // unsigned wrap after the last trial is never used as an index.
    for (std::size_t t = a.size(); t-- > 0;) take(reversed, a, t);
    // The participant label and an extra column are changed along with the order; the digest must
    // ignore all three.
    reversed.participant.assign(reversed.size(), "another label");
    reversed.extra_names = {"rt"};
    reversed.extra.assign(1, std::vector<std::string>(reversed.size(), "512"));
    const std::string digest = qelfit::trials_digest(a);
    EXPECT_EQ(digest.size(), 24u);
    EXPECT_EQ(qelfit::trials_digest(reversed), digest);

    // What the model reads changes it: a report, an exposure, a mask, a
    // display, a condition, one trial fewer, and the same trials twice.
    std::vector<Trials> changed(7, a);
    // Reports are bit masks with bit p for position p, so this flips the report of the first
    // position in one trial.
    changed[0].reported[5] ^= 1u;
    // Even a change this small counts: exposures enter the digest without being rounded to a
    // coarser step.
    changed[1].exposure[5] += 1e-9;
    changed[2].masked[5] = 0;
    // The two displays differ in their middle letter alone.
    changed[3].display[5] = changed[3].display[5] == "TTT" ? "TDT" : "TTT";
    // 5 is binary 101, so this clears the middle position's bit: 7 becomes 5 and 2 becomes 0. The
    // trial then reports no letter at the position that may have become a distractor.
    changed[3].reported[5] &= 5u;
    changed[4].condition.assign(a.size(), "cue");
    changed[5] = Trials();
    // Starts at trial 1 and so leaves out the first one, in a set that was emptied just before.
    for (std::size_t t = 1; t < a.size(); ++t) take(changed[5], a, t);
    // This set already holds a copy of `a`, so each trial is now there twice. The digest ignores
    // order but must not ignore how often a trial occurs.
    for (std::size_t t = 0; t < a.size(); ++t) take(changed[6], a, t);
    for (std::size_t i = 0; i < changed.size(); ++i)
        EXPECT_NE(qelfit::trials_digest(changed[i]), digest) << "change " << i;

    // The fit carries it, and its options as text.
    FitOptions o;
    // Set away from its default so that the text can be seen to carry a user's choice; the seed
    // looked for below is not set here and comes from the defaults.
    o.sigma = 0;
    const FitResult f = qelfit::fit(a, o);
    EXPECT_EQ(f.trials_digest, digest);
    EXPECT_NE(f.options.find("sigma=0"), std::string::npos) << f.options;
    EXPECT_NE(f.options.find("seed=1"), std::string::npos) << f.options;
}

TEST(TrialsDigest, ComparisonsRefuseFitsOfDifferentTrials) {
    const Trials mine = data(4, "s01"), theirs = data(5, "s02");
    // Equal weights are a special case of free weights, which makes this the restricted model in
    // the ratio tests below.
    FitOptions equal;
    equal.equal_weights = true;
    const FitResult restricted = qelfit::fit(mine, equal), full = qelfit::fit(mine, FitOptions());
    const FitResult other_full = qelfit::fit(theirs, FitOptions());
    // A fit of data simulated from the restricted fit, as the same participant.
    const FitResult simulated_full = qelfit::fit(qelfit::simulate(mine, restricted.estimates, 9), FitOptions());
    ASSERT_TRUE(restricted.ok && full.ok && other_full.ok && simulated_full.ok);
    // With equal trial counts a comparison of n_trials could not tell the two participants apart,
    // so the refusals below have to come from the digests.
    ASSERT_EQ(restricted.n_trials, other_full.n_trials);
    EXPECT_NO_THROW(qelfit::likelihood_ratio_test(restricted, full));
    EXPECT_NO_THROW(qelfit::compare_models({restricted, full}, {"equal", "free"}));

    // Same participant label and same design, but simulated reports: the label must not be enough
    // to let the pair through.
    expect_refused([&] { qelfit::likelihood_ratio_test(restricted, simulated_full); },
                   "likelihood_ratio_test: the two fits of participant s01 were fitted to different trials");
    expect_refused([&] { qelfit::likelihood_ratio_test(restricted, other_full); },
                   "the fits of participants s01 and s02 were fitted to different trials");
    // The first two fits agree, so the message has to pick out the third by its model name.
    expect_refused([&] { qelfit::compare_models({restricted, full, simulated_full}, {"equal", "free", "sim"}); },
                   "compare_models: the two fits of participant s01 (equal and sim) were fitted to different trials");
    expect_refused([&] { qelfit::goodness_of_fit(theirs, full); },
                   "goodness_of_fit: the fit of participant s01 was fitted to other trials than these");
    EXPECT_NO_THROW(qelfit::goodness_of_fit(mine, full));
    // Summed over participants: the pair that differs is named.
    FitResult other_restricted = qelfit::fit(theirs, equal);
    // This copy says s02 but keeps the digest of the s01 trials. The s01 pair therefore matches,
    // the s02 pair does not, and the message must name s02.
    FitResult swapped = full;
    swapped.participant = "s02";
    expect_refused([&] { qelfit::likelihood_ratio_test({restricted, other_restricted}, {full, swapped}); },
                   "the two fits of participant s02 were fitted to different trials");
    // A fit built by hand, without a digest, is taken at its word.
    FitResult by_hand = full;
    // An empty digest means unknown, not different, so the comparison goes ahead.
    by_hand.trials_digest.clear();
    EXPECT_NO_THROW(qelfit::likelihood_ratio_test(restricted, by_hand));
}

// The log-likelihood of a real full fit is overwritten by hand, which gives the test an exact
// shortfall without having to provoke a failed search.
TEST(LikelihoodRatioTest, AFullFitWorseThanTheRestrictedOneIsNoted) {
    const Trials mine = data(6);
    FitOptions equal;
    equal.equal_weights = true;
    const FitResult restricted = qelfit::fit(mine, equal);
    FitResult full = qelfit::fit(mine, FitOptions());
    ASSERT_TRUE(restricted.ok && full.ok);
    EXPECT_EQ(qelfit::likelihood_ratio_test(restricted, full).note, "");
    // Within rounding: no note.
    full.log_likelihood = restricted.log_likelihood - 1e-12;
    EXPECT_EQ(qelfit::likelihood_ratio_test(restricted, full).note, "");
    // Twice the difference would be -4, which no nested pair at its maxima can give. The p-value
    // is then 1 and the note says why.
    full.log_likelihood = restricted.log_likelihood - 2;
    const qelfit::LikelihoodRatioTest t = qelfit::likelihood_ratio_test(restricted, full);
    EXPECT_EQ(t.p_value, 1);
    EXPECT_NE(t.note.find("participant s01: the full fit"), std::string::npos) << t.note;
    EXPECT_NE(t.note.find("did not reach its maximum"), std::string::npos) << t.note;
    // The version that sums over participants must pass the note of a single pair on, and not just
    // the total.
    EXPECT_NE(qelfit::likelihood_ratio_test(std::vector<FitResult>{restricted}, std::vector<FitResult>{full})
                  .note.find("did not reach its maximum"),
              std::string::npos);
}

// Trials of two conditions, "both" with distractors and unmasked trials,
// "plain" with neither.
Trials two_conditions() {
    // Both conditions are simulated from the same truth() with their own seeds; the labels are put
    // on afterwards and play no part in the simulation.
    Trials both = qelfit::simulate(fittest::design({"TDT", "TTT"}, {20, 60, 150}, 20, true), truth(), 11);
    both.condition.assign(both.size(), "both");
    // Three targets and no unmasked trials: nothing here depends on alpha or mu, which the tests
    // below rely on.
    Trials plain = qelfit::simulate(fittest::design({"TTT"}, {20, 60, 150}, 40, false), truth(), 12);
    plain.condition.assign(plain.size(), "plain");
    fittest::append(both, plain);
    return both;
}

// Being named in the fit and being needed by a design are separate questions: not_estimated lists
// what the fit's own trials left open, and not_estimated_for keeps the part of that list which the
// given trials would use.
TEST(NotEstimated, ParametersTheTrialsCouldNotInformAreNamedAndAPredictionThatNeedsThemIsFound) {
    const Trials all = two_conditions();
    const Trials plain = qelfit::trials_in_condition(all, "plain");
    const FitResult f = qelfit::fit(plain, FitOptions());
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_EQ(f.not_estimated, (std::vector<std::string>{"alpha", "mu"}));
    EXPECT_NE(qelfit::summary(f).find("not estimated"), std::string::npos)
        << qelfit::summary(f);
    Trials design = all;
    // Without labels, the fit's single set of parameters is asked to serve the trials of both
    // conditions.
    design.condition.clear();
    // The fitted trials themselves need neither parameter, so nothing is named although the fit
    // lists two.
    EXPECT_EQ(qelfit::not_estimated_for(f, plain), std::vector<std::string>());
    const std::vector<std::string> needed = qelfit::not_estimated_for(f, design);
    EXPECT_EQ(needed, (std::vector<std::string>{"alpha", "mu"}));
    EXPECT_EQ(qelfit::not_estimated_message(f, needed),
              "the fit of participant 1 did not estimate alpha (its trials had no distractors; taken as 1) or mu "
              "(its trials had no unmasked trials; taken as 0): the trials that need them take those values as if "
              "they were estimated");

    // Fixed by the options: the user's value, nothing to warn about.
    FitOptions fixed;
    fixed.alpha = 0.7;
    fixed.mu = 0;
    // The same trials as above, so the empty list is due to the two fixed values alone.
    EXPECT_TRUE(qelfit::fit(plain, fixed).not_estimated.empty());

    // Per condition: only the condition that never saw them.
    FitOptions per;
    // Each condition now has its own alpha and mu, and "both" informs its own pair but cannot lend
    // it to "plain".
    per.per_condition = {"alpha", "mu"};
    const FitResult g = qelfit::fit(all, per);
    ASSERT_TRUE(g.ok) << g.message;
    EXPECT_EQ(g.not_estimated, (std::vector<std::string>{"alpha[plain]", "mu[plain]"}));
    Trials unmasked_plain = plain;
    // The masks are removed but the displays still show no distractor, so mu[plain] is needed and
    // alpha[plain] is not.
    unmasked_plain.masked.assign(plain.size(), 0);
    EXPECT_EQ(qelfit::not_estimated_for(g, unmasked_plain), std::vector<std::string>{"mu[plain]"});
    // The plain trials in the whole set are masked and without distractors, and the others use the
    // estimates of "both", so the two open parameters are never called on.
    EXPECT_EQ(qelfit::not_estimated_for(g, all), std::vector<std::string>());
}

TEST(FitClaims, FitsThatKnowLessThanTheyShowSaySo) {
    // Distractors only: nothing to estimate, and the fit says so.
    Trials distractors = fittest::design({"DDD", "D.D"}, {20, 60}, 10, false);
    const FitResult none = qelfit::fit(distractors, FitOptions());
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "no trial shows a target (only distractors): the trials inform none of the model's "
                            "parameters");
    // A failed fit still records which trials it was given, so its count and digest are filled in.
    EXPECT_EQ(none.n_trials, distractors.size());
    EXPECT_FALSE(none.trials_digest.empty());

    // Every target reported at every exposure: no exposure tells the onset.
    Trials all_reported = fittest::design({"TTT", "TDT"}, {30, 80, 200}, 20, false);
    // Sets the report bit of each target and of no distractor: "TDT" gives 1 | 4 = 5, "TTT" gives
    // 7.
    for (std::size_t t = 0; t < all_reported.size(); ++t)
        for (int p = 0; p < 3; ++p)
            if (all_reported.display[t][p] == 'T') all_reported.reported[t] |= 1u << p;
    FitOptions kmax3;
    const FitResult f = qelfit::fit(all_reported, kmax3);
    ASSERT_TRUE(f.ok) << f.message;
    bool named = false;
    // The warning may stand anywhere in the list, so the whole list is searched.
    for (const std::string& w : f.warnings) named = named || w.find("the data do not inform") != std::string::npos;
    EXPECT_TRUE(named) << f.message << "\n" << qelfit::summary(f);
    EXPECT_NE(f.message.find("the data do not inform"), std::string::npos) << f.message;

    // A search told to stop at once ends at its start values.
    FitOptions at_once;
    // A change this small compared with the tolerance counts as converged, so the search ends
    // without moving from its start.
    at_once.tolerance = 1e10;
    const FitResult start = qelfit::fit(data(8), at_once);
    ASSERT_TRUE(start.ok) << start.message;
    ASSERT_FALSE(start.warnings.empty()) << start.iterations << " " << start.converged << " " << qelfit::summary(start);
    EXPECT_EQ(start.warnings.front(), "the fit ended at its start values: the data may not inform the parameters");

    // A clean fit has none.
    const FitResult clean = qelfit::fit(data(8), FitOptions());
    ASSERT_TRUE(clean.ok);
    EXPECT_TRUE(clean.warnings.empty()) << clean.message;
}

}  // namespace

namespace {

// Two doubles alike bit for bit, NaN alike any NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// The lengths are compared first, which keeps the loop's index inside both vectors.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

// Compares two fits field by field, doubles by their bits, so that a saved fit can be shown to
// lose nothing. A field added to FitResult goes unchecked until it gets a line here.
void expect_same_fit(const FitResult& a, const FitResult& b) {
    EXPECT_EQ(a.participant, b.participant);
    EXPECT_EQ(a.ok, b.ok);
    EXPECT_EQ(a.message, b.message);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.warning_kinds, b.warning_kinds);
    EXPECT_EQ(a.trials_digest, b.trials_digest);
    EXPECT_EQ(a.options, b.options);
    // The model and the search settings are compared through their text forms, so a difference
    // shows up in readable words.
    EXPECT_EQ(qelfit::model_text(a.model), qelfit::model_text(b.model));
    EXPECT_EQ(qelfit::search_text(a.search), qelfit::search_text(b.search));
    EXPECT_EQ(a.model_missing, b.model_missing);
    EXPECT_EQ(a.not_estimated, b.not_estimated);
    EXPECT_EQ(a.conditions, b.conditions);
    EXPECT_EQ(a.per_condition, b.per_condition);
    EXPECT_EQ(a.names, b.names);
    // The comparison does not count for a failed fit, which holds no estimates.
    EXPECT_TRUE(same(qelfit::to_vector(a.estimates), qelfit::to_vector(b.estimates)) || !a.ok);
    EXPECT_EQ(a.by_condition.labels, b.by_condition.labels);
    // Must hold before the loop, which indexes both lists with one counter.
    ASSERT_EQ(a.by_condition.values.size(), b.by_condition.values.size());
    for (std::size_t c = 0; c < a.by_condition.values.size(); ++c)
        EXPECT_TRUE(same(qelfit::to_vector(a.by_condition.values[c]), qelfit::to_vector(b.by_condition.values[c])));
    EXPECT_TRUE(same(a.estimate, b.estimate));
    EXPECT_TRUE(same(a.standard_error, b.standard_error));
    EXPECT_EQ(a.is_free, b.is_free);
    EXPECT_EQ(a.at_bound, b.at_bound);
    EXPECT_TRUE(same(a.covariance, b.covariance));
    EXPECT_EQ(a.mean_capacity_names, b.mean_capacity_names);
    EXPECT_TRUE(same(a.mean_capacity, b.mean_capacity));
    EXPECT_TRUE(same(a.mean_capacity_se, b.mean_capacity_se));
    EXPECT_EQ(a.capacity_model, b.capacity_model);
    EXPECT_TRUE(same(a.capacity_profile, b.capacity_profile));
    EXPECT_EQ(a.capacity_K, b.capacity_K);
    EXPECT_EQ(a.capacity_K_set, b.capacity_K_set);
    EXPECT_TRUE(same(a.log_likelihood, b.log_likelihood));
    EXPECT_EQ(a.n_free, b.n_free);
    EXPECT_EQ(a.n_trials, b.n_trials);
    EXPECT_TRUE(same(a.aic, b.aic));
    EXPECT_TRUE(same(a.bic, b.bic));
    EXPECT_EQ(a.iterations, b.iterations);
    EXPECT_EQ(a.converged, b.converged);
}

// The path is fit, text, fit, text: the fits read back must equal the first ones, and the text
// written from them must equal the first text.
TEST(FitFiles, FitsReadBackBitForBitAndWorkInTheComparisons) {
    // Conditions with C per condition, one K by profile (-inf in its
    // profile), a failed fit, and a label that needs escaping.
    const Trials all = two_conditions();
    FitOptions per;
    per.per_condition = {"C"};
    FitOptions one;
    one.capacity_model = qelfit::CapacityModel::one;
    // The order matters below: the fit at index 1 has one C for both conditions and is the
    // restricted model of the fit at index 0, which has a C per condition.
    std::vector<FitResult> fits = {qelfit::fit(all, per), qelfit::fit(all, FitOptions()), qelfit::fit(all, one),
                                   qelfit::fit(fittest::design({"DDD"}, {20}, 4, false), FitOptions())};
    // One fit per participant in a collection.
    fits[0].participant = "per condition";
    // The label holds a tab, quotes, a newline and a backslash. Written as it stands, the newline
    // would split the label's line in two.
    fits[1].participant = "Smith, J\t\"2\"\n\\x";
    // The warnings and their kinds run in parallel, one kind per text, so both lists are replaced
    // together.
    fits[1].warnings = {"a warning", "the expected information is singular: no standard errors"};
    fits[1].warning_kinds = {qelfit::WarningKind::other, qelfit::WarningKind::singular_information};
    fits[2].participant = "one K";
    fits[3].participant = "failed";
    const std::string text = qelfit::format_fits(fits);
    // rfind with position 0 tests for a prefix. The header is three lines: format, library, and
    // the number of fits.
    EXPECT_EQ(text.rfind("qel-fits 3\nlibrary 0.1.0\nfits 4\n", 0), 0u) << text.substr(0, 80);
    // The second argument is the name that error messages put before the line number; no file is
    // opened.
    const std::vector<FitResult> back = qelfit::parse_fits(text, "fits.txt");
    ASSERT_EQ(back.size(), fits.size());
    for (std::size_t i = 0; i < fits.size(); ++i) expect_same_fit(fits[i], back[i]);
    // Field comparison cannot see a difference in how a value is written; comparing the texts can.
    EXPECT_EQ(qelfit::format_fits(back), text);

    // Fits read from text must carry their digests and log-likelihoods well enough to be compared
    // like fresh ones.
    const qelfit::LikelihoodRatioTest t = qelfit::likelihood_ratio_test(back[1], back[0]);
    EXPECT_TRUE(same(t.statistic, qelfit::likelihood_ratio_test(fits[1], fits[0]).statistic));
    Trials other = all;
    // A single flipped report gives other trials, and a fit read back must still refuse the pair.
    other.reported[0] ^= 1u;
    FitResult elsewhere = qelfit::fit(other, per);
    expect_refused([&] { qelfit::likelihood_ratio_test(back[1], elsewhere); }, "were fitted to different trials");

    // Files that are not whole fits are refused, naming the line.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"", "fits.txt:1: not a file of saved fits"},
        {"qel-fits 4\n", "fits.txt:1: saved in format 4 by a later version"},
        {text.substr(0, text.size() / 2), "the file was cut short"},
        {text.substr(0, text.rfind("end")), "the file ends before \"end\""},
        {"qel-fits 1\nlibrary 0.1.0\nfits 1\nfit 1\nparticipant a\\q\n", "fits.txt:5: unknown escape \\q"},
        {text.substr(0, text.rfind("digest")), "the file ends before \"digest\""},
    };
    // Cut short anywhere: refused, never read as fewer fits.
    const std::string single = qelfit::format_fits({fits[0]});
    // Begins with the empty text and moves on in steps of 7 characters, so the cuts fall inside
    // words and numbers as well as between lines.
    for (std::size_t cut = 0; cut < single.size(); cut += 7)
        EXPECT_THROW(qelfit::parse_fits(single.substr(0, cut), "fits.txt"), qelfit::DataError) << "cut at " << cut;
    for (const auto& [file, words] : bad) {
        try {
            // The parse has to throw; reaching the next line means that damaged text was accepted.
            qelfit::parse_fits(file, "fits.txt");
            ADD_FAILURE() << "accepted: " << words;
        } catch (const qelfit::DataError& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
    }
}

// The file's lines, and back.
std::vector<std::string> lines_of(const std::string& text) {
    // Splits at newlines and keeps what stands before each one. A last piece without a newline
    // would be dropped, so this undoes text_of just for text that ends in a newline, as saved fits
    // do.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}
std::string text_of(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}
// The 1-based line of the n-th (from 0) line beginning "key ".
std::size_t line_of(const std::vector<std::string>& lines, const std::string& key, int n = 0) {
    // The space after the key keeps "estimate" from matching a line of "estimates". The counter
    // goes down on matching lines alone, so n = 1 passes over the first match and returns the
    // second.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(key + " ", 0) == 0 && n-- == 0) return i + 1;
    ADD_FAILURE() << "no line " << key;
    return 0;
}
// That line with its token `token` (0: the key) replaced.
void edit(std::vector<std::string>& lines, std::size_t line, std::size_t token, const std::string& value) {
    // Takes the 1-based number that line_of returns.
    std::string& l = lines[line - 1];
    std::size_t start = 0;
    // Each turn moves past one space: in "aic 310.5" token 1 starts at index 4. No further space
    // follows, so the replacement runs to the end of the line. Tokens must be separated by single
    // spaces.
    for (std::size_t i = 0; i < token; ++i) start = l.find(' ', start) + 1;
    const std::size_t end = l.find(' ', start);
    l.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
}

// The counterpart of expect_refused for reading: the error must be a DataError, and `words`
// usually includes the file name and the line number.
void expect_unreadable(const std::string& text, const std::string& words) {
    try {
        qelfit::parse_fits(text, "fits.txt");
        ADD_FAILURE() << "accepted; expected: " << words;
    } catch (const qelfit::DataError& e) {
        EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
}

// Two safeguards are tested apart. Without a digest, a wrong value has to be caught by the checks
// on the values; with one, a change too small for those checks is still caught.
TEST(FitFiles, EditedOrDamagedFitsAreRefusedWithTheirLine) {
    const Trials all = two_conditions();
    FitOptions per;
    per.per_condition = {"C"};
    std::vector<FitResult> fits = {qelfit::fit(all, per)};
    ASSERT_TRUE(fits[0].ok);
    const std::string text = qelfit::format_fits(fits);
    // The same fits as a file without a digest (format 1): the values are
    // checked all the same.
    std::vector<std::string> old = lines_of(text);
    // The line about to be removed must be the digest, or the text would lose something else.
    ASSERT_EQ(old.back().rfind("digest ", 0), 0u);
    old.pop_back();
    old[0] = "qel-fits 1";
    // The kinds of the warnings are taken out along with the digest, so that the text is one the
    // reader accepts as format 1.
    old.erase(std::remove_if(old.begin(), old.end(),
                             [](const std::string& l) { return l.rfind("warning_kinds ", 0) == 0; }),
              old.end());
    // The undamaged text must load first; otherwise the cases below could be refused for a reason
    // other than their edit.
    ASSERT_EQ(qelfit::parse_fits(text_of(old), "fits.txt").size(), 1u);
    const std::string who = "fit 1 (participant " + fits[0].participant + "): ";
    // `occurrence` picks among lines with the same key: condition_estimates 0 is "both" and 1 is
    // "plain". `words` is what follows the line number and the fit's name in the message.
    struct Case {
        std::string key;
        int occurrence;
        std::size_t token;
        std::string value, words;
    };
    // Token 2 of a list of numbers is its first, C (C[label] by name).
    const std::vector<Case> cases = {
        {"estimates", 0, 2, "-5", "estimates: parameters: C must be a finite number >= 0"},
        {"condition_estimates", 1, 3, "nan", "the estimates of condition plain: parameters: every weight"},
        {"estimate", 0, 2, "1000000", "its estimate of C[both] is 1000000 by name but "},
        {"condition_estimates", 1, 2, "60", "its estimate of C[plain] is "},
        {"standard_error", 0, 2, "-1", "the standard error of C[both] is -1, not a finite number of 0 or more"},
        {"log_likelihood", 0, 1, "50", "log_likelihood is 50, not a finite number of 0 or less"},
        {"log_likelihood", 0, 1, "nan", "log_likelihood is nan"},
        {"aic", 0, 1, "12", "aic is 12, not "},
        {"n_trials", 0, 1, "7", "n_trials is 7, not the number of trials of its trials_digest"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that each text holds one edit.
        std::vector<std::string> lines = old;
        const std::size_t at = line_of(lines, c.key, c.occurrence);
        edit(lines, at, c.token, c.value);
        // The copies that disagree are named on the line of the set of parameters.
        std::size_t named = at;
        // The estimate by name is checked against the set of parameters of its condition. Changing
        // C[both] is therefore reported at the first condition_estimates line and not at the
        // edited one.
        if (c.key == "estimate") named = line_of(lines, "condition_estimates", 0);
        expect_unreadable(text_of(lines), "fits.txt:" + std::to_string(named) + ": " + who + c.words);
    }
    // A layout that holds no parameters, before the estimates are read.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"positions", "0"}, {"kmax", "-1"}, {"kmax", "32"}}) {
        std::vector<std::string> lines = old;
        // The edit is on one line and the error on another: the sizes are tested when the
        // estimates are about to be read with them. 32 shows that kmax has an upper end too.
        edit(lines, line_of(lines, key), 1, value);
        expect_unreadable(text_of(lines), "fits.txt:" + std::to_string(line_of(lines, "estimates")) +
                                              ": estimates need positions of at least 1 and a kmax from 0");
    }
    {
        std::vector<std::string> lines = old;
        // The estimates stay in the text while the fit now says that it failed, and the reader
        // must not accept both.
        edit(lines, line_of(lines, "ok"), 1, "0");
        expect_unreadable(text_of(lines), "fits.txt:" + std::to_string(line_of(lines, "estimates")) + ": " +
                                              who + "a failed fit holds no estimates");
    }
    // With the digest, any change at all: a digit of a standard error, one
    // letter of a warning, the digest itself.
    std::vector<std::string> lines = lines_of(text);
    std::string& se = lines[line_of(lines, "standard_error") - 1];
    // The key is 14 characters long, so a search from index 15 finds the space after the next
    // token, and the digit changed belongs to one of the values.
    const std::size_t digit = se.find_first_of("123456789", se.find(' ', 15));
    // A 9 goes down and other digits go up by one, so the result is a different single digit and
    // the number stays readable.
    se[digit] = se[digit] == '9' ? '8' : se[digit] + 1;
    // The digest is the last line, so its line number equals the number of lines.
    const std::string last = "fits.txt:" + std::to_string(lines.size()) + ": the file's digest ";
    expect_unreadable(text_of(lines), last);
    lines = lines_of(text);
    // Here the fits are untouched and the digest is wrong: 0 becomes 1, and anything else becomes
    // 0.
    lines.back().back() = lines.back().back() == '0' ? '1' : '0';
    expect_unreadable(text_of(lines), last);
    expect_unreadable(text_of(lines), "the file was edited or damaged after it was saved");
}

TEST(FitFiles, AFileOfTheFirstFormatStillLoads) {
    std::string root = __FILE__;
    // Cuts the path of this source at its last "tests/fit/", so "/src/tests/fit/a.cpp" leaves
    // "/src/". A relative path leaves an empty root, and the data file is then looked for from the
    // working directory.
    root = root.substr(0, root.rfind("tests/fit/"));
    const std::vector<FitResult> fits = qelfit::read_fits(root + "tests/fit/data/saved_fits_format1.txt");
    ASSERT_EQ(fits.size(), 3u);
    EXPECT_EQ(fits[0].participant, "p01");
    EXPECT_EQ(fits[2].participant, "s01");
    EXPECT_EQ(fits[2].per_condition, std::vector<std::string>{"C"});
    EXPECT_TRUE(fits[0].ok && fits[0].log_likelihood < 0);
    // Saved again, in today's format, it reads back the same.
    const std::vector<FitResult> again = qelfit::parse_fits(qelfit::format_fits(fits), "again.txt");
    // Saving a fit loaded from the first format must not change it, even though that format stores
    // less.
    for (std::size_t i = 0; i < fits.size(); ++i) expect_same_fit(fits[i], again[i]);
}

// The rule is kept on both sides: format_fits refuses to write a participant twice and parse_fits
// refuses to read one.
TEST(FitFiles, OneFitPerParticipant) {
    const Trials all = two_conditions();
    std::vector<FitResult> fits = {qelfit::fit(all, FitOptions())};
    fits.push_back(fits[0]);
    expect_refused([&] { qelfit::format_fits(fits); }, "the fits hold participant " + fits[0].participant + " twice");
    // A different label is needed to get the pair written at all; the duplicate is then put into
    // the text by hand.
    fits[1].participant = "other";
    std::vector<std::string> lines = lines_of(qelfit::format_fits(fits));
    // Without this step back to format 1 the edit below would be refused for its digest, and the
    // check for duplicates would not be reached.
    lines.pop_back();
    lines[0] = "qel-fits 1";
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("warning_kinds ", 0) == 0; }),
                lines.end());
    // The second "participant" line, which is also the line the error must name.
    const std::size_t second = line_of(lines, "participant", 1);
    lines[second - 1] = "participant " + fits[0].participant;
    expect_unreadable(text_of(lines), "fits.txt:" + std::to_string(second) + ": the fits hold participant " +
                                          fits[0].participant + " twice (fits 1 and 2)");
}

}  // namespace
