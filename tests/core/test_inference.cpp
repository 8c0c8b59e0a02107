// The two inference operations: reference values, early returns and error
// codes, a two-element closed form from exponential races, and the sums over
// outcomes that a fixed onset makes exact.
#include "display.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Ints = std::vector<int>;
using Doubles = std::vector<double>;

// One model object serves every call on a display.
using qeltest::Display;

struct Ddist {
    double p;
    double notfull[2];  // (w_notfull, A)
    double full[2];     // (w_full, B)
};

Ddist ddist(Display& d, Ints R, Ints T, Ints D, double tau, Doubles K, int nDenc) {
    Ddist r{0, {-7, -7}, {-7, -7}};
    r.p = d.q.infer_XR_ddist(R.data(), static_cast<int>(R.size()), T.data(),
                             static_cast<int>(T.size()), D.data(), static_cast<int>(D.size()),
                             tau, K.data(), nDenc, r.notfull, r.full);
    EXPECT_EQ(d.q.depth, 0);
    return r;
}

struct Dpenc {
    double p, notfull, full;
};

Dpenc dpenc(Display& d, Ints R, Ints T, Ints D, double tau, Doubles K, int nDenc, int xd) {
    Dpenc r{0, -7, -7};
    r.p = d.q.infer_XR_dpenc_xd(R.data(), static_cast<int>(R.size()), T.data(),
                                static_cast<int>(T.size()), D.data(),
                                static_cast<int>(D.size()), tau, K.data(), nDenc, xd,
                                &r.notfull, &r.full);
    EXPECT_EQ(d.q.depth, 0);
    return r;
}

// Half a unit in the sixth significant digit.
double six_digits(double ref) {
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(ref))) - 5) + 1e-15;
}

const Doubles kRates = {0.03, 0.05, 0.02, 0.04, 0.01, 0.06};
const Doubles kCapacity = {0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97};

TEST(Inference, ReferenceValues) {
    struct Case {
        double sigma;
        double p, w_notfull, A, w_full, B;  // distractor sets
        double pe, pe_notfull, pe_full;      // distractor encoding, xd = 0
    };
    const std::vector<Case> cases = {
        {0, 0.0741278, 0.4, 0.0482261, 0.25, 0.219350, 0.0239196, 0.00527064, 0.0186490},
        {10, 0.0737506, 0.4, 0.0521537, 0.25, 0.211557, 0.0238799, 0.00587063, 0.0180093},
    };
    for (const Case& c : cases) {
        Display d(kRates, c.sigma);
        const Ddist r = ddist(d, {0, 1}, {0, 1, 2}, {3, 4, 5}, 40, kCapacity, 1);
        EXPECT_NEAR(r.p, c.p, six_digits(c.p)) << "sigma=" << c.sigma;
        EXPECT_NEAR(r.notfull[0], c.w_notfull, 1e-15);
        EXPECT_NEAR(r.notfull[1], c.A, six_digits(c.A)) << "sigma=" << c.sigma;
        EXPECT_NEAR(r.full[0], c.w_full, 1e-15);
        EXPECT_NEAR(r.full[1], c.B, six_digits(c.B)) << "sigma=" << c.sigma;
        EXPECT_EQ(d.q.callback_mode, 20);

        const Dpenc e = dpenc(d, {0, 1}, {0, 1, 2}, {3, 4, 5}, 40, kCapacity, 1, 0);
        EXPECT_NEAR(e.p, c.pe, six_digits(c.pe)) << "sigma=" << c.sigma;
        EXPECT_NEAR(e.notfull, c.pe_notfull, six_digits(c.pe_notfull)) << "sigma=" << c.sigma;
        EXPECT_NEAR(e.full, c.pe_full, six_digits(c.pe_full)) << "sigma=" << c.sigma;
        EXPECT_EQ(d.q.callback_mode, 22);
    }
}

