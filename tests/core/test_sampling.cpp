// Monte-Carlo trials: the draws and their order, the sorted order of the
// elements, the bounds of the stored count, and the frequencies of the count
// against the closed form of independent exponential races.
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using Doubles = std::vector<double>;

bool is_permutation_of_display(const std::vector<int>& order) {
    std::vector<int> sorted(order);
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k] != static_cast<int>(k)) return false;
    return true;
}

// Rates cell (x, i) at x + i*n_x, as the object links them.
struct Sampler {
    Doubles v;
    int n_x, n_i;
    tQEL q;
    Sampler(Doubles rates, int nx, int ni) : v(std::move(rates)), n_x(nx), n_i(ni), q(nx, ni, 1) {
        for (int i = 0; i < n_i; ++i)
            for (int x = 0; x < n_x; ++x) q.link_v_x_i(x, i, &v[x + i * n_x]);
    }
};

TEST(Sampling, FinishingTimeByInversionOfOneDraw) {
    Sampler s({0.1, 0.2, 0.3, 0.4}, 2, 2);
    for (unsigned seed : {1u, 7u, 99u}) {
        std::srand(seed);
        const double u = static_cast<double>(std::rand()) / RAND_MAX;
        std::srand(seed);
        EXPECT_DOUBLE_EQ(s.q.samp_t_x_i(1, 1), -std::log(1 - u) / 0.4);
    }
}

// A trial replayed from the same seed: one draw per (element, categorisation)
// in that order, the earliest per element, the elements stably ordered by
// time, and the count of those before tau up to the capacity.
TEST(Sampling, TrialFollowsTheDrawsInElementOrder) {
    Sampler s({0.05, 0.2, 0.01, 0.08, 0.03, 0.5, 0.02, 0.1}, 4, 2);
    for (int K : {-1, 0, 1, 2, 4, 6})
        for (unsigned seed = 1; seed <= 50; ++seed) {
            const double tau = 12;
            std::srand(seed);
            Doubles t(4, 1e100);
            for (int x = 0; x < 4; ++x)
                for (int j = 0; j < 2; ++j) {
                    const double u = static_cast<double>(std::rand()) / RAND_MAX;
                    t[x] = std::min(t[x], -std::log(1 - u) / s.v[x + j * 4]);
                }
            std::vector<int> want(4);
            std::iota(want.begin(), want.end(), 0);
            std::stable_sort(want.begin(), want.end(), [&](int a, int b) { return t[a] < t[b]; });
            const int finished = static_cast<int>(std::count_if(t.begin(), t.end(), [&](double x) { return x < tau; }));
            const int want_count = K <= 0 ? 0 : std::min(K, finished);

            std::srand(seed);
            std::vector<int> order(4, -1);
            EXPECT_EQ(s.q.samp_vstm_K_tau(K, tau, order.data()), want_count) << "K=" << K << " seed=" << seed;
            EXPECT_EQ(order, want) << "seed=" << seed;
        }
}

TEST(Sampling, OrderAndCountBounds) {
    std::srand(2024);
    struct Case {
        Doubles v;
        int n_x, n_i, K;
        double tau;
    };
    const std::vector<Case> cases = {
        {{0.05, 0.1, 0.02}, 3, 1, 2, 20},
        {{0.05, 0.1, 0.02, 0.3, 0.01, 0.2}, 3, 2, 3, 1e99},
        {{1, 2, 3, 4}, 4, 1, 7, 1e99},   // capacity above the display
        {{1, 2, 3, 4}, 4, 1, 0, 1e99},   // no capacity
        {{1, 2, 3, 4}, 4, 1, -3, 1e99},
        {{0.3}, 1, 1, 1, 2},
        {{0.3}, 1, 1, 5, 1e99},
        {{0.05, 0.1, 0.02}, 3, 1, 2, 0},    // nothing finishes before the onset
        {{0.05, 0.1, 0.02}, 3, 1, 2, -4},
    };
    for (const Case& c : cases) {
        Sampler s(c.v, c.n_x, c.n_i);
        for (int trial = 0; trial < 500; ++trial) {
            std::vector<int> order(static_cast<size_t>(c.n_x), -1);
            const int count = s.q.samp_vstm_K_tau(c.K, c.tau, order.data());
            ASSERT_TRUE(is_permutation_of_display(order));
            const int cap = c.K <= 0 || c.tau <= 0 ? 0 : std::min(c.K, c.n_x);
            if (c.tau >= 1e99) {
                ASSERT_EQ(count, cap) << "K=" << c.K << " n_x=" << c.n_x;
            }
            ASSERT_GE(count, 0);
            ASSERT_LE(count, cap) << "K=" << c.K << " tau=" << c.tau;
        }
    }
}

