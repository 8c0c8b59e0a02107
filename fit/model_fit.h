// Fitting the race model to a participant's trials: the parameters in the
// experiment's words, the log-likelihood with exact derivatives, the
// maximum-likelihood fit, the exact sampler and the predictions.
//
// Rate of the element at position x on a trial, per ms:
//   v(x) = (C / 1000) a(x) w(x) / sum over occupied y of a(y) w(y),
// a(x) = 1 for a target, alpha for a distractor. Capacity: P(K = k) for
// k = 0..kmax. Onset: mean t0, spread sigma (0: fixed). A trial of exposure
// tau is processed for tau - t0, plus mu when unmasked. Its outcome is the
// set of targets reported correctly.
//
// Experimental conditions (the trials' condition column): each runs under
// its own parameters. A fit names the parameters that take one value per
// condition; the others are shared across the participant's conditions.
//
// (Contract between the fitting library and its users; extend it, keep the
// names.)
#ifndef QEL_FIT_MODEL_FIT_H
#define QEL_FIT_MODEL_FIT_H

#include "message_kinds.h"
#include "model.h"
#include "capacity_models.h"
#include "trials.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelfit {

struct Parameters {
    double C = 0;                   // processing capacity, elements per second
    std::vector<double> w;          // attentional weight of each position, sum 1
    double alpha = 1;               // distractor weight ratio
    std::vector<double> capacity;   // P(K = k), k = 0..kmax, sum 1
    double t0 = 0;                  // mean onset of processing, ms
    double sigma = 0;               // spread of the onset, ms (0: fixed onset)
    double mu = 0;                  // extra processing time of unmasked trials, ms
};

// Names of the natural parameters in their fixed order: "C", "w1".."wP",
// "alpha", "pK0".."pKkmax", "t0", "sigma", "mu".
std::vector<std::string> parameter_names(int positions, int kmax);
std::vector<double> to_vector(const Parameters& p);
Parameters from_vector(const std::vector<double>& x, int positions, int kmax);

// The parameters that may take one value per experimental condition, by
// the names of the options: "C", "w", "alpha", "capacity", "t0", "sigma",
// "mu" ("capacity" stands for pK0..pKkmax, "w" for w1..wP).
const std::vector<std::string>& condition_parameter_kinds();
// Names of a model whose `per_condition` parameters take one value per
// condition: parameter_names with each of those expanded in place, over
// the conditions in order, as name[label] ("C[cue]", "C[none]", "w1[cue]",
// .., "wP[cue]", "w1[none]", ..). Throws std::invalid_argument for an
// unknown kind.
std::vector<std::string> parameter_names(int positions, int kmax, const std::vector<std::string>& conditions,
                                         const std::vector<std::string>& per_condition);

// The parameters of each experimental condition: trials of condition
// labels[i] run under values[i]. One set labelled "" stands for trials
// without a condition column (and its derivatives take the plain names).
struct ConditionParameters {
    std::vector<std::string> labels;
    std::vector<Parameters> values;
};

