// The partial-report probability in its two forms: the f1xf2 form, whose
// joint not-filled term is exact in both onset modes, and the general form,
// which factorises that term into a target and a distractor factor. Checked
// against sums over all report sets, the onset average of the fixed-onset
// result, the whole report and the single-element encoding probability, the
// documented differences between the two forms, the error returns, and
// central differences.
#include "derivative_check.h"
#include "display.h"
#include "model_results.h"
#include "outcome_sum.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }
double normal_density(double t, double s) { return std::exp(-t * t / (2 * s * s)) / (s * std::sqrt(2 * kPi)); }
double survival_gauss(double nu, double tau, double s) {
    return std::exp(nu * nu * s * s / 2 - tau * nu) * Phi((tau - nu * s * s) / s);
}

enum class Form { joint, general };

struct Lists {
    std::vector<int> R, T, D;
};

std::string str(const std::vector<int>& L) {
    std::string s = "{";
    for (int x : L) s += std::to_string(x) + ",";
    return s + "}";
}
std::string str(const Lists& L) { return "R=" + str(L.R) + " T=" + str(L.T) + " D=" + str(L.D); }

// A display on which every run reads all outputs and checks the state the
// operation must leave.
struct Display : qeltest::Display {
    using qeltest::Display::Display;
    qeltest::Derivatives outputs(double p) { return qeltest::results_of(q, p); }
    double call(Form f, Lists L, double tau, std::vector<double> K) {
        const int nR = static_cast<int>(L.R.size()), nT = static_cast<int>(L.T.size()),
                  nD = static_cast<int>(L.D.size());
        return f == Form::joint ? q.prob_PR_tau_I_f1xf2(L.R.data(), nR, L.T.data(), nT, L.D.data(), nD, tau, K.data())
                                : q.prob_PR_tau_I(L.R.data(), nR, L.T.data(), nT, L.D.data(), nD, tau, K.data());
    }
    qeltest::Derivatives run(Form f, const Lists& L, double tau, const std::vector<double>& K) {
        const double p = call(f, L, tau, K);
        qeltest::expect_rest_state(q, str(L));
        return outputs(p);
    }
};

qeltest::Derivatives partial(Form f, const std::vector<double>& v, double tau, const std::vector<double>& K,
                             const Lists& L, double sigma) {
    Display d(v, sigma);
    return d.run(f, L, tau, K);
}

void expect_same(const qeltest::Derivatives& a, const qeltest::Derivatives& b, double tol, const std::string& what) {
    auto near = [tol](double x, double y) { return std::fabs(x - y) <= tol * std::max({1.0, std::fabs(x), std::fabs(y)}); };
    EXPECT_PRED2(near, a.p, b.p) << what << " p";
    for (size_t i = 0; i < a.d_v.size(); ++i) {
        EXPECT_PRED2(near, a.d_v[i], b.d_v[i]) << what << " d_v " << i;
        EXPECT_PRED2(near, a.dd_v_t0[i], b.dd_v_t0[i]) << what << " dd_v_t0 " << i;
    }
    for (size_t c = 0; c < a.dd_v_v.size(); ++c) EXPECT_PRED2(near, a.dd_v_v[c], b.dd_v_v[c]) << what << " dd_v_v " << c;
    EXPECT_PRED2(near, a.d_t0, b.d_t0) << what << " d_t0";
    EXPECT_PRED2(near, a.dd_t0_t0, b.dd_t0_t0) << what << " dd_t0_t0";
}

// Every subset of T, listed in the order of T.
std::vector<std::vector<int>> report_sets(const std::vector<int>& T) {
    std::vector<std::vector<int>> sets;
    for (unsigned m = 0; m < (1u << T.size()); ++m) {
        std::vector<int> R;
        for (size_t j = 0; j < T.size(); ++j)
            if (m & (1u << j)) R.push_back(T[j]);
        sets.push_back(R);
    }
    return sets;
}

