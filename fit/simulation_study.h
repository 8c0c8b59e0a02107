// Simulation studies of a design before it is run: many simulated studies
// of a number of participants, each participant's trials drawn from the
// model and fitted with two nested models (or one), summarised as the
// recovery of each parameter (bias, spread, RMSE, interval coverage) and
// the rejection rate of the tests (the power, or the size when the
// simulated effect is 0).
//
// Every simulated study is a function of the study's seed and its index
// alone: its random stream is derived from the two by a fixed mixing
// function (splitmix64), never taken from a generator shared with other
// studies, and its participants are fitted one after the other on one
// thread. So a study gives the same numbers, bit for bit, whichever
// thread, process or machine of the same build runs it, and a set of
// studies is the same whatever the order in which they finish.
//
// The participants' parameters. Each condition of the design runs under
// its own parameters (`truth`: one set labelled "" when the design has no
// condition column). With a spread of 0 every participant has them; with
// spreads, each participant draws one deviation per parameter, normal on
// the fit's unconstrained scale with the given standard deviation, the
// same in every condition (so the conditions' effect is the same in
// everyone): C, alpha, sigma and mu multiplied by exp(sd z); t0 shifted
// by sd z ms; each weight and each capacity probability above 0
// multiplied by exp(sd z_k), one z per position or capacity, then
// normalised (log-ratio coordinates). The truth's values are then the
// population's medians (the means on the unconstrained scale).
#ifndef QEL_FIT_SIMULATION_STUDY_H
#define QEL_FIT_SIMULATION_STUDY_H

#include "model_fit.h"
#include "normal_quantile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qelfit {

struct StudyPlan {
    // One participant's trials (outcomes ignored), every simulated
    // participant's design; or several participants' (a participant
    // column), simulated participant i taking the design of the
    // (i mod count)-th of them. With trials_per_cell > 0 each distinct cell
    // of a design (condition, display, mask, exposure), in order of first
    // appearance, is repeated that many times instead.
    Trials design;
    int trials_per_cell = 0;
    int participants = 20;
    ConditionParameters truth;                 // by condition label; "" alone without conditions
    std::map<std::string, double> spread;      // by kind: "C", "w", "alpha", "capacity", "t0", "sigma", "mu"
    // The models: `general` always; `restricted` nested in it when
    // has_restricted (the likelihood-ratio test of the two). Their
    // thread counts are ignored (one thread per study).
    FitOptions general, restricted;
    bool has_restricted = false;
    // The tests of an effect on per-participant estimates of the general
    // fit: the parameter of this kind (fitted per condition) in condition
    // contrast[1] minus condition contrast[0] (default the first two
    // conditions). Empty kind: the first per-condition kind of the general
    // model that the restricted one does not fit per condition.
    //   weighted t  the precision-weighted t-test, on the scale where the
    //               estimates are near normal (log C, log alpha, log sigma,
    //               log mu; t0 and the mean capacity as they are): each
    //               participant's difference weighted by 1 / its variance
    //               (from the fit's covariance), the standard error from
    //               the weighted spread about the mean, t with n - 1 df;
    //   paired t    the plain paired t-test on the raw differences (with
    //               skewed estimates of unequal precision, such as C from
    //               200 trials per condition, it rejects less often than
    //               it says).
    // The general fit of a participant reaches at least the restricted
    // one's maximum (fit with `nested`).
    std::string effect;
    std::vector<std::string> contrast;
    int studies = 100;
    std::uint64_t seed = 1;
    double alpha_level = 0.05;  // rejection when p < alpha_level
    double level = 0.95;        // of the confidence intervals and of the binomial intervals
};

// A study's seed, a whole number from 0 to 2^64 - 1. Given as a number (a
// double) it must be a whole number from 0 to 2^53, where doubles still hold
// every whole number, so that two seeds never fall on one; a host gives
// larger seeds as the decimal digits of its integer (Python's int,
// Octave's uint64). Throws std::invalid_argument naming `label`.
std::uint64_t checked_study_seed(const std::string& label, double seed);
std::uint64_t checked_study_seed(const std::string& label, const std::string& digits);

// Checks a study's settings; throws std::invalid_argument naming the
// setting, DataError for a bad design.
void check_study(const StudyPlan& plan);
// A digest of everything that makes the studies' numbers (the design, the
// truth, the spreads, the models, the seed and the tests' settings), as 16
// hex digits: a checkpoint records it and a rerun must match it. The number
// of studies is not part of it: more studies add to the same checkpoint.
std::string study_key(const StudyPlan& plan);

// One parameter's sums over the participants of one study (the general
// fit's converged participants): estimate, error = estimate - truth.
struct ParameterSums {
    std::string name;
    double n = 0, estimate = 0, estimate2 = 0, error = 0, error2 = 0, error4 = 0;
    double intervals = 0, covered = 0;  // participants with an interval, and whose interval held the truth
};

