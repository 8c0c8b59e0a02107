// The fit: recovery of known parameters from simulated data (whole and
// partial report, Gaussian onset, unmasked trials), an estimate at its
// bound, fixed parameters, several starts, and participants in parallel.
#include "fit_fixtures.h"
#include "model_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qelfit::FitOptions;
using qelfit::FitResult;
using qelfit::Parameters;
using qelfit::Trials;

// Five weights and six capacity probabilities (K = 0 to 5), each set summing to 1, for displays of
// five targets. alpha is 1, and the fit holds it fixed when there are no distractors.
Parameters whole_report_truth() {
    Parameters p;
    p.C = 55;
    p.w = {0.3, 0.25, 0.2, 0.15, 0.1};
    p.alpha = 1;
    p.capacity = {0.02, 0.05, 0.13, 0.4, 0.3, 0.1};
    p.t0 = 9;
    p.sigma = 7;
    p.mu = 60;
    return p;
}

// Four weights and five capacity probabilities, each set summing to 1. alpha matters here because
// the displays fitted with these values contain distractors.
Parameters partial_report_truth() {
    Parameters p;
    p.C = 40;
    p.w = {0.35, 0.15, 0.3, 0.2};
    p.alpha = 0.4;
    p.capacity = {0.03, 0.12, 0.45, 0.3, 0.1};
    p.t0 = 12;
    p.sigma = 8;
    p.mu = 40;
    return p;
}

// After a missing name it returns 0, a valid index, so the caller goes on without reading out of
// range; the recorded failure still fails the test.
std::size_t index_of(const FitResult& f, const std::string& name) {
    for (std::size_t i = 0; i < f.names.size(); ++i)
        if (f.names[i] == name) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

// Relies on `to_vector` having the order of the fit's names. The ASSERT leaves only this helper,
// so a calling test continues after it.
void expect_recovered(const FitResult& f, const Parameters& truth, const char* what) {
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_TRUE(f.converged) << what << ": " << qelfit::summary(f);
    const std::vector<double> t = qelfit::to_vector(truth);
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Fixed entries and those at a bound have no standard error to measure the distance by.
        if (!f.is_free[i] || f.at_bound[i]) continue;
        EXPECT_TRUE(std::isfinite(f.standard_error[i]) && f.standard_error[i] > 0) << what << " " << f.names[i];
        EXPECT_LE(std::fabs(f.estimate[i] - t[i]), 3 * f.standard_error[i])
            << what << " " << f.names[i] << ": estimate " << f.estimate[i] << " +- " << f.standard_error[i]
            << ", truth " << t[i] << "\n"
            << qelfit::summary(f);
    }
}

TEST(Fit, RecoversWholeReportParameters) {
    // 6 exposures and 60 repeats, masked and unmasked, give 720 trials. The unmasked half is what
    // informs mu.
    const Trials design = fittest::design({"TTTTT"}, {10, 20, 40, 70, 120, 200}, 60, true);
    const Parameters truth = whole_report_truth();
    const Trials data = qelfit::simulate(design, truth, 11);
    const FitResult f = qelfit::fit(data, FitOptions());
    expect_recovered(f, truth, "whole report");
    EXPECT_FALSE(f.is_free[index_of(f, "alpha")]) << "alpha is fixed without distractors";
}

TEST(Fit, RecoversPartialReportParameters) {
    // 5 displays, 5 exposures and 40 repeats, masked and unmasked: 2000 trials. Targets,
    // distractors and empty places change position between displays, so each position is seen with
    // a target.
    const Trials design =
        fittest::design({"TTTT", "TDTD", "DTDT", "TD.T", ".TDT"}, {10, 25, 50, 100, 200}, 40, true);
    const Parameters truth = partial_report_truth();
    const Trials data = qelfit::simulate(design, truth, 23);
    const FitResult f = qelfit::fit(data, FitOptions());
    expect_recovered(f, truth, "partial report");
}