// What to hold fixed, and how to search. An unset optional is free
// (where the data can inform it: alpha only with distractors, mu only with
// unmasked trials; otherwise it is fixed at alpha = 1, mu = 0). Every
// value is checked as option_checks.h says: fixed weights and capacity
// probabilities add up to 1 (within rounding, never rescaled); kmax (-1:
// the default) may not exceed the number of positions. Free weights are those of positions
// that hold an element on some display (the others are 0). The search:
// Fisher scoring (the expected information, see log_likelihood) with
// Levenberg-Marquardt damping and a parabolic line search, in log C,
// log-ratio weights and capacity probabilities, log alpha, t0, log sigma,
// log mu; start values from the data. It has converged when the gain the
// next undamped step predicts is below `tolerance`, and the boundary step
// has found nothing higher: each estimate on the ridge towards its bound
// (sigma below 10 ms, a weight, a capacity probability or alpha below
// 0.02) is set to 0 and the search run again from there, and the higher
// maximum kept (a boundary search that rose but did not converge leaves
// the warning "the maximum is in doubt: ..."). Further starts jitter
// the first by a factor of about e^0.3 (t0 by 5 ms); the best is kept.
//
// Experimental conditions: the parameters named in `per_condition` take one
// value per condition of the trials (at least two); a fixed value above
// holds in every condition, and `fixed_by_condition` fixes a per-condition
// parameter in one condition (the others stay free). Weights, the capacity
// distribution and their fixed values are per condition as blocks.
// (FixedValues in model.h.)
//
// Smaller models. `weight_groups` gives each position a group (a whole
// number from 1); positions of one group have equal weights (the left and
// right halves of a display), a model between equal and free weights, per
// condition too when w is. `capacity_model`:
//   free  the distribution over 0..kmax (the default);
//   one   one capacity K on every trial, estimated over the integers by
//         profile likelihood: a fit for each K = 0..kmax; the result is the
//         best K's fit, with the profile (log L by K), the best K and the
//         set of K within the likelihood cut (log L within 1.92 of the
//         best, chi-square(1) at 95% / 2); K has no standard error and counts
//         as one free parameter;
//   mean  a non-integer mean capacity kappa, its probability split between
//         the integers around it (1 - frac(kappa) on floor(kappa), frac(kappa)
//         on the next): one continuous parameter, reported as meanK with its
//         standard error. The likelihood has a kink at each integer: the
//         search moves across them, and a mean that lands on an integer
//         takes its information, and so its standard error, from the
//         segment above it (below it at kmax).
// CapacityModel, and FitOptions as a Model (what is estimated) with its
// SearchSettings (how the search runs), in model.h.

// The log-likelihood of the trials, sum over trials of log P(outcome), with
// (derivatives = true) its gradient and the expected (Fisher) information
//   sum over conditions of N sum over outcomes of grad p grad p' / p.
// The expected information is used because it needs first derivatives only
// and is positive semi-definite everywhere; the observed information would
// need second derivatives in sigma that the core does not give.
// Derivatives are with respect to each natural parameter as an independent
// coordinate: the probabilities are affine in the capacity probabilities,
// and the rates depend on the weights through their ratios.
// The weights and the capacity probabilities must each add up to 1 (within
// 1e-6); invalid parameters throw std::invalid_argument, bad trials
// DataError. A trial whose outcome the model gives no probability (p <= 0,
// for example a report before a fixed onset) makes the value -infinity and
// the gradient NaN; it is counted in `impossible_trials`, and `problem`
// names the first such condition and report.
struct LogLikelihood {
    double value = 0;
    std::vector<double> gradient;     // by natural parameter (parameter_names order)
    std::vector<double> information;  // expected (Fisher) information, row-major
    std::size_t impossible_trials = 0;
    std::string problem;
};
LogLikelihood log_likelihood(const Trials& trials, const Parameters& p, int kmax,
                             bool derivatives);
// Each condition under its own parameters (every condition of the trials
// must have them; every set with the same kmax): derivatives by
// parameter_names(positions, kmax, p.labels, condition_parameter_kinds()),
// each condition's parameters as independent coordinates.
LogLikelihood log_likelihood(const Trials& trials, const ConditionParameters& p, int kmax,
                             bool derivatives);