const std::vector<double> kRates = {0.03, 0.05, 0.02, 0.045, 0.01};
const std::vector<std::pair<std::vector<int>, std::vector<int>>> kSplits = {
    {{0, 1, 2, 3, 4}, {}}, {{1, 3}, {0, 2, 4}}, {{4, 0, 2}, {3, 1}}, {{}, {0, 1, 2, 3, 4}}, {{2}, {4, 3, 1, 0}}};

// The targets held are exactly one subset of T: over all of them the joint
// form adds up to 1 and its derivatives to 0, for a fixed and for a Gaussian
// onset, also with an exposure that ends before the mean onset.
TEST(PartialReport, AllReportSetsAddUpToOne) {
    const std::vector<std::vector<double>> capacities = {
        {0.1, 0.3, 0.5, 0.7, 0.8, 0.9}, {0.0, 0.2, 0.2, 0.6, 1.0, 1.0}, {0.4, 1.0, 1.0, 1.0, 1.0, 1.0}};
    for (const auto& split : kSplits) {
        for (const auto& K : capacities) {
            for (double sigma : {0.0, 10.0}) {
                for (double tau : {30.0, -4.0, 0.0}) {
                    if (sigma == 0 && tau <= 0) continue;
                    Display d(kRates, sigma);
                    qeltest::OutcomeSum sum(kRates.size());
                    for (const auto& R : report_sets(split.first))
                        sum.add(d.run(Form::joint, {R, split.first, split.second}, tau, K), str(R));
                    sum.expect_one("T=" + str(split.first) + " K[0]=" + std::to_string(K[0]) +
                                   " sigma=" + std::to_string(sigma) + " tau=" + std::to_string(tau));
                }
            }
        }
    }
}

// The joint form averages one kernel over the onset per encoded set, so its
// Gaussian-onset result is the fixed-onset result averaged over the onset t0
// (processing time tau - t0; an unstarted display reports nothing).
TEST(PartialReport, JointFormGaussianOnsetAveragesTheFixedOnsetResult) {
    const std::vector<double> v = {0.03, 0.05, 0.02, 0.045};
    const std::vector<double> K = {0.1, 0.4, 0.6, 0.8, 0.95};
    const double s = 10;
    const std::vector<Lists> cases = {{{}, {1, 3}, {0, 2}}, {{3}, {1, 3}, {0, 2}}, {{1, 3}, {1, 3}, {0, 2}},
                                      {{0, 2}, {2, 0, 1, 3}, {}}};
    for (double tau : {25.0, -3.0}) {
        for (const Lists& L : cases) {
            const int steps = 4000;
            const double lo = -9 * s, h = (tau - lo) / steps;
            double integral = 0;
            for (int k = 0; k <= steps; ++k) {
                const double t0 = lo + k * h;
                const double f = partial(Form::joint, v, tau - t0, K, L, 0).p * normal_density(t0, s);
                integral += f * ((k == 0 || k == steps) ? 1 : (k % 2 ? 4 : 2));
            }
            integral *= h / 3;
            if (L.R.empty()) integral += 1 - Phi(tau / s);
            EXPECT_NEAR(partial(Form::joint, v, tau, K, L, s).p, integral, 1e-11) << str(L) << " tau=" << tau;
        }
    }
}

// Without distractors the targets held are the whole store: the joint form
// is the whole-report probability, in both onset modes.
TEST(PartialReport, WithoutDistractorsEqualsTheWholeReport) {
    const std::vector<double> v = {0.03, 0.05, 0.02, 0.045};
    const std::vector<double> K = {0.15, 0.4, 0.6, 0.8, 0.95};
    const std::vector<int> T = {3, 1, 0, 2};
    for (double sigma : {0.0, 10.0}) {
        for (double tau : {30.0, -4.0}) {
            if (sigma == 0 && tau <= 0) continue;
            for (auto R : report_sets(T)) {
                Display d(v, sigma);
                std::vector<double> Kw = K;
                const double p = d.q.prob_WR_tau_I(R.data(), static_cast<int>(R.size()), tau, Kw.data());
                const auto wr = d.outputs(p);
                expect_same(partial(Form::joint, v, tau, K, {R, T, {}}, sigma), wr, 1e-12,
                            "R=" + str(R) + " sigma=" + std::to_string(sigma));
            }
        }
    }
}

