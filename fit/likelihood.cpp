// The log-likelihood of a data set with its exact gradient and expected
// information in the natural parameters.
//
// Every outcome probability is affine in the capacity distribution: with
// P_k the probability when the capacity is exactly k (K a step at k),
// p = sum_k P(K = k) P_k. So each outcome is evaluated once per capacity
// value that can make a difference, the steps splitting between them the
// work of one evaluation with the whole distribution, and the capacity
// derivatives are the P_k themselves. The outcomes of a cell (a display at
// one processing time) come from the core's report distribution, which
// shares their closed-form terms. Rates enter through the chain rule of
// v(x) = (C/1000) a(x) w(x) / sum_y a(y) w(y); the onset mean t0 and the
// extra time mu of unmasked trials through the onset derivative; the onset
// spread through the heat equation of the Gaussian onset average,
// dp/dsigma = sigma d2p/dt0^2.
#include "cells.h"
#include "run_tasks.h"

#include "cancellation.h"
#include "report_distribution.h"
#include "tqel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace qelfit {

namespace {

// Displays above this many elements are refused: every condition costs
// 2^targets outcomes, each an exponential sum over the display.
constexpr int kMaxElements = 16;

// Trials are indexed from 0 in the code but counted from 1 in messages, so index 0 reads "trial
// 1".
std::string trial_label(std::size_t i) { return "trial " + std::to_string(i + 1); }

// Bit j of an outcome stands for the j-th target of the display, not for a position, so each set
// bit is led back through targets and position. For "TD.T" the targets sit at positions 0 and 3:
// outcome 2 prints {4}, outcome 3 prints {1 4} and outcome 0 prints {}.
std::string reported_text(const detail::Display& d, int outcome) {
    std::ostringstream s;
    s << "{";
    bool first = true;
    for (std::size_t j = 0; j < d.targets.size(); ++j)
        if (outcome & (1 << j)) {
            s << (first ? "" : " ") << d.position[d.targets[j]] + 1;
            first = false;
        }
    s << "}";
    return s.str();
}

}  // namespace

std::vector<std::string> parameter_names(int positions, int kmax) {
    std::vector<std::string> names;
    for (const ParameterKind& k : parameter_kinds())
        for (int m = 0; m < k.size(positions, kmax); ++m) names.push_back(k.member_name(m));
    return names;
}

const std::vector<std::string>& condition_parameter_kinds() {
    static const std::vector<std::string> kinds = [] {
        std::vector<std::string> out;
        for (const ParameterKind& k : parameter_kinds())
            if (k.per_condition) out.push_back(k.kind);
        return out;
    }();
    return kinds;
}

// Only the names are kept from condition_map and the index map is dropped, so names and indexes
// cannot drift apart. Unknown or repeated entries of per_condition throw from there.
std::vector<std::string> parameter_names(int positions, int kmax, const std::vector<std::string>& conditions,
                                         const std::vector<std::string>& per_condition) {
    std::vector<std::string> names;
    detail::condition_map(positions, kmax, conditions, per_condition, &names);
    return names;
}

std::vector<double> to_vector(const Parameters& p) {
    std::vector<double> x;
    for (const ParameterKind& k : parameter_kinds()) {
        if (k.block())
            x.insert(x.end(), (p.*k.values).begin(), (p.*k.values).end());
        else
            x.push_back(p.*k.value);
    }
    return x;
}

Parameters from_vector(const std::vector<double>& x, int positions, int kmax) {
    if (positions < 1 || kmax < 0)
        throw std::invalid_argument("from_vector: positions must be at least 1 and kmax at least 0");
    const detail::Layout L(positions, kmax);
    if (static_cast<int>(x.size()) != L.size())
        throw std::invalid_argument("from_vector: expected " + std::to_string(L.size()) +
                                    " values for " + std::to_string(positions) + " positions and kmax " +
                                    std::to_string(kmax) + ", got " + std::to_string(x.size()));
    Parameters p;
    for (const ParameterKind& k : parameter_kinds()) {
        const int first = L.at(k.id);
        if (k.block())
            (p.*k.values).assign(x.begin() + first, x.begin() + first + k.size(positions, kmax));
        else
            p.*k.value = x[first];
    }
    return p;
}

