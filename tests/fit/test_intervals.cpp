// Confidence intervals inside the parameters' ranges: the transformed
// normal intervals cover the truth at their level over many simulated
// data sets, the profile-likelihood intervals end where direct fits with
// the parameter fixed lose the chi-square cut, and both stop when asked.
#include "cancellation.h"
#include "fit_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using qelfit::ConfidenceIntervals;
using qelfit::FitOptions;
using qelfit::FitResult;
using qelfit::Parameters;
using qelfit::Trials;

std::size_t index_of(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

// The range of a parameter by its name: [0, 1] for the weights and the
// capacity probabilities, t0 anywhere, the rest positive.
void expect_in_range(const std::string& name, double lower, double upper, double estimate) {
    if (std::isnan(lower) && std::isnan(upper)) return;
    EXPECT_LE(lower, estimate) << name;
    EXPECT_GE(upper, estimate) << name;
    if (name == "t0") return;
    EXPECT_GE(lower, 0) << name;
    if (name[0] == 'w' || name.compare(0, 2, "pK") == 0) {
        EXPECT_LE(upper, 1) << name;
    }
}

Parameters coverage_truth() {
    Parameters p;
    p.C = 50;
    p.w = {0.4, 0.25, 0.35};
    p.alpha = 0.5;
    p.capacity = {0.1, 0.25, 0.4, 0.25};
    p.t0 = 10;
    p.sigma = 15;
    return p;
}

// Many participants of one small design, each its own simulated data set.
Trials simulated_study(const Parameters& truth, int sets, int repeats, unsigned seed) {
    Trials all;
    for (int s = 0; s < sets; ++s) {
        const Trials d = fittest::design({"TDT", "TTT", "DTD"}, {10, 20, 40, 80, 150}, repeats, false,
                                         "s" + std::to_string(s));
        fittest::append(all, qelfit::simulate(d, truth, seed + s));
    }
    return all;
}

// Over 200 data sets the intervals of sigma, a weight and a capacity
// probability cover the truth in a share within three binomial standard
// errors of their level (a set without an interval counts as a miss), and
// no interval of any parameter leaves its range.
TEST(ConfidenceIntervals, CoverTheTruthAtTheirLevelInsideTheRange) {
    const Parameters truth = coverage_truth();
    const int sets = 200;
    FitOptions o;
    o.threads = 4;
    const std::vector<FitResult> fits = qelfit::fit_participants(simulated_study(truth, sets, 80, 7000), o);
    const std::vector<std::string> names{"sigma", "w1", "pK2"};
    const double truths[] = {truth.sigma, truth.w[0], truth.capacity[2]};
    for (double level : {0.9, 0.95}) {
        std::vector<int> covered(names.size(), 0);
        for (const FitResult& f : fits) {
            ASSERT_TRUE(f.ok) << f.participant << ": " << f.message;
            const ConfidenceIntervals ci = qelfit::confidence_intervals(f, level);
            EXPECT_EQ(ci.names, f.names);
            EXPECT_EQ(ci.method, "wald-transformed");
            for (std::size_t i = 0; i < f.names.size(); ++i) {
                expect_in_range(f.names[i], ci.lower[i], ci.upper[i], f.estimate[i]);
                if (!f.is_free[i] || f.at_bound[i]) {
                    EXPECT_TRUE(std::isnan(ci.lower[i])) << f.names[i];
                }
            }
            for (std::size_t j = 0; j < names.size(); ++j) {
                const std::size_t i = index_of(f.names, names[j]);
                if (ci.lower[i] <= truths[j] && truths[j] <= ci.upper[i]) ++covered[j];
            }
        }
        const double band = 3 * std::sqrt(level * (1 - level) / sets);
        for (std::size_t j = 0; j < names.size(); ++j) {
            const double rate = static_cast<double>(covered[j]) / sets;
            EXPECT_NEAR(rate, level, band) << names[j] << " at level " << level;
        }
    }
    // The scales: t0 plainly symmetric at the normal point, C symmetric on
    // the log scale, a probability on the logit scale.
    const FitResult& f = fits[0];
    const ConfidenceIntervals ci = qelfit::confidence_intervals(f, 0.95);
    const std::size_t t0 = index_of(f.names, "t0"), C = index_of(f.names, "C"), w1 = index_of(f.names, "w1");
    EXPECT_NEAR(ci.upper[t0] - f.estimate[t0], 1.959964 * f.standard_error[t0], 1e-5 * f.standard_error[t0]);
    EXPECT_NEAR(f.estimate[t0] - ci.lower[t0], 1.959964 * f.standard_error[t0], 1e-5 * f.standard_error[t0]);
    EXPECT_NEAR(ci.lower[C] * ci.upper[C], f.estimate[C] * f.estimate[C], 1e-9 * f.estimate[C] * f.estimate[C]);
    auto logit = [](double p) { return std::log(p / (1 - p)); };
    EXPECT_NEAR(logit(ci.upper[w1]) - logit(f.estimate[w1]),
                1.959964 * f.standard_error[w1] / (f.estimate[w1] * (1 - f.estimate[w1])), 1e-6);
    for (double bad : {0.0, 1.0, -0.5, std::nan("")})
        EXPECT_THROW(qelfit::confidence_intervals(f, bad), std::invalid_argument) << bad;
}

// A two-position design with kmax 1, so that every parameter, a weight and
// a capacity probability too, can be fixed through the fit's options: at
// each end of a profile interval, the fit with the parameter fixed there
// lies the chi-square(1) cut below the best (or, at an end of the range,
// less than that).
FitOptions fixing(const std::string& name, double value) {
    FitOptions o;
    if (name == "C") o.C = value;
    if (name == "alpha") o.alpha = value;
    if (name == "t0") o.t0 = value;
    if (name == "sigma") o.sigma = value;
    if (name == "w1") o.w = std::vector<double>{value, 1 - value};
    o.starts = 4;
    return o;
}

TEST(ProfileIntervals, EndWhereFitsWithTheParameterFixedLoseTheCut) {
    Parameters truth;
    truth.C = 30;
    truth.w = {0.6, 0.4};
    truth.alpha = 0.5;
    truth.capacity = {0.2, 0.3, 0.5};
    truth.t0 = 8;
    truth.sigma = 6;
    const double cut = 3.841459;  // chi-square(1) at 95%
    FitOptions base;
    for (unsigned seed : {1u, 2u, 3u}) {
        Trials all = qelfit::simulate(fittest::design({"TD", "DT", "TT"}, {10, 20, 40, 80, 150}, 40, false, "a"),
                                      truth, 100 + seed);
        const FitResult fit = qelfit::fit(all, base);
        ASSERT_TRUE(fit.ok && fit.converged) << fit.message;
        // Another participant beside: the fit's own trials are used.
        fittest::append(all, qelfit::simulate(fittest::design({"TD", "TT"}, {20, 60}, 10, false, "b"), truth, 9));
        const ConfidenceIntervals pi = qelfit::profile_intervals(all, fit, base, {}, 0.95);
        EXPECT_EQ(pi.method, "profile");
        EXPECT_EQ(pi.level, 0.95);
        for (std::size_t k = 0; k < pi.names.size(); ++k) {
            const std::string& name = pi.names[k];
            const std::size_t i = index_of(fit.names, name);
            EXPECT_TRUE(fit.is_free[i] && !fit.at_bound[i]) << name;
            expect_in_range(name, pi.lower[k], pi.upper[k], fit.estimate[i]);
            // w2 is w1's complement; a capacity probability of three cannot be fixed alone.
            if (name == "w2" || name.compare(0, 2, "pK") == 0) continue;
            for (double end : {pi.lower[k], pi.upper[k]}) {
                const bool range_end = end == 0 || end == 1 || std::isinf(end);
                if (std::isinf(end)) continue;
                const FitResult fixed = qelfit::fit(all.participant.empty() ? all : qelfit::trials_of(all, "a"),
                                                    fixing(name, end));
                ASSERT_TRUE(fixed.ok) << name << " " << end << ": " << fixed.message;
                const double deviance = 2 * (fit.log_likelihood - fixed.log_likelihood);
                // Within 0.1: the likelihood has a second, nearly as high
                // maximum at sigma = 0, and a fit with starts lands on either.
                if (range_end) {
                    EXPECT_LT(deviance, cut + 0.1) << name << " at " << end;
                } else {
                    EXPECT_NEAR(deviance, cut, 0.1) << name << " at " << end << ", seed " << seed;
                }
            }
        }
        std::vector<std::string> profiled;  // every free parameter not at a bound
        for (std::size_t i = 0; i < fit.names.size(); ++i)
            if (fit.is_free[i] && !fit.at_bound[i]) profiled.push_back(fit.names[i]);
        EXPECT_EQ(pi.names, profiled);
    }
}

TEST(ProfileIntervals, NamedParametersAndBadCalls) {
    Trials t = qelfit::simulate(fittest::design({"TD", "DT", "TT"}, {10, 25, 50, 100}, 20, false, "a"),
                                fittest::parameters(2, 2), 4);
    FitOptions o;
    o.sigma = 0;
    const FitResult fit = qelfit::fit(t, o);
    ASSERT_TRUE(fit.ok) << fit.message;
    const ConfidenceIntervals one = qelfit::profile_intervals(t, fit, o, {"sigma", "C"}, 0.9);
    EXPECT_EQ(one.names, (std::vector<std::string>{"sigma", "C"}));
    EXPECT_TRUE(std::isnan(one.lower[0]) && std::isnan(one.upper[0])) << "sigma is fixed";
    EXPECT_LT(one.lower[1], fit.estimate[0]);
    EXPECT_GT(one.upper[1], fit.estimate[0]);
    EXPECT_THROW(qelfit::profile_intervals(t, fit, o, {"K"}, 0.95), std::invalid_argument);
    // Options other than the fit's (sigma free here, fixed in the fit).
    EXPECT_THROW(qelfit::profile_intervals(t, fit, FitOptions(), {}, 0.95), std::invalid_argument);
    EXPECT_THROW(qelfit::profile_intervals(t, fit, o, {}, 1.5), std::invalid_argument);
    Trials other = t;
    other.participant.assign(t.size(), "b");
    EXPECT_THROW(qelfit::profile_intervals(other, fit, o, {}, 0.95), std::invalid_argument);
    Trials fewer = t;
    fewer.participant.pop_back();
    fewer.exposure.pop_back();
    fewer.masked.pop_back();
    fewer.display.pop_back();
    fewer.reported.pop_back();
    EXPECT_THROW(qelfit::profile_intervals(fewer, fit, o, {}, 0.95), std::invalid_argument);
}

// A host whose user presses Ctrl-C `after` seconds into the call.
struct Host {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double after = 0;
    static bool poll(void* context) {
        const Host& h = *static_cast<Host*>(context);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - h.start).count() >= h.after;
    }
};