// One target x among distractors: the targets held are {x} exactly when x is
// encoded, which is the single-element encoding probability.
TEST(PartialReport, SingleTargetEqualsTheEncodingProbability) {
    const std::vector<double> v = {0.03, 0.05, 0.02, 0.045};
    // The partial report reads one entry more, K[4]; it drops out of the sum.
    const std::vector<double> K = {0.1, 0.35, 0.7, 0.9, 0.97};
    for (double sigma : {0.0, 10.0}) {
        for (int x = 0; x < 4; ++x) {
            std::vector<int> D;
            for (int y = 3; y >= 0; --y)
                if (y != x) D.push_back(y);
            Display d(v, sigma);
            std::vector<double> Kx = K;
            const double p = d.q.prob_x_tau_I(x, 40, Kx.data());
            const auto enc = d.outputs(p);
            expect_same(partial(Form::joint, v, 40, K, {{x}, {x}, D}, sigma), enc, 1e-12,
                        "x=" + std::to_string(x) + " sigma=" + std::to_string(sigma));
        }
    }
}

TEST(PartialReport, FixedOnsetClosedForms) {
    const std::vector<double> v = {0.03, 0.05, 0.02};
    const double tau = 30;
    // Nothing reported, no distractors: nothing finished, or capacity 0.
    const std::vector<double> K = {0.25, 0.5, 0.75, 1.0};
    auto r = partial(Form::joint, v, tau, K, {{}, {0, 1, 2}, {}}, 0);
    EXPECT_NEAR(r.p, 0.25 + 0.75 * std::exp(-tau * 0.1), 1e-15);
    // One target, one distractor, fixed onset. Target 0 (rate a) reported,
    // distractor 1 (rate b).
    const double a = 0.04, b = 0.07;
    const std::vector<double> K3 = {0.2, 0.5, 0.9};
    auto fin = [tau](double rate) { return 1 - std::exp(-rate * tau); };
    // Store not full: a finished and b not, or both with capacity above 2;
    // filled by a: a first into a store of one, or a after b into two;
    // filled by b: b after a into a store of two.
    const double both = fin(a) * fin(b);
    const double a_first = a * fin(a + b) / (a + b);
    const double expected = (1 - K3[1]) * fin(a) * std::exp(-b * tau) + (1 - K3[2]) * both +
                            (K3[1] - K3[0]) * a_first + (K3[2] - K3[1]) * both;
    EXPECT_NEAR(partial(Form::joint, {a, b}, tau, K3, {{0}, {0}, {1}}, 0).p, expected, 1e-14);
    // A capacity weight that is not a number still has its terms evaluated.
    const double nan = std::nan("");
    for (Form f : {Form::joint, Form::general})
        for (const std::vector<double>& Kn : {std::vector<double>{0.2, nan, 0.9}, std::vector<double>{0.2, 0.5, nan}})
            EXPECT_TRUE(std::isnan(partial(f, {a, b}, tau, Kn, {{0}, {0}, {1}}, 0).p)) << Kn[1];
}