namespace detail {

// Turns a mask over display positions into a mask over the display's targets. For "TD.T" a report
// of positions 1 and 4 is the mask 9 and gives outcome 3. Bits on positions without a target are
// dropped silently, which is why make_cells rejects them before calling this.
int outcome_of(const Display& d, std::uint32_t reported) {
    int o = 0;
    for (std::size_t j = 0; j < d.targets.size(); ++j)
        if (reported & (std::uint32_t{1} << d.position[d.targets[j]])) o |= 1 << j;
    return o;
}

// Checks the trials in order, so the first faulty one is named, and counts them into display
// conditions: trials alike in label, display, masking and exposure. The likelihood then works on
// distinct conditions with counts instead of on single trials.
Cells make_cells(const Trials& t) {
    const std::size_t n = t.size();
    if (t.positions < 1 || t.positions > kMaxDisplayPositions)
        throw DataError("trials: the number of positions must be 1 to " + std::to_string(kMaxDisplayPositions) +
                        ", not " + std::to_string(t.positions));
    // An empty participant or condition column means the column is absent; a column that is
    // present must be as long as the exposures, since the loop below indexes them all with the
    // same i.
    if (t.display.size() != n || t.masked.size() != n || t.reported.size() != n ||
        (!t.participant.empty() && t.participant.size() != n) || (!t.condition.empty() && t.condition.size() != n))
        throw DataError("trials: the columns have different lengths (exposure " + std::to_string(n) +
                        ", masked " + std::to_string(t.masked.size()) + ", display " +
                        std::to_string(t.display.size()) + ", reported " + std::to_string(t.reported.size()) +
                        ")");
    if (n == 0) throw DataError("trials: there are no trials");

    Cells c;
    c.positions = t.positions;
    c.n_trials = n;
    std::map<std::string, int> display_index, label_index;
    std::map<std::tuple<int, int, bool, double>, int> condition_index;
    // Without a condition column there is still one experimental condition, index 0 with the label
    // "". GroupEvaluation::run and label_positions recognise that case by the empty label.
    if (t.condition.empty()) c.condition_labels.assign(1, "");
    c.trial_condition.resize(n);
    c.trial_outcome.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& s = t.display[i];
        if (static_cast<int>(s.size()) != t.positions)
            throw DataError(trial_label(i) + ": the display has " + std::to_string(s.size()) +
                            " positions, expected " + std::to_string(t.positions));
        const double tau = t.exposure[i];
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        if (!(tau >= 0 && tau <= kMaxTimeMs))
            throw DataError(trial_label(i) + ": the exposure must be a number from 0 to 1e100 ms");
        if (t.masked[i] != 0 && t.masked[i] != 1)
            throw DataError(trial_label(i) + ": masked must be 0 or 1");
        // Each distinct pattern is parsed once and then found by its text, so the checks on its
        // characters and size run only at its first appearance.
        auto found = display_index.find(s);
        int di;
        if (found == display_index.end()) {
            Display d;
            d.pattern = s;
            for (int p = 0; p < t.positions; ++p) {
                const char ch = s[p];
                if (ch == '.') continue;
                if (ch != 'T' && ch != 'D')
                    throw DataError(trial_label(i) + ": display position " + std::to_string(p + 1) +
                                    " holds '" + std::string(1, ch) + "', expected T, D or .");
                // Read before the element is added, so it is the new element's index. Elements
                // skip the empty positions: in "T.D" the T is element 0 at position 0 and the D is
                // element 1 at position 2.
                const int e = d.elements();
                d.position.push_back(p);
                d.is_target.push_back(ch == 'T');
                (ch == 'T' ? d.targets : d.distractors).push_back(e);
            }
            if (d.elements() > kMaxElements)
                throw DataError(trial_label(i) + ": the display has " + std::to_string(d.elements()) +
                                " elements; at most " + std::to_string(kMaxElements) + " are supported");
            di = static_cast<int>(c.displays.size());
            display_index.emplace(s, di);
            c.max_elements = std::max(c.max_elements, d.elements());
            if (!d.distractors.empty()) c.any_distractor = true;
            c.displays.push_back(std::move(d));
        } else {
            di = found->second;
        }
        // Bound only after a new display has been pushed, because push_back may move the vector's
        // contents and leave an earlier reference dangling.
        const Display& d = c.displays[di];
        std::uint32_t targets_mask = 0;
        for (int e : d.targets) targets_mask |= std::uint32_t{1} << d.position[e];
        // A report may only name positions that hold a target. The search for the first bad bit
        // ends because the masked value is nonzero here: in "TD." the targets' mask is 1, so a
        // report mask of 2 is refused as position 2.
        if (t.reported[i] & ~targets_mask) {
            int bad = 0;
            while (!((t.reported[i] & ~targets_mask) & (std::uint32_t{1} << bad))) ++bad;
            throw DataError(trial_label(i) + ": reported position " + std::to_string(bad + 1) +
                            " holds no target");
        }
        const bool masked = t.masked[i] == 1;
        if (!masked) c.any_unmasked = true;
        int label = 0;
        if (!t.condition.empty()) {
            if (t.condition[i].empty()) throw DataError(trial_label(i) + ": condition is empty");
            // The number offered is the next free one and is taken only if the label is new; for a
            // known label emplace changes nothing and returns the number it already has. Labels
            // are thus numbered by first appearance.
            auto found_label = label_index.emplace(t.condition[i], static_cast<int>(c.condition_labels.size()));
            if (found_label.second) c.condition_labels.push_back(t.condition[i]);
            label = found_label.first->second;
        }
        // Exposures are compared exactly, so 50 and 50.001 ms make two conditions. Masking is part
        // of the key because mu lengthens the processing time of unmasked trials only.
        auto key = std::make_tuple(label, di, masked, tau);
        auto fc = condition_index.find(key);
        int ci;
        if (fc == condition_index.end()) {
            DisplayCondition cond;
            cond.condition = label;
            cond.display = di;
            cond.masked = masked;
            cond.exposure = tau;
            cond.first_trial = i;
            cond.count.assign(d.outcomes(), 0.0);
            ci = static_cast<int>(c.display_conditions.size());
            condition_index.emplace(key, ci);
            c.display_conditions.push_back(std::move(cond));
        } else {
            ci = fc->second;
        }
        const int o = outcome_of(d, t.reported[i]);
        // count goes with the outcomes seen and weights the value and gradient; n is the total
        // over the outcomes and weights the expected information.
        c.display_conditions[ci].count[o] += 1;
        c.display_conditions[ci].n += 1;
        // These two indexes lead from a trial to its entry in Evaluation::probability, which is
        // laid out by display condition and then by outcome.
        c.trial_condition[i] = ci;
        c.trial_outcome[i] = o;
    }
    return c;
}

