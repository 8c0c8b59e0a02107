\name{print.qel_fit}
\alias{print.qel_fit}
\alias{summary.qel_fit}
\alias{print.summary.qel_fit}
\alias{coef.qel_fit}
\alias{vcov.qel_fit}
\alias{confint.qel_fit}
\alias{logLik.qel_fit}
\alias{nobs.qel_fit}
\alias{predict.qel_fit}
\alias{simulate.qel_fit}
\alias{print.qel_fits}
\alias{summary.qel_fits}
\alias{print.summary.qel_fits}
\alias{coef.qel_fits}
\alias{vcov.qel_fits}
\alias{confint.qel_fits}
\alias{logLik.qel_fits}
\alias{BIC.qel_fits}
\alias{nobs.qel_fits}
\alias{predict.qel_fits}
\alias{simulate.qel_fits}
\alias{[.qel_fits}
\alias{print.qel_derivatives}
\alias{print.qel_terms}
\alias{print.qel_anova}
\title{The generics of a fit}
\description{
\strong{Indices are R's, from 1:} positions count from 1 (\code{w1} is the first position's weight).

A fit of \code{\link{qel_fit}} answers the generics of a statistics package. For one participant
(\code{"qel_fit"}): \code{print} and \code{summary} show the fitting library's table of estimates and
standard errors, the mean capacity, the log-likelihood, AIC, BIC and convergence; each estimate is
rounded to the decimal place of its standard error's second significant digit (the error rounded
first: 0.52 beside 0.10), to four significant digits without one, and noted \dQuote{fixed} (held at a
value given), \dQuote{at bound} (ran to the edge of its range), \dQuote{not estimated} (left at its
default because the trials cannot inform it: alpha without distractors, mu without unmasked trials)
or \dQuote{derived} (the mean capacity, and the capacity probabilities of the capacity models
\code{"one"} and \code{"mean"}), as every host prints it; \code{summary(fit)$table} holds those rows
(rounded texts and notes, by name); \code{coef} the estimates by name, \code{vcov} their covariance (NaN rows and
columns for fixed estimates and those at a bound); \code{confint} by default the intervals chosen by
their coverage in simulated data sets (the fitting library's \code{intervals}): profile likelihood for
C, t0, sigma and capacity probabilities below 0.2, an estimate at 0 from 0 by profile likelihood, and
for the others intervals on the scale where each is symmetric (log for alpha and mu, logit for a
weight or capacity probability) mapped back, a small one reaching 0 when the likelihood there is
within the cut; the
mean capacity (\code{"meanK"}) the normal interval of logit(meanK / kmax) mapped back, its standard
error widened by 1.15 (the delta-method error alone covers about 92\% at 95\%). Their refits cost about 40 to 90 fits of the
participant, under the fit's own model (its fixed values, weight groups, parameters per condition and
capacity model, which a loaded fit carries too); a fit loaded from a file holds no trials and gets the
\code{"wald"} intervals unless they are given as \code{newdata}, with which it gives exactly the
intervals of the fit in memory.
\code{method = "wald"} gives those on the fit's scale alone, \code{"profile"} profile-likelihood
intervals for every parameter (both NaN for fixed estimates and those at a bound);
\code{logLik} the maximised log-likelihood with \code{df} the number of free parameters, so that
\code{AIC} and \code{BIC} are the fit's own; \code{nobs} the number of trials; \code{predict} the
predictions beside the observations (see \code{\link{qel_predict}}); \code{simulate} data sets drawn
from the fit, one column of \code{reported} per set.

For several participants (\code{"qel_fits"}): \code{coef} a matrix with a row per participant,
\code{vcov} and \code{confint} lists by participant, \code{predict} and \code{simulate} the
participants' rows one after the other with a first column \code{participant}; the participants' fits
are independent, so \code{logLik} adds up their log-likelihoods, free parameters and trials,
\code{AIC} is the sum of their AICs and \code{BIC} the sum of their BICs (each with its own number of
trials).
}
\usage{
\method{print}{qel_fit}(x, ...)
\method{summary}{qel_fit}(object, ...)
\method{coef}{qel_fit}(object, ...)
\method{vcov}{qel_fit}(object, ...)
\method{confint}{qel_fit}(object, parm, level = 0.95, method = c("default", "wald", "profile"), newdata = NULL,
        ...)
\method{logLik}{qel_fit}(object, ...)
\method{nobs}{qel_fit}(object, ...)
\method{predict}{qel_fit}(object, newdata = NULL, ...)
\method{simulate}{qel_fit}(object, nsim = 1, seed = 1, newdata = NULL, ...)
\method{BIC}{qel_fits}(object, ...)
}
\arguments{
  \item{x, object}{A fit of \code{\link{qel_fit}}.}
  \item{parm}{Parameters by name or number; all by default.}
  \item{level}{The confidence level.}
  \item{method}{\code{"default"}: the default intervals (see Details; \code{parm} may name the mean
    capacity); \code{"wald"}: the normal interval on the fit's log and logit scales, mapped back;
    \code{"profile"}: profile-likelihood intervals, each end found by refits with the parameter held
    fixed (slower; the fitting library's \code{profile_intervals}).}
  \item{newdata}{Trials (or a design without the \code{reported} column) to predict or simulate in
    place of the fit's own (needed for a fit loaded by \code{\link{load_fits}}); of several
    participants, those of the fit's participant. \code{confint}: the trials the fit was made from, for
    the refits of a loaded fit (other trials are refused).}
  \item{nsim}{Number of data sets.}
  \item{seed}{Seed of the first data set; set i uses \code{seed + i - 1}. The same seed gives the same
    data in every host.}
  \item{...}{Not used.}
}
\seealso{\code{\link{qel_fit}}, \code{\link{anova.qel_fit}}, \code{\link{plot.qel_fit}}}
\examples{
trials <- read_trials(system.file("extdata", "example_trials.csv", package = "qel"))
fit <- qel_fit(trials[trials$participant == "p01", ], sigma = 0)
summary(fit)
confint(fit, c("C", "w1", "t0"))
confint(fit, "C", method = "profile")
c(AIC(fit), fit$aic)
head(predict(fit)[, c("display", "exposure", "n", "mean_score", "observed_mean")])
head(simulate(fit, nsim = 2, seed = 3))
}
