// The five operations at the edges of the parameter space: rates of exactly
// 0 (some, and all), and fast elements under a wide onset spread (nu sigma up
// to 200). Two-element displays against their closed forms in the pool
// kernels, evaluated with MPFR (and, in the ordinary range, with the direct
// forms as written, which must give the same results); larger displays
// against the limit of tiny rates, against central differences, and against
// whole-report probabilities that add up to 1.
#include "as_written.h"
#include "derivative_check.h"
#include "mpfr_reference.h"
#include "model_results.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Ints = std::vector<int>;
using Doubles = std::vector<double>;
using qeltest::Derivatives;

// ---- the operations, each on a fresh model object --------------------------------------------

struct Model {
    Doubles v;
    tQEL q;
    Model(const Doubles& rates, double sigma) : v(rates), q(static_cast<int>(rates.size()), 1, 1, sigma) {
        for (size_t x = 0; x < v.size(); ++x) q.link_v_x_i(static_cast<int>(x), 0, &v[x]);
    }
    Derivatives read(double p) { return qeltest::results_of(q, p); }
};

// Which code computes: the reference operations, or the fast paths the
// plug-ins run (with every derivative).
enum class Path { AsWritten, Fast };
const Path kPaths[] = {Path::AsWritten, Path::Fast};
std::string name_of(Path p) { return p == Path::Fast ? " [fast path]" : " [reference]"; }
// The current path of the tests below.
Path g_path = Path::AsWritten;

Derivatives encode(const Doubles& v, double tau, double sigma, Doubles K, int x) {
    Model m(v, sigma);
    if (g_path == Path::Fast) return m.read(m.q.prob_x_tau_I_fast(x, tau, K.data(), true));
    return m.read(m.q.prob_x_tau_I(x, tau, K.data()));
}

Derivatives whole(const Doubles& v, double tau, double sigma, Doubles K, Ints R) {
    Model m(v, sigma);
    const int nR = static_cast<int>(R.size());
    if (g_path == Path::Fast) return m.read(m.q.prob_WR_tau_I_fast(R.data(), nR, tau, K.data(), true));
    return m.read(m.q.prob_WR_tau_I(R.data(), nR, tau, K.data()));
}

Derivatives partial(const Doubles& v, double tau, double sigma, Doubles K, Ints R, Ints T, Ints D) {
    Model m(v, sigma);
    const int nR = static_cast<int>(R.size()), nT = static_cast<int>(T.size()), nD = static_cast<int>(D.size());
    if (g_path == Path::Fast)
        return m.read(m.q.prob_PR_tau_I_f1xf2_fast(R.data(), nR, T.data(), nT, D.data(), nD, tau, K.data(), true));
    return m.read(m.q.prob_PR_tau_I_f1xf2(R.data(), nR, T.data(), nT, D.data(), nD, tau, K.data()));
}

// Result and the two capacity terms (weight, term) of an inference.
struct Inference {
    double p, w_notfull, notfull, w_full, full;
};

Inference ddist(const Doubles& v, double tau, double sigma, Doubles K, Ints R, Ints T, Ints D, int nDenc) {
    Model m(v, sigma);
    double nf[2], f[2];
    const int nR = static_cast<int>(R.size()), nT = static_cast<int>(T.size()), nD = static_cast<int>(D.size());
    const double p =
        g_path == Path::Fast
            ? m.q.infer_XR_ddist_fast(R.data(), nR, T.data(), nT, D.data(), nD, tau, K.data(), nDenc, nf, f)
            : m.q.infer_XR_ddist(R.data(), nR, T.data(), nT, D.data(), nD, tau, K.data(), nDenc, nf, f);
    return {p, nf[0], nf[1], f[0], f[1]};
}

// Here the terms come weighted: notfull and full are w_notfull A and w_full B.
Inference dpenc(const Doubles& v, double tau, double sigma, Doubles K, Ints R, Ints T, Ints D, int nDenc,
                int xd) {
    Model m(v, sigma);
    double nf = 0, f = 0;
    const int nR = static_cast<int>(R.size()), nT = static_cast<int>(T.size()), nD = static_cast<int>(D.size());
    const double p =
        g_path == Path::Fast
            ? m.q.infer_XR_dpenc_xd_fast(R.data(), nR, T.data(), nT, D.data(), nD, tau, K.data(), nDenc, xd, &nf, &f)
            : m.q.infer_XR_dpenc_xd(R.data(), nR, T.data(), nT, D.data(), nD, tau, K.data(), nDenc, xd, &nf, &f);
    return {p, 1, nf, 1, f};
}

