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
    // Where it lives: a scalar in `value`, a block in `values`; fixed in
    // FixedValues and FitOptions by the same name.
    double Parameters::*value = nullptr;
    std::vector<double> Parameters::*values = nullptr;
    std::optional<double> FixedValues::*fixed = nullptr;
    std::optional<std::vector<double>> FixedValues::*fixed_values = nullptr;
    std::optional<double> FitOptions::*option = nullptr;
    std::optional<std::vector<double>> FitOptions::*option_values = nullptr;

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
};

// Every kind, in the order of the parameter vector (kParameterKinds of
// them, parameter_kinds()[int(id)] the kind of id).
const std::vector<ParameterKind>& parameter_kinds();
inline const ParameterKind& parameter_kind(ParameterId id) { return parameter_kinds()[static_cast<int>(id)]; }
// The kind named `kind` as options name it ("w", "capacity"); nullptr for none.
const ParameterKind* find_parameter_kind(const std::string& kind);
// The kinds' option names, joined: "C, w, alpha, capacity, t0, sigma, mu".
std::string parameter_kind_list();

// The fixed values of FitOptions as one condition's FixedValues.
FixedValues fixed_values_of(const FitOptions& o);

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
