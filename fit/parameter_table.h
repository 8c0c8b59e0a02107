// The kinds of the model's parameters, each described once: its name, the
// shape of its block, its range, how the search moves it, the scale of its
// interval, its boundary, and its value before and without the data. The
// layout of the parameter vector, the names, the checks of parameters and
// of fixed values, the search's chart, its bounds and its starts are loops
// over this table; the rest of the library asks it what a name stands for
// instead of reading the name.
//
// A kind is a scalar (C, alpha, t0, sigma, mu) or a block: one weight per
// position (w1..wP, adding up to 1), one probability per capacity 0..kmax
// (pK0..pKkmax, adding up to 1). Blocks are searched as simplexes
// (log-ratios to their largest member).
#ifndef QEL_FIT_PARAMETER_TABLE_H
#define QEL_FIT_PARAMETER_TABLE_H

#include "model_fit.h"
#include "option_checks.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelfit {

// Each kind by its place in the table (and in the parameter vector): code
// that is one kind's own (its likelihood term, its start from the data)
// names it by this.
enum class ParameterId { C, w, alpha, capacity, t0, sigma, mu };
constexpr int kParameterKinds = 7;

enum class ParameterShape {
    scalar,        // one value
    per_position,  // one per position of the display, adding up to 1
    per_capacity,  // one per capacity 0..kmax, adding up to 1
};
// The coordinate the search moves: the value itself, its log, or the
// log-ratio of a block's member to the block's largest.
enum class SearchScale { plain, log, simplex };
// The scale of the interval on the fit's scale: the normal interval there,
// mapped back, so that it never leaves the range.
enum class IntervalScale { plain, log, logit };
// The trials that can inform the parameter; without them it is left at
// `uninformed` and not estimated.
enum class InformedBy { any_trial, distractors, unmasked_trials };
// How an estimate that ran to 0 is treated: not at all (its range has no
// end at 0), held there in the search, or flagged in the result only
// (the search leaves it free).
enum class ZeroBound { none, held, flagged };

struct ParameterKind {
    ParameterId id = ParameterId::C;
    const char* kind = "";         // in options and per_condition: "C", "w", "capacity"
    const char* name = "";         // in the estimates' names: "C"; a block's members "w1", "pK0"
    const char* meaning = "";      // in words, for help lists
    const char* member = "";       // a block's member in messages, one and many: "weight", "weights"
    const char* members = "";
    ParameterShape shape = ParameterShape::scalar;
    Sign sign = Sign::any;         // its range: any number, not negative, positive
    bool time = false;             // a time in ms, at most kMaxTimeMs in size
    const char* unit = "";         // as messages write it after a number: " per second", " ms"
    SearchScale search = SearchScale::log;
    IntervalScale interval = IntervalScale::log;
    double max_step = 3;           // the largest change of its search coordinate in one step
    double jitter = 0.3;           // spread of further starts on its search coordinate
    ZeroBound zero = ZeroBound::none;
    double at_zero = 0;            // below this it has run to 0
    const char* at_zero_means = "";  // what 0 means, for a bound flagged in the result
    double at_infinity = HUGE_VAL;  // beyond this it has run off towards infinity
    double probe = 0;              // below this it is tried at 0 after every step (0: never)
    double ridge = 0;              // below this the boundary step tries it at 0 (0: never)
    int ridge_order = 0;           // the boundary step's order among the kinds it tries
    double released = 0;           // where an estimate held at 0 starts again
    double range = 1;              // a standard error beyond this: the data do not inform it
    double profiled_below = 0;     // the default intervals profile an estimate below this (else the fit's scale)
    InformedBy informed_by = InformedBy::any_trial;
    double uninformed = 0;         // its value when the trials cannot inform it (or before its start)
    double start = 0;              // its start when they can; NaN: from the data (the fit's own rule)
    bool per_condition = true;     // may take one value per experimental condition
    bool required = false;         // a set of parameters must give it (it has no default there)
    // Where it lives: a scalar in `value`, a block in `values`; fixed in
    // FixedValues (which a Model is) by the same name.
    double Parameters::*value = nullptr;
    std::vector<double> Parameters::*values = nullptr;
    std::optional<double> FixedValues::*fixed = nullptr;
    std::optional<std::vector<double>> FixedValues::*fixed_values = nullptr;