// The fit in natural units. Free parameters are estimated; each weight or
// capacity probability counts as free when its block is, though the block
// has one free parameter fewer than members (they add up to 1). An estimate
// that ran to 0 (a weight or capacity probability below 1e-6, alpha below
// 1e-6, sigma or mu below 1e-3 ms, or one near 0 whose log-likelihood
// does not fall when set to 0; C below 1e-3 per second, flagged in the
// result though the search leaves it free), or ran off towards infinity (C
// above 1e4 per second, alpha above 1e4, sigma or mu above 1e5 ms), or,
// under a fixed onset, t0 stopped at an exposure whose reports forbid a
// later onset, is held there,
// flagged in `at_bound`,
// left out of the information before it is inverted, and has a NaN
// standard error. n_free counts the free parameters, those at a bound
// included; AIC = -2 LL + 2 n_free, BIC = -2 LL + n_free log(n_trials).
// The mean capacity E K = sum k P(K = k), with its standard error by the
// delta method, is given once, or per condition when the capacity is.
struct FitResult {
    std::string participant;
    bool ok = false;            // false: `message` says why; nothing else is set
    std::string message;        // when ok, a warning or empty
    std::vector<std::string> conditions;     // the experimental conditions (none: no condition column)
    std::vector<std::string> per_condition;  // the kinds fitted per condition
    std::vector<std::string> names;          // parameter_names(P, kmax, conditions, per_condition)
    Parameters estimates;                    // the first condition's (every condition's when none is per condition)
    ConditionParameters by_condition;        // each condition's (labels = conditions; empty without conditions)
    std::vector<double> estimate;        // by name
    std::vector<double> standard_error;  // NaN when fixed or at a bound
    std::vector<char> is_free;
    std::vector<char> at_bound;          // ran to a bound (a probability, weight, alpha, sigma, mu or C at 0; see above)
    std::vector<double> covariance;      // by name, row-major; NaN rows for fixed / at bound
    std::vector<std::string> mean_capacity_names;  // "meanK", or "meanK[label]" per condition
    std::vector<double> mean_capacity, mean_capacity_se;
    CapacityModel capacity_model = CapacityModel::free;
    std::vector<double> capacity_profile;  // model one: log L for K = 0..kmax (-infinity where impossible)
    int capacity_K = -1;                   // model one: the best K
    std::vector<int> capacity_K_set;       // model one: the K within the likelihood cut
    double log_likelihood = 0;
    int n_free = 0;
    std::size_t n_trials = 0;
    double aic = 0, bic = 0;
    int iterations = 0;
    bool converged = false;
    // Plain sentences, in order; empty for a clean fit: the search stopped
    // before converging ("the fit stopped at max_iterations (200) before
    // converging"), the expected information is singular ("the expected
    // information is singular: no standard errors"), few trials ("22 trials
    // for 16 free parameters: fewer than 10 trials per free parameter").
    // A fit that converged with warnings has converged = true.
    std::vector<std::string> warnings;
    std::vector<WarningKind> warning_kinds;  // the kind of each warning (message_kinds.h)
    // What the fit rests on: the identity of its trials (trials_digest
    // below), the parameters its trials could not inform and that were left
    // at their defaults rather than fixed by the options (alpha without
    // distractors, mu without unmasked trials; by name, "alpha[cue]" per
    // condition), and the options as key=value text (fit_options_text).
    std::string trials_digest;
    std::vector<std::string> not_estimated;
    std::string options;
    // The model fitted (kmax the fit's own once it is ok) and the search's
    // settings (without threads or progress), which every refit of this fit
    // takes; `model_missing` says why a fit restored from its fields or an
    // older file has none (restore_model), and is empty when it has one.
    Model model;
    SearchSettings search;
    std::string model_missing;
};
// The model and search settings of a fit restored from its fields (a host's
// copy, a file without them), read from its options text; a text that
// cannot give them leaves `model_missing` saying what is missing.
void restore_model(FitResult& fit);
// One participant's trials (the participant column is ignored). A
// participant shown no target (distractors only) gets ok = false: nothing
// of the model can be estimated. A fit that stops at its start values, or
// with a parameter whose standard error exceeds its range (a weight or a
// capacity probability 1, C and alpha 1e4, t0, sigma and mu 1e5 ms: the
// data do not inform it), or with a C that ran to 0 (its condition's trials
// then inform nothing: "the data do not inform C[lonely]: it ran to 0 per
// second, its bound, where no element is encoded"), says so in `warnings`,
// as does a condition with fewer than min_trials_per_parameter trials per
// free parameter of its own ("condition lonely has 1 trial for 1 free
// parameter of its own (C[lonely]): fewer than 10 trials per free
// parameter"). Each warning's kind stands beside it in warning_kinds.
// Invalid options throw OptionValueError or ModelError (both
// std::invalid_argument, message_kinds.h), bad trials DataError; a start that
// gives an observed outcome no probability returns ok = false. A stop the
// host requested (core/cancellation.h) throws qel::Stopped, from these
// and every other long call of the library, leaving nothing behind.
FitResult fit(const Trials& trials, const FitOptions& options);
// The same fit, reaching at least the maximum of `nested`, a fit of a
// model nested in this one to the same trials (sigma = 0, C shared by the
// conditions): the search is run from the nested fit's point of this model
// as well, and the higher maximum kept; a nested fit that is no point of
// this model (another capacity range or condition) adds nothing.
FitResult fit(const Trials& trials, const FitOptions& options, const FitResult& nested);
// Every participant, fitted in parallel; results in order of first
// appearance, independent of the thread count. The options are checked
// once, before any participant is fitted, against all the trials: invalid
// options throw as fit's do (OptionValueError, ModelError), and no
// participant is fitted. A participant whose own trials the fit cannot
// take (all of one condition under per_condition, only distractors, an
// outcome no start gives a probability) gets ok = false and the message,
// a failed fit (WarningKind::failed in every host); the others go on.
std::vector<FitResult> fit_participants(const Trials& trials, const FitOptions& options);
// The checks fit and fit_participants make before fitting: the options'
// values and pairs (option_checks.h), then what the trials must hold for
// them (a condition column, two or more conditions, each condition that
// fixed_by_condition names).
void check_fit_options(const Trials& trials, const FitOptions& options);
// The identity of a participant's trials: 24 hex digits, a commutative sum
// of a 64-bit hash of each trial's condition, exposure, mask, display and
// report (the participant label and the extra columns left out) and the
// number of trials, so that the order of the trials does not matter and
// every host gets the same digest of the same trials.
std::string trials_digest(const Trials& trials);
// The options of a fit as one line of key=value pairs separated by "; ",
// the fixed values and the search's settings, doubles as %.17g.
std::string fit_options_text(const FitOptions& options);
// The parameters a prediction or simulation of `trials` from `fit` needs
// that the fit did not estimate (fit.not_estimated met by distractors or
// unmasked trials), by name; and the sentence a host warns with.
std::vector<std::string> not_estimated_for(const FitResult& fit, const Trials& trials);
std::string not_estimated_message(const FitResult& fit, const std::vector<std::string>& names);
// Fits saved with what they rest on. The file is text, one "key value"
// line per field, doubles as %.17g (so they read back bit for bit), texts
// escaped (\\, \n, \r, \t, \xHH); it begins "qel-fits <format version>",
// then the library version and the number of fits, and each fit's own
// fields follow "fit <i>", among them its trials_digest and options (the
// seed with them); the last line, "digest <16 hex digits>", is the 64-bit
// FNV-1a hash of every byte before it. Written whole or not at all
// (write_file_whole). Reading checks the format, the digest (a file of
// format 1, without one, still reads) and the values of every fit that
// was made: its parameters in their ranges, its estimates by name the
// same numbers as its sets of parameters, its log-likelihood finite and
// at most 0, its AIC, BIC and number of trials those of the fit; a file
// that fails throws DataError naming the file and line ("fits.txt:12:
// ..."). A collection holds one fit per participant: writing two of one
// participant throws std::invalid_argument, reading them DataError.
extern const char* const kLibraryVersion;
// Throws std::invalid_argument ("the fits hold participant P1 twice; keep
// one fit per participant") when a participant comes twice.
void check_one_fit_per_participant(const std::vector<std::string>& participants);
std::string format_fits(const std::vector<FitResult>& fits);
std::vector<FitResult> parse_fits(const std::string& text, const std::string& source);
void write_fits(const std::vector<FitResult>& fits, const std::string& path);
std::vector<FitResult> read_fits(const std::string& path);
// The parameters of every condition of a fit (by_condition, or `estimates`
// for every trial when the fit has no conditions, as one set labelled "").
ConditionParameters condition_parameters(const FitResult& fit);

