// The standard normal quantile against reference values to 17 digits,
// from the far tails through the centre, and at its ends.
#include "normal_quantile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each entry pairs a probability p with its quantile x, and the check is on their ratio, so the
// error allowed is relative to x. The centre, the two ends and arguments that are no probability
// have no usable ratio and are checked one by one.
TEST(NormalQuantile, KnownQuantilesToFullPrecision) {
    const struct {
        double p, x;
    } known[] = {
        {1e-300, -37.047096299361201}, {1e-100, -21.273453560965319}, {1e-20, -9.2623400897984052},
        {1e-10, -6.3613409024040557},  {1e-5, -4.2648907939228256},   {0.001, -3.0902323061678132},
        {0.01, -2.3263478740408408},   {0.02425, -1.9729610513118845}, {0.025, -1.9599639845400538},
        {0.1, -1.2815515655446008},    {0.25, -0.67448975019608171},  {0.4, -0.25334710313579978},
        {0.6, 0.25334710313579978},    {0.75, 0.67448975019608171},   {0.9, 1.2815515655446008},
        {0.95, 1.6448536269514715},    {0.975, 1.9599639845400536},   {0.99, 2.3263478740408408},
        {0.995, 2.5758293035488999},   {0.999, 3.0902323061678132},   {0.9999, 3.7190164854557084},
    };
    // 1e-15 asks as much at x = -37 as at x = -0.25. A pair with x = 0 would divide by zero, so
    // 0.5 stays out of the table.
    for (const auto& k : known) EXPECT_NEAR(qelfit::normal_quantile(k.p) / k.x, 1, 1e-15) << k.p;
    EXPECT_EQ(qelfit::normal_quantile(0.5), 0);
    EXPECT_EQ(qelfit::normal_quantile(0), -HUGE_VAL);
    EXPECT_EQ(qelfit::normal_quantile(1), HUGE_VAL);
    for (double p : {-0.1, 1.5, std::nan("")}) EXPECT_TRUE(std::isnan(qelfit::normal_quantile(p))) << p;
}

}  // namespace
