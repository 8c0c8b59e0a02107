\name{distractor_sets_probability}
\alias{distractor_sets_probability}
\title{Probability that the store holds exactly R and nDenc distractors}
\description{
\strong{Indices are R's, from 1:} element 1 is \code{v[1]}; a 0 (or any index below 1) is
refused with a message saying that R's indices start at 1. (The Octave plug-ins and the Python package
count from 0; the numbers are theirs all the same.)

With M = \code{length(R) + nDenc}, P is \code{w_notfull * A + w_full * B}: A the probability that by
the end of the exposure exactly R among the targets and exactly nDenc distractors have finished,
\code{w_notfull} = P(C > M); B the probability that the first M elements to finish, all in time, are R
and nDenc distractors, \code{w_full} = P(C = M). No derivatives.
}
\usage{
distractor_sets_probability(tau, v, K, R, T, D, nDenc, sigma_t0 = 0, terms = FALSE)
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
  \item{nDenc}{Number of distractors in the store, >= 0 (a count, not an index); truncated toward zero.}
  \item{sigma_t0}{Standard deviation of the onset, in the unit of \code{tau}; 0 fixes the onset at 0.}
  \item{terms}{\code{TRUE}: also the two capacity terms of the probability.}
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
A number (or an array of the shape of \code{tau}); with \code{terms = TRUE} a list of class
\code{"qel_terms"} with \code{probability} and the pairs \code{notfull} = (\code{w_notfull}, A) and
\code{full} = (\code{w_full}, B) (a matrix with a row per duration for several).
}
\section{Errors}{
Every argument is checked by the plug-in \code{qelcorexrddist} itself, and \code{stop()} carries its message, the
same text as in Octave and Python (for example \dQuote{nDenc must be a non-negative number.}), except that where the
plug-in gives its core's words (\dQuote{libqel core returned an error.}), the message says what is wrong, as in
Python (\dQuote{D is empty; the distractors' encoding needs at least one distractor.}); the messages about an index's range are
said in R's terms (\dQuote{x must be at most the number of display elements.}, \dQuote{Every element of R
must be at least 1: R's indices start at 1.}).
}
\seealso{\code{\link{encoding_probability}}, \code{\link{whole_report_probability}}, \code{\link{partial_report_probability}}, \code{\link{distractor_encoding_probability}}}
\examples{
v <- c(0.03, 0.05, 0.02, 0.04, 0.01, 0.06)
K <- c(0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97)
r <- distractor_sets_probability(40, v, K, 1:2, 1:3, 4:6, 1, terms = TRUE)
signif(r$probability, 6)   # 0.0741278
r$notfull
}