// ---- closed forms of two-element displays -----------------------------------------------------
//
// A probability with all its derivatives, in the layout p | d_v | dd_v_v (full
// square) | d_t0 | dd_t0_t0 | dd_v_t0, carried together with the sum of the
// magnitudes of the terms that make up each entry (the scale of the rounding
// error of any way of summing them).
struct Jet {
    size_t n;
    Doubles val, mag;
    explicit Jet(size_t n_) : n(n_), val(1 + n_ + n_ * n_ + 2 + n_, 0), mag(val.size(), 0) {}
    size_t G(size_t i) const { return 1 + i; }
    size_t H(size_t i, size_t j) const { return 1 + n + i + j * n; }
    size_t T() const { return 1 + n + n * n; }
    size_t TT() const { return T() + 1; }
    size_t VT(size_t i) const { return TT() + 1 + i; }
};

Jet operator+(Jet a, const Jet& b) {
    for (size_t k = 0; k < a.val.size(); ++k) {
        a.val[k] += b.val[k];
        a.mag[k] += b.mag[k];
    }
    return a;
}
Jet operator*(double c, Jet a) {
    for (size_t k = 0; k < a.val.size(); ++k) {
        a.val[k] *= c;
        a.mag[k] *= std::fabs(c);
    }
    return a;
}
Jet operator-(const Jet& a, const Jet& b) { return a + (-1.0) * b; }

// v_k times a term, by the product rule.
Jet rate_times(const Doubles& v, size_t k, const Jet& a) {
    Jet r(a.n);
    const double vk = v[k];
    auto set = [&](size_t c, double value, double mag) {
        r.val[c] = value;
        r.mag[c] = mag;
    };
    set(0, vk * a.val[0], std::fabs(vk) * a.mag[0]);
    for (size_t i = 0; i < a.n; ++i) {
        const double di = i == k ? 1 : 0;
        set(a.G(i), vk * a.val[a.G(i)] + di * a.val[0], std::fabs(vk) * a.mag[a.G(i)] + di * a.mag[0]);
        set(a.VT(i), vk * a.val[a.VT(i)] + di * a.val[a.T()], std::fabs(vk) * a.mag[a.VT(i)] + di * a.mag[a.T()]);
        for (size_t j = 0; j < a.n; ++j) {
            const double dj = j == k ? 1 : 0;
            set(a.H(i, j), vk * a.val[a.H(i, j)] + di * a.val[a.G(j)] + dj * a.val[a.G(i)],
                std::fabs(vk) * a.mag[a.H(i, j)] + di * a.mag[a.G(j)] + dj * a.mag[a.G(i)]);
        }
    }
    set(a.T(), vk * a.val[a.T()], std::fabs(vk) * a.mag[a.T()]);
    set(a.TT(), vk * a.val[a.TT()], std::fabs(vk) * a.mag[a.TT()]);
    return r;
}

// Where the pool-kernel values come from: the MPFR references or the direct
// forms as written.
struct Source {
    double tau, sigma;
    bool exact;
    mpref::Forms at(double nu) const {
        return exact ? mpref::forms(nu, tau, sigma) : aswritten::forms(nu, tau, sigma);
    }
};

enum class Kind { K1, K2, Finished };

// One kernel of the pool (a set of elements), with its derivatives given to
// the pool's members; Finished is P0 - E of a single element.
Jet kernel(const Source& s, const Doubles& v, const Ints& pool, Kind kind) {
    double nu = 0;
    for (int i : pool) nu += v[i];
    const mpref::Forms f = s.at(nu);
    double p, d, dd, t, tt, vt;
    switch (kind) {
        case Kind::K1: p = f.k1, d = f.k1_nu, dd = f.k1_nunu, t = -f.e, tt = -f.e_t, vt = -f.e_nu; break;
        case Kind::K2: p = f.e, d = f.e_nu, dd = f.e_nunu, t = f.e_t, tt = f.e_tt, vt = f.e_nut; break;
        default: p = f.yes, d = -f.e_nu, dd = -f.e_nunu, t = -nu * f.e, tt = -nu * f.e_t, vt = -f.e_nut;
    }
    Jet j(v.size());
    auto set = [&](size_t c, double value) {
        j.val[c] = value;
        j.mag[c] = std::fabs(value);
    };
    set(0, p);
    set(j.T(), t);
    set(j.TT(), tt);
    for (int a : pool) {
        set(j.G(a), d);
        set(j.VT(a), vt);
        for (int b : pool) set(j.H(a, b), dd);
    }
    return j;
}

Jet constant(size_t n, double c) {
    Jet j(n);
    j.val[0] = c;
    j.mag[0] = std::fabs(c);
    return j;
}

