// The race sums as integrals over the processing time (fast_path_race_integrals.h).
#include "fast_path_race_integrals.h"
#include "cancellation.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <type_traits>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double INV_SQRT_2PI = 0.39894228040143267794;
constexpr double SQRT_HALF = 0.70710678118654752440;

// ---- second-order forward differentiation ------------------------------------------------------

// Value, gradient and Hessian (full, symmetric, row-major) over d variables:
// the rates of the display, then tau.
constexpr int JET_VARIABLES = RACE_INTEGRAL_MAX_ELEMENTS + 1;
struct tJet {
    int d = 0;
    double v = 0;
    double g[JET_VARIABLES];
    double h[JET_VARIABLES * JET_VARIABLES];
};

tJet constant(int d, double c) {
    tJet r;
    r.d = d;
    r.v = c;
    for (int i = 0; i < d; ++i) r.g[i] = 0;
    for (int i = 0; i < d * d; ++i) r.h[i] = 0;
    return r;
}
tJet operator+(const tJet& a, const tJet& b) {
    tJet r;
    r.d = a.d;
    r.v = a.v + b.v;
    for (int i = 0; i < a.d; ++i) r.g[i] = a.g[i] + b.g[i];
    for (int i = 0; i < a.d * a.d; ++i) r.h[i] = a.h[i] + b.h[i];
    return r;
}
tJet operator*(double c, const tJet& a) {
    tJet r;
    r.d = a.d;
    r.v = c * a.v;
    for (int i = 0; i < a.d; ++i) r.g[i] = c * a.g[i];
    for (int i = 0; i < a.d * a.d; ++i) r.h[i] = c * a.h[i];
    return r;
}
tJet operator*(const tJet& a, const tJet& b) {
    tJet r;
    const int d = a.d;
    r.d = d;
    r.v = a.v * b.v;
    for (int i = 0; i < d; ++i) r.g[i] = a.v * b.g[i] + b.v * a.g[i];
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j)
            r.h[i * d + j] = a.v * b.h[i * d + j] + b.v * a.h[i * d + j] + a.g[i] * b.g[j] + b.g[i] * a.g[j];
    return r;
}

// What a fit reads: value, gradient over the same d variables and the
// second derivative in tau (the last variable) alone, tt. Each operation
// does the arithmetic of the full jet's entries it keeps, in the same order,
// so that these agree with them to the last bit where the compiler keeps the
// order.
struct tFitJet {
    int d = 0;
    double v = 0;
    double g[JET_VARIABLES];
    double tt = 0;
};

tFitJet fit_constant(int d, double c) {
    tFitJet r;
    r.d = d;
    r.v = c;
    for (int i = 0; i < d; ++i) r.g[i] = 0;
    r.tt = 0;
    return r;
}
tFitJet operator+(const tFitJet& a, const tFitJet& b) {
    tFitJet r;
    r.d = a.d;
    r.v = a.v + b.v;
    for (int i = 0; i < a.d; ++i) r.g[i] = a.g[i] + b.g[i];
    r.tt = a.tt + b.tt;
    return r;
}
tFitJet operator*(double c, const tFitJet& a) {
    tFitJet r;
    r.d = a.d;
    r.v = c * a.v;
    for (int i = 0; i < a.d; ++i) r.g[i] = c * a.g[i];
    r.tt = c * a.tt;
    return r;
}
tFitJet operator*(const tFitJet& a, const tFitJet& b) {
    tFitJet r;
    const int d = a.d, t = d - 1;
    r.d = d;
    r.v = a.v * b.v;
    for (int i = 0; i < d; ++i) r.g[i] = a.v * b.g[i] + b.v * a.g[i];
    r.tt = a.v * b.tt + b.v * a.tt + a.g[t] * b.g[t] + b.g[t] * a.g[t];
    return r;
}

template <class S>
constexpr bool is_value = std::is_same<S, double>::value;

// A constant, as a jet or (for the value alone) a plain double.
template <class S>
S constant_of(int d, double c) {
    if constexpr (is_value<S>) {
        (void)d;
        return c;
    } else if constexpr (std::is_same<S, tFitJet>::value) {
        return fit_constant(d, c);
    } else {
        return constant(d, c);
    }
}

