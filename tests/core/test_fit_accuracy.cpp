// What a fit asks of the fast paths. Under FIT_DERIVATIVES the integral
// forms give the probability, the rate gradient, d/dt0 and d2/dt0^2 of the
// full jets; under the information's cancellation limit the outcomes of
// fits' cells agree with the full-accuracy ones within the bound stated for
// it, and the sums that cancel beyond it still take the integral forms.
#include "display.h"
#include "fast_path_race_integrals.h"
#include "model_results.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Ints = std::vector<int>;
using Doubles = std::vector<double>;
using qeltest::Derivatives;
using qeltest::Display;

enum class Op { Whole, Partial };

struct Cell {
    std::string label;
    Op op;
    Doubles v;
    double tau, sigma;
    int capacity;  // the store holds exactly this many
    Ints R, T, D;
};

int size_of(const Ints& l) { return static_cast<int>(l.size()); }

// The rates of a fit's display: C = 45 per second shared by weights
// 1, 1.35, 1.7, ... over the elements, distractors at 0.4 of a target.
Doubles fit_rates(int targets, int distractors) {
    Doubles v;
    double S = 0;
    for (int e = 0; e < targets + distractors; ++e) {
        v.push_back((e < targets ? 1.0 : 0.4) * (1 + 0.35 * e));
        S += v.back();
    }
    for (double& x : v) x *= 0.045 / S;
    return v;
}

Ints first(int n, int from = 0) {
    Ints l;
    for (int j = 0; j < n; ++j) l.push_back(from + j);
    return l;
}

struct Evaluated {
    Derivatives d;
    bool integral = false;  // the sum was taken as an integral
};

Evaluated run(const Cell& c, tDerivativeSet set, double limit) {
    Display m(c.v, c.sigma);
    m.q.set_derivative_set(set);
    m.q.set_cancellation_limit(limit);
    const int n = static_cast<int>(c.v.size());
    Doubles K(static_cast<size_t>(n) + 2, 0.0);
    for (int k = c.capacity; k <= n + 1; ++k) K[static_cast<size_t>(k)] = 1;
    Ints R = c.R, T = c.T, D = c.D;
    const tRaceIntegralsTaken before = race_integrals_taken();
    double p = 0;
    switch (c.op) {
        case Op::Whole: p = m.q.prob_WR_tau_I_fast(R.data(), size_of(R), c.tau, K.data(), true); break;
        case Op::Partial:
            p = m.q.prob_PR_tau_I_f1xf2_fast(R.data(), size_of(R), T.data(), size_of(T), D.data(), size_of(D), c.tau,
                                             K.data(), true);
    }
    const tRaceIntegralsTaken after = race_integrals_taken();
    Evaluated r;
    r.d = qeltest::results_of(m.q, p);
    r.integral = after.full_accuracy + after.looser_accuracy > before.full_accuracy + before.looser_accuracy;
    return r;
}

double largest(const Doubles& d) {
    double m = 0;
    for (double x : d) m = std::max(m, std::fabs(x));
    return m;
}

// The entries a fit reads: the probability, d/dt0 and d2/dt0^2 within
// `relative` of themselves, every rate derivative within `relative` of the
// largest.
void expect_fit_entries(const Derivatives& got, const Derivatives& want, double relative, const std::string& what) {
    EXPECT_LE(std::fabs(got.p - want.p), relative * want.p) << what << " p: " << got.p << " vs " << want.p;
    const double scale = largest(want.d_v);
    for (size_t i = 0; i < want.d_v.size(); ++i)
        EXPECT_LE(std::fabs(got.d_v[i] - want.d_v[i]), relative * scale)
            << what << " d_v[" << i << "]: " << got.d_v[i] << " vs " << want.d_v[i];
    EXPECT_LE(std::fabs(got.d_t0 - want.d_t0), relative * std::fabs(want.d_t0))
        << what << " d_t0: " << got.d_t0 << " vs " << want.d_t0;
    EXPECT_LE(std::fabs(got.dd_t0_t0 - want.dd_t0_t0), relative * std::fabs(want.dd_t0_t0))
        << what << " dd_t0_t0: " << got.dd_t0_t0 << " vs " << want.dd_t0_t0;
}

