// erfcx(x) = exp(x^2) erfc(x) against MPFR: a dense sweep over [-26, 40],
// both sides of every interval boundary of the table and of the switches
// between the forms, and the limits (huge x, infinities, zero, NaN, the
// overflow to +inf).
#include "mpfr_reference.h"
#include "scaled_erfc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using qel_closed_forms::scaled_erfc;
namespace tab = qel_closed_forms::scaled_erfc_table;

// Errors allowed, relative and in ulp of the value (2 ulp would be
// 4.5e-16); the worst found are 2.2e-16 and 1.4 ulp. Dropping the low part
// of the constant terms, or dividing by x as a product with 1 / x, already
// costs 1.8 ulp.
constexpr double TOL = 3e-16;
constexpr double ULP_TOL = 1.5;
constexpr double INF = std::numeric_limits<double>::infinity();

// erfcx(x) at 128 bits. Below x = 3 from its definition. From x = 3 on,
// where MPFR's erfc slows down by orders of magnitude, from Laplace's
// continued fraction sqrt(pi) erfcx(x) = 1 / (x + (1/2) / (x + 1 / (x + ...))),
// whose convergents A_n / B_n all have positive elements and so alternate
// around the value: it lies within |f_n - f_(n-1)| of f_n, taken below
// 2^-100 f_n.
mpref::Mp reference(double xd) {
    mpref::Precision prec(128);
    const mpref::Mp x = xd, one = 1.0;
    if (xd < 3) return mpref::exp(x * x) * mpref::erfc(x);
    mpref::Mp a_prev = 1.0, a = 0.0, b_prev = 0.0, b = 1.0, f_prev = 0.0;
    for (int n = 1;; ++n) {
        const mpref::Mp c = n == 1 ? one : mpref::Mp(0.5 * (n - 1));
        const mpref::Mp a_next = x * a + c * a_prev, b_next = x * b + c * b_prev;
        a_prev = a;
        a = a_next;
        b_prev = b;
        b = b_next;
        const mpref::Mp f = a / b;
        if (n > 1 && (mpref::abs(f - f_prev) / f).d() < 0x1p-100) return f / mpref::sqrt(mpref::pi());
        f_prev = f;
    }
}

// |scaled_erfc(x) - erfcx(x)| in relative terms and in ulp of erfcx(x).
struct Error {
    double relative, ulp;
};
Error error_at(double x) {
    const mpref::Mp ref = reference(x);
    mpref::Precision prec(128);
    const mpref::Mp diff = mpref::abs(mpref::Mp(scaled_erfc(x)) - ref);
    int exponent;
    std::frexp(ref.d(), &exponent);  // ref in [2^(exponent - 1), 2^exponent)
    return {(diff / ref).d(), std::ldexp(diff.d(), 53 - exponent)};
}
void expect_accurate(double x) {
    const Error e = error_at(x);
    EXPECT_LE(e.relative, TOL) << "x = " << x;
    EXPECT_LE(e.ulp, ULP_TOL) << "x = " << x;
}

// The largest error over a set of points, and where.
struct Worst {
    double relative = 0, ulp = 0, x = 0;
    void add(double at) {
        const Error e = error_at(at);
        if (!(e.relative <= relative)) {
            relative = e.relative;
            x = at;
        }
        if (!(e.ulp <= ulp)) ulp = e.ulp;
    }
};

std::string describe(const char* range, const Worst& w) {
    std::ostringstream os;
    os.precision(3);
    os << range << ": relative error " << w.relative << " at x = " << std::setprecision(17) << w.x
       << std::setprecision(3) << ", at most " << w.ulp << " ulp";
    return os.str();
}

TEST(ScaledErfc, DenseSweep) {
    // 100 000 points spread evenly over [-26, 40] by the golden-ratio
    // sequence and 100 000 more over the table, where the errors vary most;
    // each range of the function judged on its own.
    Worst reflected, central, tail;
    const double phi = 0.6180339887498949;
    double u = 0.5;
    for (int k = 0; k < 200000; ++k) {
        u += phi;
        u -= std::floor(u);
        const double x = k % 2 ? -26 + 66 * u : tab::XLO + (tab::XHI - tab::XLO) * u;
        (x < tab::XLO ? reflected : x < tab::XHI ? central : tail).add(x);
    }
    const std::pair<const char*, const Worst*> ranges[] = {
        {"x < XLO", &reflected}, {"XLO <= x < XHI", &central}, {"x >= XHI", &tail}};
    for (const auto& [name, worst] : ranges) {
        EXPECT_LE(worst->relative, TOL) << describe(name, *worst);
        EXPECT_LE(worst->ulp, ULP_TOL) << describe(name, *worst);
        RecordProperty(name, describe(name, *worst));
    }
}

TEST(ScaledErfc, IntervalBoundariesOnBothSides) {
    // Every boundary b of the table (XLO and XHI included, where the form
    // changes), its neighbours on either side, and the same at -b, which the
    // reflection takes back into the table.
    std::vector<double> points;
    for (int k = 0; k <= tab::INTERVALS; ++k) {
        const double b = tab::XLO + k / tab::INV_WIDTH;
        for (double x : {std::nextafter(b, -INF), b, std::nextafter(b, INF)}) {
            points.push_back(x);
            points.push_back(-x);
        }
    }
    for (double x : points) expect_accurate(x);
}

TEST(ScaledErfc, LimitsAndSpecialValues) {
    EXPECT_EQ(scaled_erfc(0.0), 1.0);
    EXPECT_EQ(scaled_erfc(-0.0), 1.0);
    EXPECT_TRUE(std::isnan(scaled_erfc(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(scaled_erfc(INF), 0.0);
    EXPECT_EQ(scaled_erfc(-INF), INF);
    // Large x, down to 1 / (x sqrt(pi)) where w = 1 / x^2 underflows.
    for (double x : {1e3, 1e8, 1e154, 1.4e154, 1e300}) expect_accurate(x);
    // Near the top of the doubles the value is subnormal: one rounding of it.
    const double big = std::numeric_limits<double>::max();
    const double ref_big = reference(big).d();
    EXPECT_GT(ref_big, 0.0);
    EXPECT_LE(std::fabs(scaled_erfc(big) - ref_big), std::numeric_limits<double>::denorm_min());
    // 2 exp(x^2) passes the largest double at x = -26.62874: accurate just
    // above, +inf below (where exp(x^2) itself is still finite).
    expect_accurate(-26.6287);
    EXPECT_EQ(scaled_erfc(-26.6288), INF);
    EXPECT_EQ(scaled_erfc(-26.64), INF);
    EXPECT_EQ(scaled_erfc(-26.7), INF);
}

}  // namespace
