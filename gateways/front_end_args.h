// Host arrays to the fitting library's trials, parameters and options, and
// its results back to structs with named fields (and fits back to
// results), for the entry points qelreadtrials, qelfit, qelloglik,
// qelsimulate, qelpredict and qellrt.
//
// Unlike the five probability plug-ins, these entry points hold C++ objects
// (vectors, strings, the library's results) while they work, and the
// library reports bad data by throwing. So every check here throws
// ArgumentError, and `run` calls the entry's body, catches whatever it
// throws, and only after every object of the body is destroyed passes the
// message to the host's error call. Arrays under construction are held by
// `Owned` and destroyed on the way out; outputs reach plhs only at the end.
#ifndef QEL_GATEWAYS_FRONT_END_ARGS_H
#define QEL_GATEWAYS_FRONT_END_ARGS_H

#include "mex.h"
#include "model_fit.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace front_end {

struct ArgumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Body = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// Runs body; any exception becomes the host's error call with its message.
void run(Body body, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct Destroy {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Owned = std::unique_ptr<mxArray, Destroy>;

// Argument counts: between min and max inputs, at most max_outputs outputs.
void check_counts(int nrhs, int min_inputs, int max_inputs, const char* input_message, int nlhs,
                  int max_outputs, const char* output_message);

// Trials from a CSV file name or from a struct of per-trial arrays (see the
// help of qelreadtrials for the fields). `name` is the argument's name in
// messages ("trials", "design"). Without `outcomes_required` the reported
// field may be missing (no report on any trial); `had_outcomes` then says
// whether it was there.
// With `options` (qelreadtrials' name/value pairs) a file is read with them;
// a struct is then refused.
qelfit::Trials read_trials(const mxArray* a, const char* name, bool outcomes_required = true,
                           bool* had_outcomes = nullptr, const qelfit::ReadOptions* options = nullptr);

// The reader's options from name/value pairs or one struct: args[0 .. count-1]
// (columns, masked_words, unmasked_words, exposure_unit, refresh_rate).
qelfit::ReadOptions read_reader_options(int count, const mxArray* const args[]);

// Parameters from a struct with fields C, w, capacity (required) and alpha,
// t0, sigma, mu (defaults 1, 0, 0, 0): one set for every trial; from a
// struct array of them with a field condition: one set per experimental
// condition; or from one successful fit of qelfit: each condition's
// parameters (by_condition) when it has conditions, its estimates
// otherwise. kmax is numel(capacity) - 1.
struct ParameterSets {
    bool by_condition = false;               // true: `conditions`; false: `plain` for every trial
    qelfit::Parameters plain;
    qelfit::ConditionParameters conditions;
    int kmax = 0;
};
ParameterSets read_parameter_sets(const mxArray* a, int positions);

// Parameters participant by participant. A fit or a struct array of fits
// from qelfit: each fit with its own participant's trials (all of `trials`
// when they hold one participant whom no fit names: a design, say); a fit whose
// participant has no trials among those of several participants is an
// error naming both. Any other parameters (see read_parameter_sets): one
// set with all the trials, participant "".
struct ParticipantParameters {
    std::string participant;
    ParameterSets sets;
    qelfit::Trials trials;
};
std::vector<ParticipantParameters> read_participant_parameters(const mxArray* a, const qelfit::Trials& trials,
                                                               int positions, const char* trials_name);
// Whether an argument is fits from qelfit (a struct with estimates).
bool is_fit_struct(const mxArray* a);

// Fit options from name/value pairs or one struct: args[0 .. count-1].
qelfit::FitOptions read_fit_options(int count, const mxArray* const args[], int positions);

// A whole number in [low, high] (seeds, counts).
double read_whole_number(const mxArray* a, const std::string& label, double low, double high);

// Fits as qelfit returns them (one struct, or a struct array with one
// element per participant) back into the library's results, for the tests
// over fits. Needed: loglik, n_free, n_trials (participant and ok may be
// missing: "1", true); with names, also estimate, covariance, free and
// at_bound (and by_condition for names of a condition), from which the
// tests tell the restrictions on the boundary. Without names a fit is taken
// to have no estimates by name. `label` names the argument in messages.
std::vector<qelfit::FitResult> read_fit_results(const mxArray* a, const std::string& label);
// When a fit of params (one fit of qelfit or a struct array of them, each[i]
// the trials of fit i) could not inform a parameter its trials need (alpha
// for distractors, mu for unmasked trials), warns once for all of them with
// the id qel:predict:extrapolation, naming them.
void warn_not_estimated(const mxArray* params, const std::vector<ParticipantParameters>& each);
// Every field of fits as qelfit returns them, value for value, for saving
// them (the warnings are in their message).
std::vector<qelfit::FitResult> read_whole_fits(const mxArray* a, const std::string& label);
// A file name to write: a non-empty string.
std::string read_file_name(const mxArray* a, const char* name);
// Texts, one per trial: a cell array of strings or one string for one trial.
std::vector<std::string> read_texts(const mxArray* a, const char* name);
// qelscoretyped's option: 'target_code' and one character.
char32_t read_target_code(int count, const mxArray* const args[]);

// Results as structs.
Owned trials_struct(const qelfit::Trials& trials);
Owned fit_struct(const std::vector<qelfit::FitResult>& fits, int positions);
// Likelihood-ratio tests, one element each: g, df, p_value, p_plain,
// null_distribution, boundary (a cell of texts), weights (of chi2(0) ..
// chi2(df)) and bootstrap_sets.
Owned test_struct(const std::vector<qelfit::LikelihoodRatioTest>& tests);
Owned typed_scores_struct(const std::vector<qelfit::TypedScore>& scores);
Owned prediction_struct(const std::vector<qelfit::ConditionPrediction>& predictions);
// The same with a first field participant, one label per prediction.
Owned prediction_struct(const std::vector<qelfit::ConditionPrediction>& predictions,
                        const std::vector<std::string>& participants);
// Intervals, one element per fit: participant, names, lower, upper (columns
// by name), level and method.
Owned intervals_struct(const std::vector<qelfit::ConfidenceIntervals>& intervals,
                       const std::vector<std::string>& participants);
Owned number(double x);
// The group table of qelfit::group_table: participant, columns, values
// (participants by columns), status and message.
Owned group_table_struct(const qelfit::GroupTable& t);
Owned column(const std::vector<double>& x);
Owned matrix(std::size_t m, std::size_t n, const std::vector<double>& column_major);
Owned texts(const std::vector<std::string>& items);

}  // namespace front_end

#endif
