// The fields of a fit result, described once: each field's name in the
// library, what it holds, its shape, and its name in each host (Octave's
// struct from qelfit, Python's qel.FitResult, R's list from qel_fit). The
// hosts' conversions take their names from here, so a field is named in one
// place; a host that does not carry a field has no name for it and says why.
//
// The list follows FitResult member for member, in order: a member added to
// the struct alone fails the build (the count below), as does one added to
// the list alone (the member pointers).
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "model_fit.h"

namespace qelfit {

// How a field's value is laid out: one value, a list (one per name, per
// condition, per K ...), a square matrix by the fit's names, a set of
// parameters, the parameters of each condition, or key=value text standing
// for a structure (the model).
enum class FieldShape { scalar, list, matrix_by_names, parameters, condition_parameters, text };

// How a host's copy of a result in its own terms (R's list) gives a field
// back: always, only when the copy has it (copies made before the field was
// kept lack it, and the field stays at its default), or never, the field being
// restored from the others (the model and search from the options text,
// restore_model).
enum class FieldReading { required, when_present, restored };

struct ResultField {
    const char* name;     // the library's (the member of the struct)
    const char* meaning;  // in a few words
    FieldShape shape;
    FieldReading reading;
    // The field's name in each host; "" where the host does not carry it,
    // and then `not_carried` says why ("" when every host has it).
    const char* octave;
    const char* python;
    const char* r;
    const char* not_carried;
    // Set only when the fit succeeded (ok): a host shows a failed fit's as
    // empty, NaN, 0 or false.
    bool only_when_ok = false;
};

// FitResult's fields, member for member.
inline constexpr std::array<ResultField, 35> kFitResultFields{{
    {"participant", "the participant's label", FieldShape::scalar, FieldReading::required, "participant", "participant",
     "participant", ""},
    {"ok", "whether the fit succeeded", FieldShape::scalar, FieldReading::required, "ok", "ok", "ok", ""},
    {"message", "why a fit failed, or a warning", FieldShape::scalar, FieldReading::required, "message", "message",
     "message", ""},
    {"conditions", "the experimental conditions", FieldShape::list, FieldReading::required, "conditions", "conditions",
     "conditions", ""},
    {"per_condition", "the kinds fitted per condition", FieldShape::list, FieldReading::required, "per_condition",
     "per_condition", "per_condition", ""},
    {"names", "the parameters' names", FieldShape::list, FieldReading::required, "names", "names", "names", "", true},
    {"estimates", "the first condition's parameters", FieldShape::parameters, FieldReading::required, "estimates",
     "estimates", "parameters", "", true},
    {"by_condition", "each condition's parameters", FieldShape::condition_parameters, FieldReading::required,
     "by_condition", "by_condition", "by_condition", "", true},
    {"estimate", "the estimates by name", FieldShape::list, FieldReading::required, "estimate", "estimate", "estimate",
     "", true},
    {"standard_error", "the standard errors by name", FieldShape::list, FieldReading::required, "standard_error",
     "standard_error", "standard_error", "", true},
    // Octave shows the flags as sets of parameters (its free, at_bound and
    // by_condition's), which its reader takes back by name.
    {"is_free", "which parameters are free, by name", FieldShape::list, FieldReading::required, "free", "is_free",
     "free", "", true},
    {"at_bound", "which parameters ran to a bound, by name", FieldShape::list, FieldReading::required, "at_bound",
     "at_bound", "at_bound", "", true},
    {"covariance", "the estimates' covariance", FieldShape::matrix_by_names, FieldReading::required, "covariance",
     "covariance", "covariance", "", true},
    {"mean_capacity_names", "the names of the mean capacities", FieldShape::list, FieldReading::required, "",
     "mean_capacity_names", "mean_capacity_names",
     "Octave's fields meanK and meanK_se are one per condition, in "
     "the order of conditions",
     true},
    {"mean_capacity", "the mean capacity, per condition", FieldShape::list, FieldReading::required, "meanK",
     "mean_capacity", "mean_capacity", "", true},
    {"mean_capacity_se", "its standard error", FieldShape::list, FieldReading::required, "meanK_se", "mean_capacity_se",
     "mean_capacity_se", "", true},
    {"capacity_model", "the capacity model by name", FieldShape::scalar, FieldReading::required, "capacity_model",
     "capacity_model", "capacity_model", ""},
    {"capacity_profile", "log L for K = 0..kmax (model one)", FieldShape::list, FieldReading::required,
     "capacity_profile", "capacity_profile", "capacity_profile", ""},
    {"capacity_K", "the best K (model one)", FieldShape::scalar, FieldReading::required, "capacity_K", "capacity_K",
     "capacity_K", ""},
    {"capacity_K_set", "the K within the likelihood cut (model one)", FieldShape::list, FieldReading::required,
     "capacity_K_set", "capacity_K_set", "capacity_K_set", ""},
    {"log_likelihood", "the maximum log likelihood", FieldShape::scalar, FieldReading::required, "loglik",
     "log_likelihood", "log_likelihood", "", true},
    {"n_free", "the number of free parameters", FieldShape::scalar, FieldReading::required, "n_free", "n_free",
     "n_free", "", true},
    {"n_trials", "the number of trials", FieldShape::scalar, FieldReading::required, "n_trials", "n_trials", "n_trials",
     ""},
    {"aic", "Akaike's criterion", FieldShape::scalar, FieldReading::required, "aic", "aic", "aic", "", true},
    {"bic", "the Bayesian criterion", FieldShape::scalar, FieldReading::required, "bic", "bic", "bic", "", true},
    {"iterations", "the search's iterations", FieldShape::scalar, FieldReading::required, "iterations", "iterations",
     "iterations", ""},
    {"converged", "whether the search converged", FieldShape::scalar, FieldReading::required, "converged", "converged",
     "converged", "", true},
    {"warnings", "the warnings, in order", FieldShape::list, FieldReading::when_present, "warnings", "warnings",
     "warnings", ""},
    {"warning_kinds", "each warning's kind", FieldShape::list, FieldReading::when_present, "warning_kinds",
     "warning_kinds", "warning_kinds", ""},
    {"trials_digest", "the identity of the fit's trials", FieldShape::scalar, FieldReading::when_present,
     "trials_digest", "trials_digest", "trials_digest", ""},
    {"not_estimated", "the parameters the trials could not inform", FieldShape::list, FieldReading::when_present,
     "not_estimated", "not_estimated", "not_estimated", ""},
    {"options", "the options as key=value text", FieldShape::scalar, FieldReading::when_present, "options", "options",
     "options_text", ""},
    {"model", "the model fitted, as text", FieldShape::text, FieldReading::restored, "", "model", "model",
     "Octave's struct gives the model through its options"},
    {"search", "the search's settings", FieldShape::text, FieldReading::restored, "", "", "",
     "a host's copy takes them from its options; Python's pickle keeps them"},
    {"model_missing", "why a restored fit has no model", FieldShape::scalar, FieldReading::restored, "",
     "model_missing", "", "Octave and R restore the model from the options and need no reason"},
}};

// The members, in the list's order.
inline constexpr auto kFitResultMembers = std::make_tuple(
    &FitResult::participant, &FitResult::ok, &FitResult::message, &FitResult::conditions, &FitResult::per_condition,
    &FitResult::names, &FitResult::estimates, &FitResult::by_condition, &FitResult::estimate,
    &FitResult::standard_error, &FitResult::is_free, &FitResult::at_bound, &FitResult::covariance,
    &FitResult::mean_capacity_names, &FitResult::mean_capacity, &FitResult::mean_capacity_se,
    &FitResult::capacity_model, &FitResult::capacity_profile, &FitResult::capacity_K, &FitResult::capacity_K_set,
    &FitResult::log_likelihood, &FitResult::n_free, &FitResult::n_trials, &FitResult::aic, &FitResult::bic,
    &FitResult::iterations, &FitResult::converged, &FitResult::warnings, &FitResult::warning_kinds,
    &FitResult::trials_digest, &FitResult::not_estimated, &FitResult::options, &FitResult::model, &FitResult::search,
    &FitResult::model_missing);

// Fields a host computes from the others and shows beside them (no member
// of the struct): the host, its name, and what it holds.
struct DerivedField {
    const char* host;  // "octave", "python" or "r"
    const char* name;
    const char* meaning;
};

inline constexpr std::array<DerivedField, 6> kFitResultDerivedFields{{
    {"octave", "se", "the standard errors as a set of parameters"},
    {"octave", "capacity_evaluated", "how many capacity values the search evaluated"},
    {"octave", "ci", "the 95% confidence intervals"},
    {"octave", "summary", "the printed summary"},
    {"python", "capacity_evaluated", "how many capacity values the search evaluated"},
    {"r", "capacity_evaluated", "how many capacity values the search evaluated"},
}};

namespace result_fields_detail {

// Stands for any member in an aggregate initialization, to count members.
struct AnyMember {
    template <class T>
    constexpr operator T() const;  // never defined: used unevaluated
};

template <class T, class Indices, class = void>
struct Initializable : std::false_type {};
template <class T, std::size_t... I>
struct Initializable<T, std::index_sequence<I...>, std::void_t<decltype(T{(static_cast<void>(I), AnyMember{})...})>>
    : std::true_type {};

// The number of members of aggregate T: the most initializers it takes.
template <class T, std::size_t N = 0>
constexpr std::size_t member_count() {
    if constexpr (Initializable<T, std::make_index_sequence<N + 1>>::value)
        return member_count<T, N + 1>();
    else
        return N;
}

}  // namespace result_fields_detail

static_assert(result_fields_detail::member_count<FitResult>() == kFitResultFields.size(),
              "FitResult and kFitResultFields differ in their members: "
              "describe each member in the list");
static_assert(std::tuple_size<decltype(kFitResultMembers)>::value == kFitResultFields.size(),
              "kFitResultMembers and kFitResultFields differ");

// Calls f(field, member pointer) for each field of FitResult, in order.
template <class F>
void for_each_fit_result_field(F&& f) {
    std::apply(
        [&](auto... members) {
            std::size_t i = 0;
            (f(kFitResultFields[i++], members), ...);
        },
        kFitResultMembers);
}

}  // namespace qelfit
