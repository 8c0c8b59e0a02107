# Comparing models and judging a fit: the goodness of fit against the
# saturated model, AIC and BIC of several fits with Akaike weights, and the
# parametric bootstrap of the likelihood-ratio test; the fitting library's
# own computations.

goodness_of_fit <- function(fit, trials = NULL, bootstrap = 0, seed = 1) {
  if (!inherits(fit, "qel_fit")) stop("goodness_of_fit needs the fit of one participant (qel_fit)", call. = FALSE)
  check_ok(fit)
  bootstrap <- whole(bootstrap, "bootstrap", 0, 1e6)
  seed <- whole(seed, "seed", 0, 4294967295)
  trials <- if (is.null(trials)) fit_trials(fit, "goodness_of_fit", "trials")
            else own_trials(fit, trials, "goodness_of_fit", "fit")
  t <- trials_table(trials)
  g <- tryCatch(.Call(C_qel_goodness_of_fit, t$table, library_fit(fit)),
                error = function(e) stop(relocated(e, t$frame)))
  out <- unlist(g[c("g2", "df", "p_value")])
  # The parametric bootstrap: data sets simulated from the fit, each fitted
  # with the fit's own model.
  if (bootstrap > 0) {
    b <- .Call(C_qel_bootstrap_goodness_of_fit, t$table, library_fit(fit), bootstrap, seed)
    out <- c(out, p_bootstrap = b$p_value, n_bootstrap = b$sets)
  }
  # Where the chi-square approximation fails its p value is no test: said
  # with it, and pointing to the bootstrap.
  attr(out, "approximate") <- g$approximate
  attr(out, "note") <- g$note
  if (g$approximate)
    warning(structure(class = c("qel_approximate_test", "warning", "condition"),
                      list(message = sprintf("goodness_of_fit: the chi-square p value is no test of the fit of participant %s: %s",
                                             fit$participant, g$note), call = NULL)))
  out
}

compare_models <- function(..., labels = NULL) {
  fits <- list(...)
  if (length(fits) == 1 && is.list(fits[[1]]) && !inherits(fits[[1]], c("qel_fit", "qel_fits"))) fits <- fits[[1]]
  if (is.null(labels)) labels <- if (!is.null(names(fits)) && all(nzchar(names(fits)))) names(fits)
                                 else paste("model", seq_along(fits))
  if (!is.character(labels) || length(labels) != length(fits))
    stop("labels must be one label per model", call. = FALSE)
  if (all(vapply(fits, inherits, TRUE, "qel_fits"))) return(compare_participants(fits, labels))
  if (!all(vapply(fits, inherits, TRUE, "qel_fit")))
    stop("compare_models needs fits of qel_fit: of one participant each, or of the same participants each",
         call. = FALSE)
  for (f in fits) check_ok(f)
  r <- .Call(C_qel_compare_models, lapply(fits, library_fit), labels)
  table <- as.data.frame(r[setdiff(names(r), "table")])
  rownames(table) <- labels
  # Each model's mean capacity is its fit's.
  means <- unique(unlist(lapply(fits, function(f) names(f$mean_capacity))))
  for (name in means) {
    table[[name]] <- vapply(fits, function(f) if (name %in% names(f$mean_capacity)) f$mean_capacity[[name]] else NaN, 0)
    table[[paste0("se_", name)]] <- vapply(fits, function(f)
      if (name %in% names(f$mean_capacity_se)) f$mean_capacity_se[[name]] else NaN, 0)
  }
  attr(table, "text") <- r$table
  table
}

# Participant by participant, then the totals over them (their fits are
# independent).
compare_participants <- function(models, labels) {
  who <- unname(vapply(models[[1]], function(f) as.character(f$participant), ""))
  for (m in models[-1])
    if (!identical(unname(vapply(m, function(f) as.character(f$participant), "")), who))
      stop("compare_models: give the fits of the same participants in the same order", call. = FALSE)
  blocks <- lapply(seq_along(who), function(i) {
    t <- compare_models(lapply(models, function(m) m[[i]]), labels = labels)
    rownames(t) <- NULL
    cbind(data.frame(participant = who[i], model = labels, stringsAsFactors = FALSE), t)
  })
  sum_of <- function(field) vapply(models, function(m) sum(vapply(m, function(f) as.double(f[[field]]), 0)), 0)
  totals <- data.frame(participant = "all", model = labels, log_likelihood = sum_of("log_likelihood"),
                       n_free = sum_of("n_free"), aic = sum_of("aic"), bic = sum_of("bic"), stringsAsFactors = FALSE)
  totals$delta_aic <- totals$aic - min(totals$aic)
  totals$delta_bic <- totals$bic - min(totals$bic)
  weight <- exp(-0.5 * totals$delta_aic)
  totals$aic_weight <- weight / sum(weight)
  columns <- union(names(totals), unlist(lapply(blocks, names)))
  fill <- function(frame) {
    for (name in setdiff(columns, names(frame))) frame[[name]] <- NaN
    frame[, columns]
  }
  out <- do.call(rbind, lapply(c(blocks, list(totals)), fill))
  rownames(out) <- NULL
  out
}

