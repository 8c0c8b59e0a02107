# Fits in R against the host front end's (the table the Python package is
# checked against), R's generics against the fits' own numbers, and the
# likelihood-ratio test against its closed form.

same_number <- function(a, b) {
  if (is.null(b)) return(is.nan(a) || is.na(a))
  a == b || abs(a - b) <= 1e-12 * max(abs(a), abs(b))
}

test_that("fits are the host front end's, option by option", {
  reference <- reference_table("fit_reference.json")
  trials <- read_trials(example_data("example_trials.csv"))
  for (case in reference$fits) {
    options <- lapply(case$options, function(o) if (is.list(o)) unlist(o) else o)
    fits <- do.call(qel_fit, c(list(trials, progress = FALSE), options))
    label <- paste(names(options), options, collapse = ", ")
    expect_s3_class(fits, "qel_fits")
    expect_identical(names(fits), vapply(case$participants, function(r) r$participant, ""))
    for (i in seq_along(fits)) {
      f <- fits[[i]]
      r <- case$participants[[i]]
      expect_identical(c(f$ok, f$converged), c(r$ok, r$converged), label = label)
      expect_identical(c(f$iterations, f$n_free), c(r$iterations, r$n_free), label = label)
      expect_identical(names(coef(f)), unlist(r$names))
      for (j in seq_along(r$names)) {
        expect_true(same_number(coef(f)[[j]], r$estimate[[j]]), label = paste(label, r$names[[j]]))
        expect_true(same_number(f$standard_error[[j]], r$standard_error[[j]]), label = paste(label, r$names[[j]], "se"))
      }
      expect_true(same_number(as.numeric(logLik(f)), r$log_likelihood))
      # AIC and BIC through logLik are the fit's own.
      expect_true(same_number(AIC(f), r$aic))
      expect_true(same_number(BIC(f), r$bic))
      # The capacities evaluated: up to the largest with probability.
      names <- unlist(r$names)
      estimate <- vapply(r$estimate, function(e) if (is.null(e)) NA_real_ else e, 0)
      k <- as.integer(sub("\\[.*", "", sub("^pK", "", names[startsWith(names, "pK") & estimate > 0])))
      expect_identical(f$capacity_evaluated, if (r$ok) max(k) else -1L, label = label)
    }
  }
})