TEST(PartialReport, FixedOnsetAtOrBeforeZeroClearsEveryDerivative) {
    const std::vector<double> v = {0.03, 0.05, 0.02};
    const std::vector<double> K = {0.1, 0.4, 0.7, 0.9};
    for (Form f : {Form::joint, Form::general}) {
        for (double tau : {0.0, -2.0}) {
            for (const Lists& L : {Lists{{}, {0, 2}, {1}}, Lists{{2}, {0, 2}, {1}}}) {
                Display d(v, 0);
                d.run(f, {{0}, {0, 2}, {1}}, 30, K);  // earlier results to clear
                auto r = d.run(f, L, tau, K);
                EXPECT_EQ(r.p, L.R.empty() ? 1.0 : 0.0) << str(L);
                for (double x : r.d_v) EXPECT_EQ(x, 0.0);
                for (double x : r.dd_v_v) EXPECT_EQ(x, 0.0);
                for (double x : r.dd_v_t0) EXPECT_EQ(x, 0.0);
                EXPECT_EQ(r.d_t0, 0.0);
                EXPECT_EQ(r.dd_t0_t0, 0.0);
            }
        }
    }
}

// More reported than targets gives -1, lists not covering the display -2
// (the first test wins); neither clears earlier results nor touches the
// scratch state.
TEST(PartialReport, ErrorsLeaveEarlierResults) {
    struct Case {
        Lists L;
        double code;
    };
    const std::vector<Case> cases = {
        {{{0, 1, 2}, {0, 1}, {2, 3}}, -1},
        {{{0, 1}, {0}, {1}}, -1},
        {{{0}, {0, 1}, {2}}, -2},
        {{{}, {0, 1}, {2, 3, 1}}, -2},
    };
    for (Form f : {Form::joint, Form::general}) {
        for (const Case& c : cases) {
            Display d({0.03, 0.05, 0.02, 0.04}, 10);
            const auto before = d.run(f, {{1}, {0, 1}, {2, 3}}, 30, {0.1, 0.4, 0.7, 0.9});
            const int mode = d.q.callback_mode;
            const double tau = d.q.tau;
            EXPECT_EQ(d.call(f, c.L, 55, {0.2, 0.3, 0.4, 0.5, 0.6}), c.code) << str(c.L);
            const auto after = d.outputs(0);
            EXPECT_EQ(after.d_v, before.d_v);
            EXPECT_EQ(after.dd_v_v, before.dd_v_v);
            EXPECT_EQ(after.dd_v_t0, before.dd_v_t0);
            EXPECT_EQ(after.d_t0, before.d_t0);
            EXPECT_EQ(after.dd_t0_t0, before.dd_t0_t0);
            EXPECT_EQ(d.q.callback_mode, mode);
            EXPECT_EQ(d.q.tau, tau);
            EXPECT_EQ(d.q.depth, 0);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(d.q.mask[i], 1);
        }
    }
}

// A store that always fills at nR (K[nR] = 1) has no not-filled term, so the
// two forms agree even under a Gaussian onset.
TEST(PartialReport, NoSpareCapacityLeavesOnlyTheFilledTerms) {
    const std::vector<double> v = {0.03, 0.05, 0.02, 0.045};
    const Lists L = {{3, 1}, {1, 3}, {0, 2}};
    const std::vector<double> K = {0.1, 0.4, 1.0, 1.0, 1.0};
    for (double sigma : {0.0, 10.0})
        expect_same(partial(Form::general, v, 30, K, L, sigma), partial(Form::joint, v, 30, K, L, sigma), 1e-15,
                    "sigma=" + std::to_string(sigma));
}

// With a fixed onset the kernel factorises: the general form is the joint
// one, less the capacity-0 term K[0] for the empty report.
TEST(PartialReport, GeneralFormMatchesJointFormForAFixedOnset) {
    const std::vector<double> K = {0.15, 0.3, 0.55, 0.7, 0.85, 0.95};
    for (const auto& split : kSplits) {
        for (const auto& R : report_sets(split.first)) {
            const Lists L = {R, split.first, split.second};
            auto joint = partial(Form::joint, kRates, 35, K, L, 0);
            auto general = partial(Form::general, kRates, 35, K, L, 0);
            if (R.empty()) joint.p -= K[0];
            expect_same(general, joint, 1e-12, str(L));
        }
    }
}

