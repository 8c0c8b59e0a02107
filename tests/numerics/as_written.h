// The closed forms of the model core exactly as the design writes them,
// evaluated directly in double: the reference for results that must not
// change where these forms are accurate (moderate rate sums times processing
// times, moderate rate sums times onset spread).
#ifndef QEL_TESTS_AS_WRITTEN_H
#define QEL_TESTS_AS_WRITTEN_H

#include "constants.h"
#include "mpfr_reference.h"

#include <cmath>

namespace aswritten {

inline mpref::Forms forms(double nu, double tau, double s) {
    mpref::Forms f{};
    if (s == 0) {
        const double e = std::exp(-tau * nu);
        f.p0 = 1;
        f.e = e;
        f.e_nu = -tau * e;
        f.e_nunu = tau * tau * e;
        f.e_t = nu * e;
        f.e_tt = nu * nu * e;
        f.e_nut = (1 - tau * nu) * e;
        f.k1 = (1 - e) / nu;
        f.k1_nu = (tau * e - f.k1) / nu;
        f.k1_nunu = -tau * tau * e / nu - 2 * tau * e / (nu * nu) + 2 * f.k1 / (nu * nu);
        f.yes = tau > 0 ? 1 - std::exp(nu * (-tau)) : 0;
        f.no = tau > 0 ? std::exp(nu * (-tau)) : 1;
        f.psi = 0;
        return f;
    }
    const double psi = std::exp(-tau * tau / (2 * s * s)) / QEL_SQRT2PI;
    f.psi = psi;
    f.p0 = 0.5 * std::erfc(-tau / (s * QEL_SQRT2));
    f.e = 0.5 * std::exp(nu * 0.5 * nu * s * s - tau * nu) * std::erfc(-(tau / (s * QEL_SQRT2) - s * nu / QEL_SQRT2));
    f.e_nu = (nu * s * s - tau) * f.e - s * psi;
    f.e_nunu = s * s * f.e + (nu * s * s - tau) * f.e_nu;
    f.e_t = nu * f.e - psi / s;
    f.e_tt = nu * nu * f.e - nu * psi / s - tau * psi / (s * s * s);
    f.e_nut = f.e + nu * f.e_nu;
    f.k1 = (f.p0 - f.e) / nu;
    f.k1_nu = -(f.e_nu + f.k1) / nu;
    f.k1_nunu = -(f.e_nunu + 2 * f.k1_nu) / nu;
    const double g = tau / (s * QEL_SQRT2), h = nu * s / QEL_SQRT2;
    const double X = std::exp(0.5 * nu * nu * s * s - nu * tau);
    f.no = (0.5 * X) * std::erfc(h - g);
    f.yes = 0.5 * std::erfc(-g) - (0.5 * X) * std::erfc(h - g);
    return f;
}

}  // namespace aswritten

#endif