TEST(Inference, DistractorSetEarlyReturnsZeroBothPairs) {
    struct Case {
        Ints R, T, D;
        double tau, sigma;
        int nDenc;
        double p;
    };
    const std::vector<Case> cases = {
        {{0, 1}, {0, 1, 2}, {}, 40, 0, 0, 1},  // no distractors, none stored
        {{0, 1}, {0, 1, 2}, {}, 40, 10, 2, 0},
        {{}, {0, 1, 2, 3, 4, 5}, {}, 40, 0, 0, 1},
        {{0}, {0, 1, 2}, {3, 4, 5}, 40, 0, 4, 0},  // more stored than listed
        {{0}, {0, 1, 2}, {3, 4, 5}, 0, 0, 0, 1},   // nothing processed
        {{0}, {0, 1, 2}, {3, 4, 5}, -2, 0, 0, 1},
        {{0}, {0, 1, 2}, {3, 4, 5}, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        Display d(kRates, c.sigma);
        const Ddist r = ddist(d, c.R, c.T, c.D, c.tau, kCapacity, c.nDenc);
        EXPECT_EQ(r.p, c.p) << "nD=" << c.D.size() << " nDenc=" << c.nDenc << " tau=" << c.tau;
        for (double o : {r.notfull[0], r.notfull[1], r.full[0], r.full[1]}) EXPECT_EQ(o, 0.0);
    }
    // A Gaussian onset runs the full computation for any tau; so does a tau
    // that is not a number under a fixed onset.
    Display g(kRates, 10);
    const Ddist r = ddist(g, {0}, {0, 1, 2}, {3, 4, 5}, -5, kCapacity, 1);
    EXPECT_GT(r.p, 0);
    EXPECT_EQ(r.notfull[0], 1 - kCapacity[2]);
    Display f(kRates, 0);
    const Ddist n = ddist(f, {}, {0, 1, 2}, {3, 4, 5}, std::numeric_limits<double>::quiet_NaN(),
                          kCapacity, 0);
    EXPECT_EQ(n.notfull[0], 1 - kCapacity[0]);
    EXPECT_EQ(n.notfull[1], 1.0);
    EXPECT_EQ(n.p, 1 - kCapacity[0]);
}

TEST(Inference, DistractorEncodingErrorCodesInOrder) {
    struct Case {
        Ints R, T, D;
        int nDenc, xd;
        double p;
    };
    const std::vector<Case> cases = {
        {{0}, {0, 1, 2}, {}, 0, 5, -1},         // no distractors, before the position test
        {{0}, {0, 1, 2}, {}, 7, 0, -1},
        {{0}, {0, 1, 2}, {3, 4, 5}, 4, 3, -2},  // too many stored, before the position test
        {{0}, {0, 1, 2}, {3, 4, 5}, 1, 3, -3},  // position outside D
        {{0}, {0, 1, 2}, {3, 4, 5}, 1, -1, -3},
        {{0}, {0, 1, 2}, {3, 4, 5}, -1, 0, -4},  // outside the model's domain
        {{-1}, {0, 1, 2}, {3, 4, 5}, 1, 0, -4},
        {{0}, {0, 1, 6}, {3, 4, 5}, 1, 0, -4},
        {{0, 1, 2, 3, 4, 5}, {0, 1, 2}, {3}, 0, 0, -4},  // no room for the fixed distractor
    };
    for (double sigma : {0.0, 10.0})
        for (const Case& c : cases) {
            Display d(kRates, sigma);
            const Dpenc r = dpenc(d, c.R, c.T, c.D, 40, kCapacity, c.nDenc, c.xd);
            EXPECT_EQ(r.p, c.p) << "nD=" << c.D.size() << " nDenc=" << c.nDenc << " xd=" << c.xd;
            EXPECT_EQ(r.notfull, -7.0);
            EXPECT_EQ(r.full, -7.0);
        }
    // Nothing processed under a fixed onset: 0, both outputs 0, even with no
    // distractor to be stored.
    for (int nDenc : {0, 1, 3})
        for (double tau : {0.0, -1.0}) {
            Display d(kRates, 0);
            const Dpenc r = dpenc(d, {0, 1}, {0, 1, 2}, {3, 4, 5}, tau, kCapacity, nDenc, 0);
            EXPECT_EQ(r.p, 0.0);
            EXPECT_EQ(r.notfull, 0.0);
            EXPECT_EQ(r.full, 0.0);
        }
}

TEST(Inference, DistractorSetsOutsideTheDomainAreRejected) {
    Display d(kRates, 0);
    EXPECT_EQ(ddist(d, {0}, {0, 1, 2}, {3, 4, 5}, 40, kCapacity, -1).p, -4);
    EXPECT_EQ(ddist(d, {0}, {0, 1, 2}, {3, -4, 5}, 40, kCapacity, 1).p, -4);
    EXPECT_EQ(ddist(d, {0, 1, 2, 3, 4}, {0, 1, 2}, {3, 4, 5}, 40, kCapacity, 2).p, -4);
}

// One target (rate a) and one distractor (rate b), fixed onset, by hand:
// finishing by t has probability 1 - e^{-vt}; a given one of the two finishes
// first, by t, with probability v/(a+b) (1 - e^{-(a+b)t}).
TEST(Inference, TwoElementClosedForm) {
    const double a = 0.04, b = 0.07, t = 30;
    const Doubles K = {0.1, 0.45, 0.8};
    const double ya = 1 - std::exp(-a * t), yb = 1 - std::exp(-b * t);
    const double first = (1 - std::exp(-(a + b) * t)) / (a + b);
    struct Case {
        Ints R;
        int nDenc;
        double A, B;
    };
    const std::vector<Case> cases = {
        {{}, 0, (1 - ya) * (1 - yb), 0},
        {{0}, 0, ya * (1 - yb), a * first},
        {{}, 1, (1 - ya) * yb, b * first},
        {{0}, 1, ya * yb, ya * yb},
    };
    Display d({a, b}, 0);
    for (const Case& c : cases) {
        const int N = static_cast<int>(c.R.size()) + c.nDenc;
        const double wn = 1 - K[N], wf = N > 0 ? K[N] - K[N - 1] : K[0];
        const Ddist r = ddist(d, c.R, {0}, {1}, t, K, c.nDenc);
        EXPECT_NEAR(r.notfull[1], c.A, 1e-14) << "nR=" << c.R.size() << " nDenc=" << c.nDenc;
        EXPECT_NEAR(r.full[1], c.B, 1e-14) << "nR=" << c.R.size() << " nDenc=" << c.nDenc;
        EXPECT_NEAR(r.notfull[0], wn, 1e-15);
        EXPECT_NEAR(r.full[0], wf, 1e-15);
        EXPECT_NEAR(r.p, wf * c.B + wn * c.A, 1e-14);

        const Dpenc e = dpenc(d, c.R, {0}, {1}, t, K, c.nDenc, 0);
        EXPECT_NEAR(e.notfull, wn * c.A, 1e-14) << "nR=" << c.R.size() << " nDenc=" << c.nDenc;
        EXPECT_NEAR(e.full, wf * c.B, 1e-14) << "nR=" << c.R.size() << " nDenc=" << c.nDenc;
    }
}

// Displays split into targets T and distractors D.
struct Split {
    Doubles v;
    Ints T, D;
};

const std::vector<Split> kSplits = {
    {{0.04, 0.07}, {0}, {1}},
    {{0.03, 0.09, 0.05}, {}, {0, 1, 2}},
    {{0.05, 0.02, 0.08, 0.03}, {2, 0}, {3, 1}},
    {{0.06, 0.01, 0.04, 0.09, 0.03}, {0, 1, 2}, {3, 4}},
    {kRates, {0, 1, 2}, {3, 4, 5}},
    {kRates, {5}, {0, 1, 2, 3, 4}},
};
const Doubles kCdf = {0.07, 0.2, 0.33, 0.5, 0.62, 0.8, 0.9};

double rel(double x) { return 1e-12 * std::max(1.0, std::fabs(x)); }

Ints subset_of(const Ints& T, unsigned bits) {
    Ints R;
    for (size_t k = 0; k < T.size(); ++k)
        if (bits & (1u << k)) R.push_back(T[k]);
    return R;
}

// Over every reported set R within T and every number of stored distractors
// the outcomes are disjoint and exhaustive, except a capacity of 0, which
// stores nothing and contributes nothing.
TEST(Inference, DistractorSetsSumOverAllOutcomes) {
    for (double tau : {15.0, 40.0})
        for (const Split& s : kSplits) {
            Display d(s.v, 0);
            const int nD = static_cast<int>(s.D.size());
            double total = 0;
            for (unsigned bits = 0; bits < (1u << s.T.size()); ++bits)
                for (int nDenc = 0; nDenc <= nD; ++nDenc)
                    total += ddist(d, subset_of(s.T, bits), s.T, s.D, tau, kCdf, nDenc).p;
            EXPECT_NEAR(total, 1 - kCdf[0], 1e-12) << "n=" << s.v.size() << " tau=" << tau;
        }
}

// Every set of nDenc stored distractors is counted once for each of its
// members. Under a fixed onset this holds for the whole result; the full-store
// terms agree in both onset modes. With no distractor stored the position is
// irrelevant and the two operations agree.
TEST(Inference, DistractorEncodingSumsOverPositions) {
    for (double sigma : {0.0, 10.0})
        for (const Split& s : kSplits) {
            Display d(s.v, sigma);
            const int nD = static_cast<int>(s.D.size());
            for (unsigned bits = 0; bits < (1u << s.T.size()); ++bits) {
                const Ints R = subset_of(s.T, bits);
                for (int nDenc = 0; nDenc <= nD; ++nDenc) {
                    const Ddist r = ddist(d, R, s.T, s.D, 40, kCdf, nDenc);
                    double p = 0, full = 0;
                    for (int xd = 0; xd < nD; ++xd) {
                        const Dpenc e = dpenc(d, R, s.T, s.D, 40, kCdf, nDenc, xd);
                        if (nDenc == 0 && sigma == 0) {
                            EXPECT_NEAR(e.p, r.p, rel(r.p));
                            EXPECT_NEAR(e.notfull, r.notfull[0] * r.notfull[1], rel(r.p));
                        }
                        if (nDenc == 0) {
                            EXPECT_NEAR(e.full, r.full[0] * r.full[1], rel(r.p));
                        }
                        p += e.p;
                        full += e.full;
                    }
                    if (nDenc == 0) continue;
                    const double want_full = nDenc * (r.full[0] * r.full[1]);
                    EXPECT_NEAR(full, want_full, rel(want_full))
                        << "n=" << s.v.size() << " nR=" << R.size() << " nDenc=" << nDenc;
                    if (sigma == 0) {
                        EXPECT_NEAR(p, nDenc * r.p, rel(r.p))
                            << "n=" << s.v.size() << " nR=" << R.size() << " nDenc=" << nDenc;
                    }
                }
            }
        }
}

// All rates 0: finite, the limit of tiny rates (the full-store terms take
// Fyes(d) / d at d = 0 as the expected processing time).
TEST(Inference, AllRatesZeroIsTheLimitOfTinyRates) {
    for (double sigma : {0.0, 10.0}) {
        Display zero({0, 0, 0, 0}, sigma), tiny({1e-9, 1e-9, 1e-9, 1e-9}, sigma);
        const double a = ddist(zero, {0}, {0, 1}, {2, 3}, 40, kCdf, 1).p;
        const double b = dpenc(zero, {0}, {0, 1}, {2, 3}, 40, kCdf, 1, 1).p;
        EXPECT_TRUE(std::isfinite(a));
        EXPECT_TRUE(std::isfinite(b));
        EXPECT_NEAR(a, ddist(tiny, {0}, {0, 1}, {2, 3}, 40, kCdf, 1).p, 1e-7);
        EXPECT_NEAR(b, dpenc(tiny, {0}, {0, 1}, {2, 3}, 40, kCdf, 1, 1).p, 1e-7);
    }
}

}  // namespace
