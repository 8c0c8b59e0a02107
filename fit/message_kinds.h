// The kinds of the library's warnings and errors, each with an identifier
// that every host carries: Octave's warning and error identifiers, Python's
// warning and exception classes, R's condition classes. The texts stay
// plain sentences for people; the kind is what a program tests.
#ifndef QEL_FIT_MESSAGE_KINDS_H
#define QEL_FIT_MESSAGE_KINDS_H

#include <stdexcept>
#include <string>
#include <vector>

namespace qelfit {

// What a warning of a fit (FitResult::warnings), of a prediction or of a
// test says.
enum class WarningKind {
    other,                 // any other remark
    not_converged,         // the search stopped before converging
    singular_information,  // the expected information is singular: no standard errors
    few_trials,            // fewer trials per free parameter than asked (in all, or in a condition)
    start_values,          // the fit ended at its start values
    maximum_in_doubt,      // a search from the boundary rose but did not converge
    not_informed,          // the data do not inform a parameter (its error exceeds its range, C ran to 0)
    failed,                // a participant's fit failed on its data: no estimates
    not_estimated,         // a parameter the trials could not inform, left at its default
    extrapolation,         // a prediction or simulation needs a parameter the fit did not estimate
    approximate_test,      // a chi-square p value whose approximation does not hold
};

// Why a call was refused.
enum class ErrorKind {
    type,   // a value of the wrong class (text for a number, a matrix for a vector)
    value,  // a value of the right class outside its rule (kmax -3)
    model,  // options that give no model, alone or with the trials
    data,   // bad trial data, or a bad file of trials or fits
};

// One row per kind, other last: its identifier ("qel:fit:notConverged") and its name
// in words joined by "_" ("not_converged"), from which the hosts name their
// classes (R's qel_not_converged).
struct WarningKindInfo {
    WarningKind kind;
    const char* identifier;
    const char* name;
};
struct ErrorKindInfo {
    ErrorKind kind;
    const char* identifier;
    const char* name;
};
const std::vector<WarningKindInfo>& warning_kinds();
const std::vector<ErrorKindInfo>& error_kinds();
const WarningKindInfo& info(WarningKind kind);
const ErrorKindInfo& info(ErrorKind kind);

// The kind of a warning saved without one (by a version of the library
// that kept the texts alone), recognised by its sentence; other when none
// fits.
WarningKind warning_kind_of_text(const std::string& text);
// The kind of a saved kind's name; other for a name this version does not
// know.
WarningKind warning_kind_named(const std::string& name);
// The kind of an identifier ("qel:fit:fewTrials"); other for none.
WarningKind warning_kind_of_identifier(const std::string& identifier);

// A value of the right class that its rule refuses ("Option kmax must be a
// whole number from 0 to 6.").
struct OptionValueError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};
// Options that give no model: two that contradict each other (fixed
// weights and weight groups), or options the trials cannot carry
// (per_condition without a condition column). Checked once, before any
// participant is fitted.
struct ModelError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// The kind of an error the library threw; nullptr for one of no kind (a
// fault of a call's own, an unknown parameter name, ...).
const ErrorKindInfo* error_kind_of(const std::exception& e);

}  // namespace qelfit

#endif
