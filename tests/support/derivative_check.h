// One checker for every analytic derivative of the model core: given an
// operation that maps (rates, tau) to a probability with its derivatives,
// it compares the gradient, the upper triangle of the Hessian (and the zeros
// below it), the onset derivative, the mixed rate x onset derivatives and the
// second onset derivative with Richardson-extrapolated central differences.
//
// The onset derivatives are taken with respect to a shift t0 of the start of
// processing, so d/dt0 = -d/dtau.
#ifndef QEL_TESTS_DERIVATIVE_CHECK_H
#define QEL_TESTS_DERIVATIVE_CHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qeltest {

// The outputs of a probability operation, laid out as the plug-ins return them.
struct Derivatives {
    double p = 0;
    std::vector<double> d_v;      // n
    std::vector<double> dd_v_v;   // n*n, column-major, cell (i, j) at i + j*n
    double d_t0 = 0;
    std::vector<double> dd_v_t0;  // n
    double dd_t0_t0 = 0;
};

using Operation = std::function<Derivatives(const std::vector<double>& v, double tau)>;

struct Tolerance {
    double rel = 1e-6;   // relative to the larger of the two values
    double abs = 1e-9;   // relative to the largest magnitude in the same family
};

namespace detail {

// Richardson-extrapolated central difference of f at x with step h.
inline double central(const std::function<double(double)>& f, double x, double h) {
    double d1 = (f(x + h) - f(x - h)) / (2 * h);
    double d2 = (f(x + h / 2) - f(x - h / 2)) / h;
    return (4 * d2 - d1) / 3;
}

inline double family_scale(const std::vector<double>& values) {
    double m = 0;
    for (double x : values) m = std::max(m, std::fabs(x));
    return m;
}

inline void expect_close(double analytic, double numeric, double scale, const Tolerance& tol,
                         const std::string& what) {
    double bound = tol.rel * std::max(std::fabs(analytic), std::fabs(numeric)) + tol.abs * std::max(scale, 1.0);
    EXPECT_LE(std::fabs(analytic - numeric), bound)
        << what << ": analytic " << analytic << " vs central difference " << numeric;
}

}  // namespace detail

// Checks every derivative output of `op` at (v, tau) against central
// differences of its own lower-order outputs.
inline void check_derivatives(const Operation& op, const std::vector<double>& v, double tau,
                              const Tolerance& tol = Tolerance(), const std::string& label = "") {
    const size_t n = v.size();
    const Derivatives at = op(v, tau);
    ASSERT_EQ(at.d_v.size(), n) << label;
    ASSERT_EQ(at.dd_v_v.size(), n * n) << label;
    ASSERT_EQ(at.dd_v_t0.size(), n) << label;

    auto with_rate = [&](size_t k, double value) {
        std::vector<double> w = v;
        w[k] = value;
        return op(w, tau);
    };
    auto step_for = [](double x) { return 1e-3 * std::max(std::fabs(x), 1e-2); };
    const double h_tau = 1e-3 * std::max(std::fabs(tau), 1.0);

    const double g_scale = detail::family_scale(at.d_v);
    const double h_scale = detail::family_scale(at.dd_v_v);
    const double m_scale = std::max(detail::family_scale(at.dd_v_t0), std::fabs(at.d_t0));

    for (size_t k = 0; k < n; ++k) {
        std::ostringstream where;
        where << label << " rate " << k;
        double hk = step_for(v[k]);
        // Gradient from the probability.
        double dp = detail::central([&](double x) { return with_rate(k, x).p; }, v[k], hk);
        detail::expect_close(at.d_v[k], dp, g_scale, tol, where.str() + " d_v");
        // Hessian row k of the upper triangle from the gradient; zeros below.
        for (size_t i = 0; i < n; ++i) {
            double value = at.dd_v_v[i + k * n];
            if (i > k) {
                EXPECT_EQ(at.dd_v_v[i + k * n], 0.0) << where.str() << ": cell (" << i << ", " << k
                                                     << ") below the diagonal";
                continue;
            }
            double numeric = detail::central([&](double x) { return with_rate(k, x).d_v[i]; }, v[k], hk);
            std::ostringstream cell;
            cell << where.str() << " dd_v_v(" << i << ", " << k << ")";
            detail::expect_close(value, numeric, h_scale, tol, cell.str());
        }
        // Mixed rate x onset, from the onset derivative in the rate and from
        // the gradient in the onset.
        double from_rate = detail::central([&](double x) { return with_rate(k, x).d_t0; }, v[k], hk);
        detail::expect_close(at.dd_v_t0[k], from_rate, m_scale, tol, where.str() + " dd_v_t0 (in v)");
        double from_onset = -detail::central([&](double t) { return op(v, t).d_v[k]; }, tau, h_tau);
        detail::expect_close(at.dd_v_t0[k], from_onset, m_scale, tol, where.str() + " dd_v_t0 (in t0)");
    }

    const double t_scale = std::max(std::fabs(at.d_t0), std::fabs(at.dd_t0_t0));
    double d_t0 = -detail::central([&](double t) { return op(v, t).p; }, tau, h_tau);
    detail::expect_close(at.d_t0, d_t0, t_scale, tol, label + " d_t0");
    double dd_t0 = -detail::central([&](double t) { return op(v, t).d_t0; }, tau, h_tau);
    detail::expect_close(at.dd_t0_t0, dd_t0, t_scale, tol, label + " dd_t0_t0");
}

}  // namespace qeltest

#endif