bootstrap_likelihood_ratio_test <- function(trials, restricted = list(), full = list(), sets = 99, seed = 1) {
  options_of <- function(value, what) {
    if (!is.list(value) || length(value) && (is.null(names(value)) || any(names(value) == "")))
      stop(what, " must be a named list of fit options, for example list(sigma = 0)", call. = FALSE)
    unknown <- setdiff(names(value), fit_option_names())
    if (length(unknown))
      stop(sprintf("%s has an unknown option '%s'; the options are %s", what, unknown[1],
                   paste(fit_option_names(), collapse = ", ")), call. = FALSE)
    fit_options(c(value, if (is.null(value$progress)) list(progress = FALSE)))
  }
  # The two models as options, or as fits whose own models are refitted.
  given <- vapply(list(restricted, full), function(m) inherits(m, c("qel_fit", "qel_fits")), TRUE)
  if (any(given) && !all(given))
    stop("bootstrap_likelihood_ratio_test: give restricted and full both as options or both as fits", call. = FALSE)
  if (all(given)) {
    fits_of <- lapply(list(restricted, full), function(m) if (inherits(m, "qel_fit")) list(m) else unclass(m))
  } else {
    restricted_options <- options_of(restricted, "restricted")
    full_options <- options_of(full, "full")
  }
  sets <- whole(sets, "sets", 1, 1e6)
  seed <- whole(seed, "seed", 0, 4294967295)
  frame <- check_table(trials_table(trials)$frame)
  who <- unique(as.character(frame$participant))
  rows <- lapply(seq_along(who), function(i) {
    own <- frame[as.character(frame$participant) == who[i], , drop = FALSE]
    table <- trials_table(own)$table
    if (all(given)) {
      fits <- lapply(1:2, function(k) {
        mine <- Filter(function(f) identical(as.character(f$participant_label), who[i]), fits_of[[k]])
        if (!length(mine))
          stop(sprintf("bootstrap_likelihood_ratio_test: %s holds no fit of participant %s",
                       c("restricted", "full")[k], who[i]), call. = FALSE)
        mine[[1]]
      })
    } else {
      fits <- lapply(list(restricted_options, full_options), function(o) .Call(C_qel_fit_participants, table, o)[[1]])
    }
    for (k in 1:2)
      if (!fits[[k]]$ok)
        stop(sprintf("participant %s: the %s fit failed: %s", who[i], c("restricted", "full")[k], fits[[k]]$message),
             call. = FALSE)
    test <- if (all(given))
      .Call(C_qel_bootstrap_test_of_fits, table, library_fit(fits[[1]]), library_fit(fits[[2]]), sets,
            (seed + i - 1) %% 2^32)
    else .Call(C_qel_bootstrap_test, table, restricted_options, full_options, sets, (seed + i - 1) %% 2^32)
    data.frame(logLik_restricted = fits[[1]]$log_likelihood, logLik_full = fits[[2]]$log_likelihood,
               Statistic = test$statistic, Df = as.double(test$df), `Pr(>Chisq)` = test$p_value,
               p_plain = test$p_plain, null_distribution = test$null_distribution,
               boundary = paste(test$boundary, collapse = "; "), note = test$note, bootstrap_sets = test$bootstrap_sets,
               check.names = FALSE, stringsAsFactors = FALSE)
  })
  table <- do.call(rbind, rows)
  rownames(table) <- who
  structure(table, heading = "Parametric bootstrap of the likelihood-ratio test\n",
            class = c("qel_anova", "anova", "data.frame"))
}

score_typed <- function(shown, targets, typed, target_code = NULL) {
  for (x in list(list(shown, "shown"), list(targets, "targets"), list(typed, "typed")))
    if (!is.character(x[[1]])) stop(x[[2]], " must be a character vector, one string per trial", call. = FALSE)
  if (!is.null(target_code) && (!is.character(target_code) || length(target_code) != 1))
    stop("target_code must be one character", call. = FALSE)
  # Letters are counted as characters of UTF-8 text, whatever the session's encoding.
  as.data.frame(.Call(C_qel_score_typed, enc2utf8(shown), enc2utf8(targets),
                      if (is.null(target_code)) "" else enc2utf8(target_code), enc2utf8(typed)),
                stringsAsFactors = FALSE)
}
