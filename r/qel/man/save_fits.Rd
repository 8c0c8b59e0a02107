\name{save_fits}
\alias{save_fits}
\alias{load_fits}
\title{Fits saved and loaded with what they rest on}
\description{
\code{save_fits} writes fits of \code{\link{qel_fit}} to a text file, one field a line, every double as
\%.17g so that it reads back bit for bit, with the library's version and each fit's
\code{trials_digest}, \code{not_estimated}, \code{options_text} (its seed among them) and
\code{warnings}; the file is written whole or not at all. \code{load_fits} reads such a file. The file is
the fitting library's, the same that Python's \code{qel.save_fits} and Octave's \code{qelsavefit} write
and \code{qel.load_fits} and \code{qelloadfit} read.
}
\usage{
save_fits(fits, path)
load_fits(path)
}
\arguments{
  \item{fits}{A fit of one participant (\code{"qel_fit"}) or of several (\code{"qel_fits"}).}
  \item{path}{The file's name.}
}
\value{
\code{save_fits}: \code{path}, invisibly. \code{load_fits}: a \code{"qel_fit"} for a file of one fit,
\code{"qel_fits"} (named by participant) for several. Loaded fits print, summarise, compare and test as
the fits did (\code{anova} and \code{compare_models} refuse fits of different trials by their digest);
they hold no trials, so \code{predict}, \code{simulate}, \code{goodness_of_fit} and profile intervals
need the trials given (of several participants, the fit's own are used).
}
\section{Errors}{
A file that is not a file of fits, or is damaged: the library's message naming the file and line. The
file ends with a digest of its content, and every fit's values are checked on reading: its parameters in
their ranges, its estimates by name the same numbers as its parameters by condition, its log-likelihood
finite and at most 0, its AIC, BIC and number of trials those of the fit. A file edited or damaged after it
was saved is refused with its line (\code{"fits.txt:31: fit 1 (participant p01): log_likelihood is 50,
not a finite number of 0 or less (the log of a probability)"}); files saved before the digest was written
load without it, their values checked all the same. A collection holds one fit per participant:
\code{save_fits} of two fits of one participant, or a file that holds them, is refused (\code{"the fits
hold participant p01 twice; keep one fit per participant"}).
}
\seealso{\code{\link{qel_fit}}, \code{\link{anova.qel_fit}}}
\examples{
trials <- read_trials(system.file("extdata", "example_trials.csv", package = "qel"))
fits <- suppressWarnings(qel_fit(trials, sigma = 0, progress = FALSE))
path <- tempfile(fileext = ".txt")
save_fits(fits, path)
loaded <- load_fits(path)
identical(coef(loaded[["p01"]]), coef(fits[["p01"]]))
head(predict(loaded[["p01"]], trials), 3)
unlink(path)
}