// Profile intervals are many refits: Ctrl-C stops them on one thread or
// several, and the next call runs as before.
TEST(ProfileIntervals, StopWhenTheHostAsks) {
    const Trials t = qelfit::simulate(fittest::design({"TTTTTT", "TDTDTD"}, {10, 20, 50, 100, 200}, 20, true),
                                      fittest::parameters(6, 6), 10);
    const FitResult fit = qelfit::fit(t, FitOptions());
    ASSERT_TRUE(fit.ok) << fit.message;
    for (int threads : {1, 3}) {
        FitOptions o;
        o.threads = threads;
        Host host;
        host.after = 0.05;
        bool stopped = false;
        {
            qel::HostWatch watch(&Host::poll, &host);
            try {
                qelfit::profile_intervals(t, fit, o, {}, 0.95);
            } catch (const qel::Stopped&) {
                stopped = true;
            }
        }
        EXPECT_TRUE(stopped) << threads << " threads: the profile ran to its end";
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - host.start).count(), 5)
            << threads << " threads";
        EXPECT_FALSE(qel::stop_requested());
    }
    const ConfidenceIntervals after = qelfit::profile_intervals(t, fit, FitOptions(), {"C"}, 0.95);
    EXPECT_LT(after.lower[0], fit.estimate[0]);
}

}  // namespace

