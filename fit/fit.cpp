// The maximum-likelihood fit: Fisher scoring with Levenberg-Marquardt
// damping and a one-point parabolic line search in unconstrained coordinates (log C, log-ratio weights against
// the largest, log alpha, log-ratio capacity probabilities against the
// largest, t0, log sigma, log mu), start values from the data, estimates
// running to 0 detected and held there, standard errors from the inverse
// expected information by the delta method.
#include "cells.h"
#include "random_draws.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qelfit {

namespace {

using detail::Cells;
using detail::Evaluation;
using detail::Layout;
using detail::Need;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A weight or capacity probability below this has run to 0: far below what
// a few hundred trials can tell from 0, far above the rounding of the
// log-ratio coordinates.
constexpr double kProbabilityAtZero = 1e-6;
// The same for the distractor ratio alpha.
constexpr double kAlphaAtZero = 1e-6;
// The same for sigma and mu, in ms: a hundredth of a microsecond changes no
// probability visibly.
constexpr double kTimeAtZero = 1e-3;

// Estimates beyond these have run off towards infinity: C in elements per
// second (a hundred times any measured), alpha, sigma and mu in ms (the
// onset or the unmasked trials then carry no information on the rest).
constexpr double kCAtInfinity = 1e4;
constexpr double kAlphaAtInfinity = 1e4;
constexpr double kTimeAtInfinity = 1e5;

// A fixed onset this close to the end of a condition's processing (ms)
// sits on the kink there.
constexpr double kOnsetAtExposure = 1e-3;

// Damping of the scoring steps: start, bounds, and the factors after an
// accepted and a refused step.
constexpr double kLambdaStart = 1e-3;
constexpr double kLambdaMin = 1e-12;
constexpr double kLambdaMax = 1e12;
constexpr double kLambdaDown = 0.2;
constexpr double kLambdaUp = 8;
// Largest change of a log coordinate (a factor of e^3) and of t0 (ms) in one step.
constexpr double kMaxLogStep = 3;
constexpr double kMaxT0Step = 30;
// A predicted gain of the log-likelihood this small, when no step can
// realise it, is rounding.
constexpr double kRoundingGain = 1e-4;
// Step multiples tried along a step direction: from the parabola's peak,
// within these bounds, unless it is this close to the full step.
constexpr double kLineMin = 0.05;
constexpr double kLineMax = 2;
constexpr double kLineSkip = 0.25;
// Rounds of releasing estimates held at 0 whose score points back inside.
constexpr int kReleaseRounds = 3;

enum class Kind { C, weight, alpha, capacity, t0, sigma, mu };

struct Coordinate {
    Kind kind;
    int index;  // position or capacity value
};

// What is free, and the current point with the estimates held at 0.
struct Problem {
    const Cells* cells = nullptr;
    Layout L;
    int kmax = 0;
    bool C = false, alpha = false, t0 = false, sigma = false, mu = false;
    std::vector<char> weight;    // per position
    std::vector<char> capacity;  // per capacity value
    int n_free() const {
        auto count = [](const std::vector<char>& v) {
            int n = 0;
            for (char c : v) n += c;
            return n;
        };
        const int nw = count(weight), nk = count(capacity);
        return C + alpha + t0 + sigma + mu + (nw > 0 ? nw - 1 : 0) + (nk > 0 ? nk - 1 : 0);
    }
};

// Estimates held at a bound: at 0, or (the `high` flags, and C) run off
// towards infinity.
struct Held {
    std::vector<char> weight, capacity;
    bool C = false, alpha = false, t0 = false, sigma = false, mu = false;
    bool alpha_high = false, sigma_high = false, mu_high = false;
};

// The coordinates of the current step: free, not held, and not the
// reference of its block (the largest member).
struct Chart {
    std::vector<Coordinate> coords;
    int weight_ref = -1, capacity_ref = -1;
    double weight_mass = 0, capacity_mass = 0;  // mass of the active members of the block
    std::vector<double> J;                      // natural x coordinates, row-major
};

Chart make_chart(const Problem& pr, const Held& held, const Parameters& p) {
    Chart ch;
    const int N = pr.L.size();
    if (pr.C && !held.C) ch.coords.push_back({Kind::C, 0});
    auto block = [&](const std::vector<char>& free, const std::vector<char>& hold, const std::vector<double>& x,
                     Kind kind, int& ref, double& mass) {
        ref = -1;
        mass = 0;
        for (std::size_t j = 0; j < free.size(); ++j)
            if (free[j] && !hold[j]) {
                mass += x[j];
                if (ref < 0 || x[j] > x[ref]) ref = static_cast<int>(j);
            }
        for (std::size_t j = 0; j < free.size(); ++j)
            if (free[j] && !hold[j] && static_cast<int>(j) != ref) ch.coords.push_back({kind, static_cast<int>(j)});
    };
    block(pr.weight, held.weight, p.w, Kind::weight, ch.weight_ref, ch.weight_mass);
    if (pr.alpha && !held.alpha) ch.coords.push_back({Kind::alpha, 0});
    block(pr.capacity, held.capacity, p.capacity, Kind::capacity, ch.capacity_ref, ch.capacity_mass);
    if (pr.t0 && !held.t0) ch.coords.push_back({Kind::t0, 0});
    if (pr.sigma && !held.sigma) ch.coords.push_back({Kind::sigma, 0});
    if (pr.mu && !held.mu) ch.coords.push_back({Kind::mu, 0});

    const int M = static_cast<int>(ch.coords.size());
    ch.J.assign(static_cast<std::size_t>(N) * M, 0.0);
    auto J = [&](int i, int c) -> double& { return ch.J[static_cast<std::size_t>(i) * M + c]; };
    for (int c = 0; c < M; ++c) {
        const Coordinate& co = ch.coords[c];
        switch (co.kind) {
            case Kind::C: J(pr.L.C(), c) = p.C; break;
            case Kind::alpha: J(pr.L.alpha(), c) = p.alpha; break;
            case Kind::t0: J(pr.L.t0(), c) = 1; break;
            case Kind::sigma: J(pr.L.sigma(), c) = p.sigma; break;
            case Kind::mu: J(pr.L.mu(), c) = p.mu; break;
            case Kind::weight:
            case Kind::capacity: {
                const bool w = co.kind == Kind::weight;
                const std::vector<double>& x = w ? p.w : p.capacity;
                const std::vector<char>& free = w ? pr.weight : pr.capacity;
                const std::vector<char>& hold = w ? held.weight : held.capacity;
                const double mass = w ? ch.weight_mass : ch.capacity_mass;
                const int j = co.index;
                // x_i = mass e_i / sum e: dx_i/dphi_j = x_i (delta_ij - x_j / mass)
                for (std::size_t i = 0; i < x.size(); ++i) {
                    if (!free[i] || hold[i]) continue;
                    const int row = w ? pr.L.w(static_cast<int>(i)) : pr.L.pK(static_cast<int>(i));
                    J(row, c) = x[i] * ((static_cast<int>(i) == j ? 1.0 : 0.0) - x[j] / mass);
                }
                break;
            }
        }
    }
    return ch;
}

Parameters apply_step(const Problem& pr, const Held& held, const Chart& ch, const Parameters& p,
                      const std::vector<double>& step) {
    Parameters q = p;
    std::vector<double> ew(p.w.size(), 0.0), ek(p.capacity.size(), 0.0);
    for (std::size_t j = 0; j < p.w.size(); ++j)
        if (pr.weight[j] && !held.weight[j]) ew[j] = p.w[j] / p.w[ch.weight_ref];
    for (std::size_t j = 0; j < p.capacity.size(); ++j)
        if (pr.capacity[j] && !held.capacity[j]) ek[j] = p.capacity[j] / p.capacity[ch.capacity_ref];
    for (std::size_t c = 0; c < ch.coords.size(); ++c) {
        const Coordinate& co = ch.coords[c];
        const double d = step[c];
        switch (co.kind) {
            case Kind::C: q.C = p.C * std::exp(d); break;
            case Kind::alpha: q.alpha = p.alpha * std::exp(d); break;
            case Kind::t0: q.t0 = p.t0 + d; break;
            case Kind::sigma: q.sigma = p.sigma * std::exp(d); break;
            case Kind::mu: q.mu = p.mu * std::exp(d); break;
            case Kind::weight: ew[co.index] *= std::exp(d); break;
            case Kind::capacity: ek[co.index] *= std::exp(d); break;
        }
    }
    auto renormalise = [](std::vector<double>& x, const std::vector<double>& e, double mass) {
        double s = 0;
        for (double v : e) s += v;
        for (std::size_t j = 0; j < x.size(); ++j)
            if (e[j] > 0) x[j] = mass * e[j] / s;
    };
    if (ch.weight_ref >= 0) renormalise(q.w, ew, ch.weight_mass);
    if (ch.capacity_ref >= 0) renormalise(q.capacity, ek, ch.capacity_mass);
    return q;
}

// ---- small dense linear algebra -------------------------------------------------------------

// Cholesky factor (lower, row-major) of a symmetric matrix; false unless
// positive definite.
bool cholesky(std::vector<double>& A, int n) {
    for (int j = 0; j < n; ++j) {
        double d = A[j * n + j];
        for (int k = 0; k < j; ++k) d -= A[j * n + k] * A[j * n + k];
        if (!(d > 0)) return false;
        d = std::sqrt(d);
        A[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = A[i * n + j];
            for (int k = 0; k < j; ++k) s -= A[i * n + k] * A[j * n + k];
            A[i * n + j] = s / d;
        }
    }
    return true;
}

std::vector<double> cholesky_solve(const std::vector<double>& L, int n, std::vector<double> b) {
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= L[i * n + k] * b[k];
        b[i] /= L[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k) b[i] -= L[k * n + i] * b[k];
        b[i] /= L[i * n + i];
    }
    return b;
}