// Cells of fits whose sums cancel beyond the full accuracy's limit.
const Cell kIntegralCells[] = {
    {"whole report, 8 of 8 reported, capacity 8, tau 1", Op::Whole, fit_rates(8, 0), 1, 0, 8, first(8), {}, {}},
    {"whole report, 5 of 8 reported, capacity 5, tau 0.5, Gaussian onset", Op::Whole, fit_rates(8, 0), 0.5, 6, 5,
     first(5), {}, {}},
    {"whole report, 6 of 6 reported, capacity 6, onset mostly after the exposure", Op::Whole, fit_rates(6, 0), -2, 6,
     6, first(6), {}, {}},
    {"whole report, 6 of 12 reported, capacity 6, tau 2, Gaussian onset", Op::Whole, fit_rates(12, 0), 2, 6, 6,
     {0, 2, 4, 6, 8, 10}, {}, {}},
    {"partial report 4 + 4, 4 reported, capacity 6, tau 0.2", Op::Partial, fit_rates(4, 4), 0.2, 0, 6, first(4),
     first(4), first(4, 4)},
    {"partial report 4 + 4, 3 reported, capacity 3, tau 0.5", Op::Partial, fit_rates(4, 4), 0.5, 0, 3, first(3),
     first(4), first(4, 4)},
};

TEST(FitAccuracy, FitDerivativesAreTheFullJetsEntries) {
    for (const Cell& c : kIntegralCells) {
        const Evaluated full = run(c, EVERY_DERIVATIVE, FULL_ACCURACY_CANCELLATION);
        const Evaluated fit = run(c, FIT_DERIVATIVES, FULL_ACCURACY_CANCELLATION);
        ASSERT_TRUE(full.integral && fit.integral) << c.label << ": the sum no longer cancels";
        expect_fit_entries(fit.d, full.d, 1e-14, c.label);
    }
}

// A grid of fits' cells: whole report of 6, 8 and 10 targets and partial
// report of 4 + 4, at the short processing times where the sums cancel,
// each report size with the store holding it exactly and with room to
// spare.
std::vector<Cell> fit_cells() {
    std::vector<Cell> cells;
    struct Shape {
        int targets, distractors;
    };
    for (const Shape s : {Shape{6, 0}, Shape{8, 0}, Shape{10, 0}, Shape{4, 4}})
        for (double sigma : {0.0, 6.0})
            for (double tau : {-2.0, 0.5, 1.5, 3.0, 5.0}) {
                if (sigma == 0 && tau <= 0) continue;
                const int n = s.targets + s.distractors;
                for (int nR = 2; nR <= s.targets; ++nR)
                    for (int capacity : {nR, std::min(n, nR + 2)}) {
                        Cell c{std::to_string(s.targets) + " targets, " + std::to_string(s.distractors) +
                                   " distractors, " + std::to_string(nR) + " reported, capacity " +
                                   std::to_string(capacity) + ", tau " + std::to_string(tau) + ", sigma " +
                                   std::to_string(sigma),
                               s.distractors ? Op::Partial : Op::Whole,
                               fit_rates(s.targets, s.distractors),
                               tau,
                               sigma,
                               capacity,
                               first(nR),
                               {},
                               {}};
                        if (s.distractors) {
                            c.T = first(s.targets);
                            c.D = first(s.distractors, s.targets);
                        }
                        cells.push_back(c);
                    }
            }
    return cells;
}

TEST(FitAccuracy, InformationAccuracyKeepsItsBound) {
    const double bound = CLOSED_FORM_ERROR_PER_CANCELLATION * INFORMATION_ACCURACY_CANCELLATION;
    int closed_in_between = 0, integral_beyond = 0;
    for (const Cell& c : fit_cells()) {
        const Evaluated full = run(c, FIT_DERIVATIVES, FULL_ACCURACY_CANCELLATION);
        const Evaluated looser = run(c, FIT_DERIVATIVES, INFORMATION_ACCURACY_CANCELLATION);
        if (!full.integral) {
            EXPECT_FALSE(looser.integral) << c.label;
            continue;
        }
        if (looser.integral) {
            ++integral_beyond;
            expect_fit_entries(looser.d, full.d, 0, c.label + ", beyond the looser limit");
        } else {
            ++closed_in_between;
            expect_fit_entries(looser.d, full.d, bound, c.label + ", closed form at the looser limit");
        }
    }
    // The grid reaches both sides of the looser limit.
    EXPECT_GE(closed_in_between, 10);
    EXPECT_GE(integral_beyond, 10);
}

}  // namespace
