// The smaller models: weight groups, one capacity on every trial, a
// non-integer mean capacity, and the likelihood-ratio test that knows the
// boundaries of the parameter space.
#include "fit_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using fittest::design;

qelfit::Parameters base(int positions, int kmax) {
    qelfit::Parameters p;
    p.C = 50;
    p.w.assign(positions, 1.0 / positions);
    p.capacity.assign(kmax + 1, 0.0);
    p.capacity[std::min(3, kmax)] = 1;
    p.t0 = 12;
    return p;
}

double named(const qelfit::FitResult& f, const std::string& name, bool error = false) {
    for (std::size_t i = 0; i < f.names.size(); ++i)
        if (f.names[i] == name) return error ? f.standard_error[i] : f.estimate[i];
    ADD_FAILURE() << "no parameter " << name;
    return NAN;
}

qelfit::FitOptions fixed_onset() {
    qelfit::FitOptions o;
    o.sigma = 0;
    o.mu = 0;
    return o;
}

TEST(WeightGroups, GroupsShareOneWeightAndAreRecovered) {
    qelfit::Parameters p = base(6, 4);
    p.w = {0.24, 0.24, 0.24, 0.28 / 3, 0.28 / 3, 0.28 / 3};
    p.capacity = {0.05, 0.1, 0.25, 0.4, 0.2};
    const qelfit::Trials t = qelfit::simulate(design({"TTTTTT", "TT.TT."}, {10, 20, 40, 80, 150}, 40, false), p, 9);
    qelfit::FitOptions o = fixed_onset();
    o.kmax = 4;
    o.weight_groups = {1, 1, 1, 2, 2, 2};
    const qelfit::FitResult f = qelfit::fit(t, o);
    ASSERT_TRUE(f.ok && f.converged) << f.message;
    EXPECT_EQ(named(f, "w1"), named(f, "w3"));
    EXPECT_EQ(named(f, "w4"), named(f, "w6"));
    EXPECT_NEAR(3 * named(f, "w1") + 3 * named(f, "w4"), 1, 1e-12);
    EXPECT_NEAR(named(f, "w1"), 0.24, 3.5 * named(f, "w1", true));
    qelfit::FitOptions free = fixed_onset();
    free.kmax = 4;
    const qelfit::FitResult g = qelfit::fit(t, free);
    EXPECT_EQ(g.n_free - f.n_free, 4);  // 5 free weights against 1 ratio of two groups
    EXPECT_GE(g.log_likelihood, f.log_likelihood - 1e-9);
    // The estimate is a maximum along the groups' coordinate: moving weight
    // from the right group to the left one changes log L to second order only.
    auto along = [&](double s) {
        qelfit::Parameters q = f.estimates;
        for (int j = 0; j < 3; ++j) q.w[j] += s;
        for (int j = 3; j < 6; ++j) q.w[j] -= s;
        return qelfit::log_likelihood(t, q, 4, false).value;
    };
    EXPECT_NEAR(fittest::central(along, 0, 1e-4), 0, 1e-2);
    EXPECT_NEAR(qelfit::likelihood_ratio_test(f, g).df, 4, 0);
}

TEST(CapacityModels, TheProfileOfOneCapacityPeaksAtTheTrueK) {
    qelfit::Parameters p = base(5, 5);
    p.capacity = {0, 0, 0, 1, 0, 0};
    const qelfit::Trials t = qelfit::simulate(design({"TTTTT"}, {10, 20, 40, 80, 150}, 60, false), p, 4);
    qelfit::FitOptions o = fixed_onset();
    o.capacity_model = qelfit::CapacityModel::one;
    const qelfit::FitResult f = qelfit::fit(t, o);
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_EQ(f.capacity_K, 3);
    ASSERT_EQ(f.capacity_profile.size(), 6u);
    for (int K = 0; K < 3; ++K) EXPECT_EQ(f.capacity_profile[K], -HUGE_VAL) << "K below the largest report";
    for (int K = 4; K <= 5; ++K) EXPECT_LT(f.capacity_profile[K], f.capacity_profile[3]);
    EXPECT_EQ(f.capacity_K_set, (std::vector<int>{3}));
    EXPECT_EQ(f.mean_capacity[0], 3);
    EXPECT_TRUE(std::isnan(f.mean_capacity_se[0]));
    // K counts as one free parameter: C, 4 weight ratios, t0 and K.
    EXPECT_EQ(f.n_free, 7);
    EXPECT_DOUBLE_EQ(f.aic, -2 * f.log_likelihood + 2 * 7);
}

