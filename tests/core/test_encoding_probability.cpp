// The single-element encoding probability: reference values, closed forms
// for small displays, and every derivative against central differences.
#include "derivative_check.h"
#include "model_results.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Each call builds its own model, so no state carries over between evaluations. The model is
// linked to the addresses of v's entries, so v has to stay alive and in place until the operation
// is done. The checks after the call demand that depth is back at 0, each mask entry at 1 and
// weight at 1.
qeltest::Derivatives encode(std::vector<double> v, double tau, std::vector<double> K, int x,
                            double sigma) {
    tQEL q(static_cast<int>(v.size()), 1, 1, sigma);
    for (size_t i = 0; i < v.size(); ++i) q.link_v_x_i(static_cast<int>(i), 0, &v[i]);
    const size_t n = v.size();
    qeltest::Derivatives r = qeltest::results_of(q, q.prob_x_tau_I(x, tau, K.data()));
    EXPECT_EQ(q.depth, 0);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(q.mask[i], 1);
    EXPECT_EQ(q.weight, 1.0);
    return r;
}

struct Reference {
    std::vector<double> v;
    double tau;
    std::vector<double> K;
    int x;
    double sigma;
    double p;
};

TEST(EncodingProbability, ReferenceValues) {
    const std::vector<Reference> cases = {
        {{0.03, 0.05, 0.02}, 50, {0.1, 0.4, 0.8}, 0, 0, 0.49312836088},
        {{0.03, 0.05, 0.02}, 50, {0.1, 0.4, 0.8}, 0, 10, 0.48754628946},
        {{0.03, 0.05, 0.02}, 50, {0.1, 0.4, 1.0}, 1, 0, 0.63477202029},
        {{0.05}, 20, {0.3}, 0, 0, 0.44248439118},
        {{0.03, 0.05, 0.02}, -5, {0.1, 0.4, 0.8}, 1, 10, 0.065155592},
    };
    for (const Reference& c : cases) {
        double p = encode(c.v, c.tau, c.K, c.x, c.sigma).p;
        // The listed probabilities are below 1, so the margin is 6e-10. Its 5e-10 part is half a
        // unit in the ninth decimal, the last one given for the fifth row. The fourth row can be
        // done by hand: 0.7 * (1 - exp(-0.05 * 20)) = 0.442484.
        EXPECT_NEAR(p, c.p, 1e-10 * std::max(1.0, std::fabs(c.p)) + 5e-10)
            << "x=" << c.x << " tau=" << c.tau << " sigma=" << c.sigma;
    }
}

TEST(EncodingProbability, ReferenceGradient) {
    auto r = encode({0.03, 0.05, 0.02}, 50, {0.1, 0.4, 0.8}, 0, 0);
    // Raising the rate of x itself raises its probability, and raising a rival's lowers it, hence
    // the signs. The values carry seven decimals, so their rounding stays within the margin.
    EXPECT_NEAR(r.d_v[0], 8.6533902, 1e-7);
    EXPECT_NEAR(r.d_v[1], -1.4154192, 1e-7);
    EXPECT_NEAR(r.d_v[2], -3.1331003, 1e-7);
}

TEST(EncodingProbability, FixedOnsetAtOrBeforeZeroIsZeroWithClearedResults) {
    for (double tau : {0.0, -3.0}) {
        auto r = encode({0.03, 0.05, 0.02}, tau, {0.1, 0.4, 0.8}, 1, 0);
        EXPECT_EQ(r.p, 0.0);
        for (double d : r.d_v) EXPECT_EQ(d, 0.0);
        for (double d : r.dd_v_v) EXPECT_EQ(d, 0.0);
        for (double d : r.dd_v_t0) EXPECT_EQ(d, 0.0);
        EXPECT_EQ(r.d_t0, 0.0);
        EXPECT_EQ(r.dd_t0_t0, 0.0);
    }
}

// Two elements, fixed onset: x = 0 with rate a races b.
// P = a (K[1] - K[0]) (1 - e^{-(a+b)t}) / (a+b) + (1 - K[1]) (1 - e^{-a t}).
TEST(EncodingProbability, TwoElementClosedForm) {
    const double a = 0.04, b = 0.07, t = 30;
    const std::vector<double> K = {0.2, 0.6};
    // With room for one element, x must finish before b; with room for both, b does not matter.
    // Here that is 0.1401 + 0.2795 = 0.4196.
    double expected = a * (K[1] - K[0]) * (1 - std::exp(-(a + b) * t)) / (a + b) +
                      (1 - K[1]) * (1 - std::exp(-a * t));
    EXPECT_NEAR(encode({a, b}, t, K, 0, 0).p, expected, 1e-14);
}

TEST(EncodingProbability, DerivativesMatchCentralDifferences) {
    const std::vector<std::vector<double>> rates = {
        {0.05}, {0.03, 0.05, 0.02}, {0.03, 0.05, 0.02, 0.04}, {0.02, 0.06, 0.01, 0.05, 0.03}};
    for (const auto& v : rates) {
        std::vector<double> K;
        // For four elements this gives 0.1, 0.3, 0.5, 0.7: strictly rising, so no size in between
        // has zero weight.
        for (size_t i = 0; i < v.size(); ++i) K.push_back(0.1 + 0.8 * double(i) / double(v.size()));
        for (double sigma : {0.0, 10.0}) {
            for (int x : {0, static_cast<int>(v.size()) - 1}) {
                for (double tau : {35.0, -4.0}) {
                    // With a fixed onset and no exposure left the probability is constantly 0,
                    // which the test of cleared results covers.
                    if (sigma == 0 && tau <= 0) continue;
                    auto op = [&](const std::vector<double>& w, double t) { return encode(w, t, K, x, sigma); };
                    qeltest::check_derivatives(op, v, tau, {},
                                               "n=" + std::to_string(v.size()) + " sigma=" + std::to_string(sigma) +
                                                   " x=" + std::to_string(x) + " tau=" + std::to_string(tau));
                }
            }
        }
    }
}

}  // namespace