void check_parameters(const Parameters& p, int positions, int kmax) {
    auto fail = [](const std::string& m) { throw std::invalid_argument("parameters: " + m); };
    for (const ParameterKind& k : parameter_kinds()) {
        const std::string kind = k.kind;
        if (k.shape == ParameterShape::per_capacity && kmax < 0) fail("kmax must be at least 0");
        if (k.block()) {
            const std::vector<double>& v = p.*k.values;
            const int n = k.size(positions, kmax);
            if (static_cast<int>(v.size()) != n)
                fail(k.shape == ParameterShape::per_position
                         ? kind + " must have one " + k.member + " per position (" + std::to_string(n) + "), not " +
                               std::to_string(v.size())
                         : kind + " must have kmax + 1 = " + std::to_string(n) + " probabilities, not " +
                               std::to_string(v.size()));
            for (double x : v)
                if (!(std::isfinite(x) && x >= 0)) fail(std::string("every ") + k.member + " must be a finite number >= 0");
            continue;
        }
        const double x = p.*k.value;
        if (k.time) {
            const bool any = k.sign == Sign::any;
            if (any ? !(std::fabs(x) <= kMaxTimeMs) : !(x >= 0 && x <= kMaxTimeMs))
                fail(kind + " must be a number from " + (any ? "-1e100" : "0") + " to 1e100 ms");
        } else if (k.sign == Sign::any ? !std::isfinite(x) : !(std::isfinite(x) && x >= 0)) {
            fail(kind + " must be a finite number" + (k.sign == Sign::any ? "" : " >= 0"));
        }
    }
}

namespace {

// The rates of a display's elements into v (its storage kept).
void rates_into(const Display& d, const Parameters& p, std::vector<double>& v) {
    const int n = d.elements();
    double S = 0;
    for (int e = 0; e < n; ++e) S += (d.is_target[e] ? 1.0 : p.alpha) * p.w[d.position[e]];
    v.assign(n, 0.0);
    if (!(S > 0)) {
        if (p.C > 0 && n > 0)
            throw std::invalid_argument("parameters: the weights of display " + d.pattern +
                                        " are all 0, so its rates are undefined");
        return;
    }
    for (int e = 0; e < n; ++e) {
        const double a = d.is_target[e] ? 1.0 : p.alpha, w = p.w[d.position[e]];
        v[e] = (p.C / 1000) * a * w / S;
        // Where C times alpha overflows, the share a w / S (at most 1) first.
        if (!std::isfinite(v[e])) v[e] = (p.C / 1000) * (a * w / S);
    }
}

}  // namespace

std::vector<double> rates(const Display& d, const Parameters& p) {
    std::vector<double> v;
    rates_into(d, p, v);
    return v;
}

namespace {

// Sums over outcomes of terms (c / p) x: the gradient (c the outcome's
// count, x a derivative of its probability p) and the information (c the
// condition's trials, x a product of two derivatives). They are held as
// a 2^scale, so that where c / p or a term passes the doubles (p near the
// smallest double) each outcome's terms keep their size and sign: a sum
// then overflows to an infinity of the right sign, never to infinity minus
// infinity, and a derivative of 0 adds 0, never infinity times 0.
class ScaledSums {
public:
    explicit ScaledSums(std::vector<double>& sums) : sums_(sums) {}
    // The factor by which the next outcome's terms (x up to `largest`) add
    // to the sums: c / p, or where it or its terms would pass 2^kTop, c / p
    // times 2^-E with the sums rescaled to 2^E. c > 0, p > 0.
    double factor(double c, double p, double largest) {
        const double f = c / p;
        const bool plain = f * std::max(largest, 1.0) <= kPlain;
        if (plain && scale_ == 0) return f;
        int E = 0;
        if (!plain) {
            const int reach = largest > 1 ? std::min(std::ilogb(largest), 2 * kTop) : 0;
            E = std::max(1, std::ilogb(c) - std::ilogb(p) + reach - kTop);
        }
        if (E > scale_) {
            for (double& a : sums_) a = std::ldexp(a, scale_ - E);
            scale_ = E;
        }
        if (E == 0) return std::ldexp(f, -scale_);
        int e;
        const double m = std::frexp(p, &e);  // p = m 2^e
        return std::ldexp(c / m, -e - scale_);
    }
    // The sums are a 2^scale().
    int scale() const { return scale_; }

private:
    // Doubles overflow at 2^1024, so terms held to about 2^1000 leave room for millions of them to
    // add up.
    static constexpr int kTop = 1000;
    static constexpr double kPlain = 1e300;  // below 2^kTop
    std::vector<double>& sums_;
    int scale_ = 0;
};

// Onset spreads below this (ms) are evaluated as the fixed onset: the
// probabilities agree to every digit away from a processing time of 0, and
// there the density of so narrow an onset overflows the onset derivatives.
constexpr double NARROWEST_ONSET_SPREAD = 1e-100;
double onset_spread_for_the_core(double sigma) { return sigma < NARROWEST_ONSET_SPREAD ? 0.0 : sigma; }

}  // namespace

