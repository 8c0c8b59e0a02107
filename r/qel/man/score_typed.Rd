\name{score_typed}
\alias{score_typed}
\title{Score typed responses: the target positions reported, and what was dropped}
\description{
\strong{Indices are R's, from 1:} target positions are numbered from 1.

Scores the letters typed on each trial against the letters shown, as the fitting library does for every
host: the target positions reported (for \code{\link{qel_fit}}) and the counts the model leaves out.
}
\usage{
score_typed(shown, targets, typed, target_code = NULL)
}
\arguments{
  \item{shown}{Per trial, the letters shown, one character per position (\code{"."} for an empty
    position).}
  \item{targets}{Per trial, which positions hold targets: a code of one character per position
    (\code{"RBRBRB"}) with \code{target_code} marking a target, or without \code{target_code} the target
    positions, from 1, separated by spaces (\code{"1 3 5"}).}
  \item{typed}{Per trial, the letters typed; \code{"-"} and spaces are no letter. The letters a to z match
    in either case; every other letter matches only itself (\code{"\u00e4"} is not \code{"\u00c4"}).}
  \item{target_code}{The character of \code{targets} that marks a target.}
}
\value{A data.frame, one row per trial: \code{display} (T, D or . per position) and \code{reported} (the
target positions typed, \code{"1 3"}), and \code{intrusions} (letters not shown),
\code{distractor_reports} (distractors' letters) and \code{repeats} (letters typed again).}
\section{Letters}{A letter is one character of the text, whatever its encoding in the session (the texts
are taken as UTF-8): \code{"\u00c4BCD"} shows four positions, and Greek letters count one each. A letter
must be one character: a combining mark typed apart from its letter (a decomposed \code{"\u00c4"}) is
refused, as are bytes that are not text.}
\section{Errors}{The library's, naming the trial: a letter whose position cannot be told (shown at two
target positions, or at a target and a distractor); a combining mark or bytes that are not UTF-8 text,
named by their place.}
\examples{
score_typed("KXBRMF", "RBRBRB", "kzxb", target_code = "R")
}