test_that("the generics of one fit and of several read the fits' numbers", {
  trials <- read_trials(example_data("example_trials.csv"))
  fits <- qel_fit(trials, sigma = 0, progress = FALSE)
  one <- fits[[1]]
  expect_identical(nobs(one), one$n_trials)
  expect_equal(attr(logLik(one), "df"), one$n_free)
  expect_equal(AIC(fits), sum(vapply(fits, function(f) f$aic, 0)))
  expect_equal(BIC(fits), sum(vapply(fits, function(f) f$bic, 0)))
  expect_identical(nobs(fits), sum(vapply(fits, nobs, 0)))
  v <- vcov(one)
  expect_identical(dimnames(v), list(names(coef(one)), names(coef(one))))
  expect_equal(sqrt(diag(v))[one$free & !one$at_bound], one$standard_error[one$free & !one$at_bound])

  # Intervals contain the estimate and stay inside each parameter's range;
  # NaN for a fixed parameter.
  ci <- confint(one, method = "wald")
  inside <- is.finite(ci[, 1])
  expect_true(all(ci[inside, 1] < coef(one)[inside] & coef(one)[inside] < ci[inside, 2]))
  probabilities <- grepl("^(w|pK)[0-9]", rownames(ci)) & inside
  expect_true(all(ci[probabilities, ] > 0 & ci[probabilities, ] < 1))
  expect_true(all(is.nan(ci["sigma", ])))
  expect_equal(dim(confint(one, c("C", "t0"), level = 0.5)), c(2, 2))
  # The default intervals: the estimates at 0 one-sided from 0, C and t0 by
  # profile, the mean capacity too.
  default <- confint(one)
  expect_identical(attr(default, "method"), "default")
  expect_true(all(is.finite(default[one$free, ])))
  expect_true(all(is.nan(default["sigma", ])))
  zero <- one$free & one$at_bound
  expect_true(all(default[zero, 1] == 0 & default[zero, 2] > 0))
  expect_true(all(default[c("C", "t0"), 1] < coef(one)[c("C", "t0")] & coef(one)[c("C", "t0")] < default[c("C", "t0"), 2]))
  expect_equal(dim(confint(one, c("C", "meanK"))), c(2, 2))
  # Profile intervals: where the refits' log-likelihood has fallen by half
  # the chi-square(1) quantile, around the estimate.
  profile <- confint(one, c("C", "t0"), method = "profile")
  expect_true(all(profile[, 1] < coef(one)[c("C", "t0")] & coef(one)[c("C", "t0")] < profile[, 2]))
  held <- qel_fit(one$trials, sigma = 0, C = profile["C", 2], progress = FALSE)
  expect_equal(2 * (one$log_likelihood - held$log_likelihood), stats::qchisq(0.95, 1), tolerance = 1e-3)
  expect_error(confint(one, "K9"), "'K9' is not a parameter of the fit", fixed = TRUE)

  # The group table: one row per participant, the estimates and their
  # standard errors, the fits' criteria.
  table <- as.data.frame(fits)
  expect_identical(nrow(table), length(fits))
  expect_identical(table$participant, names(fits))
  expect_identical(names(table)[2:5], c("C", "C_se", "w1", "w1_se"))
  expect_identical(tail(names(table), 7), c("logL", "n_free", "AIC", "BIC", "n_trials", "status", "message"))
  expect_equal(table$C, unname(vapply(fits, function(f) coef(f)[["C"]], 0)))
  expect_equal(table$AIC, unname(vapply(fits, AIC, 0)))
  expect_identical(table$sigma, c(0, 0))
  expect_true(all(is.nan(table$sigma_se)))
  expect_identical(nrow(as.data.frame(one)), 1L)
  expect_s3_class(summary(fits), "summary.qel_fits")
  expect_output(print(summary(one)), "log-likelihood")
})

test_that("anova is the library's likelihood-ratio test, one participant and all of them", {
  trials <- read_trials(example_data("example_trials.csv"))
  full <- qel_fit(trials, progress = FALSE)
  restricted <- qel_fit(trials, sigma = 0, progress = FALSE)
  equal <- qel_fit(trials, sigma = 0, equal_weights = TRUE, progress = FALSE)
  a <- anova(restricted[[1]], full[[1]])
  statistic <- 2 * (full[[1]]$log_likelihood - restricted[[1]]$log_likelihood)
  expect_equal(a$Statistic[2], statistic)
  expect_identical(a$Df[2], 1)
  # sigma = 0 lies on the boundary: half the plain chi-square's p (1 when
  # the full fit's maximum is at sigma = 0 too, G = 0).
  plain <- stats::pchisq(a$Statistic[2], 1, lower.tail = FALSE)
  expect_equal(a$p_plain[2], plain, tolerance = 1e-10)
  expect_equal(a[["Pr(>Chisq)"]][2], if (a$Statistic[2] > 0) plain / 2 else 1, tolerance = 1e-10)
  # Interior restrictions (equal weights): the plain chi-square.
  b <- anova(equal[[1]], restricted[[1]])
  expect_identical(b$Df[2], 3)
  expect_equal(b[["Pr(>Chisq)"]][2], stats::pchisq(b$Statistic[2], 3, lower.tail = FALSE), tolerance = 1e-10)
  # Three models: each against the one before.
  expect_identical(nrow(anova(equal[[1]], restricted[[1]], full[[1]])), 3L)

  all <- anova(restricted, full)
  expect_identical(rownames(all), c(names(full), "all"))
  expect_equal(all$Statistic[1], statistic)
  expect_equal(all$Statistic[3], sum(all$Statistic[1:2]))
  expect_identical(all$Df[3], 2)
  expect_error(anova(full[[1]], restricted[[1]]), "free parameters")
  expect_error(anova(restricted, full[1]), "the fits are of 2 and 1 participants", fixed = TRUE)
  # A full fit short of its maximum: kept, with p = 1 and the library's note.
  short <- suppressWarnings(qel_fit(trials, sigma = 0, max_iterations = 1, progress = FALSE))
  stuck <- anova(equal, short)
  expect_true(stuck$Statistic[1] < 0)
  expect_identical(stuck[["Pr(>Chisq)"]][1], 1)
  expect_match(stuck$note[1], "participant p01: the full fit (log L", fixed = TRUE)
  expect_match(paste(capture.output(print(stuck)), collapse = "\n"), "Notes:\np01  participant p01: the full fit",
               fixed = TRUE)
})

