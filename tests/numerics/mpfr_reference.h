// High-precision references for the closed forms of the model core, with
// MPFR (test-only). Every quantity is evaluated from its defining formula,
// with the exact constants sqrt 2 and sqrt(2 pi), at a precision chosen so
// that the cancellations of the formula (P0 - E over a small rate sum, the
// two terms of E_nu for a fast pool under a wide onset spread) lose nothing
// that reaches the double result. At nu = 0 the kernels are taken at their
// limits, the partial moments of the processing time.
#ifndef QEL_TESTS_MPFR_REFERENCE_H
#define QEL_TESTS_MPFR_REFERENCE_H

#include <mpfr.h>

#include <algorithm>
#include <cmath>

namespace mpref {

// A number at the current default precision (set by Precision).
class Mp {
public:
    Mp() { mpfr_init(x_); }
    Mp(double d) {  // NOLINT: implicit on purpose, for formulas
        mpfr_init(x_);
        mpfr_set_d(x_, d, MPFR_RNDN);
    }
    Mp(const Mp& o) {
        mpfr_init(x_);
        mpfr_set(x_, o.x_, MPFR_RNDN);
    }
    Mp& operator=(const Mp& o) {
        mpfr_set(x_, o.x_, MPFR_RNDN);
        return *this;
    }
    ~Mp() { mpfr_clear(x_); }
    mpfr_ptr get() { return x_; }
    mpfr_srcptr get() const { return x_; }
    double d() const { return mpfr_get_d(x_, MPFR_RNDN); }
    bool is_zero() const { return mpfr_zero_p(x_) != 0; }

private:
    mpfr_t x_;
};

#define MPREF_BINARY(op, fn)                          \
    inline Mp operator op(const Mp& a, const Mp& b) { \
        Mp r;                                         \
        fn(r.get(), a.get(), b.get(), MPFR_RNDN);     \
        return r;                                     \
    }
MPREF_BINARY(+, mpfr_add)
MPREF_BINARY(-, mpfr_sub)
MPREF_BINARY(*, mpfr_mul)
MPREF_BINARY(/, mpfr_div)
#undef MPREF_BINARY

inline Mp operator-(const Mp& a) {
    Mp r;
    mpfr_neg(r.get(), a.get(), MPFR_RNDN);
    return r;
}

#define MPREF_UNARY(name, fn)             \
    inline Mp name(const Mp& a) {         \
        Mp r;                             \
        fn(r.get(), a.get(), MPFR_RNDN);  \
        return r;                         \
    }
MPREF_UNARY(exp, mpfr_exp)
MPREF_UNARY(expm1, mpfr_expm1)
MPREF_UNARY(erfc, mpfr_erfc)
MPREF_UNARY(sqrt, mpfr_sqrt)
MPREF_UNARY(abs, mpfr_abs)
#undef MPREF_UNARY

inline Mp pi() {
    Mp r;
    mpfr_const_pi(r.get(), MPFR_RNDN);
    return r;
}

// Sets the default precision for the lifetime of the object.
class Precision {
public:
    explicit Precision(long bits) : old_(mpfr_get_default_prec()) { mpfr_set_default_prec(bits); }
    ~Precision() { mpfr_set_default_prec(old_); }

private:
    mpfr_prec_t old_;
};

// Bits for a rate sum nu against the processing-time scale m: three levels of
// division by nu m (K1_nunu) cost three times their binary logarithm.
inline long bits_for(double nu, double m) {
    long bits = 320;
    const double x = std::fabs(nu) * m;
    if (x > 0 && x < 1) bits += static_cast<long>(4 * -std::log2(x));
    return bits;
}

// Everything the code computes at one rate sum, in doubles.
struct Forms {
    double p0, e, e_nu, e_nunu, e_t, e_tt, e_nut;
    double k1, k1_nu, k1_nunu;
    double yes, no;  // F_yes_nu_tau, F_no_nu_tau
    double psi;      // normal density at tau / sigma (0 for the fixed onset)
    // Scales of the onset derivatives, |E| times the sum of the magnitudes of
    // the parts of a form of them that does not cancel (they cross 0, so a
    // relative error alone means nothing near their roots).
    double scale_t, scale_tt, scale_nut;
};

// Gaussian onset with deviation sigma > 0.
inline Forms gaussian(double nu_d, double tau_d, double sigma_d) {
    const double m = sigma_d * sigma_d / (sigma_d + std::fabs(tau_d));
    Precision prec(bits_for(nu_d, m));
    const Mp nu = nu_d, tau = tau_d, sigma = sigma_d, one = 1.0, two = 2.0;
    const Mp s2 = sqrt(two), s2pi = sqrt(two * pi()), spi = sqrt(pi());
    const Mp psi = exp(-(tau * tau) / (two * sigma * sigma)) / s2pi;
    const Mp p0 = erfc(-tau / (sigma * s2)) / two;
    const Mp g = tau / (sigma * s2), h = nu * sigma / s2, z = h - g;
    const Mp erfc_z = erfc(z);
    const Mp e = exp(nu * nu * sigma * sigma / two - tau * nu) * erfc_z / two;
    const Mp e_nu = (nu * sigma * sigma - tau) * e - sigma * psi;
    const Mp e_nunu = sigma * sigma * e + (nu * sigma * sigma - tau) * e_nu;
    const Mp e_t = nu * e - psi / sigma;
    const Mp e_tt = nu * nu * e - nu * psi / sigma - tau * psi / (sigma * sigma * sigma);
    const Mp e_nut = e + nu * e_nu;
    Mp k1, k1_nu, k1_nunu;
    if (nu.is_zero()) {
        // Partial moments M_k = E[u^k; u > 0] of u ~ N(tau, sigma^2).
        const Mp M0 = p0, M1 = tau * M0 + sigma * psi, M2 = tau * M1 + sigma * sigma * M0,
                 M3 = tau * M2 + two * sigma * sigma * M1;
        k1 = M1;
        k1_nu = -M2 / two;
        k1_nunu = M3 / Mp(3.0);
    } else {
        k1 = (p0 - e) / nu;
        k1_nu = -(e_nu + k1) / nu;
        k1_nunu = -(e_nunu + two * k1_nu) / nu;
    }
    // E_t = sqrt2 E (g - r1) / sigma, E_tt = 2E (g^2 - r1 (g + h)) / sigma^2,
    // E_nut = 2 r1 E (2 r2 - g), with r_k = i^k erfc(z) / i^(k-1) erfc(z).
    const Mp ierfc = exp(-z * z) / spi - z * erfc_z;
    const Mp i2erfc = (erfc_z - two * z * ierfc) / Mp(4.0);
    const Mp r1 = ierfc / erfc_z, r2 = i2erfc / ierfc;
    Forms f;
    f.p0 = p0.d();
    f.e = e.d();
    f.e_nu = e_nu.d();
    f.e_nunu = e_nunu.d();
    f.e_t = e_t.d();
    f.e_tt = e_tt.d();
    f.e_nut = e_nut.d();
    f.k1 = k1.d();
    f.k1_nu = k1_nu.d();
    f.k1_nunu = k1_nunu.d();
    f.no = e.d();
    f.yes = (p0 - e).d();
    f.psi = psi.d();
    f.scale_t = (s2 * e * (abs(g) + r1) / sigma).d();
    f.scale_tt = (two * e * (g * g + r1 * abs(g + h)) / (sigma * sigma)).d();
    f.scale_nut = (two * r1 * e * (two * r2 + abs(g))).d();
    return f;
}

// Onset fixed at 0 (the kernel forms hold for every tau; yes and no are
// those of a processing time max(tau, 0)).
inline Forms fixed(double nu_d, double tau_d) {
    Precision prec(bits_for(nu_d, std::fabs(tau_d)));
    const Mp nu = nu_d, tau = tau_d, two = 2.0;
    const Mp e = exp(-tau * nu);
    Forms f;
    f.p0 = 1;
    f.e = e.d();
    f.e_nu = (-tau * e).d();
    f.e_nunu = (tau * tau * e).d();
    f.e_t = (nu * e).d();
    f.e_tt = (nu * nu * e).d();
    f.e_nut = ((Mp(1.0) - tau * nu) * e).d();
    if (nu.is_zero()) {
        f.k1 = tau_d;
        f.k1_nu = (-tau * tau / two).d();
        f.k1_nunu = (tau * tau * tau / Mp(3.0)).d();
    } else {
        const Mp k1 = -expm1(-tau * nu) / nu;
        const Mp k1_nu = (tau * e - k1) / nu;
        f.k1 = k1.d();
        f.k1_nu = k1_nu.d();
        f.k1_nunu = (-tau * tau * e / nu - two * tau * e / (nu * nu) + two * k1 / (nu * nu)).d();
    }
    f.yes = tau_d > 0 ? (-expm1(-tau * nu)).d() : 0.0;
    f.no = tau_d > 0 ? e.d() : 1.0;
    f.psi = 0;
    f.scale_t = std::fabs(f.e_t);
    f.scale_tt = std::fabs(f.e_tt);
    f.scale_nut = ((Mp(1.0) + abs(tau * nu)) * e).d();  // (1 - tau nu) e vanishes at tau nu = 1
    return f;
}

inline Forms forms(double nu, double tau, double sigma) {
    return sigma == 0 ? fixed(nu, tau) : gaussian(nu, tau, sigma);
}

}  // namespace mpref

#endif
