// The log-likelihood: its value against trial-by-trial probabilities of the
// core's reference operations, every gradient entry against central
// differences, the expected information against central differences of the
// gradient of the expected log-likelihood, the heat equation behind the
// onset-spread derivative, and impossible outcomes and bad parameters
// reported as such.
#include "cells.h"
#include "fit_fixtures.h"
#include "model_fit.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qelfit::Parameters;
using qelfit::Trials;
namespace detail = qelfit::detail;

const std::vector<std::string> kDisplays{"TTTT", "TD.T", "DTTD", ".TT.", "TTT."};

Trials small_data() {
    Trials t = fittest::design(kDisplays, {5, 20, 60, 150}, 2, true);
    fittest::scramble_reports(t, 7);
    return t;
}

// The probability of one trial, from the rates computed here and the core's
// reference operations with the cumulative capacity distribution.
double reference_probability(const Trials& t, std::size_t i, const Parameters& p) {
    const std::string& d = t.display[i];
    std::vector<int> pos;
    std::vector<double> a;
    for (int j = 0; j < t.positions; ++j)
        if (d[j] != '.') {
            pos.push_back(j);
            a.push_back(d[j] == 'T' ? 1.0 : p.alpha);
        }
    const int n = static_cast<int>(pos.size());
    double S = 0;
    for (int e = 0; e < n; ++e) S += a[e] * p.w[pos[e]];
    std::vector<double> v(n);
    for (int e = 0; e < n; ++e) v[e] = p.C / 1000 * a[e] * p.w[pos[e]] / S;
    std::vector<double> K(n + 2, 1.0);
    double cum = 0;
    for (int k = 0; k < n + 2; ++k) {
        if (k < static_cast<int>(p.capacity.size())) cum += p.capacity[k];
        K[k] = std::min(cum, 1.0);
    }
    std::vector<int> R, T, D;
    for (int e = 0; e < n; ++e) {
        (d[pos[e]] == 'T' ? T : D).push_back(e);
        if (t.reported[i] & (1u << pos[e])) R.push_back(e);
    }
    const double s = t.exposure[i] + (t.masked[i] ? 0.0 : p.mu) - p.t0;
    tQEL q(n, 1, 1, p.sigma);
    for (int e = 0; e < n; ++e) q.link_v_x_i(e, 0, &v[e]);
    if (D.empty()) return q.prob_WR_tau_I(R.data(), static_cast<int>(R.size()), s, K.data());
    return q.prob_PR_tau_I_f1xf2(R.data(), static_cast<int>(R.size()), T.data(), static_cast<int>(T.size()),
                                 D.data(), static_cast<int>(D.size()), s, K.data());
}

TEST(LogLikelihood, EqualsTheSumOfTrialProbabilitiesOfTheCore) {
    const Trials t = small_data();
    for (double sigma : {0.0, 8.0}) {
        Parameters p = fittest::parameters(4, 4);
        p.sigma = sigma;
        p.t0 = sigma == 0 ? 3.0 : 12.0;  // a fixed onset before the shortest exposure
        double expected = 0;
        for (std::size_t i = 0; i < t.size(); ++i) expected += std::log(reference_probability(t, i, p));
        const qelfit::LogLikelihood ll = qelfit::log_likelihood(t, p, 4, false);
        EXPECT_NEAR(ll.value, expected, 1e-10 * std::fabs(expected)) << "sigma " << sigma;
        EXPECT_EQ(ll.impossible_trials, 0u);
        const qelfit::LogLikelihood full = qelfit::log_likelihood(t, p, 4, true);
        EXPECT_NEAR(full.value, ll.value, 1e-12 * std::fabs(expected));
    }
}

// A capacity range shorter than the displays: capacities above kmax do not
// occur, and kmax below a report makes it impossible.
TEST(LogLikelihood, CapacityBelowTheDisplaySize) {
    Trials t = small_data();
    for (std::uint32_t& r : t.reported)
        while (std::bitset<32>(r).count() > 2) r &= r - 1;
    Parameters p = fittest::parameters(4, 2);
    double expected = 0;
    for (std::size_t i = 0; i < t.size(); ++i) expected += std::log(reference_probability(t, i, p));
    EXPECT_NEAR(qelfit::log_likelihood(t, p, 2, false).value, expected, 1e-10 * std::fabs(expected));
}