// Capacity never 0 or 1: the fit must run both to 0 and say so.
TEST(Fit, CapacityProbabilityAtZeroIsFlagged) {
    const Trials design = fittest::design({"TTTT"}, {15, 30, 60, 120, 200}, 60, false);
    Parameters truth = whole_report_truth();
    truth.w = {0.3, 0.3, 0.2, 0.2};
    truth.capacity = {0, 0, 0.4, 0.4, 0.2};
    const Trials data = qelfit::simulate(design, truth, 3);
    const FitResult f = qelfit::fit(data, FitOptions());
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_TRUE(f.converged) << qelfit::summary(f);
    const std::size_t k0 = index_of(f, "pK0");
    EXPECT_TRUE(f.at_bound[k0]) << qelfit::summary(f);
    EXPECT_LT(f.estimate[k0], 1e-6);
    EXPECT_TRUE(std::isnan(f.standard_error[k0]));
    // The covariance is stored row by row, so this is the entry of pK0 with C. A parameter at its
    // bound has no covariance with the others either.
    EXPECT_TRUE(std::isnan(f.covariance[k0 * f.names.size() + index_of(f, "C")]));
    for (const char* name : {"C", "pK2", "pK3", "t0"}) {
        const std::size_t i = index_of(f, name);
        EXPECT_FALSE(f.at_bound[i]) << name;
        // A loose limit that also suits small values: an onset estimated at 9 may have an error of
        // up to 9.5.
        EXPECT_TRUE(std::isfinite(f.standard_error[i]) && f.standard_error[i] < 0.5 * std::fabs(f.estimate[i]) + 5)
            << name << "\n" << qelfit::summary(f);
    }
    // C, three weights (the fourth follows from the sum), four capacity probabilities, and t0 with
    // sigma. alpha and mu are not counted, as there are no distractors or unmasked trials. pK0 is
    // still counted although it ended at its bound.
    EXPECT_EQ(f.n_free, 1 + 3 + 4 + 2);
    EXPECT_DOUBLE_EQ(f.aic, -2 * f.log_likelihood + 2 * f.n_free);
    // The sample size is the number of trials, here 5 exposures times 60 repeats = 300.
    EXPECT_DOUBLE_EQ(f.bic, -2 * f.log_likelihood + f.n_free * std::log(static_cast<double>(data.size())));
}

TEST(Fit, FixedParametersStayFixed) {
    const Trials design = fittest::design({"TDTD", "TTTT"}, {20, 50, 120}, 40, false);
    Parameters truth = partial_report_truth();
    truth.sigma = 0;
    truth.t0 = 8;
    const Trials data = qelfit::simulate(design, truth, 8);
    FitOptions o;
    o.sigma = 0;
    // The data were simulated with unequal weights, so this model is not the true one. The test
    // therefore asks whether fixed values hold, not whether C is recovered.
    o.equal_weights = true;
    o.alpha = 0.4;
    o.capacity = truth.capacity;
    const FitResult f = qelfit::fit(data, o);
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_TRUE(f.converged);
    EXPECT_EQ(f.n_free, 2);  // C and t0
    EXPECT_EQ(f.estimates.sigma, 0);
    EXPECT_EQ(f.estimates.alpha, 0.4);
    EXPECT_EQ(f.estimates.w, std::vector<double>(4, 0.25));
    for (std::size_t i = 0; i < f.names.size(); ++i) {
        const bool free = f.names[i] == "C" || f.names[i] == "t0";
        EXPECT_EQ(static_cast<bool>(f.is_free[i]), free) << f.names[i];
        // Checks both directions: a fixed parameter has no standard error, and a free one has one.
        EXPECT_EQ(std::isnan(f.standard_error[i]), !free) << f.names[i];
    }
    EXPECT_LT(f.estimates.t0, 20) << "a fixed onset after the shortest exposure makes its reports impossible";

    // Each bad value is set on fresh options, so one error cannot hide another: a kmax beyond the
    // four positions, two weights for four positions, and no starts at all.
    FitOptions bad;
    bad.kmax = 9;
    EXPECT_THROW(qelfit::fit(data, bad), std::invalid_argument);
    bad = FitOptions();
    bad.w = std::vector<double>{1, 2};
    EXPECT_THROW(qelfit::fit(data, bad), std::invalid_argument);
    bad = FitOptions();
    bad.starts = 0;
    EXPECT_THROW(qelfit::fit(data, bad), std::invalid_argument);
}

