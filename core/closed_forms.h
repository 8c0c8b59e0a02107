// The closed forms of the model: every quantity of one rate sum nu (the sum
// of the rates of a pool of elements racing together) that the operations
// evaluate, under either onset model.
//
// The public face, one function per quantity, each taking the constants of
// the call (tOnsetConstants: onset mode, tau, sigma, built once per call):
//   kernel_pair      K1 and K2 of the set-sum kernels, every derivative
//   survival         the survival term E with its derivatives, and P0
//   finished_by_tau  P0 - E, for every tau
//   F_yes, F_no, F_yes_no, F_yes_over_nu
//                    the single-element onset functions
// and, in qel_closed_forms, the same kernels for one onset mode at a time,
// for the fast paths' loops over many rate sums (fixed_*, gaussian_*). The
// regimes behind them live in qel_closed_forms::detail.
//
// The survival term E(nu) = expected exp(-nu * (tau - t0)) over the onset t0,
// onsets at or after tau counting 0, with its derivatives in nu and in a
// shift t0 of the start of processing; and P0, the probability that
// processing has started by tau.
//
// The direct forms fail at two edges of the parameter space; there the same
// quantities are taken from forms that stay exact:
//
// - Small rate sums. K1 = (P0 - E) / nu and its nu-derivatives cancel as nu
//   goes to 0 (0/0 at nu = 0), although K1 tends to the expected processing
//   time. For the fixed onset they are power series in x = nu tau; for the
//   Gaussian onset, with u = tau - t0 ~ N(tau, sigma^2) the processing time,
//   E(nu) = sum_k (-nu)^k M_k / k! over the partial moments
//   M_k = E[u^k; u > 0] = k! (sigma sqrt 2)^k i^k erfc(y) / 2, y = -tau / (sigma sqrt 2),
//   so that K1 = sum_k (-nu)^k M_(k+1) / (k+1)!, and every derivative is a
//   series of the same moments.
// - Fast pools under a wide onset spread. E = exp(nu^2 sigma^2 / 2 - tau nu)
//   Phi(...) is an overflow times an underflow once nu sigma passes about 37,
//   and its nu-derivatives cancel catastrophically well before (E_nu is the
//   small difference of two terms of about sigma psi). With
//   z = nu sigma / sqrt 2 - tau / (sigma sqrt 2) and g = tau / (sigma sqrt 2),
//   E = exp(-g^2) r0(z) / sqrt(pi), and every derivative is E times a short
//   expression in the ratios r_k = i^k erfc(z) / i^(k-1) erfc(z), which the
//   backward recurrence r_(k-1) = 1 / (2z + 2k r_k) gives to full precision
//   with no cancellation.
// In between, the direct forms are kept as the model states them, except
// that for -3 <= z <= 2 the exponent of E is split as z^2 - g^2, so that E
// and psi share the rounding of exp(-g^2) and E is exp(-g^2) erfcx(z) / 2,
// erfcx (scaled_erfc.h) being one short polynomial.
#ifndef QEL_CORE_CLOSED_FORMS_H
#define QEL_CORE_CLOSED_FORMS_H

#include "constants.h"
#include "scaled_erfc.h"

#include <cmath>

// The survival term E with its derivatives in the rate sum nu and in the
// onset shift t0, and P0.
struct tSurvival {
    double p0, e, e_nu, e_nunu, e_t, e_tt, e_nut;
};

// A kernel term and its derivatives in the rate sum nu and in the onset
// shift t0: value, d/dnu, d2/dnu2, d/dt0, d2/dt0^2, d2/dnu dt0.
struct tKernelTerm {
    double f, f_nu, f_nunu, f_t, f_tt, f_nut;
};

// K1 and K2 of one rate sum, each with its derivatives.
struct tKernelPair {
    tKernelTerm k1, k2;
};