test_that("options are checked, and the library's refusals are raised once", {
  trials <- read_trials(example_data("example_trials.csv"))
  cases <- list(
    list(list(capacity_model = "two"), "Option capacity_model must be 'free', 'one' or 'mean'."),
    list(list(w = c(0.25, 0.25, 0.25, 0.25), equal_weights = TRUE),
         "Options w and equal_weights both fix the weights; give one of them."),
    list(list(per_condition = "C"), "fit options: per_condition needs a condition column in the trials"),
    list(list(weight_groups = c(1, 1.5, 2, 2)), "Option weight_groups must be a vector of whole numbers from 1"),
    list(list(fixed_by_condition = list(cue = list(K = 3))), "has an unknown parameter 'K'"),
    list(list(starts = 0), "Option starts must be a whole number from 1 to 1000."),
    list(list(progress = "no"), "Option progress must be true or false."),
    list(list(C = "fast"), "Option C must be a finite real scalar."),
    # No truthiness, truncation or rescaling: every host refuses these alike.
    list(list(kmax = -1), "Option kmax must be a whole number from 0 to 4."),
    list(list(starts = 2.5), "Option starts must be a whole number from 1 to 1000."),
    list(list(equal_weights = 2), "Option equal_weights must be true or false."),
    list(list(sigma = -1), "Option sigma must not be negative."),
    list(list(w = rep(0.5, 4)), "Option w adds up to 2; its values must add up to 1."),
    list(list(capacity = c(0.5, 0.5), kmax = 2), "Option capacity has 2 entries but kmax is 2; it needs kmax + 1."),
    list(list(fixed_by_condition = list(cue = list(C = -1))), "Option fixed_by_condition[\"cue\"].C must be positive."))
  for (case in cases)
    expect_error(do.call(qel_fit, c(list(trials), case[[1]])), case[[2]], fixed = TRUE)
  # NULL leaves an option at its default.
  expect_identical(coef(suppressWarnings(qel_fit(trials[trials$participant == "p01", ], sigma = NULL, kmax = NULL,
                                                 max_iterations = 3, progress = FALSE))),
                   coef(suppressWarnings(qel_fit(trials[trials$participant == "p01", ], max_iterations = 3,
                                                 progress = FALSE))))
  p <- qel_parameters(C = 40, w = rep(0.3, 4), capacity = c(0.05, 0.15, 0.3, 0.3, 0.2))
  expect_error(log_likelihood(trials, p), "parameters.w adds up to 1.2; its values must add up to 1.", fixed = TRUE)
  expect_error(simulate_trials(trials, qel_parameters(C = 40, w = rep(0.25, 4), capacity = c(0.5, 0.5)), seed = 1.5),
               "seed must be a whole number from 0 to 9007199254740992.", fixed = TRUE)
  bad <- trials[1:20, ]
  bad$display[3] <- "TTX."
  expect_error(qel_fit(bad), "trials row 3, column 'display'", fixed = TRUE)
  expect_error(read_trials(bad), "trials row 3, column 'display'", fixed = TRUE)
})

test_that("fit warnings come once per call, naming the participants, and can be silenced", {
  trials <- read_trials(example_data("example_trials.csv"))
  caught <- list()
  fits <- withCallingHandlers(qel_fit(trials, max_iterations = 2, progress = FALSE), qel_not_converged = function(w) {
    caught[[length(caught) + 1]] <<- conditionMessage(w)
    invokeRestart("muffleWarning")
  }, qel_fit_warning = function(w) invokeRestart("muffleWarning"))
  expect_length(caught, 1)
  expect_match(caught[[1]], "^qel_fit: 2 of 2 participants' fits need a look")
  expect_match(caught[[1]], "participant p02: the fit stopped at max_iterations (2) before converging", fixed = TRUE)
  expect_identical(fits[[1]]$warnings[1], "the fit stopped at max_iterations (2) before converging")
  expect_silent(suppressWarnings(qel_fit(trials, max_iterations = 2, progress = FALSE), classes = "qel_fit_warning"))
})