// The derivatives in tau (variable t) of a function of tau alone.
void set_tau_derivatives(tJet& r, int t, double g, double h) {
    r.g[t] = g;
    r.h[t * r.d + t] = h;
}
void set_tau_derivatives(tFitJet& r, int t, double g, double h) {
    r.g[t] = g;
    r.tt = h;
}

// ---- quadrature ---------------------------------------------------------------------------------

// Gauss-Legendre rule of 16 nodes on [-1, 1], by Newton's method on the
// Legendre polynomial: exact for polynomials of degree 31, which on panels
// no wider than their distance from 0 (and across the onset density no
// wider than 1.5 deviations) takes the smooth integrands to double precision.
constexpr int GL_NODES = 16;
struct tRule {
    double x[GL_NODES], w[GL_NODES];
    tRule() {
        for (int i = 0; i < GL_NODES; ++i) {
            double z = std::cos(PI * (i + 0.75) / (GL_NODES + 0.5)), dp = 1;
            for (int it = 0; it < 100; ++it) {
                double p0 = 1, p1 = z;
                for (int k = 2; k <= GL_NODES; ++k) {
                    const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = GL_NODES * (z * p1 - p0) / (z * z - 1);
                const double dz = p1 / dp;
                z -= dz;
                if (std::fabs(dz) < 1e-16) break;
            }
            x[i] = z;
            w[i] = 2 / ((1 - z * z) * dp * dp);
        }
    }
};
const tRule& rule() {
    static const tRule r;
    return r;
}

// Panels graded towards 0 by halving, down to 2^-GRADED_LEVELS of the
// range: the products start as powers of s and a fast element rises on the
// scale 1 / v, so each panel spans at most its distance from 0. The limit
// lets the grading reach the scale of the fastest rate sum for any range and
// rates a double holds (their product below 2^1024), so that no first panel
// spans many rise times of a fast element (which costs up to five digits).
constexpr int GRADED_LEVELS = 1024 + 8;
// Uniform panels of this many onset deviations across each place where the
// onset density or its tilt by the unfinished elements peaks, over
// GAUSSIAN_REACH deviations either side (the density falls below 1e-40 of
// its peak beyond).
constexpr double GAUSSIAN_PANEL = 1.5;
constexpr double GAUSSIAN_REACH = 14;
// Under the fixed onset the upper half of the range, where exp(-v_U s)
// falls by up to exp(-(n + DECAY_REACH) / 2), in this many uniform panels.
// (fewer where the rates are slow: no panel need span more than
// UPPER_PANEL_SPAN / nu, over which every term varies smoothly).
constexpr int UPPER_PANELS = 10;
constexpr double UPPER_PANEL_SPAN = 4;
// Beyond s = (n + DECAY_REACH) / v_U the integrand is below 1e-17 of its
// peak (s^n exp(-v_U s) for n up to 16).
constexpr double DECAY_REACH = 70;
// A Gaussian onset narrower than this fraction of tau is the fixed onset to
// a relative 1e-16 times the squares of the display size (the probability
// changes with the spread's square), while its density would be finer than
// the panels can place around tau.
constexpr double NARROW_ONSET = 1e-8;

// Below the scale 1 / nu of the rate sum of the race every term is an entire
// function that varies by less than a factor e over the panel, which the
// rule (exact to degree 31) takes to double precision; the grading stops
// this many halvings below that scale.
constexpr int GRADED_MARGIN = 3;

// Breaks 0, hi 2^-L, ..., hi / 2, hi, with L the halvings from hi down to
// 2^-GRADED_MARGIN of the scale 1 / nu (at most GRADED_LEVELS).
std::vector<double> graded_breaks(double hi, double nu) {
    int levels = GRADED_MARGIN;
    const double scale = hi * nu;
    if (scale > 1) levels += static_cast<int>(std::min<double>(GRADED_LEVELS, std::ceil(std::log2(scale))));
    levels = std::min(levels, GRADED_LEVELS);
    std::vector<double> b;
    b.push_back(0);
    for (int j = levels; j >= 0; --j) b.push_back(std::ldexp(hi, -j));
    return b;
}

// The sum of the rates of the elements in the race sum.
double race_rate_sum(const tQEL& q, const tRaceSum& r) {
    double nu = 0;
    for (const std::vector<int>* set : {&r.unfinished, &r.finished, &r.counted})
        for (int y : *set) nu += *q.v_x_i[y];
    return nu;
}
void add_uniform(std::vector<double>& b, double lo, double hi, int panels) {
    for (int k = 0; k <= panels; ++k) b.push_back(lo + (hi - lo) * k / panels);
}
std::vector<double> sorted_panels(std::vector<double> b, double hi) {
    for (double& x : b) x = std::min(std::max(x, 0.0), hi);
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

// ---- the integrands --------------------------------------------------------------------------------

struct tElements {
    const tQEL& q;
    int d;  // jet variables, 0 for plain doubles
};

// One element's terms at the processing time s, p = 1 - exp(-v s) (taken
// with expm1), q = exp(-v s) and f = v q, as functions of its rate v and of
// tau (through s = c tau under the fixed onset, c = ds/dtau; c = 0 under the
// Gaussian onset): their value with the derivatives in (v, tau).
struct tFactor {
    double v, g_v, g_t, h_vv, h_vt, h_tt;
};
struct tFactors {
    tFactor p, q, f;
};
tFactors values_of(double v, double s) {
    const double e = std::exp(-v * s);
    return {tFactor{-std::expm1(-v * s), 0, 0, 0, 0, 0}, tFactor{e, 0, 0, 0, 0, 0}, tFactor{v * e, 0, 0, 0, 0, 0}};
}
tFactors factors_of(double v, double s, double c) {
    const double e = std::exp(-v * s), m = -std::expm1(-v * s);
    // q = exp(-a), a = v s: a_v = s, a_t = v c, a_vt = c, a_vv = a_tt = 0.
    const double a_v = s, a_t = v * c;
    tFactor q{e, -e * a_v, -e * a_t, e * a_v * a_v, e * a_v * a_t - e * c, e * a_t * a_t};
    tFactor p{m, -q.g_v, -q.g_t, -q.h_vv, -q.h_vt, -q.h_tt};
    tFactor f{v * e, e + v * q.g_v, v * q.g_t, 2 * q.g_v + v * q.h_vv, q.g_t + v * q.h_vt, v * q.h_tt};
    return {p, q, f};
}

// r += a x, for x one element's term (rate variable y, tau variable t):
// one pass over the Hessian of a, the cross terms on its rows y and t.
void add_product(tJet& r, const tJet& a, const tFactor& x, int y, int t) {
    const int d = a.d;
    r.v += a.v * x.v;
    for (int i = 0; i < d; ++i) r.g[i] += x.v * a.g[i];
    for (int i = 0; i < d * d; ++i) r.h[i] += x.v * a.h[i];
    r.g[y] += a.v * x.g_v;
    r.g[t] += a.v * x.g_t;
    for (int i = 0; i < d; ++i) {
        const double cy = a.g[i] * x.g_v, ct = a.g[i] * x.g_t;
        r.h[i * d + y] += cy;
        r.h[y * d + i] += cy;
        r.h[i * d + t] += ct;
        r.h[t * d + i] += ct;
    }
    r.h[y * d + y] += a.v * x.h_vv;
    r.h[y * d + t] += a.v * x.h_vt;
    r.h[t * d + y] += a.v * x.h_vt;
    r.h[t * d + t] += a.v * x.h_tt;
}
void add_product(tFitJet& r, const tFitJet& a, const tFactor& x, int y, int t) {
    const int d = a.d;
    r.v += a.v * x.v;
    for (int i = 0; i < d; ++i) r.g[i] += x.v * a.g[i];
    r.tt += x.v * a.tt;
    r.g[y] += a.v * x.g_v;
    r.g[t] += a.v * x.g_t;
    const double ct = a.g[t] * x.g_t;
    r.tt += ct;
    r.tt += ct;
    r.tt += a.v * x.h_tt;
}
void add_product(double& r, double a, const tFactor& x, int, int) { r += a * x.v; }

// The products of the integrands at one processing time s: q_U, A0 and A1
// over M, PB0_i and PB1_i over C (see fast_path_race_integrals.h); c = ds/dtau.
template <class S>
struct tRaceProducts {
    S qU, A0, A1;
    std::vector<S> P0, P1;
};
template <class S>
void race_products(const tElements& e, const tRaceSum& r, double s, double c, tRaceProducts<S>& out) {
    const int d = e.d;
    const int t = e.q.n_x;  // the tau variable
    const int nc = static_cast<int>(r.counted.size());
    auto terms = [&](int y) {
        if constexpr (is_value<S>)
            return values_of(*e.q.v_x_i[y], s);
        else
            return factors_of(*e.q.v_x_i[y], s, c);
    };
    // q_U.
    S qU = constant_of<S>(d, 1.0);
    for (int y : r.unfinished) {
        S next = constant_of<S>(d, 0.0);
        add_product(next, qU, terms(y).q, y, t);
        qU = next;
    }
    // A0, A1 over M.
    S A0 = constant_of<S>(d, 1.0), A1 = constant_of<S>(d, 0.0);
    for (int y : r.finished) {
        const tFactors x = terms(y);
        S a1 = constant_of<S>(d, 0.0), a0 = constant_of<S>(d, 0.0);
        add_product(a1, A1, x.p, y, t);
        add_product(a1, A0, x.f, y, t);
        add_product(a0, A0, x.p, y, t);
        A1 = a1;
        A0 = a0;
    }
    // PB0, PB1 over C.
    std::vector<S>& P0 = out.P0;
    std::vector<S>& P1 = out.P1;
    P0.assign(static_cast<std::size_t>(nc) + 1, constant_of<S>(d, 0.0));
    P1 = P0;
    P0[0] = constant_of<S>(d, 1.0);
    for (int j = 0; j < nc; ++j) {
        const int y = r.counted[j];
        const tFactors x = terms(y);
        for (int i = j + 1; i >= 0; --i) {
            S n1 = constant_of<S>(d, 0.0), n0 = constant_of<S>(d, 0.0);
            add_product(n1, P1[i], x.q, y, t);
            add_product(n1, P0[i], x.f, y, t);
            add_product(n0, P0[i], x.q, y, t);
            if (i > 0) {
                add_product(n1, P1[i - 1], x.p, y, t);
                add_product(n0, P0[i - 1], x.p, y, t);
            }
            P1[i] = n1;
            P0[i] = n0;
        }
    }
    out.qU = qU;
    out.A0 = A0;
    out.A1 = A1;
}

// N(s) and F(s) of the weights of r from the products at s.
template <class S>
void race_terms(int d, const tRaceSum& r, const tRaceProducts<S>& x, S& N, S& F) {
    const int nc = static_cast<int>(r.counted.size());
    S sN = constant_of<S>(d, 0.0), sR = constant_of<S>(d, 0.0), sD = constant_of<S>(d, 0.0);
    for (int i = 0; i <= nc; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (k < r.w_not_filled.size() && r.w_not_filled[k] != 0) sN = sN + r.w_not_filled[k] * x.P0[k];
        if (k < r.w_filled_finished.size() && r.w_filled_finished[k] != 0)
            sR = sR + r.w_filled_finished[k] * x.P0[k];
        if (k < r.w_filled_counted.size() && r.w_filled_counted[k] != 0) sD = sD + r.w_filled_counted[k] * x.P1[k];
    }
    N = x.qU * (x.A0 * sN);
    F = x.qU * (x.A1 * sR + x.A0 * sD);
}

// N(s) and F(s) at one processing time s (see fast_path_race_integrals.h); c = ds/dtau.
template <class S>
void integrands(const tElements& e, const tRaceSum& r, double s, double c, S& N, S& F) {
    thread_local tRaceProducts<S> x;  // its lists keep their storage from node to node
    race_products(e, r, s, c, x);
    race_terms(e.d, r, x, N, F);
}

// The same for several weights of the same lists, values alone: one set of
// products, N[j] and F[j] for the weights of r[j].
void integrands_of_weights(const tElements& e, const std::vector<tRaceSum>& r, double s, double* N, double* F) {
    thread_local tRaceProducts<double> x;
    race_products(e, r[0], s, 0.0, x);
    for (std::size_t j = 0; j < r.size(); ++j) race_terms(0, r[j], x, N[j], F[j]);
}

// The smallest rate sum every term decays with (that of U), and the largest
// (U with all of C), which place the peaks of the tilted onset density.
void decay_rates(const tQEL& q, const tRaceSum& r, double& lo, double& hi) {
    lo = 0;
    for (int y : r.unfinished) lo += *q.v_x_i[y];
    hi = lo;
    for (int y : r.counted) hi += *q.v_x_i[y];
}

// The panels of the fixed onset on [0, 1], for b * nu = scale: graded towards
// 0, and across the upper half no wider than UPPER_PANEL_SPAN / nu.
std::vector<double> fixed_onset_panels(double scale) {
    std::vector<double> br = graded_breaks(1, scale);
    const double upper = std::ceil(0.5 * scale / UPPER_PANEL_SPAN);
    add_uniform(br, 0.5, 1, upper < UPPER_PANELS ? std::max(1, static_cast<int>(upper)) : UPPER_PANELS);
    return sorted_panels(br, 1);
}

// Under the fixed onset (and one too narrow to tell from it): N(tau) +
// integral over [0, b] of F, s = b x. tau is the last variable; the range is
// cut where the integrand has decayed (its end then does not move with tau).
template <class S>
S integrate_fixed_onset(const tElements& e, const tRaceSum& r, double tau, double nu_lo) {
    const tQEL& q = e.q;
    const tRule& gl = rule();
    const int d = e.d;
    const int n = q.n_x;
    S Nt, Ft;
    integrands(e, r, tau, 1.0, Nt, Ft);
    S total = Nt;
    const double cut = nu_lo > 0 ? (n + DECAY_REACH) / nu_lo : tau;
    const bool cut_short = cut < tau;
    // The end of the range b, and db/dtau.
    const double b = cut_short ? cut : tau, b_t = cut_short ? 0.0 : 1.0;
    S jacobian = constant_of<S>(d, b);
    if constexpr (!is_value<S>) jacobian.g[n] = b_t;
    const std::vector<double> br = fixed_onset_panels(b * race_rate_sum(q, r));
    for (std::size_t k = 0; k + 1 < br.size(); ++k) {
        qel::check_stop();  // a panel of a large display's derivatives can take milliseconds
        const double c = 0.5 * (br[k] + br[k + 1]), h = 0.5 * (br[k + 1] - br[k]);
        for (int i = 0; i < GL_NODES; ++i) {
            const double x = c + h * gl.x[i];
            S Ns, Fs;
            integrands(e, r, x * b, x * b_t, Ns, Fs);
            total = total + (h * gl.w[i]) * (jacobian * Fs);
        }
    }
    return total;
}

// The panels of the Gaussian onset on [0, hi]: graded towards 0 for the rate
// sum nu, and uniform across each place where the onset density or its tilt
// by the unfinished elements (rate sums nu_lo to nu_hi) peaks.
std::vector<double> gaussian_onset_panels(double hi, double nu, double tau, double sigma, double nu_lo,
                                          double nu_hi) {
    std::vector<double> br = graded_breaks(hi, nu);
    const double centres[3] = {tau, tau - nu_lo * sigma * sigma, tau - nu_hi * sigma * sigma};
    const int per_side = static_cast<int>(GAUSSIAN_REACH / GAUSSIAN_PANEL);
    for (int i = 0; i < 3; ++i) {
        const double c = centres[i];
        // A peak within a panel of one already covered adds nothing.
        bool covered = false;
        for (int j = 0; j < i; ++j) covered = covered || std::fabs(c - centres[j]) < GAUSSIAN_PANEL * sigma;
        if (!covered && c + GAUSSIAN_REACH * sigma > 0 && c - GAUSSIAN_REACH * sigma < hi)
            add_uniform(br, c - GAUSSIAN_REACH * sigma, c + GAUSSIAN_REACH * sigma, 2 * per_side);
    }
    return sorted_panels(br, hi);
}

// The weights of N(s) and F(s) under the Gaussian onset at y = (s - tau) /
// sigma: the density dens of u at s and the tail P(u > s), as functions of
// tau (jet variable n).
template <class S>
void onset_weights(int d, int n, double y, double sigma, double dens, double tail, S& wd, S& wt) {
    if constexpr (is_value<S>) {
        (void)d;
        (void)n;
        (void)y;
        (void)sigma;
        wd = dens;
        wt = tail;
    } else {
        wd = constant_of<S>(d, dens);
        set_tau_derivatives(wd, n, y / sigma * dens, (y * y - 1) / (sigma * sigma) * dens);
        wt = constant_of<S>(d, tail);
        set_tau_derivatives(wt, n, dens, y / sigma * dens);
    }
}

// Under the Gaussian onset: s > 0 against the density of u and P(u > s),
// both functions of tau alone.
template <class S>
S integrate_gaussian_onset(const tElements& e, const tRaceSum& r, double tau, double nu_lo, double nu_hi) {
    const tQEL& q = e.q;
    const tRule& gl = rule();
    const int d = e.d;
    const int n = q.n_x;
    S total = constant_of<S>(d, 0.0);
    const double sigma = q.sigma_t0;
    const double hi = std::max(tau, 0.0) + (GAUSSIAN_REACH + std::sqrt(double(n))) * sigma;
    if (!(hi > 0)) return total;
    const std::vector<double> br = gaussian_onset_panels(hi, race_rate_sum(q, r), tau, sigma, nu_lo, nu_hi);
    for (std::size_t k = 0; k + 1 < br.size(); ++k) {
        qel::check_stop();  // a panel of a large display's derivatives can take milliseconds
        const double c = 0.5 * (br[k] + br[k + 1]), h = 0.5 * (br[k + 1] - br[k]);
        if (!(h > 0)) continue;
        for (int i = 0; i < GL_NODES; ++i) {
            const double s = c + h * gl.x[i];
            const double y = (s - tau) / sigma;
            const double dens = INV_SQRT_2PI * std::exp(-0.5 * y * y) / sigma;
            const double tail = 0.5 * std::erfc(y * SQRT_HALF);
            S Ns, Fs;
            integrands(e, r, s, 0.0, Ns, Fs);
            S wd, wt;
            onset_weights(d, n, y, sigma, dens, tail, wd, wt);
            total = total + (h * gl.w[i]) * (Ns * wd + Fs * wt);
        }
    }
    return total;
}

template <class S>
S integrate(const tElements& e, const tRaceSum& r, double tau) {
    const tQEL& q = e.q;
    double nu_lo, nu_hi;
    decay_rates(q, r, nu_lo, nu_hi);
    if (q.t0_mode == 1 || (tau > 0 && q.sigma_t0 < NARROW_ONSET * tau))
        return integrate_fixed_onset<S>(e, r, tau, nu_lo);
    return integrate_gaussian_onset<S>(e, r, tau, nu_lo, nu_hi);
}

// The values of several race sums of the same lists in one integration,
// each as integrate<double> gives it (the same nodes, the same products and
// the same additions per sum).
void integrate_values(const tElements& e, const std::vector<tRaceSum>& rs, double tau, double* total) {
    const tQEL& q = e.q;
    const tRaceSum& r = rs[0];
    const tRule& gl = rule();
    const int n = q.n_x;
    const std::size_t m = rs.size();
    std::vector<double> Ns(m), Fs(m);
    double nu_lo, nu_hi;
    decay_rates(q, r, nu_lo, nu_hi);
    if (q.t0_mode == 1 || (tau > 0 && q.sigma_t0 < NARROW_ONSET * tau)) {
        integrands_of_weights(e, rs, tau, Ns.data(), Fs.data());
        for (std::size_t j = 0; j < m; ++j) total[j] = Ns[j];
        const double cut = nu_lo > 0 ? (n + DECAY_REACH) / nu_lo : tau;
        const double b = cut < tau ? cut : tau;
        const double jacobian = b;
        const std::vector<double> br = fixed_onset_panels(b * race_rate_sum(q, r));
        for (std::size_t k = 0; k + 1 < br.size(); ++k) {
            const double c = 0.5 * (br[k] + br[k + 1]), h = 0.5 * (br[k + 1] - br[k]);
            for (int i = 0; i < GL_NODES; ++i) {
                const double x = c + h * gl.x[i];
                integrands_of_weights(e, rs, x * b, Ns.data(), Fs.data());
                for (std::size_t j = 0; j < m; ++j) total[j] = total[j] + (h * gl.w[i]) * (jacobian * Fs[j]);
            }
        }
        return;
    }
    for (std::size_t j = 0; j < m; ++j) total[j] = 0.0;
    const double sigma = q.sigma_t0;
    const double hi = std::max(tau, 0.0) + (GAUSSIAN_REACH + std::sqrt(double(n))) * sigma;
    if (!(hi > 0)) return;
    const std::vector<double> br = gaussian_onset_panels(hi, race_rate_sum(q, r), tau, sigma, nu_lo, nu_hi);
    for (std::size_t k = 0; k + 1 < br.size(); ++k) {
        qel::check_stop();  // a panel of a large display's derivatives can take milliseconds
        const double c = 0.5 * (br[k] + br[k + 1]), h = 0.5 * (br[k + 1] - br[k]);
        if (!(h > 0)) continue;
        for (int i = 0; i < GL_NODES; ++i) {
            const double s = c + h * gl.x[i];
            const double y = (s - tau) / sigma;
            const double dens = INV_SQRT_2PI * std::exp(-0.5 * y * y) / sigma;
            const double tail = 0.5 * std::erfc(y * SQRT_HALF);
            integrands_of_weights(e, rs, s, Ns.data(), Fs.data());
            for (std::size_t j = 0; j < m; ++j) total[j] = total[j] + (h * gl.w[i]) * (Ns[j] * dens + Fs[j] * tail);
        }
    }
}

}  // namespace

// The integration range reaches tens of onset deviations beyond tau.
constexpr double MAX_ONSET_SPREAD = 1e290;
// The onset density, of height 1 / (sigma sqrt(2 pi)), stays finite.
constexpr double MIN_ONSET_SPREAD = DBL_MIN;

bool race_integral_applies(const tQEL& q, double tau, bool derivatives) {
    if (derivatives && q.n_x > RACE_INTEGRAL_MAX_ELEMENTS) return false;
    if (!std::isfinite(tau)) return false;
    // Tens of onset deviations beyond tau stay finite.
    if (q.t0_mode == 2 && !(q.sigma_t0 >= MIN_ONSET_SPREAD && q.sigma_t0 < MAX_ONSET_SPREAD)) return false;
    if (q.t0_mode != 1 && q.t0_mode != 2) return false;
    for (int y = 0; y < q.n_x; ++y) {
        const double v = *q.v_x_i[y];
        if (!(v >= 0 && std::isfinite(v))) return false;
    }
    return true;
}

namespace {
std::atomic<unsigned long long> integrals_at_full_accuracy{0}, integrals_at_looser_accuracy{0};
}

tRaceIntegralsTaken race_integrals_taken() {
    tRaceIntegralsTaken t;
    t.full_accuracy = integrals_at_full_accuracy.load(std::memory_order_relaxed);
    t.looser_accuracy = integrals_at_looser_accuracy.load(std::memory_order_relaxed);
    return t;
}

bool take_race_integral(const tQEL& q, double tau, double sum, double magnitude, bool derivatives) {
    if (!cancels(sum, magnitude, q.cancellation_limit) || !race_integral_applies(q, tau, derivatives)) return false;
    auto& count = q.cancellation_limit > FULL_ACCURACY_CANCELLATION ? integrals_at_looser_accuracy
                                                                    : integrals_at_full_accuracy;
    count.fetch_add(1, std::memory_order_relaxed);
    return true;
}

double race_integral_value(const tQEL& q, const tRaceSum& r, double tau) {
    return integrate<double>(tElements{q, 0}, r, tau);
}

void race_integral_values(const tQEL& q, const std::vector<tRaceSum>& r, double tau, double* values) {
    if (!r.empty()) integrate_values(tElements{q, 0}, r, tau, values);
}

double race_integral_derivatives(tQEL& q, const tRaceSum& r, double tau) {
    const int n = q.n_x;
    const int d = n + 1;
    if (q.derivative_set == FIT_DERIVATIVES) {
        const tFitJet t = integrate<tFitJet>(tElements{q, d}, r, tau);
        const double unspecified = std::numeric_limits<double>::quiet_NaN();
        for (int i = 0; i < n; ++i) {
            q.d_v[i] = t.g[i];
            q.dd_v_t0[i] = unspecified;
            for (int j = i; j < n; ++j) q.dd_v_v[i + j * n] = unspecified;
        }
        q.d_t0 = -t.g[n];
        q.dd_t0_t0 = t.tt;
        return t.v;
    }
    const tJet t = integrate<tJet>(tElements{q, d}, r, tau);
    for (int i = 0; i < n; ++i) {
        q.d_v[i] = t.g[i];
        q.dd_v_t0[i] = -t.h[i * d + n];
        for (int j = i; j < n; ++j) q.dd_v_v[i + j * n] = t.h[i * d + j];
    }
    q.d_t0 = -t.g[n];
    q.dd_t0_t0 = t.h[n * d + n];
    return t.v;
}