TEST(Fit, SeveralStartsFindNoWorseMaximum) {
    const Trials design = fittest::design({"TDT", "TTT"}, {15, 40, 100}, 40, true);
    const Trials data = qelfit::simulate(design, fittest::parameters(3, 3), 4);
    const FitResult one = qelfit::fit(data, FitOptions());
    FitOptions o;
    o.starts = 4;
    o.seed = 9;
    const FitResult four = qelfit::fit(data, o), again = qelfit::fit(data, o);
    ASSERT_TRUE(one.ok && four.ok);
    // The small allowance covers runs that stop at slightly different points of the same maximum.
    EXPECT_GE(four.log_likelihood, one.log_likelihood - 1e-6);
    // The same seed must give the same starts and so exactly equal estimates.
    EXPECT_EQ(four.estimate, again.estimate);
}

// Compares bytes because == is false for NaN, and the covariance holds NaN for parameters without
// a standard error. The test for empty vectors keeps memcmp from getting a null pointer.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(Fit, ParticipantsInParallelGiveTheSameBitsAndFailAlone) {
    Trials all;
    // Deliberately out of alphabetical order: results must come back in the order in which the
    // participants appear.
    const std::vector<std::string> ids{"p7", "p2", "p9", "bad", "p4"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Trials design = fittest::design({"TDT", "TTT"}, {15, 40, 100}, 25, true, ids[i]);
        Trials d = qelfit::simulate(design, fittest::parameters(3, 3), 100 + i);
        // Spoiled only after simulation, which needs a valid display. One bad letter in one trial
        // must fail this participant and leave the other four alone.
        if (ids[i] == "bad") d.display[2] = "TQT";
        fittest::append(all, d);
    }
    FitOptions o;
    o.threads = 1;
    const std::vector<FitResult> serial = qelfit::fit_participants(all, o);
    // Three threads for five participants makes some threads take more than one, so the results
    // must not depend on who finishes first.
    for (int threads : {3, 0}) {
        o.threads = threads;
        const std::vector<FitResult> parallel = qelfit::fit_participants(all, o);
        ASSERT_EQ(parallel.size(), ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(parallel[i].participant, ids[i]);
            EXPECT_EQ(parallel[i].ok, ids[i] != "bad") << ids[i] << ": " << parallel[i].message;
            EXPECT_TRUE(same_bits(parallel[i].estimate, serial[i].estimate)) << ids[i];
            EXPECT_TRUE(same_bits(parallel[i].covariance, serial[i].covariance)) << ids[i];
            // A byte comparison again, so that it also holds if the failed participant's value is
            // NaN.
            EXPECT_EQ(std::memcmp(&parallel[i].log_likelihood, &serial[i].log_likelihood, sizeof(double)), 0);
        }
    }
    EXPECT_NE(serial[3].message.find("'Q'"), std::string::npos) << serial[3].message;
    // The same as fitting each participant alone.
    const FitResult alone = qelfit::fit(qelfit::trials_of(all, "p9"), FitOptions());
    // Entry 2 is "p9", as in `ids`. Its fit must not be affected by the participants fitted along
    // with it.
    EXPECT_TRUE(same_bits(alone.estimate, serial[2].estimate));
}