test_that("saved fits load with what they rest on, and comparisons refuse fits of other trials", {
  trials <- read_trials(example_data("example_trials.csv"))
  fits <- suppressWarnings(qel_fit(trials, sigma = 0, progress = FALSE))
  restricted <- suppressWarnings(qel_fit(trials, sigma = 0, equal_weights = TRUE, progress = FALSE))
  path <- tempfile(fileext = ".txt")
  on.exit(unlink(path))
  save_fits(fits, path)
  loaded <- load_fits(path)
  expect_s3_class(loaded, "qel_fits")
  expect_identical(names(loaded), names(fits))
  for (i in seq_along(fits)) {
    expect_identical(coef(loaded[[i]]), coef(fits[[i]]))
    expect_identical(vcov(loaded[[i]]), vcov(fits[[i]]))
    expect_identical(loaded[[i]][c("trials_digest", "options_text", "warnings")],
                     fits[[i]][c("trials_digest", "options_text", "warnings")])
  }
  expect_match(fits[[1]]$trials_digest, "^[0-9a-f]{24}$")
  expect_match(fits[[1]]$options_text, "sigma=0", fixed = TRUE)
  expect_identical(anova(restricted, loaded)$Statistic, anova(restricted, fits)$Statistic)
  expect_error(anova(restricted[[1]], loaded[[2]]), "were fitted to different trials", fixed = TRUE)
  expect_error(predict(loaded[[1]]), "was loaded from a file and holds no trials; give them as newdata", fixed = TRUE)
  # Given the trials of every participant, a loaded fit predicts its own.
  expect_identical(predict(loaded[[2]], trials), predict(fits[[2]]))
  save_fits(fits[[1]], path)
  expect_identical(coef(load_fits(path)), coef(fits[[1]]))
  writeLines("qel-fits nonsense", path)
  expect_error(load_fits(path), path, fixed = TRUE)
  expect_error(save_fits(list(1), path), "save_fits needs fits of qel_fit", fixed = TRUE)
})

test_that("a loaded fit refits its own model as the fit in memory does", {
  # Weight groups and a fixed onset: the profile interval, the bootstrap of
  # the goodness of fit and the bootstrap test of a loaded fit (today's file,
  # or one saved before fits held their model) are those of the fit in memory.
  all <- read_trials(example_data("example_experiment.csv"))
  P1 <- all[all$participant == "P1", ]
  fit <- suppressWarnings(qel_fit(P1, weight_groups = c(1, 1, 1, 2, 2, 2), sigma = 0, threads = 1, progress = FALSE))
  equal <- suppressWarnings(qel_fit(P1, equal_weights = TRUE, sigma = 0, threads = 1, progress = FALSE))
  path <- tempfile(fileext = ".txt")
  older <- tempfile(fileext = ".txt")
  bare <- tempfile(fileext = ".txt")
  on.exit(unlink(c(path, older, bare)))
  save_fits(fit, path)
  lines <- readLines(path)
  lines <- lines[!grepl("^(model|search|digest) ", lines)]
  lines[1] <- "qel-fits 1"
  writeLines(lines, older)
  writeLines(sub("^options .*", "options ", lines), bare)
  ci <- confint(fit, "C", method = "profile")
  expect_equal(as.vector(ci), c(41.98, 59.36), tolerance = 1e-3)
  gof <- suppressWarnings(goodness_of_fit(fit, bootstrap = 20, seed = 3))
  expect_equal(unname(gof["p_bootstrap"]), 0.286, tolerance = 1e-2)
  lrt <- bootstrap_likelihood_ratio_test(P1, restricted = equal, full = fit, sets = 3, seed = 2)
  given <- bootstrap_likelihood_ratio_test(P1, restricted = list(equal_weights = TRUE, sigma = 0),
                                           full = list(weight_groups = c(1, 1, 1, 2, 2, 2), sigma = 0), sets = 3, seed = 2)
  expect_identical(lrt$`Pr(>Chisq)`, given$`Pr(>Chisq)`)
  for (file in c(path, older)) {
    back <- load_fits(file)
    expect_identical(back$model, fit$model)
    expect_identical(confint(back, "C", method = "profile", newdata = P1), ci)
    expect_identical(suppressWarnings(goodness_of_fit(back, P1, bootstrap = 20, seed = 3)), gof)
    test <- bootstrap_likelihood_ratio_test(P1, restricted = equal, full = back, sets = 3, seed = 2)
    expect_identical(test[c("Statistic", "Pr(>Chisq)")], lrt[c("Statistic", "Pr(>Chisq)")])
  }
  expect_identical(fit$model, "kmax=6; capacity_model=free; equal_weights=0; weight_groups=1,1,1,2,2,2; sigma=0")
  back <- load_fits(path)
  expect_error(confint(back, "C", method = "profile"),
               "was loaded from a file and holds no trials; give them as newdata", fixed = TRUE)
  other <- P1
  other$exposure <- rev(other$exposure)
  expect_error(confint(back, "C", method = "profile", newdata = other),
               "confint: the fit of participant P1 was fitted to other trials than newdata", fixed = TRUE)
  expect_error(confint(load_fits(bare), "C", method = "profile", newdata = P1),
               "the fit of participant P1 holds no model: it holds no options, which give its model", fixed = TRUE)
  expect_error(bootstrap_likelihood_ratio_test(P1, restricted = list(sigma = 0), full = fit),
               "give restricted and full both as options or both as fits", fixed = TRUE)
})