// The onset falls after the end of the exposure (Gaussian onset only).
Jet late_onset(const Source& s, size_t n) {
    Jet j(n);
    if (s.sigma == 0) return j;
    const mpref::Forms f = s.at(0);
    const double sg = s.sigma;
    j.val[0] = 1 - f.p0;
    j.val[j.T()] = f.psi / sg;
    j.val[j.TT()] = s.tau * f.psi / (sg * sg * sg);
    for (size_t k = 0; k < j.val.size(); ++k) j.mag[k] = std::fabs(j.val[k]);
    return j;
}

// Every output of an operation within tol of the closed form, relative to the
// magnitudes of the closed form's terms; zeros below the diagonal.
void expect_jet(const Derivatives& got, const Jet& ref, double tol, const std::string& label) {
    const size_t n = ref.n;
    auto check = [&](double g, size_t c, const std::string& what) {
        EXPECT_TRUE(std::isfinite(g)) << label << " " << what << " = " << g;
        EXPECT_LE(std::fabs(g - ref.val[c]), tol * ref.mag[c])
            << label << " " << what << ": " << g << " vs " << ref.val[c] << " (term scale " << ref.mag[c] << ")";
    };
    check(got.p, 0, "p");
    for (size_t i = 0; i < n; ++i) {
        check(got.d_v[i], ref.G(i), "d_v[" + std::to_string(i) + "]");
        check(got.dd_v_t0[i], ref.VT(i), "dd_v_t0[" + std::to_string(i) + "]");
        for (size_t j = 0; j < n; ++j) {
            const std::string cell = "dd_v_v(" + std::to_string(i) + ", " + std::to_string(j) + ")";
            if (i > j) {
                EXPECT_EQ(got.dd_v_v[i + j * n], 0.0) << label << " " << cell;
            } else {
                check(got.dd_v_v[i + j * n], ref.H(i, j), cell);
            }
        }
    }
    check(got.d_t0, ref.T(), "d_t0");
    check(got.dd_t0_t0, ref.TT(), "dd_t0_t0");
}

// A value with the sum of the magnitudes of its terms.
struct Term {
    double val, mag;
};
Term operator+(Term a, Term b) { return {a.val + b.val, a.mag + b.mag}; }
Term operator*(double c, Term a) { return {c * a.val, std::fabs(c) * a.mag}; }
Term operator*(Term a, Term b) { return {a.val * b.val, a.mag * b.mag}; }

void expect_term(double got, Term ref, double tol, const std::string& what) {
    EXPECT_TRUE(std::isfinite(got)) << what << " = " << got;
    EXPECT_LE(std::fabs(got - ref.val), tol * ref.mag) << what << ": " << got << " vs " << ref.val;
}

