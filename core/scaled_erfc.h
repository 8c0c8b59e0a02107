// The scaled complementary error function erfcx(x) = exp(x^2) erfc(x), to
// within 1.5 units in the last place wherever it is finite; on the central
// range one short polynomial, with no divisions and no library call.
//
// Under a Gaussian onset the survival term of a pool is
// E = exp(-g^2) / 2 * erfcx(z), z = nu sigma / sqrt 2 - g, g = tau / (sigma sqrt 2),
// and erfcx carries all of its dependence on the rate sum.
//
// - XLO <= x < XHI: equal intervals of width 1 / INV_WIDTH, found by one
//   multiplication and a truncation. On each, a polynomial of degree DEGREE
//   in the offset s from the interval's centre, in units of the width, with
//   its constant term stored as hi + lo. The width is a power of 2 and the
//   centres are odd multiples of half of it, so s comes out exact (for x
//   within one width of 0, to 2^-55 of the width, which moves the value by
//   far less than an ulp).
// - x >= XHI: x erfcx(x) is a smooth function of w = 1 / x^2, 1 / sqrt(pi) at
//   w = 0 (the asymptotic series of erfcx is a series in w); a polynomial of
//   degree TAIL_DEGREE in w, divided by x. Past x = 1.3e154, x^2 overflows,
//   w is 0 and the result is (1 / sqrt(pi)) / x in one rounding; 0 at +inf.
// - x < XLO: erfc(x) = 2 - erfc(-x) gives erfcx(x) = 2 exp(x^2) - erfcx(-x),
//   whose second term is below 1e-4 of the first. exp(x^2) is taken with x^2
//   split into an exact square and a small remainder, so that the rounding
//   of x^2 (hundreds of ulp of the result) never reaches the exponent
//   (split_square, shared with the closed forms' exp(-g^2)).
//   +inf below -26.6288, where 2 exp(x^2) passes the largest double.
// NaN in, NaN out.
//
// The coefficients come from tools/scaled_erfc_table.cpp (MPFR).
#ifndef QEL_CORE_SCALED_ERFC_H
#define QEL_CORE_SCALED_ERFC_H

#include "scaled_erfc_table.h"

#include <cmath>
#include <limits>

namespace qel_closed_forms {

namespace detail {

// x^2 = hi2 + d with hi2 exact: hi is x rounded to 26 bits by Veltkamp's
// split (2^27 + 1), so that hi2 = hi^2 needs no rounding, and
// d = (x - hi)(x + hi), below 2e-5 in magnitude for |x| < 30.
struct tSquareSplit {
    double hi2, d;
};
inline tSquareSplit split_square(double x) {
    const double t = 134217729.0 * x;  // 2^27 + 1
    const double hi = t - (t - x);
    return {hi * hi, (x - hi) * (x + hi)};
}
// exp(d) - 1 for the remainder d of split_square: its Taylor polynomial, to
// far below an ulp of exp(d).
inline double expm1_of_remainder(double d) { return d * (1 + d * (0.5 + d / 6)); }

namespace erfcx_tab = scaled_erfc_table;

static_assert(erfcx_tab::DEGREE == 12 && erfcx_tab::TAIL_DEGREE == 7,
              "the evaluation schemes below are written for these degrees");
// The index is t - XLO INV_WIDTH truncated, t = x INV_WIDTH. Near the top,
// t and that difference lie in [64, 128), where the difference is exact, so
// x < XHI never indexes past the last interval; elsewhere a rounding up can
// only move x to the next interval by an ulp, where the polynomial still
// holds.
static_assert(erfcx_tab::XHI * erfcx_tab::INV_WIDTH >= 64 && erfcx_tab::INTERVALS <= 128,
              "the index is exact near XHI");
static_assert((erfcx_tab::XHI - erfcx_tab::XLO) * erfcx_tab::INV_WIDTH == erfcx_tab::INTERVALS,
              "the intervals cover [XLO, XHI)");

// XLO <= x < XHI.
inline double erfcx_central(double x) {
    const double t = x * erfcx_tab::INV_WIDTH;  // exact
    const int i = static_cast<int>(t - erfcx_tab::XLO * erfcx_tab::INV_WIDTH);
    const double s = t - (static_cast<double>(i) + (erfcx_tab::XLO * erfcx_tab::INV_WIDTH + 0.5));
    const double* c = erfcx_tab::CENTRAL[i];
    // hi + (c_1 s + (lo + s^2 sum_(k >= 2) c_k s^(k - 2))): the linear term,
    // up to 0.4 of the value near XLO, is rounded once before the last sum;
    // the rest, below 0.1 of it, by Estrin's scheme, four multiply-adds deep.
    const double s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const double p0 = c[3] + c[4] * s, p1 = c[5] + c[6] * s, p2 = c[7] + c[8] * s;
    const double p3 = c[9] + c[10] * s, p4 = c[11] + c[12] * s;
    const double q0 = p0 + p1 * s2, q1 = p2 + p3 * s2, q2 = p4 + c[13] * s2;
    const double r = (q0 + q1 * s4) + q2 * s8;
    return c[0] + (c[2] * s + (c[1] + s2 * r));
}

// x >= XHI (+inf included).
inline double erfcx_tail(double x) {
    const double* c = erfcx_tab::TAIL;
    const double w = 1 / (x * x);
    const double w2 = w * w, w4 = w2 * w2;
    const double r = ((c[2] + c[3] * w) + (c[4] + c[5] * w) * w2) + ((c[6] + c[7] * w) + c[8] * w2) * w4;
    return (c[0] + (c[1] + w * r)) / x;
}

// x >= XLO.
inline double erfcx_nonnegative_side(double x) { return x < erfcx_tab::XHI ? erfcx_central(x) : erfcx_tail(x); }

// Below this, 2 exp(x^2) exceeds the largest double; above it, exp of the
// exact square of the split of x stays finite.
constexpr double ERFCX_OVERFLOW_X = -26.64;

// x < XLO.
inline double erfcx_reflected(double x) {
    if (x < ERFCX_OVERFLOW_X) return std::numeric_limits<double>::infinity();
    // x^2 = hi^2 + d, |d| < 2e-5 here.
    const tSquareSplit sq = split_square(x);
    const double e = std::exp(sq.hi2);
    const double ed = e * expm1_of_remainder(sq.d);
    // erfcx(x) / 2 = e (1 + d + ...) - erfcx(-x) / 2, the small parts summed first.
    return 2 * (e + (ed - 0.5 * erfcx_nonnegative_side(-x)));
}

}  // namespace detail

// erfcx(x) = exp(x^2) erfc(x), for every double x.
inline double scaled_erfc(double x) {
    namespace tab = detail::erfcx_tab;
    if (x >= tab::XLO && x < tab::XHI) return detail::erfcx_central(x);
    if (x >= tab::XHI) return detail::erfcx_tail(x);
    if (x < tab::XLO) return detail::erfcx_reflected(x);
    return x;  // NaN
}

}  // namespace qel_closed_forms

#endif