namespace qel_closed_forms {

// A Gaussian onset whose spread is too small for its cube (sigma below about
// 1e-103, where the density terms come out as 0/0): every term then takes
// the onset as fixed at 0.
inline bool onset_too_narrow(double sigma, double tau) { return sigma * sigma * sigma == 0 && tau != 0; }

namespace detail {

// Below |nu tau| of this the fixed-onset K1 and its nu-derivatives are taken
// from their power series; above it the direct forms lose at most a few
// units in the last place (1 - exp(-nu tau) does not cancel there).
constexpr double FIXED_SERIES_LIMIT = 0.7;
// Above z of this the Gaussian forms are evaluated through the ratios r_k;
// below it the direct forms cancel by at most a factor 1 + 2 z^2.
constexpr double SCALED_Z = 2;
// Terms of the partial-moment series at most; the regime test below keeps
// the series well inside it.
constexpr int MOMENT_TERMS = 64;
// Below z of this, or where exp(-g^2) is too small to carry E, E is taken
// from its exponent unsplit (see gaussian_direct_e).
constexpr double SPLIT_Z = -3;
constexpr double SPLIT_EXP_G2 = 1e-280;
// The single-element onset functions take the smaller of yes = 1 - exp(-x)
// and no = exp(-x) (x = nu tau) by its own transcendental and the larger as
// 1 minus it, which keeps both to their relative precision; they cross 1/2
// at x = ln 2, about this.
constexpr double YES_NO_CROSSING = 0.7;

// r[k] = i^k erfc(x) / i^(k-1) erfc(x) for k = 0 .. kmax (i^-1 erfc(x) being
// 2 exp(-x^2) / sqrt(pi)), for x > 0, by the backward recurrence started far
// enough out, from its own fixed point, that the start is forgotten to full
// precision at k <= 2.
inline void erfc_ratios(double x, int kmax, double* r) {
    int start = 10 + static_cast<int>(160 / (x * x) + 12 / x);
    if (start < kmax + 1) start = kmax + 1;
    double rk = 1 / (x + std::sqrt(x * x + 2.0 * (start + 1)));
    for (int k = start; k >= 1; --k) {
        rk = 1 / (2 * x + 2 * k * rk);
        if (k - 1 <= kmax) r[k - 1] = rk;
    }
}

// exp(-g^2) to a few units in the last place: g^2 is split into an exact
// square and a small remainder, whose exponential is its Taylor polynomial.
inline double exp_neg_square(double g) {
    if (!(std::fabs(g) < 30)) return std::exp(-g * g);
    const tSquareSplit sq = split_square(g);
    return std::exp(-sq.hi2) * (1 + expm1_of_remainder(-sq.d));
}

// The fixed-onset K1 = (1 - exp(-nu tau)) / nu with its nu-derivatives, as
// tau times power series in x = nu tau:
//   K1 = tau sum (-x)^k / (k+1)!,   K1_nu = -tau^2 sum (k+1) (-x)^k / (k+2)!,
//   K1_nunu = tau^3 sum (k+1)(k+2) (-x)^k / (k+3)!;
// at nu = 0: tau, -tau^2 / 2, tau^3 / 3. 18 terms reach full precision for
// |x| < FIXED_SERIES_LIMIT.
constexpr int FIXED_TERMS = 18;
struct tFixedSeries {
    double f[FIXED_TERMS], f_nu[FIXED_TERMS], f_nunu[FIXED_TERMS];
};
constexpr tFixedSeries make_fixed_series() {
    tFixedSeries c{};
    double fact = 1;  // (k+1)!
    for (int k = 0; k < FIXED_TERMS; ++k) {
        fact *= k + 1;
        c.f[k] = 1 / fact;
        c.f_nu[k] = (k + 1) / (fact * (k + 2));
        c.f_nunu[k] = (k + 1) / (fact * (k + 3));
    }
    return c;
}
inline constexpr tFixedSeries FIXED_SERIES = make_fixed_series();

inline void fixed_integral_series(double nu, double tau, double& f, double& f_nu, double& f_nunu) {
    const double mx = -nu * tau;
    double a = 0, b = 0, c = 0;
    for (int k = FIXED_TERMS - 1; k >= 0; --k) {
        a = a * mx + FIXED_SERIES.f[k];
        b = b * mx + FIXED_SERIES.f_nu[k];
        c = c * mx + FIXED_SERIES.f_nunu[k];
    }
    f = tau * a;
    f_nu = -tau * tau * b;
    f_nunu = tau * tau * tau * c;
}

// The partial moments of the processing time, c_n = i^n erfc(y), n = 0 ..
// MOMENT_TERMS + 3, each carried scaled by s^n: for y <= 1 by their forward
// recurrence c_n = (c_(n-2) - 2y c_(n-1)) / (2n), which is stable for y <= 0
// and loses little below y = 1 (s = 1 / (1 + 2|y|), so that nothing
// overflows for onsets narrow against tau); for y > 1, where the forward
// recurrence cancels, from the ratios of the backward one (s = 1).
struct tMoments {
    bool forward;
    double s;
    double c[MOMENT_TERMS + 4];
};

inline void partial_moments(double y, tMoments& m) {
    double* c = m.c;
    m.forward = y <= 1;
    m.s = 1;
    if (m.forward) {
        const double s = m.s = 1 / (1 + 2 * std::fabs(y));
        c[0] = std::erfc(y);
        double prev = QEL_TWO_OVER_SQRT_PI * std::exp(-y * y) / s;  // c_-1 / s
        for (int n = 1; n <= 3; ++n) {
            c[n] = (s * s * prev - 2 * y * s * c[n - 1]) / (2 * n);
            prev = c[n - 1];
        }
        for (int n = 1; n + 3 < MOMENT_TERMS + 3; ++n)
            c[n + 3] = (s * s * c[n + 1] - 2 * y * s * c[n + 2]) / (2 * (n + 3));
    } else {
        double r[MOMENT_TERMS + 4];
        erfc_ratios(y, MOMENT_TERMS + 3, r);
        c[0] = std::erfc(y);
        for (int n = 1; n < MOMENT_TERMS + 4; ++n) c[n] = c[n - 1] * r[n];
    }
}

}  // namespace detail
}  // namespace qel_closed_forms