// Predictions for the distinct conditions (display, masked, exposure) of
// `trials`, in order of first appearance, with the observed values beside
// them. A design without outcomes (an empty `reported` column) gives n = 0
// and NaN observed values. Observed: the frequency of each score, the mean
// score with its standard error sd / sqrt(n) (sd with n - 1), and per
// position the proportion reported with sqrt(p (1 - p) / n); NaN at
// positions without a target.
struct ConditionPrediction {
    std::string condition;                 // the experimental condition ("" without a condition column)
    std::string display;
    bool masked = true;
    double exposure = 0;
    std::size_t n = 0;                     // trials observed in this condition
    std::vector<double> score;             // P(number of targets reported = j), j = 0..nT
    double mean_score = 0;
    std::vector<double> position;          // P(position p reported), 0 for non-targets
    std::vector<double> observed_score;    // frequencies of j = 0..nT
    double observed_mean = 0, observed_mean_se = 0;
    std::vector<double> observed_position, observed_position_se;
};
std::vector<ConditionPrediction> predict(const Trials& trials, const Parameters& p, int kmax);
// Each experimental condition under its own parameters: predictions per
// condition, display, mask and exposure. A set labelled "" alone applies to
// trials without a condition column.
std::vector<ConditionPrediction> predict(const Trials& trials, const ConditionParameters& p, int kmax);

