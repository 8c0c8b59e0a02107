// The checks of fit options and of the model's parameters as a user gives
// them: one table for every host. Each option has a name, a kind, a range
// and the words of its message; a host hands a value over in the host-free
// form below, and the checks here refuse it with the same message in every
// host, naming the option ("Option sigma must not be negative."). A value
// of the wrong class is refused as OptionTypeError (the host raises it in
// its own words for a type: a TypeError, another error identifier); a
// value of the right class but outside the rule as OptionValueError, and
// options that contradict each other as ModelError (message_kinds.h).
//
// No truthiness, truncation or rescaling: a flag is true or false (a
// logical, or the number 0 or 1 exactly), a whole number is whole, and
// weights and capacity probabilities add up to 1 up to rounding
// (kSumTolerance) or are refused. An empty value (a host's [] or None)
// leaves an option at its default; every other value is checked.
#ifndef QEL_FIT_OPTION_CHECKS_H
#define QEL_FIT_OPTION_CHECKS_H

#include "message_kinds.h"
#include "model_fit.h"

#include <stdexcept>
#include <cmath>
#include <string>
#include <vector>

namespace qelfit {

// Weights and probabilities given by a user add up to 1 within this.
constexpr double kSumTolerance = 1e-6;

struct OptionTypeError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A value as a host holds it, before any check.
struct OptionValue {
    enum class Class { number, logical, text, other };
    Class type = Class::other;
    std::vector<double> values;  // number and logical (1 or 0): the elements
    bool is_vector = true;       // a scalar, a row or a column, not a matrix
    std::string text;            // text
    bool empty() const { return type == Class::text ? text.empty() : type != Class::other && values.empty(); }
};

enum class OptionKind {
    number,        // a finite real scalar
    time,          // a time of the model in ms: a number at most kMaxTimeMs in size
    whole_number,  // a whole number in [low, high]
    flag,          // true or false
    weights,       // one weight per position, adding up to 1
    capacity,      // P(K = 0) .. P(K = kmax), kmax at most the positions, adding up to 1
    groups,        // whole numbers from 1, one group per position
    choice,        // capacity_model: 'free', 'one' or 'mean'
    kinds,         // per_condition: names of parameters (read by each host)
    by_condition,  // fixed_by_condition: values fixed in single conditions (read by each host)
};
enum class Sign { any, non_negative, positive };

struct OptionRule {
    const char* name;
    OptionKind kind;
    Sign sign = Sign::any;   // number, time
    double low = 0;          // whole_number
    double high = 0;         // whole_number; below 0: the number of positions
};
// The fit options, in the order the hosts' help lists them.
const std::vector<OptionRule>& fit_option_rules();
// The rule of an option named in any letter case; nullptr for none.
const OptionRule* find_fit_option(const std::string& name);
// "Unknown option "x"; the options are C, w, ..., progress."
std::string unknown_option_message(const std::string& given);

// One option's value into `o` (`positions` of the trials). `progress`
// (a flag that the host acts on) is set through `progress_flag`.
void set_fit_option(FitOptions& o, const std::string& name, const OptionValue& v, int positions,
                    bool* progress_flag = nullptr);
// The checks between options a host makes once all are read (w with
// equal_weights, capacity with kmax): ModelError.
void check_fit_option_pairs(const FitOptions& o);
// Every value of a FitOptions as the library's own callers may set it (kmax
// -1 is the default there), then the pairs above and the options that
// together give no model (weight groups beside fixed weights, the fixed
// capacity distributions against each other and kmax, capacity_model
// against a fixed capacity, per_condition's kinds and what it allows):
// the message of the first bad one, OptionValueError or ModelError. The
// fit makes these checks before it fits, once for every participant.
void check_fit_option_values(const FitOptions& o, int positions);

// The checks one at a time, `label` naming the value in messages ("Option
// C", "params.C", "Option fixed_by_condition(2).C").
double checked_number(const std::string& label, const OptionValue& v, Sign sign, bool time);
double checked_number(const std::string& label, double x, Sign sign, bool time);
double checked_whole_number(const std::string& label, const OptionValue& v, double low, double high);
bool checked_flag(const std::string& label, const OptionValue& v);
std::vector<double> checked_weights(const std::string& label, const OptionValue& v, int positions);
std::vector<double> checked_capacity(const std::string& label, const OptionValue& v, int positions);
// Weight groups: one per position (-1: any number of them).
std::vector<int> checked_groups(const std::string& label, const OptionValue& v, int positions = -1);
// The rule a per_condition value of the wrong class breaks, in every host
// alike (each host reads the names in its own idiom).
std::string per_condition_rule(const std::string& label = "Option per_condition");
CapacityModel checked_capacity_model(const std::string& label, const OptionValue& v);

// Host-free values for the checks above.
OptionValue number_value(double x);
OptionValue numbers_value(const std::vector<double>& x);

// A number as the messages write it: whole numbers in full, others to 15
// significant digits, "NaN", "Inf", "-Inf".
std::string format_option_number(double x);

// The probability plug-ins answer inputs their core refuses in the core's
// words ("libqel core returned an error."); the Python and R packages tell
// their users instead what is wrong with the inputs. `count` holds the
// lengths of v, R, T and D as given (-1: not an input of the plug-in),
// `nDenc` and `xd` those numbers (NaN: not an input, or not one number);
// indices are written from `first_index` (0 in Python, 1 in R).
bool is_core_refusal(const std::string& message);
struct RefusedInputs {
    long v = -1, R = -1, T = -1, D = -1;
    double nDenc = std::nan(""), xd = std::nan("");
};
std::string core_refusal(const RefusedInputs& in, int first_index);

}  // namespace qelfit

#endif