// All conditions use one set of entries: natural entry i goes to entry i of the fit's vector in
// each row, and the vector is no longer than for one condition.
ConditionMap ConditionMap::shared(int conditions, int natural_size) {
    ConditionMap m;
    m.size = natural_size;
    std::vector<int> identity(natural_size);
    for (int i = 0; i < natural_size; ++i) identity[i] = i;
    m.index.assign(conditions, identity);
    return m;
}

// Each condition has a block of its own, laid end to end: with a natural size of 9, entry 3 of
// condition 1 goes to entry 12.
ConditionMap ConditionMap::separate(int conditions, int natural_size) {
    ConditionMap m;
    m.size = conditions * natural_size;
    m.index.resize(conditions);
    for (int c = 0; c < conditions; ++c)
        for (int i = 0; i < natural_size; ++i) m.index[c].push_back(c * natural_size + i);
    return m;
}

// The trials' labels come in order of first appearance, the caller's in any order. For trials
// labelled b, a and labels {a, b} the result is {1, 0}. A label the trials do not use is no error;
// it is just not referred to.
std::vector<int> label_positions(const Cells& cells, const std::vector<std::string>& labels) {
    std::vector<int> out;
    for (const std::string& label : cells.condition_labels) {
        auto at = std::find(labels.begin(), labels.end(), label);
        if (at == labels.end()) {
            if (label.empty())
                throw std::invalid_argument("parameters: the trials have no condition column, and no parameter set "
                                            "is labelled \"\" for them");
            throw std::invalid_argument("parameters: the trials' condition \"" + label + "\" has no parameters");
        }
        out.push_back(static_cast<int>(at - labels.begin()));
    }
    return out;
}

// Puts the parameter sets in the order of cells.condition_labels, the order evaluate indexes them
// by. The sizes are compared first because positions found among the labels are used to index the
// values.
std::vector<Parameters> parameters_by_cell_condition(const Cells& cells, const ConditionParameters& p) {
    if (p.labels.size() != p.values.size())
        throw std::invalid_argument("parameters: " + std::to_string(p.labels.size()) + " condition labels but " +
                                    std::to_string(p.values.size()) + " parameter sets");
    std::vector<Parameters> out;
    for (int at : label_positions(cells, p.labels)) out.push_back(p.values[static_cast<std::size_t>(at)]);
    return out;
}

ConditionMap condition_map(int positions, int kmax, const std::vector<std::string>& labels,
                           const std::vector<std::string>& per_condition, std::vector<std::string>* names) {
    const std::vector<std::string>& kinds = condition_parameter_kinds();
    for (std::size_t i = 0; i < per_condition.size(); ++i) {
        if (std::find(kinds.begin(), kinds.end(), per_condition[i]) == kinds.end()) {
            std::string list;
            for (const std::string& k : kinds) list += (list.empty() ? "" : ", ") + k;
            throw std::invalid_argument("fit options: unknown per-condition parameter \"" + per_condition[i] +
                                        "\"; the parameters are " + list);
        }
        for (std::size_t j = 0; j < i; ++j)
            if (per_condition[j] == per_condition[i])
                throw std::invalid_argument("fit options: per-condition parameter " + per_condition[i] +
                                            " is given twice");
    }
    const Layout L(positions, kmax);
    const std::vector<std::string> plain = parameter_names(positions, kmax);
    // Without labels to tell them apart, every condition is the one set.
    const bool expand_any = !(labels.empty() || (labels.size() == 1 && labels[0].empty()));
    ConditionMap m;
    m.index.assign(std::max<std::size_t>(labels.size(), 1), std::vector<int>(L.size(), -1));
    if (names) names->clear();
    for (const ParameterKind& k : parameter_kinds()) {
        const int first = L.at(k.id), count = k.size(positions, kmax);
        const bool expand =
            expand_any && std::find(per_condition.begin(), per_condition.end(), k.kind) != per_condition.end();
        if (expand) {
            for (std::size_t c = 0; c < labels.size(); ++c)
                for (int i = first; i < first + count; ++i) {
                    m.index[c][i] = m.size++;
                    if (names) names->push_back(plain[i] + "[" + labels[c] + "]");
                }
        } else {
            for (int i = first; i < first + count; ++i) {
                for (std::vector<int>& row : m.index) row[i] = m.size;
                ++m.size;
                if (names) names->push_back(plain[i]);
            }
        }
    }
    return m;
}

namespace {

bool same_parameters(const Parameters& a, const Parameters& b) {
    for (const ParameterKind& k : parameter_kinds())
        if (k.block() ? a.*k.values != b.*k.values : a.*k.value != b.*k.value) return false;
    return true;
}

// Display conditions of one parameter group that share a display and a
// processing time: one evaluation of the display's reports, or of the
// reports first .. last - 1 of them where a large cell is split.
struct Cell {
    int group = 0;
    int display = 0;
    double s = 0;
    std::vector<int> members;
    int first = 0, last = 0;
};

// A parameter group: experimental conditions under the same parameters,
// whose derivatives go to the same entries of the fit's vector.
struct Group {
    const Parameters* p = nullptr;
    const std::vector<int>* map_row = nullptr;
    // The largest capacity value with probability: no report of more
    // targets than this has any, and none is evaluated.
    int top = -1;
};

// What a run of consecutive cells adds to an evaluation, its gradient and
// information sums at their own scale.
struct Part {
    double value = 0;
    double impossible = 0;
    std::string problem;
    std::vector<double> gradient, information;
    int gradient_scale = 0, information_scale = 0;
};

// The sums of the parts, in their order: each at the largest scale of any,
// so that no part's infinity meets another's of the other sign.
void add_parts(const std::vector<Part>& parts, std::vector<double> Part::*sums, int Part::*scale,
               std::vector<double>& total) {
    int E = 0;
    for (const Part& part : parts) E = std::max(E, part.*scale);
    for (const Part& part : parts) {
        const std::vector<double>& a = part.*sums;
        const int shift = part.*scale - E;
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += shift == 0 ? a[i] : std::ldexp(a[i], shift);
    }
    if (E != 0)
        for (double& a : total) a = std::ldexp(a, E);
}

struct CellEvaluation {
    const Cells& cells;
    const std::vector<Group>& groups;
    int kmax;
    bool want_gradient, want_information, all_outcomes, every_report;
    int M;  // size of the fit's vector
    Evaluation& ev;  // its probabilities: each cell writes those of its own display conditions