// Deviance against the saturated model (a free outcome distribution in every
// condition): G2 = 2 sum n log(n / (N p)), df = sum over conditions of
// (outcomes - 1) minus the number of free parameters; the p-value from the
// chi-square distribution with df degrees of freedom (NaN when df < 1).
// That distribution is an approximation for many trials per outcome; it
// does not hold when df reaches the number of trials or more than 20% of
// the expected counts (N p per outcome of each condition) are below 5:
// `approximate` is then set, and `note` says why and points to the
// parametric bootstrap (hosts print such a p value only with the note).
// Throws std::invalid_argument for trials other than the fit's (by its
// trials_digest, when it has one).
struct GoodnessOfFit {
    double g2 = 0;
    int df = 0;
    int conditions = 0;        // of the saturated model (display, mask, exposure, experimental condition)
    double p_value = 0;
    double sparse_share = 0;   // share of the expected counts below 5
    bool approximate = false;  // the chi-square approximation does not hold
    std::string note;          // why, when approximate; else empty
};
GoodnessOfFit goodness_of_fit(const Trials& trials, const FitResult& fit);

// Likelihood-ratio test of a restricted model against a full one fitted to
// the same trials: statistic 2 (LL full - LL restricted), df the difference
// in free parameters, p-value from the chi-square upper tail (1 when the
// statistic is <= 0). A statistic within 1e-6 max(1, |LL full|) of 0 is
// rounding (two fits of the same point) and counts as 0. Throws std::invalid_argument unless both fits are ok,
// of the same trials (the same number, and the same trials_digest when
// both have one), and the full one has more free parameters. A statistic
// below 0 beyond rounding (the full fit worse than the restricted one) is
// kept, with p = 1, and `note` says the full fit did not reach its maximum.
//
// The null distribution knows the boundaries of the parameter space. A
// parameter free in the full model and fixed in the restricted one at the
// edge of its range (sigma, mu or alpha at 0, a weight or a capacity
// probability at 0) is a restriction on the boundary, where the plain
// chi-square is conservative; equalities (a parameter shared by the
// conditions, weight groups) and fixed values inside the range are
// interior. With r interior restrictions and b on the boundary:
//   b = 0: chi-square with r df;
//   b = 1: 1/2 chi2(r) + 1/2 chi2(r + 1) (for sigma through sigma^2: the
//          likelihood depends on sigma only through sigma^2 near 0);
//   b = 2: the chi-bar-square mixture 
//          (1/4 - a) chi2(r) + 1/2 chi2(r + 1) + (1/4 + a) chi2(r + 2),
//          a = asin(rho) / (2 pi), rho the correlation of the two
//          estimates in the full fit;
//   otherwise (b > 2, or no correlation at the full fit): not available;
//          p_value is then the plain chi-square's, which is conservative,
//          and a parametric bootstrap of the test
//          (bootstrap_likelihood_ratio_test) gives the exact one.
// `weights[k]` is the weight of chi2(k), k = 0..df (chi2(0) the point mass
// at 0).
struct LikelihoodRatioTest {
    double statistic = 0;
    int df = 0;
    double p_value = 1;
    double p_plain = 1;                 // the plain chi-square with df degrees of freedom
    std::vector<std::string> boundary;  // the restrictions on the boundary, by name ("sigma = 0")
    std::vector<double> weights;        // of chi2(0) .. chi2(df); empty when not available
    std::string null_distribution;      // in words
    int bootstrap_sets = 0;             // data sets of a bootstrap test (0: none)
    std::string note;                   // empty, or why the statistic cannot be trusted
};
LikelihoodRatioTest likelihood_ratio_test(const FitResult& restricted, const FitResult& full);
// The statistic alone, with that rounding rule.
double likelihood_ratio_statistic(const FitResult& restricted, const FitResult& full);
// The test summed over participants: fits of the same participants in the
// same order; the statistics and degrees of freedom add up, and the null
// distribution is the mixture over participants (the convolution of each
// one's weights: for one boundary parameter each, sum_k C(n,k) 2^-n
// chi2(n r + k)); not available where one participant's is not.
LikelihoodRatioTest likelihood_ratio_test(const std::vector<FitResult>& restricted,
                                          const std::vector<FitResult>& full);
