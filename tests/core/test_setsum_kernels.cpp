// The two set-sum kernels: reference values in both onset modes, the sign and
// weight factor, which accumulator cells a mask lets a kernel touch, and every
// second derivative against a central difference of the first.
#include "tqel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Kernel {
    std::vector<double> v{0.01, 0.01, 0.01};
    tQEL q;
    Kernel(double sigma, double tau) : q(3, 1, 1, sigma) {
        for (int x = 0; x < 3; ++x) q.link_v_x_i(x, 0, &v[x]);
        q.tau = tau;
        q.weight = 1;
        q.zero_greek();
    }
    // All six accumulated quantities of one call, for one marked element.
    std::vector<double> call(bool core2, int size, double nu) {
        q.zero_greek();
        if (core2) q.setsum_core2(size, nu); else q.setsum_core(size, nu);
        return {q.greek_p, q.greek_d_v[0], q.greek_dd_v_v[0], q.greek_d_t0, q.greek_dd_t0_t0,
                q.greek_dd_v_t0[0]};
    }
};

TEST(SetsumKernels, ReferenceValues) {
    Kernel fixed(0, 50);
    auto k1 = fixed.call(false, 2, 0.03);
    EXPECT_NEAR(k1[0], 25.8956613284, 1e-9);
    EXPECT_NEAR(k1[3], -0.2231301601, 1e-10);
    fixed.q.weight = 0.7;
    auto odd = fixed.call(false, 3, 0.03);
    EXPECT_NEAR(odd[0], -0.7 * 25.8956613284, 1e-9);
    EXPECT_NEAR(odd[3], 0.7 * 0.2231301601, 1e-10);

    Kernel gauss(10, 50);
    auto e = gauss.call(true, 0, 0.03);
    EXPECT_NEAR(e[0], 0.2334000603, 1e-10);
    auto g1 = gauss.call(false, 0, 0.03);
    EXPECT_NEAR(g1[0], 25.5533217685, 1e-9);
    EXPECT_NEAR(g1[3], -0.2334000603, 1e-10);
}

TEST(SetsumKernels, MaskSelectsTheCellsAKernelTouches) {
    Kernel k(0, 50);
    k.q.mask[1] = 0;
    k.q.setsum_core(0, 0.04);
    const double d = k.q.greek_d_v[0];
    EXPECT_NE(d, 0.0);
    EXPECT_EQ(k.q.greek_d_v[2], d);
    EXPECT_EQ(k.q.greek_d_v[1], 0.0);
    const double h = k.q.greek_dd_v_v[0];
    for (int c = 0; c < 9; ++c) EXPECT_EQ(k.q.greek_dd_v_v[c], (c == 0 || c == 6 || c == 8) ? h : 0.0) << c;
    EXPECT_NE(k.q.greek_dd_v_t0[0], 0.0);
    EXPECT_EQ(k.q.greek_dd_v_t0[2], k.q.greek_dd_v_t0[0]);
    EXPECT_EQ(k.q.greek_dd_v_t0[1], 0.0);
}

// d/dnu, d2/dnu2, d/dt0, d2/dt0^2 and d2/dnu dt0 of each kernel against
// Richardson-extrapolated central differences; t0 is a shift of the onset, so
// the processing time is tau - t0.
TEST(SetsumKernels, DerivativesMatchCentralDifferences) {
    auto central = [](auto f, double x, double h) {
        double d1 = (f(x + h) - f(x - h)) / (2 * h);
        double d2 = (f(x + h / 2) - f(x - h / 2)) / h;
        return (4 * d2 - d1) / 3;
    };
    for (double sigma : {0.0, 10.0}) {
        for (double tau : {50.0, 5.0, -8.0}) {
            if (sigma == 0 && tau <= 0) continue;
            for (bool core2 : {false, true}) {
                for (double nu : {0.03, 0.4}) {
                    auto at = [&](double n, double t) { return Kernel(sigma, t).call(core2, 0, n); };
                    auto r = at(nu, tau);
                    const double hn = 1e-4 * nu, ht = 1e-3;
                    auto close = [&](double a, double b, const char* what) {
                        EXPECT_NEAR(a, b, 1e-7 * std::max({1.0, std::fabs(a), std::fabs(b)}))
                            << what << " sigma=" << sigma << " tau=" << tau << " core2=" << core2 << " nu=" << nu;
                    };
                    close(r[1], central([&](double n) { return at(n, tau)[0]; }, nu, hn), "d/dnu");
                    close(r[2], central([&](double n) { return at(n, tau)[1]; }, nu, hn), "d2/dnu2");
                    close(r[3], -central([&](double t) { return at(nu, t)[0]; }, tau, ht), "d/dt0");
                    close(r[4], -central([&](double t) { return at(nu, t)[3]; }, tau, ht), "d2/dt0^2");
                    close(r[5], central([&](double n) { return at(n, tau)[3]; }, nu, hn), "d2/dnu dt0");
                    close(r[5], -central([&](double t) { return at(nu, t)[1]; }, tau, ht), "d2/dt0 dnu");
                }
            }
        }
    }
}

}  // namespace