TEST(CapacityModels, ANonIntegerMeanIsRecoveredWithItsError) {
    qelfit::Parameters p = base(5, 5);
    p.capacity = {0, 0, 0.6, 0.4, 0, 0};  // mean 2.4
    const qelfit::Trials t = qelfit::simulate(design({"TTTTT"}, {10, 20, 40, 80, 150}, 60, false), p, 6);
    qelfit::FitOptions o = fixed_onset();
    o.capacity_model = qelfit::CapacityModel::mean;
    const qelfit::FitResult f = qelfit::fit(t, o);
    ASSERT_TRUE(f.ok && f.converged) << f.message;
    ASSERT_EQ(f.mean_capacity.size(), 1u);
    const double kappa = f.mean_capacity[0], se = f.mean_capacity_se[0];
    EXPECT_NEAR(kappa, 2.4, 3.5 * se);
    EXPECT_GT(se, 0);
    // Two neighbouring probabilities carry the mean.
    const std::vector<double>& q = f.estimates.capacity;
    const int lo = static_cast<int>(std::floor(kappa));
    EXPECT_NEAR(q[lo], 1 - (kappa - lo), 1e-12);
    EXPECT_NEAR(q[lo + 1], kappa - lo, 1e-12);
    // One continuous parameter: C, 4 weight ratios, t0 and the mean.
    EXPECT_EQ(f.n_free, 7);
    // Away from an integer the estimate is a maximum in the mean, and the
    // error is that of the curvature of log L along it.
    ASSERT_GT(kappa - lo, 0.05);
    ASSERT_LT(kappa - lo, 0.95);
    auto at = [&](double d) {
        qelfit::Parameters r = f.estimates;
        r.capacity[lo] -= d;
        r.capacity[lo + 1] += d;
        return qelfit::log_likelihood(t, r, 5, false).value;
    };
    EXPECT_NEAR(fittest::central(at, 0, 1e-4), 0, 0.05);
}

// Reports of every size but a mean far below the largest: the search starts
// where every observed report has a probability, and finds a mean above one
// less than the largest report.
TEST(CapacityModels, AMeanCapacityStartsWhereEveryReportIsPossible) {
    qelfit::Parameters p = base(5, 5);
    p.capacity = {0.5, 0, 0, 0, 0, 0.5};
    const qelfit::Trials t = qelfit::simulate(design({"TTTTT"}, {40, 80, 150}, 30, false), p, 3);
    qelfit::FitOptions o = fixed_onset();
    o.capacity_model = qelfit::CapacityModel::mean;
    const qelfit::FitResult f = qelfit::fit(t, o);
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_GT(f.mean_capacity[0], 4);
}

// Hand-made fits: one parameter free in the full model and fixed on or
// inside its boundary in the restricted one.
qelfit::FitResult fake(std::vector<std::string> names, std::vector<double> x, std::vector<char> free, double ll,
                       int n_free, const std::string& who = "1") {
    qelfit::FitResult f;
    f.ok = true;
    f.participant = who;
    f.names = std::move(names);
    f.estimate = std::move(x);
    f.is_free = std::move(free);
    f.at_bound.assign(f.names.size(), 0);
    f.covariance.assign(f.names.size() * f.names.size(), 0.0);
    for (std::size_t i = 0; i < f.names.size(); ++i) f.covariance[i * f.names.size() + i] = 1;
    f.log_likelihood = ll;
    f.n_free = n_free;
    f.n_trials = 100;
    return f;
}

TEST(BoundaryTests, TheNullDistributionKnowsTheBoundary) {
    const std::vector<std::string> names{"C", "t0", "sigma", "mu"};
    const qelfit::FitResult full = fake(names, {50, 10, 4, 20}, {1, 1, 1, 1}, -100, 4);
    // sigma = 0: half chi2(0), half chi2(1).
    const qelfit::LikelihoodRatioTest s =
        qelfit::likelihood_ratio_test(fake(names, {50, 10, 0, 20}, {1, 1, 0, 1}, -102, 3), full);
    EXPECT_EQ(s.boundary, (std::vector<std::string>{"sigma = 0"}));
    EXPECT_EQ(s.weights, (std::vector<double>{0.5, 0.5}));
    EXPECT_NEAR(s.p_value, 0.5 * qelfit::chi_square_upper_tail(4, 1), 1e-15);
    EXPECT_NEAR(s.p_plain, qelfit::chi_square_upper_tail(4, 1), 1e-15);
    // An interior value keeps the plain chi-square.
    const qelfit::LikelihoodRatioTest c =
        qelfit::likelihood_ratio_test(fake(names, {40, 10, 4, 20}, {0, 1, 1, 1}, -102, 3), full);
    EXPECT_TRUE(c.boundary.empty());
    EXPECT_EQ(c.p_value, c.p_plain);
    // Two on the boundary: the chi-bar-square with their correlation.
    qelfit::FitResult correlated = full;
    correlated.covariance[2 * 4 + 3] = correlated.covariance[3 * 4 + 2] = 0.5;
    const qelfit::LikelihoodRatioTest two =
        qelfit::likelihood_ratio_test(fake(names, {50, 10, 0, 0}, {1, 1, 0, 0}, -103, 2), correlated);
    const double a = std::asin(0.5) / (2 * 3.14159265358979323846);  // 1/12
    ASSERT_EQ(two.weights.size(), 3u);
    EXPECT_NEAR(two.weights[0], 0.25 - a, 1e-15);
    EXPECT_NEAR(two.weights[1], 0.5, 1e-15);
    EXPECT_NEAR(two.weights[2], 0.25 + a, 1e-15);
    // Summed over three participants with sigma on its boundary each:
    // sum_k C(3,k) 2^-3 chi2(k).
    std::vector<qelfit::FitResult> restricted, fulls;
    for (const char* who : {"a", "b", "c"}) {
        restricted.push_back(fake(names, {50, 10, 0, 20}, {1, 1, 0, 1}, -101, 3, who));
        fulls.push_back(fake(names, {50, 10, 4, 20}, {1, 1, 1, 1}, -100, 4, who));
    }
    const qelfit::LikelihoodRatioTest all = qelfit::likelihood_ratio_test(restricted, fulls);
    EXPECT_EQ(all.df, 3);
    EXPECT_DOUBLE_EQ(all.statistic, 6);
    EXPECT_EQ(all.weights, (std::vector<double>{0.125, 0.375, 0.375, 0.125}));
    const double want = 0.375 * qelfit::chi_square_upper_tail(6, 1) + 0.375 * qelfit::chi_square_upper_tail(6, 2) +
                        0.125 * qelfit::chi_square_upper_tail(6, 3);
    EXPECT_NEAR(all.p_value, want, 1e-15);
}

