// A display's report distribution in one pass against the single-report
// fast paths, capacity value by capacity value: every report's P_k, and the
// probability, rate gradient and onset derivatives of the capacity mixture,
// within the rounding of its terms (the closed forms lose about log10 of
// their cancellation in digits) or, where a capacity value cancels beyond
// full accuracy, within the accuracy of the integral forms; and the
// reports' probabilities adding up to 1 at every capacity value.
#include "display.h"
#include "fast_path_race_integrals.h"
#include "report_distribution.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Ints = std::vector<int>;
using Doubles = std::vector<double>;
using qeltest::Display;

struct Cell {
    int targets, distractors;
    double tau, sigma;  // sigma 0: the onset fixed at 0
};

// A fit's display: C = 45 per second over weights 1, 1.35, 1.7, ...,
// distractors at 0.4 of a target, targets and distractors alternating.
struct Shown {
    Doubles v;
    Ints T, D;
};
Shown shown(int targets, int distractors) {
    Shown s;
    double S = 0;
    for (int t = 0, d = 0, e = 0; t < targets || d < distractors; ++e) {
        const bool target = t < targets && (d >= distractors || e % 2 == 0);
        (target ? s.T : s.D).push_back(e);
        target ? ++t : ++d;
        s.v.push_back((target ? 1.0 : 0.4) * (1 + 0.35 * e));
        S += s.v.back();
    }
    for (double& x : s.v) x *= 0.045 / S;
    return s;
}

// A capacity distribution with mass on every value 0 .. kmax.
Doubles capacities(int kmax) {
    Doubles pi;
    double s = 0;
    for (int k = 0; k <= kmax; ++k) s += pi.emplace_back(1.0 + (k * 7) % 5);
    for (double& x : pi) x /= s;
    return pi;
}

int size_of(const Ints& l) { return static_cast<int>(l.size()); }

// The single-report fast paths at a capacity of exactly k, for every k,
// and their mixture over pi.
struct Reference {
    Doubles P_k, d_v;
    double p = 0, d_t0 = 0, dd_t0_t0 = 0;
};
Reference reference(tQEL& q, const Shown& s, int o, double tau, const Doubles& pi) {
    const int n = q.n_x, kmax = static_cast<int>(pi.size()) - 1;
    Ints R;
    for (int j = 0; j < size_of(s.T); ++j)
        if (o & (1 << j)) R.push_back(s.T[j]);
    Ints T = s.T, D = s.D;
    q.set_derivative_set(FIT_DERIVATIVES);
    q.set_cancellation_limit(FULL_ACCURACY_CANCELLATION);
    Reference r;
    r.d_v.assign(n, 0.0);
    Doubles K(n + 2), g(n);
    for (int k = 0; k <= kmax; ++k) {
        double P;
        if (k == 0) {
            P = R.empty() ? 1 : 0;  // a store of capacity 0 holds nothing
        } else {
            for (int m = 0; m <= n + 1; ++m) K[m] = m >= k ? 1 : 0;
            P = D.empty() ? q.prob_WR_tau_I_fast(R.data(), size_of(R), tau, K.data(), true)
                          : q.prob_PR_tau_I_f1xf2_fast(R.data(), size_of(R), T.data(), size_of(T), D.data(),
                                                       size_of(D), tau, K.data(), true);
            q.copy_gradient(g.data());
            for (int e = 0; e < n; ++e) r.d_v[e] += pi[k] * g[e];
            r.d_t0 += pi[k] * q.get_gradient_t0();
            r.dd_t0_t0 += pi[k] * q.get_hessian_t0_t0();
        }
        r.P_k.push_back(P);
        r.p += pi[k] * P;
    }
    return r;
}

std::string label_of(const Cell& c) {
    return std::to_string(c.targets) + "T+" + std::to_string(c.distractors) + "D, s = " + std::to_string(c.tau) +
           " ms, " + (c.sigma > 0 ? "Gaussian onset" : "fixed onset");
}

// Within `rel` times the cancellation of the terms, relative to `scale`.
void expect_near_rel(double a, double b, double scale, double rel, const std::string& what) {
    EXPECT_LE(std::fabs(a - b), rel * scale) << what << ": " << a << " against " << b;
}

const Cell kCells[] = {
    {6, 0, 0.5, 0},   {6, 0, 3, 6},     {6, 0, 40, 0},   {6, 0, 150, 6},  {8, 0, 1, 6},    {8, 0, 60, 0},
    {10, 0, 2, 0},    {10, 0, 80, 6},   {12, 0, 120, 0}, {3, 3, 0.5, 6},  {3, 3, 50, 0},
    {4, 4, 2, 0},     {4, 4, 100, 6},   {5, 5, 3, 6},    {5, 5, 40, 0},   {6, 6, 150, 6},  {4, 2, -2, 6},
};

