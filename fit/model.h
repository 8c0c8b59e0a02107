// The model a fit estimates, as a value apart from how its search runs:
// what is held fixed, which parameters vary by condition, the weight
// groups, the capacity model and kmax. Every fit carries its model, so that
// its refits (profile intervals, bootstraps, comparisons) are of that model
// whatever host or file the fit came through.
#ifndef QEL_FIT_MODEL_H
#define QEL_FIT_MODEL_H

#include "capacity_models.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelfit {

// Values held fixed in one experimental condition, or in all of them as a
// model's (see FitOptions): one field per parameter kind, by its name.
struct FixedValues {
    std::optional<double> C, alpha, t0, sigma, mu;
    std::optional<std::vector<double>> w, capacity;
};

// What is estimated: the values held fixed in every condition (its
// FixedValues; an unset one is free where the trials can inform it), and
// how the rest is parameterised. See FitOptions in model_fit.h for every
// field's rules.
struct Model : FixedValues {
    bool equal_weights = false;                   // w = 1/P each
    std::vector<int> weight_groups;               // one group per position, or none
    CapacityModel capacity_model = CapacityModel::free;
    std::vector<std::string> per_condition;       // any of condition_parameter_kinds()
    std::map<std::string, FixedValues> fixed_by_condition;  // by condition label
    int kmax = -1;              // -1: the largest number of elements on any display
};

// How the search runs: none of it changes which model is fitted.
struct SearchSettings {
    int starts = 1;             // >1: further starts jittered around the first, seeded
    unsigned seed = 1;
    int max_iterations = 200;
    double tolerance = 1e-8;    // on the change of the log-likelihood
    int threads = 0;            // participants fitted at once, the rest of them sharing a participant's
                                // likelihood evaluations when participants are fewer; 0: hardware threads
    // Fewer trials per free parameter than this: a warning (a finite number,
    // 0 or more; 0: never).
    double min_trials_per_parameter = 10;
    // Progress of a call that runs longer than `progress_after` seconds,
    // one line at a time ("participant s01: iteration 12, log L -812.40";
    // "12 of 20 participants fitted, 31 s"), at most every
    // `progress_every` seconds; called on the host's thread only (see
    // core/cancellation.h). Empty: quiet.
    std::function<void(const std::string&)> progress;
    double progress_after = 3, progress_every = 2;
};

// The options of a fit: its model and its search's settings, each field
// reached by its own name (options.sigma, options.starts).
struct FitOptions : Model, SearchSettings {};

FitOptions fit_options(const Model& model, const SearchSettings& search);

// The model as one line of key=value pairs separated by "; " (kmax,
// capacity_model, equal_weights, then weight_groups, per_condition and the
// fixed values when set, "[label].sigma=0" for a condition's), doubles as
// %.17g; a condition label's "\", ";" and "]" are escaped with "\". The
// search's settings likewise (starts, seed, max_iterations, tolerance,
// min_trials_per_parameter).
std::string model_text(const Model& model);
std::string search_text(const SearchSettings& search);
// The model and settings read back from such text, or from a fit's options
// text (fit_options_text), which holds both. A key the text lacks among
// kmax, capacity_model and equal_weights, an unknown key or a value that is
// no number of its kind throws std::invalid_argument naming it; settings
// the text lacks keep their defaults.
Model model_from_text(const std::string& text, SearchSettings* search = nullptr);
// The settings alone, from search_text's text.
SearchSettings search_from_text(const std::string& text);
// Where two models differ, in words, the first key that differs with each
// model named as given ("weight_groups is 1,1,1,2,2,2 in the fit, unset in
// these options"); empty when they are the same model.
std::string model_difference(const Model& first, const Model& second, const std::string& first_name,
                             const std::string& second_name);

}  // namespace qelfit

#endif
