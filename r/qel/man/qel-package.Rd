\name{qel-package}
\alias{qel-package}
\alias{qel}
\docType{package}
\title{The race model of visual encoding into a store of random capacity}
\description{
\strong{Indices are R's, from 1:} every index of this package (display elements, positions, the
position within D) counts from 1; a 0 is refused with a message saying so.

Closed-form probabilities of report outcomes under a parallel race model of visual encoding into a
short-term store of random capacity K, with derivatives (\code{\link{encoding_probability}},
\code{\link{whole_report_probability}}, \code{\link{partial_report_probability}},
\code{\link{distractor_sets_probability}}, \code{\link{distractor_encoding_probability}}); trials as
data.frames (\code{\link{read_trials}}); maximum-likelihood fits per participant with R's generics
(\code{\link{qel_fit}}, \code{\link{anova.qel_fit}}, \code{\link{plot.qel_fit}},
\code{\link{as.data.frame.qel_fits}}), saved and loaded with what they rest on
(\code{\link{save_fits}}). The same compiled core and fitting library as the Octave plug-ins and the
Python package, with the same numbers, options and messages.
}
\examples{
fit <- qel_fit(read_trials(system.file("extdata", "example_experiment.csv", package = "qel")))
summary(fit[["P1"]])
}
