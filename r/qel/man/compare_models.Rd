\name{compare_models}
\alias{compare_models}
\alias{goodness_of_fit}
\alias{bootstrap_likelihood_ratio_test}
\title{Comparing models: AIC and BIC, the goodness of fit, the bootstrap test}
\description{
\strong{Indices are R's, from 1:} positions count from 1.

\code{compare_models} gives the AIC and BIC of several fits of the same trials with the differences to
the best and Akaike weights; \code{goodness_of_fit} the deviance of a fit against the saturated model (a
free outcome distribution in every condition); \code{bootstrap_likelihood_ratio_test} the parametric
bootstrap of the likelihood-ratio test, the exact test where the null distribution is not available.
All three are the fitting library's, the same as Python's \code{qel.compare_models},
\code{qel.goodness_of_fit} and \code{qel.bootstrap_likelihood_ratio_test}.
}
\usage{
compare_models(..., labels = NULL)
goodness_of_fit(fit, trials = NULL, bootstrap = 0, seed = 1)
bootstrap_likelihood_ratio_test(trials, restricted = list(), full = list(), sets = 99, seed = 1)
}
\arguments{
  \item{...}{Fits of \code{\link{qel_fit}} of one participant each (named: the names label them), or
    several participants' fits of the same participants in every model; or one list of them.}
  \item{labels}{Labels of the models; default their names, or \dQuote{model 1}, \dQuote{model 2}, ...}
  \item{fit}{A fit of one participant.}
  \item{trials}{A data.frame of trials or a CSV file. \code{bootstrap_likelihood_ratio_test}: every
    participant is tested on their own. \code{goodness_of_fit}: by default the fit's own trials (needed
    for a fit loaded by \code{\link{load_fits}}); of several participants, those of the fit's.}
  \item{restricted, full}{The options of \code{\link{qel_fit}} for the two models, named lists, for
    example \code{restricted = list(sigma = 0)}; or the two models' fits of these trials (both fits, of
    \code{\link{qel_fit}} or \code{\link{load_fits}}), each refitted under its own model, the same for a
    fit in memory and the fit saved and loaded.}
  \item{sets}{Simulated data sets, 1 to 1000000.}
  \item{bootstrap}{\code{goodness_of_fit}: simulated data sets of the parametric bootstrap, 0 (none) to
    1000000: each drawn from the fit on its participant's design and fitted with the fit's own model (its
    fixed values, weight groups, parameters per condition and capacity model, which a loaded fit carries
    too).}
  \item{seed}{Seed of the simulation, 0 to 4294967295; \code{bootstrap_likelihood_ratio_test}:
    participant i (from 1) uses \code{seed + i - 1}.}
}
\value{
\code{compare_models}: a data.frame with a row per model (\code{log_likelihood}, \code{n_free},
\code{aic}, \code{bic}, \code{delta_aic}, \code{delta_bic}, \code{aic_weight}, each model's mean capacity
and \code{se_meanK}), its attribute \code{"text"} the library's text table; for several participants one
block of rows per participant and a last block \code{all} with the sums over the participants.
\code{goodness_of_fit}: \code{c(g2, df, p_value)}; G2 = 2 sum n log(n / (N p)), df the outcomes less one
summed over conditions, less the free parameters; the p-value NaN when df < 1. Where the chi-square
approximation fails (df at least the number of trials, or over 20\% of the expected counts below 5) the
attribute \code{"approximate"} is \code{TRUE}, \code{"note"} says why, and a warning says the p value
is no test and points to the parametric bootstrap of the goodness of fit (\code{bootstrap = }, as
Python's \code{qel.goodness_of_fit(bootstrap = )} and Octave's \code{qelgof(..., 'bootstrap', B)}).
With \code{bootstrap}, \code{p_bootstrap} = (1 + #\{G2* >= G2\}) / (1 + sets whose refit converged)
and \code{n_bootstrap}, those sets, follow.

\code{bootstrap_likelihood_ratio_test}: a table as \code{\link{anova.qel_fits}} gives, a row per
participant, \code{Pr(>Chisq)} the bootstrap's (1 + #\{G* >= G\}) / (1 + sets used, those whose two fits
converged), with \code{bootstrap_sets}.
}
\seealso{\code{\link{anova.qel_fit}}, \code{\link{qel_fit}}}
\examples{
trials <- read_trials(system.file("extdata", "example_trials.csv", package = "qel"))
one <- trials[trials$participant == "p01", ]
compare_models(free = qel_fit(one), onset = qel_fit(one, sigma = 0),
               equal = qel_fit(one, sigma = 0, equal_weights = TRUE))
goodness_of_fit(qel_fit(one, sigma = 0))
bootstrap_likelihood_ratio_test(one, restricted = list(sigma = 0), sets = 4, seed = 2)
}
