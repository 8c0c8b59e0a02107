// High-precision references for whole displays: each operation's defining
// sum over subsets (the inclusion-exclusion forms of the model, every kernel
// in closed form) evaluated with MPFR at enough precision that its
// cancellations lose nothing that reaches a double, and every derivative by
// central differences of that sum at a higher precision still. Independent
// of the code under test: no closed form, series or pool bookkeeping of the
// model core is used.
#ifndef QEL_TESTS_RACE_REFERENCE_H
#define QEL_TESTS_RACE_REFERENCE_H

#include "mpfr_reference.h"

#include <cmath>
#include <functional>
#include <vector>

namespace raceref {

using mpref::Mp;
using Mps = std::vector<Mp>;
using Ints = std::vector<int>;
using Doubles = std::vector<double>;

// The two kernels of a pool of rate sum nu at exposure tau: E, the chance
// that processing has started and no member has finished by tau, and
// K1 = (P0 - E) / nu, the expected time within the exposure before the first
// member finishes. sigma = 0 is the onset fixed at 0.
struct Onset {
    Mp tau;
    double sigma;
    Mp p0() const {
        if (sigma == 0) return Mp(tau.d() > 0 ? 1.0 : 0.0);
        return mpref::erfc(-tau / (Mp(sigma) * mpref::sqrt(Mp(2.0)))) / Mp(2.0);
    }
    Mp e(const Mp& nu) const {
        if (sigma == 0) return mpref::exp(-tau * nu);
        const Mp s = sigma, two = 2.0;
        return mpref::exp(nu * nu * s * s / two - tau * nu) * mpref::erfc((nu * s * s - tau) / (s * mpref::sqrt(two))) /
               two;
    }
    Mp k1(const Mp& nu) const { return (p0() - e(nu)) / nu; }
};

inline Mp sum_of(const Mps& v, const Ints& list) {
    Mp s = 0.0;
    for (int y : list) s = s + v[y];
    return s;
}

// Calls f(subset, sign) for every subset of `list`, sign (-1)^|subset|.
inline void subsets(const Ints& list, const std::function<void(const Ints&, double)>& f) {
    const size_t n = list.size();
    for (size_t m = 0; m < (size_t(1) << n); ++m) {
        Ints s;
        for (size_t j = 0; j < n; ++j)
            if (m >> j & 1) s.push_back(list[j]);
        f(s, (s.size() & 1) ? -1.0 : 1.0);
    }
}
inline Ints without(const Ints& list, const Ints& gone) {
    Ints r;
    for (int y : list) {
        bool keep = true;
        for (int g : gone) keep = keep && g != y;
        if (keep) r.push_back(y);
    }
    return r;
}
inline Ints all_of(size_t n) {
    Ints r;
    for (size_t i = 0; i < n; ++i) r.push_back(static_cast<int>(i));
    return r;
}

// P(exactly `done` of the elements finished, those in `pool` not) for a race
// of exponential finishing times, by inclusion-exclusion: sum over J within
// `done` of (-1)^|J| E(v(pool) + v(J)).
inline Mp exactly(const Mps& v, const Onset& o, const Ints& done, const Ints& pool) {
    Mp s = 0.0;
    const Mp base = sum_of(v, pool);
    subsets(done, [&](const Ints& J, double sign) { s = s + Mp(sign) * o.e(base + sum_of(v, J)); });
    return s;
}
// The chance that every member of `done` finishes within the exposure, x
// last, before any member of `pool`: v_x sum over J within done \ x of
// (-1)^|J| K1(v_x + v(pool) + v(J)).
inline Mp last_of(const Mps& v, const Onset& o, const Ints& done, int x, const Ints& pool) {
    Mp s = 0.0;
    const Mp base = sum_of(v, pool) + v[x];
    subsets(without(done, {x}), [&](const Ints& J, double sign) { s = s + Mp(sign) * o.k1(base + sum_of(v, J)); });
    return v[x] * s;
}
inline Mp filled_by(const Mps& v, const Onset& o, const Ints& done, const Ints& pool) {
    Mp s = 0.0;
    for (int x : done) s = s + last_of(v, o, done, x, pool);
    return s;
}

// Whole report: the store holds exactly R.
inline Mp whole(const Mps& v, const Onset& o, const Doubles& K, const Ints& R) {
    const size_t n = v.size(), nR = R.size();
    const Ints U = without(all_of(n), R);
    Mp p = 0.0;
    const double W = 1 - K[nR < n ? nR : n - 1];
    p = p + Mp(W) * exactly(v, o, R, U);
    if (nR > 0 && nR < n) p = p + Mp(K[nR] - K[nR - 1]) * filled_by(v, o, R, U);
    if (nR == 0) p = p + Mp(K[0]) + Mp(1 - K[0]) * (Mp(1.0) - o.p0());
    return p;
}

// Encoding probability of x: x finishes in time with fewer than C others
// before it.
inline Mp encode(const Mps& v, const Onset& o, const Doubles& K, int x) {
    const size_t n = v.size();
    const Ints others = without(all_of(n), {x});
    Mp p = 0.0;
    subsets(others, [&](const Ints& S, double) {
        const double w = 1 - K[S.size()];
        if (w == 0) return;
        Ints done = S;
        done.push_back(x);
        p = p + Mp(w) * last_of(v, o, done, x, without(others, S));
    });
    return p;
}

// Partial report: the targets in the store are exactly R.
inline Mp partial(const Mps& v, const Onset& o, const Doubles& K, const Ints& R, const Ints& T, const Ints& D) {
    const size_t nR = R.size();
    const Ints U = without(T, R);
    Mp p = 0.0;
    subsets(D, [&](const Ints& S, double) {
        Ints done = R;
        done.insert(done.end(), S.begin(), S.end());
        const Ints pool = [&] {
            Ints u = U;
            const Ints rest = without(D, S);
            u.insert(u.end(), rest.begin(), rest.end());
            return u;
        }();
        const size_t m = nR + S.size();
        p = p + Mp(1 - K[m]) * exactly(v, o, done, pool);
        // Filled at the m-th finisher, the last of `done`.
        if (m > 0) p = p + Mp(K[m] - K[m - 1]) * filled_by(v, o, done, pool);
    });
    if (nR == 0) p = p + Mp(K[0]) + Mp(1 - K[0]) * (Mp(1.0) - o.p0());
    return p;
}

// The two terms of the inference over distractor sets, unweighted: A (not
// filled; every factor under its own onset) and B (filled exactly, one
// shared onset).
inline Mp single_yes(const Mps& v, const Onset& o, int y) {
    if (o.sigma == 0 && !(o.tau.d() > 0)) return 0.0;
    return o.p0() - o.e(v[y]);
}
inline Mp single_no(const Mps& v, const Onset& o, int y) {
    if (o.sigma == 0 && !(o.tau.d() > 0)) return 1.0;
    return o.e(v[y]);
}
inline void each_set(const Ints& D, size_t k, const std::function<void(const Ints&)>& f) {
    subsets(D, [&](const Ints& M, double) {
        if (M.size() == k) f(M);
    });
}
inline Mp ddist_notfull(const Mps& v, const Onset& o, const Ints& R, const Ints& T, const Ints& D, int nDenc) {
    Mp a = 0.0;
    each_set(D, static_cast<size_t>(nDenc), [&](const Ints& M) {
        Mp c = 1.0;
        for (int y : D) c = c * (without(M, {y}).size() < M.size() ? single_yes(v, o, y) : single_no(v, o, y));
        a = a + c;
    });
    for (int t : T) a = a * (without(R, {t}).size() < R.size() ? single_yes(v, o, t) : single_no(v, o, t));
    return a;
}
inline Mp ddist_full(const Mps& v, const Onset& o, const Ints& R, const Ints& D, int nDenc) {
    Mp b = 0.0;
    each_set(D, static_cast<size_t>(nDenc), [&](const Ints& M) {
        Ints L = R;
        L.insert(L.end(), M.begin(), M.end());
        b = b + filled_by(v, o, L, without(all_of(v.size()), L));
    });
    return b;
}
// With the distractor `fixed` among the nDenc: E (the distractor factor of
// the not-filled term, one shared onset) and B.
inline Mp dpenc_notfull_factor(const Mps& v, const Onset& o, const Ints& D, int nDenc, int fixed) {
    Mp e = 0.0;
    each_set(D, static_cast<size_t>(nDenc), [&](const Ints& M) {
        if (without(M, {fixed}).size() == M.size()) return;
        e = e + exactly(v, o, M, without(D, M));
    });
    return e;
}
inline Mp dpenc_full(const Mps& v, const Onset& o, const Ints& R, const Ints& D, int nDenc, int fixed) {
    Mp b = 0.0;
    each_set(D, static_cast<size_t>(nDenc), [&](const Ints& M) {
        if (without(M, {fixed}).size() == M.size()) return;
        Ints L = R;
        L.insert(L.end(), M.begin(), M.end());
        b = b + filled_by(v, o, L, without(all_of(v.size()), L));
    });
    return b;
}

// A probability with every derivative, in the layout of the model object's
// result buffers (dd_v_v full, both triangles).
struct Result {
    double p = 0, d_t0 = 0, dd_t0_t0 = 0;
    Doubles d_v, dd_v_v, dd_v_t0;
};

using Operation = std::function<Mp(const Mps&, const Onset&)>;

// Bits for a sum of terms of about 1 that comes to 2^-lost, with `extra`
// bits beyond it.
inline long bits_for_loss(double p, long extra) {
    const double lost = p > 0 ? -std::log2(p) : 1100;
    return 200 + extra + static_cast<long>(lost);
}

// The value at a precision that survives its own cancellation, and the
// derivatives up to `order` (0, 1 or 2) by central differences
// with steps of 2^-100 of the scale of each variable, at twice that
// precision again.
inline Result evaluate(const Operation& f, const Doubles& v_d, double tau_d, double sigma, int order) {
    const bool hessian = order >= 2;
    Result r;
    const size_t n = v_d.size();
    auto value_at = [&](long bits) {
        mpref::Precision prec(bits);
        Mps v(v_d.begin(), v_d.end());
        return f(v, Onset{Mp(tau_d), sigma}).d();
    };
    // A first look at 500 bits tells how much the sum cancels.
    r.p = value_at(500);
    r.p = value_at(std::fabs(r.p) > std::ldexp(1.0, -300) ? bits_for_loss(std::fabs(r.p), 100) : 1600);
    if (order < 1) return r;
    mpref::Precision prec(bits_for_loss(std::fabs(r.p), 400));
    // Variables: the rates, then tau.
    Mps x(v_d.begin(), v_d.end());
    x.push_back(Mp(tau_d));
    Mps step;
    for (size_t i = 0; i <= n; ++i) {
        const double scale = std::fabs(x[i].d()) > 0 ? std::fabs(x[i].d()) : 1.0;
        step.push_back(Mp(std::ldexp(scale, -100)));
    }
    auto at = [&](const Mps& y) {
        Mps v(y.begin(), y.begin() + static_cast<long>(n));
        return f(v, Onset{y[n], sigma});
    };
    const Mp f0 = at(x);
    const size_t m = n + 1;
    Mps grad(m), hess(m * m);
    for (size_t i = 0; i < m; ++i) {
        Mps a = x, b = x;
        a[i] = a[i] + step[i];
        b[i] = b[i] - step[i];
        const Mp fa = at(a), fb = at(b);
        grad[i] = (fa - fb) / (Mp(2.0) * step[i]);
        if (hessian) hess[i * m + i] = (fa - Mp(2.0) * f0 + fb) / (step[i] * step[i]);
    }
    if (hessian)
        for (size_t i = 0; i < m; ++i)
            for (size_t j = i + 1; j < m; ++j) {
                Mps pp = x, pm = x, mp = x, mm = x;
                pp[i] = pp[i] + step[i], pp[j] = pp[j] + step[j];
                pm[i] = pm[i] + step[i], pm[j] = pm[j] - step[j];
                mp[i] = mp[i] - step[i], mp[j] = mp[j] + step[j];
                mm[i] = mm[i] - step[i], mm[j] = mm[j] - step[j];
                hess[i * m + j] = hess[j * m + i] =
                    (at(pp) - at(pm) - at(mp) + at(mm)) / (Mp(4.0) * step[i] * step[j]);
            }
    r.d_v.resize(n);
    r.dd_v_t0.resize(n);
    r.dd_v_v.resize(n * n);
    for (size_t i = 0; i < n; ++i) {
        r.d_v[i] = grad[i].d();
        r.dd_v_t0[i] = hessian ? (-hess[i * m + n]).d() : 0;
        for (size_t j = 0; j < n; ++j) r.dd_v_v[i + j * n] = hessian ? hess[i * m + j].d() : 0;
    }
    r.d_t0 = (-grad[n]).d();
    r.dd_t0_t0 = hessian ? hess[n * m + n].d() : 0;
    return r;
}

}  // namespace raceref

#endif
