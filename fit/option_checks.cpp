/*
 * Turns the values a host hands over into FitOptions, and throws at the first one that breaks its
 * rule. One table, built from the parameter table and a fixed list, serves the lookup by name, the
 * help order and the ranges: set_fit_option finds the rule, lets its kind pick the checker, and
 * stores what the checker returns. The checkers test the class before the value, so a wrong type
 * and a bad number raise different errors. check_fit_option_values takes a FitOptions already
 * filled, wraps its values as OptionValue again for the same checkers, and then looks for options
 * that contradict each other. Apart from this, core_refusal words the reason why a set of
 * probability inputs was refused.
 */
#include "option_checks.h"

#include "message_kinds.h"
#include "parameter_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qelfit {
namespace {

using Class = OptionValue::Class;

// The longest run of iterations and of starts a user may ask for, and the
// most threads: beyond these a value is a slip, not a wish.
constexpr double kMaxStarts = 1000;
constexpr double kMaxIterations = 1e6;
constexpr double kMaxThreads = 1024;
constexpr double kMaxSeed = 4294967295.0;  // the seed is an unsigned 32-bit number
// Compared with == in set_fit_option, which is dependable because -1 is exact in a double and no
// rule has a real upper end below 0.
constexpr double kPositions = -1;          // a range's end at the number of positions

// The options: a fixed value for each parameter kind (its rule from the
// parameter table), each followed by the options that belong to it, then
// the rest.
std::vector<OptionRule> make_rules() {
    // Tied to a parameter by its shape, not its name: a second kind of the same shape in the
    // parameter table would list these options again after it.
    const std::vector<std::pair<ParameterShape, std::vector<OptionRule>>> following = {
        {ParameterShape::per_position, {{"equal_weights", OptionKind::flag}, {"weight_groups", OptionKind::groups}}},
        {ParameterShape::per_capacity, {{"capacity_model", OptionKind::choice}}},
    };
    std::vector<OptionRule> rules;
    for (const ParameterKind& k : parameter_kinds()) {
        // A block's values are judged together by distribution(), which has its own test for
        // negative ones, so its rule carries no sign.
        rules.push_back({k.kind, k.option_kind(), k.block() ? Sign::any : k.sign});
        for (const auto& [shape, more] : following)
            if (shape == k.shape) rules.insert(rules.end(), more.begin(), more.end());
    }
    // Sign::any in the whole-number rows is only there to reach the two range fields after it;
    // both ends of a range are allowed values.
    const std::vector<OptionRule> rest = {
        {"per_condition", OptionKind::kinds},
        {"fixed_by_condition", OptionKind::by_condition},
        {"kmax", OptionKind::whole_number, Sign::any, 0, kPositions},
        {"starts", OptionKind::whole_number, Sign::any, 1, kMaxStarts},
        {"seed", OptionKind::whole_number, Sign::any, 0, kMaxSeed},
        {"threads", OptionKind::whole_number, Sign::any, 0, kMaxThreads},
        {"max_iterations", OptionKind::whole_number, Sign::any, 1, kMaxIterations},
        {"tolerance", OptionKind::number, Sign::positive},
        {"min_trials_per_parameter", OptionKind::number, Sign::non_negative},
        {"progress", OptionKind::flag},
    };
    rules.insert(rules.end(), rest.begin(), rest.end());
    return rules;
}

// Built at the first call, so it does not hang on the order in which static objects of other
// sources are set up. It is never changed afterwards, which keeps the pointers that
// find_fit_option returns valid.
const std::vector<OptionRule>& rules() {
    static const std::vector<OptionRule> all = make_rules();
    return all;
}

// The three differ only in the exception, by which a host tells a bad value, a contradiction and a
// wrong type apart. [[noreturn]] lets a function that returns a value end in one of them.
[[noreturn]] void refuse(const std::string& message) { throw OptionValueError(message); }
[[noreturn]] void refuse_model(const std::string& message) { throw ModelError(message); }
[[noreturn]] void refuse_type(const std::string& message) { throw OptionTypeError(message); }

bool same_name(const std::string& given, const char* name) {
    // Equal lengths first, so that name[i] below stays inside the string.
    if (given.size() != std::strlen(name)) return false;
    for (std::size_t i = 0; i < given.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(given[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// A logical is not taken for a number here. NaN does pass; the callers' value tests refuse it.
bool is_number_scalar(const OptionValue& v) { return v.type == Class::number && v.values.size() == 1; }

// Non-negative values adding up to 1: weights or a capacity distribution.
std::vector<double> distribution(const std::string& label, const OptionValue& v, std::size_t min_length,
                                 std::size_t max_length, const std::string& length_rule) {
    // A matrix or an empty vector counts as a wrong type, not as a wrong length.
    if (v.type != Class::number || !v.is_vector || v.values.empty())
        refuse_type(label + " must be a real double vector.");
    const std::size_t n = v.values.size();
    if (n < min_length || n > max_length)
        refuse(label + " has " + std::to_string(n) + " entries; " + length_rule + ".");
    double sum = 0;
    for (double x : v.values) {
        // Finiteness has to be tested here: NaN < 0 is false, and a NaN sum would also pass the
        // comparison with the tolerance below.
        if (!std::isfinite(x) || x < 0) refuse(label + " must hold finite non-negative values adding up to 1.");
        sum += x;
    }
    // Three times 0.3333 adds up to 0.9999, off by 1e-4, and is refused; three times 0.333333333
    // is off by 1e-9 and passes.
    if (std::fabs(sum - 1) > kSumTolerance)
        refuse(label + " adds up to " + format_option_number(sum) + "; its values must add up to 1.");
    // Returned as given, so whoever uses the values must bear a sum that is off by up to
    // kSumTolerance.
    return v.values;
}

}  // namespace

std::string format_option_number(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    char buf[32];
    // Whole numbers below 1e17 have at most 17 digits and are written out, where %.15g would turn
    // 1e16 into "1e+16". From 1e17 on the exponent form is used, so the buffer is long enough for
    // either branch.
    if (x == std::floor(x) && std::fabs(x) < 1e17)
        std::snprintf(buf, sizeof buf, "%.0f", x);
    else
        std::snprintf(buf, sizeof buf, "%.15g", x);
    return buf;
}

const std::vector<OptionRule>& fit_option_rules() { return rules(); }

// The rule found holds the table's own spelling of the name, which set_fit_option uses from there
// on.
const OptionRule* find_fit_option(const std::string& name) {
    for (const OptionRule& r : rules())
        if (same_name(name, r.name)) return &r;
    return nullptr;
}

std::string unknown_option_message(const std::string& given) {
    std::string names;
    for (const OptionRule& r : rules()) names += (names.empty() ? "" : ", ") + std::string(r.name);
    return "Unknown option \"" + given + "\"; the options are " + names + ".";
}

OptionValue number_value(double x) { return numbers_value({x}); }

// is_vector keeps its default of true, which the weights, capacity and groups checkers require.
OptionValue numbers_value(const std::vector<double>& x) {
    OptionValue v;
    v.type = Class::number;
    v.values = x;
    return v;
}

// Tests the class only and leaves the value to the overload below, which callers that already hold
// a double use directly.
double checked_number(const std::string& label, const OptionValue& v, Sign sign, bool time) {
    if (!is_number_scalar(v)) refuse_type(label + " must be a finite real scalar.");
    return checked_number(label, v.values[0], sign, time);
}

double checked_number(const std::string& label, double x, Sign sign, bool time) {
    if (!std::isfinite(x)) refuse(label + " must be a finite real scalar.");
    if (sign == Sign::non_negative && x < 0) refuse(label + " must not be negative.");
    // Zero is refused here but accepted under Sign::non_negative.
    if (sign == Sign::positive && !(x > 0)) refuse(label + " must be positive.");
    // The limit is typed out in the message, so it must be changed together with kMaxTimeMs.
    if (time && std::fabs(x) > kMaxTimeMs) refuse(label + " is beyond the model's longest time, 1e100 ms.");
    return x;
}

double checked_whole_number(const std::string& label, const OptionValue& v, double low, double high) {
    const std::string rule =
        label + " must be a whole number from " + format_option_number(low) + " to " + format_option_number(high) + ".";
    // Both refusals use the same words; only the exception type tells them apart.
    if (!is_number_scalar(v)) refuse_type(rule);
    const double x = v.values[0];
    // Written as a negated range test so that NaN, which fails every comparison, is refused too. 3
    // passes, while 2.5 differs from its floor of 2 and does not.
    if (!(x >= low && x <= high) || x != std::floor(x)) refuse(rule);
    return x;
}

bool checked_flag(const std::string& label, const OptionValue& v) {
    const std::string rule = label + " must be true or false.";
    // Text, or more than one element, is a wrong type; a single number such as 2 has the right
    // type and is refused below as a wrong value.
    if ((v.type != Class::number && v.type != Class::logical) || v.values.size() != 1) refuse_type(rule);
    const double x = v.values[0];
    if (x != 0 && x != 1) refuse(rule);
    return x == 1;
}

// Equal lower and upper lengths demand exactly one weight per position.
std::vector<double> checked_weights(const std::string& label, const OptionValue& v, int positions) {
    return distribution(label, v, static_cast<std::size_t>(positions), static_cast<std::size_t>(positions),
                        "it needs " + std::to_string(positions) + ", one weight per position");
}

// The entries start at K = 0, hence the one extra: with 4 positions, 1 to 5 entries are allowed.
std::vector<double> checked_capacity(const std::string& label, const OptionValue& v, int positions) {
    return distribution(label, v, 1, static_cast<std::size_t>(positions) + 1,
                        "it holds P(K = 0) .. P(K = kmax) with kmax at most " + std::to_string(positions) +
                            ", the number of positions");
}

std::vector<int> checked_groups(const std::string& label, const OptionValue& v, int positions) {
    const std::string rule = label + " must be a vector of whole numbers from 1, one group per position.";
    if (v.type != Class::number || !v.is_vector) refuse_type(rule);
    std::vector<int> out;
    for (double x : v.values) {
        // The upper bound keeps the cast to int in range. Group numbers may skip or repeat: 3, 3,
        // 1 passes.
        if (!std::isfinite(x) || x != std::floor(x) || x < 1 || x > 1e9) refuse(rule);
        out.push_back(static_cast<int>(x));
    }
    // A negative count switches the length test off, and then an empty vector passes as well.
    if (positions >= 0 && static_cast<int>(out.size()) != positions)
        refuse(label + " has " + std::to_string(out.size()) + " entries; it needs " + std::to_string(positions) +
               ", one group per position.");
    return out;
}

std::string per_condition_rule(const std::string& label) {
    std::string kinds;
    for (const std::string& k : condition_parameter_kinds()) kinds += (kinds.empty() ? "" : ", ") + k;
    return label + " must name parameters, one name or a list of names, each one of " + kinds + ".";
}

CapacityModel checked_capacity_model(const std::string& label, const OptionValue& v) {
    const std::string rule = label + " must be " + capacity_model_choices() + ".";
    if (v.type != Class::text) refuse_type(rule);
    // Text that names no model is a bad value; anything but text was already refused as a wrong
    // type.
    if (const std::optional<CapacityModel> m = parse_capacity_model(v.text)) return *m;
    refuse(rule);
}

void set_fit_option(FitOptions& o, const std::string& given, const OptionValue& v, int positions,
                    bool* progress_flag) {
    // Looked up before the test for an empty value, so a misspelt name is refused even when
    // nothing is given for it.
    const OptionRule* rule = find_fit_option(given);
    if (!rule) refuse(unknown_option_message(given));
    // An empty value leaves the option at its default.
    if (v.empty()) return;
    // The table's spelling replaces the user's: "KMAX" is reported as "Option kmax", and the exact
    // comparisons below can rely on it.
    const std::string name = rule->name;
    const std::string label = "Option " + name;
    // For kmax the upper end depends on the trials: with 4 positions the range is 0 to 4.
    const double high = rule->high == kPositions ? positions : rule->high;
    switch (rule->kind) {
        case OptionKind::number:
        case OptionKind::time: {
            const double x = checked_number(label, v, rule->sign, rule->kind == OptionKind::time);
            // A model parameter is stored through its table entry's member pointer, so a new one
            // needs no branch here. Any other new number option does, or its value would be
            // checked and then dropped.
            if (const ParameterKind* k = find_parameter_kind(name)) o.*k->fixed = x;
            else if (name == "tolerance") o.tolerance = x;
            else if (name == "min_trials_per_parameter") o.min_trials_per_parameter = x;
            return;
        }
        case OptionKind::whole_number: {
            // Checked before the casts below, whose results are defined only for values that fit:
            // the limits are within int, and kMaxSeed within a 32-bit unsigned.
            const double x = checked_whole_number(label, v, rule->low, high);
            if (name == "kmax") o.kmax = static_cast<int>(x);
            else if (name == "starts") o.starts = static_cast<int>(x);
            else if (name == "seed") o.seed = static_cast<unsigned>(x);
            else if (name == "threads") o.threads = static_cast<int>(x);
            else if (name == "max_iterations") o.max_iterations = static_cast<int>(x);
            return;
        }
        case OptionKind::flag: {
            const bool x = checked_flag(label, v);
            // Every flag but equal_weights goes to the host's progress_flag. Without that pointer
            // the value is still checked, then dropped.
            if (name == "equal_weights") o.equal_weights = x;
            else if (progress_flag) *progress_flag = x;
            return;
        }
        // The kinds weights and capacity enter the rules only from the parameter table, so the
        // lookup is used without a null test.
        case OptionKind::weights: o.*find_parameter_kind(name)->fixed_values = checked_weights(label, v, positions); return;
        case OptionKind::capacity: o.*find_parameter_kind(name)->fixed_values = checked_capacity(label, v, positions); return;
        case OptionKind::groups: o.weight_groups = checked_groups(label, v, positions); return;
        case OptionKind::choice: o.capacity_model = checked_capacity_model(label, v); return;
        case OptionKind::kinds:
        case OptionKind::by_condition: break;
    }
    // Reached only with a non-empty value for per_condition or fixed_by_condition: a mistake of
    // the calling host, not of the user.
    throw std::logic_error("set_fit_option: " + name + " is read by the host");
}

namespace {

// The options that together give no model, beyond the pairs a host checks
// as it reads them: the per-condition kinds, weight groups beside fixed
// weights, the fixed capacity distributions against each other, kmax and
// capacity_model, and what per_condition allows.
void check_fit_model_options(const FitOptions& o) {
    // The per-condition kinds, each known and named once.
    const std::vector<std::string>& kinds = condition_parameter_kinds();
    for (std::size_t i = 0; i < o.per_condition.size(); ++i) {
        if (std::find(kinds.begin(), kinds.end(), o.per_condition[i]) == kinds.end())
            refuse("fit options: unknown per-condition parameter \"" + o.per_condition[i] +
                   "\"; the parameters are " + parameter_kind_list());
        // Compares with earlier names only, so a repeated name is reported at its second place.
        for (std::size_t j = 0; j < i; ++j)
            if (o.per_condition[j] == o.per_condition[i])
                refuse("fit options: per-condition parameter " + o.per_condition[i] + " is given twice");
    }
    auto per_condition = [&](const char* kind) {
        return std::find(o.per_condition.begin(), o.per_condition.end(), kind) != o.per_condition.end();
    };
    if (!o.weight_groups.empty() && (o.w || o.equal_weights))
        refuse_model("Option weight_groups groups the weights that w or equal_weights fix; give one of them.");
    // One range of the capacity: every fixed distribution's, and kmax's.
    std::optional<std::size_t> fixed_size;
    // The first distribution seen sets the size and each later one must match it: after one of 5
    // entries, one of 4 is refused as not being over 0..4. Sizes are at least 1 here, because
    // check_fit_option_values has already refused empty ones, so size - 1 cannot wrap around.
    auto fixed_range = [&](const std::optional<std::vector<double>>& c) {
        if (!c) return;
        if (fixed_size && c->size() != *fixed_size)
            refuse_model("fit options: the fixed capacity distributions must all be over 0.." +
                         std::to_string(*fixed_size - 1));
        fixed_size = c->size();
    };
    fixed_range(o.capacity);
    for (const auto& entry : o.fixed_by_condition) fixed_range(entry.second.capacity);
    // A negative kmax means it was not set. A kmax of 4 needs 5 entries, for 0 to 4.
    if (fixed_size && o.kmax >= 0 && static_cast<int>(*fixed_size) != o.kmax + 1)
        refuse_model("fit options: kmax " + std::to_string(o.kmax) +
                     " does not match the fixed capacity distribution over 0.." + std::to_string(*fixed_size - 1));
    // What the chosen capacity model asks of the other options is left to its own entry, not
    // tested by name here.
    detail::capacity_model(o.capacity_model).check(o);
    if (per_condition("w") && (o.equal_weights || o.w))
        refuse_model("fit options: w is per condition, but the weights are fixed for every condition");
    for (const auto& [label, f] : o.fixed_by_condition) {
        for (const ParameterKind& k : parameter_kinds()) {
            const char* kind = k.kind;
            // A value for a single condition makes sense only if the parameter may differ between
            // conditions; a shared one would be fixed in one condition and free in the rest.
            const bool is_given = k.is_fixed(f);
            if (is_given && !per_condition(kind))
                refuse_model(std::string("fit options: fixed_by_condition fixes ") + kind + " in condition \"" +
                             label + "\", but " + kind +
                             " is shared by the conditions; name it in per_condition, or fix it for every condition");
        }
    }
}

}  // namespace

void check_fit_option_pairs(const FitOptions& o) {
    if (o.w && o.equal_weights) refuse_model("Options w and equal_weights both fix the weights; give one of them.");
    // Skipped while kmax is negative, that is, not set; the capacity then stands alone.
    if (o.capacity && o.kmax >= 0 && static_cast<int>(o.capacity->size()) != o.kmax + 1)
        refuse_model("Option capacity has " + std::to_string(o.capacity->size()) + " entries but kmax is " +
                     std::to_string(o.kmax) + "; it needs kmax + 1.");
}

void check_fit_option_values(const FitOptions& o, int positions) {
    // The scalars first, then the blocks, each in the table's order.
    auto values = [&](const std::string& at, const FixedValues& f) {
        // block() decides which member pointer applies: a scalar is reached through fixed, a block
        // through fixed_values.
        for (const ParameterKind& k : parameter_kinds())
            if (!k.block() && f.*k.fixed) checked_number(at + k.kind, *(f.*k.fixed), k.sign, k.time);
        for (const ParameterKind& k : parameter_kinds()) {
            if (!k.block() || !(f.*k.fixed_values)) continue;
            // Wrapped only to run the checker that hosts' values go through; the copy it returns
            // is not needed.
            const OptionValue v = numbers_value(*(f.*k.fixed_values));
            if (k.shape == ParameterShape::per_position)
                checked_weights(at + k.kind, v, positions);
            else
                checked_capacity(at + k.kind, v, positions);
        }
    };
    values("Option ", fixed_values_of(o));
    for (const auto& [label, f] : o.fixed_by_condition) values("Option fixed_by_condition[\"" + label + "\"].", f);
    // kmax -1 is the library's default; a host never passes it on.
    if (o.kmax != -1) checked_whole_number("Option kmax", number_value(o.kmax), 0, positions);
    // The lower ends here and below repeat those in make_rules; a change to one must be made in
    // both.
    checked_whole_number("Option starts", number_value(o.starts), 1, kMaxStarts);
    checked_whole_number("Option threads", number_value(o.threads), 0, kMaxThreads);
    checked_whole_number("Option max_iterations", number_value(o.max_iterations), 1, kMaxIterations);
    checked_number("Option tolerance", o.tolerance, Sign::positive, false);
    checked_number("Option min_trials_per_parameter", o.min_trials_per_parameter, Sign::non_negative, false);
    // Empty means no groups were asked for; checked_groups would refuse it for having 0 entries.
    if (!o.weight_groups.empty())
        checked_groups("Option weight_groups",
                       numbers_value(std::vector<double>(o.weight_groups.begin(), o.weight_groups.end())), positions);
    // Before the model checks, so a capacity that does not fit kmax is reported in the words of
    // the pair check. The similar test that follows is then left with distributions fixed in
    // single conditions.
    check_fit_option_pairs(o);
    check_fit_model_options(o);
}

// Compares the whole text, so any other wording, even with one of these inside it, is not
// recognised.
bool is_core_refusal(const std::string& message) {
    return message == "libqel (prob_PR) returned an error." || message == "libqel core returned an error.";
}

std::string core_refusal(const RefusedInputs& in, int first_index) {
    // Lengths marked -1, not an input, count as 0 in the sums and comparisons. Where absent and
    // empty must be told apart, the tests below go back to the raw field. The first test that
    // applies gives the message.
    const long v = std::max(in.v, 0L), R = std::max(in.R, 0L), T = std::max(in.T, 0L), D = std::max(in.D, 0L);
    if (R > T)
        return "R lists " + std::to_string(R) + " reported elements but T only " + std::to_string(T) +
               " targets; the reported elements are among the targets.";
    // For example, 4 targets and 3 distractors make 7, which cannot describe a display of 6.
    if (in.T >= 0 && in.D >= 0 && T + D != v)
        return "T and D list " + std::to_string(T + D) + " elements together but v has " + std::to_string(v) +
               "; every element of the display is a target or a distractor.";
    const bool has_nDenc = !std::isnan(in.nDenc);
    // Exactly 0, a list given but empty; -1 would mean that the plug-in has no such input.
    if (in.D == 0 && has_nDenc) return "D is empty; the distractors' encoding needs at least one distractor.";
    if (has_nDenc && in.nDenc > static_cast<double>(D))
        return "nDenc is " + format_option_number(in.nDenc) + ", more than the " + std::to_string(D) +
               " distractors D lists.";
    // Brought to a count from 0 before comparing. With 3 distractors and first_index 1, an xd of 4
    // gives 3 and is refused as outside 1 to 3, while 3.7 is cut to 3, gives 2 and passes.
    if (!std::isnan(in.xd) && std::trunc(in.xd) - first_index >= static_cast<double>(D))
        return "xd is " + format_option_number(in.xd) + "; it indexes D, from " + std::to_string(first_index) +
               " to " + std::to_string(D - 1 + first_index) + ".";
    // The general answer when none of the tests above finds the cause.
    return "the inputs give no probability the model defines.";
}

}  // namespace qelfit