// What the closed forms of one call share across its rate sums: they depend
// on the exposure tau and the onset spread sigma alone. Under the Gaussian
// onset: P0, exp(-g^2) (g = tau / (sigma sqrt 2)) and the onset density psi
// at tau, the regime bounds of the small-rate series, and, built on first
// use, exp(-g^2) split for the fast pools and the partial moments of the
// series. Built once by a call that evaluates many rate sums.
struct tOnsetConstants {
    int mode;  // 1: onset fixed at 0; otherwise the Gaussian onset
    double tau, sigma;
    // Gaussian onset only.
    double g, p0, exp_g2, psi;
    double sigma_r2;            // sigma / sqrt 2, with z = nu sigma_r2 - g
    double psi_s, tau_psi_s3;  // psi / sigma, tau psi / sigma^3
    bool narrow;                // sigma^3 underflows: the onset is fixed at 0
    double scale, series_limit; // the series is taken for |nu| scale < series_limit

    tOnsetConstants(int mode_, double tau_, double sigma_) : mode(mode_), tau(tau_), sigma(sigma_) {
        if (mode == 1) {
            g = p0 = exp_g2 = psi = sigma_r2 = psi_s = tau_psi_s3 = scale = series_limit = 0;
            narrow = false;
            return;
        }
        g = tau / (sigma * QEL_SQRT2);
        sigma_r2 = sigma / QEL_SQRT2;
        p0 = 0.5 * std::erfc(-g);
        // At tau = 0 the exponent and tau psi / sigma^3 are exactly 0, also
        // for a spread whose square underflows.
        exp_g2 = tau == 0 ? 1.0 : std::exp(-tau * tau / (2 * sigma * sigma));
        psi = exp_g2 / QEL_SQRT2PI;
        psi_s = psi / sigma;
        tau_psi_s3 = tau == 0 ? 0.0 : tau * psi / (sigma * sigma * sigma);
        // An onset spread too small for its cube (sigma below about 1e-103,
        // where the density terms come out as 0/0).
        narrow = qel_closed_forms::onset_too_narrow(sigma, tau);
        // Every other term then takes the onset at 0, so processing has
        // started by tau exactly when tau > 0 (also where tau is within a few
        // deviations of 0, since nothing can finish in so short a time).
        if (narrow) p0 = tau > 0 ? 1.0 : 0.0;
        // Small rate sums: nu times the scale of the processing time on
        // u > 0, about tau + sigma for tau >= 0 and sigma^2 / (sigma + |tau|)
        // for the onsets that mostly fall after tau. Far out on that side the
        // moments decay only geometrically, so the series is kept to smaller
        // nu. Where sigma^2 overflows, the scale is formed without it, so
        // that a rate sum of 0 still takes the series (not 0 times infinity).
        const double a = std::fabs(sigma);
        if (tau >= 0)
            scale = tau + a;
        else
            scale = a * a < HUGE_VAL ? a * a / (a - tau) : a * (a / (a - tau));
        series_limit = -g <= 1 ? 0.5 : 0.3;
    }