// Internal gradient and information: J' g and J' I J.
void pull_back(const Chart& ch, int N, const Evaluation& ev, std::vector<double>& g, std::vector<double>& H) {
    const int M = static_cast<int>(ch.coords.size());
    g.assign(M, 0.0);
    H.assign(static_cast<std::size_t>(M) * M, 0.0);
    std::vector<double> IJ(static_cast<std::size_t>(N) * M, 0.0);
    for (int i = 0; i < N; ++i)
        for (int k = 0; k < N; ++k) {
            const double a = ev.information[static_cast<std::size_t>(i) * N + k];
            if (a == 0) continue;
            for (int c = 0; c < M; ++c) IJ[static_cast<std::size_t>(i) * M + c] += a * ch.J[static_cast<std::size_t>(k) * M + c];
        }
    for (int i = 0; i < N; ++i)
        for (int c = 0; c < M; ++c) {
            const double jic = ch.J[static_cast<std::size_t>(i) * M + c];
            if (jic == 0) continue;
            g[c] += jic * ev.gradient[i];
            for (int d = 0; d < M; ++d) H[static_cast<std::size_t>(c) * M + d] += jic * IJ[static_cast<std::size_t>(i) * M + d];
        }
}

// ---- the problem and its start -------------------------------------------------------------------

