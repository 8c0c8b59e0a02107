\name{partial_report_probability}
\alias{partial_report_probability}
\title{Partial-report probability: the targets stored are exactly R}
\description{
\strong{Indices are R's, from 1:} element 1 is \code{v[1]}; a 0 (or any index below 1) is
refused with a message saying that R's indices start at 1. (The Octave plug-ins and the Python package
count from 0; the numbers are theirs all the same.)

Targets T and distractors D are processed alike; distractors take room in the store but are not
reported, so P sums over every set of distractors stored alongside R. \code{K} needs
\code{length(R) + length(D) + 1} entries.
}
\usage{
partial_report_probability(tau, v, K, R, T, D, sigma_t0 = 0, derivatives = FALSE)
}
\arguments{
  \item{tau}{Exposure duration(s), in the time unit of \code{1 / v} (for example ms): a number, or a
    vector or array of them evaluated in one call (the result keeps its shape).}
  \item{v}{Processing rates, one per display element (per ms), a numeric vector (a one-column matrix
    also) of length N >= 1; finite and not negative.}
  \item{K}{Capacity distribution, cumulative: \code{K[k + 1]} = P(C <= k) for k = 0, 1, 2, ...; a
    numeric vector (a single number is refused; pad a short \code{K}).}
  \item{R}{The reported targets: indices from 1, each at most once; \code{integer(0)} for none.}
  \item{T}{All targets, indices from 1.}
  \item{D}{All distractors, indices from 1; \code{T} and \code{D} together list every element once.}
  \item{sigma_t0}{Standard deviation of the onset, in the unit of \code{tau}; 0 fixes the onset at 0.}
  \item{derivatives}{\code{TRUE}: also the derivatives with respect to every rate and to the onset.}
}
\details{
The model: the N display elements are processed in parallel; element i finishes after an
exponentially distributed time with rate \code{v[i]}, counted from the onset of processing,
independently of the others. The onset is fixed at 0 (\code{sigma_t0 = 0}) or normal with mean 0 and
standard deviation \code{sigma_t0}; processing lasts until \code{tau}. Elements enter the store in the
order in which they finish until the store is full; its capacity C is random with the cumulative
distribution \code{K}.
}
\value{
A number (or an array of the shape of \code{tau}); with \code{derivatives = TRUE} a list of class
\code{"qel_derivatives"} with \code{probability}, \code{gradient} (dP/dv, a vector of N; for several
durations a matrix with a row per duration), \code{hessian} (the full symmetric N x N matrix of second
derivatives; for several durations an array durations x N x N), \code{gradient_t0} (the derivative with
respect to the onset, -dP/dtau), \code{hessian_v_t0} and \code{hessian_t0_t0}.
}
\section{Errors}{
Every argument is checked by the plug-in \code{qelcoreppar} itself, and \code{stop()} carries its message, the
same text as in Octave and Python, except that where the plug-in gives its core's words (\dQuote{libqel (prob_PR) returned an error.}),
the message says what is wrong, as in Python (\dQuote{R lists 4 reported elements but T only 3 targets; the reported elements are among the targets.}); the messages about an index's range are
said in R's terms (\dQuote{x must be at most the number of display elements.}, \dQuote{Every element of R
must be at least 1: R's indices start at 1.}).
}
\seealso{\code{\link{encoding_probability}}, \code{\link{whole_report_probability}}, \code{\link{distractor_sets_probability}}, \code{\link{distractor_encoding_probability}}}
\examples{
v <- c(0.03, 0.05, 0.02, 0.04)
K <- c(0.05, 0.2, 0.5, 0.8, 1)
r <- partial_report_probability(60, v, K, 2, 1:2, 3:4, 10, derivatives = TRUE)
sprintf("P = \%.10f", r$probability)   # "P = 0.3069095663\"
}