    void run(const Cell* first, const Cell* last, Part& part) const;
};

void CellEvaluation::run(const Cell* first, const Cell* last, Part& part) const {
    const Layout L(cells.positions, kmax);
    const int N = L.size();
    const bool labelled = cells.condition_labels.size() > 1 || !cells.condition_labels[0].empty();
    if (want_gradient) part.gradient.assign(M, 0.0);
    if (want_information) part.information.assign(static_cast<std::size_t>(M) * M, 0.0);
    ScaledSums gradient_sums(part.gradient), information_sums(part.information);

    // Per display: its rates and the sums of their weights.
    struct DisplayState {
        std::vector<double> v;
        double S = 0, WD = 0;
        bool ready = false;
    };

    std::vector<double> g(N, 0.0);
    std::vector<int> nonzero;
    // Per report of a display, kept on each thread from evaluation to
    // evaluation (with the storage of every report's terms); only the
    // entries of a cell's reports are written and read.
    // The rates of each display and the model objects (one per display
    // size, at one onset spread) too.
    struct Scratch {
        std::vector<tReportTerms> per_outcome;
        std::vector<tReportNeed> need;
        std::vector<char> needed, observed, held;
        std::vector<DisplayState> state;
        std::vector<std::unique_ptr<tQEL>> models;
    };
    thread_local Scratch scratch;
    std::vector<DisplayState>& state = scratch.state;
    std::vector<std::unique_ptr<tQEL>>& models = scratch.models;
    if (state.size() < cells.displays.size()) state.resize(cells.displays.size());
    std::vector<tReportTerms>& per_outcome = scratch.per_outcome;
    std::vector<tReportNeed>& need = scratch.need;
    std::vector<char>&needed = scratch.needed, &observed = scratch.observed, &held = scratch.held;
    int current_display = -1, current_group = -1;
    tQEL* model = nullptr;
    for (const Cell* cell = first; cell != last; ++cell) {
        qel::check_stop();
        if (cell->group != current_group) {
            // Another parameter set (or part): its own rates.
            for (std::size_t i = 0; i < cells.displays.size(); ++i) state[i].ready = false;
            current_group = cell->group;
            current_display = -1;
        }
        const Parameters& p = *groups[cell->group].p;
        const std::vector<int>& map_row = *groups[cell->group].map_row;
        const int top = groups[cell->group].top;
        const int di = cell->display;
        const double s = cell->s;
        const Display& d = cells.displays[di];
        DisplayState& st = state[di];
        const int n = d.elements();
        if (n == 0) continue;  // nothing shown: the empty report is certain
        if (!st.ready) {
            rates_into(d, p, st.v);
            st.S = st.WD = 0;
            for (int e = 0; e < n; ++e) {
                const double w = p.w[d.position[e]];
                st.S += (d.is_target[e] ? 1.0 : p.alpha) * w;
                if (!d.is_target[e]) st.WD += w;
            }
            st.ready = true;
        }
        if (di != current_display) {
            // One model object per display size, its rates relinked.
            if (models.size() <= static_cast<std::size_t>(n)) models.resize(n + 1);
            const double spread = onset_spread_for_the_core(p.sigma);
            if (!models[n] || models[n]->sigma_t0 != spread) models[n] = std::make_unique<tQEL>(n, 1, 1, spread);
            model = models[n].get();
            for (int e = 0; e < n; ++e) model->link_v_x_i(e, 0, &st.v[e]);
            current_display = di;
        }
        const std::size_t outcomes = static_cast<std::size_t>(d.outcomes());
        const int o1 = cell->first, o2 = cell->last;
        if (observed.size() < outcomes) {
            observed.resize(outcomes);
            needed.resize(outcomes);
            held.resize(outcomes);
            need.resize(outcomes);
        }
        std::fill(observed.begin() + o1, observed.begin() + o2, 0);
        for (int c : cell->members)
            for (int o = o1; o < o2; ++o)
                if (cells.display_conditions[c].count[o] > 0) observed[o] = 1;
        for (int o = o1; o < o2; ++o) needed[o] = all_outcomes ? 1 : observed[o];
        // A report of more targets than any capacity with probability can
        // hold has probability 0 exactly (every capacity value that could
        // give it one has none), so it adds nothing to the value, the
        // gradient or the information: it is left out.
        std::fill(held.begin() + o1, held.begin() + o2, 0);
        if (!every_report && top < static_cast<int>(d.targets.size()))
            for (int o = o1; o < o2; ++o)
                if (reported_count(o) > top) held[o] = 1;
        // The core need produce only the derivatives read below, and an outcome
        // of the information alone only the accuracy that leaves the fit's
        // steps and standard errors as they are (INFORMATION_ACCURACY_CANCELLATION
        // in tqel.h); an observed one keeps full relative accuracy.
        for (int o = o1; o < o2; ++o) {
            need[o].wanted = needed[o] != 0 && !held[o];
            need[o].cancellation_limit = want_information && !observed[o] ? INFORMATION_ACCURACY_CANCELLATION
                                                                           : FULL_ACCURACY_CANCELLATION;
        }
        if (!report_distribution(*model, d.targets.data(), static_cast<int>(d.targets.size()), d.distractors.data(),
                                 static_cast<int>(d.distractors.size()), s, p.capacity.data(), kmax, need.data(),
                                 want_gradient, per_outcome, o1, o2))
            throw std::logic_error("the core refused the lists of display " + d.pattern);

        for (int c : cell->members) {
            const DisplayCondition& cond = cells.display_conditions[c];
            std::vector<double>& prob = ev.probability[c];  // sized beforehand, NaN where not needed
            for (int o = o1; o < o2; ++o) {
                if (!needed[o]) continue;
                const tReportTerms& t = per_outcome[o];
                const double p_o = held[o] ? 0.0 : t.p;
                prob[o] = p_o;
                const double count = cond.count[o];
                if (!(p_o > 0)) {
                    if (count > 0) {
                        if (part.impossible == 0) {
                            std::ostringstream m;
                            if (labelled) m << "condition " << cells.condition_labels[cond.condition] << ", ";
                            m << "display " << d.pattern << ", exposure " << cond.exposure << " ms, "
                              << (cond.masked ? "masked" : "unmasked") << ": report " << reported_text(d, o)
                              << " (" << count << (count == 1 ? " trial" : " trials")
                              << ") has probability " << p_o;
                            part.problem = m.str();
                        }
                        part.impossible += count;
                    }
                    continue;
                }
                if (count > 0) part.value += count * std::log(t.p);
                if (!want_gradient) continue;
                if (count == 0 && !want_information) continue;

                // The natural gradient of this outcome's probability.
                std::fill(g.begin(), g.end(), 0.0);
                double q = 0;  // sum over elements of dp/dv v
                for (int e = 0; e < n; ++e) q += t.d_v[e] * st.v[e];
                if (st.S > 0) {
                    const double c1000 = p.C / 1000;
                    double dC = 0;
                    for (int e = 0; e < n; ++e) {
                        const double a = d.is_target[e] ? 1.0 : p.alpha;
                        dC += t.d_v[e] * a * p.w[d.position[e]] / (1000 * st.S);
                        g[L.w(d.position[e])] = (t.d_v[e] * c1000 * a - a * q) / st.S;
                    }
                    g[L.C()] = dC;
                    double dalpha = 0;
                    for (int e : d.distractors) dalpha += t.d_v[e] * p.w[d.position[e]];
                    g[L.alpha()] = (c1000 * dalpha - st.WD * q) / st.S;
                }
                for (int k = 0; k <= kmax; ++k) g[L.pK(k)] = t.P_k[k];
                g[L.t0()] = t.d_t0;
                g[L.sigma()] = p.sigma * t.dd_t0_t0;
                g[L.mu()] = cond.masked ? 0.0 : -t.d_t0;

                // Only the entries the fit's vector has, through the map.
                double largest = 0;
                nonzero.clear();
                for (int i = 0; i < N; ++i)
                    if (g[i] != 0 && map_row[i] >= 0) {
                        nonzero.push_back(i);
                        largest = std::max(largest, std::fabs(g[i]));
                    }
                if (largest == 0) continue;
                if (count > 0) {
                    const double f = gradient_sums.factor(count, t.p, largest);
                    for (int i : nonzero) part.gradient[map_row[i]] += f * g[i];
                }
                if (want_information && cond.n > 0) {
                    // The upper triangle of the fit's information; mirrored at the end.
                    const double f = information_sums.factor(cond.n, t.p, largest * largest);
                    for (std::size_t a = 0; a < nonzero.size(); ++a) {
                        const int i = nonzero[a], mi = map_row[i];
                        const double fi = f * g[i];
                        for (std::size_t b = a; b < nonzero.size(); ++b) {
                            const int j = nonzero[b], mj = map_row[j];
                            const std::size_t at = mi <= mj ? static_cast<std::size_t>(mi) * M + mj
                                                            : static_cast<std::size_t>(mj) * M + mi;
                            part.information[at] += fi * g[j];
                        }
                    }
                }
            }
        }
    }
    part.gradient_scale = gradient_sums.scale();
    part.information_scale = information_sums.scale();
}

// Evaluations of less work than this (a cell's work: 2^elements) run as
// one part; larger ones are split into parts of equal work, about kParts
// of them but none of less work than kLeastPart (each part has its own
// rates, model objects and sums to start), a large cell's reports among
// several (each piece at least
// kPieceReports of them, since every piece takes the kernels its reports
// reach), whatever the number of threads: the parts and the order in
// which their sums are added are the same on one thread as on many.
constexpr double kPartWork = 8192;
constexpr double kParts = 64;
constexpr double kLeastPart = 1024;

// The work of one part.
double part_work(double total) { return std::max(total / kParts, kLeastPart); }
constexpr int kPieceReports = 256;

// A cell's work counts the reports it evaluates: those of at most `top`
// targets.
double work_of(const Cells& c, const Cell& cell, int top) {
    const Display& d = c.displays[cell.display];
    int evaluated = cell.last - cell.first;
    if (top < static_cast<int>(d.targets.size()))
        for (int o = cell.first; o < cell.last; ++o) evaluated -= reported_count(o) > top;
    return std::ldexp(1.0, d.elements()) * evaluated / d.outcomes();
}

// The cells split where one is more than a part's work.
std::vector<Cell> split_cells(const Cells& c, const std::vector<Group>& groups, std::vector<Cell> cells) {
    double total = 0;
    for (const Cell& cell : cells) total += work_of(c, cell, groups[cell.group].top);
    if (total < kPartWork) return cells;
    const double part = part_work(total);
    std::vector<Cell> out;
    for (Cell& cell : cells) {
        const int outcomes = cell.last - cell.first;
        const int most = std::max(1, outcomes / kPieceReports);
        const int pieces =
            static_cast<int>(std::min<double>(most, std::ceil(work_of(c, cell, groups[cell.group].top) / part)));
        for (int i = 0; i < pieces; ++i) {
            Cell piece = cell;
            piece.first = cell.first + static_cast<int>(static_cast<long long>(outcomes) * i / pieces);
            piece.last = cell.first + static_cast<int>(static_cast<long long>(outcomes) * (i + 1) / pieces);
            out.push_back(std::move(piece));
        }
    }
    return out;
}

// Where each part begins in `cells` (and, last, where the last ends).
std::vector<std::size_t> part_bounds(const Cells& c, const std::vector<Group>& groups, const std::vector<Cell>& cells) {
    std::vector<double> work(cells.size());
    double total = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) total += work[i] = work_of(c, cells[i], groups[cells[i].group].top);
    std::vector<std::size_t> bounds{0};
    if (total >= kPartWork) {
        double done = 0;
        for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
            done += work[i];
            if (done >= part_work(total) * static_cast<double>(bounds.size())) bounds.push_back(i + 1);
        }
    }
    bounds.push_back(cells.size());
    return bounds;
}

}  // namespace