test_that("edited or damaged fits, and two fits of one participant, are refused with their line", {
  trials <- read_trials(example_data("example_trials.csv"))
  fits <- suppressWarnings(qel_fit(trials, sigma = 0, progress = FALSE))
  path <- tempfile(fileext = ".txt")
  on.exit(unlink(path))
  save_fits(fits, path)
  saved <- readLines(path)
  line_of <- function(lines, key) which(startsWith(lines, paste0(key, " ")))[1]
  # Token `token` of the line `key` replaced; without the digest (a file of
  # the first format) unless `digest`.
  edited <- function(key, token, value, digest = FALSE) {
    lines <- if (digest) saved else first
    at <- line_of(lines, key)
    words <- strsplit(lines[at], " ", fixed = TRUE)[[1]]
    words[token + 1] <- value
    lines[at] <- paste(words, collapse = " ")
    writeLines(lines, path)
  }
  # The first format: no digest, and no kinds of the warnings.
  first <- c("qel-fits 1", saved[2:(length(saved) - 1)])
  first <- first[!startsWith(first, "warning_kinds ")]
  cases <- list(
    list("estimates", 2, "-5", FALSE, line_of(first, "estimates"), "estimates: parameters: C must be a finite number >= 0"),
    list("estimate", 2, "1000000", FALSE, line_of(first, "estimates"), "its estimate of C is 1000000 by name but "),
    list("log_likelihood", 1, "50", FALSE, line_of(first, "log_likelihood"),
         "log_likelihood is 50, not a finite number of 0 or less"),
    list("standard_error", 2, "0.5", TRUE, length(saved), "the file's digest "))
  for (c in cases) {
    edited(c[[1]], c[[2]], c[[3]], c[[4]])
    expect_error(load_fits(path), paste0(path, ":", c[[5]], ": "), fixed = TRUE)
    expect_error(load_fits(path), c[[6]], fixed = TRUE)
  }
  twice <- structure(list(fits[[1]], fits[[1]]), class = "qel_fits")
  expect_error(save_fits(twice, path), "the fits hold participant p01 twice; keep one fit per participant", fixed = TRUE)
  expect_error(fits[c(1, 1)], "the fits hold participant p01 twice; keep one fit per participant", fixed = TRUE)
  expect_equal(names(fits[2:1]), rev(names(fits)))
})

