// The onset-time distribution functions: the fixed-onset values, the Gaussian
// forms against a direct integration over the onset, their identities and
// limits, and the element forms reading the rate through its link.
#include "tqel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Probability over a normal onset d (deviation s) that d <= tau and the
// exponential race of rate r has finished (yes) or not (no) by tau, by
// composite Simpson integration of the onset density.
struct YesNo {
    double yes, no;
};

YesNo integrate_over_onset(double r, double tau, double s) {
    const double lo = -12 * s;
    if (tau <= lo) return {0, 0};
    const int n = 20000;
    const double h = (tau - lo) / n;
    double yes = 0, no = 0;
    for (int k = 0; k <= n; ++k) {
        const double d = lo + k * h;
        const double w = (k == 0 || k == n) ? 1 : (k % 2 ? 4 : 2);
        const double dens = std::exp(-d * d / (2 * s * s)) / (s * std::sqrt(2 * std::acos(-1.0)));
        const double survive = std::exp(-r * (tau - d));
        yes += w * dens * (1 - survive);
        no += w * dens * survive;
    }
    return {yes * h / 3, no * h / 3};
}

TEST(OnsetFunctions, FixedOnsetValues) {
    struct Case {
        double rate, tau, yes, no;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {0.03, 30, 1 - std::exp(-0.9), std::exp(-0.9)},
        {0.05, 0, 0, 1},
        {0.05, -3, 0, 1},
        {0, 20, 0, 1},
        {0.05, nan, 0, 1},  // a tau that is not a number processes nothing
        {2.5, 7, 1 - std::exp(-17.5), std::exp(-17.5)},
    };
    double rate = 0;
    tQEL q(1, 1, 1, 0.0);
    q.link_v_x_i(0, 0, &rate);
    for (const Case& c : cases) {
        rate = c.rate;
        for (double yes : {q.F_yes_nu_tau(c.rate, c.tau), q.F_yes_x_tau(0, c.tau)})
            EXPECT_NEAR(yes, c.yes, 1e-15) << "rate=" << c.rate << " tau=" << c.tau;
        for (double no : {q.F_no_nu_tau(c.rate, c.tau), q.F_no_x_tau(0, c.tau)})
            EXPECT_NEAR(no, c.no, 1e-15) << "rate=" << c.rate << " tau=" << c.tau;
        if (c.tau > 0) {
            EXPECT_NEAR(q.F_yes_nu_tau(c.rate, c.tau) + q.F_no_nu_tau(c.rate, c.tau), 1, 1e-15);
        }
    }
}

TEST(OnsetFunctions, GaussianOnsetAgainstIntegration) {
    struct Case {
        double rate, tau, sigma;
    };
    const std::vector<Case> cases = {
        {0.03, 30, 10}, {0.05, 5, 10}, {0.05, 0, 10}, {0.05, -8, 10},
        {0.2, 40, 3},   {0.0, 12, 5},  {1.0, 2, 0.5}, {0.01, 100, 25},
    };
    for (const Case& c : cases) {
        tQEL q(1, 1, 1, c.sigma);
        const YesNo ref = integrate_over_onset(c.rate, c.tau, c.sigma);
        const double yes = q.F_yes_nu_tau(c.rate, c.tau), no = q.F_no_nu_tau(c.rate, c.tau);
        EXPECT_NEAR(yes, ref.yes, 1e-10) << "rate=" << c.rate << " tau=" << c.tau << " s=" << c.sigma;
        EXPECT_NEAR(no, ref.no, 1e-10) << "rate=" << c.rate << " tau=" << c.tau << " s=" << c.sigma;
        // Together: the probability that the onset has passed by tau.
        const double passed = 0.5 * std::erfc(-c.tau / (c.sigma * std::sqrt(2.0)));
        EXPECT_NEAR(yes + no, passed, 1e-14);
    }
}

TEST(OnsetFunctions, GaussianEdgeValues) {
    const double s = 10;
    tQEL q(1, 1, 1, s);
    // Rate 0: nothing ever finishes.
    for (double tau : {-5.0, 0.0, 30.0}) {
        EXPECT_EQ(q.F_yes_nu_tau(0, tau), 0.0);
        EXPECT_NEAR(q.F_no_nu_tau(0, tau), 0.5 * std::erfc(-tau / (s * std::sqrt(2.0))), 1e-16);
    }
    // tau = 0: the onset has passed with probability one half.
    for (double r : {0.01, 0.05, 0.3}) {
        const double no = 0.5 * std::exp(0.5 * r * r * s * s) * std::erfc(r * s / std::sqrt(2.0));
        EXPECT_NEAR(q.F_no_nu_tau(r, 0), no, 1e-15);
        EXPECT_NEAR(q.F_yes_nu_tau(r, 0), 0.5 - no, 1e-15);
    }
}

TEST(OnsetFunctions, GaussianApproachesFixedAsSigmaVanishes) {
    tQEL fixed(1, 1, 1, 0.0);
    for (double sigma : {1e-2, 1e-4}) {
        tQEL q(1, 1, 1, sigma);
        for (double r : {0.03, 0.2})
            for (double tau : {0.5, 30.0}) {
                // The onset spread shifts both values by about r^2 s^2 / 2.
                const double tol = r * r * sigma * sigma + 1e-15;
                EXPECT_NEAR(q.F_yes_nu_tau(r, tau), fixed.F_yes_nu_tau(r, tau), tol);
                EXPECT_NEAR(q.F_no_nu_tau(r, tau), fixed.F_no_nu_tau(r, tau), tol);
            }
    }
}

// The element forms agree with the rate-sum forms at the element's current
// rate, read through the link (categorisation 0) at every call.
TEST(OnsetFunctions, ElementFormsReadTheLinkedRate) {
    for (double sigma : {0.0, 10.0}) {
        std::vector<double> v = {0.03, 0.05, 0.02};
        tQEL q(3, 1, 1, sigma);
        for (int x = 0; x < 3; ++x) q.link_v_x_i(x, 0, &v[x]);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(q.F_yes_x_tau(x, 40), q.F_yes_nu_tau(v[x], 40));
            EXPECT_EQ(q.F_no_x_tau(x, 40), q.F_no_nu_tau(v[x], 40));
        }
        const double before = q.F_yes_x_tau(1, 40);
        v[1] = 0.11;
        EXPECT_NE(q.F_yes_x_tau(1, 40), before);
        EXPECT_EQ(q.F_yes_x_tau(1, 40), q.F_yes_nu_tau(0.11, 40));
        EXPECT_EQ(q.F_no_x_tau(1, 40), q.F_no_nu_tau(0.11, 40));
    }
}

}  // namespace
