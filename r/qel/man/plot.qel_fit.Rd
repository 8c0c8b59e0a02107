\name{plot.qel_fit}
\alias{plot.qel_fit}
\alias{plot.qel_fits}
\title{The figure of a fit against its data}
\description{
\strong{Indices are R's, from 1:} display positions are numbered from 1.

One row per participant under a header with the participant's C, t0, sigma and, where the data inform
them, mu and alpha, each rounded to the precision of its standard error, and three panels, as
Octave's \code{qelplotfit} and Python's \code{qel.plot_fit} draw them: the mean score against exposure
duration per display condition (observed points with one-standard-error bars, the predicted lines, the
onset t0 dotted), the accuracy by position per display condition (observed bars, predicted diamonds,
the fitted weights above), and the fitted capacity distribution P(K = k) with its standard errors
(estimates at their bound labelled \dQuote{at 0}; fitted per condition, the conditions' bars side by
side). A key at the bottom names every display condition in the experiment's words. Drawn with R's own
graphics on the current device: the screen, or \code{png()}, \code{pdf()}, \code{svg()}.
}
\usage{
\method{plot}{qel_fit}(x, exposures = NULL, colors = NULL, ...)
\method{plot}{qel_fits}(x, participants = NULL, exposures = NULL, colors = NULL, ...)
}
\arguments{
  \item{x}{A fit of \code{\link{qel_fit}}, of one participant or several (failed ones are left out
    with a warning).}
  \item{participants}{The participants to draw, in that order; all by default.}
  \item{exposures}{The exposure durations (ms) of the predicted lines; by default 80 steps from 0 to
    the longest exposure.}
  \item{colors}{Colours of one's own for display types, by layout and mask:
    \code{list("TDTDTD masked" = "#0072b2")} (\code{"#rrggbb"} or an RGB triple in [0, 1]). Other
    types take the colour fixed by their name, the same in every host.}
  \item{...}{Not used.}
}
\details{
\code{pdf()} and \code{postscript()} draw no Unicode text: there the Greek letters and the subscript are
written as words (\code{sigma}, \code{t0}); \code{cairo_pdf()}, \code{svg()}, \code{png()} and the
screen draw them. A figure of one participant reads well at 15 x 5.3 inches (\code{png(file, width = 1500, height = 530,
res = 100)}); add about 4 inches per further participant.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{qel_fit}}}
\examples{
trials <- read_trials(system.file("extdata", "example_experiment.csv", package = "qel"))
fits <- qel_fit(trials)
file <- tempfile(fileext = ".png")
png(file, width = 1500, height = 530, res = 100)
plot(fits[["P1"]])
dev.off()
}