    bool block() const { return shape != ParameterShape::scalar; }
    // The members of its block (1 for a scalar).
    int size(int positions, int kmax) const {
        return shape == ParameterShape::per_position ? positions : shape == ParameterShape::per_capacity ? kmax + 1 : 1;
    }
    // The name of member m ("C", "w1", "pK0").
    std::string member_name(int m) const;
    // The option rule of its fixed value.
    OptionKind option_kind() const;
    bool is_fixed(const FixedValues& f) const { return block() ? bool(f.*fixed_values) : bool(f.*fixed); }
    // The sign of a value in a set of parameters: a positive kind may be
    // 0 there, its bound (a fixed value must be positive).
    Sign parameter_sign() const { return sign == Sign::positive ? Sign::non_negative : sign; }
};

namespace detail {

// The bounds of the estimates. A weight, a capacity probability or alpha
// below 1e-6 has run to 0: far below what a few hundred trials can tell
// from 0, far above the rounding of the log coordinates. Sigma and mu
// below 1e-3 ms: a hundredth of a microsecond changes no probability
// visibly. C below 1e-3 per second: over a second's exposure it encodes
// an element on one trial in a thousand, which no experiment tells from
// none. Beyond 1e4 per second (a hundred times any measured), alpha 1e4
// and 1e5 ms, an estimate has run off towards infinity (the onset or the
// unmasked trials then carry no information on the rest).
inline constexpr double kProbabilityAtZero = 1e-6, kAlphaAtZero = 1e-6, kTimeAtZero = 1e-3, kCAtZero = 1e-3;
inline constexpr double kCAtInfinity = 1e4, kAlphaAtInfinity = 1e4, kTimeAtInfinity = 1e5;
// Estimates this close to 0 are tried at 0 itself after every step, so
// that one running to its bound gets there at once (sigma's score
// vanishes like sigma^2 there).
inline constexpr double kProbeProbability = 1e-3, kProbeAlpha = 1e-3, kProbeTime = 0.5;
// The boundary ridge: an estimate this close to 0 may sit on a ridge that
// falls towards the boundary, flat as it gets there (the likelihood is
// even in sigma), where a search stalls short of the maximum at 0.
inline constexpr double kRidgeTime = 10, kRidgeProbability = 0.02, kRidgeAlpha = 0.02;
// The largest change of a log coordinate in one step (a factor of e^3)
// and of t0 (ms); the spread of further starts, a factor of about e^0.3
// and 5 ms.
inline constexpr double kMaxLogStep = 3, kMaxT0Step = 30, kLogSpread = 0.3, kT0Spread = 5;
// The default intervals profile C, t0 and sigma, whose intervals on the
// fit's scale cover too rarely where the onset is poorly determined, and
// capacity probabilities below 0.2, whose logit intervals do.
inline constexpr double kAlways = HUGE_VAL, kSmallProbability = 0.2;
inline const double kFromData = std::nan("");

// The rows of the table, one per kind, in the order of ParameterId. A new
// kind is its id above, its row here, its field in Parameters and
// FixedValues, and its own terms (the likelihood's, the sampler's).
inline std::vector<ParameterKind> parameter_table() {
    std::vector<ParameterKind> t;
    ParameterKind k;

    k = {};
    k.id = ParameterId::C;
    k.kind = k.name = "C";
    k.meaning = "processing capacity, elements per second";
    k.sign = Sign::positive;
    k.unit = " per second";
    k.zero = ZeroBound::flagged;
    k.at_zero = kCAtZero;
    k.at_zero_means = "where no element is encoded";
    k.at_infinity = kCAtInfinity;
    k.range = kCAtInfinity;
    k.profiled_below = kAlways;
    k.start = kFromData;
    k.required = true;
    k.value = &Parameters::C;
    k.fixed = &FixedValues::C;
    t.push_back(k);

    k = {};
    k.id = ParameterId::w;
    k.kind = k.name = "w";
    k.meaning = "attentional weight of each position, adding up to 1";
    k.member = "weight";
    k.members = "weights";
    k.shape = ParameterShape::per_position;
    k.sign = Sign::non_negative;
    k.search = SearchScale::simplex;
    k.interval = IntervalScale::logit;
    k.zero = ZeroBound::held;
    k.at_zero = kProbabilityAtZero;
    k.probe = kProbeProbability;
    k.ridge = kRidgeProbability;
    k.ridge_order = 2;
    k.released = kProbeProbability;
    k.start = kFromData;
    k.required = true;
    k.values = &Parameters::w;
    k.fixed_values = &FixedValues::w;
    t.push_back(k);

    k = {};
    k.id = ParameterId::alpha;
    k.kind = k.name = "alpha";
    k.meaning = "distractor weight ratio";
    k.sign = Sign::non_negative;
    k.zero = ZeroBound::held;
    k.at_zero = kAlphaAtZero;
    k.at_infinity = kAlphaAtInfinity;
    k.probe = kProbeAlpha;
    k.ridge = kRidgeAlpha;
    k.ridge_order = 4;
    k.released = 0.01;
    k.range = kAlphaAtInfinity;
    k.informed_by = InformedBy::distractors;
    k.uninformed = 1;
    k.start = 0.5;
    k.value = &Parameters::alpha;
    k.fixed = &FixedValues::alpha;
    t.push_back(k);

    k = {};
    k.id = ParameterId::capacity;
    k.kind = "capacity";
    k.name = "pK";
    k.meaning = "capacity distribution P(K = k), k = 0..kmax, adding up to 1";
    k.member = "capacity probability";
    k.members = "capacity probabilities";
    k.shape = ParameterShape::per_capacity;
    k.sign = Sign::non_negative;
    k.search = SearchScale::simplex;
    k.interval = IntervalScale::logit;
    k.zero = ZeroBound::held;
    k.at_zero = kProbabilityAtZero;
    k.probe = kProbeProbability;
    k.ridge = kRidgeProbability;
    k.ridge_order = 3;
    k.released = kProbeProbability;
    k.profiled_below = kSmallProbability;
    k.start = kFromData;
    k.required = true;
    k.values = &Parameters::capacity;
    k.fixed_values = &FixedValues::capacity;
    t.push_back(k);

    k = {};
    k.id = ParameterId::t0;
    k.kind = k.name = "t0";
    k.meaning = "mean onset of processing, ms";
    k.time = true;
    k.unit = " ms";
    k.search = SearchScale::plain;
    k.interval = IntervalScale::plain;
    k.max_step = kMaxT0Step;
    k.jitter = kT0Spread;
    k.range = kTimeAtInfinity;
    k.profiled_below = kAlways;
    k.start = kFromData;
    k.value = &Parameters::t0;
    k.fixed = &FixedValues::t0;
    t.push_back(k);

    k = {};
    k.id = ParameterId::sigma;
    k.kind = k.name = "sigma";
    k.meaning = "spread of the onset, ms (0: fixed onset)";
    k.sign = Sign::non_negative;
    k.time = true;
    k.unit = " ms";
    k.zero = ZeroBound::held;
    k.at_zero = kTimeAtZero;
    k.at_infinity = kTimeAtInfinity;
    k.probe = kProbeTime;
    k.ridge = kRidgeTime;
    k.ridge_order = 1;
    k.released = 0.5;
    k.range = kTimeAtInfinity;
    k.profiled_below = kAlways;
    k.start = 5;
    k.value = &Parameters::sigma;
    k.fixed = &FixedValues::sigma;
    t.push_back(k);

    k = {};
    k.id = ParameterId::mu;
    k.kind = k.name = "mu";
    k.meaning = "extra processing time of unmasked trials, ms";
    k.sign = Sign::non_negative;
    k.time = true;
    k.unit = " ms";
    k.zero = ZeroBound::held;
    k.at_zero = kTimeAtZero;
    k.at_infinity = kTimeAtInfinity;
    k.probe = kProbeTime;
    k.released = 1;
    k.range = kTimeAtInfinity;
    k.informed_by = InformedBy::unmasked_trials;
    k.start = 20;
    k.value = &Parameters::mu;
    k.fixed = &FixedValues::mu;
    t.push_back(k);

    for (std::size_t i = 0; i < t.size(); ++i)
        if (static_cast<int>(t[i].id) != static_cast<int>(i) || t[i].jitter < 0)
            throw std::logic_error("parameter table: kind " + std::string(t[i].kind) + " out of place");
    if (t.size() != static_cast<std::size_t>(kParameterKinds))
        throw std::logic_error("parameter table: kParameterKinds does not count the kinds");
    return t;
}

}  // namespace detail

// Every kind, in the order of the parameter vector (kParameterKinds of
// them, parameter_kinds()[int(id)] the kind of id).
const std::vector<ParameterKind>& parameter_kinds();
inline const ParameterKind& parameter_kind(ParameterId id) { return parameter_kinds()[static_cast<int>(id)]; }
// The kind named `kind` as options name it ("w", "capacity"); nullptr for none.
const ParameterKind* find_parameter_kind(const std::string& kind);
// The kinds' option names, joined: "C, w, alpha, capacity, t0, sigma, mu".
std::string parameter_kind_list();

// The fixed values of a model (or FitOptions) as one condition's FixedValues.
FixedValues fixed_values_of(const Model& o);

// What a parameter's name stands for: "w3[cue]" is member 2 of the kind
// w, in condition "cue". `kind` is nullptr for a name that is no
// parameter (meanK).
struct ParameterName {
    const ParameterKind* kind = nullptr;
    int member = 0;
    std::string condition;  // empty: shared by the conditions
};
ParameterName parse_parameter_name(const std::string& name);

}  // namespace qelfit

#endif
