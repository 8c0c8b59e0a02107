// Generator of core/scaled_erfc_table.h, the coefficients of
// qel_closed_forms::scaled_erfc (erfcx(x) = exp(x^2) erfc(x)), computed with
// MPFR at 320 bits and rounded to double once, at the end.
//
//   qel_scaled_erfc_table > core/scaled_erfc_table.h    the table
//   qel_scaled_erfc_table --study                        accuracy study
//
// Central range [XLO, XHI): equal intervals of width 1 / INV_WIDTH. On each,
// erfcx(c + s / INV_WIDTH), s in [-1/2, 1/2] around the centre c, is taken
// as its interpolant of degree DEGREE at the Chebyshev points, written in
// the monomial basis of s; the constant term is kept as the pair hi + lo, so
// that it carries no rounding of its own.
//
// Tail x >= XHI: x erfcx(x) = G(w), w = 1 / x^2 in [0, 1 / XHI^2], a smooth
// function with G(0) = 1 / sqrt(pi) and the asymptotic expansion
// G(w) ~ (1 / sqrt(pi)) sum_k (-1)^k (2k - 1)!! (w / 2)^k. G is taken as its
// Chebyshev interpolant of degree TAIL_DEGREE in w, constant term as hi + lo.
//
// The study prints, for a few widths and degrees, the largest relative
// error of the rounded polynomials against erfcx, both evaluated in MPFR:
// the approximation alone, to which the rounding of the evaluation in
// doubles adds (the tests measure the sum).
#include "mpfr_reference.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using mpref::Mp;
using Poly = std::vector<Mp>;

Mp cos(const Mp& a) {
    Mp r;
    mpfr_cos(r.get(), a.get(), MPFR_RNDN);
    return r;
}

// erfcx(x) from its definition (for |x| < 200, erfc(x) stays far inside
// MPFR's exponent range).
Mp erfcx(const Mp& x) { return mpref::exp(x * x) * mpref::erfc(x); }

// The interpolant of degree n of f at the Chebyshev points of y in [-1, 1],
// in the monomial basis of y.
Poly chebyshev_interpolant(int n, const std::function<Mp(const Mp&)>& f) {
    const int pts = n + 1;
    // a_k = (2 / pts) sum_j f(y_j) T_k(y_j), a_0 halved.
    Poly a(pts, Mp(0.0));
    for (int j = 0; j < pts; ++j) {
        const Mp y = cos(mpref::pi() * Mp(j + 0.5) / Mp(pts));
        const Mp fy = f(y);
        Mp t_prev = 1.0, t = y;  // T_0, T_1
        a[0] = a[0] + fy;
        for (int k = 1; k < pts; ++k) {
            a[k] = a[k] + fy * t;
            const Mp next = Mp(2.0) * y * t - t_prev;
            t_prev = t;
            t = next;
        }
    }
    for (int k = 0; k < pts; ++k) a[k] = a[k] * Mp(2.0) / Mp(pts);
    a[0] = a[0] / Mp(2.0);
    // sum_k a_k T_k in monomials, T_(k+1) = 2y T_k - T_(k-1).
    Poly m(pts, Mp(0.0)), t_prev(pts, Mp(0.0)), t(pts, Mp(0.0));
    t_prev[0] = 1.0;
    if (pts > 1) t[1] = 1.0;
    for (int k = 0; k < pts; ++k) {
        const Poly& tk = k == 0 ? t_prev : t;
        for (int i = 0; i <= k; ++i) m[i] = m[i] + a[k] * tk[i];
        if (k >= 1) {
            Poly next(pts, Mp(0.0));
            for (int i = 0; i < pts; ++i) next[i] = (i >= 1 ? Mp(2.0) * t[i - 1] : Mp(0.0)) - t_prev[i];
            t_prev = t;
            t = next;
        }
    }
    return m;
}

// p(alpha u + beta) as a polynomial in u.
Poly substitute(const Poly& p, const Mp& alpha, const Mp& beta) {
    const size_t n = p.size();
    Poly out(n, Mp(0.0)), power(n, Mp(0.0));  // power = (alpha u + beta)^k
    power[0] = 1.0;
    for (size_t k = 0; k < n; ++k) {
        for (size_t i = 0; i <= k; ++i) out[i] = out[i] + p[k] * power[i];
        Poly next(n, Mp(0.0));
        for (size_t i = 0; i <= k && i + 1 < n; ++i) {
            next[i + 1] = next[i + 1] + alpha * power[i];
            next[i] = next[i] + beta * power[i];
        }
        power = next;
    }
    return out;
}