std::vector<double> normalised(std::vector<double> x, const char* what) {
    double s = 0;
    for (double v : x) {
        if (!(std::isfinite(v) && v >= 0))
            throw std::invalid_argument(std::string("fit options: every fixed ") + what + " must be a finite number >= 0");
        s += v;
    }
    if (!(s > 0)) throw std::invalid_argument(std::string("fit options: the fixed ") + what + "s must not all be 0");
    for (double& v : x) v /= s;
    return x;
}

Problem make_problem(const Cells& cells, const FitOptions& o, Parameters& p) {
    if (o.starts < 1) throw std::invalid_argument("fit options: starts must be at least 1");
    if (o.max_iterations < 1) throw std::invalid_argument("fit options: max_iterations must be at least 1");
    if (!(o.tolerance > 0)) throw std::invalid_argument("fit options: tolerance must be positive");
    if (o.threads < 0) throw std::invalid_argument("fit options: threads must be 0 (hardware) or more");
    const int P = cells.positions;
    int kmax = o.kmax < 0 ? cells.max_elements : o.kmax;
    if (o.capacity) {
        if (o.capacity->empty()) throw std::invalid_argument("fit options: the fixed capacity distribution is empty");
        const int k = static_cast<int>(o.capacity->size()) - 1;
        if (o.kmax >= 0 && o.kmax != k)
            throw std::invalid_argument("fit options: kmax " + std::to_string(o.kmax) +
                                        " does not match the fixed capacity distribution over 0.." + std::to_string(k));
        kmax = k;
    }
    if (kmax > P)
        throw std::invalid_argument("fit options: kmax " + std::to_string(kmax) + " exceeds the " +
                                    std::to_string(P) + " positions");
    Problem pr;
    pr.cells = &cells;
    pr.kmax = kmax;
    pr.L = Layout(P, kmax);

    std::vector<char> occupied(P, 0);
    for (const detail::Display& d : cells.displays)
        for (int pos : d.position) occupied[pos] = 1;

    pr.C = !o.C;
    p.C = o.C.value_or(0);
    pr.alpha = !o.alpha && cells.any_distractor;
    p.alpha = o.alpha.value_or(1);
    pr.t0 = !o.t0;
    p.t0 = o.t0.value_or(0);
    pr.sigma = !o.sigma;
    p.sigma = o.sigma.value_or(0);
    pr.mu = !o.mu && cells.any_unmasked;
    p.mu = o.mu.value_or(0);
    pr.weight.assign(P, 0);
    if (o.w && o.equal_weights)
        throw std::invalid_argument("fit options: give fixed weights or equal weights, not both");
    if (o.w) {
        if (static_cast<int>(o.w->size()) != P)
            throw std::invalid_argument("fit options: the fixed weights must have one value per position (" +
                                        std::to_string(P) + ")");
        p.w = normalised(*o.w, "weight");
    } else if (o.equal_weights) {
        p.w.assign(P, 1.0 / P);
    } else {
        int n_occ = 0;
        for (char c : occupied) n_occ += c;
        p.w.assign(P, 0.0);
        for (int j = 0; j < P; ++j)
            if (occupied[j]) {
                p.w[j] = 1.0 / n_occ;
                pr.weight[j] = 1;
            }
    }
    pr.capacity.assign(kmax + 1, 0);
    if (o.capacity) {
        p.capacity = normalised(*o.capacity, "capacity probability");
    } else {
        p.capacity.assign(kmax + 1, 1.0 / (kmax + 1));
        if (kmax > 0) pr.capacity.assign(kmax + 1, 1);
    }
    if (o.C && !(std::isfinite(*o.C) && *o.C > 0)) throw std::invalid_argument("fit options: a fixed C must be positive");
    detail::check_parameters(p, P, kmax);
    return pr;
}