// Every operation on the display of two elements a = v0, b = v1, against its
// closed form (K holds three entries).
void expect_two_element_closed_forms(const Doubles& v, double tau, double sigma, const Doubles& K, const Source& s,
                                     double tol, const std::string& label) {
    const double K0 = K[0], K1 = K[1], K2 = K[2];
    auto k1 = [&](Ints pool) { return kernel(s, v, pool, Kind::K1); };
    auto k2 = [&](Ints pool) { return kernel(s, v, pool, Kind::K2); };
    auto fin = [&](Ints pool) { return kernel(s, v, pool, Kind::Finished); };
    auto rate = [&](size_t k, const Jet& j) { return rate_times(v, k, j); };
    const size_t n = 2;

    // Encoding: x beats the other element into a store of capacity 1, or
    // finishes in time with room for both.
    for (int x : {0, 1}) {
        const Jet ref = (K1 - K0) * rate(x, k1({0, 1})) + (1 - K1) * fin({x});
        expect_jet(encode(v, tau, sigma, K, x), ref, tol, label + " encoding x=" + std::to_string(x));
    }

    // Whole report, every outcome.
    const Jet all_finished = k2({}) - k2({0}) - k2({1}) + k2({0, 1});
    expect_jet(whole(v, tau, sigma, K, {0, 1}), (1 - K1) * all_finished, tol, label + " whole report {0,1}");
    for (int x : {0, 1}) {
        const int o = 1 - x;
        const Jet ref = (1 - K1) * (k2({o}) - k2({0, 1})) + (K1 - K0) * rate(x, k1({0, 1}));
        expect_jet(whole(v, tau, sigma, K, {x}), ref, tol, label + " whole report {" + std::to_string(x) + "}");
    }
    const Jet empty = (1 - K0) * k2({0, 1}) + (1 - K0) * late_onset(s, n) + constant(n, K0);
    expect_jet(whole(v, tau, sigma, K, {}), empty, tol, label + " whole report {}");

    // Partial report, target 0 and distractor 1.
    const Jet pr_target = (1 - K1) * (k2({1}) - k2({0, 1})) + (1 - K2) * all_finished +
                          rate(0, (K1 - K0) * k1({0, 1}) + (K2 - K1) * (k1({0}) - k1({0, 1}))) +
                          rate(1, (K2 - K1) * (k1({1}) - k1({0, 1})));
    expect_jet(partial(v, tau, sigma, K, {0}, {0}, {1}), pr_target, tol, label + " partial report {0}");
    const Jet pr_none = (1 - K0) * k2({0, 1}) + (1 - K1) * (k2({0}) - k2({0, 1})) +
                        rate(1, (K1 - K0) * k1({0, 1})) + (1 - K0) * late_onset(s, n) + constant(n, K0);
    expect_jet(partial(v, tau, sigma, K, {}, {0}, {1}), pr_none, tol, label + " partial report {}");

    // Inference, target 0 and distractor 1.
    const double a = v[0], b = v[1];
    auto term = [&](double nu, double mpref::Forms::*field) {
        const double x = s.at(nu).*field;
        return Term{x, std::fabs(x)};
    };
    auto yes = [&](double nu) { return term(nu, &mpref::Forms::yes); };
    auto no = [&](double nu) { return term(nu, &mpref::Forms::no); };
    auto over = [&](double nu) { return term(nu, &mpref::Forms::k1); };
    // Both finish by tau, the store of capacity 2 filling when the last does.
    const Term both_last = a * over(a) + b * over(b) + (-a) * over(a + b) + (-b) * over(a + b);
    const Term first = a * over(a + b), second = b * over(a + b);
    struct Expect {
        Ints R;
        int nDenc;
        Term A, B;
        double w_notfull, w_full;
    };
    const Expect dd[] = {
        {{0}, 1, yes(b) * yes(a), both_last, 1 - K2, K2 - K1},
        {{0}, 0, no(b) * yes(a), first, 1 - K1, K1 - K0},
        {{}, 1, yes(b) * no(a), second, 1 - K1, K1 - K0},
    };
    for (const Expect& e : dd) {
        const std::string what = label + " ddist R size " + std::to_string(e.R.size()) + ", nDenc " +
                                 std::to_string(e.nDenc);
        const Inference r = ddist(v, tau, sigma, K, e.R, {0}, {1}, e.nDenc);
        EXPECT_EQ(r.w_notfull, e.w_notfull) << what;
        EXPECT_EQ(r.w_full, e.w_full) << what;
        expect_term(r.notfull, e.A, tol, what + " A");
        expect_term(r.full, e.B, tol, what + " B");
        expect_term(r.p, e.w_full * e.B + e.w_notfull * e.A, tol, what + " result");
    }
    // With the distractor required: exactly it among the distractors has
    // finished (Fno(0) - Fno(b)), or none has (nDenc = 0).
    const Term only_d = no(0) + (-1.0) * no(b);
    const Expect dp[] = {
        {{0}, 1, only_d * yes(a), both_last, 1 - K2, K2 - K1},
        {{0}, 0, no(b) * yes(a), first, 1 - K1, K1 - K0},
        {{}, 1, only_d * no(a), second, 1 - K1, K1 - K0},
    };
    for (const Expect& e : dp) {
        const std::string what = label + " dpenc R size " + std::to_string(e.R.size()) + ", nDenc " +
                                 std::to_string(e.nDenc);
        const Inference r = dpenc(v, tau, sigma, K, e.R, {0}, {1}, e.nDenc, 0);
        expect_term(r.notfull, e.w_notfull * e.A, tol, what + " not filled");
        expect_term(r.full, e.w_full * e.B, tol, what + " filled");
        expect_term(r.p, e.w_full * e.B + e.w_notfull * e.A, tol, what + " result");
    }
}

struct TwoElements {
    const char* label;
    Doubles v;
    double tau, sigma;
    bool ordinary;  // rate sums where the direct forms are accurate
};

const Doubles kK3 = {0.1, 0.4, 0.8};

const TwoElements kTwoElementCases[] = {
    {"ordinary, fixed onset", {0.03, 0.05}, 40, 0, true},
    {"ordinary, Gaussian onset", {0.03, 0.05}, 40, 10, true},
    {"ordinary, Gaussian onset, tau < 0", {0.08, 0.1}, -5, 10, true},
    {"first rate 0, fixed onset", {0, 0.05}, 40, 0, false},
    {"second rate 0, fixed onset", {0.03, 0}, 40, 0, false},
    {"all rates 0, fixed onset", {0, 0}, 40, 0, false},
    {"tiny rate, fixed onset", {1e-7, 0.05}, 40, 0, false},
    {"tiny rate, Gaussian onset", {1e-7, 0.05}, 40, 10, false},
    {"first rate 0, Gaussian onset", {0, 0.05}, 40, 10, false},
    {"second rate 0, Gaussian onset", {0.03, 0}, 40, 10, false},
    {"all rates 0, Gaussian onset", {0, 0}, 40, 10, false},
    {"all rates 0, Gaussian onset, tau < 0", {0, 0}, -15, 10, false},
    {"fast elements, wide onset spread (nu sigma up to 200)", {1, 4}, 30, 40, false},
    {"fast elements, wide onset spread, tau < 0", {2, 3}, -20, 40, false},
    {"fast elements, wide onset spread, one rate 0", {0, 5}, 30, 40, false},
    {"fast elements, fixed onset", {1, 4}, 30, 0, false},
};