TEST(Sampling, WithoutCategorisationsNothingFinishes) {
    tQEL q(5, 0, 1);
    for (double tau : {1.0, 1e100}) {
        std::vector<int> order(5, -1);
        EXPECT_EQ(q.samp_vstm_K_tau(3, tau, order.data()), 0);
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    }
}

// Infinite rates finish at once; the two tied elements keep their index order.
TEST(Sampling, EqualTimesKeepIndexOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    Sampler s({0.5, inf, 0.7, inf}, 4, 1);
    std::srand(5);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<int> order(4, -1);
        s.q.samp_vstm_K_tau(4, 1, order.data());
        ASSERT_EQ(order[0], 1);
        ASSERT_EQ(order[1], 3);
    }
}

// P(count = m) for independent exponential finishing times with the given
// rates, stopped at capacity K: exactly m finish by tau for m < K, at least K
// for m = K.
Doubles count_distribution(const Doubles& rates, double tau, int K) {
    Doubles exact(1, 1.0);
    for (double r : rates) {
        const double p = 1 - std::exp(-r * tau);
        Doubles next(exact.size() + 1, 0.0);
        for (size_t m = 0; m < exact.size(); ++m) {
            next[m] += exact[m] * (1 - p);
            next[m + 1] += exact[m] * p;
        }
        exact = next;
    }
    Doubles capped(static_cast<size_t>(K) + 1, 0.0);
    for (size_t m = 0; m < exact.size(); ++m) capped[std::min<size_t>(m, K)] += exact[m];
    return capped;
}

TEST(Sampling, CountFrequenciesMatchIndependentRaces) {
    struct Case {
        Doubles v;
        int n_x, n_i, K;
        double tau;
        unsigned seed;
    };
    const std::vector<Case> cases = {
        {{0.02, 0.05, 0.03, 0.08}, 4, 1, 2, 20, 11},
        {{0.04, 0.01, 0.1}, 3, 1, 3, 15, 12},
        // Two categorisations: the earliest of two races, rate v1 + v2.
        {{0.02, 0.05, 0.03, 0.01, 0.04, 0.02}, 3, 2, 2, 10, 13},
    };
    const int trials = 200000;
    for (const Case& c : cases) {
        Sampler s(c.v, c.n_x, c.n_i);
        Doubles rates(static_cast<size_t>(c.n_x), 0.0);
        for (int x = 0; x < c.n_x; ++x)
            for (int i = 0; i < c.n_i; ++i) rates[x] += c.v[x + i * c.n_x];
        const Doubles p = count_distribution(rates, c.tau, c.K);
        std::vector<int> hits(p.size(), 0);
        std::vector<int> order(static_cast<size_t>(c.n_x));
        std::srand(c.seed);
        for (int k = 0; k < trials; ++k) hits[s.q.samp_vstm_K_tau(c.K, c.tau, order.data())] += 1;
        for (size_t m = 0; m < p.size(); ++m) {
            const double se = std::sqrt(p[m] * (1 - p[m]) / trials);
            EXPECT_NEAR(hits[m] / static_cast<double>(trials), p[m], 5 * se) << "count=" << m << " K=" << c.K;
        }
    }
}

}  // namespace
