// Goodness of fit and model comparison: G2 of data simulated from a fitted
// model against its degrees of freedom, the likelihood-ratio test of equal
// against free weights, and the AIC/BIC table.
#include "fit_fixtures.h"
#include "model_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qelfit::FitOptions;
using qelfit::FitResult;
using qelfit::Parameters;
using qelfit::Trials;

Parameters unequal_weights() {
    Parameters p;
    p.C = 45;
    p.w = {0.5, 0.3, 0.2};
    p.alpha = 0.5;
    p.capacity = {0.05, 0.25, 0.45, 0.25};
    p.t0 = 10;
    p.sigma = 6;
    return p;
}

// Many trials in few conditions, so that the deviance is chi-square.
Trials dense_design() { return fittest::design({"TDT", "TTT"}, {20, 50, 120}, 300, false); }

TEST(GoodnessOfFit, DevianceOfDataFromTheFittedModelMatchesItsDegreesOfFreedom) {
    const Trials first = qelfit::simulate(dense_design(), unequal_weights(), 77);
    const FitResult fitted = qelfit::fit(first, FitOptions());
    ASSERT_TRUE(fitted.ok) << fitted.message;
    const int reps = 20;
    double sum = 0;
    int df = 0;
    for (int r = 0; r < reps; ++r) {
        const Trials data = qelfit::simulate(dense_design(), fitted.estimates, 300 + r);
        const FitResult f = qelfit::fit(data, FitOptions());
        ASSERT_TRUE(f.ok) << f.message;
        EXPECT_TRUE(f.converged) << f.message;
        const qelfit::GoodnessOfFit g = qelfit::goodness_of_fit(data, f);
        df = g.df;
        sum += g.g2;
        EXPECT_GT(g.p_value, 1e-4) << "G2 " << g.g2 << " on " << g.df;
    }
    // Cells: three conditions of 4 outcomes, three of 8; free: C, 2 weights,
    // alpha, 3 capacity probabilities, t0, sigma.
    EXPECT_EQ(df, 3 * 3 + 3 * 7 - 9);
    const double mean = sum / reps;
    EXPECT_NEAR(mean, df, 3 * std::sqrt(2.0 * df / reps)) << "mean G2 over " << reps << " data sets";
}

// The chi-square approximation of G2 holds with many trials per outcome
// (the dense design, not flagged) and fails with few: three displays of
// three positions with 2 trials per cell give more degrees of freedom than
// trials, and most expected counts below 5, and the p value is flagged
// with a note.
TEST(GoodnessOfFit, FlaggedWhereTheChiSquareDoesNotHold) {
    const Trials dense = qelfit::simulate(dense_design(), unequal_weights(), 78);
    const qelfit::GoodnessOfFit held = qelfit::goodness_of_fit(dense, qelfit::fit(dense, FitOptions()));
    EXPECT_FALSE(held.approximate);
    EXPECT_EQ(held.note, "");
    EXPECT_LT(held.sparse_share, 0.2);
    const Trials sparse = qelfit::simulate(fittest::design({"TTT", "TDT", "DTD"}, {10, 20, 40, 80, 160}, 2, false),
                                           unequal_weights(), 79);
    const qelfit::GoodnessOfFit g = qelfit::goodness_of_fit(sparse, qelfit::fit(sparse, FitOptions()));
    ASSERT_GE(g.df, 30);
    EXPECT_TRUE(g.approximate);
    EXPECT_GT(g.sparse_share, 0.2);
    EXPECT_EQ(g.note, "the chi-square approximation does not hold (" + std::to_string(g.df) + " df from 30 trials, " +
                          std::to_string(std::lround(100 * g.sparse_share)) +
                          "% of the expected counts below 5): its p value is no test of the fit; use the parametric "
                          "bootstrap");
}

// Two fits at the same boundary point differ by rounding alone: a
// statistic within 1e-6 max(1, |log L|) of 0 is 0, p = 1, whichever its
// sign; beyond it, a negative one keeps its note.
TEST(LikelihoodRatioTest, RoundingNoiseAtTheBoundaryIsZero) {
    const Trials data = qelfit::simulate(dense_design(), unequal_weights(), 6);
    FitOptions fixed;
    fixed.sigma = 0;
    const FitResult restricted = qelfit::fit(data, fixed);
    FitResult full = qelfit::fit(data, FitOptions());
    for (double noise : {-1.5e-8, 2.6e-10, 7.5e-9}) {
        full.log_likelihood = restricted.log_likelihood + noise / 2;
        const qelfit::LikelihoodRatioTest t = qelfit::likelihood_ratio_test(restricted, full);
        EXPECT_EQ(t.statistic, 0) << noise;
        EXPECT_EQ(t.p_value, 1) << noise;
        EXPECT_EQ(t.note, "") << noise;
    }
    const double rounding = 1e-6 * std::fabs(restricted.log_likelihood);
    full.log_likelihood = restricted.log_likelihood - rounding;
    const qelfit::LikelihoodRatioTest worse = qelfit::likelihood_ratio_test(restricted, full);
    EXPECT_LT(worse.statistic, 0);
    EXPECT_EQ(worse.p_value, 1);
    EXPECT_NE(worse.note.find("did not reach its maximum"), std::string::npos);
    full.log_likelihood = restricted.log_likelihood + rounding;
    EXPECT_GT(qelfit::likelihood_ratio_test(restricted, full).statistic, 0);
}

