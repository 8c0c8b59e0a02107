\name{qel_parameters}
\alias{qel_parameters}
\alias{log_likelihood}
\alias{qel_predict}
\alias{simulate_trials}
\title{Parameters of the race model; the log-likelihood, predictions and simulation}
\description{
\strong{Indices are R's, from 1:} \code{w[1]} is the first position's weight, \code{capacity[1]} is
P(K = 0).

\code{qel_parameters} makes one set of parameters in natural units. \code{log_likelihood} gives the
log-likelihood of trials at given parameters (with its exact gradient and the expected information),
\code{qel_predict} the predicted scores and report probabilities per condition beside the observed
ones, \code{simulate_trials} the outcome of every trial of a design drawn from the model (seeded, the
same in every host).
}
\usage{
qel_parameters(
% BEGIN generated from the parameter table by scripts/generate
               C, w, capacity, alpha = 1, t0 = 0, sigma = 0, mu = 0
% END generated from the parameter table
)
log_likelihood(trials, parameters, derivatives = FALSE)
qel_predict(trials, parameters)
simulate_trials(design, parameters, seed = 1)
}
\arguments{
% BEGIN generated from the parameter table by scripts/generate
  \item{C}{Processing capacity, elements per second; not negative.}
  \item{w}{Attentional weight of each position, adding up to 1.}
  \item{capacity}{Capacity distribution P(K = k), k = 0..kmax, adding up to 1.}
  \item{alpha}{Distractor weight ratio; not negative.}
  \item{t0}{Mean onset of processing, ms; may be negative.}
  \item{sigma}{Spread of the onset, ms (0: fixed onset); not negative.}
  \item{mu}{Extra processing time of unmasked trials, ms; not negative.}
% END generated from the parameter table
  \item{trials}{A data.frame of trials or a CSV file; for \code{qel_predict} also a design without the
    \code{reported} column (nothing observed).}
  \item{design}{The trials whose conditions are simulated; a \code{reported} column is replaced and may
    be left out.}
  \item{parameters}{One set of \code{qel_parameters}, a named list of them by experimental condition,
    or a fit of \code{\link{qel_fit}}. Given by the user, they go through the fitting library's checks
    (\dQuote{parameters.w adds up to 1.2; its values must add up to 1.}; per condition
    \code{parameters['cue'].C}). A fit given trials of several participants uses its own participant's
    trials, and stops naming the participant when they have none; trials of one participant are its own
    whatever their label. Several participants' fits (\code{"qel_fits"}): each on its own
    participant's trials; \code{log_likelihood} gives a value per participant, \code{qel_predict} the
    rows of each participant, \code{simulate_trials} participant i (from 1) drawn with
    \code{seed + i - 1}.}
  \item{derivatives}{\code{TRUE}: also the gradient and the expected information, by parameter name.}
  \item{seed}{Seed of the draws, a whole number from 0 to 2^53.}
}
\value{
\code{log_likelihood}: a number, or a list with \code{value}, \code{gradient} and \code{information}.
\code{qel_predict}: a data.frame, one row per distinct condition (experimental condition, display,
mask, exposure) with \code{n}, \code{mean_score}, \code{observed_mean}, \code{observed_mean_se}, and
list columns \code{score} (P(score = j), j = 0..targets), \code{observed_score}, \code{position},
\code{observed_position}, \code{observed_position_se}. \code{simulate_trials}: the design with the
drawn \code{reported} column.

Predicting or simulating, from a fit, trials that need a parameter it did not estimate (\code{alpha} of a
fit without distractors, \code{mu} of one without unmasked trials) warns once per call, of class
\code{"qel_extrapolation_warning"}, naming the parameters; \code{predict} and \code{simulate} of a fit
do the same.
}
\seealso{\code{\link{qel_fit}}}
\examples{
design <- read_trials(system.file("extdata", "example_trials.csv", package = "qel"))
p <- qel_parameters(C = 40, w = rep(0.25, 4), capacity = c(0.05, 0.15, 0.3, 0.3, 0.2),
                    alpha = 0.5, t0 = 10, sigma = 5, mu = 20)
round(log_likelihood(design, p), 4)
table <- qel_predict(design[, c("exposure", "masked", "display")], p)
all(abs(sapply(table$score, sum) - 1) < 1e-12)
drawn <- simulate_trials(design, p, seed = 7)
identical(drawn, simulate_trials(design, p, seed = 7))
}