// The parametric bootstrap of the test on one participant's trials: both
// models fitted, `sets` data sets simulated from the restricted fit and
// each fitted with both; p = (1 + #{G* >= G}) / (1 + sets used), the sets
// whose two fits converged. Seeded.
LikelihoodRatioTest bootstrap_likelihood_ratio_test(const Trials& trials, const FitOptions& restricted,
                                                    const FitOptions& full, int sets, unsigned seed);

// AIC and BIC of several fits of the same trials (the same number, and the
// same trials_digest when they have one), with the differences to the best
// and Akaike weights, in the order given.
struct ModelComparison {
    std::string label;
    std::vector<std::string> mean_capacity_names;  // "meanK", or "meanK[label]" per condition
    std::vector<double> mean_capacity, mean_capacity_se;
    double log_likelihood = 0;
    int n_free = 0;
    double aic = 0, bic = 0;
    double delta_aic = 0, delta_bic = 0;
    double aic_weight = 0;
};
std::vector<ModelComparison> compare_models(const std::vector<FitResult>& fits,
                                            const std::vector<std::string>& labels);
// The comparison as a short text table, one model a line.
std::string comparison_table(const std::vector<ModelComparison>& rows);
// The capacities a fit's final evaluation took: 0 to the largest capacity
// with probability at the estimates (in any condition). The reports of
// more targets have probability 0 there and were left out. -1 for a failed
// fit.
int capacity_evaluated(const FitResult& fit);
// One fit as a text table: the rows of summary_table (summary_table.h),
// each estimate and standard error rounded by its one rule, with its note;
// then the log-likelihood, AIC and BIC.
std::string summary(const FitResult& fit);

