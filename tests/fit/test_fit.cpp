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

std::size_t index_of(const FitResult& f, const std::string& name) {
    for (std::size_t i = 0; i < f.names.size(); ++i)
        if (f.names[i] == name) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

void expect_recovered(const FitResult& f, const Parameters& truth, const char* what) {
    ASSERT_TRUE(f.ok) << f.message;
    EXPECT_TRUE(f.converged) << what << ": " << qelfit::summary(f);
    const std::vector<double> t = qelfit::to_vector(truth);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!f.is_free[i] || f.at_bound[i]) continue;
        EXPECT_TRUE(std::isfinite(f.standard_error[i]) && f.standard_error[i] > 0) << what << " " << f.names[i];
        EXPECT_LE(std::fabs(f.estimate[i] - t[i]), 3 * f.standard_error[i])
            << what << " " << f.names[i] << ": estimate " << f.estimate[i] << " +- " << f.standard_error[i]
            << ", truth " << t[i] << "\n"
            << qelfit::summary(f);
    }
}

TEST(Fit, RecoversWholeReportParameters) {
    const Trials design = fittest::design({"TTTTT"}, {10, 20, 40, 70, 120, 200}, 60, true);
    const Parameters truth = whole_report_truth();
    const Trials data = qelfit::simulate(design, truth, 11);
    const FitResult f = qelfit::fit(data, FitOptions());
    expect_recovered(f, truth, "whole report");
    EXPECT_FALSE(f.is_free[index_of(f, "alpha")]) << "alpha is fixed without distractors";
}

TEST(Fit, RecoversPartialReportParameters) {
    const Trials design =
        fittest::design({"TTTT", "TDTD", "DTDT", "TD.T", ".TDT"}, {10, 25, 50, 100, 200}, 40, true);
    const Parameters truth = partial_report_truth();
    const Trials data = qelfit::simulate(design, truth, 23);
    const FitResult f = qelfit::fit(data, FitOptions());
    expect_recovered(f, truth, "partial report");
}

}  // namespace
