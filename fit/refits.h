// What is computed from a fit by fitting again, under the fit's own model
// (FitResult::model) and its search's settings: refits with parameters
// held, profile intervals, the parametric bootstrap of the goodness of fit
// and of the likelihood-ratio test. A fit read from a file or rebuilt by a
// host gives exactly what the same fit in memory gives.
#ifndef QEL_FIT_REFITS_H
#define QEL_FIT_REFITS_H

#include "model_fit.h"

#include <string>
#include <utility>
#include <vector>

namespace qelfit {

// The options of a fit's refits: its model and its search's settings, on
// `threads` threads. Throws std::invalid_argument naming `who` when the
// fit holds no model ("profile intervals: the fit of participant s01 holds
// no model: it holds no options, which give its model; fit its trials
// again").
FitOptions refit_options(const FitResult& fit, int threads, const std::string& who);

// The fit's own participant's trials among `trials`: throws std::invalid_argument naming `who` when
// the fit failed, its participant is not among them, or they are not as
// many as the fit's.
Trials own_trials(const Trials& trials, const FitResult& fit, const std::string& who);

// The fit's model fitted again to its participant's trials, the parameters
// named in `holding` held at their values: "C", "alpha", "t0", "sigma" or
// "mu", or "C[cue]" for one condition's value of a parameter fitted per
// condition (what a smaller model holds). Throws std::invalid_argument for
// another name, or a plain name of a parameter fitted per condition.
FitResult refit(const FitResult& fit, const Trials& trials,
                const std::vector<std::pair<std::string, double>>& holding = {}, int threads = 0);

// profile_intervals and intervals (model_fit.h) under the fit's own model,
// their ends searched on `threads` threads.
ConfidenceIntervals profile_intervals(const Trials& trials, const FitResult& fit,
                                      const std::vector<std::string>& names, double level = 0.95,
                                      int threads = 0);
ConfidenceIntervals intervals(const Trials& trials, const FitResult& fit, double level = 0.95, int threads = 0);

// The parametric bootstrap of the goodness of fit: `sets` data sets
// simulated from the fit on the design of its participant's trials (one
// draw of the design repeated `sets` times, the copies named "bootstrap 1",
// "bootstrap 2", ..., seeded), each fitted with the fit's model (the
// search at its default settings), and of each refit that converged
// G2* against the saturated model, as goodness_of_fit gives it. `chosen` (from 0; empty: all) fits only those sets, of the
// same draws, so that batches of the sets give together what the whole run
// gives. p = (1 + #{G2* >= G2}) / (1 + sets used), G2 the fit's own.
std::vector<double> bootstrap_fit_statistics(const Trials& trials, const FitResult& fit, int sets, unsigned seed,
                                             const std::vector<int>& chosen = {}, int threads = 0);
struct BootstrapFit {
    double g2 = 0;             // the fit's own
    double p_value = 0;
    int sets = 0;              // the sets whose refit converged
};
BootstrapFit bootstrap_goodness_of_fit(const Trials& trials, const FitResult& fit, int sets, unsigned seed,
                                       int threads = 0);

// bootstrap_likelihood_ratio_test (model_fit.h) of two fits of the same
// participant's trials, each model the fit's own.
LikelihoodRatioTest bootstrap_likelihood_ratio_test(const Trials& trials, const FitResult& restricted,
                                                    const FitResult& full, int sets, unsigned seed);

}  // namespace qelfit

#endif