    // exp(-g^2) to a few units in the last place.
    double exp_g2_split() const {
        if (!have_split_) {
            split_ = qel_closed_forms::detail::exp_neg_square(g);
            have_split_ = true;
        }
        return split_;
    }
    const qel_closed_forms::detail::tMoments& moments() const {
        if (!have_moments_) {
            qel_closed_forms::detail::partial_moments(-g, moments_);
            have_moments_ = true;
        }
        return moments_;
    }

private:
    mutable bool have_split_ = false, have_moments_ = false;
    mutable double split_ = 0;
    mutable qel_closed_forms::detail::tMoments moments_;
};

namespace qel_closed_forms {
namespace detail {

// Onset fixed at 0: E = exp(-tau * nu), for every tau. Where E underflows
// to 0 so do its derivatives, also where tau^2 or nu^2 alone would overflow
// (a very long exposure, a very fast pool).
inline tSurvival fixed_survival(double nu, double tau) {
    const double e = std::exp(-tau * nu);
    if (e == 0) return tSurvival{1, 0, 0, 0, 0, 0, 0};
    return tSurvival{1, e, -tau * e, tau * tau * e, nu * e, nu * nu * e, (1 - tau * nu) * e};
}

// The fixed-onset K1 with its nu-derivatives, for every tau; e = exp(-tau nu).
inline void fixed_integral(double nu, double tau, double e, double& f, double& f_nu, double& f_nunu) {
    if (std::fabs(nu * tau) < FIXED_SERIES_LIMIT) {
        fixed_integral_series(nu, tau, f, f_nu, f_nunu);
    } else {
        const double inv = 1 / nu, inv2 = inv * inv;
        f = (1 - e) * inv;
        f_nu = (tau * e - f) * inv;
        // tau^2 e is 0 where e is, even when tau^2 overflows.
        const double tau2_e = e == 0 ? 0 : tau * tau * e;
        f_nunu = -tau2_e * inv - 2 * tau * e * inv2 + 2 * f * inv2;
    }
}

// Every closed form of the Gaussian onset at one rate sum: the survival term
// with its derivatives, K1 with its nu-derivatives, and F = P0 - E, the
// probability that processing has started and the race has finished by tau.
struct tGaussianForms {
    tSurvival s;
    double k1, k1_nu, k1_nunu;
    double finished;
};

// The partial-moment series around nu = 0, for a rate sum small against the
// processing times that carry the mass of the onset. Returns false if the
// series has not converged (the caller then takes the closed forms).
inline bool gaussian_series(double nu, const tOnsetConstants& onset, tGaussianForms& out) {
    const tMoments& m = onset.moments();
    const double* c = m.c;
    const double s = m.s;
    const double sigma = onset.sigma;

    // q^n c_(n+k) = qs^n (s^n c_(n+k)) / s^k with qs = q / s, q = -nu sigma sqrt 2.
    const double beta = sigma * QEL_SQRT2;
    const double qs = -nu * beta / s;
    double se = 0, sen = 0, senn = 0, sf = 0, sfn = 0, sfnn = 0;
    double qn = 1;
    bool converged = false;
    for (int n = 0; n < MOMENT_TERMS; ++n) {
        const double a1 = n + 1, a2 = (n + 1.0) * (n + 2.0);
        const double te = qn * c[n], ten = a1 * qn * c[n + 1], tenn = a2 * qn * c[n + 2];
        const double tf = qn * c[n + 1], tfn = a1 * qn * c[n + 2], tfnn = a2 * qn * c[n + 3];
        se += te;
        sen += ten;
        senn += tenn;
        sf += tf;
        sfn += tfn;
        sfnn += tfnn;
        qn *= qs;
        constexpr double tiny = 1e-17;
        if (n >= 1 && std::fabs(te) <= tiny * std::fabs(se) && std::fabs(ten) <= tiny * std::fabs(sen) &&
            std::fabs(tenn) <= tiny * std::fabs(senn) && std::fabs(tf) <= tiny * std::fabs(sf) &&
            std::fabs(tfn) <= tiny * std::fabs(sfn) && std::fabs(tfnn) <= tiny * std::fabs(sfnn)) {
            converged = true;
            break;
        }
    }
    if (!converged) return false;

    const double b1 = beta / s, b2 = b1 * b1, b3 = b2 * b1;
    tSurvival& v = out.s;
    v.e = 0.5 * se;
    v.e_nu = -0.5 * b1 * sen;
    v.e_nunu = 0.5 * b2 * senn;
    out.k1 = 0.5 * b1 * sf;
    out.k1_nu = -0.5 * b2 * sfn;
    out.k1_nunu = 0.5 * b3 * sfnn;
    out.finished = nu * out.k1;
    // The onset derivatives of E do not cancel here: nu E is small against
    // the onset density term.
    v.e_t = nu * v.e - onset.psi_s;
    v.e_tt = nu * nu * v.e - nu * onset.psi_s - onset.tau_psi_s3;
    v.e_nut = v.e + nu * v.e_nu;
    return true;
}

// K1 from the survival term, where P0 - E does not cancel.
inline void integral_from_survival(double nu, tGaussianForms& out) {
    const tSurvival& v = out.s;
    out.finished = v.p0 - v.e;
    const double inv = 1 / nu;
    out.k1 = out.finished * inv;
    out.k1_nu = -(v.e_nu + out.k1) * inv;
    out.k1_nunu = -(v.e_nunu + 2 * out.k1_nu) * inv;
}

// The regimes of the Gaussian onset at one rate sum, z = nu sigma_r2 - g
// (gaussian_z): an onset too narrow for its density terms (taken as fixed at
// 0), the small-rate series, and outside it the closed forms, through the
// ratios r_k (scaled) or directly. The three tests below are the only ones.
enum tGaussianRegime { GAUSSIAN_NARROW, GAUSSIAN_SERIES, GAUSSIAN_SCALED, GAUSSIAN_DIRECT };

inline bool in_series_range(double nu, const tOnsetConstants& onset) {
    return std::fabs(nu) * onset.scale < onset.series_limit;
}
inline tGaussianRegime closed_regime(double z) { return z > SCALED_Z ? GAUSSIAN_SCALED : GAUSSIAN_DIRECT; }
inline tGaussianRegime gaussian_regime(double nu, const tOnsetConstants& onset, double z) {
    if (onset.narrow) return GAUSSIAN_NARROW;
    if (in_series_range(nu, onset)) return GAUSSIAN_SERIES;
    return closed_regime(z);
}
// Whether the direct E takes its exponent split (see gaussian_direct_e).
inline bool split_exponent(const tOnsetConstants& onset, double z) {
    return (z >= 0) | ((z >= SPLIT_Z) & (onset.exp_g2 >= SPLIT_EXP_G2));
}

// E by its direct form, z <= 2. The exponent is split as z^2 - g^2,
// exp(nu^2 sigma^2 / 2 - tau nu) = exp(-g^2) exp(z^2), so that
// E = exp(-g^2) erfcx(z) / 2 with erfcx(z) = exp(z^2) erfc(z): one short
// polynomial a rate sum, and the differences of E and psi terms carry no
// independent rounding of exponents near g^2. For z below SPLIT_Z, or where
// exp(-g^2) is too small to carry E, E is taken from its exponent unsplit.
inline double gaussian_direct_e(double nu, const tOnsetConstants& onset, double z) {
    if (split_exponent(onset, z)) return 0.5 * onset.exp_g2 * scaled_erfc(z);
    const double sigma = onset.sigma;
    return 0.5 * std::exp(nu * 0.5 * nu * sigma * sigma - onset.tau * nu) * std::erfc(z);
}

// E through the ratios r_k, z > 2: exp(-g^2) r0(z) / sqrt(pi) =
// exp(-g^2) erfcx(z) / 2.
inline double gaussian_scaled_e(const tOnsetConstants& onset, double z) {
    return 0.5 * onset.exp_g2_split() * scaled_erfc(z);
}

// The derivatives of E by the direct forms, from E = v.e.
inline void direct_derivatives(double nu, const tOnsetConstants& onset, tSurvival& v) {
    const double tau = onset.tau, sigma = onset.sigma;
    v.e_nu = (nu * sigma * sigma - tau) * v.e - sigma * onset.psi;
    v.e_nunu = sigma * sigma * v.e + (nu * sigma * sigma - tau) * v.e_nu;
    v.e_t = nu * v.e - onset.psi_s;
    v.e_tt = nu * nu * v.e - nu * onset.psi_s - onset.tau_psi_s3;
    v.e_nut = v.e + nu * v.e_nu;
}

inline double gaussian_z(double nu, const tOnsetConstants& onset) { return -(onset.g - nu * onset.sigma_r2); }

inline tGaussianForms gaussian_forms(double nu, const tOnsetConstants& onset) {
    tGaussianForms out;
    tSurvival& v = out.s;
    const double tau = onset.tau, sigma = onset.sigma, g = onset.g;
    const double h = nu * onset.sigma_r2;
    const double z = -(g - h);
    v.p0 = onset.p0;

    const tGaussianRegime regime = gaussian_regime(nu, onset, z);
    if (regime == GAUSSIAN_NARROW) {
        // The onset is fixed at 0, and for tau < 0 it never passes before tau.
        if (tau < 0) {
            v = tSurvival{0, 0, 0, 0, 0, 0, 0};
            out.k1 = out.k1_nu = out.k1_nunu = out.finished = 0;
        } else {
            v = fixed_survival(nu, tau);
            fixed_integral(nu, tau, v.e, out.k1, out.k1_nu, out.k1_nunu);
            out.finished = -std::expm1(-tau * nu);
        }
        return out;
    }
    if (regime == GAUSSIAN_SERIES && gaussian_series(nu, onset, out)) return out;

    if (closed_regime(z) == GAUSSIAN_SCALED) {
        // E and its derivatives through the ratios r_k.
        double r[3];
        erfc_ratios(z, 2, r);
        const double e = gaussian_scaled_e(onset, z);
        v.e = e;
        v.e_nu = -e * (sigma * QEL_SQRT2) * r[1];
        // sigma r_k stays finite where sigma^2 alone would overflow.
        v.e_nunu = 4 * (sigma * r[1]) * (sigma * r[2]) * e;
        v.e_t = QEL_SQRT2 * e * (g - r[1]) / sigma;
        v.e_tt = 2 * e / (sigma * sigma) * (g * g - r[1] * (g + h));
        v.e_nut = 2 * r[1] * e * (2 * r[2] - g);
    } else {
        v.e = gaussian_direct_e(nu, onset, z);
        direct_derivatives(nu, onset, v);
    }
    integral_from_survival(nu, out);
    return out;
}

// Both kernels from one evaluation of the Gaussian forms: K2 = E, and K1's
// onset derivatives are those of -E in nu and t0 (d/dt0 of P0 - E is -E_t,
// P0 depending on t0 through the onset density).
inline tKernelPair kernel_pair_of(const tGaussianForms& g) {
    const tSurvival& s = g.s;
    return tKernelPair{tKernelTerm{g.k1, g.k1_nu, g.k1_nunu, -s.e, -s.e_t, -s.e_nu},
                       tKernelTerm{s.e, s.e_nu, s.e_nunu, s.e_t, s.e_tt, s.e_nut}};
}

}  // namespace detail

// ---- one onset mode at a time, for the fast paths' loops ----------------------

// The value of the fixed-onset K1 = (1 - e) / nu alone, for every tau, from
// e = exp(-tau nu) (read only where the series is not taken).
inline double fixed_integral_value(double nu, double tau, double e) {
    const double x = nu * tau;
    if (std::fabs(x) < detail::FIXED_SERIES_LIMIT) {
        double f, f_nu, f_nunu;
        detail::fixed_integral_series(nu, tau, f, f_nu, f_nunu);
        return f;
    }
    return (1 - e) * (1 / nu);
}

// The values of K1 and K2 = e alone under the fixed onset, from
// e = exp(-tau nu).
inline void fixed_values(double nu, double tau, double e, double& k1, double& k2) {
    k2 = e;
    k1 = fixed_integral_value(nu, tau, e);
}

// Both kernels under the fixed onset, from e = exp(-tau nu).
inline tKernelPair fixed_kernel_pair(double nu, double tau, double e) {
    tKernelPair p;
    // As fixed_survival: derivatives of an E that underflows are 0.
    p.k2 = e == 0 ? tKernelTerm{0, 0, 0, 0, 0, 0}
                  : tKernelTerm{e, -tau * e, tau * tau * e, nu * e, nu * nu * e, (1 - tau * nu) * e};
    detail::fixed_integral(nu, tau, e, p.k1.f, p.k1.f_nu, p.k1.f_nunu);
    p.k1.f_t = -e;
    p.k1.f_tt = -nu * e;
    p.k1.f_nut = tau * e;
    return p;
}

// Both kernels under the Gaussian onset.
inline tKernelPair gaussian_kernel_pair(double nu, const tOnsetConstants& onset) {
    return detail::kernel_pair_of(detail::gaussian_forms(nu, onset));
}

// The values of K1 and K2 = E alone under the Gaussian onset, as
// gaussian_kernel_pair gives them, without the derivatives.
inline void gaussian_values(double nu, const tOnsetConstants& onset, double& k1, double& e) {
    const double z = detail::gaussian_z(nu, onset);
    const detail::tGaussianRegime regime = detail::gaussian_regime(nu, onset, z);
    if (regime == detail::GAUSSIAN_DIRECT) {
        e = detail::gaussian_direct_e(nu, onset, z);
    } else if (regime == detail::GAUSSIAN_SCALED) {
        e = detail::gaussian_scaled_e(onset, z);
    } else {
        const detail::tGaussianForms f = detail::gaussian_forms(nu, onset);
        k1 = f.k1;
        e = f.s.e;
        return;
    }
    k1 = (onset.p0 - e) * (1 / nu);
}

// The common case of gaussian_values: outside the narrow and series regimes,
// in the direct one with the exponent split, where E = exp(-g^2) erfcx(z) / 2
// comes from the central table of erfcx and K1 = (P0 - E) / nu;
// z = nu sigma_r2 - g. Lets a caller evaluate several rate sums of this case
// side by side (the test has no branch).
static_assert(scaled_erfc_table::XLO <= detail::SPLIT_Z && scaled_erfc_table::XHI > detail::SCALED_Z,
              "the common case lies on the central table");
inline bool gaussian_common_case(double nu, const tOnsetConstants& onset, double z) {
    return !onset.narrow & !detail::in_series_range(nu, onset) & (detail::closed_regime(z) == detail::GAUSSIAN_DIRECT) &
           detail::split_exponent(onset, z);
}
inline double gaussian_common_e(const tOnsetConstants& onset, double z) {
    return 0.5 * onset.exp_g2 * detail::erfcx_central(z);
}
// gaussian_kernel_pair in the common case.
inline tKernelPair gaussian_common_kernel_pair(double nu, const tOnsetConstants& onset, double z) {
    detail::tGaussianForms out;
    out.s.p0 = onset.p0;
    out.s.e = gaussian_common_e(onset, z);
    detail::direct_derivatives(nu, onset, out.s);
    detail::integral_from_survival(nu, out);
    return detail::kernel_pair_of(out);
}

}  // namespace qel_closed_forms

