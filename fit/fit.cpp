// The maximum-likelihood fit: Fisher scoring with Levenberg-Marquardt
// damping and a one-point parabolic line search in unconstrained coordinates (log C, log-ratio weights against
// the largest, log alpha, log-ratio capacity probabilities against the
// largest, t0, log sigma, log mu), start values from the data, estimates
// running to 0 detected and held there, standard errors from the inverse
// expected information by the delta method.
#include "cancellation.h"
#include "cells.h"
#include "option_checks.h"
#include "random_draws.h"
#include "refit.h"
#include "run_tasks.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace qelfit {

namespace {

using detail::Cells;
using detail::Evaluation;
using detail::Layout;
using detail::Need;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A warning of the fit, with its kind beside it.
void add_warning(FitResult& r, WarningKind kind, const std::string& text) {
    r.warnings.push_back(text);
    r.warning_kinds.push_back(kind);
}

// The bounds of each kind, the largest step of its coordinate and the
// spread of further starts are the parameter table's (parameter_table.h).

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

// One block of the fit's parameter vector: a parameter shared by every
// experimental condition (condition -1) or one condition's, a scalar or the
// members of a simplex (the weights, the capacity distribution). A member
// of a simplex may stand for several entries of equal value (a group of
// positions with one weight), which count n times in the block's sum of 1.
// A capacity block whose model searches it by a coordinate of its own (the
// mean capacity) is `own`: that one coordinate over its probabilities.
struct Block {
    const ParameterKind* kind = nullptr;
    bool own = false;
    int condition = -1;
    std::vector<int> at;                 // entries of the fit's vector, one per member
    std::vector<std::vector<int>> tied;  // per member: every entry holding its value (at[m] first)
    std::vector<char> free;              // per member (an own coordinate: member 0)
    bool simplex() const { return !own && kind->search == SearchScale::simplex; }
    double size(int m) const { return static_cast<double>(tied[m].size()); }
};

// What is free, where each condition's parameters sit in the fit's vector,
// and the blocks of that vector.
struct Problem {
    const Cells* cells = nullptr;
    Layout L;                  // one condition's natural parameters
    int kmax = 0;
    detail::ConditionMap map;  // per experimental condition of the cells
    std::vector<std::string> names;
    std::vector<Block> blocks;
    const detail::CapacityModelKind* capacity = nullptr;  // the capacity model
    int threads = 1;           // of each evaluation's cells
    int size() const { return map.size; }
    int n_free() const {
        int n = 0;
        for (const Block& b : blocks) {
            int k = 0;
            for (char f : b.free) k += f;
            n += b.simplex() ? (k > 0 ? k - 1 : 0) : k;
        }
        return n;
    }
};

// Each experimental condition's natural parameters at the point x.
std::vector<Parameters> unpack(const Problem& pr, const std::vector<double>& x) {
    std::vector<Parameters> out;
    std::vector<double> natural(pr.L.size());
    for (const std::vector<int>& row : pr.map.index) {
        for (int i = 0; i < pr.L.size(); ++i) natural[i] = x[row[i]];
        out.push_back(from_vector(natural, pr.L.P, pr.kmax));
    }
    return out;
}

// Estimates held at a bound, per entry of the fit's vector: at 0, or (the
// `high` flags, and C) run off towards infinity.
struct Held {
    std::vector<char> at, high;
};

// The coordinates of the current step: free, not held, and not the
// reference of its block (the largest member).
struct Coordinate {
    int block, member;
};
struct Chart {
    std::vector<Coordinate> coords;
    std::vector<int> ref;        // per block: the reference member of a simplex, or -1
    std::vector<double> mass;    // per block: mass of its active members
    std::vector<double> J;       // fit's vector x coordinates, row-major
};

bool active(const Block& b, const Held& held, int m) { return b.free[m] && !held.at[b.at[m]]; }

// The entries of a simplex block's members set to `value` each.
void set_member(const Block& b, int m, double value, std::vector<double>& x) {
    for (int i : b.tied[m]) x[i] = value;
}

Chart make_chart(const Problem& pr, const Held& held, const std::vector<double>& x) {
    Chart ch;
    const int F = pr.size();
    ch.ref.assign(pr.blocks.size(), -1);
    ch.mass.assign(pr.blocks.size(), 0.0);
    for (std::size_t bi = 0; bi < pr.blocks.size(); ++bi) {
        const Block& b = pr.blocks[bi];
        const int n = static_cast<int>(b.at.size());
        if (!b.simplex()) {
            if (active(b, held, 0)) ch.coords.push_back({static_cast<int>(bi), 0});
            continue;
        }
        int& ref = ch.ref[bi];
        for (int m = 0; m < n; ++m)
            if (active(b, held, m)) {
                ch.mass[bi] += b.size(m) * x[b.at[m]];
                if (ref < 0 || x[b.at[m]] > x[b.at[ref]]) ref = m;
            }
        for (int m = 0; m < n; ++m)
            if (active(b, held, m) && m != ref) ch.coords.push_back({static_cast<int>(bi), m});
    }

    const int M = static_cast<int>(ch.coords.size());
    ch.J.assign(static_cast<std::size_t>(F) * M, 0.0);
    auto J = [&](int i, int c) -> double& { return ch.J[static_cast<std::size_t>(i) * M + c]; };
    for (int c = 0; c < M; ++c) {
        const Block& b = pr.blocks[ch.coords[c].block];
        const int j = ch.coords[c].member;
        if (b.own) {
            const std::vector<double> d = pr.capacity->coordinate_derivative(b.at, x);
            for (std::size_t k = 0; k < d.size(); ++k)
                if (d[k] != 0) J(b.at[k], c) = d[k];
            continue;
        }
        switch (b.kind->search) {
            case SearchScale::plain: J(b.at[0], c) = 1; break;
            case SearchScale::log: J(b.at[0], c) = x[b.at[0]]; break;
            case SearchScale::simplex: {
                const double mass = ch.mass[ch.coords[c].block];
                const double xj = x[b.at[j]];
                // x_i = mass e_i / sum_k n_k e_k, n_k the entries of member k:
                // dx_i/dphi_j = x_i (delta_ij - n_j x_j / mass), for each entry of i
                for (std::size_t i = 0; i < b.at.size(); ++i) {
                    if (!active(b, held, static_cast<int>(i))) continue;
                    const double d = x[b.at[i]] * ((static_cast<int>(i) == j ? 1.0 : 0.0) - b.size(j) * xj / mass);
                    for (int entry : b.tied[i]) J(entry, c) = d;
                }
                break;
            }
        }
    }
    return ch;
}

std::vector<double> apply_step(const Problem& pr, const Held& held, const Chart& ch, const std::vector<double>& x,
                               const std::vector<double>& step) {
    std::vector<double> y = x;
    // Simplex members as ratios to their reference, moved, then scaled back.
    std::vector<std::vector<double>> e(pr.blocks.size());
    for (std::size_t bi = 0; bi < pr.blocks.size(); ++bi) {
        const Block& b = pr.blocks[bi];
        if (!b.simplex() || ch.ref[bi] < 0) continue;
        e[bi].assign(b.at.size(), 0.0);
        for (std::size_t m = 0; m < b.at.size(); ++m)
            if (active(b, held, static_cast<int>(m))) e[bi][m] = x[b.at[m]] / x[b.at[ch.ref[bi]]];
    }
    for (std::size_t c = 0; c < ch.coords.size(); ++c) {
        const Block& b = pr.blocks[ch.coords[c].block];
        const int i = b.at[ch.coords[c].member];
        const double d = step[c];
        if (b.own) {
            pr.capacity->set_coordinate(b.at, pr.capacity->coordinate(b.at, x) + d, y);
            continue;
        }
        switch (b.kind->search) {
            case SearchScale::plain: y[i] = x[i] + d; break;
            case SearchScale::log: y[i] = x[i] * std::exp(d); break;
            case SearchScale::simplex: e[ch.coords[c].block][ch.coords[c].member] *= std::exp(d); break;
        }
    }
    for (std::size_t bi = 0; bi < pr.blocks.size(); ++bi) {
        if (e[bi].empty()) continue;
        const Block& b = pr.blocks[bi];
        double s = 0;
        for (std::size_t m = 0; m < b.at.size(); ++m) s += b.size(static_cast<int>(m)) * e[bi][m];
        for (std::size_t m = 0; m < b.at.size(); ++m)
            if (e[bi][m] > 0) set_member(b, static_cast<int>(m), ch.mass[bi] * e[bi][m] / s, y);
    }
    return y;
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

// Fixed weights or capacity probabilities, which the option checks have
// found non-negative and adding up to 1 within rounding, made to add up to
// 1 exactly.
std::vector<double> normalised(std::vector<double> x) {
    double s = 0;
    for (double v : x) s += v;
    for (double& v : x) v /= s;
    return x;
}

// What the data of one experimental condition (or of all) can inform:
// per kind (the table's order), per member.
struct Freedom {
    std::vector<std::vector<char>> free = std::vector<std::vector<char>>(kParameterKinds);
    std::vector<char>& operator[](ParameterId id) { return free[static_cast<int>(id)]; }
    const std::vector<char>& operator[](ParameterId id) const { return free[static_cast<int>(id)]; }
    bool any(ParameterId id) const {
        const std::vector<char>& f = (*this)[id];
        return std::find(f.begin(), f.end(), 1) != f.end();
    }
};

bool names_kind(const std::vector<std::string>& kinds, const char* kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string label_list(const std::vector<std::string>& labels) {
    std::string out;
    for (const std::string& l : labels) out += (out.empty() ? "" : ", ") + l;
    return out;
}

// The values fixed in one condition: the options' own, and those of
// fixed_by_condition for it.
FixedValues fixed_in(const FitOptions& o, const std::string& label) {
    FixedValues f = fixed_values_of(o);
    auto it = o.fixed_by_condition.find(label);
    if (it == o.fixed_by_condition.end()) return f;
    const FixedValues& c = it->second;
    for (const ParameterKind& k : parameter_kinds()) {
        if (k.block() && c.*k.fixed_values) f.*k.fixed_values = c.*k.fixed_values;
        if (!k.block() && c.*k.fixed) f.*k.fixed = c.*k.fixed;
    }
    return f;
}

// The display conditions of one experimental condition (all: -1).
Cells only_condition(const Cells& cells, int condition) {
    Cells out = cells;
    if (condition < 0) return out;
    out.display_conditions.clear();
    for (const detail::DisplayCondition& c : cells.display_conditions)
        if (c.condition == condition) out.display_conditions.push_back(c);
    out.any_distractor = out.any_unmasked = false;
    for (const detail::DisplayCondition& c : out.display_conditions) {
        if (!cells.displays[c.display].distractors.empty()) out.any_distractor = true;
        if (!c.masked) out.any_unmasked = true;
    }
    return out;
}

// One condition's fixed values and what is free in it: `cells` are the
// display conditions whose data inform it.
Freedom freedom_of(const Cells& cells, const FixedValues& f, const FitOptions& o, int kmax, Parameters& p) {
    const int P = cells.positions;
    Freedom fr;
    std::vector<char> occupied(P, 0);
    for (const detail::DisplayCondition& c : cells.display_conditions)
        for (int pos : cells.displays[c.display].position) occupied[pos] = 1;

    for (const ParameterKind& k : parameter_kinds()) {
        if (k.block()) continue;
        const std::optional<double>& given = f.*k.fixed;
        const bool informed = k.informed_by == InformedBy::any_trial ||
                              (k.informed_by == InformedBy::distractors && cells.any_distractor) ||
                              (k.informed_by == InformedBy::unmasked_trials && cells.any_unmasked);
        fr[k.id].assign(1, static_cast<char>(!given && informed));
        p.*k.value = given.value_or(k.uninformed);
    }
    std::vector<char>& weight = fr[ParameterId::w];
    weight.assign(P, 0);
    if (f.w) {
        p.w = normalised(*f.w);
    } else if (o.equal_weights) {
        p.w.assign(P, 1.0 / P);
    } else {
        int n_occ = 0;
        for (char c : occupied) n_occ += c;
        p.w.assign(P, 0.0);
        for (int j = 0; j < P; ++j)
            if (occupied[j]) {
                p.w[j] = 1.0 / n_occ;
                weight[j] = 1;
            }
    }
    std::vector<char>& capacity = fr[ParameterId::capacity];
    capacity.assign(kmax + 1, 0);
    if (f.capacity) {
        p.capacity = normalised(*f.capacity);
    } else {
        p.capacity.assign(kmax + 1, 1.0 / (kmax + 1));
        if (kmax > 0) capacity.assign(kmax + 1, 1);
    }
    detail::check_parameters(p, P, kmax);
    return fr;
}

// The fit's problem: its layout, blocks and what is free, with the fixed
// values (and defaults for the free ones) of every condition in `fixed`.
Problem make_problem(const Cells& cells, const FitOptions& o, std::vector<Parameters>& fixed,
                     std::vector<Freedom>& freedom, Freedom& pooled) {
    // The options alone, then what the trials must hold for them.
    check_fit_option_values(o, cells.positions);
    const std::vector<std::string>& labels = cells.condition_labels;
    const bool has_column = !(labels.size() == 1 && labels[0].empty());
    const int P = cells.positions;
    if (!o.per_condition.empty()) {
        if (!has_column)
            throw ModelError("fit options: per_condition needs a condition column in the trials; these have none");
        if (labels.size() < 2)
            throw ModelError("fit options: per_condition needs trials of two or more conditions; these are all of "
                             "condition \"" + labels[0] + "\"");
    }
    if (!o.fixed_by_condition.empty() && !has_column)
        throw ModelError("fit options: fixed_by_condition needs a condition column in the trials; these have none");
    for (const auto& entry : o.fixed_by_condition)
        if (std::find(labels.begin(), labels.end(), entry.first) == labels.end())
            throw ModelError("fit options: fixed_by_condition names condition \"" + entry.first +
                             "\", which has no trials (the conditions are " + label_list(labels) + ")");

    // The capacity's range: from a fixed distribution (the option checks
    // have made them one, and kmax theirs), else the option, else the
    // largest display (at most the positions, as kmax is).
    int kmax = o.kmax < 0 ? cells.max_elements : o.kmax;
    if (o.capacity) kmax = static_cast<int>(o.capacity->size()) - 1;
    for (const auto& entry : o.fixed_by_condition)
        if (entry.second.capacity) kmax = static_cast<int>(entry.second.capacity->size()) - 1;

    Problem pr;
    pr.cells = &cells;
    pr.kmax = kmax;
    pr.threads = static_cast<int>(detail::pool_threads(o.threads));
    pr.L = Layout(P, kmax);
    pr.map = detail::condition_map(P, kmax, labels, o.per_condition, &pr.names);
    pr.capacity = &detail::capacity_model(o.capacity_model);

    // What is free: from every condition's data for a shared parameter,
    // from the condition's own for one of its own.
    const int conditions = static_cast<int>(labels.size());
    fixed.resize(conditions);
    freedom.resize(conditions);
    Parameters pooled_fixed;
    pooled = freedom_of(cells, fixed_values_of(o), o, kmax, pooled_fixed);
    for (int c = 0; c < conditions; ++c) {
        freedom[c] = freedom_of(only_condition(cells, c), fixed_in(o, labels[c]), o, kmax, fixed[c]);
        if (!has_column) continue;
        // A shared parameter is free or fixed as in the pooled data, at
        // the pooled data's values (the weights of the positions all
        // conditions show).
        for (const ParameterKind& k : parameter_kinds()) {
            if (names_kind(o.per_condition, k.kind)) continue;
            freedom[c][k.id] = pooled[k.id];
            if (k.block())
                fixed[c].*k.values = pooled_fixed.*k.values;
            else
                fixed[c].*k.value = pooled_fixed.*k.value;
        }
    }

    // The blocks, in the order of the fit's vector.
    auto add = [&](const ParameterKind& kind, int first, int count) {
        const bool per = has_column && names_kind(o.per_condition, kind.kind);
        auto free_of = [&kind](const Freedom& f, int i) { return f[kind.id][i]; };
        for (int c = 0; c < (per ? conditions : 1); ++c) {
            Block b;
            b.kind = &kind;
            b.condition = per ? c : -1;
            const Freedom& f = freedom[per ? c : 0];
            if (kind.shape == ParameterShape::per_position && !o.weight_groups.empty()) {
                // One member per group of positions, free where any of its positions is.
                std::vector<int> labels_seen;
                for (int i = 0; i < count; ++i) {
                    const int g = o.weight_groups[i];
                    const auto at = std::find(labels_seen.begin(), labels_seen.end(), g);
                    const int entry = pr.map.index[c][first + i];
                    if (at == labels_seen.end()) {
                        labels_seen.push_back(g);
                        b.at.push_back(entry);
                        b.tied.push_back({entry});
                        b.free.push_back(free_of(f, i));
                    } else {
                        const std::size_t m = static_cast<std::size_t>(at - labels_seen.begin());
                        b.tied[m].push_back(entry);
                        b.free[m] = static_cast<char>(b.free[m] || free_of(f, i));
                    }
                }
            } else {
                for (int i = 0; i < count; ++i) {
                    b.at.push_back(pr.map.index[c][first + i]);
                    b.tied.push_back({b.at.back()});
                    b.free.push_back(free_of(f, i));
                }
            }
            if (kind.shape == ParameterShape::per_capacity && pr.capacity->own_coordinate()) {
                // The capacity model's one coordinate over the block's probabilities.
                b.own = true;
                const char any = static_cast<char>(std::find(b.free.begin(), b.free.end(), 1) != b.free.end());
                b.free.assign(b.free.size(), 0);
                b.free[0] = any;
            }
            pr.blocks.push_back(std::move(b));
        }
    };
    for (const ParameterKind& k : parameter_kinds()) add(k, pr.L.at(k.id), k.size(P, kmax));
    return pr;
}

// The point x with condition c's natural parameters set to p.
void pack(const Problem& pr, int c, const Parameters& p, std::vector<double>& x) {
    const std::vector<double> natural = to_vector(p);
    for (int i = 0; i < pr.L.size(); ++i) x[pr.map.index[c][i]] = natural[i];
}


// Start values from the data: capacity from the scores at the longest
// exposure of the display with most targets, weights from the accuracy at
// each position, t0 a little before the shortest exposure with a report,
// C from the mean scores of conditions well below their ceiling; the
// other kinds at their start in the parameter table.
Parameters start_values(const Cells& cells, const Freedom& fr, int kmax, Parameters p) {
    const int P = cells.positions;
    const std::vector<char>& free_weight = fr[ParameterId::w];

    // t0 first: its start reads mu before mu's own.
    if (fr.any(ParameterId::t0)) {
        double first = HUGE_VAL;
        for (const detail::DisplayCondition& c : cells.display_conditions)
            if (c.count[0] < c.n) first = std::min(first, c.exposure + (c.masked ? 0.0 : p.mu));
        p.t0 = std::isfinite(first) ? std::min(10.0, first - 5) : 10.0;
    }
    for (const ParameterKind& k : parameter_kinds())
        if (!k.block() && !std::isnan(k.start) && fr.any(k.id)) p.*k.value = k.start;

    if (fr.any(ParameterId::w)) {
        std::vector<double> shown(P, 0.0), hit(P, 0.0);
        for (const detail::DisplayCondition& c : cells.display_conditions) {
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
            if (free_weight[j] && shown[j] > 0) {
                const double acc = std::min((hit[j] + 0.5) / (shown[j] + 1), 0.95);
                rate[j] = -std::log1p(-acc);
                mean_rate += rate[j];
                ++n_rate;
            }
        mean_rate = n_rate ? mean_rate / n_rate : 1;
        double s = 0;
        for (int j = 0; j < P; ++j)
            if (free_weight[j]) {
                p.w[j] = rate[j] > 0 ? rate[j] : mean_rate;
                s += p.w[j];
            }
        for (int j = 0; j < P; ++j)
            if (free_weight[j]) p.w[j] /= s;
    }

    if (fr.any(ParameterId::capacity)) {
        int best = -1;
        for (std::size_t d = 0; d < cells.displays.size(); ++d)
            if (best < 0 || cells.displays[d].targets.size() > cells.displays[best].targets.size()) best = static_cast<int>(d);
        double longest = -HUGE_VAL;
        for (const detail::DisplayCondition& c : cells.display_conditions)
            if (c.display == best) longest = std::max(longest, c.exposure + (c.masked ? 0.0 : p.mu));
        const int nT = static_cast<int>(cells.displays[best].targets.size());
        std::vector<double> h(kmax + 1, 0.5);
        for (const detail::DisplayCondition& c : cells.display_conditions) {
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

    if (fr.any(ParameterId::C)) {
        // Expected score without the capacity limit, sum over targets of
        // 1 - exp(-v s), matched to the observed mean by bisection in log C.
        double sum_log = 0, sum_n = 0;
        double expected_capacity = 0;
        for (int k = 0; k <= kmax; ++k) expected_capacity += k * p.capacity[k];
        for (const detail::DisplayCondition& c : cells.display_conditions) {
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

// The first start: the shared parameters from all the data, each
// condition's own from its data (given the shared ones).
std::vector<double> start_by_condition(const Problem& pr, const FitOptions& o, const std::vector<Parameters>& fixed,
                                       const std::vector<Freedom>& freedom, const Freedom& pooled) {
    const Cells& cells = *pr.cells;
    std::vector<double> x(pr.size(), 0.0);
    const Parameters all = start_values(cells, pooled, pr.kmax, fixed[0]);
    const int conditions = static_cast<int>(pr.map.index.size());
    if (o.per_condition.empty()) {
        for (int c = 0; c < conditions; ++c) pack(pr, c, all, x);
        return x;
    }
    const auto& per = o.per_condition;
    for (int c = 0; c < conditions; ++c) {
        Parameters base = all;
        Freedom own;  // only the condition's own parameters are started again
        const Freedom& f = freedom[c];
        const Parameters& fx = fixed[c];
        for (const ParameterKind& k : parameter_kinds()) {
            if (!names_kind(per, k.kind)) continue;
            own[k.id] = f[k.id];
            if (k.block())
                base.*k.values = fx.*k.values;
            else if (!f.any(k.id))
                base.*k.value = fx.*k.value;
        }
        pack(pr, c, start_values(only_condition(cells, c), own, pr.kmax, base), x);
    }
    return x;
}

// The most targets reported on any trial.
int largest_report(const Cells& cells) {
    int most = 0;
    for (const detail::DisplayCondition& c : cells.display_conditions)
        for (std::size_t o = 0; o < c.count.size(); ++o) {
            int score = 0;
            for (std::size_t b = o; b; b >>= 1) score += static_cast<int>(b & 1);
            if (c.count[o] > 0) most = std::max(most, score);
        }
    return most;
}

// The start of each condition, then made a point of the model: a group's
// weights their mean, a mean capacity that of the start's distribution, but
// at least half a report below the largest report (a mean at or below one
// less than it gives that report no probability).
std::vector<double> start_point(const Problem& pr, const FitOptions& o, const std::vector<Parameters>& fixed,
                                const std::vector<Freedom>& freedom, const Freedom& pooled) {
    std::vector<double> x = start_by_condition(pr, o, fixed, freedom, pooled);
    for (const Block& b : pr.blocks) {
        if (b.own && b.free[0])
            pr.capacity->set_coordinate(
                b.at, pr.capacity->coordinate_start(pr.capacity->coordinate(b.at, x), largest_report(*pr.cells)), x);
        bool grouped = false;
        for (const std::vector<int>& t : b.tied) grouped = grouped || t.size() > 1;
        if (!b.simplex() || !grouped) continue;
        double sum = 0;
        for (std::size_t m = 0; m < b.at.size(); ++m) {
            double mean = 0;
            for (int i : b.tied[m]) mean += x[i];
            mean /= b.size(static_cast<int>(m));
            set_member(b, static_cast<int>(m), mean, x);
            sum += mean * b.size(static_cast<int>(m));
        }
        if (sum > 0)
            for (const std::vector<int>& t : b.tied)
                for (int i : t) x[i] /= sum;
    }
    return x;
}

std::vector<double> jitter(const Problem& pr, std::vector<double> x, std::mt19937_64& g) {
    // Spread of the further starts: each kind's in the table, the scalars
    // first, then the simplexes, then the capacity model's own coordinate.
    for (const ParameterKind& k : parameter_kinds()) {
        if (k.block()) continue;
        for (const Block& b : pr.blocks) {
            if (b.kind != &k || !b.free[0]) continue;
            double& v = x[b.at[0]];
            if (k.search == SearchScale::plain) v += k.jitter * detail::normal(g);
            else v *= std::exp(k.jitter * detail::normal(g));
        }
    }
    for (const ParameterKind& k : parameter_kinds())
        for (const Block& b : pr.blocks) {
            if (b.kind != &k || !b.simplex()) continue;
            double mass = 0, s = 0;
            for (std::size_t m = 0; m < b.at.size(); ++m)
                if (b.free[m]) {
                    const int mi = static_cast<int>(m);
                    const double v = x[b.at[m]];
                    mass += b.size(mi) * v;
                    set_member(b, mi, v * std::exp(k.jitter * detail::normal(g)), x);
                    s += b.size(mi) * x[b.at[m]];
                }
            for (std::size_t m = 0; m < b.at.size(); ++m)
                if (b.free[m]) set_member(b, static_cast<int>(m), x[b.at[m]] * (mass / s), x);
        }
    for (const Block& b : pr.blocks)
        if (b.own && b.free[0])
            pr.capacity->set_coordinate(
                b.at, pr.capacity->coordinate(b.at, x) + pr.capacity->coordinate_jitter() * detail::normal(g), x);
    return x;
}

// ---- one run of the scoring iterations -------------------------------------------------------------

// Progress lines of a long call, on the host thread only, after
// progress_after seconds and then every progress_every seconds.
// The clock is the host call's (the whole qelfit or qel.fit call), so that
// the lines of its participants and starts follow one another evenly.
class Reporter {
public:
    explicit Reporter(const FitOptions& o) : o_(o), start_(std::chrono::steady_clock::now()) {}
    // Seconds since the host's call began (since this reporter's start
    // without a host).
    double elapsed() const {
        return qel::on_host_thread() ? qel::host_call_seconds()
                                     : std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    // Whether a line is due now (and, if so, the clock of the next).
    bool due() {
        if (!o_.progress || !qel::on_host_thread()) return false;
        const double now = elapsed();
        if (now < o_.progress_after || (last_line_ >= 0 && now - last_line_ < o_.progress_every && now >= last_line_))
            return false;
        last_line_ = now;
        return true;
    }
    void line(const std::string& text) const { o_.progress(text); }

private:
    const FitOptions& o_;
    std::chrono::steady_clock::time_point start_;
    static thread_local double last_line_;  // the host call's clock at the last line
};
thread_local double Reporter::last_line_ = -1;

// An evaluation this slow (s) is reported before the fit goes on.
constexpr double kSlowEvaluation = 1;

std::string iteration_line(const std::string& participant, int iteration, double value) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "participant %s: iteration %d, log L %.2f", participant.c_str(), iteration, value);
    return buf;
}

struct Run {
    bool ok = false;
    std::string message;
    std::vector<double> x;
    Held held;
    Evaluation ev;
    int iterations = 0;
    bool converged = false;
};

Evaluation evaluate_at(const Problem& pr, const std::vector<double>& x, Need need) {
    qel::check_stop();
    return detail::evaluate(*pr.cells, unpack(pr, x), pr.map, pr.kmax, need, false, pr.threads);
}

void hold_at_bounds(const Problem& pr, Held& held, const std::vector<double>& x) {
    for (const Block& b : pr.blocks)
        for (std::size_t m = 0; m < b.at.size(); ++m) {
            if (!b.free[m]) continue;
            const int i = b.at[m];
            const double v = x[i];
            if (b.own) {
                bool low = false, high = false;
                pr.capacity->coordinate_bounds(b.at, x, low, high);
                if (low) held.at[i] = 1;
                if (high) held.at[i] = held.high[i] = 1;
            } else if (b.simplex()) {
                if (b.kind->zero == ZeroBound::held && v < b.kind->at_zero)
                    for (int t : b.tied[m]) held.at[t] = 1;
            } else {
                if (v > b.kind->at_infinity) held.at[i] = held.high[i] = 1;
                if (b.kind->zero == ZeroBound::held && v < b.kind->at_zero) held.at[i] = 1;
            }
        }
}

// A C that ran to 0 encodes nothing in its condition, and its trials then
// inform neither it nor the rest: held at its bound in the result (the
// search itself leaves it free), as is every kind whose 0 is flagged.
void hold_vanished_rates(const Problem& pr, Held& held, const std::vector<double>& x) {
    for (const Block& b : pr.blocks)
        if (!b.own && b.kind->zero == ZeroBound::flagged)
            for (std::size_t m = 0; m < b.at.size(); ++m)
                if (b.free[m] && x[b.at[m]] < b.kind->at_zero) held.at[b.at[m]] = 1;
}

// The log-likelihood, -infinity where an observed outcome has no
// probability or the rates are undefined (every weight of a display at 0).
double value_at(const Problem& pr, const std::vector<double>& x) {
    try {
        const Evaluation e = evaluate_at(pr, x, Need::value);
        return e.impossible == 0 && std::isfinite(e.value) ? e.value : -HUGE_VAL;
    } catch (const std::invalid_argument&) {
        return -HUGE_VAL;
    }
}

// Sets one estimate to 0 (a weight or capacity probability with the rest
// of its block scaled up to keep the sum).
std::vector<double> at_zero(const Block& b, int member, std::vector<double> x) {
    const int i = b.at[member];
    if (b.simplex()) {
        const double rest = 1 - b.size(member) * x[i];
        set_member(b, member, 0, x);
        if (rest > 0)
            for (const std::vector<int>& t : b.tied)
                for (int j : t) x[j] /= rest;
    } else {
        x[i] = 0;
    }
    return x;
}

// Tries every estimate near 0 at 0 and holds it there when the
// log-likelihood does not fall; true if any was moved.
bool probe_zeros(const Problem& pr, Held& held, std::vector<double>& x, double& value) {
    bool moved = false;
    // Each kind near its bound (parameter table: probe): the simplexes
    // first, then the scalars.
    std::vector<const ParameterKind*> order;
    for (const ParameterKind& k : parameter_kinds())
        if (k.block() && k.probe > 0) order.push_back(&k);
    for (const ParameterKind& k : parameter_kinds())
        if (!k.block() && k.probe > 0) order.push_back(&k);
    for (const ParameterKind* kind : order)
        for (const Block& b : pr.blocks) {
            if (b.kind != kind || b.own) continue;
            const double near = kind->probe;
            for (std::size_t m = 0; m < b.at.size(); ++m) {
                if (!active(b, held, static_cast<int>(m)) || !(x[b.at[m]] < near)) continue;
                const std::vector<double> y = at_zero(b, static_cast<int>(m), x);
                const double v = value_at(pr, y);
                if (!(v >= value)) continue;
                x = y;
                value = v;
                moved = true;
                for (int t : b.tied[m]) held.at[t] = 1;
            }
        }
    return moved;
}

// Releases held estimates whose score points back inside; true if any.
bool release(const Problem& pr, Held& held, std::vector<double>& x, const Evaluation& ev) {
    bool any = false;
    for (const Block& b : pr.blocks) {
        if (b.simplex()) {
            // A member's score per entry: the mean of its entries' scores.
            auto score = [&](std::size_t m) {
                double g = 0;
                for (int t : b.tied[m]) g += ev.gradient[t];
                return g / b.size(static_cast<int>(m));
            };
            double mass = 0, mean = 0;
            for (std::size_t m = 0; m < b.at.size(); ++m)
                if (active(b, held, static_cast<int>(m))) {
                    const double share = b.size(static_cast<int>(m)) * x[b.at[m]];
                    mass += share;
                    mean += share * score(m);
                }
            if (!(mass > 0)) continue;
            mean /= mass;
            for (std::size_t m = 0; m < b.at.size(); ++m) {
                const int i = b.at[m];
                if (b.free[m] && held.at[i] && score(m) > mean) {
                    for (int t : b.tied[m]) held.at[t] = 0;
                    set_member(b, static_cast<int>(m), b.kind->released, x);
                    any = true;
                }
            }
            double s = 0;
            for (const std::vector<int>& t : b.tied)
                for (int i : t) s += x[i];
            for (const std::vector<int>& t : b.tied)
                for (int i : t) x[i] /= s;
            continue;
        }
        const int i = b.at[0];
        if (!b.free[0] || !held.at[i] || held.high[i] || !(ev.gradient[i] > 0)) continue;
        if (b.own || b.kind->zero != ZeroBound::held) continue;
        held.at[i] = 0;
        x[i] = b.kind->released;
        any = true;
    }
    return any;
}

// Holds every free onset t0 that sits, under a fixed onset, at the end of
// processing of one of its conditions' display conditions; true if any.
bool hold_onsets_at_an_exposure(const Problem& pr, Held& held, const std::vector<double>& x) {
    bool any = false;
    const std::vector<Parameters> p = unpack(pr, x);
    for (const Block& b : pr.blocks) {
        if (b.kind->id != ParameterId::t0 || !b.free[0] || held.at[b.at[0]]) continue;
        bool at = false;
        for (const detail::DisplayCondition& c : pr.cells->display_conditions) {
            if (b.condition >= 0 && c.condition != b.condition) continue;
            const Parameters& q = p[c.condition];
            if (q.sigma == 0 && std::fabs(c.exposure + (c.masked ? 0.0 : q.mu) - q.t0) < kOnsetAtExposure) at = true;
        }
        if (at) {
            held.at[b.at[0]] = 1;
            any = true;
        }
    }
    return any;
}

// The names of the values the options fix ("t0, capacity"), empty for none.
std::string fixed_names(const FitOptions& o) {
    std::vector<std::string> names;
    auto add = [&names](bool fixed, const std::string& name) {
        if (fixed && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    auto add_all = [&add](const FixedValues& f, const std::string& where) {
        for (const ParameterKind& k : parameter_kinds()) add(k.is_fixed(f), k.kind + where);
    };
    add_all(fixed_values_of(o), "");
    add(o.equal_weights, "equal weights");
    for (const auto& [label, f] : o.fixed_by_condition) add_all(f, "[" + label + "]");
    return label_list(names);
}

Run scoring(const Problem& pr, std::vector<double> p, const FitOptions& o, const std::string& participant,
            const Held* held_start = nullptr) {
    Run run;
    Reporter reporter(o);
    const int N = pr.size();
    run.held.at.assign(N, 0);
    run.held.high.assign(N, 0);
    if (held_start) run.held = *held_start;
    const auto first_start = std::chrono::steady_clock::now();
    Evaluation ev = evaluate_at(pr, p, Need::information);
    // A design whose every evaluation is slow (many elements) says so at once.
    const double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - first_start).count();
    if (o.progress && qel::on_host_thread() && first >= kSlowEvaluation) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "participant %s: one evaluation of the log-likelihood and its information takes %.1f s",
                      participant.c_str(), first);
        reporter.line(buf);
    }
    if (ev.impossible > 0) {
        // Free parameters start inside their ranges: what forbids an
        // observed outcome there is, but for a late start of t0, a fixed value.
        const std::string fixed = fixed_names(o);
        run.message = fixed.empty()
                          ? "the start values give an observed outcome no probability (" + ev.problem + ")"
                          : "the fixed values (" + fixed + ") give an observed outcome no probability (" +
                                ev.problem + "); free or change them";
        return run;
    }
    double lambda = kLambdaStart;
    int releases = 0;
    std::vector<double> g, H;
    while (run.iterations < o.max_iterations) {
        qel::check_stop();
        if (reporter.due()) reporter.line(iteration_line(participant, run.iterations, ev.value));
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
                const std::vector<double> kept = p;
                const Held kept_held = run.held;
                if (releases < kReleaseRounds && release(pr, run.held, p, ev)) {
                    ++releases;
                    lambda = kLambdaStart;
                    Evaluation released = evaluate_at(pr, p, Need::information);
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
                const double cap = pr.blocks[ch.coords[c].block].kind->max_step;
                if (std::fabs(d[c]) * shrink > cap) shrink = cap / std::fabs(d[c]);
            }
            for (double& x : d) x *= shrink;
            std::vector<double> q = apply_step(pr, run.held, ch, p, d);
            double value = value_at(pr, q);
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
                    const std::vector<double> qt = apply_step(pr, run.held, ch, p, dt);
                    const double vt = value_at(pr, qt);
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
        if (!accepted && hold_onsets_at_an_exposure(pr, run.held, p)) {
            // Under a fixed onset the log-likelihood has a kink where the
            // onset meets an exposure, and reports at that exposure forbid
            // any later onset: t0 stays at that bound, the rest goes on.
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
        ev = evaluate_at(pr, p, Need::information);
        // A log-likelihood flat to the tolerance where the predicted gain is
        // rounding too: nothing left to find (an estimate running off
        // along a ridge the data do not inform).
        if (ev.value - before < o.tolerance && gain < kRoundingGain) {
            run.converged = true;
            break;
        }
    }
    run.ok = true;
    run.x = p;
    run.ev = std::move(ev);
    return run;
}

FitResult result_of(const Problem& pr, const Run& run, std::size_t n_trials, const FitOptions& o) {
    const int N = pr.size();
    const std::vector<std::string>& labels = pr.cells->condition_labels;
    const bool has_column = !(labels.size() == 1 && labels[0].empty());
    FitResult r;
    r.ok = true;
    r.names = pr.names;
    if (has_column) {
        r.conditions = labels;
        r.per_condition = o.per_condition;
    }
    const std::vector<Parameters> by = unpack(pr, run.x);
    r.estimates = by[0];
    if (has_column) {
        r.by_condition.labels = labels;
        r.by_condition.values = by;
    }
    r.estimate = run.x;
    r.is_free.assign(N, 0);
    for (const Block& b : pr.blocks) {
        if (b.own) continue;  // the probabilities follow the model's coordinate (the mean, reported as meanK)
        for (std::size_t m = 0; m < b.at.size(); ++m)
            for (int t : b.tied[m]) r.is_free[t] = b.free[m];
    }
    Held held = run.held;
    hold_at_bounds(pr, held, run.x);
    // An onset that ended on the kink of a fixed onset at an exposure is at
    // its bound there too, whether or not a step was refused on the way.
    hold_onsets_at_an_exposure(pr, held, run.x);
    hold_vanished_rates(pr, held, run.x);
    r.at_bound = held.at;

    r.standard_error.assign(N, kNaN);
    r.covariance.assign(static_cast<std::size_t>(N) * N, kNaN);
    const Chart ch = make_chart(pr, held, run.x);
    const int M = static_cast<int>(ch.coords.size());
    std::vector<char> covered(N, 0);
    bool have_covariance = false;
    if (M > 0) {
        std::vector<double> g, H;
        pull_back(ch, N, run.ev, g, H);
        if (cholesky(H, M)) {
            have_covariance = true;
            // Covariance of the coordinates, then J C J' in natural units.
            std::vector<double> Cint(static_cast<std::size_t>(M) * M);
            for (int c = 0; c < M; ++c) {
                std::vector<double> e(M, 0.0);
                e[c] = 1;
                const std::vector<double> col = cholesky_solve(H, M, e);
                for (int d = 0; d < M; ++d) Cint[static_cast<std::size_t>(d) * M + c] = col[d];
            }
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
            add_warning(r, WarningKind::singular_information, "the expected information is singular: no standard errors");
        }
    }

    // The mean capacity of each capacity block, with its delta-method
    // error: members fixed or held at 0 vary by nothing.
    for (const Block& b : pr.blocks) {
        if (b.kind->id != ParameterId::capacity) continue;
        r.mean_capacity_names.push_back(b.condition < 0 ? "meanK" : "meanK[" + labels[b.condition] + "]");
        double mean = 0, var = 0;
        bool any = false;
        for (std::size_t k = 0; k < b.at.size(); ++k) {
            mean += static_cast<double>(k) * run.x[b.at[k]];
            if (!covered[b.at[k]]) continue;
            any = true;
            for (std::size_t l = 0; l < b.at.size(); ++l)
                if (covered[b.at[l]])
                    var += static_cast<double>(k * l) * r.covariance[static_cast<std::size_t>(b.at[k]) * N + b.at[l]];
        }
        r.mean_capacity.push_back(mean);
        r.mean_capacity_se.push_back(have_covariance && any ? std::sqrt(std::max(0.0, var)) : kNaN);
    }

    r.log_likelihood = run.ev.value;
    r.n_free = pr.n_free();
    r.n_trials = n_trials;
    r.aic = -2 * r.log_likelihood + 2 * r.n_free;
    r.bic = -2 * r.log_likelihood + r.n_free * std::log(static_cast<double>(n_trials));
    r.iterations = run.iterations;
    r.converged = run.converged;
    // The kinds the trials could not inform (alpha without distractors, mu
    // without unmasked trials) and the options did not fix: left at their
    // defaults, not estimated.
    for (const Block& b : pr.blocks) {
        if (b.kind->informed_by == InformedBy::any_trial || b.free[0]) continue;
        const FixedValues f = b.condition < 0 ? fixed_values_of(o) : fixed_in(o, labels[b.condition]);
        if (!b.kind->is_fixed(f)) r.not_estimated.push_back(pr.names[b.at[0]]);
    }
    if (!run.converged) {
        const std::string why = run.message.empty()
                                    ? "no convergence within " + std::to_string(run.iterations) + " iterations"
                                    : run.message;
        r.message = r.message.empty() ? why : why + "; " + r.message;
        r.warning_kinds.insert(r.warning_kinds.begin(), WarningKind::not_converged);
        r.warnings.insert(r.warnings.begin(),
                          run.message.empty() ? "the fit stopped at max_iterations (" + std::to_string(o.max_iterations) +
                                                    ") before converging"
                                              : "the fit did not converge: " + run.message);
    }
    return r;
}

// A warning when the fit has fewer trials per free parameter than asked.
void warn_of_few_trials(FitResult& r, const FitOptions& o) {
    if (!r.ok || r.n_free == 0) return;
    if (static_cast<double>(r.n_trials) >= o.min_trials_per_parameter * r.n_free) return;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%zu trials for %d free parameter%s: fewer than %g trials per free parameter",
                  r.n_trials, r.n_free, r.n_free == 1 ? "" : "s", o.min_trials_per_parameter);
    add_warning(r, WarningKind::few_trials, buf);
}

// A warning for each condition with fewer trials than asked per free
// parameter of its own (those named "...[label]"; a block of weights or
// capacity probabilities has one fewer than its members).
void warn_of_few_trials_by_condition(FitResult& r, const Trials& trials, const FitOptions& o) {
    if (!r.ok || r.per_condition.empty()) return;
    for (const std::string& label : r.conditions) {
        const std::string suffix = "[" + label + "]";
        std::vector<std::string> kinds, own;
        int n_own = 0;
        for (std::size_t i = 0; i < r.names.size(); ++i) {
            const std::string& n = r.names[i];
            if (!r.is_free[i] || n.size() <= suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix))
                continue;
            const ParameterKind* k = parse_parameter_name(n).kind;
            const std::string kind = k ? k->kind : n;
            const bool block = k && k->block();
            if (!block || std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) ++n_own;
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
            own.push_back(n);
        }
        if (n_own == 0) continue;
        const std::size_t n = static_cast<std::size_t>(std::count(trials.condition.begin(), trials.condition.end(), label));
        if (static_cast<double>(n) >= o.min_trials_per_parameter * n_own) continue;
        std::string w = "condition " + label + " has " + std::to_string(n) + (n == 1 ? " trial" : " trials") +
                        " for " + std::to_string(n_own) + (n_own == 1 ? " free parameter" : " free parameters") +
                        " of its own (" + label_list(own);
        char buf[80];
        std::snprintf(buf, sizeof buf, "): fewer than %g trials per free parameter", o.min_trials_per_parameter);
        add_warning(r, WarningKind::few_trials, w + buf);
    }
}

}  // namespace

namespace {

// A rise of the log-likelihood below this is rounding, not a higher maximum.
constexpr double kHigherMaximum = 1e-9;

// The boundary step, before a run's convergence stands: each estimate on
// the ridge set to 0 (held there, free to come back) and the search run
// again from that point; the higher maximum is kept. A boundary search
// that does not converge leaves the maximum in doubt (`doubt` says so).
void boundary_step(const Problem& pr, const FitOptions& o, const std::string& participant, Run& best,
                   std::string& doubt) {
    // The kinds with a ridge (parameter table), in their order.
    std::vector<const ParameterKind*> order;
    for (const ParameterKind& k : parameter_kinds())
        if (k.ridge > 0) order.push_back(&k);
    std::stable_sort(order.begin(), order.end(),
                     [](const ParameterKind* a, const ParameterKind* b) { return a->ridge_order < b->ridge_order; });
    for (const ParameterKind* kind : order)
        for (const Block& b : pr.blocks) {
            if (b.kind != kind || b.own) continue;
            const double near = kind->ridge;
            for (std::size_t m = 0; m < b.at.size(); ++m) {
                if (!active(b, best.held, static_cast<int>(m)) || !(best.x[b.at[m]] < near)) continue;
                Held held = best.held;
                for (int t : b.tied[m]) held.at[t] = 1;
                const std::vector<double> y = at_zero(b, static_cast<int>(m), best.x);
                if (!std::isfinite(value_at(pr, y))) continue;  // no point of the model (a display's weights all 0)
                Run r = scoring(pr, y, o, participant, &held);
                if (!r.ok) continue;
                if (r.ev.value > best.ev.value + kHigherMaximum * std::max(1.0, std::fabs(best.ev.value))) {
                    if (!r.converged && doubt.empty())
                        doubt = "the maximum is in doubt: the search from " + pr.names[b.at[m]] +
                                " = 0 rose above the first but did not converge";
                    r.iterations += best.iterations;
                    best = std::move(r);
                    if (best.converged) doubt.clear();
                }
            }
        }
}

// The point of this problem where a nested model's fit is: each
// condition's parameters from the nested fit, the fixed entries at their
// values; empty when the nested fit is not a point of this model.
std::vector<double> nested_point(const Problem& pr, const std::vector<double>& first, const FitResult& nested) {
    if (!nested.ok || static_cast<int>(nested.estimates.capacity.size()) != pr.kmax + 1) return {};
    const ConditionParameters cp = condition_parameters(nested);
    std::vector<double> x = first;
    const std::vector<std::string>& labels = pr.cells->condition_labels;
    for (std::size_t c = 0; c < labels.size(); ++c) {
        std::size_t k = 0;
        while (k < cp.labels.size() && cp.labels[k] != labels[c] && !cp.labels[k].empty()) ++k;
        if (k == cp.labels.size()) return {};
        pack(pr, static_cast<int>(c), cp.values[k], x);
    }
    for (const Block& b : pr.blocks) {
        if (b.own) return {};
        for (std::size_t m = 0; m < b.at.size(); ++m)
            if (!b.free[m])
                for (int t : b.tied[m]) x[t] = first[t];
    }
    return x;
}

FitResult fit_once(const Trials& trials, const FitOptions& options, const FitResult* nested = nullptr) {
    const Cells cells = detail::make_cells(trials);
    std::vector<Parameters> fixed;
    std::vector<Freedom> freedom;
    Freedom pooled;
    const Problem pr = make_problem(cells, options, fixed, freedom, pooled);
    const std::vector<double> first = start_point(pr, options, fixed, freedom, pooled);
    std::vector<double> from_nested;
    if (nested) from_nested = nested_point(pr, first, *nested);
    const std::vector<double>* nested_start = from_nested.empty() ? nullptr : &from_nested;
    std::mt19937_64 g(options.seed);
    Run best;
    std::vector<double> best_start;
    std::string failure;
    const std::string who = trials.participant.empty() ? "1" : trials.participant.front();
    for (int s = 0; s < options.starts; ++s) {
        const std::vector<double> start = s == 0 ? first : jitter(pr, first, g);
        Run run = scoring(pr, start, options, who);
        if (!run.ok) {
            if (failure.empty()) failure = run.message;
            continue;
        }
        if (!best.ok || run.ev.value > best.ev.value) {
            best = std::move(run);
            best_start = start;
        }
    }
    std::string doubt;
    if (nested_start) {
        // The nested model's maximum, a point of this model: the search
        // from there, held at 0 where the nested fit is, free to leave.
        Held held;
        held.at.assign(pr.size(), 0);
        held.high.assign(pr.size(), 0);
        for (const Block& b : pr.blocks)
            if (!b.own && b.kind->zero == ZeroBound::held)
                for (std::size_t m = 0; m < b.at.size(); ++m)
                    if (b.free[m] && (*nested_start)[b.at[m]] == 0)
                        for (int t : b.tied[m]) held.at[t] = 1;
        Run run = scoring(pr, *nested_start, options, who, &held);
        if (run.ok && (!best.ok || run.ev.value > best.ev.value)) {
            best = std::move(run);
            best_start = *nested_start;
        }
    }
    // Whether the search moved from its start at all (the boundary step aside).
    bool unmoved = best.ok && best.x.size() == best_start.size();
    for (std::size_t i = 0; unmoved && i < best.x.size(); ++i)
        unmoved = std::fabs(best.x[i] - best_start[i]) <= 1e-12 * std::max(1.0, std::fabs(best_start[i]));
    if (best.ok && best.converged) boundary_step(pr, options, who, best, doubt);
    FitResult r;
    if (!best.ok) {
        r.ok = false;
        r.message = failure;
    } else {
        r = result_of(pr, best, trials.size(), options);
        // Unmoved, to the rounding of the coordinates' round trip.
        if (pr.n_free() > 0 && unmoved)
            add_warning(r, WarningKind::start_values, "the fit ended at its start values: the data may not inform the parameters");
        if (!doubt.empty()) add_warning(r, WarningKind::maximum_in_doubt, doubt);
    }
    r.participant = trials.participant.empty() ? "1" : trials.participant.front();
    r.capacity_model = options.capacity_model;
    return r;
}

}  // namespace

namespace {

// Estimates the data do not inform, as warnings of the result (and in
// its message, which every host shows): a C that ran to 0 (nothing
// encoded), and an estimate whose standard error exceeds its range.
void warn_uninformed(FitResult& r) {
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        const ParameterKind* k = parse_parameter_name(r.names[i]).kind;
        if (!k) continue;
        if (r.is_free[i] && r.at_bound[i] && k->zero == ZeroBound::flagged && r.estimate[i] < k->at_zero)
            add_warning(r, WarningKind::not_informed, "the data do not inform " + r.names[i] + ": it ran to 0" +
                                                              k->unit + ", its bound, " + k->at_zero_means);
        if (!r.is_free[i] || r.at_bound[i] || !(r.standard_error[i] > k->range)) continue;
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "the data do not inform %s: its standard error (%.3g%s) exceeds its range (%.3g%s)",
                      r.names[i].c_str(), r.standard_error[i], k->unit, k->range, k->unit);
        add_warning(r, WarningKind::not_informed, buf);
    }
    for (const std::string& w : r.warnings)
        if (r.message.find(w) == std::string::npos) r.message += (r.message.empty() ? "" : "; ") + w;
}

}  // namespace

namespace {

// The fit's model, its kmax the fit's own, and the search's settings
// without what belongs to this call alone (its threads, its progress).
void carry_model(FitResult& r, const FitOptions& options) {
    r.model = options;
    if (r.ok && !r.estimates.capacity.empty()) r.model.kmax = static_cast<int>(r.estimates.capacity.size()) - 1;
    r.search = options;
    r.search.threads = 0;
    r.search.progress = nullptr;
    r.model_missing.clear();
}

FitResult fit_above(const Trials& trials, const FitOptions& options, const FitResult* nested) {
    // The option checks first, on the plain model.
    {
        const Cells cells = detail::make_cells(trials);
        std::vector<Parameters> fixed;
        std::vector<Freedom> freedom;
        Freedom pooled;
        make_problem(cells, options, fixed, freedom, pooled);
    }
    FitResult r;
    const bool any_target = std::any_of(trials.display.begin(), trials.display.end(),
                                        [](const std::string& d) { return d.find('T') != std::string::npos; });
    if (!any_target) {
        r.participant = trials.participant.empty() ? "1" : trials.participant.front();
        r.capacity_model = options.capacity_model;
        r.n_trials = trials.size();
        r.message = "no trial shows a target (only distractors): the trials inform none of the model's "
                    "parameters";
    } else {
        r = detail::capacity_model(options.capacity_model)
                .fit(trials, options, nested, [](const Trials& t, const FitOptions& o, const FitResult* n) {
                    return fit_once(t, o, n);
                });
        warn_of_few_trials(r, options);
    }
    r.trials_digest = trials_digest(trials);
    r.options = fit_options_text(options);
    carry_model(r, options);
    if (r.ok) warn_of_few_trials_by_condition(r, trials, options);
    if (r.ok) warn_uninformed(r);
    return r;
}

}  // namespace

FitResult fit(const Trials& trials, const FitOptions& options) { return fit_above(trials, options, nullptr); }

FitResult fit(const Trials& trials, const FitOptions& options, const FitResult& nested) {
    return fit_above(trials, options, &nested);
}

namespace detail {

void layout_of(const Trials& trials, const FitOptions& options, std::vector<std::string>& names,
               std::vector<char>& is_free) {
    const Cells cells = detail::make_cells(trials);
    std::vector<Parameters> fixed;
    std::vector<Freedom> freedom;
    Freedom pooled;
    const Problem pr = make_problem(cells, options, fixed, freedom, pooled);
    names = pr.names;
    is_free.assign(pr.size(), 0);
    for (const Block& b : pr.blocks) {
        if (b.own) continue;
        for (std::size_t m = 0; m < b.at.size(); ++m)
            for (int t : b.tied[m]) is_free[t] = b.free[m];
    }
}

Refit refit_holding(const Trials& trials, const FitOptions& options, int index, double value,
                    const std::vector<double>& start) {
    const Cells cells = detail::make_cells(trials);
    std::vector<Parameters> fixed;
    std::vector<Freedom> freedom;
    Freedom pooled;
    Problem pr = make_problem(cells, options, fixed, freedom, pooled);
    pr.threads = 1;  // refits run side by side, one thread each
    if (static_cast<int>(start.size()) != pr.size() || index < 0 || index >= pr.size())
        throw std::invalid_argument("profile: the start values are not those of this fit");
    // The data's start, for when the one given leads to a bound.
    const std::vector<double> fresh = start_point(pr, options, fixed, freedom, pooled);
    int held_block = -1, held_member = -1;
    for (std::size_t bi = 0; bi < pr.blocks.size() && held_block < 0; ++bi) {
        Block& b = pr.blocks[bi];
        if (b.own) continue;
        for (std::size_t m = 0; m < b.at.size(); ++m) {
            if (std::find(b.tied[m].begin(), b.tied[m].end(), index) == b.tied[m].end()) continue;
            if (!b.free[m]) break;
            b.free[m] = 0;
            held_block = static_cast<int>(bi);
            held_member = static_cast<int>(m);
            break;
        }
    }
    if (held_block < 0) throw std::invalid_argument("profile: " + pr.names[index] + " is not free in this fit");

    // A start with the entry at its value (the other members of its simplex
    // sharing the rest in their proportions) and the estimates at a bound a
    // little inside, as when they are released: with the parameter moved
    // they may come back (sigma at 0 above all, whose log coordinate cannot
    // leave 0, and C run off towards infinity, held there at once).
    auto place = [&](std::vector<double> x) {
        const Block& h = pr.blocks[held_block];
        if (!h.simplex()) {
            x[index] = value;
        } else {
            double rest = 0;
            for (std::size_t k = 0; k < h.at.size(); ++k)
                if (static_cast<int>(k) != held_member) rest += h.size(static_cast<int>(k)) * x[h.at[k]];
            const double left = 1 - h.size(held_member) * value;
            set_member(h, held_member, value, x);
            for (std::size_t k = 0; k < h.at.size(); ++k)
                if (static_cast<int>(k) != held_member && rest > 0)
                    set_member(h, static_cast<int>(k), x[h.at[k]] * left / rest, x);
        }
        for (const Block& b : pr.blocks) {
            if (b.own) continue;
            const ParameterKind& k = *b.kind;
            bool moved = false;
            for (std::size_t m = 0; m < b.at.size(); ++m) {
                if (!b.free[m]) continue;
                double& v = x[b.at[m]];
                if (k.block()) {
                    if (k.zero == ZeroBound::held && v < k.at_zero) {
                        set_member(b, static_cast<int>(m), k.released, x);
                        moved = true;
                    }
                    continue;
                }
                if (k.zero == ZeroBound::held && v < k.at_zero) v = k.released;
                if (v > k.at_infinity) v = k.at_infinity / 20;
            }
            if (!moved) continue;
            // The free members share what the fixed ones leave.
            double fixed_mass = 0, free_mass = 0;
            for (std::size_t m = 0; m < b.at.size(); ++m)
                (b.free[m] ? free_mass : fixed_mass) += b.size(static_cast<int>(m)) * x[b.at[m]];
            for (std::size_t m = 0; m < b.at.size(); ++m)
                if (b.free[m] && free_mass > 0)
                    set_member(b, static_cast<int>(m), x[b.at[m]] * (1 - fixed_mass) / free_mass, x);
        }
        return x;
    };
    const std::string participant = trials.participant.empty() ? "1" : trials.participant.front();
    Run run = scoring(pr, place(start), options, participant);
    // A maximum at a bound may be the wrong one of two (sigma's likelihood
    // is flat at 0): the data's start as well, the better kept.
    const bool at_a_bound = run.ok && std::find(run.held.at.begin(), run.held.at.end(), 1) != run.held.at.end();
    auto keep_better = [&](Run other) {
        if (other.ok && (!run.ok || other.ev.value > run.ev.value)) run = std::move(other);
    };
    if (!run.ok || at_a_bound) keep_better(scoring(pr, place(fresh), options, participant));
    // And the maximum with the onset fixed (sigma = 0), which a search
    // from a spread onset does not reach.
    std::vector<double> fixed_onset = place(start);
    bool spread = false;
    for (const Block& b : pr.blocks)
        if (b.kind->id == ParameterId::sigma && b.free[0] && !(run.ok && run.held.at[b.at[0]])) {
            fixed_onset[b.at[0]] = 0;
            spread = true;
        }
    if (spread) keep_better(scoring(pr, fixed_onset, options, participant));
    Refit out;
    out.ok = run.ok;
    if (run.ok) {
        out.log_likelihood = run.ev.value;
        out.estimate = run.x;
        out.converged = run.converged;
    }
    return out;
}

}  // namespace detail

ConditionParameters condition_parameters(const FitResult& fit) {
    if (!fit.by_condition.labels.empty()) return fit.by_condition;
    ConditionParameters p;
    p.labels.assign(1, "");
    p.values.assign(1, fit.estimates);
    return p;
}

void check_fit_options(const Trials& trials, const FitOptions& options) {
    const Cells cells = detail::make_cells(trials);
    std::vector<Parameters> fixed;
    std::vector<Freedom> freedom;
    Freedom pooled;
    make_problem(cells, options, fixed, freedom, pooled);
}

std::vector<FitResult> fit_participants(const Trials& trials, const FitOptions& options) {
    if (trials.size() == 0) throw DataError("trials: there are no trials");
    // The options once, against every participant's trials together: what
    // they refuse, they refuse for each participant alike.
    try {
        check_fit_options(trials, options);
    } catch (const DataError&) {
        // Trials the model cannot take: each participant's fit says whose.
    }
    const std::vector<std::string> ids = participants(trials);
    std::vector<FitResult> results(ids.size());
    const unsigned threads = detail::pool_threads(options.threads);
    // Fewer participants than threads: the threads left share each one's cells.
    FitOptions each = options;
    each.threads = static_cast<int>(std::max<std::size_t>(1, threads / ids.size()));
    std::atomic<std::size_t> done{0};
    Reporter reporter(options);
    // The pool's workers fit; the calling thread, the host's when it
    // watches, reports progress as they finish.
    detail::run_tasks(
        ids.size(), static_cast<int>(threads),
        [&](std::size_t i) {
            FitResult& r = results[i];
            try {
                r = fit(trials_of(trials, ids[i]), each);
            } catch (const qel::Stopped&) {
                throw;  // the host asked to stop: every worker leaves its loop
            } catch (const std::exception& e) {
                r = FitResult();
                r.ok = false;
                r.message = e.what();
                carry_model(r, each);
            }
            r.participant = ids[i];
            ++done;
        },
        [&] {
            if (ids.size() > 1 && reporter.due()) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "%zu of %zu participants fitted, %.0f s", done.load(), ids.size(),
                              reporter.elapsed());
                reporter.line(buf);
            }
        });
    if (qel::stop_requested()) throw qel::Stopped();
    return results;
}

}  // namespace qelfit
