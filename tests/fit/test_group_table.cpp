// The group table and the fit's warnings: one row per participant with
// every estimate beside its standard error, per-condition parameters as
// their own columns, and failed or unfinished fits told apart; the
// sentences a fit adds when it stops early, cannot give standard errors
// or has few trials per free parameter.
#include "fit_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qelfit::FitOptions;
using qelfit::FitResult;
using qelfit::GroupTable;
using qelfit::Trials;

// Simulates one participant's trials: 2 displays at 3 exposures with 25 repeats give the 150
// trials that later checks count on. The seed makes the data repeatable, and two calls with one id
// but different conditions can be appended into one participant. An empty condition leaves the
// trials' condition field as the design made it.
qelfit::Trials participant(const std::string& id, unsigned seed, const std::string& condition = "") {
    Trials t = qelfit::simulate(fittest::design({"TDT", "TTT"}, {15, 40, 100}, 25, false, id),
                                fittest::parameters(3, 3), seed);
    if (!condition.empty()) t.condition.assign(t.size(), condition);
    return t;
}

// Gives the position of a name among the columns, so tests can compare positions to check column
// order as well as look up values.
std::size_t column(const GroupTable& t, const std::string& name) {
    const auto it = std::find(t.columns.begin(), t.columns.end(), name);
    EXPECT_NE(it, t.columns.end()) << "no column " << name;
    return static_cast<std::size_t>(it - t.columns.begin());
}

// The values lie row after row, one block of columns.size() per participant: in a table of 10
// columns, row 1 and column 4 is values[14].
double cell(const GroupTable& t, std::size_t row, const std::string& name) {
    return t.values[row * t.columns.size() + column(t, name)];
}

TEST(GroupTable, TwoParticipantsOneRowEach) {
    Trials all = participant("s1", 1);
    fittest::append(all, participant("s2", 2));
    FitOptions o;
    // Fixing sigma gives the table a parameter that has a value but no standard error, which the
    // sigma checks below rely on.
    o.sigma = 0;
    const std::vector<FitResult> fits = qelfit::fit_participants(all, o);
    const GroupTable t = qelfit::group_table(fits);
    EXPECT_EQ(t.participants, (std::vector<std::string>{"s1", "s2"}));
    // Each name then its error, the mean capacity, then the fit's numbers.
    std::vector<std::string> expected;
    for (const std::string& n : fits[0].names) {
        expected.push_back(n);
        expected.push_back(n + "_se");
    }
    for (const char* c : {"meanK", "meanK_se", "logL", "n_free", "AIC", "BIC", "n_trials"}) expected.emplace_back(c);
    EXPECT_EQ(t.columns, expected);
    // An assertion, because the loop below indexes into values and needs both rows to be complete.
    ASSERT_EQ(t.values.size(), 2 * expected.size());
    for (std::size_t r = 0; r < 2; ++r) {
        const FitResult& f = fits[r];
        EXPECT_EQ(t.status[r], "converged");
        for (std::size_t i = 0; i < f.names.size(); ++i) {
            // Compared exactly: the table must carry the fit's own doubles, with no rounding.
            EXPECT_EQ(cell(t, r, f.names[i]), f.estimate[i]) << f.names[i];
            const double se = cell(t, r, f.names[i] + "_se");
            // NaN is unequal even to itself, so a missing standard error needs its own check;
            // EXPECT_EQ would fail on two NaNs.
            if (std::isnan(f.standard_error[i])) {
                EXPECT_TRUE(std::isnan(se)) << f.names[i];
            } else {
                EXPECT_EQ(se, f.standard_error[i]) << f.names[i];
            }
        }
        EXPECT_EQ(cell(t, r, "sigma"), 0) << "a fixed parameter shows its value";
        EXPECT_TRUE(std::isnan(cell(t, r, "sigma_se")));
        EXPECT_EQ(cell(t, r, "meanK"), f.mean_capacity[0]);
        EXPECT_EQ(cell(t, r, "meanK_se"), f.mean_capacity_se[0]);
        EXPECT_EQ(cell(t, r, "logL"), f.log_likelihood);
        EXPECT_EQ(cell(t, r, "n_free"), f.n_free);
        EXPECT_EQ(cell(t, r, "AIC"), f.aic);
        EXPECT_EQ(cell(t, r, "BIC"), f.bic);
        EXPECT_EQ(cell(t, r, "n_trials"), 150);
    }
}

