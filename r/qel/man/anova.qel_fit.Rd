\name{anova.qel_fit}
\alias{anova.qel_fit}
\alias{anova.qel_fits}
\title{Likelihood-ratio tests of nested fits}
\description{
\strong{Indices are R's, from 1:} positions count from 1.

The fitting library's likelihood-ratio test of a restricted model against a fuller one fitted to the
same trials: statistic 2 (LL full - LL restricted), df the difference in free parameters, and a p-value
from the null distribution that knows the boundary of the parameter space.
}
\usage{
\method{anova}{qel_fit}(object, ...)
\method{anova}{qel_fits}(object, ...)
}
\arguments{
  \item{object}{The restricted fit (of \code{\link{qel_fit}}).}
  \item{...}{For one participant, one or more fuller fits of the same trials, each tested against the
    one before; for several participants, the full fits of the same participants in the same order.}
}
\details{
A parameter free in the full model and fixed in the restricted one at the edge of its range (sigma,
mu or alpha at 0, a weight or a capacity probability at 0) is a restriction on the boundary, where the
plain chi-square is conservative; equalities (weight groups, a parameter shared by the conditions) and
fixed values inside the range are interior. With r interior restrictions, one on the boundary gives
1/2 chi2(r) + 1/2 chi2(r + 1); two the chi-bar-square with their correlation in the full fit; more are
not available (the p-value is then the plain one). Summed over participants, the statistics and degrees
of freedom add up and the null distribution is the mixture over the participants.
}
\value{
A table of class \code{"anova"}. For one participant a row per model with \code{n_free},
\code{logLik}, \code{AIC}, \code{BIC}, and, from the second model on, \code{Statistic}, \code{Df},
\code{Pr(>Chisq)} (the boundary-aware p-value) and \code{p_plain} (the plain chi-square's); the null
distributions in its heading. For several participants a row per participant and a last row
\code{all} that tests every participant at once, with \code{logLik_restricted}, \code{logLik_full},
\code{Statistic}, \code{Df}, \code{Pr(>Chisq)}, \code{p_plain}, \code{null_distribution} and
\code{boundary} (the restrictions on the boundary, as \dQuote{sigma = 0}). A participant whose fit
failed has NaN and is left out of \code{all}.
}
\section{Errors}{
The library's, unless both fits succeeded, have the same number of trials, and the full one has more
free parameters; for several participants, unless the fits are of the same participants in the same
order.
}
\seealso{\code{\link{qel_fit}}}
\examples{
trials <- read_trials(system.file("extdata", "example_trials.csv", package = "qel"))
full <- qel_fit(trials)
onset <- qel_fit(trials, sigma = 0)
anova(onset, full)                  # each participant, then all
anova(onset[["p01"]], full[["p01"]])
}
