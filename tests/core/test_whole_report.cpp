// The whole-report probability: closed forms for small displays, the
// probabilities of all report sets adding up to 1, the Gaussian onset as the
// average of the fixed-onset result over the onset, the error return, and
// every derivative against central differences.
#include "derivative_check.h"
#include "display.h"
#include "model_results.h"
#include "outcome_sum.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }
double normal_density(double t, double s) { return std::exp(-t * t / (2 * s * s)) / (s * std::sqrt(2 * kPi)); }
// Expected exp(-nu (tau - t0)) over a normal onset, onsets after tau counting 0.
double survival_gauss(double nu, double tau, double s) {
    return std::exp(nu * nu * s * s / 2 - tau * nu) * Phi((tau - nu * s * s) / s);
}

std::string str(const std::vector<int>& R) {
    std::string s = "{";
    for (int r : R) s += std::to_string(r) + ",";
    return s + "}";
}

// A display on which every run reads all outputs and checks the state the
// operation must leave.
struct Display : qeltest::Display {
    using qeltest::Display::Display;
    qeltest::Derivatives outputs(double p) { return qeltest::results_of(q, p); }
    qeltest::Derivatives run(std::vector<int> R, double tau, std::vector<double> K) {
        const double p = q.prob_WR_tau_I(R.data(), static_cast<int>(R.size()), tau, K.data());
        qeltest::expect_rest_state(q, "R=" + str(R));
        return outputs(p);
    }
};

qeltest::Derivatives whole(const std::vector<double>& v, double tau, const std::vector<double>& K,
                           const std::vector<int>& R, double sigma) {
    Display d(v, sigma);
    return d.run(R, tau, K);
}

void expect_all_derivatives_zero(const qeltest::Derivatives& r, const std::string& what) {
    for (double x : r.d_v) EXPECT_EQ(x, 0.0) << what;
    for (double x : r.dd_v_v) EXPECT_EQ(x, 0.0) << what;
    for (double x : r.dd_v_t0) EXPECT_EQ(x, 0.0) << what;
    EXPECT_EQ(r.d_t0, 0.0) << what;
    EXPECT_EQ(r.dd_t0_t0, 0.0) << what;
}

TEST(WholeReport, FixedOnsetClosedForms) {
    const double a = 0.04, b = 0.07, c = 0.02, t = 30;
    const std::vector<double> K2 = {0.2, 0.6}, K3 = {0.1, 0.5, 0.8};
    auto fin = [t](double rate) { return 1 - std::exp(-rate * t); };
    struct Case {
        std::vector<double> v;
        std::vector<int> R;
        std::vector<double> K;
        double expected;
    };
    const std::vector<Case> cases = {
        // R = {0}: spare capacity, then 0 finishing first into a store of one.
        {{a, b}, {0}, K2,
         (1 - K2[1]) * (std::exp(-b * t) - std::exp(-(a + b) * t)) + (K2[1] - K2[0]) * a * fin(a + b) / (a + b)},
        // Every element reported: only the spare-capacity slice, weight 1 - K[n-1].
        {{a, b, c}, {2, 0, 1}, K3, (1 - K3[2]) * fin(a) * fin(b) * fin(c)},
        // Empty report: nothing finished, or a store of capacity 0.
        {{a, b, c}, {}, K3, (1 - K3[0]) * std::exp(-(a + b + c) * t) + K3[0]},
        // No store of exactly one (K[1] = K[0]): the full-store slices vanish.
        {{a, b}, {1}, {0.3, 0.3}, (1 - 0.3) * (std::exp(-a * t) - std::exp(-(a + b) * t))},
        // No capacity above nR: only the full-store slices.
        {{a, b}, {1}, {0.3, 1.0}, (1 - 0.3) * b * fin(a + b) / (a + b)},
    };
    for (const Case& k : cases) {
        auto r = whole(k.v, t, k.K, k.R, 0);
        EXPECT_NEAR(r.p, k.expected, 1e-14) << str(k.R);
    }
    // Capacity weights that are not numbers count as not positive: both
    // slices of R = {1} are skipped.
    EXPECT_EQ(whole({a, b}, t, {0.3, std::nan("")}, {1}, 0).p, 0.0);
    // A store that never holds anything: exactly 1, with no derivative.
    auto certain = whole({a, b, c}, t, {1.0, 1.0, 1.0}, {}, 0);
    EXPECT_EQ(certain.p, 1.0);
    expect_all_derivatives_zero(certain, "K[0] = 1");
}