test_that("a fit given trials of several participants uses its own participant's", {
  trials <- read_trials(example_data("example_experiment.csv"))
  fits <- suppressWarnings(qel_fit(trials, sigma = 0, progress = FALSE))
  own <- trials[trials$participant == "P2", ]
  f <- fits[["P2"]]
  expect_equal(log_likelihood(trials, f), as.numeric(logLik(f)), tolerance = 1e-12)
  expect_identical(qel_predict(trials, f), predict(f))
  expect_identical(simulate_trials(trials, f, seed = 3), simulate_trials(own, f, seed = 3))
  expect_identical(simulate(f, seed = 3, newdata = trials), simulate(f, seed = 3))
  expect_identical(goodness_of_fit(f, trials), goodness_of_fit(f))
  others <- trials[trials$participant != "P2", ]
  expect_error(log_likelihood(others, f),
               "log_likelihood: parameters is the fit of participant P2, who has no trials in trials (participants P1, P3).",
               fixed = TRUE)
  expect_error(predict(f, others),
               "predict: object is the fit of participant P2, who has no trials in newdata (participants P1, P3).",
               fixed = TRUE)
  # Several participants' fits: each on its own participant's trials.
  expect_equal(log_likelihood(trials, fits), vapply(fits, function(x) as.numeric(logLik(x)), 0), tolerance = 1e-12)
  expect_identical(qel_predict(trials, fits), predict(fits))
  drawn <- simulate_trials(trials, fits, seed = 3)
  expect_identical(drawn[drawn$participant == "P2", "reported"], simulate_trials(trials, f, seed = 4)$reported)
  # Trials of one participant are the fit's whatever their label.
  expect_identical(nrow(qel_predict(trials[trials$participant == "P1", ], f)), nrow(predict(fits[["P1"]])))
})

test_that("predicting trials a fit never saw warns of the parameters it did not estimate", {
  trials <- read_trials(example_data("example_trials.csv"))
  whole <- trials[trials$participant == "p01" & trials$display == "TTTT", ]
  f <- suppressWarnings(qel_fit(whole, sigma = 0, progress = FALSE))
  expect_true("alpha" %in% f$not_estimated)
  mixed <- trials[trials$participant == "p01", ]
  for (run in list(function() qel_predict(mixed, f), function() simulate_trials(mixed, f),
                   function() simulate(f, nsim = 2, newdata = mixed)))
    expect_warning(run(), "alpha", class = "qel_extrapolation_warning")
  expect_silent(predict(f))
})

test_that("participants fitted in parallel are those fitted one at a time", {
  trials <- read_trials(example_data("example_experiment.csv"))
  parallel <- qel_fit(trials, threads = 3, progress = FALSE)
  serial <- qel_fit(trials, threads = 1, progress = FALSE)
  expect_identical(lapply(parallel, coef), lapply(serial, coef))
  alone <- qel_fit(trials[trials$participant == "P2", ], progress = FALSE)
  expect_identical(coef(alone), coef(parallel[["P2"]]))
})

test_that("predictions, simulation and the log-likelihood agree with each other", {
  trials <- read_trials(example_data("example_trials.csv"))
  fit <- qel_fit(trials[trials$participant == "p01", ], sigma = 0, progress = FALSE)
  table <- predict(fit)
  expect_true(all(abs(vapply(table$score, sum, 0) - 1) < 1e-12))
  expect_equal(sum(table$n), nobs(fit))
  expect_equal(log_likelihood(fit$trials, fit), as.numeric(logLik(fit)), tolerance = 1e-12)
  sims <- simulate(fit, nsim = 2, seed = 4)
  expect_equal(dim(sims), c(nobs(fit), 2))
  expect_identical(sims, simulate(fit, nsim = 2, seed = 4))
  expect_false(identical(sims$sim_1, sims$sim_2))
  # A design without outcomes: predicted, nothing observed.
  design <- fit$trials[, c("exposure", "masked", "display")]
  expect_true(all(predict(fit, design)$n == 0))
  p <- qel_parameters(C = 40, w = rep(0.25, 4), capacity = c(0.05, 0.15, 0.3, 0.3, 0.2))
  drawn <- simulate_trials(design, p, seed = 7)
  expect_identical(drawn, simulate_trials(design, p, seed = 7))
  expect_identical(nrow(drawn), nrow(design))
})

