// Folding a capacity slice into the result buffers: unchanged, or multiplied
// by the rate of the element that fills the store (product rule).
#include "tqel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A model object whose greek accumulators hold a recognisable slice and whose
// result buffers hold recognisable earlier values, the cells below the
// diagonal included.
struct Slice {
    std::vector<double> v;
    tQEL q;

    explicit Slice(std::vector<double> rates) : v(std::move(rates)), q(static_cast<int>(v.size()), 1, 1) {
        const int n = q.n_x;
        for (int x = 0; x < n; ++x) q.link_v_x_i(x, 0, &v[x]);
        q.greek_p = 0.75;
        q.greek_d_t0 = -0.3;
        q.greek_dd_t0_t0 = 0.11;
        for (int i = 0; i < n; ++i) {
            q.greek_d_v[i] = 1.0 + i;
            q.greek_dd_v_t0[i] = -2.0 - i;
            q.d_v[i] = 0.5;
            q.dd_v_t0[i] = 0.25;
        }
        for (int c = 0; c < n * n; ++c) {
            q.greek_dd_v_v[c] = 10.0 + c;
            q.dd_v_v[c] = -7.0;
        }
        q.d_t0 = 0.125;
        q.dd_t0_t0 = 0.0625;
    }
    double H(int i, int j) const { return 10.0 + i + j * q.n_x; }
    double hess(int i, int j) const { return q.dd_v_v[i + j * q.n_x]; }
};

TEST(CapacitySlices, OuterAccuAddsTheSliceUnchanged) {
    Slice s({0.1, 0.2, 0.3});
    EXPECT_EQ(s.q.outer_accu(), 0.75);
    EXPECT_EQ(s.q.outer_accu(), 0.75);  // a second fold adds the slice again
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(s.q.d_v[i], 0.5 + 2 * (1.0 + i));
        EXPECT_DOUBLE_EQ(s.q.dd_v_t0[i], 0.25 + 2 * (-2.0 - i));
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(s.hess(i, j), i <= j ? -7.0 + 2 * s.H(i, j) : -7.0) << i << "," << j;
    }
    EXPECT_DOUBLE_EQ(s.q.d_t0, 0.125 - 0.6);
    EXPECT_DOUBLE_EQ(s.q.dd_t0_t0, 0.0625 + 0.22);
    EXPECT_EQ(s.q.greek_p, 0.75);  // the slice itself stays
}

// x = 2 of four: row and column 2 of the triangle pick up the gradient of the
// other index, the diagonal cell twice; nothing below the diagonal moves.
TEST(CapacitySlices, OuterAccuXProductRuleCells) {
    Slice s({0.1, 0.2, 0.3, 0.4});
    const double v = 0.3;
    EXPECT_DOUBLE_EQ(s.q.outer_accu_x(2), v * 0.75);
    struct Cell {
        int i, j;
        double extra;  // the product-rule term on top of v * H
    };
    const std::vector<Cell> upper = {{0, 2, 1.0}, {1, 2, 2.0}, {2, 3, 4.0}, {2, 2, 2 * 3.0},
                                     {0, 0, 0.0}, {0, 1, 0.0}, {1, 3, 0.0}, {3, 3, 0.0}};
    for (const Cell& c : upper)
        EXPECT_DOUBLE_EQ(s.hess(c.i, c.j), -7.0 + c.extra + v * s.H(c.i, c.j)) << c.i << "," << c.j;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j) EXPECT_EQ(s.hess(i, j), -7.0) << i << "," << j;
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(s.q.d_v[i], 0.5 + v * (1.0 + i) + (i == 2 ? 0.75 : 0.0)) << i;
        EXPECT_DOUBLE_EQ(s.q.dd_v_t0[i], 0.25 + v * (-2.0 - i) + (i == 2 ? -0.3 : 0.0)) << i;
    }
    EXPECT_DOUBLE_EQ(s.q.d_t0, 0.125 + v * -0.3);
    EXPECT_DOUBLE_EQ(s.q.dd_t0_t0, 0.0625 + v * 0.11);
}

TEST(CapacitySlices, OuterAccuXSingleElementDiagonal) {
    Slice s({0.4});
    s.q.outer_accu_x(0);
    EXPECT_DOUBLE_EQ(s.q.dd_v_v[0], -7.0 + 2 * 1.0 + 0.4 * 10.0);
    EXPECT_DOUBLE_EQ(s.q.dd_v_t0[0], 0.25 + 0.4 * -2.0 + -0.3);
    EXPECT_DOUBLE_EQ(s.q.d_v[0], 0.5 + 0.75 + 0.4 * 1.0);
}

// Only the probability of the slice is non-zero: exactly d_v[x] changes.
TEST(CapacitySlices, OuterAccuXWithZeroDerivativesTouchesOnlyTheGradientOfX) {
    Slice s({0.1, 0.2, 0.3});
    s.q.zero_greek();
    s.q.greek_p = 0.6;
    EXPECT_DOUBLE_EQ(s.q.outer_accu_x(1), 0.2 * 0.6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.q.d_v[i], i == 1 ? 0.5 + 0.6 : 0.5);
        EXPECT_EQ(s.q.dd_v_t0[i], 0.25);
    }
    for (int c = 0; c < 9; ++c) EXPECT_EQ(s.q.dd_v_v[c], -7.0);
    EXPECT_EQ(s.q.d_t0, 0.125);
    EXPECT_EQ(s.q.dd_t0_t0, 0.0625);
}

TEST(CapacitySlices, OuterAccuXReadsTheRateAtCallTime) {
    Slice s({0.1, 0.2});
    EXPECT_DOUBLE_EQ(s.q.outer_accu_x(1), 0.2 * 0.75);
    s.v[1] = 0.9;
    EXPECT_DOUBLE_EQ(s.q.outer_accu_x(1), 0.9 * 0.75);
    EXPECT_DOUBLE_EQ(s.q.d_t0, 0.125 + (0.2 + 0.9) * -0.3);
}

}  // namespace
