\name{qel_fit}
\alias{qel_fit}
\title{Maximum-likelihood fit of the race model to report trials}
\description{
\strong{Indices are R's, from 1:} positions (\code{w1}, \dots, the \code{reported} column) count from 1.

Fits the parameters of the race model of visual encoding to the trials of every participant: estimates
in the experiment's units, standard errors, the covariance, the maximised log-likelihood, AIC and BIC.
Every parameter is free unless given as an option, which holds it fixed at that value. The options and
the result's fields mean what they mean in Octave (\code{help qelfit}) and Python
(\code{help(qel.fit)}); the numbers are the same fitting library's.
}
\usage{
qel_fit(trials,
% BEGIN generated from the parameter table by scripts/generate
        C = NULL, w = NULL, alpha = NULL, capacity = NULL, t0 = NULL, sigma = NULL, mu = NULL,
% END generated from the parameter table
        equal_weights = FALSE, weight_groups = NULL, capacity_model = "free",
        per_condition = NULL, fixed_by_condition = NULL, kmax = NULL, starts = 1, seed = 1,
        max_iterations = 200, tolerance = 1e-8, threads = 0, progress = TRUE,
        min_trials_per_parameter = 10)
}
\arguments{
  \item{trials}{A data.frame of trials (see \code{\link{read_trials}}) or the name of a CSV file of
    them. With a \code{participant} column of several values every participant is fitted on their own,
    in parallel threads of the fitting library.}
% BEGIN generated from the parameter table by scripts/generate
  \item{C}{Fixed processing capacity, elements per second; above 0.}
  \item{w}{Fixed attentional weight of each position, adding up to 1 (non-negative, within 1e-6; other
    sums are refused, not rescaled).}
  \item{alpha}{Fixed distractor weight ratio; not negative. Free only where some display shows a
    distractor, otherwise 1.}
  \item{capacity}{Fixed capacity distribution P(K = k), k = 0..kmax, adding up to 1 (non-negative,
    within 1e-6; other sums are refused, not rescaled), kmax at most the number of positions.}
  \item{t0}{Fixed mean onset of processing, ms; may be negative.}
  \item{sigma}{Fixed spread of the onset, ms (0: fixed onset); not negative.}
  \item{mu}{Fixed extra processing time of unmasked trials, ms; not negative. Free only where some trial
    is unmasked, otherwise 0.}
% END generated from the parameter table
  \item{equal_weights}{\code{TRUE}: every weight 1/P.}
  \item{weight_groups}{Positions of one group share one weight: the group of each position, whole
    numbers from 1, for example \code{c(1, 1, 1, 2, 2, 2)} for the two halves of a display. Give this,
    \code{w} or \code{equal_weights}, not more than one.}
  \item{capacity_model}{\code{"free"}: the distribution over 0..kmax. \code{"one"}: one capacity K on
    every trial, estimated over the integers 0..kmax by profile likelihood (a fit for each K, the best
    kept; capacity_profile, capacity_K, capacity_K_set); K has no standard error and counts as one free
    parameter in n_free, AIC and BIC; shared by the conditions. \code{"mean"}: a non-integer mean
    capacity, its probability split between the two integers around it: one continuous parameter,
    reported as meanK with its standard error (a mean that lands on an integer takes its standard error
    from the segment above it, below it at kmax); may be per condition. Not with a fixed
    \code{capacity}.}
  \item{per_condition}{The parameters that take one value per experimental condition of the trials'
    \code{condition} column (two or more conditions), any of
    \code{"C"}, \code{"w"} (the weights as a block), \code{"alpha"}, \code{"capacity"} (the capacity
    probabilities as a block), \code{"t0"}, \code{"sigma"}, \code{"mu"}.
    Per-condition values are named \code{C[cue]}, \code{w1[cue]}, \dots}
  \item{fixed_by_condition}{Values fixed in single conditions, by condition label:
    \code{list(cue = list(C = 40))} fixes C in the cue condition (C per condition), the others free.}
  \item{kmax}{Largest capacity; by default the largest number of elements on any display.}
  \item{starts}{Number of starts; further starts are jittered around the first (seeded by
    \code{seed}) and the best fit is kept.}
  \item{seed}{Seed of the jittered starts.}
  \item{max_iterations}{Most iterations of the search.}
  \item{tolerance}{Convergence tolerance on the change of the log-likelihood.}
  \item{threads}{Participants fitted at once; 0 uses every hardware thread. With fewer participants
    than threads, the threads left over share each participant's likelihood evaluations. The results
    do not depend on it.}
  \item{progress}{\code{TRUE}: a fit that runs longer than 3 s writes a line every 2 s to the console's
    error stream (\dQuote{qel_fit: participant s01: iteration 12, log L -812.40}; \dQuote{qel_fit: 12 of
    20 participants fitted, 31 s}).}
  \item{min_trials_per_parameter}{Fewer trials per free parameter than this: a warning in the fit's
    \code{warnings} (printed with it, and in the group table's \code{message}).}
}
\details{
The model. On a trial, the element at position x (a target, or a distractor) is processed at the rate,
per ms, \eqn{v(x) = (C / 1000) a(x) w(x) / \sum_y a(y) w(y)} over the occupied positions y, a(x) = 1
for a target and alpha for a distractor. Processing starts at an onset with mean t0 and standard
deviation sigma (ms) and lasts until the end of the exposure, mu ms longer on unmasked trials. Elements
enter the store in the order they finish until it holds K of them; K is random with P(K = k) =
\code{capacity[k + 1]}. The trial's outcome is the set of targets stored, taken as the set reported
correctly.

The search is Fisher scoring with Levenberg-Marquardt damping and a line search in unconstrained
coordinates; the standard errors come from the inverse expected information. An estimate that runs to
a bound (a weight or capacity probability at 0, alpha, sigma or mu at 0, C at 0) is held there and flagged
(\code{at_bound}); its standard error is NaN. n_free counts the free parameters (a block of weights or
capacity probabilities has one fewer than members); AIC = -2 LL + 2 n_free, BIC = -2 LL + n_free
log(n_trials).

Ctrl-C stops a fit within about a second, whatever its size (the library's workers stop at their next
cancellation point; R's interrupt is asked on R's own thread only); nothing is returned, and the next
call works as before.
}
\value{
For one participant an object of class \code{"qel_fit"}, a list with (among others) \code{participant},
\code{ok} and \code{message} (why a fit failed, or a warning), \code{conditions}, \code{per_condition},
\code{estimate}, \code{standard_error}, \code{free} and \code{at_bound} (named by parameter: \code{C},
\code{w1}..\code{wP}, \code{alpha}, \code{pK0}..\code{pKkmax}, \code{t0}, \code{sigma}, \code{mu}),
\code{covariance}, \code{mean_capacity} and \code{mean_capacity_se} (\code{meanK}, or
\code{meanK[label]} per condition), \code{parameters} and \code{by_condition} (the estimates as model
parameters), \code{capacity_model}, \code{capacity_profile}, \code{capacity_K}, \code{capacity_K_set},
\code{log_likelihood}, \code{n_free}, \code{n_trials}, \code{aic}, \code{bic}, \code{iterations},
\code{converged}, \code{capacity_evaluated} (the largest capacity with probability at the estimates: the
final evaluation took the capacities 0 to it and left out the reports of more targets, which have
probability 0; -1 for a failed fit), \code{warnings} (plain sentences: stopped before converging, a singular information,
few trials per free parameter in the fit or in a condition, ended at its start values, a parameter the
trials do not inform, such as a C that ran to 0, at its bound with no standard error),
\code{trials_digest} (the identity of the participant's trials, the same in every host: comparisons
refuse fits of different trials), \code{not_estimated} (parameters the trials could not inform, left at
their defaults: \code{alpha} without distractors, \code{mu} without unmasked trials),
\code{options_text} (the options as \code{key=value} text) and \code{trials} (the participant's
trials). For several participants an object of class \code{"qel_fits"}, a list of them named by
participant. A participant whose fit fails gets \code{ok = FALSE} and its message; the others go on.
One fit per participant: a selection \code{fits[i]} that names a participant twice is refused
(\dQuote{the fits hold participant P1 twice; keep one fit per participant}), as \code{save_fits} refuses it.

Fits that failed or carry warnings raise one warning per call and kind, of class \code{"qel_fit_warning"},
naming each participant concerned (\dQuote{qel_fit: 1 of 2 participants' fits need a look}, then a line
per participant); \code{suppressWarnings(..., classes = "qel_fit_warning")} silences them. Each kind
has its class before \code{"qel_fit_warning"}: \code{"qel_not_converged"},
\code{"qel_singular_information"}, \code{"qel_few_trials"}, \code{"qel_start_values"},
\code{"qel_maximum_in_doubt"}, \code{"qel_not_informed"}, \code{"qel_fit_failed"} (a fit's
\code{warning_kinds} names each of its warnings' kinds, \code{"other"} for any other remark). Predictions
and simulations that need a parameter the fit did not estimate warn with class
\code{"qel_extrapolation"}. Fits are saved and loaded with \code{\link{save_fits}}.

The generics: \code{\link[=print.qel_fit]{print}}, \code{summary}, \code{coef}, \code{vcov},
\code{confint}, \code{logLik} (so \code{AIC} and \code{BIC}), \code{nobs}, \code{predict},
\code{simulate}, \code{\link[=plot.qel_fit]{plot}}, \code{\link[=anova.qel_fit]{anova}} and
\code{\link[=as.data.frame.qel_fits]{as.data.frame}} (the group table).
}
\section{Errors}{
Bad trials: the library's message naming the line and field, or the row and column. Options: every one
through the fitting library's checks, the same as Python's and Octave's, with the same messages
(\dQuote{Option sigma must not be negative.}, \dQuote{Option kmax must be a whole number from 0 to 4.},
\dQuote{Options w and equal_weights both fix the weights; give one of them.}): no truthiness,
truncation or rescaling (a flag is \code{TRUE}, \code{FALSE}, 1 or 0; a whole number is whole; weights
and capacity probabilities add up to 1), and \code{NULL} leaves an option at its default. Every
option is checked once, before any participant is fitted. Each refusal is an error of its kind's
class: \code{"qel_type_error"} (a value of the wrong class), \code{"qel_value_error"} (a value
outside its rule: \code{kmax = -3}), \code{"qel_model_error"} (options that give no model:
\code{per_condition} without a condition column), \code{"qel_data_error"} (bad trials).
}
\seealso{\code{\link{read_trials}}, \code{\link{print.qel_fit}}, \code{\link{anova.qel_fit}},
\code{\link{plot.qel_fit}}, \code{\link{qel_parameters}}}
\examples{
trials <- read_trials(system.file("extdata", "example_trials.csv", package = "qel"))
fits <- qel_fit(trials, sigma = 0)
names(fits)
fit <- fits[["p01"]]
coef(fit)[c("C", "t0")]
AIC(fit)
equal <- qel_fit(trials[trials$participant == "p01", ], sigma = 0, equal_weights = TRUE)
anova(equal, fit)
as.data.frame(fits)[, c("participant", "C", "C_se", "AIC")]
}
