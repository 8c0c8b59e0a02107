// The model object: onset mode from the constructor, the state after
// construction, rate links read at every use, and the triangle conventions of
// clearing and copying.
#include "tqel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(ModelObject, OnsetModeFollowsSigma) {
    EXPECT_EQ(tQEL(2, 1, 1).t0_mode, 1);
    EXPECT_EQ(tQEL(2, 1, 1, 0.0).t0_mode, 1);
    // -0.0 compares equal to 0.0, so it still selects the fixed-onset mode 1. NaN compares equal
    // to nothing, and the last case expects it to land in mode 2.
    EXPECT_EQ(tQEL(2, 1, 1, -0.0).t0_mode, 1);
    EXPECT_EQ(tQEL(2, 1, 1, 0.5).t0_mode, 2);
    EXPECT_EQ(tQEL(2, 1, 1, NAN).t0_mode, 2);
}

TEST(ModelObject, StateAfterConstruction) {
    tQEL q(4, 2, 3, 10.0);
    EXPECT_EQ(q.weight, 1.0);
    EXPECT_EQ(q.callback_mode, 10);
    EXPECT_EQ(q.depth, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.mask[i], 1);
        EXPECT_EQ(q.subset_a[i], 0);
        EXPECT_EQ(q.subset_b[i], 0);
        EXPECT_EQ(q.others[i], 0);
        EXPECT_EQ(q.d_v[i], 0.0);
        EXPECT_EQ(q.greek_d_v[i], 0.0);
        EXPECT_EQ(q.dd_v_t0[i], 0.0);
        EXPECT_EQ(q.greek_dd_v_t0[i], 0.0);
    }
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(q.dd_v_v[c], 0.0);
        EXPECT_EQ(q.greek_dd_v_v[c], 0.0);
    }
    // One link per element and categorisation, 4 * 2 = 8. All start null, so a rate must be linked
    // before it can be read.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(q.v_x_i[c], nullptr);
}

TEST(ModelObject, LinksOccupyTheirOwnCellsAndAreReadAtEveryUse) {
    std::vector<double> rates = {1, 2, 3, 4, 5, 6};
    tQEL q(3, 2, 1);
    std::set<double**> cells;
    for (int i = 0; i < 2; ++i)
        for (int x = 0; x < 3; ++x) {
            // The element index runs fastest: x = 2, i = 1 gives cell 2 + 3 * 1 = 5, and x = 1, i
            // = 1 gives cell 4, whose rate is 5.0.
            q.link_v_x_i(x, i, &rates[x + 3 * i]);
            cells.insert(&q.v_x_i[x + 3 * i]);
        }
    EXPECT_EQ(cells.size(), 6u);
    EXPECT_EQ(q.getlink_v_x_i(2, 1), &rates[5]);
    EXPECT_EQ(q.get_v_x_i(1, 1), 5.0);
    rates[4] = 9;
    EXPECT_EQ(q.get_v_x_i(1, 1), 9.0);

    // A rate changed in the caller's storage changes the next computation.
    std::vector<double> v = {0.03, 0.05};
    std::vector<double> K = {0.2, 0.7};
    tQEL e(2, 1, 1);
    for (int x = 0; x < 2; ++x) e.link_v_x_i(x, 0, &v[x]);
    double first = e.prob_x_tau_I(0, 40, K.data());
    // Only the competitor's rate changes. Element 0 still shifts because both elements race for
    // the same store.
    v[1] = 0.5;
    EXPECT_NE(e.prob_x_tau_I(0, 40, K.data()), first);
}

TEST(ModelObject, ClearingKeepsTheTriangleConventions) {
    tQEL q(3, 1, 1);
    // Distinct non-zero values show which cells were cleared and that the kept ones did not move.
    for (int c = 0; c < 9; ++c) q.dd_v_v[c] = q.greek_dd_v_v[c] = c + 1;
    for (int i = 0; i < 3; ++i) q.d_v[i] = q.dd_v_t0[i] = q.greek_d_v[i] = q.greek_dd_v_t0[i] = 7;
    q.d_t0 = q.dd_t0_t0 = q.greek_p = q.greek_d_t0 = q.greek_dd_t0_t0 = 7;
    q.zero_d_dd();
    // Cells on and above the diagonal are cleared, the rest keep their fill: cell 3 (i = 0, j = 1)
    // becomes 0, cell 1 (i = 1, j = 0) stays 2.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(q.dd_v_v[i + 3 * j], i <= j ? 0.0 : double(i + 3 * j + 1)) << i << "," << j;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(q.d_v[i] + q.dd_v_t0[i], 0.0);
    EXPECT_EQ(q.d_t0 + q.dd_t0_t0, 0.0);
    EXPECT_EQ(q.greek_p, 7.0);  // the accumulators are another group

    q.zero_greek();
    // Unlike zero_d_dd, this clears both triangles.
    for (int c = 0; c < 9; ++c) EXPECT_EQ(q.greek_dd_v_v[c], 0.0);
    EXPECT_EQ(q.greek_p + q.greek_d_t0 + q.greek_dd_t0_t0, 0.0);

    // No cell of dd_v_v holds -1 here, so an entry the copy skipped would show.
    std::vector<double> hessian(9, -1);
    q.copy_hessian(hessian.data());
    // The copy does not mirror the triangles: the stale 2, 3 and 6 below the diagonal come across
    // unchanged.
    for (int c = 0; c < 9; ++c) EXPECT_EQ(hessian[c], q.dd_v_v[c]);
}

}  // namespace
