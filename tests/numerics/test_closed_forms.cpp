// The closed forms of the kernels and the onset functions at their numerical
// limits, against MPFR evaluations of the same formulas: rate sums of 0, of
// 1e-300 and tiny ones, around the switches between the forms, and fast pools
// under a wide onset spread (nu sigma up to 1000), for tau of both signs;
// and, where the direct forms are accurate, the results they gave.
#include "as_written.h"
#include "mpfr_reference.h"
#include "closed_forms.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the code gives at one rate sum, in the layout of the reference.
mpref::Forms code_forms(double nu, double tau, double sigma) {
    const int mode = sigma == 0 ? 1 : 2;
    const tOnsetConstants onset(mode, tau, sigma);
    const tKernelTerm k1 = kernel_pair(onset, nu).k1;
    const tKernelTerm k2 = kernel_pair(onset, nu).k2;
    // K1's onset derivatives are those of the survival term with the sign
    // turned, and Fyes(nu)/nu is K1's value wherever processing can happen.
    EXPECT_EQ(k1.f_t, -k2.f);
    EXPECT_EQ(k1.f_tt, -k2.f_t);
    EXPECT_EQ(k1.f_nut, -k2.f_nu);
    const double over = F_yes_over_nu(onset, nu);
    if (mode == 2 || tau > 0) {
        EXPECT_EQ(over, k1.f);
    } else {
        EXPECT_EQ(over, 0.0);
    }
    tQEL q(1, 1, 1, sigma);
    mpref::Forms f{};
    f.p0 = mode == 1 ? 1 : survival(onset, nu).p0;
    f.e = k2.f;
    f.e_nu = k2.f_nu;
    f.e_nunu = k2.f_nunu;
    f.e_t = k2.f_t;
    f.e_tt = k2.f_tt;
    f.e_nut = k2.f_nut;
    f.k1 = k1.f;
    f.k1_nu = k1.f_nu;
    f.k1_nunu = k1.f_nunu;
    f.yes = q.F_yes_nu_tau(nu, tau);
    f.no = q.F_no_nu_tau(nu, tau);
    return f;
}

// Every quantity within tol of the reference, relative to its magnitude or,
// for the onset derivatives, which cross 0, to their scale.
void expect_forms(const mpref::Forms& got, const mpref::Forms& ref, double tol, const std::string& where) {
    struct Item {
        const char* name;
        double got, ref, scale;
    };
    const Item items[] = {
        {"P0", got.p0, ref.p0, 0},
        {"E", got.e, ref.e, 0},
        {"E_nu", got.e_nu, ref.e_nu, 0},
        {"E_nunu", got.e_nunu, ref.e_nunu, 0},
        {"E_t", got.e_t, ref.e_t, ref.scale_t},
        {"E_tt", got.e_tt, ref.e_tt, ref.scale_tt},
        {"E_nut", got.e_nut, ref.e_nut, ref.scale_nut},
        {"K1", got.k1, ref.k1, 0},
        {"K1_nu", got.k1_nu, ref.k1_nu, 0},
        {"K1_nunu", got.k1_nunu, ref.k1_nunu, 0},
        {"Fyes", got.yes, ref.yes, 0},
        {"Fno", got.no, ref.no, 0},
    };
    for (const Item& it : items) {
        EXPECT_TRUE(std::isfinite(it.got)) << where << " " << it.name << " = " << it.got;
        const double bound = tol * std::max(std::fabs(it.ref), it.scale);
        EXPECT_LE(std::fabs(it.got - it.ref), bound)
            << where << " " << it.name << ": " << it.got << " vs " << it.ref << " (relative "
            << std::fabs(it.got - it.ref) / std::max(std::fabs(it.ref), it.scale) << ")";
    }
}

std::string at(double nu, double tau, double sigma) {
    std::ostringstream s;
    s.precision(17);
    s << "nu=" << nu << " tau=" << tau << " sigma=" << sigma;
    return s.str();
}

// Rate sums times the onset spread: 0, the smallest, tiny ones and a roundoff
// residue below 0, ordinary ones, and fast pools far past the overflow of
// the direct form (about 37).
const std::vector<double> kNuSigma = {0,   1e-300, -1e-15, 1e-12, 1e-8, 1e-5, 1e-3, 0.05, 0.3, 1,
                                      2.5, 10,     25,     30,    35,   37,   40,   100,  200,  1000};

// tau / sigma of both signs; -sqrt 2 is where the moments change their
// recurrence, taken just on either side. Far out on the side tau > 0 the
// direct E and psi carry independent rounding of exponents near g^2, which
// the difference E_nu = (nu sigma^2 - tau) E - sigma psi magnifies.
const std::vector<double> kTauOverSigma = {30, 20, 5, 1.3, 0.3, 0, -0.5, -1.4142135623, -1.4142135624,
                                           -2, -5, -30};