test_that("Ctrl-C stops a long fit within about a second, and the next fit works", {
  skip_on_os("windows")
  study <- read_trials(example_data("two_condition_experiment.csv"))
  one <- study[study$participant == "s01", ]
  before <- coef(qel_fit(one, progress = FALSE))
  for (threads in c(1, 3)) {
    # SIGINT from another process a second after the fit starts; the fit
    # takes minutes.
    system(sprintf("(sleep 1; kill -INT %d)", Sys.getpid()), wait = FALSE)
    stopped <- tryCatch({
      qel_fit(study, starts = 300, threads = threads, progress = FALSE)
      FALSE
    }, interrupt = function(e) TRUE)
    expect_true(stopped)
  }
  expect_identical(coef(qel_fit(one, progress = FALSE)), before)
})

test_that("model comparison, the goodness of fit and the bootstrap test are the library's", {
  trials <- read_trials(example_data("example_trials.csv"))
  one <- trials[trials$participant == "p01", ]
  fits <- list(full = qel_fit(one, progress = FALSE), onset = qel_fit(one, sigma = 0, progress = FALSE),
               equal = qel_fit(one, sigma = 0, equal_weights = TRUE, progress = FALSE))
  table <- compare_models(fits)
  expect_identical(rownames(table), names(fits))
  expect_equal(table$aic, unname(vapply(fits, AIC, 0)))
  expect_equal(table$delta_aic, table$aic - min(table$aic))
  expect_equal(sum(table$aic_weight), 1)
  expect_equal(table$aic_weight, exp(-table$delta_aic / 2) / sum(exp(-table$delta_aic / 2)))
  all <- compare_models(full = qel_fit(trials, progress = FALSE), onset = qel_fit(trials, sigma = 0, progress = FALSE))
  expect_identical(all$participant, c("p01", "p01", "p02", "p02", "all", "all"))
  expect_equal(all$aic[5], sum(all$aic[c(1, 3)]))

  # G2 = 2 (LL of the saturated model - LL of the fit), the saturated model
  # the observed frequency of every reported set in every condition; df
  # the outcomes less one per condition (2^targets sets), less the free
  # parameters.
  fit <- fits$onset
  cell <- paste(one$display, one$masked, one$exposure)
  saturated <- sum(vapply(split(one$reported, cell), function(r) {
    n <- table(r)
    sum(n * log(n / sum(n)))
  }, 0))
  gof <- goodness_of_fit(fit)
  expect_equal(gof[["g2"]], 2 * (saturated - fit$log_likelihood), tolerance = 1e-9)
  targets <- vapply(split(one$display, cell), function(d) sum(strsplit(d[1], "")[[1]] == "T"), 0)
  expect_equal(gof[["df"]], sum(2^targets - 1) - fit$n_free)
  expect_equal(gof[["p_value"]], stats::pchisq(gof[["g2"]], gof[["df"]], lower.tail = FALSE), tolerance = 1e-9)

  boot <- bootstrap_likelihood_ratio_test(one, restricted = list(sigma = 0), sets = 4, seed = 2)
  expect_true(boot$bootstrap_sets <= 4 && boot[["Pr(>Chisq)"]] > 0 && boot[["Pr(>Chisq)"]] <= 1)
  expect_equal(boot$Statistic, anova(fits$onset, fits$full)$Statistic[2])
  expect_error(bootstrap_likelihood_ratio_test(one, restricted = list(K = 3)), "has an unknown option 'K'",
               fixed = TRUE)

  expect_identical(score_typed("KXBRMF", "RBRBRB", "kzxb", target_code = "R")$reported, "1 3")
  scored <- score_typed("ABCDEF", "1 2", "ba")
  expect_identical(c(scored$display, scored$reported), c("TTDDDD", "1 2"))
  # Letters beyond ASCII are one position each, in any encoding the session
  # marks; messages show them whole.
  umlaut <- iconv("\u00c4BCD", "UTF-8", "latin1")
  scored <- score_typed(c(umlaut, "\u0391\u0392\u0393\u0394"), c("1 3", "1 3"), c("C", "\u03b3\u0393\u0392"))
  expect_identical(scored$display, c("TDTD", "TDTD"))
  expect_identical(scored$reported, c("3", "3"))
  expect_identical(scored$intrusions, c(0L, 1L))
  expect_identical(score_typed("\u0391\u0392\u0393", "\u039a\u039c\u039a", "\u0393", target_code = "\u039a")$reported,
                   "3")
  expect_error(score_typed("\u03b1\u03b2\u03b1", "1 3", "\u03b1"),
               "trial 1: typed \"\u03b1\": '\u03b1' is shown at positions 1 and 3 (targets); which of them was reported",
               fixed = TRUE)
})