// Every gradient entry against central differences of the value, at a
// Gaussian onset and at a fixed one (no sigma entry there: sigma >= 0).
TEST(LogLikelihood, GradientMatchesCentralDifferences) {
    const Trials t = small_data();
    const detail::Cells cells = detail::make_cells(t);
    for (double sigma : {8.0, 0.0}) {
        Parameters p = fittest::parameters(4, 4);
        p.sigma = sigma;
        p.t0 = sigma == 0 ? 3.0 : 12.0;
        const std::vector<double> x0 = qelfit::to_vector(p);
        const detail::Evaluation ev = detail::evaluate(cells, p, 4, detail::Need::gradient);
        const std::vector<std::string> names = qelfit::parameter_names(4, 4);
        for (std::size_t i = 0; i < x0.size(); ++i) {
            if (names[i] == "sigma" && sigma == 0) continue;
            auto f = [&](double xi) {
                std::vector<double> x = x0;
                x[i] = xi;
                return detail::evaluate(cells, qelfit::from_vector(x, 4, 4), 4, detail::Need::value).value;
            };
            const double h = names[i] == "C" || names[i] == "t0" || names[i] == "sigma" || names[i] == "mu"
                                 ? 1e-3 * std::max(1.0, std::fabs(x0[i]))
                                 : 1e-4;
            const double numeric = fittest::central(f, x0[i], h);
            EXPECT_NEAR(ev.gradient[i], numeric, 1e-6 * std::max(1.0, std::fabs(numeric)))
                << names[i] << ", sigma " << sigma;
        }
    }
}

// The expected information is minus the Hessian of the expected
// log-likelihood (counts N p at the same parameters), where it is exact.
TEST(LogLikelihood, InformationMatchesTheExpectedLogLikelihood) {
    const Trials t = small_data();
    detail::Cells cells = detail::make_cells(t);
    const Parameters p = fittest::parameters(4, 4);
    const detail::Evaluation at = detail::evaluate(cells, p, 4, detail::Need::information);
    for (std::size_t c = 0; c < cells.display_conditions.size(); ++c)
        for (std::size_t o = 0; o < cells.display_conditions[c].count.size(); ++o)
            cells.display_conditions[c].count[o] = cells.display_conditions[c].n * at.probability[c][o];
    const std::vector<double> x0 = qelfit::to_vector(p);
    const std::vector<std::string> names = qelfit::parameter_names(4, 4);
    const std::size_t N = x0.size();
    double scale = 0;
    for (double v : at.information) scale = std::max(scale, std::fabs(v));
    for (std::size_t j = 0; j < N; ++j) {
        const double h = names[j] == "C" || names[j] == "t0" || names[j] == "sigma" || names[j] == "mu"
                             ? 1e-3 * std::max(1.0, std::fabs(x0[j]))
                             : 1e-5;
        auto grad_at = [&](double xj) {
            std::vector<double> x = x0;
            x[j] = xj;
            return detail::evaluate(cells, qelfit::from_vector(x, 4, 4), 4, detail::Need::gradient).gradient;
        };
        const std::vector<double> gp = grad_at(x0[j] + h), gm = grad_at(x0[j] - h);
        const std::vector<double> gp2 = grad_at(x0[j] + h / 2), gm2 = grad_at(x0[j] - h / 2);
        for (std::size_t i = 0; i < N; ++i) {
            const double d1 = (gp[i] - gm[i]) / (2 * h), d2 = (gp2[i] - gm2[i]) / h;
            const double numeric = -(4 * d2 - d1) / 3;
            EXPECT_NEAR(at.information[i * N + j], numeric, 1e-6 * std::max(1.0, std::fabs(numeric)) + 1e-9 * scale)
                << names[i] << " x " << names[j];
        }
    }
}

