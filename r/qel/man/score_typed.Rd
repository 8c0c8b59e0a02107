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
  \item{typed}{Per trial, the letters typed, in any letter case; \code{"-"} and spaces are no letter.}
  \item{target_code}{The character of \code{targets} that marks a target.}
}
\value{A data.frame, one row per trial: \code{display} (T, D or . per position) and \code{reported} (the
target positions typed, \code{"1 3"}), and \code{intrusions} (letters not shown),
\code{distractor_reports} (distractors' letters) and \code{repeats} (letters typed again).}
\section{Errors}{The library's, naming the trial: a letter whose position cannot be told (shown at two
target positions, or at a target and a distractor).}
\examples{
score_typed("KXBRMF", "RBRBRB", "kzxb", target_code = "R")
}