Evaluation evaluate(const Cells& cells, const std::vector<Parameters>& p, const ConditionMap& map, int kmax,
                    Need need, bool all_outcomes, int threads, bool every_report) {
    const std::size_t conditions = cells.condition_labels.size();
    if (p.size() != conditions || map.index.size() != conditions)
        throw std::logic_error("evaluate: one parameter set and map row per experimental condition");
    const int N = Layout(cells.positions, kmax).size();
    for (std::size_t c = 0; c < conditions; ++c) {
        check_parameters(p[c], cells.positions, kmax);
        if (static_cast<int>(map.index[c].size()) != N) throw std::logic_error("evaluate: a map row of the wrong size");
    }
    const int M = map.size;
    const bool want_gradient = need != Need::value;
    const bool want_information = need == Need::information;
    if (want_information) all_outcomes = true;

    Evaluation ev;
    if (want_gradient) ev.gradient.assign(M, 0.0);
    if (want_information) ev.information.assign(static_cast<std::size_t>(M) * M, 0.0);
    ev.probability.resize(cells.display_conditions.size());

    // Experimental conditions under the same parameters and map share their
    // cells: a parameter group each.
    std::vector<int> group_of(conditions);
    std::vector<int> leaders;
    for (std::size_t c = 0; c < conditions; ++c) {
        int g = -1;
        for (std::size_t k = 0; k < leaders.size() && g < 0; ++k)
            if (map.index[leaders[k]] == map.index[c] && same_parameters(p[leaders[k]], p[c])) g = static_cast<int>(k);
        if (g < 0) {
            g = static_cast<int>(leaders.size());
            leaders.push_back(static_cast<int>(c));
        }
        group_of[c] = g;
    }
    std::vector<Group> groups(leaders.size());
    ev.capacity_evaluated = -1;
    for (std::size_t g = 0; g < leaders.size(); ++g) {
        groups[g].p = &p[leaders[g]];
        groups[g].map_row = &map.index[leaders[g]];
        for (int k = 0; k <= kmax; ++k)
            if (p[leaders[g]].capacity[k] > 0) groups[g].top = k;
        if (every_report) groups[g].top = kmax;
        ev.capacity_evaluated = std::max(ev.capacity_evaluated, groups[g].top);
    }

    // The cells of each group, display by display and processing time by
    // processing time.
    std::vector<Cell> cell_list;
    {
        std::vector<std::map<std::pair<int, double>, std::vector<int>>> by_group(leaders.size());
        for (std::size_t dc = 0; dc < cells.display_conditions.size(); ++dc) {
            const DisplayCondition& cond = cells.display_conditions[dc];
            const int g = group_of[cond.condition];
            const Parameters& q = p[leaders[g]];
            const double s = cond.exposure + (cond.masked ? 0.0 : q.mu) - q.t0;
            by_group[g][{cond.display, s}].push_back(static_cast<int>(dc));
        }
        for (std::size_t g = 0; g < by_group.size(); ++g)
            for (auto& entry : by_group[g]) {
                Cell c;
                c.group = static_cast<int>(g);
                c.display = entry.first.first;
                c.s = entry.first.second;
                c.members = std::move(entry.second);
                c.last = cells.displays[c.display].outcomes();
                cell_list.push_back(std::move(c));
            }
    }
    cell_list = split_cells(cells, groups, std::move(cell_list));
    for (std::size_t dc = 0; dc < cells.display_conditions.size(); ++dc) {
        const Display& d = cells.displays[cells.display_conditions[dc].display];
        // Nothing shown: the empty report is certain.
        if (d.elements() == 0)
            ev.probability[dc].assign(1, 1.0);
        else
            ev.probability[dc].assign(d.outcomes(), std::numeric_limits<double>::quiet_NaN());
    }

    const CellEvaluation run{cells,         groups, kmax, want_gradient, want_information, all_outcomes,
                             every_report, M,      ev};
    const std::vector<std::size_t> bounds = part_bounds(cells, groups, cell_list);
    std::vector<Part> parts(bounds.size() - 1);
    run_tasks(parts.size(), std::max(threads, 1), [&](std::size_t i) {
        run.run(cell_list.data() + bounds[i], cell_list.data() + bounds[i + 1], parts[i]);
    });
    for (const Part& part : parts) {
        ev.value += part.value;
        if (ev.impossible == 0 && part.impossible > 0) ev.problem = part.problem;
        ev.impossible += part.impossible;
    }
    if (want_gradient) add_parts(parts, &Part::gradient, &Part::gradient_scale, ev.gradient);
    if (want_information) add_parts(parts, &Part::information, &Part::information_scale, ev.information);
    if (want_information)
        for (int i = 0; i < M; ++i)
            for (int j = 0; j < i; ++j)
                ev.information[static_cast<std::size_t>(i) * M + j] = ev.information[static_cast<std::size_t>(j) * M + i];
    if (ev.impossible > 0) {
        ev.value = -std::numeric_limits<double>::infinity();
        for (double& x : ev.gradient) x = std::numeric_limits<double>::quiet_NaN();
    }
    return ev;
}