// A test's outcome in one study (available = false: too few fits).
struct StudyTest {
    bool available = false;
    double statistic = 0, df = 0, p_value = 1;
};

struct StudyResult {
    std::uint64_t index = 0;
    int participants = 0;
    int general_failed = 0, general_not_converged = 0;
    int restricted_failed = 0, restricted_not_converged = 0;
    StudyTest likelihood_ratio;  // summed over the participants whose two fits converged
    StudyTest paired_t;          // over the participants whose general fit converged
    StudyTest weighted_t;        // the same participants, precision-weighted, on the effect's near-normal scale
    std::vector<ParameterSums> parameters;  // the general model's names, then its mean capacities
};

// The seed of study `index` of a study seeded with `seed`.
std::uint64_t study_seed(std::uint64_t seed, std::uint64_t index);
// The trials of participant `who` (0-based) of study `index`, simulated,
// with the parameters each condition ran under.
Trials study_participant(const StudyPlan& plan, std::uint64_t index, int who, ConditionParameters* truth = nullptr);
// One simulated study, on the calling thread.
StudyResult run_study(const StudyPlan& plan, std::uint64_t index);
// Several, on `threads` threads (0: hardware threads); the results in
// the order of `indices`. `finished` (if set) is called on the calling
// thread with the studies finished since its last call, about every
// `every` seconds and once at the end, also when a stop was requested
// (before qel::Stopped is thrown): a host writes its checkpoint there.
std::vector<StudyResult> run_studies(const StudyPlan& plan, const std::vector<std::uint64_t>& indices,
                                     int threads,
                                     const std::function<void(const std::vector<StudyResult>&)>& finished = {},
                                     double every = 5);

// A result as one line of JSON (no newline), doubles written with %.17g
// so that they read back exactly, and back.
std::string study_line(const StudyResult& r);
StudyResult parse_study_line(const std::string& line);

// The checkpoint file: a first line {"study_key": "...", "format": 2} and
// one line per finished study, each beginning with the study's key and
// ending with a digest (64-bit FNV-1a) of the line before it. Reading a
// missing file gives no results; a file or a line of another key, a line
// whose digest does not match, a study of another number of participants
// or one given twice throws std::invalid_argument naming the file and
// line; a last line cut short (a write stopped half way) is ignored. A
// path that cannot be read (a folder) throws FileError naming it. Writing
// writes the whole file to a temporary beside it, flushes it to the disk
// and renames it; a failure throws FileError naming the path.
std::vector<StudyResult> read_checkpoint(const std::string& path, const StudyPlan& plan);
std::vector<StudyResult> parse_checkpoint(const std::string& text, const std::string& path, const StudyPlan& plan);
std::string format_checkpoint(const std::string& key, const std::vector<StudyResult>& results);
void write_checkpoint(const std::string& path, const std::string& key, const std::vector<StudyResult>& results);

// The summary of several studies (any order; summed in index order).
struct ParameterSummary {
    std::string name;
    double n = 0;  // fits behind it
    double mean = 0, mean_se = 0;
    double bias = 0, bias_se = 0;
    double sd = 0, sd_se = 0;
    double rmse = 0, rmse_se = 0;
    double coverage = 0, coverage_se = 0;  // of the intervals at `level` (Wald, on the fit's scale)
};
struct TestSummary {
    std::string test;             // "likelihood ratio", "weighted t" or "paired t"
    int studies = 0;              // studies in which the test was available
    int rejected = 0;
    double rate = 0, lower = 0, upper = 0;  // Wilson interval at `level`
};
struct StudySummary {
    int studies = 0;
    double fits = 0;  // fits made (both models)
    double not_converged = 0, failed = 0;  // shares of the fits
    std::vector<ParameterSummary> parameters;
    std::vector<TestSummary> tests;
};
StudySummary summarize(const StudyPlan& plan, const std::vector<StudyResult>& results);

// The parametric bootstrap of the likelihood-ratio test on the same
// machinery: bootstrap_likelihood_ratio_test's data sets, each computed
// from the seed and its number alone (set s simulated with seed
// seed * 100003 + s from the restricted fit of `trials`, one participant's),
// so that sets run on any threads or processes give its p value exactly.
// The statistic of each of `sets` (NaN for a set whose two fits did not
// both converge), on `threads` threads (0: hardware threads).
std::vector<double> bootstrap_statistics(const Trials& trials, const FitOptions& restricted, const FitOptions& full,
                                         unsigned seed, const std::vector<int>& sets, int threads);
// The bootstrap test from the fits of the data and the sets' statistics,
// as bootstrap_likelihood_ratio_test gives it.
LikelihoodRatioTest bootstrap_test(const FitResult& restricted, const FitResult& full,
                                   const std::vector<double>& statistics);

// The Wilson score interval of `k` successes in `n` trials at `level`.
void wilson_interval(int k, int n, double level, double& lower, double& upper);
// P(|T| > |t|) for T Student's t with df degrees of freedom.
double t_two_sided(double t, double df);

}  // namespace qelfit

#endif
