# Draws the README's figures from R into docs/: the fit of participant P1 of
# the example experiment (docs/fit_example_r.png and .pdf) and of participant
# s01 of the two-condition experiment with C per condition
# (docs/two_conditions_r.png and .pdf), the figures examples/readme_figures.m
# and .py draw from Octave and Python. scripts/figures runs all three.
#   Rscript examples/readme_figures.R [R library folder of the qel package]
args <- commandArgs(trailingOnly = TRUE)
if (length(args)) library(qel, lib.loc = args[1]) else library(qel)
root <- normalizePath(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), ".."))
docs <- file.path(root, "docs")

trials <- read_trials(file.path(root, "examples", "data", "example_experiment.csv"))
fit <- qel_fit(trials[trials$participant == "P1", ])
study <- read_trials(file.path(root, "examples", "data", "two_condition_experiment.csv"))
by_C <- qel_fit(study[study$participant == "s01", ], per_condition = "C")

# Each file written whole: drawn under a temporary name beside it, then renamed.
draw <- function(fit, path) {
  partial <- paste0(path, ".partial")
  if (endsWith(path, ".png")) grDevices::png(partial, width = 1500, height = 530, res = 100)
  else grDevices::cairo_pdf(partial, width = 15, height = 5.3)
  plot(fit)
  grDevices::dev.off()
  file.rename(partial, path)
  cat("Figure:", path, "\n")
}
for (suffix in c(".png", ".pdf")) {
  draw(fit, file.path(docs, paste0("fit_example_r", suffix)))
  draw(by_C, file.path(docs, paste0("two_conditions_r", suffix)))
}