Evaluation evaluate(const Cells& cells, const Parameters& p, int kmax, Need need, bool all_outcomes, int threads,
                    bool every_report) {
    const int conditions = static_cast<int>(cells.condition_labels.size());
    return evaluate(cells, std::vector<Parameters>(conditions, p),
                    ConditionMap::shared(conditions, Layout(cells.positions, kmax).size()), kmax, need, all_outcomes,
                    threads, every_report);
}

}  // namespace detail

namespace detail {

void check_sums(const Parameters& p) {
    // Far above the rounding of a sum typed by hand, far below any slip.
    constexpr double kSumTolerance = 1e-6;
    for (const ParameterKind& k : parameter_kinds()) {
        if (!k.block()) continue;
        double sum = 0;
        for (double x : p.*k.values) sum += x;
        if (!(std::fabs(sum - 1) <= kSumTolerance))
            throw std::invalid_argument(std::string("parameters: the ") + k.members + " must add up to 1, not " +
                                        std::to_string(sum));
    }
}

}  // namespace detail

namespace {

// Takes the evaluation by value so that its vectors can be moved on. The impossible trials are
// summed as a double but in whole counts, so the cast loses nothing.
LogLikelihood log_likelihood_of(detail::Evaluation ev) {
    LogLikelihood ll;
    ll.value = ev.value;
    ll.gradient = std::move(ev.gradient);
    ll.information = std::move(ev.information);
    ll.impossible_trials = static_cast<std::size_t>(ev.impossible);
    ll.problem = std::move(ev.problem);
    return ll;
}

}  // namespace