TEST(PartialReport, GeneralFormGaussianOnsetTerms) {
    const std::vector<double> v = {0.03, 0.05, 0.02};
    const double s = 10;
    for (double tau : {30.0, -4.0}) {
        const double late = 1 - Phi(tau / s), phi = normal_density(tau, s);
        // A store of capacity 0 for sure: only the late-onset term, weight 1.
        auto r = partial(Form::general, v, tau, {1, 1, 1, 1}, {{}, {0, 2}, {1}}, s);
        EXPECT_NEAR(r.p, late, 1e-15) << tau;
        EXPECT_NEAR(r.d_t0, phi, 1e-15) << tau;
        EXPECT_NEAR(r.dd_t0_t0, tau * phi / (s * s), 1e-15) << tau;
        for (double x : r.d_v) EXPECT_EQ(x, 0.0);
        // Empty report, no distractors: f1 = E(v(T)), f2 = (1 - K[0]) Phi(tau/s).
        const double K0 = 0.3;
        auto e = partial(Form::general, v, tau, {K0, 0.5, 0.7, 0.9}, {{}, {0, 1, 2}, {}}, s);
        EXPECT_NEAR(e.p, survival_gauss(0.1, tau, s) * (1 - K0) * Phi(tau / s) + late, 1e-14) << tau;
        // Reported targets, no distractors, filled weights zero: the general
        // not-filled term is the joint one times Phi(tau/s).
        const std::vector<double> K = {0, 0, 0, 0};
        const Lists L = {{2, 0}, {0, 1, 2}, {}};
        auto joint = partial(Form::joint, v, tau, K, L, s);
        auto general = partial(Form::general, v, tau, K, L, s);
        EXPECT_NEAR(general.p, joint.p * Phi(tau / s), 1e-15) << tau;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(general.d_v[i], joint.d_v[i] * Phi(tau / s), 1e-14) << tau;
    }
}

TEST(PartialReport, DerivativesMatchCentralDifferences) {
    const std::vector<double> v = {0.02, 0.06, 0.01, 0.04};
    const std::vector<double> K = {0.1, 0.3, 0.6, 0.8, 0.95};
    const std::vector<Lists> cases = {
        {{}, {1, 3}, {0, 2}},     {{3}, {1, 3}, {0, 2}},  {{1, 3}, {3, 1}, {2, 0}},
        {{2, 0}, {0, 1, 2, 3}, {}}, {{}, {0, 1, 2, 3}, {}}, {{}, {}, {0, 1, 2, 3}},
        {{1}, {1}, {3, 2, 0}},
    };
    for (Form f : {Form::joint, Form::general}) {
        for (const Lists& L : cases) {
            for (double sigma : {0.0, 10.0}) {
                for (double tau : {35.0, -4.0}) {
                    if (sigma == 0 && tau <= 0) continue;
                    auto op = [&](const std::vector<double>& w, double t) { return partial(f, w, t, K, L, sigma); };
                    qeltest::Tolerance tol;
                    if (f == Form::joint && L.T.empty()) {
                        // With no targets no rate changes the joint form: its rate derivatives
                        // vanish, and their central differences only difference rounding
                        // noise (about 1e-9 at these steps), so they are held to 0 directly.
                        const qeltest::Derivatives d = op(v, tau);
                        double largest = 0;
                        for (double x : d.d_v) largest = std::max(largest, std::fabs(x));
                        for (double x : d.dd_v_v) largest = std::max(largest, std::fabs(x));
                        for (double x : d.dd_v_t0) largest = std::max(largest, std::fabs(x));
                        EXPECT_LE(largest, 1e-12) << str(L) << " sigma=" << sigma << " tau=" << tau;
                        tol.abs = 1e-8;
                    }
                    qeltest::check_derivatives(op, v, tau, tol,
                                               std::string(f == Form::joint ? "joint " : "general ") + str(L) +
                                                   " sigma=" + std::to_string(sigma) + " tau=" + std::to_string(tau));
                }
            }
        }
    }
}

}  // namespace