// ---- the public face ----------------------------------------------------------

// K1(nu) = (P0 - E(nu)) / nu, the expected integral over the processing time
// of exp(-nu u) du (times the rate of an element outside the pool, the
// probability that it finishes first and in time; at nu = 0 the expected
// processing time), and K2(nu) = E(nu), the probability that processing has
// started by tau and no member of the pool has finished by then; both with
// every derivative, from one evaluation of the closed forms.
inline tKernelPair kernel_pair(const tOnsetConstants& onset, double nu) {
    return onset.mode == 1 ? qel_closed_forms::fixed_kernel_pair(nu, onset.tau, std::exp(-onset.tau * nu))
                           : qel_closed_forms::gaussian_kernel_pair(nu, onset);
}

// The survival term E(nu) with its derivatives, and P0. Under the fixed
// onset E = exp(-tau nu), for every tau; under the Gaussian onset
// E = exp(nu^2 sigma^2 / 2 - tau nu) * Phi((tau - nu sigma^2) / sigma).
inline tSurvival survival(const tOnsetConstants& onset, double nu) {
    return onset.mode == 1 ? qel_closed_forms::detail::fixed_survival(nu, onset.tau)
                           : qel_closed_forms::detail::gaussian_forms(nu, onset).s;
}

// P0 - E(nu), for every tau (the kernel forms): the probability that
// processing has started and a race of rate nu has finished by tau (nu times
// K1, exact also for small nu).
inline double finished_by_tau(const tOnsetConstants& onset, double nu) {
    return onset.mode == 1 ? -std::expm1(-onset.tau * nu)
                           : qel_closed_forms::detail::gaussian_forms(nu, onset).finished;
}