// The shipped two-condition design (TTTTTT and TDTDTD at 10-200 ms, 20
// trials per cell in each condition) with C per condition, sigma 0 true.
Trials two_condition_trials(unsigned long long seed) {
    Trials all;
    for (const char* label : {"neutral", "alert"}) {
        Trials t = fittest::design({"TTTTTT", "TDTDTD"}, {10, 30, 60, 120, 200}, 20, false, "1");
        t.condition.assign(t.size(), label);
        fittest::append(all, t);
    }
    Parameters p;
    p.w = {0.20, 0.18, 0.16, 0.16, 0.15, 0.15};
    p.alpha = 0.4;
    p.capacity = {0, 0.02, 0.10, 0.40, 0.38, 0.10, 0};
    p.t0 = 11;
    p.sigma = 0;
    qelfit::ConditionParameters truth;
    truth.labels = {"neutral", "alert"};
    p.C = 40;
    truth.values.push_back(p);
    p.C = 44;
    truth.values.push_back(p);
    return qelfit::simulate(all, truth, seed);
}

// A data set whose full fit once stalled 0.0034 in log L below the nested
// fit with sigma = 0 (G = -0.0068, the search stopping short at sigma = 0):
// the search's boundary step alone now reaches the nested maximum, the
// full fit started from the nested one's maximum as well never ends below
// it, and the test has a statistic of 0 or more and no note.
TEST(LikelihoodRatioTest, TheFullFitReachesTheNestedMaximum) {
    const Trials data = two_condition_trials(7919ull * 248 + 1);
    FitOptions full;
    full.per_condition = {"C"};
    FitOptions restricted = full;
    restricted.sigma = 0;
    const FitResult r = qelfit::fit(data, restricted);
    const FitResult f = qelfit::fit(data, full, r);
    ASSERT_TRUE(r.ok && f.ok && r.converged && f.converged) << r.message << f.message;
    EXPECT_GE(f.log_likelihood, r.log_likelihood);
    const FitResult alone = qelfit::fit(data, full);
    EXPECT_GE(alone.log_likelihood, r.log_likelihood - 1e-6);
    EXPECT_TRUE(alone.warnings.empty());
    EXPECT_GE(f.log_likelihood, alone.log_likelihood - 1e-9);
    const qelfit::LikelihoodRatioTest t = qelfit::likelihood_ratio_test(r, f);
    EXPECT_GE(t.statistic, 0);
    EXPECT_EQ(t.note, "");
    // A nested fit that is no point of the model (another capacity range) adds nothing.
    FitOptions smaller = restricted;
    smaller.kmax = 4;
    const FitResult other = qelfit::fit(data, smaller);
    EXPECT_EQ(qelfit::fit(data, full, other).log_likelihood, qelfit::fit(data, full).log_likelihood);
}

TEST(Comparison, EqualWeightsLoseOnDataWithUnequalWeights) {
    const Trials data = qelfit::simulate(dense_design(), unequal_weights(), 5);
    FitOptions equal;
    equal.equal_weights = true;
    const FitResult full = qelfit::fit(data, FitOptions());
    const FitResult restricted = qelfit::fit(data, equal);
    ASSERT_TRUE(full.ok && restricted.ok);
    const qelfit::LikelihoodRatioTest t = qelfit::likelihood_ratio_test(restricted, full);
    EXPECT_EQ(t.df, 2);
    EXPECT_LT(t.p_value, 1e-6) << "statistic " << t.statistic;
    EXPECT_THROW(qelfit::likelihood_ratio_test(full, restricted), std::invalid_argument);

    const std::vector<qelfit::ModelComparison> rows =
        qelfit::compare_models({restricted, full}, {"equal weights", "free weights"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].delta_aic, 0);
    EXPECT_GT(rows[0].delta_aic, 10);
    EXPECT_NEAR(rows[0].aic_weight + rows[1].aic_weight, 1, 1e-12);
    const std::string table = qelfit::comparison_table(rows);
    EXPECT_NE(table.find("equal weights"), std::string::npos) << table;
    EXPECT_NE(table.find("AIC"), std::string::npos) << table;

    // On data with equal weights the free weights gain no more than chance.
    Parameters p = unequal_weights();
    p.w = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    const Trials flat = qelfit::simulate(dense_design(), p, 6);
    const qelfit::LikelihoodRatioTest n =
        qelfit::likelihood_ratio_test(qelfit::fit(flat, equal), qelfit::fit(flat, FitOptions()));
    EXPECT_GT(n.p_value, 1e-3) << "statistic " << n.statistic;
}

}  // namespace