// Sets the path of the operations for the life of the object.
struct OnPath {
    explicit OnPath(Path p) { g_path = p; }
    ~OnPath() { g_path = Path::AsWritten; }
};

TEST(OperationsAtLimits, TwoElementDisplaysAgainstHighPrecisionClosedForms) {
    for (Path path : kPaths) {
        OnPath on(path);
        for (const TwoElements& c : kTwoElementCases)
            expect_two_element_closed_forms(c.v, c.tau, c.sigma, kK3, Source{c.tau, c.sigma, true}, 1e-12,
                                            c.label + name_of(path));
    }
}

// Where the direct forms are accurate the operations give what they gave:
// every output as the closed forms evaluated with the forms as written.
TEST(OperationsAtLimits, UnchangedInTheOrdinaryRange) {
    for (Path path : kPaths) {
        OnPath on(path);
        for (const TwoElements& c : kTwoElementCases)
            if (c.ordinary)
                expect_two_element_closed_forms(c.v, c.tau, c.sigma, kK3, Source{c.tau, c.sigma, false}, 1e-13,
                                                std::string(c.label) + " (forms as written)" + name_of(path));
    }
}

// ---- larger displays ----------------------------------------------------------------------------

const Doubles kK5 = {0.05, 0.2, 0.45, 0.7, 0.9};

// Every output of every operation on a four-element display, in families
// with the order of their rate derivative (the inference results and the
// onset derivatives count as order 0).
struct Family {
    int order;
    Doubles values;
};

std::vector<Family> all_outputs(const Doubles& v, double tau, double sigma) {
    std::vector<Family> out;
    auto add = [&](const Derivatives& d) {
        out.push_back({0, {d.p, d.d_t0, d.dd_t0_t0}});
        out.push_back({1, d.d_v});
        out.push_back({2, d.dd_v_v});
        out.push_back({0, d.dd_v_t0});
    };
    for (int x : {0, 1}) add(encode(v, tau, sigma, kK5, x));
    for (const Ints& R : {Ints{}, Ints{1}, Ints{0, 2}, Ints{0, 1, 2, 3}}) add(whole(v, tau, sigma, kK5, R));
    for (const Ints& R : {Ints{}, Ints{0}, Ints{0, 1}}) add(partial(v, tau, sigma, kK5, R, {0, 1}, {2, 3}));
    struct Inf {
        Ints R;
        int nDenc;
    };
    for (const Inf& i : {Inf{{0}, 1}, Inf{{0, 1}, 2}, Inf{{}, 0}, Inf{{1}, 0}}) {
        const Inference r = ddist(v, tau, sigma, kK5, i.R, {0, 1}, {2, 3}, i.nDenc);
        out.push_back({0, {r.p, r.notfull, r.full}});
        for (int xd : {0, 1}) {
            const Inference e = dpenc(v, tau, sigma, kK5, i.R, {0, 1}, {2, 3}, i.nDenc, xd);
            out.push_back({0, {e.p, e.notfull, e.full}});
        }
    }
    return out;
}

// Rates of exactly 0 give finite results, the limit of the same calls at
// tiny rates: within the first-order change (1e-9 times the processing time
// times the number of such rates) of a unit of each family of outputs,
// tau^k for the k-th rate derivatives.
TEST(OperationsAtLimits, ZeroRatesAreTheLimitOfTinyRates) {
    const double tau = 40;
    for (Path path : kPaths)
    for (double sigma : {0.0, 10.0}) {
        OnPath on(path);
        for (const Doubles& zeroed : {Doubles{0, 0.03, 0, 0.05}, Doubles{0, 0, 0, 0}}) {
            Doubles tiny = zeroed;
            for (double& r : tiny)
                if (r == 0) r = 1e-9;
            const auto at0 = all_outputs(zeroed, tau, sigma);
            const auto at_tiny = all_outputs(tiny, tau, sigma);
            ASSERT_EQ(at0.size(), at_tiny.size());
            for (size_t f = 0; f < at0.size(); ++f) {
                const double unit = std::pow(tau, at0[f].order);
                for (size_t k = 0; k < at0[f].values.size(); ++k) {
                    const double a = at0[f].values[k], b = at_tiny[f].values[k];
                    EXPECT_TRUE(std::isfinite(a)) << "sigma " << sigma << " output " << f << "[" << k << "]";
                    EXPECT_LE(std::fabs(a - b), 1e-6 * (std::fabs(b) + unit))
                        << "sigma " << sigma << " output " << f << "[" << k << "]: " << a << " at rate 0, " << b
                        << " at rate 1e-9";
                }
            }
        }
    }
}

