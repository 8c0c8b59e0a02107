// Subset enumeration: order, counts and sizes of the callbacks, and the
// dispatch of the model object's callback on its mode.
#include "tqel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class Recorder : public tPowerSet {
public:
    std::vector<std::vector<int>> seen;
    std::vector<int> sizes;
    void callback(int* subset, int size) override {
        sizes.push_back(size);
        seen.emplace_back(subset, subset + (size > 0 ? size : 0));
    }
};

TEST(PowerSet, SubsetsComeInLexicographicOrderWrittenTopDown) {
    int list[] = {10, 20, 30, 40};
    int out[4] = {0, 0, 0, 0};
    Recorder r;
    r.sweepcore(list, 4, out, 3);
    const std::vector<std::vector<int>> expected = {{30, 20, 10}, {40, 20, 10}, {40, 30, 10}, {40, 30, 20}};
    EXPECT_EQ(r.seen, expected);

    Recorder pairs;
    pairs.sweepcore(list, 4, out, 2);
    const std::vector<std::vector<int>> two = {{20, 10}, {30, 10}, {40, 10}, {30, 20}, {40, 20}, {40, 30}};
    EXPECT_EQ(pairs.seen, two);
    EXPECT_EQ(list[0] + list[1] + list[2] + list[3], 100);  // the list itself is untouched
}

TEST(PowerSet, CountsForEverySize) {
    int list[] = {1, 2, 3, 4, 5, 6};
    int out[6];
    const int binomial[] = {1, 6, 15, 20, 15, 6, 1};
    for (int k = 0; k <= 6; ++k) {
        Recorder r;
        r.sweepcore(list, 6, out, k);
        EXPECT_EQ(r.sizes.size(), size_t(binomial[k])) << k;
    }
    struct Case { int n, k; size_t calls; int size; };
    for (Case c : {Case{4, 0, 1, 0}, Case{0, 0, 1, 0}, Case{4, 5, 0, 0}, Case{4, -1, 1, -1}}) {
        Recorder r;
        r.sweepcore(list, c.n, out, c.k);
        ASSERT_EQ(r.sizes.size(), c.calls) << c.n << " " << c.k;
        if (c.calls) {
            EXPECT_EQ(r.sizes[0], c.size);
        }
    }
}

TEST(PowerSet, ModelObjectDispatchesOnItsMode) {
    std::vector<double> v = {0.03, 0.05, 0.02};
    tQEL q(3, 1, 1);
    for (int x = 0; x < 3; ++x) q.link_v_x_i(x, 0, &v[x]);
    q.zero_greek();
    int list[] = {0, 1, 2};
    // Mode 10 (and an unknown mode): an enumeration changes nothing.
    for (int mode : {10, 99}) {
        q.set_callback_mode(mode);
        for (int k = 0; k <= 3; ++k) q.sweepcore(list, 3, q.subset_a, k);
        EXPECT_EQ(q.greek_p, 0.0);
        EXPECT_EQ(q.depth, 0);
    }
}

// A two-level routine with S of size 2 makes depth-1 kernel calls for J = {},
// the two singletons and S, and restores mask and depth.
TEST(PowerSet, TwoLevelRoutineVisitsEverySubsetOfS) {
    std::vector<double> v = {0.03, 0.05, 0.02};
    tQEL q(3, 1, 1);
    for (int x = 0; x < 3; ++x) q.link_v_x_i(x, 0, &v[x]);
    q.tau = 10;
    q.weight = 1;
    q.nu_a = v[0] + v[1] + v[2];
    q.zero_greek();
    q.set_callback_mode(11);
    int S[] = {2, 1};
    q.callback(S, 2);
    // sum over J of S = {1, 2} of (-1)^|J| K1(v0 + v(J)), fixed onset.
    auto k1 = [](double nu) { return (1 - std::exp(-10 * nu)) / nu; };
    double expected = k1(v[0]) - k1(v[0] + v[1]) - k1(v[0] + v[2]) + k1(v[0] + v[1] + v[2]);
    EXPECT_NEAR(q.greek_p, expected, 1e-14);
    EXPECT_EQ(q.depth, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q.mask[i], 1);
}

}  // namespace