// Empty report, Gaussian onset:
//   P = (1 - K0) [E(nu) + 1 - Phi(tau/s)] + K0,
// and the late-onset term's onset derivative cancels the density part of
// E's: d/dt0 P = (1 - K0) nu E, d2/dt0^2 P = (1 - K0) nu (nu E - phi(tau)).
TEST(WholeReport, GaussianEmptyReportWithLateOnset) {
    const std::vector<double> v = {0.03, 0.05, 0.02};
    const double nu = 0.1, s = 10, K0 = 0.25;
    for (double tau : {40.0, 3.0, -6.0}) {
        auto r = whole(v, tau, {K0, 0.5, 0.9}, {}, s);
        const double E = survival_gauss(nu, tau, s);
        EXPECT_NEAR(r.p, (1 - K0) * (E + 1 - Phi(tau / s)) + K0, 1e-13) << tau;
        EXPECT_NEAR(r.d_t0, (1 - K0) * nu * E, 1e-14) << tau;
        EXPECT_NEAR(r.dd_t0_t0, (1 - K0) * nu * (nu * E - normal_density(tau, s)), 1e-14) << tau;
    }
}

TEST(WholeReport, FixedOnsetAtOrBeforeZeroClearsEveryDerivative) {
    for (double tau : {0.0, -3.0}) {
        for (const std::vector<int>& R : {std::vector<int>{}, std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
            Display d({0.03, 0.05, 0.02}, 0);
            d.run({1}, 30, {0.1, 0.5, 0.8});  // earlier results to clear
            auto r = d.run(R, tau, {0.1, 0.5, 0.8});
            EXPECT_EQ(r.p, R.empty() ? 1.0 : 0.0) << str(R) << " tau=" << tau;
            expect_all_derivatives_zero(r, str(R));
        }
    }
}

TEST(WholeReport, LongerReportThanDisplayLeavesEarlierResults) {
    for (double sigma : {0.0, 10.0}) {
        Display d({0.03, 0.05}, sigma);
        const auto before = d.run({1}, 30, {0.1, 0.5});
        std::vector<int> R = {0, 1, 0};
        const double p = d.q.prob_WR_tau_I(R.data(), 3, 30, nullptr);
        EXPECT_EQ(p, -1.0);
        const auto after = d.outputs(p);
        EXPECT_EQ(after.d_v, before.d_v);
        EXPECT_EQ(after.dd_v_v, before.dd_v_v);
        EXPECT_EQ(after.dd_v_t0, before.dd_v_t0);
        EXPECT_EQ(after.d_t0, before.d_t0);
        EXPECT_EQ(after.dd_t0_t0, before.dd_t0_t0);
    }
}

// Summed over all 2^n report sets, the probabilities are 1 and every
// derivative 0, whatever the rates, the onset model and the exposure.
TEST(WholeReport, AllReportSetsAddUpToOne) {
    const std::vector<double> rates = {0.03, 0.05, 0.02, 0.045, 0.01, 0.06};
    const std::vector<std::vector<double>> capacities = {
        {0.1, 0.3, 0.5, 0.7, 0.8, 0.9}, {0.0, 0.2, 0.2, 0.6, 1.0, 1.0}, {0.4, 1.0, 1.0, 1.0, 1.0, 1.0}};
    for (size_t n = 1; n <= rates.size(); ++n) {
        const std::vector<double> v(rates.begin(), rates.begin() + n);
        for (const auto& Kfull : capacities) {
            const std::vector<double> K(Kfull.begin(), Kfull.begin() + n);
            for (double sigma : {0.0, 10.0}) {
                for (double tau : {30.0, -4.0}) {
                    if (sigma == 0 && tau <= 0) continue;
                    Display d(v, sigma);
                    qeltest::OutcomeSum sum(n);
                    for (unsigned set = 0; set < (1u << n); ++set) {
                        std::vector<int> R;
                        for (int x = static_cast<int>(n) - 1; x >= 0; --x)
                            if (set & (1u << x)) R.push_back(x);
                        sum.add(d.run(R, tau, K), str(R));
                    }
                    sum.expect_one("n=" + std::to_string(n) + " K[0]=" + std::to_string(K[0]) +
                                   " sigma=" + std::to_string(sigma) + " tau=" + std::to_string(tau));
                }
            }
        }
    }
}

// A normal onset t0 shortens the processing time to tau - t0, and a fixed
// onset at or after the end of the exposure leaves the store empty; so the
// Gaussian-onset probability is the fixed-onset one averaged over t0.
TEST(WholeReport, GaussianOnsetAveragesTheFixedOnsetResult) {
    const std::vector<double> v = {0.03, 0.05, 0.02};
    const std::vector<double> K = {0.1, 0.5, 0.8};
    const double s = 10;
    for (double tau : {25.0, -3.0}) {
        for (const std::vector<int>& R :
             {std::vector<int>{}, std::vector<int>{1}, std::vector<int>{2, 0}, std::vector<int>{0, 1, 2}}) {
            // Composite Simpson over t0 in [-9s, tau]; beyond tau the fixed
            // result is that of an unstarted display, 1 or 0.
            const int steps = 4000;
            const double lo = -9 * s, h = (tau - lo) / steps;
            double integral = 0;
            for (int k = 0; k <= steps; ++k) {
                const double t0 = lo + k * h;
                const double f = whole(v, tau - t0, K, R, 0).p * normal_density(t0, s);
                integral += f * ((k == 0 || k == steps) ? 1 : (k % 2 ? 4 : 2));
            }
            integral *= h / 3;
            if (R.empty()) integral += 1 - Phi(tau / s);
            EXPECT_NEAR(whole(v, tau, K, R, s).p, integral, 1e-11) << str(R) << " tau=" << tau;
        }
    }
}

TEST(WholeReport, DerivativesMatchCentralDifferences) {
    struct Case {
        std::vector<double> v;
        std::vector<double> K;
        std::vector<int> R;
    };
    const std::vector<double> v3 = {0.03, 0.05, 0.02}, v4 = {0.02, 0.06, 0.01, 0.04};
    const std::vector<Case> cases = {
        {v3, {0.1, 0.5, 0.8}, {}},
        {v3, {0.1, 0.5, 0.8}, {1}},
        {v3, {0.1, 0.5, 0.8}, {2, 0}},
        {v3, {0.1, 0.5, 0.8}, {0, 1, 2}},
        {v4, {0.2, 0.4, 0.7, 0.9}, {3, 1, 0}},
        {v4, {0.2, 0.4, 1.0, 1.0}, {1, 2}},   // no spare capacity
        {v4, {0.2, 0.4, 0.4, 0.9}, {0, 3}},   // no store of exactly two
        {{0.05}, {0.3}, {0}},
        {{0.05}, {0.3}, {}},
    };
    for (const Case& c : cases) {
        for (double sigma : {0.0, 10.0}) {
            for (double tau : {35.0, -4.0}) {
                if (sigma == 0 && tau <= 0) continue;
                auto op = [&](const std::vector<double>& w, double t) { return whole(w, t, c.K, c.R, sigma); };
                qeltest::check_derivatives(op, c.v, tau, {},
                                           "n=" + std::to_string(c.v.size()) + " R=" + str(c.R) +
                                               " sigma=" + std::to_string(sigma) + " tau=" + std::to_string(tau));
            }
        }
    }
}

}  // namespace