// The onset spread enters through dp/dsigma = sigma d2p/dt0^2: checked for
// the three probability operations against central differences in sigma.
TEST(LogLikelihood, OnsetSpreadDerivativeFollowsTheHeatEquation) {
    std::vector<double> v{0.03, 0.011, 0.05, 0.02};
    double K[6] = {0.05, 0.2, 0.45, 0.8, 1.0, 1.0};
    int R[2] = {0, 2}, T[3] = {0, 1, 2}, D[1] = {3};
    enum Op { encoding, whole, partial };
    for (Op op : {encoding, whole, partial})
        for (double tau : {-5.0, 15.0, 80.0})
            for (double sigma : {3.0, 12.0}) {
                auto prob = [&](double s, bool deriv, double* dd) {
                    tQEL q(4, 1, 1, s);
                    for (int e = 0; e < 4; ++e) q.link_v_x_i(e, 0, &v[e]);
                    double pr = op == encoding ? q.prob_x_tau_I_fast(1, tau, K, deriv)
                                : op == whole  ? q.prob_WR_tau_I_fast(R, 2, tau, K, deriv)
                                               : q.prob_PR_tau_I_f1xf2_fast(R, 2, T, 3, D, 1, tau, K, deriv);
                    if (dd) *dd = q.get_hessian_t0_t0();
                    return pr;
                };
                double dd = 0;
                prob(sigma, true, &dd);
                const double numeric = fittest::central([&](double s) { return prob(s, false, nullptr); }, sigma, 1e-3);
                EXPECT_NEAR(sigma * dd, numeric, 1e-7 * std::max(1.0, std::fabs(numeric)))
                    << "operation " << op << ", tau " << tau << ", sigma " << sigma;
            }
}

TEST(LogLikelihood, ImpossibleOutcomeIsReportedNotFloored) {
    Trials t = fittest::design({"TT"}, {10, 50}, 1, false);
    t.reported = {1u, 3u};
    Parameters p = fittest::parameters(2, 2);
    p.sigma = 0;
    p.t0 = 20;  // a fixed onset after the 10 ms exposure: nothing can be reported there
    const qelfit::LogLikelihood ll = qelfit::log_likelihood(t, p, 2, true);
    EXPECT_TRUE(std::isinf(ll.value) && ll.value < 0);
    EXPECT_EQ(ll.impossible_trials, 1u);
    EXPECT_NE(ll.problem.find("exposure 10 ms"), std::string::npos) << ll.problem;
    EXPECT_NE(ll.problem.find("report {1}"), std::string::npos) << ll.problem;
}

TEST(LogLikelihood, BadParametersAndTrialsAreRefused) {
    const Trials t = small_data();
    struct Case {
        const char* what;
        std::function<void(Parameters&)> change;
        int kmax;
    };
    const std::vector<Case> cases{
        {"negative C", [](Parameters& p) { p.C = -1; }, 4},
        {"weights of the wrong length", [](Parameters& p) { p.w.pop_back(); }, 4},
        {"weights not adding to 1", [](Parameters& p) { p.w[0] += 0.1; }, 4},
        {"negative weight", [](Parameters& p) { p.w[0] = -0.1; p.w[1] += 0.1 + p.w[0] + 0.1; }, 4},
        {"NaN alpha", [](Parameters& p) { p.alpha = NAN; }, 4},
        {"capacity not matching kmax", [](Parameters&) {}, 3},
        {"capacity not adding to 1", [](Parameters& p) { p.capacity[0] += 0.2; }, 4},
        {"infinite t0", [](Parameters& p) { p.t0 = INFINITY; }, 4},
        {"negative sigma", [](Parameters& p) { p.sigma = -1; }, 4},
        {"negative mu", [](Parameters& p) { p.mu = -2; }, 4},
        // Beyond the longest time of the model, where the onset's closed
        // forms would overflow.
        {"t0 beyond the model's times", [](Parameters& p) { p.t0 = -1.0021693090828687e+308; }, 4},
        {"sigma beyond the model's times", [](Parameters& p) { p.sigma = 1.3e161; }, 4},
        {"mu beyond the model's times", [](Parameters& p) { p.mu = 2e100; }, 4},
    };
    for (const Case& c : cases) {
        Parameters p = fittest::parameters(4, 4);
        c.change(p);
        EXPECT_THROW(qelfit::log_likelihood(t, p, c.kmax, false), std::invalid_argument) << c.what;
    }
    Parameters wide = fittest::parameters(4, 4);
    wide.sigma = 1e101;
    try {
        qelfit::log_likelihood(t, wide, 4, false);
        ADD_FAILURE() << "an onset spread of 1e101 ms was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "parameters: sigma must be a number from 0 to 1e100 ms");
    }
    Trials bad = t;
    bad.display[3] = "TTXT";
    EXPECT_THROW(qelfit::log_likelihood(bad, fittest::parameters(4, 4), 4, false), qelfit::DataError);
    bad = t;
    bad.reported[8] = 1u << 1;  // position 2 of "TD.T" holds a distractor
    try {
        qelfit::log_likelihood(bad, fittest::parameters(4, 4), 4, false);
        ADD_FAILURE() << "no error";
    } catch (const qelfit::DataError& e) {
        EXPECT_NE(std::string(e.what()).find("trial 9: reported position 2 holds no target"), std::string::npos)
            << e.what();
    }
}

}  // namespace