// Analytic derivatives where some or all rates are 0 (and, for fast pools,
// where nu sigma reaches 200) against central differences of the
// probability operations.
TEST(OperationsAtLimits, DerivativesAtZeroRatesAndFastPools) {
    struct Point {
        const char* label;
        Doubles v;
        double tau, sigma;
    };
    const Point points[] = {
        {"some rates 0, fixed onset", {0, 0.03, 0, 0.05}, 40, 0},
        {"some rates 0, Gaussian onset", {0, 0.03, 0, 0.05}, 40, 10},
        {"all rates 0, fixed onset", {0, 0, 0, 0}, 40, 0},
        {"all rates 0, Gaussian onset", {0, 0, 0, 0}, 40, 10},
        {"fast pools, wide onset spread", {1.0, 2.0, 0.5, 1.5}, 30, 40},
        {"fast pools, wide onset spread, tau < 0", {1.0, 2.0, 0.5, 1.5}, -20, 40},
    };
    for (Path path : kPaths)
    for (const Point& pt : points) {
        OnPath on(path);
        const double s = pt.sigma;
        const std::string l = pt.label + name_of(path);
        qeltest::check_derivatives([&](const Doubles& v, double t) { return encode(v, t, s, kK5, 0); }, pt.v,
                                   pt.tau, {}, l + ", encoding");
        qeltest::check_derivatives([&](const Doubles& v, double t) { return whole(v, t, s, kK5, {0, 2}); },
                                   pt.v, pt.tau, {}, l + ", whole report");
        qeltest::check_derivatives(
            [&](const Doubles& v, double t) { return partial(v, t, s, kK5, {0}, {0, 1}, {2, 3}); }, pt.v, pt.tau,
            {}, l + ", partial report");
    }
}

// Over all outcomes the whole-report probabilities add up to 1 and their
// derivatives to 0, also at zero rates, for fast pools (nu sigma 200), and
// where most outcomes are tiny (slow elements, short exposures, onsets that
// mostly fall after the exposure).
TEST(OperationsAtLimits, WholeReportOutcomesAddUpToOne) {
    struct Point {
        Doubles v;
        double tau, sigma;
    };
    const Point points[] = {
        {{1.0, 2.0, 0.5, 1.5}, 30, 40}, {{1.0, 2.0, 0.5, 1.5}, -20, 40}, {{0, 0.03, 0, 0.05}, 40, 10},
        {{0, 0, 0, 0}, 40, 10},         {{0, 0.03, 0, 0.05}, 40, 0},     {{0, 0, 0, 0}, 40, 0},
        {{0.001, 0.004, 0.002, 0.006}, 0.1, 0}, {{0.001, 0.004, 0.002, 0.006}, 10, 3},
        {{0.001, 0.004, 0.002, 0.006}, -20, 5},
    };
    for (Path path : kPaths)
    for (const Point& pt : points) {
        OnPath on(path);
        const size_t n = pt.v.size();
        Derivatives sum;
        sum.d_v.assign(n, 0);
        sum.dd_v_v.assign(n * n, 0);
        sum.dd_v_t0.assign(n, 0);
        Derivatives scale = sum;  // sums of magnitudes
        for (unsigned code = 0; code < (1u << n); ++code) {
            Ints R;
            for (size_t x = 0; x < n; ++x)
                if (code & (1u << x)) R.push_back(static_cast<int>(x));
            const Derivatives d = whole(pt.v, pt.tau, pt.sigma, kK5, R);
            sum.p += d.p;
            scale.p += std::fabs(d.p);
            sum.d_t0 += d.d_t0;
            scale.d_t0 += std::fabs(d.d_t0);
            sum.dd_t0_t0 += d.dd_t0_t0;
            scale.dd_t0_t0 += std::fabs(d.dd_t0_t0);
            for (size_t i = 0; i < n; ++i) {
                sum.d_v[i] += d.d_v[i];
                scale.d_v[i] += std::fabs(d.d_v[i]);
                sum.dd_v_t0[i] += d.dd_v_t0[i];
                scale.dd_v_t0[i] += std::fabs(d.dd_v_t0[i]);
            }
            for (size_t c = 0; c < n * n; ++c) {
                sum.dd_v_v[c] += d.dd_v_v[c];
                scale.dd_v_v[c] += std::fabs(d.dd_v_v[c]);
            }
        }
        const std::string where = "rates (" + std::to_string(pt.v[0]) + ", ...) tau " + std::to_string(pt.tau) +
                                  " sigma " + std::to_string(pt.sigma) + name_of(path);
        EXPECT_NEAR(sum.p, 1.0, 1e-13) << where;
        // Relative to the outputs' magnitudes, with a floor for the terms that
        // cancel within one outcome (the onset terms of the empty report).
        auto zero = [&](double s, double m, const std::string& what) {
            EXPECT_TRUE(std::isfinite(s)) << where << " " << what;
            EXPECT_LE(std::fabs(s), 1e-13 * m + 1e-15) << where << " " << what << " sums to " << s;
        };
        zero(sum.d_t0, scale.d_t0, "d_t0");
        zero(sum.dd_t0_t0, scale.dd_t0_t0, "dd_t0_t0");
        for (size_t i = 0; i < n; ++i) {
            zero(sum.d_v[i], scale.d_v[i], "d_v");
            zero(sum.dd_v_t0[i], scale.dd_v_t0[i], "dd_v_t0");
        }
        for (size_t c = 0; c < n * n; ++c) zero(sum.dd_v_v[c], scale.dd_v_v[c], "dd_v_v");
    }
}

