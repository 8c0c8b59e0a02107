\name{read_trials}
\alias{read_trials}
\alias{write_trials}
\title{Trials of a report experiment as a data.frame}
\description{
\strong{Indices are R's, from 1:} the \code{reported} positions count from 1, as in the CSV files of
every host.

\code{read_trials} reads a CSV file of trials (or checks a data.frame of them) into a data.frame, one
trial a row; \code{write_trials} writes trials to a file that \code{read_trials} reads back as they
are (whole or not at all).
}
\usage{
read_trials(path, columns = NULL, masked_words = NULL, unmasked_words = NULL,
            exposure_unit = "ms", refresh_rate = NULL)
write_trials(trials, path)
}
\arguments{
  \item{path}{A CSV file with a header naming its columns (in any order and letter case):
    \code{participant} (optional), \code{condition} (optional, the experimental condition),
    \code{exposure} (ms), \code{masked} (optional, 1 or 0), \code{display} (T, D or . per position) and
    \code{reported} (the correctly reported positions, from 1, separated by spaces; empty for none).
    Other columns are kept as text. Labels (participant, condition) and the other columns are kept
    exactly, spaces included, quoted or not: \code{"A"} and \code{"A "} are two participants whichever
    program wrote the file (\code{write.csv} quotes them, pandas' \code{to_csv} does not); column names,
    numbers, \code{masked}, \code{display} and \code{reported} may have spaces around them. For
    \code{read_trials} also a data.frame in the model's columns, checked the same way; for
    \code{write_trials} the file written. A data.frame's exposure may be a duration
    (\code{difftime}), converted by its units to ms.}
  \item{columns}{(For a file only.) The file's own name for any of the model's columns, a named
    character vector, for example \code{c(participant = "subject", exposure = "exposure_ms")}.}
  \item{masked_words, unmasked_words}{The values that mean a masked and an unmasked trial, in any letter
    case; by default \code{1}, \code{1.0}, \code{true} and \code{0}, \code{0.0}, \code{false}.}
  \item{exposure_unit}{\code{"ms"} or \code{"frames"}, converted to ms at \code{refresh_rate}.}
  \item{refresh_rate}{Frames per second (Hz) of the display, with \code{exposure_unit = "frames"}.}
  \item{trials}{A data.frame of trials (as \code{read_trials} gives them) or the name of a CSV file.}
}
\value{
\code{read_trials}: a data.frame with the columns \code{participant} (integer when every label is a
canonical integer, otherwise character), \code{condition} (character, only when the file has the
column), \code{exposure} (ms), \code{masked} (logical), \code{display} and \code{reported} (character,
positions increasing), then the file's other columns (character). \code{write_trials}: the path,
invisibly.
}
\section{Errors}{
The fitting library's own checks and messages, the same in every host: a file's messages name the line
and field (\dQuote{trials.csv:12:4: display "TTX" has 'X' at position 3; ...}), a data.frame's the row
and column (\dQuote{trials row 3, column 'display': ...}); a missing column whose name is nearly that
of another (\code{subject} for participant) is refused naming both.
}
\seealso{\code{\link{qel_fit}}}
\examples{
trials <- read_trials(system.file("extdata", "example_trials.csv", package = "qel"))
head(trials, 3)
table(trials$participant)
path <- tempfile(fileext = ".csv")
write_trials(trials, path)
identical(read_trials(path), trials)
}
