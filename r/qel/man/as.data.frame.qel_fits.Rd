\name{as.data.frame.qel_fits}
\alias{as.data.frame.qel_fits}
\alias{as.data.frame.qel_fit}
\alias{group_table}
\title{The group table: one row per participant}
\description{
\strong{Indices are R's, from 1:} positions count from 1 (\code{w1}).

The fits of several participants as one data.frame for the group analysis, the same table in every
host: for each parameter in the union of the fits' names (in order of first appearance) its estimate
and standard error (\code{C}, \code{C_se}, \code{C[alert]}, \code{C[alert]_se}, \dots), then each mean
capacity and its standard error (\code{meanK}, \code{meanK_se}), then \code{logL}, \code{n_free},
\code{AIC}, \code{BIC} and \code{n_trials}, and last \code{status} (\dQuote{converged}, \dQuote{not
converged} or \dQuote{failed}) and \code{message} (the failure, or the warnings). NaN where a participant
has no value: a fixed parameter shows its value with a NaN standard error, a failed fit is NaN but for
\code{n_trials}.
}
\usage{
\method{as.data.frame}{qel_fits}(x, row.names = NULL, optional = FALSE, ...)
group_table(fits)
}
\arguments{
  \item{x}{Fits of \code{\link{qel_fit}}, of several participants (\code{"qel_fits"}) or one.}
  \item{fits}{A list of fits of one participant each.}
  \item{row.names, optional, ...}{Not used.}
}
\value{A data.frame with a first column \code{participant} and one row per participant, in the fits'
order.}
\seealso{\code{\link{qel_fit}}}
\examples{
trials <- read_trials(system.file("extdata", "example_experiment.csv", package = "qel"))
table <- as.data.frame(qel_fit(trials))
table[, c("participant", "C", "C_se", "meanK", "meanK_se", "AIC", "status")]
t.test(table$C)
}