// Over many simulated data sets the 95% intervals of C, alpha and t0 cover
// the truth in about 95% of them.
TEST(Fit, IntervalsAreCalibrated) {
    // 3 displays, 3 exposures and 40 repeats give 360 trials per data set.
    const Trials design = fittest::design({"TDT", "TTT", "DTD"}, {15, 40, 100}, 40, false);
    Parameters truth;
    truth.C = 50;
    truth.w = {0.4, 0.25, 0.35};
    truth.alpha = 0.5;
    truth.capacity = {0.05, 0.25, 0.45, 0.25};
    truth.t0 = 10;
    truth.sigma = 6;
    const int sets = 200;
    int covered[3] = {0, 0, 0}, fitted = 0;
    const char* names[3] = {"C", "alpha", "t0"};
    for (int s = 0; s < sets; ++s) {
        const FitResult f = qelfit::fit(qelfit::simulate(design, truth, 5000 + s), FitOptions());
        ASSERT_TRUE(f.ok) << f.message;
        EXPECT_TRUE(f.converged) << "data set " << s << ": " << f.message;
        ++fitted;
        const double t[3] = {truth.C, truth.alpha, truth.t0};
        for (int j = 0; j < 3; ++j) {
            const std::size_t i = index_of(f, names[j]);
            // 1.959964 is the two-sided 95% point of the normal distribution. If the standard
            // error is NaN the comparison is false, so the interval counts as missing the truth.
            if (std::fabs(f.estimate[i] - t[j]) <= 1.959964 * f.standard_error[i]) ++covered[j];
        }
    }
    for (int j = 0; j < 3; ++j) {
        const double rate = static_cast<double>(covered[j]) / fitted;
        // With 200 sets, 180 to 198 intervals must cover the truth. The sd of the rate at 95% is
        // about 0.015, so the band allows for chance.
        EXPECT_GE(rate, 0.90) << names[j];
        EXPECT_LE(rate, 0.99) << names[j];
    }
}

// Data that cannot inform every parameter still give a result with a
// finite log-likelihood and say what they could not do, rather than throw.
TEST(Fit, DegenerateDataGiveAResult) {
    struct Case {
        const char* what;
        Trials data;
    };
    std::vector<Case> cases;
    {
        // A one-element display whose target is never reported.
        Trials t = qelfit::simulate(fittest::design({"TT.", "..T"}, {20, 60, 150}, 20, false),
                                    fittest::parameters(3, 2), 1);
        // Position 3 holds a target only in "..T", so clearing these trials leaves no report from
        // that position at all.
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t.display[i] == "..T") t.reported[i] = 0;
        cases.push_back({"target never reported", t});
    }
    // Both exposures are far beyond the simulated onset of 12, so the data say little about t0 and
    // sigma.
    cases.push_back({"only long exposures",
                     qelfit::simulate(fittest::design({"TDT", "TTT"}, {150, 200}, 20, false),
                                      fittest::parameters(3, 3), 2)});
    {
        Trials t = fittest::design({"TT"}, {20, 50}, 20, false);
        // 3 sets bits 0 and 1, one for each position of "TT": both targets are reported even at
        // the shortest exposure.
        t.reported.assign(t.size(), 3u);
        cases.push_back({"everything always reported", t});
    }
    for (const Case& c : cases) {
        FitResult f;
        ASSERT_NO_THROW(f = qelfit::fit(c.data, FitOptions())) << c.what;
        ASSERT_TRUE(f.ok) << c.what << ": " << f.message;
        EXPECT_TRUE(std::isfinite(f.log_likelihood)) << c.what;
        // Failing to converge is allowed for such data, but not silently.
        if (!f.converged) {
            EXPECT_FALSE(f.message.empty()) << c.what;
        }
        for (std::size_t i = 0; i < f.names.size(); ++i)
            if (f.at_bound[i]) {
                EXPECT_TRUE(std::isnan(f.standard_error[i])) << c.what << " " << f.names[i];
            }
    }
}

}  // namespace