// The cells come first because they check the trials and supply the number of positions. Ranges
// are checked before sums, so a negative or infinite weight is reported as such and not as a wrong
// total.
LogLikelihood log_likelihood(const Trials& trials, const Parameters& p, int kmax, bool derivatives) {
    const detail::Cells cells = detail::make_cells(trials);
    detail::check_parameters(p, cells.positions, kmax);
    detail::check_sums(p);
    return log_likelihood_of(
        detail::evaluate(cells, p, kmax, derivatives ? detail::Need::information : detail::Need::value));
}

LogLikelihood log_likelihood(const Trials& trials, const ConditionParameters& p, int kmax, bool derivatives) {
    const detail::Cells cells = detail::make_cells(trials);
    const std::vector<Parameters> by_cell = detail::parameters_by_cell_condition(cells, p);
    for (const Parameters& q : by_cell) {
        detail::check_parameters(q, cells.positions, kmax);
        detail::check_sums(q);
    }
    // Every kind is given per condition, so the derivatives are laid out by the caller's labels.
    // The rows are then picked in the trials' order while the size stays that of all labels:
    // entries of a labelled condition without trials remain 0.
    const detail::ConditionMap all =
        detail::condition_map(cells.positions, kmax, p.labels, condition_parameter_kinds(), nullptr);
    detail::ConditionMap map;
    map.size = all.size;
    for (int at : detail::label_positions(cells, p.labels)) map.index.push_back(all.index[at]);
    return log_likelihood_of(detail::evaluate(cells, by_cell, map, kmax,
                                              derivatives ? detail::Need::information : detail::Need::value));
}

int capacity_evaluated(const FitResult& fit) {
    if (!fit.ok) return -1;
    int top = -1;
    auto largest = [&](const Parameters& p) {
        for (std::size_t k = 0; k < p.capacity.size(); ++k)
            if (p.capacity[k] > 0) top = std::max(top, static_cast<int>(k));
    };
    largest(fit.estimates);
    for (const Parameters& p : fit.by_condition.values) largest(p);
    return top;
}

}  // namespace qelfit