// The default intervals over data sets where the onset is poorly
// determined (a short t0 and a small sigma against exposures of 10 ms and
// up, sigma often estimated at 0): the interval of t0 on the fit's scale
// covers the truth too rarely, the default one holds its level; sigma has
// an interval in every fit ([0, upper] when its estimate is 0), and so has
// every free parameter.
TEST(DefaultIntervals, CoverWhereTheOnsetIsPoorlyDetermined) {
    Parameters truth;
    truth.C = 40;
    truth.w = {0.3, 0.25, 0.25, 0.2};
    truth.capacity = {0, 0.05, 0.25, 0.45, 0.25};
    truth.t0 = 11;
    truth.sigma = 5;
    const int sets = 240;
    Trials all;
    for (int s = 0; s < sets; ++s)
        fittest::append(all, qelfit::simulate(fittest::design({"TTTT"}, {10, 30, 60, 120, 200}, 24, false,
                                                               "s" + std::to_string(s)),
                                              truth, 9100 + s));
    FitOptions o;
    o.threads = 4;
    const std::vector<FitResult> fits = qelfit::fit_participants(all, o);
    FitOptions one;
    one.threads = 1;
    int wald_t0 = 0, default_t0 = 0, sigma_zero = 0, default_sigma = 0;
    std::vector<ConfidenceIntervals> found(fits.size());
    std::vector<std::thread> pool;
    std::atomic<std::size_t> next{0};
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&] {
            for (std::size_t k = next++; k < fits.size(); k = next++)
                found[k] = qelfit::intervals(qelfit::trials_of(all, fits[k].participant), fits[k], one, 0.95);
        });
    for (std::thread& t : pool) t.join();
    for (std::size_t k = 0; k < fits.size(); ++k) {
        const FitResult& f = fits[k];
        ASSERT_TRUE(f.ok) << f.message;
        const ConfidenceIntervals& ci = found[k];
        EXPECT_EQ(ci.method, "default");
        ASSERT_EQ(ci.names.size(), f.names.size() + 1);
        EXPECT_EQ(ci.names.back(), "meanK");
        {
            // The mean capacity's interval holds its estimate, keeps inside
            // 0..kmax and is wider than the delta-method normal interval,
            // which covers too rarely.
            const double m = f.mean_capacity[0], se = f.mean_capacity_se[0];
            const double lo = ci.lower.back(), hi = ci.upper.back();
            const double kmax = static_cast<double>(f.estimates.capacity.size() - 1);
            EXPECT_TRUE(0 <= lo && lo < m && m < hi && hi <= kmax) << f.participant << " " << lo << " " << hi;
            EXPECT_GT(hi - lo, 2 * 1.959963984540054 * se * 1.1) << f.participant;
        }
        for (std::size_t i = 0; i < f.names.size(); ++i) {
            EXPECT_EQ(ci.names[i], f.names[i]);
            if (!f.is_free[i]) continue;
            EXPECT_FALSE(std::isnan(ci.lower[i]) || std::isnan(ci.upper[i])) << f.participant << " " << f.names[i];
            expect_in_range(f.names[i], ci.lower[i], ci.upper[i], f.estimate[i]);
        }
        const std::size_t t0 = index_of(f.names, "t0"), sigma = index_of(f.names, "sigma");
        const ConfidenceIntervals wald = qelfit::confidence_intervals(f, 0.95);
        wald_t0 += wald.lower[t0] <= truth.t0 && truth.t0 <= wald.upper[t0];
        default_t0 += ci.lower[t0] <= truth.t0 && truth.t0 <= ci.upper[t0];
        default_sigma += ci.lower[sigma] <= truth.sigma && truth.sigma <= ci.upper[sigma];
        if (f.at_bound[sigma]) {
            ++sigma_zero;
            EXPECT_EQ(ci.lower[sigma], 0);
        }
    }
    // A 90% method fails the first bound below by more than three binomial
    // standard errors of 240 sets.
    EXPECT_GE(default_t0, 0.925 * sets);
    EXPECT_GE(default_sigma, 0.925 * sets);
    EXPECT_LT(wald_t0, 0.9 * sets);
    EXPECT_GT(sigma_zero, sets / 10);
}