// Confidence intervals by name (fit.names order) at `level` (0 < level < 1),
// from the fit's unconstrained coordinates: the standard error carried by
// the delta method to log C, log alpha, log sigma, log mu, the logit of each
// weight and capacity probability, and t0 itself; the normal interval there
// mapped back, so that it never leaves the parameter's range. NaN for fixed
// parameters, those at a bound and those without a standard error.
struct ConfidenceIntervals {
    std::vector<std::string> names;
    std::vector<double> lower, upper;
    double level = 0.95;
    std::string method;              // "wald-transformed", "profile" or "default"
};
ConfidenceIntervals confidence_intervals(const FitResult& fit, double level = 0.95);
// Profile-likelihood intervals for the named parameters (all free ones when
// `names` is empty) of a fit of `trials` with `options`: refits with the
// parameter held fixed (a weight or capacity probability with the rest of
// its block sharing what is left), bracketing where
// 2 (LL max - LL profile) = the chi-square(1) quantile at `level`. An end
// the likelihood never drops that far towards is the parameter's bound
// (0, 1 or infinity). Each refit starts from the fit's estimates; the ends
// are searched on `options.threads` threads. NaN for fixed parameters and
// those at a bound; a name the fit does not have throws
// std::invalid_argument.
ConfidenceIntervals profile_intervals(const Trials& trials, const FitResult& fit, const FitOptions& options,
                                      const std::vector<std::string>& names, double level = 0.95);

// The default intervals at `level`, as every host gives them (summary,
// conf_int, confint), chosen by their coverage in simulated data sets
// (bench/RESULTS.md): profile-likelihood intervals (the ends where
// 2 (LL max - LL profile) reaches the chi-square(1) point at `level`) for
// C, t0, sigma and capacity probabilities below 0.2, whose intervals on
// the fit's scale cover too rarely where the onset is poorly determined
// or a probability is small; the intervals on the fit's scale
// (confidence_intervals) for the others, a weight or alpha whose lower end
// falls below 0.01 reaching 0 when the likelihood at 0 lies within that
// cut; for an estimate at 0 (sigma, mu or alpha, a weight or capacity
// probability) [0, upper], upper at that cut; t0 held at an exposure
// (under a fixed onset) is profiled too, its refits beyond that exposure
// spreading the onset when sigma is free. NaN for fixed parameters
// and those run off towards infinity. After the parameters, by name, come
// the mean capacities (mean_capacity_names): their normal interval inside
// 0..kmax. The refits as in profile_intervals, the ends on
// `options.threads` threads; `method` is "default". Throws as
// profile_intervals does.
ConfidenceIntervals intervals(const Trials& trials, const FitResult& fit, const FitOptions& options,
                              double level = 0.95);

// The group table: one row per participant (the fits' order), numeric
// columns: for each parameter name in the union of the fits' names (first
// appearance order) `name` then `name_se` ("C", "C_se", "C[alert]",
// "C[alert]_se"); then each mean-capacity name and its "_se" ("meanK",
// "meanK_se"); then "logL", "n_free", "AIC", "BIC", "n_trials". NaN where a
// participant has no value (fixed parameters show their value with a NaN
// se; failed fits are all NaN but n_trials).
struct GroupTable {
    std::vector<std::string> participants;
    std::vector<std::string> columns;
    std::vector<double> values;           // row-major, participants.size() x columns.size()
    std::vector<std::string> status;      // per row: "converged", "not converged" or "failed"
    std::vector<std::string> message;     // per row: the failure message, or the warnings joined by "; "
};
GroupTable group_table(const std::vector<FitResult>& fits);

// P(X > x) for X chi-square with df degrees of freedom (df > 0).
double chi_square_upper_tail(double x, double df);

// Outcomes drawn from the model for the conditions of `design` (its
// reported column is replaced, an empty participant column becomes "1"):
// per trial an onset (normal with mean t0 and deviation sigma), a capacity
// from p.capacity (kmax = its length - 1), an exponential finishing time
// per element; the first finishers before the end of processing (the
// exposure, plus mu when unmasked) are stored up to the capacity, and the
// targets among them are reported. Seeded, from std::mt19937_64 with
// distributions of our own, so the same on every standard library.
Trials simulate(const Trials& design, const Parameters& p, unsigned long long seed);
// Each experimental condition of the design under its own parameters.
Trials simulate(const Trials& design, const ConditionParameters& p, unsigned long long seed);

}  // namespace qelfit

#endif