// Start values from the data: capacity from the scores at the longest
// exposure of the display with most targets, weights from the accuracy at
// each position, t0 a little before the shortest exposure with a report,
// C from the mean scores of conditions well below their ceiling.
Parameters start_values(const Problem& pr, Parameters p) {
    const Cells& cells = *pr.cells;
    const int P = cells.positions;
    const int kmax = pr.kmax;

    if (pr.t0) {
        double first = HUGE_VAL;
        for (const detail::Condition& c : cells.conditions)
            if (c.count[0] < c.n) first = std::min(first, c.exposure + (c.masked ? 0.0 : p.mu));
        p.t0 = std::isfinite(first) ? std::min(10.0, first - 5) : 10.0;
    }
    if (pr.sigma) p.sigma = 5;
    if (pr.mu) p.mu = 20;
    if (pr.alpha) p.alpha = 0.5;

    if (pr.weight.end() != std::find(pr.weight.begin(), pr.weight.end(), 1)) {
        std::vector<double> shown(P, 0.0), hit(P, 0.0);
        for (const detail::Condition& c : cells.conditions) {
            const detail::Display& d = cells.displays[c.display];
            for (std::size_t j = 0; j < d.targets.size(); ++j) {
                const int pos = d.position[d.targets[j]];
                shown[pos] += c.n;
                for (std::size_t o = 0; o < c.count.size(); ++o)
                    if (o & (std::size_t{1} << j)) hit[pos] += c.count[o];
            }
        }
        double mean_rate = 0;
        int n_rate = 0;
        std::vector<double> rate(P, -1.0);
        for (int j = 0; j < P; ++j)
            if (pr.weight[j] && shown[j] > 0) {
                const double acc = std::min((hit[j] + 0.5) / (shown[j] + 1), 0.95);
                rate[j] = -std::log1p(-acc);
                mean_rate += rate[j];
                ++n_rate;
            }
        mean_rate = n_rate ? mean_rate / n_rate : 1;
        double s = 0;
        for (int j = 0; j < P; ++j)
            if (pr.weight[j]) {
                p.w[j] = rate[j] > 0 ? rate[j] : mean_rate;
                s += p.w[j];
            }
        for (int j = 0; j < P; ++j)
            if (pr.weight[j]) p.w[j] /= s;
    }

    if (pr.capacity.end() != std::find(pr.capacity.begin(), pr.capacity.end(), 1)) {
        int best = -1;
        for (std::size_t d = 0; d < cells.displays.size(); ++d)
            if (best < 0 || cells.displays[d].targets.size() > cells.displays[best].targets.size()) best = static_cast<int>(d);
        double longest = -HUGE_VAL;
        for (const detail::Condition& c : cells.conditions)
            if (c.display == best) longest = std::max(longest, c.exposure + (c.masked ? 0.0 : p.mu));
        const int nT = static_cast<int>(cells.displays[best].targets.size());
        std::vector<double> h(kmax + 1, 0.5);
        for (const detail::Condition& c : cells.conditions) {
            if (c.display != best || c.exposure + (c.masked ? 0.0 : p.mu) != longest) continue;
            for (std::size_t o = 0; o < c.count.size(); ++o) {
                int score = 0;
                for (std::size_t b = o; b; b >>= 1) score += static_cast<int>(b & 1);
                if (score < nT && score <= kmax) {
                    h[score] += c.count[o];
                } else {
                    // A full score says only that the capacity is at least that.
                    const int from = std::min(score, kmax);
                    for (int k = from; k <= kmax; ++k) h[k] += c.count[o] / (kmax - from + 1);
                }
            }
        }
        double s = 0;
        for (double v : h) s += v;
        for (int k = 0; k <= kmax; ++k) p.capacity[k] = 0.9 * h[k] / s + 0.1 / (kmax + 1);
    }

    if (pr.C) {
        // Expected score without the capacity limit, sum over targets of
        // 1 - exp(-v s), matched to the observed mean by bisection in log C.
        double sum_log = 0, sum_n = 0;
        double expected_capacity = 0;
        for (int k = 0; k <= kmax; ++k) expected_capacity += k * p.capacity[k];
        for (const detail::Condition& c : cells.conditions) {
            const detail::Display& d = cells.displays[c.display];
            const int nT = static_cast<int>(d.targets.size());
            if (nT == 0) continue;
            const double s = c.exposure + (c.masked ? 0.0 : p.mu) - p.t0;
            if (!(s > 0)) continue;
            double mean = 0;
            for (std::size_t o = 0; o < c.count.size(); ++o) {
                int score = 0;
                for (std::size_t b = o; b; b >>= 1) score += static_cast<int>(b & 1);
                mean += score * c.count[o];
            }
            mean /= c.n;
            const double ceiling = std::min<double>(nT, expected_capacity);
            if (!(mean > 0.05 * nT && mean < 0.7 * ceiling)) continue;
            Parameters q = p;
            double lo = std::log(0.1), hi = std::log(1e4);
            for (int it = 0; it < 60; ++it) {
                q.C = std::exp(0.5 * (lo + hi));
                const std::vector<double> v = detail::rates(d, q);
                double e = 0;
                for (int t : d.targets) e += -std::expm1(-v[t] * s);
                (e < mean ? lo : hi) = 0.5 * (lo + hi);
            }
            sum_log += c.n * 0.5 * (lo + hi);
            sum_n += c.n;
        }
        p.C = sum_n > 0 ? std::exp(sum_log / sum_n) : 50;
    }
    return p;
}