TEST(ReportDistribution, EqualsTheSingleReportPathsAndAddsUpToOne) {
    int integrals = 0;
    for (const Cell& c : kCells) {
        const std::string label = label_of(c);
        const Shown s = shown(c.targets, c.distractors);
        Display d(s.v, c.sigma);
        const int n = d.q.n_x, kmax = n, reports = 1 << c.targets;
        const Doubles pi = capacities(kmax);
        std::vector<tReportNeed> need(reports);
        for (tReportNeed& r : need) r.wanted = true;
        std::vector<tReportTerms> out;
        ASSERT_TRUE(report_distribution(d.q, s.T.data(), c.targets, s.D.data(), c.distractors, c.tau, pi.data(), kmax,
                                        need.data(), true, out))
            << label;
        Doubles total(kmax + 1, 0.0);
        double cancellation = 1;
        for (int o = 0; o < reports; ++o) {
            const std::string what = label + ", report " + std::to_string(o);
            const tReportTerms& t = out[o];
            const Reference r = reference(d.q, s, o, c.tau, pi);
            for (int k = 0; k <= kmax; ++k) total[k] += t.P_k[k];
            cancellation = std::max(cancellation, t.cancellation);
            EXPECT_TRUE(t.one_pass) << what;
            integrals += t.integrals;
            // A few units of rounding per digit the terms cancel.
            // A few units of rounding per digit the terms cancel; the
            // integral forms to about 1e-15.
            const double rel = 64 * 2.2e-16 * std::max(1.0, t.cancellation) + (t.integrals > 0 ? 1e-13 : 0);
            for (int k = 0; k <= kmax; ++k)
                expect_near_rel(t.P_k[k], r.P_k[k], std::fabs(r.P_k[k]), rel, what + ", P_" + std::to_string(k));
            expect_near_rel(t.p, r.p, r.p, rel, what + ", p");
            double largest = 0;
            for (double g : r.d_v) largest = std::max(largest, std::fabs(g));
            for (int e = 0; e < n; ++e)
                expect_near_rel(t.d_v[e], r.d_v[e], largest, rel, what + ", d/dv" + std::to_string(e));
            // The onset derivatives against the size the probability gives
            // them over its time scale (they may themselves be near 0).
            const double time = std::max(std::fabs(c.tau), c.sigma);
            expect_near_rel(t.d_t0, r.d_t0, std::fabs(r.d_t0) + r.p / time, rel, what + ", d/dt0");
            expect_near_rel(t.dd_t0_t0, r.dd_t0_t0, std::fabs(r.dd_t0_t0) + r.p / (time * time), rel,
                            what + ", d2/dt0^2");
        }
        for (int k = 0; k <= kmax; ++k)
            EXPECT_NEAR(total[k], 1.0, 64 * 2.2e-16 * cancellation) << label << ", capacity " << k;
    }
    // The table reaches the integral forms.
    EXPECT_GT(integrals, 0);
}

// Reports not wanted are not written; the lists must partition the display.
TEST(ReportDistribution, WritesWantedReportsOfDisplaysItDescribes) {
    const Shown s = shown(3, 2);
    Display d(s.v, 6);
    const Doubles pi = capacities(5);
    std::vector<tReportNeed> need(8);
    need[5].wanted = true;
    std::vector<tReportTerms> out;
    ASSERT_TRUE(report_distribution(d.q, s.T.data(), 3, s.D.data(), 2, 30, pi.data(), 5, need.data(), false, out));
    for (int o = 0; o < 8; ++o) EXPECT_EQ(out[o].P_k.empty(), o != 5) << o;
    const Reference r = reference(d.q, s, 5, 30, pi);
    EXPECT_NEAR(out[5].p, r.p, 1e-14 * r.p);
    Ints twice = s.T;
    twice[1] = twice[0];
    EXPECT_FALSE(report_distribution(d.q, twice.data(), 3, s.D.data(), 2, 30, pi.data(), 5, need.data(), false, out));
    EXPECT_FALSE(report_distribution(d.q, s.T.data(), 3, s.D.data(), 1, 30, pi.data(), 5, need.data(), false, out));
}

}  // namespace

namespace {

// The race sums of one report at several capacity values in one
// integration: each as its own integral gives it, to the last bit.
TEST(ReportDistribution, IntegratesTheCapacityValuesOfAReportTogether) {
    const Shown s = shown(4, 3);
    for (double sigma : {0.0, 6.0}) {
        Display d(s.v, sigma);
        std::vector<tRaceSum> races;
        for (int k = 2; k <= 6; ++k) {
            tRaceSum r;
            r.unfinished = {s.T[2], s.T[3]};
            r.finished = {s.T[0], s.T[1]};
            r.counted = s.D;
            r.w_not_filled.assign(4, 0.0);
            r.w_filled_finished.assign(4, 0.0);
            r.w_filled_counted.assign(4, 0.0);
            for (int i = 0; i <= 3; ++i) {
                r.w_not_filled[i] = 2 + i >= k ? 0.0 : 1.0;
                r.w_filled_finished[i] = 2 + i == k ? 1.0 : 0.0;
                if (i < 3) r.w_filled_counted[i] = 3 + i == k ? 1.0 : 0.0;
            }
            races.push_back(r);
        }
        Doubles together(races.size());
        race_integral_values(d.q, races, 1.5, together.data());
        for (std::size_t j = 0; j < races.size(); ++j)
            EXPECT_EQ(together[j], race_integral_value(d.q, races[j], 1.5)) << "sigma " << sigma << ", value " << j;
    }
}

}  // namespace