// The single-element onset functions of a race of rate nu: it has finished
// by tau (yes), or processing has started and it has not (no); a fixed onset
// at or after tau processes nothing (a tau that is not a number fails the
// test too).
inline double F_yes(const tOnsetConstants& onset, double nu) {
    if (onset.mode == 1 && !(onset.tau > 0)) return 0;
    return finished_by_tau(onset, nu);
}
inline double F_no(const tOnsetConstants& onset, double nu) {
    if (onset.mode == 1) return onset.tau > 0 ? std::exp(nu * (-onset.tau)) : 1;
    double k1, e;
    qel_closed_forms::gaussian_values(nu, onset, k1, e);
    return e;
}
// Both from one evaluation of the closed forms (one transcendental under the
// fixed onset: the complement of the smaller of the two is taken by
// subtraction, which keeps its relative precision).
inline void F_yes_no(const tOnsetConstants& onset, double nu, double& yes, double& no) {
    if (onset.mode == 1) {
        if (onset.tau > 0) {
            const double x = nu * onset.tau;
            if (x < qel_closed_forms::detail::YES_NO_CROSSING) {
                const double m = std::expm1(-x);
                yes = -m;
                no = 1 + m;
            } else {
                no = std::exp(-x);
                yes = 1 - no;
            }
        } else {
            yes = 0;
            no = 1;
        }
        return;
    }
    const qel_closed_forms::detail::tGaussianForms f = qel_closed_forms::detail::gaussian_forms(nu, onset);
    yes = f.finished;
    no = f.s.e;
}
// Fyes(nu) / nu for a rate sum nu, the full-store term of the inference
// operations: K1's value, but 0 under a fixed onset when tau <= 0 (nothing
// is processed), and finite at nu = 0 (the expected processing time).
inline double F_yes_over_nu(const tOnsetConstants& onset, double nu) {
    if (onset.mode == 1)
        return onset.tau > 0 ? qel_closed_forms::fixed_integral_value(nu, onset.tau, std::exp(-onset.tau * nu)) : 0;
    double k1, e;
    qel_closed_forms::gaussian_values(nu, onset, k1, e);
    return k1;
}

#endif