// Rates at the edge of the doubles: C times alpha overflows while each rate
// does not. Every condition's scores still add up to 1, and the
// log-likelihood and its gradient are numbers (with C this large the
// exposure no longer matters, so each condition is a race of fast
// distractors against slow targets for the places in the store).
TEST(LogLikelihood, RatesNearTheLargestDouble) {
    const Trials t = small_data();
    Parameters p = fittest::parameters(4, 4);
    p.C = 6.2e144;
    p.alpha = 6e233;
    p.sigma = 28.75;
    for (const qelfit::ConditionPrediction& c : qelfit::predict(t, p, 4)) {
        double sum = 0;
        for (double s : c.score) sum += s;
        EXPECT_NEAR(sum, 1, 1e-12) << c.display << " at " << c.exposure << " ms";
    }
    const qelfit::LogLikelihood ll = qelfit::log_likelihood(t, p, 4, true);
    EXPECT_FALSE(std::isnan(ll.value));
    EXPECT_LE(ll.value, 0);
    for (std::size_t i = 0; i < ll.gradient.size(); ++i) EXPECT_FALSE(std::isnan(ll.gradient[i])) << "entry " << i;
}

// A report carried by a capacity probability below the normal doubles, with
// small derivatives: n / p passes the doubles while the information's terms
// need not. The gradient and the information are numbers or infinities of
// a sign, never NaN.
TEST(LogLikelihood, AProbabilityBelowTheNormalDoubles) {
    Trials t;
    t.positions = 3;
    t.exposure = {0, 0, 300};
    t.masked = {0, 0, 0};
    t.display = {"DTT", "TTT", "TTD"};
    t.reported = {0u, 1u, 0u};  // position 1 of TTT, which needs a capacity of at least 1
    Parameters p;
    p.C = 0.03;
    p.w = {1.0 / 6, 1.0 / 3, 0.5};
    p.capacity = {1, 1.8047649317845122e-311, 0};
    p.alpha = 12.5;
    p.t0 = -10;
    p.sigma = 25;
    const qelfit::LogLikelihood ll = qelfit::log_likelihood(t, p, 2, true);
    EXPECT_TRUE(std::isfinite(ll.value));
    for (double x : ll.gradient) EXPECT_FALSE(std::isnan(x));
    for (double x : ll.information) EXPECT_FALSE(std::isnan(x));
}

