// The exact sampler against the predicted outcome probabilities (chi-square
// with a fixed seed), its reproducibility, and the chi-square tail itself.
#include "cells.h"
#include "fit_fixtures.h"
#include "model_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qelfit::Parameters;
using qelfit::Trials;

// Checks the simulator against the model's own predictions and checks the chi-square tail that
// this comparison rests on. The first test simulates many trials of one display at one exposure,
// groups them into cells, and compares the count of each outcome with n times its evaluated
// probability. The second test covers the seed and the refusal of bad parameters. The last checks
// the tail function against known values, so a failure there also puts the first test's verdict in
// doubt.
TEST(Simulate, OutcomeFrequenciesMatchPredictedProbabilities) {
    struct Case {
        std::string display;
        bool masked;
        double exposure;
        double sigma;
    };
    const std::vector<Case> cases{
        {"TDTT.D", false, 30, 9.0},  // partial report, Gaussian onset, unmasked
        {"TTTTT.", true, 60, 0.0},   // whole report, fixed onset
        {"T.DDT.", true, 8, 6.0},    // an exposure near the onset
    };
    const int n = 100000;
    for (const Case& c : cases) {
        Trials design = fittest::design({c.display}, {c.exposure}, n, false);
        // One flag per trial: a single display at a single exposure repeated n times gives n
        // trials.
        design.masked.assign(n, c.masked ? 1 : 0);
        Parameters p = fittest::parameters(6, 4);
        p.sigma = c.sigma;
        const Trials data = qelfit::simulate(design, p, 2024);
        const qelfit::detail::Cells cells = qelfit::detail::make_cells(data);
        // All trials share display, exposure and mask, so index 0 below covers the whole sample.
        ASSERT_EQ(cells.display_conditions.size(), 1u);
        const qelfit::detail::Evaluation ev =
            qelfit::detail::evaluate(cells, p, 4, qelfit::detail::Need::value, true);
        const std::vector<double>& observed = cells.display_conditions[0].count;
        // Outcomes expected fewer than 5 times are pooled; impossible ones
        // must not occur.
        double chi2 = 0, total = 0, pooled_o = 0, pooled_e = 0;
        int bins = 0;
        for (std::size_t o = 0; o < observed.size(); ++o) {
            // With n = 100000, a probability below 0.00005 gives an expected count under 5 and
            // goes to the pool.
            const double expected = n * ev.probability[0][o];
            total += ev.probability[0][o];
            // Handled first because an expected count of 0 in the pool would hide an impossible
            // report.
            if (expected == 0) {
                EXPECT_EQ(observed[o], 0) << c.display << " outcome " << o;
            } else if (expected < 5) {
                pooled_o += observed[o];
                pooled_e += expected;
            } else {
                chi2 += (observed[o] - expected) * (observed[o] - expected) / expected;
                ++bins;
            }
        }
        // The pool counts as one bin, even if its own total stays below 5; an empty pool would
        // divide 0 by 0.
        if (pooled_e > 0) {
            chi2 += (pooled_o - pooled_e) * (pooled_o - pooled_e) / pooled_e;
            ++bins;
        }
        EXPECT_NEAR(total, 1, 1e-12) << c.display;
        ASSERT_GE(bins, 4) << c.display;
        // One degree of freedom is lost because the counts must sum to n; no parameter is
        // estimated from the data.
        const double df = bins - 1;
        // The fixed seed makes the result repeatable, but a change in how random numbers are drawn
        // gives a new sample, which can fail by chance about once in 1000 per case.
        EXPECT_GT(qelfit::chi_square_upper_tail(chi2, df), 1e-3)
            << c.display << ": chi-square " << chi2 << " on " << df << " df";
    }
}

TEST(Simulate, SeededAndReproducible) {
    const Trials design = fittest::design({"TDT", "TTT"}, {20, 80}, 50, true);
    const Parameters p = fittest::parameters(3, 3);
    const Trials a = qelfit::simulate(design, p, 5), b = qelfit::simulate(design, p, 5);
    const Trials c = qelfit::simulate(design, p, 6);
    EXPECT_EQ(a.reported, b.reported);
    EXPECT_NE(a.reported, c.reported);
    EXPECT_EQ(a.display, design.display);
    EXPECT_EQ(a.exposure, design.exposure);
    Parameters bad = p;
    // The capacity probabilities now sum to 0.5 more than before, which simulate must refuse.
    bad.capacity[0] += 0.5;
    EXPECT_THROW(qelfit::simulate(design, bad, 5), std::invalid_argument);
}

TEST(ChiSquare, UpperTailAgainstClosedFormsAndTables) {
    struct Case {
        double x, df, q;
    };
    const std::vector<Case> cases{
        {3.0, 2, std::exp(-1.5)},                                 // df 2: exp(-x/2)
        {3.841458820694124, 1, 0.05},                             // tables
        {18.307038053275146, 10, 0.05},
        {0.5, 4, std::exp(-0.25) * 1.25},                         // df 4: exp(-x/2)(1 + x/2)
        {60.0, 30, 0.0009206823961486636},                        // scipy.stats.chi2.sf
        {200.0, 150, 0.003973185970821635},
        {2.5, 7, 0.9270970650134738},
        {0.0, 3, 1.0},
    };
    // The tolerance is mostly relative: about 5e-7 at q = 0.05, with 1e-9 as the floor for tiny
    // tails.
    for (const Case& c : cases)
        EXPECT_NEAR(qelfit::chi_square_upper_tail(c.x, c.df), c.q, 1e-9 + 1e-5 * c.q) << c.x << " on " << c.df;
    EXPECT_THROW(qelfit::chi_square_upper_tail(1, 0), std::invalid_argument);
}

}  // namespace