Parameters jitter(const Problem& pr, Parameters p, std::mt19937_64& g) {
    // Spread of the further starts: a factor of about e^0.3 on the
    // positive parameters, 5 ms on t0.
    constexpr double kLogSpread = 0.3, kT0Spread = 5;
    if (pr.C) p.C *= std::exp(kLogSpread * detail::normal(g));
    if (pr.alpha) p.alpha *= std::exp(kLogSpread * detail::normal(g));
    if (pr.t0) p.t0 += kT0Spread * detail::normal(g);
    if (pr.sigma) p.sigma *= std::exp(kLogSpread * detail::normal(g));
    if (pr.mu) p.mu *= std::exp(kLogSpread * detail::normal(g));
    auto block = [&](std::vector<double>& x, const std::vector<char>& free) {
        double mass = 0, s = 0;
        for (std::size_t j = 0; j < x.size(); ++j)
            if (free[j]) {
                mass += x[j];
                x[j] *= std::exp(kLogSpread * detail::normal(g));
                s += x[j];
            }
        for (std::size_t j = 0; j < x.size(); ++j)
            if (free[j]) x[j] *= mass / s;
    };
    block(p.w, pr.weight);
    block(p.capacity, pr.capacity);
    return p;
}

// ---- one run of the scoring iterations -------------------------------------------------------------

struct Run {
    bool ok = false;
    std::string message;
    Parameters p;
    Held held;
    Evaluation ev;
    int iterations = 0;
    bool converged = false;
};

void hold_at_bounds(const Problem& pr, Held& held, const Parameters& p) {
    if (pr.C && p.C > kCAtInfinity) held.C = true;
    if (pr.alpha && p.alpha > kAlphaAtInfinity) held.alpha = held.alpha_high = true;
    if (pr.sigma && p.sigma > kTimeAtInfinity) held.sigma = held.sigma_high = true;
    if (pr.mu && p.mu > kTimeAtInfinity) held.mu = held.mu_high = true;
    for (std::size_t j = 0; j < p.w.size(); ++j)
        if (pr.weight[j] && p.w[j] < kProbabilityAtZero) held.weight[j] = 1;
    for (std::size_t k = 0; k < p.capacity.size(); ++k)
        if (pr.capacity[k] && p.capacity[k] < kProbabilityAtZero) held.capacity[k] = 1;
    if (pr.alpha && p.alpha < kAlphaAtZero) held.alpha = true;
    if (pr.sigma && p.sigma < kTimeAtZero) held.sigma = true;
    if (pr.mu && p.mu < kTimeAtZero) held.mu = true;
}

// The log-likelihood, -infinity where an observed outcome has no
// probability or the rates are undefined (every weight of a display at 0).
double value_at(const Cells& cells, const Parameters& p, int kmax) {
    try {
        const Evaluation e = detail::evaluate(cells, p, kmax, Need::value);
        return e.impossible == 0 && std::isfinite(e.value) ? e.value : -HUGE_VAL;
    } catch (const std::invalid_argument&) {
        return -HUGE_VAL;
    }
}

// Estimates this close to 0 are tried at 0 itself after every step, so that
// one running to its bound gets there at once instead of in a long series
// of ever smaller steps (sigma's score vanishes like sigma^2 there).
constexpr double kProbeProbability = 1e-3;
constexpr double kProbeAlpha = 1e-3;
constexpr double kProbeTime = 0.5;  // ms

// Sets one estimate to 0 (a weight or capacity probability with the rest
// of its block scaled up to keep the sum).
Parameters at_zero(Parameters p, Kind kind, int index) {
    auto zero = [](std::vector<double>& x, int j) {
        const double rest = 1 - x[j];
        x[j] = 0;
        if (rest > 0)
            for (double& v : x) v /= rest;
    };
    switch (kind) {
        case Kind::weight: zero(p.w, index); break;
        case Kind::capacity: zero(p.capacity, index); break;
        case Kind::alpha: p.alpha = 0; break;
        case Kind::sigma: p.sigma = 0; break;
        case Kind::mu: p.mu = 0; break;
        default: break;
    }
    return p;
}