namespace {

// Bit for bit: every entry of the two evaluations the same double.
void expect_same_bits(const detail::Evaluation& a, const detail::Evaluation& b, const std::string& what) {
    EXPECT_EQ(std::memcmp(&a.value, &b.value, sizeof(double)), 0) << what << ": " << a.value << " " << b.value;
    ASSERT_EQ(a.gradient.size(), b.gradient.size()) << what;
    ASSERT_EQ(a.information.size(), b.information.size()) << what;
    for (std::size_t i = 0; i < a.gradient.size(); ++i)
        EXPECT_EQ(std::memcmp(&a.gradient[i], &b.gradient[i], sizeof(double)), 0) << what << ": gradient " << i;
    for (std::size_t i = 0; i < a.information.size(); ++i)
        EXPECT_EQ(std::memcmp(&a.information[i], &b.information[i], sizeof(double)), 0) << what << ": information " << i;
    EXPECT_EQ(a.impossible, b.impossible) << what;
    EXPECT_EQ(a.problem, b.problem) << what;
    ASSERT_EQ(a.probability.size(), b.probability.size()) << what;
    for (std::size_t c = 0; c < a.probability.size(); ++c)
        for (std::size_t o = 0; o < a.probability[c].size(); ++o)
            if (!(std::isnan(a.probability[c][o]) && std::isnan(b.probability[c][o]))) {
                EXPECT_EQ(a.probability[c][o], b.probability[c][o]) << what << ": condition " << c << " outcome " << o;
            }
}

// Capacity probabilities 0 above `top` (the rest as the fixture's).
Parameters capacity_up_to(Parameters p, int top) {
    double s = 0;
    for (std::size_t k = 0; k < p.capacity.size(); ++k) s += p.capacity[k] = static_cast<int>(k) <= top ? p.capacity[k] : 0;
    for (double& q : p.capacity) q /= s;
    return p;
}

}  // namespace

// Reports of more targets than any capacity with probability can hold have
// probability 0: leaving them out changes no bit of the value, gradient,
// information or probabilities (whole and partial report, fixed and
// Gaussian onset, masked and unmasked, impossible trials included), and a
// capacity probability that leaves 0 brings its reports back.
TEST(LogLikelihood, ReportsNoCapacityCanHoldAreLeftOutExactly) {
    struct Case {
        std::vector<std::string> displays;
        int top;
        double sigma;
        bool scrambled;  // reports of any size: some impossible under `top`
    };
    const Case cases[] = {{{"TTTTTT"}, 2, 8, false},
                          {{"TTTTTT"}, 3, 0, false},
                          {{"TDTDTD", "DTDTDT", "TTTD.."}, 1, 8, false},
                          {{"TTTTTT", "TDTDTD"}, 2, 8, true},
                          {{"TTTTTT"}, 0, 8, false}};
    for (const Case& c : cases) {
        const int kmax = 6;
        Parameters p = capacity_up_to(fittest::parameters(6, kmax), c.top);
        p.sigma = c.sigma;
        Trials t = fittest::design(c.displays, {10, 40, 120}, 4, true);
        if (c.scrambled)
            fittest::scramble_reports(t, 11);
        else
            t = qelfit::simulate(t, p, 5);
        const detail::Cells cells = detail::make_cells(t);
        const std::string what = c.displays[0] + " up to " + std::to_string(c.top);
        for (detail::Need need : {detail::Need::value, detail::Need::gradient, detail::Need::information}) {
            const detail::Evaluation left_out = detail::evaluate(cells, p, kmax, need, true);
            const detail::Evaluation every = detail::evaluate(cells, p, kmax, need, true, 1, true);
            expect_same_bits(left_out, every, what);
            EXPECT_EQ(left_out.capacity_evaluated, c.top) << what;
            EXPECT_EQ(c.scrambled, left_out.impossible > 0) << what;
        }
        // One capacity value above `top` given a little probability: its
        // reports are evaluated again, with the probability they now have.
        Parameters q = p;
        q.capacity[c.top + 1] = 1e-3;
        for (double& x : q.capacity) x /= 1 + 1e-3;
        const detail::Evaluation back = detail::evaluate(cells, q, kmax, detail::Need::information, true);
        expect_same_bits(back, detail::evaluate(cells, q, kmax, detail::Need::information, true, 1, true), what);
        EXPECT_EQ(back.capacity_evaluated, c.top + 1) << what;
        // The first display at its longest exposure, masked.
        std::size_t longest = 0;
        for (std::size_t dc = 0; dc < cells.display_conditions.size(); ++dc)
            if (cells.display_conditions[dc].display == 0 && cells.display_conditions[dc].masked &&
                cells.display_conditions[dc].exposure > cells.display_conditions[longest].exposure)
                longest = dc;
        const std::vector<double>& prob = back.probability[longest];
        int reports_of_more = 0, beyond = 0;  // reports of top + 1 targets with probability, of more
        for (std::size_t o = 0; o < prob.size(); ++o) {
            const int size = __builtin_popcount(static_cast<unsigned>(o));
            if (size == c.top + 1 && prob[o] > 0) ++reports_of_more;
            if (size > c.top + 1 && prob[o] != 0) ++beyond;
        }
        EXPECT_GT(reports_of_more, 0) << what;
        EXPECT_EQ(beyond, 0) << what;
    }
}