// Over all report sets within the targets, the partial-report probabilities
// add up to 1, in both onset modes, also where most of them are tiny and
// where the onset spread's square overflows.
TEST(OperationsAtLimits, PartialReportOutcomesAddUpToOne) {
    struct Point {
        Doubles v;
        double tau, sigma;
    };
    const Point points[] = {
        {{0.03, 0.05, 0.02, 0.04, 0.06}, 40, 0},    {{0.03, 0.05, 0.02, 0.04, 0.06}, 40, 10},
        {{0.001, 0.004, 0.002, 0.006, 0.003}, 0.1, 0}, {{0.001, 0.004, 0.002, 0.006, 0.003}, -20, 5},
        {{0.03, 0, 0.02, 0.04, 0.06}, -12, 1e300},
    };
    const Doubles K = {0.05, 0.2, 0.45, 0.7, 0.9, 1};
    for (Path path : kPaths)
        for (const Point& pt : points) {
            OnPath on(path);
            double sum = 0;
            for (const Ints& R : {Ints{}, Ints{0}, Ints{1}, Ints{2}, Ints{0, 1}, Ints{0, 2}, Ints{1, 2}, Ints{0, 1, 2}})
                sum += partial(pt.v, pt.tau, pt.sigma, K, R, {0, 1, 2}, {3, 4}).p;
            EXPECT_NEAR(sum, 1.0, 1e-13) << "tau " << pt.tau << " sigma " << pt.sigma << name_of(path);
        }
}

}  // namespace