// A polynomial as the tables hold it: {hi, lo, c_1, ..., c_n}.
std::vector<double> rounded(const Poly& m) {
    const double hi = m[0].d();
    std::vector<double> c{hi, (m[0] - Mp(hi)).d()};
    for (size_t k = 1; k < m.size(); ++k) c.push_back(m[k].d());
    return c;
}

// The rounded polynomial, evaluated exactly (to 320 bits) at u.
Mp evaluate(const std::vector<double>& c, const Mp& u) {
    Mp p = 0.0;
    for (size_t k = c.size() - 1; k >= 2; --k) p = p * u + Mp(c[k]);
    return Mp(c[0]) + Mp(c[1]) + p * u;
}

struct Central {
    double xlo, xhi, inv_width;
    int degree;
    int intervals() const { return static_cast<int>(std::lround((xhi - xlo) * inv_width)); }
    double centre(int i) const { return xlo + (i + 0.5) / inv_width; }
};

// Interval i in s (x = centre + s / inv_width), from y = 2s in [-1, 1].
std::vector<double> central_row(const Central& t, int i) {
    const Mp c = t.centre(i), width = 1 / t.inv_width;
    const Poly in_y = chebyshev_interpolant(t.degree, [&](const Mp& y) { return erfcx(c + width * y / Mp(2.0)); });
    return rounded(substitute(in_y, Mp(2.0), Mp(0.0)));
}

// G(w) = x erfcx(x), x = 1 / sqrt(w); G(0) = 1 / sqrt(pi).
Mp tail_g(const Mp& w) {
    if (w.is_zero()) return Mp(1.0) / mpref::sqrt(mpref::pi());
    const Mp x = Mp(1.0) / mpref::sqrt(w);
    return x * erfcx(x);
}

// G on w in [0, w0], from y = 2w / w0 - 1 in [-1, 1].
std::vector<double> tail_row(double xhi, int degree) {
    const Mp w0 = Mp(1.0) / (Mp(xhi) * Mp(xhi));
    const Poly in_y = chebyshev_interpolant(degree, [&](const Mp& y) { return tail_g(w0 * (y + Mp(1.0)) / Mp(2.0)); });
    return rounded(substitute(in_y, Mp(2.0) / w0, Mp(-1.0)));
}

// Largest relative error of a central table, at samples + 1 points a row;
// *worst_x is the centre of the worst row.
double central_error(const Central& t, int samples, double* worst_x) {
    Mp worst = 0.0;
    for (int i = 0; i < t.intervals(); ++i) {
        const std::vector<double> row = central_row(t, i);
        for (int j = 0; j <= samples; ++j) {
            const Mp s = Mp(-0.5) + Mp(j) / Mp(samples);
            const Mp f = erfcx(Mp(t.centre(i)) + s / Mp(t.inv_width));
            const Mp e = mpref::abs(evaluate(row, s) - f) / f;
            if (mpfr_greater_p(e.get(), worst.get())) {
                worst = e;
                *worst_x = t.centre(i);
            }
        }
    }
    return worst.d();
}

double tail_error(double xhi, int degree, int samples) {
    const std::vector<double> row = tail_row(xhi, degree);
    const Mp w0 = Mp(1.0) / (Mp(xhi) * Mp(xhi));
    Mp worst = 0.0;
    for (int j = 0; j <= samples; ++j) {
        const Mp w = w0 * Mp(j) / Mp(samples);
        const Mp g = tail_g(w);
        const Mp e = mpref::abs(evaluate(row, w) - g) / g;
        if (mpfr_greater_p(e.get(), worst.get())) worst = e;
    }
    return worst.d();
}