// Over data sets simulated with a fixed onset (t0 well above the shortest
// exposure, away from the kinks of the fixed-onset likelihood), the test of
// sigma = 0 rejects at 5% within its binomial band, and the plain
// chi-square rejects too rarely.
TEST(BoundaryTests, TheTestOfAFixedOnsetIsCalibrated) {
    qelfit::Parameters p = base(3, 3);
    p.C = 40;
    p.w = {0.4, 0.3, 0.3};
    p.capacity = {0.05, 0.15, 0.4, 0.4};
    p.t0 = 20;
    const qelfit::Trials d = design({"TTT"}, {40, 60, 90, 140}, 40, false);
    qelfit::FitOptions fixed;
    fixed.sigma = 0;
    fixed.mu = 0;
    fixed.capacity = p.capacity;  // a small model keeps the run short
    qelfit::FitOptions free;
    free.mu = 0;
    free.capacity = p.capacity;
    constexpr int kSets = 220;
    int used = 0, rejected = 0, rejected_plain = 0;
    for (int s = 0; s < kSets; ++s) {
        const qelfit::Trials t = qelfit::simulate(d, p, 500 + s);
        const qelfit::FitResult f0 = qelfit::fit(t, fixed), f1 = qelfit::fit(t, free);
        if (!(f0.ok && f1.ok && f0.converged && f1.converged)) continue;
        ++used;
        const qelfit::LikelihoodRatioTest test = qelfit::likelihood_ratio_test(f0, f1);
        ASSERT_EQ(test.boundary, (std::vector<std::string>{"sigma = 0"}));
        rejected += test.p_value < 0.05;
        rejected_plain += test.p_plain < 0.05;
    }
    RecordProperty("rejected", rejected);
    RecordProperty("rejected_plain", rejected_plain);
    ASSERT_GE(used, kSets * 9 / 10);
    const double mean = 0.05 * used, sd = std::sqrt(used * 0.05 * 0.95);
    EXPECT_GE(rejected, mean - 3 * sd);
    EXPECT_LE(rejected, mean + 3 * sd);
    EXPECT_LT(rejected_plain, rejected);  // conservative: about half the rate
}

TEST(SmallerModels, BadOptionsAreNamed) {
    const qelfit::Trials t = qelfit::simulate(design({"TTTT"}, {20, 50}, 5, false), base(4, 4), 1);
    struct Case {
        const char* what;
        void (*change)(qelfit::FitOptions&);
        const char* message;
    };
    const Case cases[] = {
        {"groups of the wrong length", [](qelfit::FitOptions& o) { o.weight_groups = {1, 2}; },
         "Option weight_groups has 2 entries; it needs 4, one group per position."},
        {"a group 0", [](qelfit::FitOptions& o) { o.weight_groups = {1, 1, 0, 2}; },
         "Option weight_groups must be a vector of whole numbers from 1, one group per position."},
        {"groups and equal weights",
         [](qelfit::FitOptions& o) {
             o.weight_groups = {1, 1, 2, 2};
             o.equal_weights = true;
         },
         "Option weight_groups groups the weights that w or equal_weights fix; give one of them."},
        {"one capacity and a fixed one",
         [](qelfit::FitOptions& o) {
             o.capacity_model = qelfit::CapacityModel::one;
             o.capacity = std::vector<double>{0, 0, 1, 0, 0};
         },
         "fit options: capacity_model \"one\" estimates the capacity; give it or a fixed capacity, not both"},
    };
    for (const Case& c : cases) {
        qelfit::FitOptions o;
        c.change(o);
        try {
            qelfit::fit(t, o);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

}  // namespace