// Finite inputs whose derivatives are finite give finite derivatives, on the
// paths the plug-ins run: very long exposures under the fixed onset, a very
// wide onset spread, very fast elements.
TEST(OperationsAtLimits, FiniteDerivativesAtExtremeScales) {
    struct Extreme {
        const char* label;
        Doubles v;
        double tau, sigma;
        bool second_order = true;  // false: the rate x rate and rate x onset ones pass the double range
    };
    const Extreme cases[] = {
        {"tau 1e155, fixed onset", {0.03, 0.05, 0.02, 0.04}, 1e155, 0},
        {"tau 1e300, fixed onset", {0.03, 0.05, 0.02, 0.04}, 1e300, 0},
        {"sigma 1e300", {0.03, 0.05, 0.02, 0.04}, 40, 1e300},
        {"sigma 1e300, tau < 0", {0.03, 0.05, 0.02, 0.04}, -12, 1e300},
        // The second derivatives in the rate of 0 are of order sigma^2 (dd_t0_t0 is not).
        {"sigma 1e161, tau < 0, a rate 0", {0.03, 0, 0.02, 0.04}, -12, 1.3e161, false},
        {"rates 1e300, fixed onset", {1e300, 2e300, 1e300, 3e300}, 40, 0},
        {"rates 1e300, Gaussian onset", {1e300, 2e300, 1e300, 3e300}, 40, 10},
    };
    const Doubles K = {0.1, 0.4, 0.8, 0.9, 0.95};  // the partial report reads nR + nD + 1 entries
    for (const Extreme& c : cases) {
        auto expect_finite = [&](const Derivatives& d, const std::string& what) {
            const std::string label = std::string(c.label) + ", " + what;
            EXPECT_TRUE(std::isfinite(d.p)) << label << " p";
            EXPECT_TRUE(std::isfinite(d.d_t0)) << label << " d_t0";
            EXPECT_TRUE(std::isfinite(d.dd_t0_t0)) << label << " dd_t0_t0";  // dP/dsigma = sigma dd_t0_t0
            for (double x : d.d_v) EXPECT_TRUE(std::isfinite(x)) << label << " d_v";
            if (!c.second_order) return;
            for (double x : d.dd_v_v) EXPECT_TRUE(std::isfinite(x)) << label << " dd_v_v";
            for (double x : d.dd_v_t0) EXPECT_TRUE(std::isfinite(x)) << label << " dd_v_t0";
        };
        for (int x = 0; x < 4; ++x) {
            Model m(c.v, c.sigma);
            Doubles k = K;
            expect_finite(m.read(m.q.prob_x_tau_I_fast(x, c.tau, k.data(), true)), "encoding x=" + std::to_string(x));
        }
        for (Ints R : {Ints{}, Ints{1}, Ints{0, 2}, Ints{0, 1, 2, 3}}) {
            Model m(c.v, c.sigma);
            Doubles k = K;
            expect_finite(m.read(m.q.prob_WR_tau_I_fast(R.data(), static_cast<int>(R.size()), c.tau, k.data(), true)),
                          "whole report of " + std::to_string(R.size()));
        }
        for (Ints R : {Ints{}, Ints{1}, Ints{0, 1}}) {
            Model m(c.v, c.sigma);
            Doubles k = K;
            Ints T = {0, 1}, D = {2, 3};
            expect_finite(m.read(m.q.prob_PR_tau_I_f1xf2_fast(R.data(), static_cast<int>(R.size()), T.data(), 2,
                                                              D.data(), 2, c.tau, k.data(), true)),
                          "partial report of " + std::to_string(R.size()));
        }
    }
}

// Once every element has surely finished, neither a longer exposure nor a
// change of time scale (every rate times c, tau and sigma over c) changes a
// probability: against tau = 1e6 ms at ordinary rates (the slowest element
// unfinished with probability 2e-22), products of the fastest rate and tau
// from 1e5 to 1e300, where the races of fast against slow elements span
// that many rise times of the fast ones and the fast paths take many of
// their sums in the integral forms.
TEST(OperationsAtLimits, OnceEverythingHasFinishedOnlyTheRaceMatters) {
    const Doubles v = {0.3, 0.3, 0.25, 5e-5, 0.0024, 0.16};  // the distractors 0, 1, 2, 5 mostly first
    const Ints T = {3, 4}, D = {0, 1, 2, 5};
    // Capacity 3, 4 or 5, where the slow targets must win a place against
    // the fast distractors.
    const Doubles Ks[] = {{0, 0, 0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1, 1, 1}};
    struct Scale {
        double c, tau;  // rates times c, exposure tau
    };
    const Scale scales[] = {{1, 1e16}, {1, 1e300}, {1e14, 1e3}, {1e-12, 1e18}, {1e150, 1e-140}, {1e-150, 1e160}};
    for (const Doubles& K : Ks)
        for (double sigma : {0.0, 20.0})
            for (const Scale& s : scales) {
                Doubles vc = v;
                for (double& r : vc) r *= s.c;
                const double sigma_c = sigma / s.c;
                // (A spread whose cube underflows is taken as the fixed onset.)
                if (sigma > 0 && sigma_c < 1e-100) continue;
                auto expect_same = [&](const Derivatives& got, const Derivatives& limit, const std::string& what) {
                    EXPECT_NEAR(got.p, limit.p, 1e-13 + 1e-11 * limit.p)
                        << what << ", rates x " << s.c << ", tau " << s.tau << ", sigma " << sigma_c << name_of(g_path);
                };
                for (Path path : kPaths) {
                    g_path = path;
                    for (int x : {0, 3})
                        expect_same(encode(vc, s.tau, sigma_c, K, x), encode(v, 1e6, sigma, K, x),
                                    "encoding of " + std::to_string(x));
                    for (const Ints& R : {Ints{}, Ints{3}, Ints{4}, Ints{3, 4}}) {
                        const std::string what = "reports of " + std::to_string(R.size());
                        expect_same(partial(vc, s.tau, sigma_c, K, R, T, D), partial(v, 1e6, sigma, K, R, T, D),
                                    "partial " + what);
                        Ints R_whole = R;
                        R_whole.push_back(0);
                        expect_same(whole(vc, s.tau, sigma_c, K, R_whole), whole(v, 1e6, sigma, K, R_whole),
                                    "whole " + what);
                    }
                }
            }
}
