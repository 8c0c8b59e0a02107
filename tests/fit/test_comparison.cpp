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