void study() {
    std::printf("central range: largest relative error of the rounded interpolants\n");
    for (double xlo : {-3.0, -4.0})
        for (double inv_width : {4.0, 8.0, 16.0})
            for (int degree = 8; degree <= 16; ++degree) {
                const Central t{xlo, 12, inv_width, degree};
                const double kb = t.intervals() * (degree + 2) * 8 / 1024.0;
                if (kb > 24) continue;
                double at = 0;
                const double e = central_error(t, 32, &at);
                std::printf("  [%g, %g) width 1/%g degree %2d: %5.1f KB, error %.3g (worst near x = %g)\n", t.xlo,
                            t.xhi, inv_width, degree, kb, e, at);
            }
    std::printf("tail: largest relative error of the rounded interpolant of x erfcx(x) in 1/x^2\n");
    for (double xhi : {8.0, 12.0, 16.0})
        for (int degree = 5; degree <= 10; ++degree)
            std::printf("  x >= %g degree %2d: error %.3g\n", xhi, degree, tail_error(xhi, degree, 2000));
}

// The shipped configuration, from the study: degree 12 at width 1/8 is the
// lowest degree whose error, about 3e-17, is that of rounding the
// coefficients; degree 7 from XHI = 12 on is below 1e-18.
constexpr Central TABLE{-3, 12, 8, 12};
constexpr int TAIL_DEGREE = 7;

// {hi, lo, then the coefficients four to a line}, with the given ending.
void print_row(const std::vector<double>& c, const char* end) {
    std::printf("    {%.17g, %.17g,", c[0], c[1]);
    for (size_t k = 2; k < c.size(); ++k)
        std::printf("%s%.17g%s", (k - 2) % 4 == 0 ? "\n     " : " ", c[k], k + 1 < c.size() ? "," : "");
    std::printf("}%s\n", end);
}

void print_table() {
    std::printf(
        "// Generated by tools/scaled_erfc_table.cpp with MPFR (cmake --build <dir>\n"
        "// --target qel_scaled_erfc_table, then <dir>/qel_scaled_erfc_table >\n"
        "// core/scaled_erfc_table.h); do not edit by hand.\n"
        "//\n"
        "// Coefficients of erfcx(x) = exp(x^2) erfc(x) for scaled_erfc.h.\n"
        "// CENTRAL[i]: erfcx(c_i + s / INV_WIDTH) = hi + lo + sum_k c_k s^k for s in\n"
        "// [-1/2, 1/2], c_i = XLO + (i + 1/2) / INV_WIDTH, as {hi, lo, c_1, ..., c_DEGREE}:\n"
        "// the interpolant at the Chebyshev points of the interval.\n"
        "// TAIL: x erfcx(x) = hi + lo + sum_k c_k w^k for w = 1 / x^2 in [0, 1 / XHI^2],\n"
        "// the interpolant at the Chebyshev points in w.\n"
        "#ifndef QEL_CORE_SCALED_ERFC_TABLE_H\n"
        "#define QEL_CORE_SCALED_ERFC_TABLE_H\n\n"
        "namespace qel_closed_forms {\n"
        "namespace scaled_erfc_table {\n\n");
    std::printf("constexpr double XLO = %.17g;\n", TABLE.xlo);
    std::printf("constexpr double XHI = %.17g;\n", TABLE.xhi);
    std::printf("constexpr double INV_WIDTH = %.17g;\n", TABLE.inv_width);
    std::printf("constexpr int INTERVALS = %d;\n", TABLE.intervals());
    std::printf("constexpr int DEGREE = %d;\n", TABLE.degree);
    std::printf("constexpr int TAIL_DEGREE = %d;\n\n", TAIL_DEGREE);
    std::printf("inline constexpr double CENTRAL[INTERVALS][DEGREE + 2] = {\n");
    for (int i = 0; i < TABLE.intervals(); ++i) print_row(central_row(TABLE, i), ",");
    std::printf("};\n\n");
    std::printf("inline constexpr double TAIL[TAIL_DEGREE + 2] =\n");
    print_row(tail_row(TABLE.xhi, TAIL_DEGREE), ";");
    std::printf("\n}  // namespace scaled_erfc_table\n}  // namespace qel_closed_forms\n\n#endif\n");
}

}  // namespace

int main(int argc, char** argv) {
    mpref::Precision prec(320);
    if (argc == 2 && std::strcmp(argv[1], "--study") == 0) {
        study();
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s [--study]\n", argv[0]);
        return 2;
    }
    print_table();
    return 0;
}