TEST(ClosedForms, GaussianOnsetAgainstHighPrecision) {
    for (double sigma : {10.0, 0.5}) {
        for (double ts : kTauOverSigma) {
            const double tau = ts * sigma;
            std::vector<double> nus;
            for (double ns : kNuSigma) nus.push_back(ns / sigma);
            // Either side of the switches between the forms: the moment series
            // below nu m = 0.5 (0.3 where tau < -sqrt2 sigma), m the scale of
            // the processing time; the scaled forms above z = 2.
            const double m = tau >= 0 ? tau + sigma : sigma * sigma / (sigma - tau);
            const double t_switch = ts >= -std::sqrt(2.0) ? 0.5 : 0.3;
            const double h_switch = 2 + tau / (sigma * std::sqrt(2.0));
            for (double side : {1 - 1e-9, 1 + 1e-9}) {
                nus.push_back(side * t_switch / m);
                if (h_switch > 0) nus.push_back(side * h_switch * std::sqrt(2.0) / sigma);
            }
            for (double nu : nus)
                expect_forms(code_forms(nu, tau, sigma), mpref::gaussian(nu, tau, sigma), 1e-12,
                             at(nu, tau, sigma));
        }
    }
}

TEST(ClosedForms, FixedOnsetAgainstHighPrecision) {
    // nu tau from 0 up, across the switch to the series at 0.7; the kernel
    // forms hold for tau <= 0 too.
    const std::vector<double> xs = {0,   1e-300, -1e-15, 1e-12, 1e-8,          1e-5, 1e-3, 0.1,
                                    0.5, 0.7 * (1 - 1e-9), 0.7 * (1 + 1e-9), 1, 5, 30, 700};
    for (double tau : {50.0, 1.0, 1e-3, -5.0}) {
        for (double x : xs) {
            // exp(-tau nu) itself overflows far out on the side tau < 0,
            // which the operations never reach.
            if (tau < 0 && x > 30) continue;
            const double nu = x / std::fabs(tau);
            expect_forms(code_forms(nu, tau, 0), mpref::fixed(nu, tau), 1e-12, at(nu, tau, 0));
        }
    }
}

// An onset spread vanishing against tau (down to a subnormal sigma, where
// tau / sigma overflows) is the fixed onset for tau > 0; for tau < 0 the
// onset never passes and every term is 0.
TEST(ClosedForms, OnsetSpreadVanishingAgainstTau) {
    for (double sigma : {1e-120, 1e-300, 1e-310}) {
        for (double nu : {0.0, 1e-5, 0.03}) {
            expect_forms(code_forms(nu, 50, sigma), mpref::fixed(nu, 50), 1e-12, at(nu, 50, sigma));
            const mpref::Forms late = code_forms(nu, -50, sigma);
            for (double v : {late.p0, late.e, late.e_nu, late.e_nunu, late.e_t, late.e_tt, late.e_nut, late.k1,
                             late.k1_nu, late.k1_nunu, late.yes, late.no})
                EXPECT_EQ(v, 0.0) << at(nu, -50, sigma);
        }
    }
}

// A rate, tau or sigma that is not a number must not come out as a number.
TEST(ClosedForms, NotANumberStaysNotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double nu, tau, sigma;
    };
    const Case cases[] = {{nan, 50, 0}, {0.03, nan, 0}, {nan, 50, 10}, {0.03, nan, 10}, {0.03, 50, nan},
                          {nan, -50, 10}};
    for (const Case& c : cases) {
        const int mode = c.sigma == 0 ? 1 : 2;
        const tOnsetConstants onset(mode, c.tau, c.sigma);
        for (const tKernelTerm& k : {kernel_pair(onset, c.nu).k1, kernel_pair(onset, c.nu).k2}) {
            for (double v : {k.f, k.f_nu, k.f_nunu, k.f_t, k.f_tt, k.f_nut})
                EXPECT_TRUE(std::isnan(v)) << at(c.nu, c.tau, c.sigma);
        }
        if (mode == 2 || c.tau > 0) {
            EXPECT_TRUE(std::isnan(F_yes_over_nu(onset, c.nu))) << at(c.nu, c.tau, c.sigma);
        }
    }
}

// Where the direct forms are accurate (rate sums neither small against the
// processing time nor large against the onset spread), the results stay
// what they were.
TEST(ClosedForms, UnchangedWhereTheDirectFormsAreAccurate) {
    for (double sigma : {0.0, 3.0, 10.0}) {
        for (double tau : {100.0, 50.0, 20.0, 5.0, -3.0}) {
            if (sigma == 0 && tau <= 0) continue;
            for (double nu : {0.02, 0.05, 0.1, 0.2}) {
                const double m = sigma == 0 ? tau : tau >= 0 ? tau + sigma : sigma * sigma / (sigma - tau);
                if (nu * m < 0.8 || nu * sigma > 2.5) continue;
                mpref::Forms ref = aswritten::forms(nu, tau, sigma);
                const mpref::Forms exact = mpref::forms(nu, tau, sigma);
                ref.scale_t = exact.scale_t;
                ref.scale_tt = exact.scale_tt;
                ref.scale_nut = exact.scale_nut;
                expect_forms(code_forms(nu, tau, sigma), ref, 1e-13, at(nu, tau, sigma));
            }
        }
    }
}

}  // namespace