// Tries every estimate near 0 at 0 and holds it there when the
// log-likelihood does not fall; true if any was moved.
bool probe_zeros(const Problem& pr, Held& held, Parameters& p, double& value) {
    struct Candidate {
        Kind kind;
        int index;
    };
    std::vector<Candidate> near;
    for (std::size_t j = 0; j < p.w.size(); ++j)
        if (pr.weight[j] && !held.weight[j] && p.w[j] < kProbeProbability) near.push_back({Kind::weight, static_cast<int>(j)});
    for (std::size_t k = 0; k < p.capacity.size(); ++k)
        if (pr.capacity[k] && !held.capacity[k] && p.capacity[k] < kProbeProbability)
            near.push_back({Kind::capacity, static_cast<int>(k)});
    if (pr.alpha && !held.alpha && p.alpha < kProbeAlpha) near.push_back({Kind::alpha, 0});
    if (pr.sigma && !held.sigma && p.sigma < kProbeTime) near.push_back({Kind::sigma, 0});
    if (pr.mu && !held.mu && p.mu < kProbeTime) near.push_back({Kind::mu, 0});
    bool moved = false;
    for (const Candidate& c : near) {
        const Parameters q = at_zero(p, c.kind, c.index);
        const double v = value_at(*pr.cells, q, pr.kmax);
        if (!(v >= value)) continue;
        p = q;
        value = v;
        moved = true;
        switch (c.kind) {
            case Kind::weight: held.weight[c.index] = 1; break;
            case Kind::capacity: held.capacity[c.index] = 1; break;
            case Kind::alpha: held.alpha = true; break;
            case Kind::sigma: held.sigma = true; break;
            case Kind::mu: held.mu = true; break;
            default: break;
        }
    }
    return moved;
}

// Releases held estimates whose score points back inside; true if any.
bool release(const Problem& pr, Held& held, Parameters& p, const Evaluation& ev) {
    bool any = false;
    const Layout& L = pr.L;
    auto block = [&](std::vector<char>& hold, std::vector<double>& x, const std::vector<char>& free,
                     auto index_of, double back) {
        double mass = 0, mean = 0;
        for (std::size_t j = 0; j < x.size(); ++j)
            if (free[j] && !hold[j]) {
                mass += x[j];
                mean += x[j] * ev.gradient[index_of(static_cast<int>(j))];
            }
        if (!(mass > 0)) return;
        mean /= mass;
        for (std::size_t j = 0; j < x.size(); ++j)
            if (hold[j] && ev.gradient[index_of(static_cast<int>(j))] > mean) {
                hold[j] = 0;
                x[j] = back;
                any = true;
            }
        double s = 0;
        for (double v : x) s += v;
        for (double& v : x) v /= s;
    };
    block(held.weight, p.w, pr.weight, [&](int j) { return L.w(j); }, 1e-3);
    block(held.capacity, p.capacity, pr.capacity, [&](int k) { return L.pK(k); }, 1e-3);
    if (held.alpha && !held.alpha_high && ev.gradient[L.alpha()] > 0) { held.alpha = false; p.alpha = 0.01; any = true; }
    if (held.sigma && !held.sigma_high && ev.gradient[L.sigma()] > 0) { held.sigma = false; p.sigma = 0.5; any = true; }
    if (held.mu && !held.mu_high && ev.gradient[L.mu()] > 0) { held.mu = false; p.mu = 1; any = true; }
    return any;
}

// Whether the onset t0 coincides with the end of processing of a condition.
bool at_an_exposure(const Cells& cells, const Parameters& p) {
    for (const detail::Condition& c : cells.conditions)
        if (std::fabs(c.exposure + (c.masked ? 0.0 : p.mu) - p.t0) < kOnsetAtExposure) return true;
    return false;
}