// The fit says which capacities its final evaluation took: up to the
// largest with probability at the estimates.
TEST(LogLikelihood, FitReportsTheCapacitiesEvaluated) {
    const Parameters truth = capacity_up_to(fittest::parameters(6, 6), 2);
    const Trials t = qelfit::simulate(fittest::design({"TTTTTT"}, {10, 30, 80, 200}, 40, true), truth, 3);
    qelfit::FitOptions o;
    o.threads = 1;
    const qelfit::FitResult f = qelfit::fit(t, o);
    ASSERT_TRUE(f.ok) << f.message;
    int top = -1;
    for (std::size_t k = 0; k < f.estimates.capacity.size(); ++k)
        if (f.estimates.capacity[k] > 0) top = static_cast<int>(k);
    EXPECT_EQ(qelfit::capacity_evaluated(f), top);
    EXPECT_LT(top, 6);  // the capacities above were held at 0 and left out
    qelfit::FitResult failed;
    EXPECT_EQ(qelfit::capacity_evaluated(failed), -1);
}

// Cells evaluated in parts on several threads: the same bits as on one,
// for the evaluation and for a fit.
TEST(LogLikelihood, CellsOnThreadsGiveTheBitsOfOneThread) {
    const Parameters p = fittest::parameters(10, 10);
    const Trials t = qelfit::simulate(fittest::design({"TTTTTTTTTT"}, {10, 50, 100, 200}, 3, true), p, 9);
    const detail::Cells cells = detail::make_cells(t);
    const detail::Evaluation one = detail::evaluate(cells, p, 10, detail::Need::information);
    for (int threads : {2, 5})
        expect_same_bits(one, detail::evaluate(cells, p, 10, detail::Need::information, false, threads),
                         std::to_string(threads) + " threads");

    const Parameters q = fittest::parameters(8, 8);
    const Trials u = qelfit::simulate(
        fittest::design({"TDTDTDTD", "DTDTDTDT"}, {10, 20, 35, 50, 75, 100, 150, 200}, 3, true), q, 4);
    qelfit::FitOptions o;
    o.threads = 1;
    const qelfit::FitResult serial = qelfit::fit(u, o);
    o.threads = 4;
    const qelfit::FitResult parallel = qelfit::fit(u, o);
    ASSERT_TRUE(serial.ok && parallel.ok);
    EXPECT_EQ(serial.iterations, parallel.iterations);
    EXPECT_EQ(std::memcmp(&serial.log_likelihood, &parallel.log_likelihood, sizeof(double)), 0);
    ASSERT_EQ(serial.estimate.size(), parallel.estimate.size());
    EXPECT_EQ(std::memcmp(serial.estimate.data(), parallel.estimate.data(), serial.estimate.size() * sizeof(double)), 0);
    ASSERT_EQ(serial.standard_error.size(), parallel.standard_error.size());
    for (std::size_t i = 0; i < serial.standard_error.size(); ++i)
        if (!std::isnan(serial.standard_error[i])) {
            EXPECT_EQ(serial.standard_error[i], parallel.standard_error[i]);
        }
}