test_that("an exposure of durations (difftime) is read in ms by its units", {
  frame <- data.frame(display = "TD", reported = c("1", "", "1"))
  frame$exposure <- as.difftime(c(0.05, 0.2, 1.5), units = "secs")
  expect_identical(read_trials(frame)$exposure, c(50, 200, 1500))
  frame$exposure <- as.difftime(c(1, 0.5, 2), units = "mins")
  expect_identical(read_trials(frame)$exposure, c(60000, 30000, 120000))
  frame$exposure[2] <- NA
  expect_error(read_trials(frame), "trials row 2, column 'exposure': exposure is empty", fixed = TRUE)
})

test_that("a condition of one trial is flagged as uninformed, with no standard error", {
  # The shipped experiment with one trial (exposure 10 ms, nothing
  # reported) in a condition of its own: its C runs to 0.
  trials <- read_trials(example_data("example_experiment.csv"))
  one <- trials[trials$participant == "P1", ]
  one$condition <- c("lonely", rep("base", nrow(one) - 1))
  f <- suppressWarnings(qel_fit(one, per_condition = "C", progress = FALSE), classes = "qel_fit_warning")
  expect_true(f$at_bound[["C[lonely]"]])
  expect_true(is.nan(f$standard_error[["C[lonely]"]]) || is.na(f$standard_error[["C[lonely]"]]))
  expect_false(f$at_bound[["C[base]"]])
  expect_identical(f$warnings, c(
    "condition lonely has 1 trial for 1 free parameter of its own (C[lonely]): fewer than 10 trials per free parameter",
    "the data do not inform C[lonely]: it ran to 0 per second, its bound, where no element is encoded"))
  expect_match(paste(capture.output(print(f)), collapse = "\n"),
               "warning: the data do not inform C[lonely]: it ran to 0 per second", fixed = TRUE)
})

test_that("refusals and warnings reach R as condition classes of their kinds", {
  trials <- read_trials(example_data("example_trials.csv"))
  refusals <- list(
    list(list(kmax = -3), "qel_value_error"),
    list(list(C = "fast"), "qel_type_error"),
    list(list(per_condition = 3), "qel_type_error"),
    list(list(weight_groups = c(1, 1, 2, 2), equal_weights = TRUE), "qel_model_error"),
    list(list(per_condition = "C"), "qel_model_error"))
  for (case in refusals) {
    got <- tryCatch(do.call(qel_fit, c(list(trials, progress = FALSE), case[[1]])), error = function(e) e)
    expect_s3_class(got, case[[2]])
    expect_s3_class(got, "error")
  }
  # Each kind of warning under its class, besides qel_fit_warning.
  blank <- trials[trials$participant == trials$participant[1], ]
  blank$participant <- "blank"
  blank$display <- gsub("T", "D", blank$display)
  blank$reported <- ""
  warns <- list(
    list(trials, list(max_iterations = 1), "qel_not_converged"),
    list(trials, list(min_trials_per_parameter = 1000), "qel_few_trials"),
    list(rbind(trials, blank), list(), "qel_fit_failed"))
  for (case in warns) {
    classes <- character(0)
    fits <- withCallingHandlers(do.call(qel_fit, c(list(case[[1]], progress = FALSE, sigma = 0), case[[2]])),
                                warning = function(w) {
                                  classes <<- c(classes, class(w))
                                  invokeRestart("muffleWarning")
                                })
    expect_true(case[[3]] %in% classes, info = case[[3]])
    expect_true("qel_fit_warning" %in% classes, info = case[[3]])
  }
  expect_false(fits[["blank"]]$ok)
})