// Fits of different models side by side: the union of their names in
// order of first appearance, NaN where a fit has no such parameter; a
// failed fit keeps only its trials, an unfinished one says so.
TEST(GroupTable, ConditionsFailuresAndUnfinishedFits) {
    Trials a = participant("a", 3, "alert");
    // The same id as the first half, so both conditions belong to one participant and a single fit
    // covers them.
    fittest::append(a, participant("a", 4, "tired"));
    FitOptions per;
    per.per_condition = {"C"};
    const FitResult by_condition = qelfit::fit(a, per);
    const FitResult shared = qelfit::fit(a, FitOptions());
    FitOptions short_run;
    // One iteration is too few to converge, which yields a result that has estimates but is not
    // converged.
    short_run.max_iterations = 1;
    FitResult unfinished = qelfit::fit(a, short_run);
    unfinished.participant = "u";
    // Built by hand with no names or estimates, so its row has only a message and a trial count to
    // show.
    FitResult failed;
    failed.participant = "f";
    failed.message = "the start values give an observed outcome no probability";
    failed.n_trials = 12;
    // The row order used below: 0 per condition, 1 shared, 2 unfinished, 3 failed.
    const GroupTable t = qelfit::group_table({by_condition, shared, unfinished, failed});
    ASSERT_EQ(t.participants.size(), 4u);
    EXPECT_EQ(t.columns[0], "C[alert]");
    EXPECT_EQ(t.columns[1], "C[alert]_se");
    EXPECT_EQ(t.columns[2], "C[tired]");
    EXPECT_EQ(cell(t, 0, "C[tired]"), by_condition.estimate[1]);
    EXPECT_TRUE(std::isnan(cell(t, 0, "C"))) << "the per-condition fit has no shared C";
    EXPECT_TRUE(std::isnan(cell(t, 1, "C[alert]")));
    EXPECT_EQ(cell(t, 1, "C"), shared.estimate[0]);
    // The per-condition columns stand where C would, ahead of the weights.
    EXPECT_LT(column(t, "C[tired]_se"), column(t, "w1"));
    // C first appears in row 1, so it follows the whole block of row 0's names, yet still comes
    // before the summary columns that start at meanK.
    EXPECT_GT(column(t, "C"), column(t, "mu_se")) << "names new to a later fit come after the first fit's";
    EXPECT_LT(column(t, "C_se"), column(t, "meanK"));
    EXPECT_EQ(t.status, (std::vector<std::string>{"converged", "converged", "not converged", "failed"}));
    EXPECT_EQ(t.message[2], "the fit stopped at max_iterations (1) before converging");
    EXPECT_EQ(t.message[3], failed.message);
    // Stops one column short of the end, because the last column is n_trials, the one number a
    // failed fit keeps. The offset 3 * columns.size() is the start of the failed row.
    for (std::size_t c = 0; c + 1 < t.columns.size(); ++c)
        EXPECT_TRUE(std::isnan(t.values[3 * t.columns.size() + c])) << t.columns[c];
    EXPECT_EQ(cell(t, 3, "n_trials"), 12);
    EXPECT_TRUE(qelfit::group_table({}).participants.empty());
}

TEST(Warnings, SaySoWhenTheFitStopsEarlyIsSingularOrHasFewTrials) {
    const Trials data = participant("1", 5);  // 150 trials
    const FitResult clean = qelfit::fit(data, FitOptions());
    ASSERT_TRUE(clean.ok && clean.converged) << clean.message;
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(clean.warnings.empty()) << clean.warnings.front();

    FitOptions short_run;
    short_run.max_iterations = 2;
    const FitResult stopped = qelfit::fit(data, short_run);
    EXPECT_FALSE(stopped.converged);
    // Comparing the whole list also shows that stopping early adds no second warning.
    EXPECT_EQ(stopped.warnings, (std::vector<std::string>{"the fit stopped at max_iterations (2) before converging"}));

    // 150 trials for 9 free parameters: fewer than 20 per parameter, more than 15.
    FitOptions strict;
    // 150 / 9 is about 16.7 trials per parameter: a minimum of 20 would need 180 trials and warns,
    // while 15 needs only 135 and does not.
    strict.min_trials_per_parameter = 20;
    const FitResult few = qelfit::fit(data, strict);
    ASSERT_EQ(few.n_free, 9);
    EXPECT_TRUE(few.converged) << "a warning leaves the fit converged";
    EXPECT_EQ(few.warnings, (std::vector<std::string>{
                                "150 trials for 9 free parameters: fewer than 20 trials per free parameter"}));
    strict.min_trials_per_parameter = 15;
    EXPECT_TRUE(qelfit::fit(data, strict).warnings.empty());

    // Two outcomes cannot inform the race's parameters: singular.
    Trials tiny = fittest::design({"TT"}, {20}, 4, false);
    fittest::scramble_reports(tiny, 9);
    // Four trials of a single display and exposure still give a usable fit: ok stays true, and the
    // trouble shows only in the warnings.
    const FitResult singular = qelfit::fit(tiny, FitOptions());
    ASSERT_TRUE(singular.ok) << singular.message;
    EXPECT_NE(std::find(singular.warnings.begin(), singular.warnings.end(),
                        "the expected information is singular: no standard errors"),
              singular.warnings.end());
    // The singular warning may stand anywhere in the list, but the one about the number of trials
    // must come last.
    EXPECT_NE(singular.warnings.back().find("trials for"), std::string::npos) << singular.warnings.back();

    // A negative, NaN or infinite minimum is refused with an exception, even though the data
    // themselves can be fitted.
    for (double bad : {-1.0, std::nan(""), HUGE_VAL}) {
        FitOptions o;
        o.min_trials_per_parameter = bad;
        EXPECT_THROW(qelfit::fit(data, o), std::invalid_argument) << bad;
    }
}

}  // namespace