Run scoring(const Problem& pr, Parameters p, const FitOptions& o) {
    Run run;
    const Cells& cells = *pr.cells;
    const int N = pr.L.size();
    run.held.weight.assign(p.w.size(), 0);
    run.held.capacity.assign(p.capacity.size(), 0);
    Evaluation ev = detail::evaluate(cells, p, pr.kmax, Need::information);
    if (ev.impossible > 0) {
        run.message = "the start values give an observed outcome no probability (" + ev.problem + ")";
        return run;
    }
    double lambda = kLambdaStart;
    int releases = 0;
    std::vector<double> g, H;
    while (run.iterations < o.max_iterations) {
        ++run.iterations;
        const Chart ch = make_chart(pr, run.held, p);
        const int M = static_cast<int>(ch.coords.size());
        if (M == 0) {
            run.converged = true;
            break;
        }
        pull_back(ch, N, ev, g, H);
        // Predicted gain of the undamped step; a tiny ridge keeps directions
        // the data do not inform from dividing by zero.
        double top = 0;
        for (int c = 0; c < M; ++c) top = std::max(top, H[c * M + c]);
        std::vector<double> A;
        bool factored = false;
        for (double ridge : {1e-12, 1e-9, 1e-6}) {
            A = H;
            for (int c = 0; c < M; ++c) A[c * M + c] += ridge * top + 1e-300;
            if ((factored = cholesky(A, M))) break;
        }
        double gain = HUGE_VAL;
        if (factored) {
            const std::vector<double> d = cholesky_solve(A, M, g);
            gain = 0;
            for (int c = 0; c < M; ++c) gain += 0.5 * g[c] * d[c];
            if (gain < o.tolerance) {
                const Parameters kept = p;
                const Held kept_held = run.held;
                if (releases < kReleaseRounds && release(pr, run.held, p, ev)) {
                    ++releases;
                    lambda = kLambdaStart;
                    Evaluation released = detail::evaluate(cells, p, pr.kmax, Need::information);
                    if (released.impossible == 0) {
                        ev = std::move(released);
                        continue;
                    }
                    p = kept;  // the estimates released make an observed outcome impossible
                    run.held = kept_held;
                }
                run.converged = true;
                break;
            }
        }
        // Damped step, tried until the log-likelihood rises.
        bool accepted = false;
        double trial_value = 0;
        while (lambda <= kLambdaMax) {
            std::vector<double> B = H;
            for (int c = 0; c < M; ++c) B[c * M + c] += lambda * std::max(H[c * M + c], 1e-9 * top) + 1e-300;
            if (!cholesky(B, M)) {
                lambda *= kLambdaUp;
                continue;
            }
            std::vector<double> d = cholesky_solve(B, M, g);
            double shrink = 1;
            for (int c = 0; c < M; ++c) {
                const double cap = ch.coords[c].kind == Kind::t0 ? kMaxT0Step : kMaxLogStep;
                if (std::fabs(d[c]) * shrink > cap) shrink = cap / std::fabs(d[c]);
            }
            for (double& x : d) x *= shrink;
            Parameters q = apply_step(pr, run.held, ch, p, d);
            double value = value_at(cells, q, pr.kmax);
            // The parabola through the value and slope here and the value at
            // the full step: where the expected information misjudges the
            // curvature, steps overshoot or fall short along d, and one more
            // value at the parabola's peak saves a zigzag of iterations.
            double slope = 0;
            for (int c = 0; c < M; ++c) slope += g[c] * d[c];
            const double curvature = value - ev.value - slope;
            if (std::isfinite(value) && curvature < 0) {
                const double t = std::min(-slope / (2 * curvature), kLineMax);
                if (t > kLineMin && std::fabs(t - 1) > kLineSkip) {
                    std::vector<double> dt = d;
                    for (double& x : dt) x *= t;
                    const Parameters qt = apply_step(pr, run.held, ch, p, dt);
                    const double vt = value_at(cells, qt, pr.kmax);
                    if (vt > value) {
                        q = qt;
                        value = vt;
                    }
                }
            }
            if (value > ev.value) {
                p = q;
                trial_value = value;
                accepted = true;
                lambda = std::max(lambda * kLambdaDown, kLambdaMin);
                break;
            }
            lambda *= kLambdaUp;
        }
        if (!accepted && pr.t0 && !run.held.t0 && p.sigma == 0 && at_an_exposure(cells, p)) {
            // Under a fixed onset the log-likelihood has a kink where the
            // onset meets an exposure, and reports at that exposure forbid
            // any later onset: t0 stays at that bound, the rest goes on.
            run.held.t0 = true;
            lambda = kLambdaStart;
            continue;
        }
        if (!accepted) {
            // No step raises the log-likelihood: the maximum to rounding if
            // the predicted gain is that small, a failure otherwise.
            // The gain of a step scaled by the diagonal alone tells a
            // gradient that is rounding from a gain predicted along a
            // direction the data barely inform.
            double diagonal_gain = 0;
            for (int c = 0; c < M; ++c) diagonal_gain += 0.5 * g[c] * g[c] / std::max(H[c * M + c], 1e-300);
            run.converged = gain < kRoundingGain || diagonal_gain < kRoundingGain;
            if (!run.converged)
                run.message = "no step raises the log-likelihood, though the predicted gain is " + std::to_string(gain);
            break;
        }
        const double before = ev.value;
        hold_at_bounds(pr, run.held, p);
        double value = trial_value;
        probe_zeros(pr, run.held, p, value);
        ev = detail::evaluate(cells, p, pr.kmax, Need::information);
        // A log-likelihood flat to the tolerance where the predicted gain is
        // rounding too: nothing left to find (an estimate running off
        // along a ridge the data do not inform).
        if (ev.value - before < o.tolerance && gain < kRoundingGain) {
            run.converged = true;
            break;
        }
    }
    run.ok = true;
    run.p = p;
    run.ev = std::move(ev);
    return run;
}

FitResult result_of(const Problem& pr, const Run& run, std::size_t n_trials) {
    const Layout& L = pr.L;
    const int N = L.size();
    FitResult r;
    r.ok = true;
    r.names = parameter_names(L.P, pr.kmax);
    r.estimates = run.p;
    r.estimate = to_vector(run.p);
    r.is_free.assign(N, 0);
    r.at_bound.assign(N, 0);
    if (pr.C) r.is_free[L.C()] = 1;
    for (int j = 0; j < L.P; ++j) r.is_free[L.w(j)] = pr.weight[j];
    if (pr.alpha) r.is_free[L.alpha()] = 1;
    for (int k = 0; k <= pr.kmax; ++k) r.is_free[L.pK(k)] = pr.capacity[k];
    if (pr.t0) r.is_free[L.t0()] = 1;
    if (pr.sigma) r.is_free[L.sigma()] = 1;
    if (pr.mu) r.is_free[L.mu()] = 1;
    Held held = run.held;
    hold_at_bounds(pr, held, run.p);
    r.at_bound[L.C()] = held.C;
    for (int j = 0; j < L.P; ++j) r.at_bound[L.w(j)] = held.weight[j];
    for (int k = 0; k <= pr.kmax; ++k) r.at_bound[L.pK(k)] = held.capacity[k];
    r.at_bound[L.alpha()] = held.alpha;
    r.at_bound[L.t0()] = held.t0;
    r.at_bound[L.sigma()] = held.sigma;
    r.at_bound[L.mu()] = held.mu;

    r.standard_error.assign(N, kNaN);
    r.covariance.assign(static_cast<std::size_t>(N) * N, kNaN);
    const Chart ch = make_chart(pr, held, run.p);
    const int M = static_cast<int>(ch.coords.size());
    if (M > 0) {
        std::vector<double> g, H;
        pull_back(ch, N, run.ev, g, H);
        if (cholesky(H, M)) {
            // Covariance of the coordinates, then J C J' in natural units.
            std::vector<double> Cint(static_cast<std::size_t>(M) * M);
            for (int c = 0; c < M; ++c) {
                std::vector<double> e(M, 0.0);
                e[c] = 1;
                const std::vector<double> col = cholesky_solve(H, M, e);
                for (int d = 0; d < M; ++d) Cint[static_cast<std::size_t>(d) * M + c] = col[d];
            }
            std::vector<char> covered(N, 0);
            for (int i = 0; i < N; ++i)
                for (int c = 0; c < M; ++c)
                    if (ch.J[static_cast<std::size_t>(i) * M + c] != 0) covered[i] = 1;
            for (int i = 0; i < N; ++i) {
                if (!covered[i]) continue;
                for (int j = 0; j < N; ++j) {
                    if (!covered[j]) continue;
                    double s = 0;
                    for (int c = 0; c < M; ++c) {
                        const double a = ch.J[static_cast<std::size_t>(i) * M + c];
                        if (a == 0) continue;
                        for (int d = 0; d < M; ++d)
                            s += a * Cint[static_cast<std::size_t>(c) * M + d] * ch.J[static_cast<std::size_t>(j) * M + d];
                    }
                    r.covariance[static_cast<std::size_t>(i) * N + j] = s;
                }
                r.standard_error[i] = std::sqrt(std::max(0.0, r.covariance[static_cast<std::size_t>(i) * N + i]));
            }
        } else {
            r.message = "the information matrix is singular at the estimates (a parameter the data do not "
                        "inform?): standard errors are not available";
        }
    }
    r.log_likelihood = run.ev.value;
    r.n_free = pr.n_free();
    r.n_trials = n_trials;
    r.aic = -2 * r.log_likelihood + 2 * r.n_free;
    r.bic = -2 * r.log_likelihood + r.n_free * std::log(static_cast<double>(n_trials));
    r.iterations = run.iterations;
    r.converged = run.converged;
    if (!run.converged) {
        const std::string why = run.message.empty()
                                    ? "no convergence within " + std::to_string(run.iterations) + " iterations"
                                    : run.message;
        r.message = r.message.empty() ? why : why + "; " + r.message;
    }
    return r;
}

}  // namespace

FitResult fit(const Trials& trials, const FitOptions& options) {
    const Cells cells = detail::make_cells(trials);
    Parameters fixed;
    const Problem pr = make_problem(cells, options, fixed);
    const Parameters first = start_values(pr, fixed);
    std::mt19937_64 g(options.seed);
    Run best;
    std::string failure;
    for (int s = 0; s < options.starts; ++s) {
        const Parameters start = s == 0 ? first : jitter(pr, first, g);
        Run run = scoring(pr, start, options);
        if (!run.ok) {
            if (failure.empty()) failure = run.message;
            continue;
        }
        if (!best.ok || run.ev.value > best.ev.value) best = std::move(run);
    }
    FitResult r;
    if (!best.ok) {
        r.ok = false;
        r.message = failure;
    } else {
        r = result_of(pr, best, trials.size());
    }
    r.participant = trials.participant.empty() ? "1" : trials.participant.front();
    return r;
}

std::vector<FitResult> fit_participants(const Trials& trials, const FitOptions& options) {
    if (trials.size() == 0) throw DataError("trials: there are no trials");
    const std::vector<std::string> ids = participants(trials);
    std::vector<FitResult> results(ids.size());
    unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads) : std::thread::hardware_concurrency();
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(ids.size())));
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (std::size_t i = next++; i < ids.size(); i = next++) {
            FitResult& r = results[i];
            try {
                r = fit(trials_of(trials, ids[i]), options);
            } catch (const std::exception& e) {
                r = FitResult();
                r.ok = false;
                r.message = e.what();
            }
            r.participant = ids[i];
        }
    };
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
    }
    return results;
}

}  // namespace qelfit
