# Maximum-likelihood fits per participant, in R's conventions: an object of
# class "qel_fit" per participant ("qel_fits" for several) with the
# generics of a statistics package. Every number is the fitting library's.

# The model's parameter kinds, from the library's table, in the order of the
# parameter vector (kind, name, shape, sign, time, per_condition, required,
# default, meaning); the kinds that may take one value per condition.
parameter_kinds <- function() .Call(C_qel_parameter_kinds)
condition_kinds <- function() {
  k <- parameter_kinds()
  k$kind[k$per_condition]
}
fit_option_names <- function() .Call(C_qel_fit_option_names)

is_number <- function(x) (is.double(x) || is.integer(x)) && length(x) == 1 && is.null(dim(x))

one_number <- function(x, name) {
  if (is.null(x)) return(NULL)
  if (!is_number(x)) stop(name, " must be a number, or NULL to leave it free", call. = FALSE)
  as.double(x)
}

numbers_of <- function(x, name) {
  if (is.null(x)) return(NULL)
  if (!(is.double(x) || is.integer(x)) || length(x) == 0)
    stop(name, " must be a numeric vector, or NULL to leave it free", call. = FALSE)
  as.double(x)
}

whole <- function(x, name, low, high) checked(name, "whole_number", x, low = low, high = high)

truth <- function(x, name) checked(name, "flag", x)

# A condition label as the trials hold it: non-empty text, or a number as
# the condition column writes it.
condition_label <- function(x, what) {
  if (is.character(x) && length(x) == 1 && !is.na(x) && nzchar(x)) return(x)
  if (is_number(x) && is.finite(x)) return(as.character(x))
  stop(what, " must be non-empty text or numbers, the labels of conditions", call. = FALSE)
}

per_condition_option <- function(x) {
  rule <- .Call(C_qel_per_condition_rule)
  if (is.null(x) || identical(x, "") || identical(x, character(0))) return(character(0))
  if (!is.character(x) || any(is.na(x)) || any(!nzchar(x)))
    stop(structure(class = c("qel_type_error", "error", "condition"), list(message = rule, call = NULL)))
  x
}

fixed_by_condition_option <- function(x) {
  if (is.null(x) || length(x) == 0) return(NULL)
  rule <- paste0("fixed_by_condition must be a named list list(condition = list(parameter = value)), each inner ",
                 "list with any of ", paste(condition_kinds(), collapse = ", "))
  if (!is.list(x) || is.null(names(x)) || any(names(x) == "")) stop(rule, call. = FALSE)
  labels <- vapply(names(x), condition_label, "", what = "the labels of fixed_by_condition")
  if (anyDuplicated(labels))
    stop(sprintf("fixed_by_condition gives condition '%s' twice; give each condition once",
                 labels[anyDuplicated(labels)]), call. = FALSE)
  out <- lapply(seq_along(x), function(i) {
    fixed <- x[[i]]
    where <- sprintf("fixed_by_condition[['%s']]", labels[i])
    if (!is.list(fixed) || length(fixed) > 0 && (is.null(names(fixed)) || any(names(fixed) == "")))
      stop(where, " must be a named list of fixed values, for example list(C = 40)", call. = FALSE)
    unknown <- setdiff(names(fixed), condition_kinds())
    if (length(unknown))
      stop(sprintf("%s has an unknown parameter '%s'; its parameters are %s", where, unknown[1],
                   paste(condition_kinds(), collapse = ", ")), call. = FALSE)
    values <- list()
    for (name in names(fixed)) {
      value <- fixed[[name]]
      if (is.null(value)) next
      values[[name]] <- if (name %in% c("w", "capacity")) numbers_of(value, sprintf("%s$%s", where, name))
                        else one_number(value, sprintf("%s$%s", where, name))
    }
    values
  })
  names(out) <- labels
  out
}

# The options of qel_fit as given, for the fitting library's checks (the
# same for every host: no truthiness, truncation or rescaling; NULL leaves
# an option at its default). per_condition and fixed_by_condition are read
# here, their values checked by the library.
# The library's reading of fit options: every option of `given` (a list
# by name) as given, per_condition and fixed_by_condition as read here.
fit_options <- function(given) {
  given$per_condition <- per_condition_option(given$per_condition)
  given$fixed_by_condition <- fixed_by_condition_option(given$fixed_by_condition)
  given
}

# One value through a check of the library's table ("number", "time",
# "whole_number", "flag", "weights", "capacity"); the message names it as
# `label` does.
checked <- function(label, kind, x, sign = "any", low = 0, high = 0, positions = 0) {
  .Call(C_qel_checked_value, label, kind, x, sign, c(low, high), as.integer(positions))
}

# One warning per kind for the participants of a call whose fits failed
# (class "qel_fit_failed") or carry warnings of that kind ("qel_<kind>",
# e.g. "qel_not_converged"), each of class "qel_fit_warning" too.
warn_fits <- function(fits, where) {
  kinds <- list()
  for (f in fits) {
    if (!f$ok) {
      kinds[["fit_failed"]] <- c(kinds[["fit_failed"]],
                                 sprintf("participant %s: the fit failed: %s", f$participant, f$message))
      next
    }
    own <- if (length(f$warning_kinds) == length(f$warnings)) f$warning_kinds else rep("other", length(f$warnings))
    for (k in unique(own))
      kinds[[k]] <- c(kinds[[k]], sprintf("participant %s: %s", f$participant,
                                          paste(f$warnings[own == k], collapse = "; ")))
  }
  for (k in names(kinds)) {
    lines <- kinds[[k]]
    head <- if (length(fits) > 1) sprintf("%s: %d of %d participants' fits need a look", where, length(lines), length(fits))
            else sprintf("%s: the fit needs a look", where)
    classes <- c(if (k != "other") paste0("qel_", k), "qel_fit_warning", "warning", "condition")
    warning(structure(class = classes, list(message = paste0(head, "\n  ", paste(lines, collapse = "\n  ")),
                                            call = NULL)))
  }
  invisible()
}

qel_fit <- function(trials,
                    # BEGIN generated from the parameter table by scripts/generate
  C = NULL, w = NULL, alpha = NULL, capacity = NULL, t0 = NULL, sigma = NULL, mu = NULL,
                    # END generated from the parameter table
                    equal_weights = FALSE, weight_groups = NULL, capacity_model = "free",
                    per_condition = NULL, fixed_by_condition = NULL, kmax = NULL, starts = 1, seed = 1,
                    max_iterations = 200, tolerance = 1e-8, threads = 0, progress = TRUE,
                    min_trials_per_parameter = 10) {
  call <- match.call()
  options <- fit_options(mget(fit_option_names()))
  t <- trials_table(trials)
  results <- tryCatch(.Call(C_qel_fit_participants, t$table, options),
                      error = function(e) stop(relocated(e, t$frame)))
  frame <- if (is.character(trials)) t$frame else check_table(t$frame)
  participants <- as.character(frame$participant)
  fits <- lapply(results, function(r) {
    own <- frame[participants == r$participant, , drop = FALSE]
    rownames(own) <- NULL
    fit_object(r, own, options, call)
  })
  warn_fits(fits, "qel_fit")
  if (length(fits) == 1) return(fits[[1]])
  structure(fits, names = vapply(fits, function(f) as.character(f$participant), ""), call = call,
            class = "qel_fits")
}

# The library's result with R's names on its vectors, the participant's
# trials and the options it was fitted with.
fit_object <- function(r, trials, options, call) {
  names <- r$names
  r$participant_label <- r$participant
  r$participant <- canonical_integers(r$participant)
  if (r$ok) {
    names(r$estimate) <- names(r$standard_error) <- names(r$free) <- names(r$at_bound) <- names
    dimnames(r$covariance) <- list(names, names)
    names(r$mean_capacity) <- names(r$mean_capacity_se) <- r$mean_capacity_names
    if (length(r$capacity_profile)) names(r$capacity_profile) <- seq_along(r$capacity_profile) - 1
  }
  # Kept when NULL (a fit loaded from a file), so that $ never matches
  # another field by a part of its name.
  r["trials"] <- list(trials)
  r["call"] <- list(call)
  class(r) <- "qel_fit"
  r
}

# The list the library takes back: the fit as it gave it.
library_fit <- function(fit) {
  fields <- .Call(C_qel_fit_result_fields)
  r <- unclass(fit)[fields$r[fields$read_back]]
  r$participant <- fit$participant_label
  r$estimate <- unname(r$estimate)
  r$standard_error <- unname(r$standard_error)
  r$free <- unname(r$free)
  r$at_bound <- unname(r$at_bound)
  r$covariance <- unname(r$covariance)
  r$mean_capacity <- unname(r$mean_capacity)
  r$mean_capacity_se <- unname(r$mean_capacity_se)
  r$capacity_profile <- unname(r$capacity_profile)
  r
}

check_ok <- function(fit) {
  if (!fit$ok) stop(sprintf("the fit of participant %s failed: %s", fit$participant, fit$message), call. = FALSE)
  invisible(fit)
}

# ---- the generics of one fit ----------------------------------------------------

# The library's table, then the fit's warnings, one a line.
fit_text <- function(fit) {
  text <- .Call(C_qel_summary, library_fit(fit))
  if (length(fit$warnings)) text <- paste0(text, paste0("warning: ", fit$warnings, "\n", collapse = ""))
  text
}

# The library's summary table as printed: per row the rounded estimate and
# standard error ("" where none is shown) and the note.
summary_rows <- function(fit) {
  r <- .Call(C_qel_summary_table, library_fit(fit))
  data.frame(estimate = r$estimate, std.error = r$std.error, note = r$note, row.names = r$name,
             stringsAsFactors = FALSE, check.names = FALSE)
}

print.qel_fit <- function(x, ...) {
  cat(fit_text(x))
  invisible(x)
}

summary.qel_fit <- function(object, ...) {
  check_ok(object)
  table <- cbind(estimate = object$estimate, std.error = object$standard_error,
                 free = as.numeric(object$free), at_bound = as.numeric(object$at_bound))
  structure(list(participant = object$participant, coefficients = table,
                 mean_capacity = cbind(estimate = object$mean_capacity, std.error = object$mean_capacity_se),
                 log_likelihood = object$log_likelihood, n_free = object$n_free, n_trials = object$n_trials,
                 aic = object$aic, bic = object$bic, converged = object$converged,
                 iterations = object$iterations, table = summary_rows(object), text = fit_text(object),
                 call = object$call),
            class = "summary.qel_fit")
}

print.summary.qel_fit <- function(x, ...) {
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat(x$text)
  invisible(x)
}

coef.qel_fit <- function(object, ...) {
  check_ok(object)
  object$estimate
}

vcov.qel_fit <- function(object, ...) {
  check_ok(object)
  object$covariance
}

logLik.qel_fit <- function(object, ...) {
  check_ok(object)
  structure(object$log_likelihood, df = object$n_free, nobs = object$n_trials, class = "logLik")
}

nobs.qel_fit <- function(object, ...) object$n_trials

confint.qel_fit <- function(object, parm, level = 0.95, method = c("default", "wald", "profile"), newdata = NULL,
                            ...) {
  check_ok(object)
  method <- match.arg(method)
  if (!is_number(level) || !(level > 0 && level < 1)) stop("level must be a number between 0 and 1", call. = FALSE)
  names <- names(object$estimate)
  if (missing(parm)) parm <- names
  if (is.numeric(parm)) parm <- names[parm]
  # The default intervals give the mean capacities too.
  known <- if (method == "default") c(names, names(object$mean_capacity)) else names
  unknown <- setdiff(parm, known)
  if (length(unknown))
    stop(sprintf("confint: '%s' is not a parameter of the fit; its parameters are %s", unknown[1],
                 paste(known, collapse = ", ")), call. = FALSE)
  # The refits take the fit's own model, on the trials it holds or, for a
  # fit loaded from a file, those given as newdata; without them the Wald
  # intervals.
  trials <- if (!is.null(newdata)) fitted_trials(object, newdata, "confint") else object$trials
  if (method == "default" && is.null(trials)) method <- "wald"
  r <- if (method == "wald") .Call(C_qel_confidence_intervals, library_fit(object), as.double(level))
       else if (method == "default")
         .Call(C_qel_intervals, trials_table(trials)$table, library_fit(object), as.double(level), 0L)
       else .Call(C_qel_profile_intervals,
                  trials_table(if (is.null(trials)) fit_trials(object, "confint") else trials)$table,
                  library_fit(object), parm, as.double(level), 0L)
  bounds <- matrix(NaN, length(parm), 2)
  at <- match(parm, r$names)
  bounds[!is.na(at), ] <- cbind(r$lower, r$upper)[at[!is.na(at)], ]
  percent <- paste(format(100 * c((1 - level) / 2, 1 - (1 - level) / 2), trim = TRUE, scientific = FALSE,
                          digits = 3), "%")
  dimnames(bounds) <- list(parm, percent)
  attr(bounds, "method") <- r$method
  bounds
}

# The parameters a fit's predictions and simulations use: each condition's,
# or the one set.
fit_parameters <- function(fit) {
  check_ok(fit)
  if (length(fit$conditions)) {
    sets <- lapply(fit$by_condition$values, function(p) structure(p, class = "qel_parameters"))
    names(sets) <- fit$by_condition$labels
    return(sets)
  }
  structure(fit$parameters, class = "qel_parameters")
}

# The fit's own participant's trials among `trials`, refused when they are
# not those it was fitted to.
fitted_trials <- function(fit, trials, what) {
  own <- own_trials(fit, trials, what, "object", "newdata")
  digest <- .Call(C_qel_trials_digest, trials_table(own)$table)
  if (nzchar(fit$trials_digest) && !identical(digest, fit$trials_digest))
    stop(sprintf("%s: the fit of participant %s was fitted to other trials than newdata", what, fit$participant),
         call. = FALSE)
  own
}

# The trials a fit was fitted to; a fit loaded from a file holds none.
fit_trials <- function(fit, what, argument = "newdata") {
  if (is.null(fit$trials))
    stop(sprintf("%s: the fit of participant %s was loaded from a file and holds no trials; give them as %s",
                 what, fit$participant, argument), call. = FALSE)
  fit$trials
}

predict.qel_fit <- function(object, newdata = NULL, ...) {
  qel_predict(if (is.null(newdata)) fit_trials(object, "predict")
              else own_trials(object, newdata, "predict", "object", "newdata"), object)
}

simulate.qel_fit <- function(object, nsim = 1, seed = 1, newdata = NULL, ...) {
  nsim <- whole(nsim, "nsim", 1, 1e6)
  seed <- whole(if (is.null(seed)) 1 else seed, "seed", 0, 2^53)
  design <- own_trials(object, if (is.null(newdata)) fit_trials(object, "simulate") else newdata, "simulate",
                       "object", "newdata")
  warn_extrapolation(object, design_table(design), "simulate")
  sims <- lapply(seq_len(nsim) - 1, function(i)
    suppressWarnings(simulate_trials(design, object, seed = seed + i)$reported, classes = "qel_extrapolation_warning"))
  out <- as.data.frame(sims, stringsAsFactors = FALSE)
  names(out) <- paste0("sim_", seq_len(nsim))
  attr(out, "seed") <- seed
  out
}

# ---- several participants -----------------------------------------------------------

print.qel_fits <- function(x, ...) {
  for (f in x) print(f)
  invisible(x)
}

summary.qel_fits <- function(object, ...) {
  structure(list(fits = lapply(object, function(f) if (f$ok) summary(f) else f), call = attr(object, "call")),
            class = "summary.qel_fits")
}

print.summary.qel_fits <- function(x, ...) {
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  for (f in x$fits) {
    cat(if (inherits(f, "summary.qel_fit")) f$text else fit_text(f))
    cat("\n")
  }
  invisible(x)
}

# One fit per participant: a selection that names one twice is refused.
`[.qel_fits` <- function(x, i) {
  out <- unclass(x)[i]
  .Call(C_qel_check_one_fit_per_participant,
        vapply(out, function(f) as.character(if (is.null(f$participant_label)) f$participant else f$participant_label), ""))
  structure(out, call = attr(x, "call"), class = "qel_fits")
}

coef.qel_fits <- function(object, ...) {
  frame <- as.data.frame(object)
  names <- union_names(object)
  as.matrix(frame[, names, drop = FALSE])
}

# The participants' fits are independent: their log-likelihoods, free
# parameters and trials add up, and so do their AIC (through logLik) and
# their BIC (each with its own number of trials).
logLik.qel_fits <- function(object, ...) {
  for (f in object) check_ok(f)
  structure(sum(vapply(object, function(f) f$log_likelihood, 0)),
            df = sum(vapply(object, function(f) f$n_free, 0)),
            nobs = sum(vapply(object, function(f) f$n_trials, 0)), class = "logLik")
}

BIC.qel_fits <- function(object, ...) {
  for (f in object) check_ok(f)
  sum(vapply(object, function(f) f$bic, 0))
}

nobs.qel_fits <- function(object, ...) sum(vapply(object, function(f) f$n_trials, 0))

union_names <- function(fits) {
  unique(unlist(lapply(fits, function(f) if (f$ok) names(f$estimate) else character(0))))
}

# The group table of the fitting library: one row per participant, for
# each parameter its estimate and "_se", then the mean capacities and
# theirs, then logL, n_free, AIC, BIC, n_trials; status and message last.
# NaN where a participant has no value.
group_table <- function(fits) {
  if (inherits(fits, "qel_fit")) fits <- list(fits)
  fits <- unclass(fits)
  t <- .Call(C_qel_group_table, lapply(fits, library_fit))
  values <- as.data.frame(t$values, optional = TRUE)
  names(values) <- t$columns
  participants <- lapply(fits, function(f) f$participant)
  frame <- data.frame(participant = if (all(vapply(participants, is.integer, TRUE))) unlist(participants)
                                    else t$participants, stringsAsFactors = FALSE)
  frame <- cbind(frame, values)
  frame$status <- t$status
  frame$message <- t$message
  frame
}

as.data.frame.qel_fits <- function(x, row.names = NULL, optional = FALSE, ...) group_table(unclass(x))

as.data.frame.qel_fit <- function(x, row.names = NULL, optional = FALSE, ...) group_table(list(x))

# ---- likelihood-ratio tests ---------------------------------------------------------

model_text <- function(fit) {
  call <- if (inherits(fit, "qel_fits")) attr(fit, "call") else fit$call
  if (!is.null(call)) return(paste(deparse(call, width.cutoff = 500), collapse = " "))
  # Fits loaded from a file: the options they were fitted with.
  first <- if (inherits(fit, "qel_fits")) fit[[1]] else fit
  if (length(first$options_text) && nzchar(first$options_text)) paste("loaded:", first$options_text) else ""
}

anova.qel_fit <- function(object, ...) {
  models <- c(list(object), list(...))
  if (length(models) < 2) stop("anova needs two or more fits of the same trials, restricted first", call. = FALSE)
  for (m in models) {
    if (!inherits(m, "qel_fit")) stop("anova: every model must be a fit of qel_fit of one participant", call. = FALSE)
    check_ok(m)
  }
  tests <- lapply(seq_along(models)[-1], function(i)
    .Call(C_qel_likelihood_ratio_test, library_fit(models[[i - 1]]), library_fit(models[[i]])))
  nothing <- function(name) c(NA, vapply(tests, function(t) as.double(t[[name]]), 0))
  table <- data.frame(n_free = vapply(models, function(m) m$n_free, 0),
                      logLik = vapply(models, function(m) m$log_likelihood, 0),
                      AIC = vapply(models, function(m) m$aic, 0), BIC = vapply(models, function(m) m$bic, 0),
                      Statistic = nothing("statistic"), Df = nothing("df"), `Pr(>Chisq)` = nothing("p_value"),
                      p_plain = nothing("p_plain"), check.names = FALSE)
  rownames(table) <- paste("Model", seq_along(models))
  heading <- c(sprintf("Likelihood-ratio tests of participant %s\n", object$participant),
               paste0(sprintf("Model %d: %s", seq_along(models), vapply(models, model_text, "")), collapse = "\n"),
               paste0("\nNull distribution", if (length(tests) > 1) "s", ": ",
                      paste(vapply(tests, function(t) t$null_distribution, ""), collapse = "; "), "\n"))
  # Why a statistic cannot be trusted (the full fit short of its maximum).
  notes <- vapply(tests, function(t) t$note, "")
  for (i in which(nzchar(notes))) heading <- c(heading, sprintf("Note (Model %d): %s\n", i + 1, notes[i]))
  structure(table, heading = heading, tests = tests, class = c("anova", "data.frame"))
}

anova.qel_fits <- function(object, ...) {
  others <- list(...)
  if (length(others) != 1 || !inherits(others[[1]], "qel_fits"))
    stop("anova of several participants' fits needs two: the restricted fits and the full ones", call. = FALSE)
  full <- others[[1]]
  if (length(full) != length(object))
    stop(sprintf("anova: the fits are of %d and %d participants; give the fits of the same participants",
                 length(object), length(full)), call. = FALSE)
  for (i in seq_along(object))
    if (!identical(as.character(object[[i]]$participant), as.character(full[[i]]$participant)))
      stop(sprintf("anova: participant %s is paired with %s; give the fits of the same participants in the same order",
                   object[[i]]$participant, full[[i]]$participant), call. = FALSE)
  row <- function(a, b, test) {
    if (is.null(test))
      return(data.frame(logLik_restricted = NaN, logLik_full = NaN, Statistic = NaN, Df = NaN,
                        `Pr(>Chisq)` = NaN, p_plain = NaN, null_distribution = "", boundary = "", note = "",
                        check.names = FALSE, stringsAsFactors = FALSE))
    data.frame(logLik_restricted = a, logLik_full = b, Statistic = test$statistic, Df = as.double(test$df),
               `Pr(>Chisq)` = test$p_value, p_plain = test$p_plain, null_distribution = test$null_distribution,
               boundary = paste(test$boundary, collapse = "; "), note = test$note, check.names = FALSE,
               stringsAsFactors = FALSE)
  }
  ok <- vapply(seq_along(object), function(i) object[[i]]$ok && full[[i]]$ok, TRUE)
  rows <- lapply(seq_along(object), function(i) {
    a <- object[[i]]; b <- full[[i]]
    if (!ok[i]) return(row(NaN, NaN, NULL))
    row(a$log_likelihood, b$log_likelihood, .Call(C_qel_likelihood_ratio_test, library_fit(a), library_fit(b)))
  })
  # Every participant at once: the statistics and degrees of freedom
  # summed, the mixture over participants as the null distribution.
  all <- if (any(ok))
    row(sum(vapply(object[ok], function(f) f$log_likelihood, 0)),
        sum(vapply(full[ok], function(f) f$log_likelihood, 0)),
        .Call(C_qel_likelihood_ratio_test_all, lapply(unclass(object)[ok], library_fit),
              lapply(unclass(full)[ok], library_fit)))
  else row(NaN, NaN, NULL)
  table <- do.call(rbind, c(rows, list(all)))
  rownames(table) <- c(vapply(object, function(f) as.character(f$participant), ""), "all")
  heading <- c("Likelihood-ratio tests, participant by participant and all at once\n",
               sprintf("Restricted: %s\nFull: %s\n", model_text(object), model_text(full)))
  structure(table, heading = heading, class = c("qel_anova", "anova", "data.frame"))
}

# The numbers as anova tables print them; the null distribution of each
# row below them.
print.qel_anova <- function(x, ...) {
  text <- intersect(c("null_distribution", "boundary", "note"), names(x))
  numbers <- x[, setdiff(names(x), text), drop = FALSE]
  class(numbers) <- c("anova", "data.frame")
  attr(numbers, "heading") <- attr(x, "heading")
  print(numbers, ...)
  cat("\nNull distributions:\n")
  cat(paste0(format(rownames(x)), "  ", x$null_distribution, collapse = "\n"), "\n")
  noted <- if (is.null(x$note)) integer(0) else which(nzchar(x$note))
  if (length(noted)) cat("\nNotes:\n", paste0(rownames(x)[noted], "  ", x$note[noted], collapse = "\n"), "\n", sep = "")
  invisible(x)
}

# ---- parameters, the log-likelihood, predictions and simulation ----------------------

qel_parameters <- function(
  # BEGIN generated from the parameter table by scripts/generate
  C, w, capacity, alpha = 1, t0 = 0, sigma = 0, mu = 0
  # END generated from the parameter table
) {
  kinds <- parameter_kinds()
  given <- environment()
  values <- lapply(seq_along(kinds$kind), function(i) {
    k <- kinds$kind[i]
    if (kinds$shape[i] == "scalar") one_number(get(k, envir = given), k) else numbers_of(get(k, envir = given), k)
  })
  structure(setNames(values, kinds$kind), class = "qel_parameters")
}

# The library's parameters: list(values, by_condition, kmax).
library_parameters <- function(parameters) {
  if (inherits(parameters, "qel_fit")) parameters <- fit_parameters(parameters)
  rule <- paste("parameters must be made by qel_parameters(), a named list of them by condition,",
                "or a fit of qel_fit")
  if (inherits(parameters, "qel_parameters"))
    return(list(values = unclass(parameters), by_condition = FALSE, kmax = length(parameters$capacity) - 1))
  if (is.list(parameters) && length(parameters) > 0 && !is.null(names(parameters)) &&
      all(vapply(parameters, inherits, TRUE, "qel_parameters"))) {
    labels <- vapply(names(parameters), condition_label, "", what = "the condition labels of the parameters")
    if (anyDuplicated(labels))
      stop(sprintf("the parameters give condition '%s' twice; give each condition once",
                   labels[anyDuplicated(labels)]), call. = FALSE)
    return(list(values = list(labels = unname(labels), values = lapply(unname(parameters), unclass)),
                by_condition = TRUE, kmax = length(parameters[[1]]$capacity) - 1))
  }
  stop(rule, call. = FALSE)
}

# The trials of a fit's own participant among trials of several (the
# trials as they are when they hold one participant, whatever the label).
# `at` names the fit's argument, `trials_name` the trials'.
own_trials <- function(parameters, trials, what, at = "parameters", trials_name = "trials") {
  if (!inherits(parameters, "qel_fit")) return(trials)
  if (is.character(trials) && length(trials) == 1) trials <- read_trials(trials)
  column <- if (is.data.frame(trials)) which(tolower(names(trials)) == "participant") else integer(0)
  if (!length(column)) return(trials)
  labels <- as.character(trials[[column[1]]])
  who <- unique(labels)
  if (length(who) <= 1) return(trials)
  label <- as.character(parameters$participant_label)
  if (label %in% who) return(trials[labels == label, , drop = FALSE])
  shown <- paste0(paste(utils::head(who, 8), collapse = ", "),
                  if (length(who) > 8) sprintf(", .. (%d in all)", length(who)) else "")
  stop(sprintf("%s: %s is the fit of participant %s, who has no trials in %s (participants %s).", what, at, label,
               trials_name, shown), call. = FALSE)
}

# The warning that trials need parameters the fit did not estimate (alpha
# of a fit without distractors, mu of one without unmasked trials), of
# class "qel_extrapolation_warning".
warn_extrapolation <- function(parameters, t, what) {
  if (!inherits(parameters, "qel_fit") || !parameters$ok) return(invisible())
  note <- tryCatch(.Call(C_qel_not_estimated, library_fit(parameters), t$table), error = function(e) "")
  if (nzchar(note))
    warning(structure(class = c("qel_extrapolation", "qel_extrapolation_warning", "warning", "condition"),
                      list(message = paste0(what, ": ", note), call = NULL)))
  invisible()
}

# The number of positions of trials (0 when their displays cannot tell).
positions_of <- function(frame) {
  column <- which(tolower(names(frame)) == "display")
  if (!length(column) || !nrow(frame)) return(0L)
  as.integer(nchar(as.character(frame[[column[1]]][1])))
}

# Parameters a user gives through the library's checks, named as
# parameters.C (parameters['cue'].C per condition); a fit's are its own.
check_parameters <- function(parameters, p, positions) {
  if (inherits(parameters, "qel_fit")) return(invisible())
  sets <- if (p$by_condition) structure(p$values$values, names = sprintf("parameters['%s']", p$values$labels))
          else list(parameters = p$values)
  for (where in names(sets)) {
    q <- sets[[where]]
    # The scalars first, then the blocks, each kind by its rule in the table.
    kinds <- parameter_kinds()
    for (i in which(kinds$shape == "scalar"))
      checked(paste0(where, ".", kinds$kind[i]), if (kinds$time[i]) "time" else "number", q[[kinds$kind[i]]],
              kinds$sign[i])
    for (i in which(kinds$shape != "scalar"))
      checked(paste0(where, ".", kinds$kind[i]), if (kinds$shape[i] == "per_position") "weights" else "capacity",
              q[[kinds$kind[i]]], positions = positions)
  }
  invisible()
}

# A design: trials whose reported column may be left out.
design_table <- function(trials) {
  if (is.data.frame(trials) && !any(tolower(names(trials)) == "reported")) trials$reported <- ""
  trials_table(trials)
}

log_likelihood <- function(trials, parameters, derivatives = FALSE) {
  derivatives <- truth(derivatives, "derivatives")
  if (inherits(parameters, "qel_fits")) {
    # Each participant's fit on that participant's trials, by participant.
    if (is.character(trials) && length(trials) == 1) trials <- read_trials(trials)
    out <- by_participant(parameters, function(f) log_likelihood(trials, f, derivatives))
    return(if (derivatives) out else unlist(out))
  }
  p <- library_parameters(parameters)
  t <- trials_table(own_trials(parameters, trials, "log_likelihood"))
  check_parameters(parameters, p, positions_of(t$frame))
  r <- tryCatch(.Call(C_qel_log_likelihood, t$table, p$values, p$by_condition, as.integer(p$kmax), derivatives),
                error = function(e) stop(relocated(e, t$frame)))
  if (!derivatives) return(r$value)
  positions <- nchar(as.character(t$frame[[which(tolower(names(t$frame)) == "display")[1]]][1]))
  names <- .Call(C_qel_parameter_names, positions, as.integer(p$kmax),
                 if (p$by_condition) p$values$labels else character(0),
                 if (p$by_condition) condition_kinds() else character(0))
  names(r$gradient) <- names
  dimnames(r$information) <- list(names, names)
  r[c("value", "gradient", "information")]
}

qel_predict <- function(trials, parameters) {
  if (inherits(parameters, "qel_fits")) {
    if (is.character(trials) && length(trials) == 1) trials <- read_trials(trials)
    return(stacked(parameters, function(f) qel_predict(trials, f)))
  }
  p <- library_parameters(parameters)
  trials <- own_trials(parameters, trials, "qel_predict")
  t <- design_table(trials)
  check_parameters(parameters, p, positions_of(t$frame))
  warn_extrapolation(parameters, t, "qel_predict")
  conditions <- any(tolower(names(t$frame)) == "condition")
  if (conditions && !p$by_condition) {
    # One set for every condition, so that each row names its own.
    labels <- unique(as.character(t$frame[[which(tolower(names(t$frame)) == "condition")[1]]]))
    p <- list(values = list(labels = labels, values = rep(list(p$values), length(labels))), by_condition = TRUE,
              kmax = p$kmax)
  }
  r <- tryCatch(.Call(C_qel_predict, t$table, p$values, p$by_condition, as.integer(p$kmax)),
                error = function(e) stop(relocated(e, t$frame)))
  if (is.data.frame(trials) && !any(tolower(names(trials)) == "reported")) {
    # A design without outcomes: nothing observed.
    r$n[] <- 0
    for (name in c("observed_mean", "observed_mean_se")) r[[name]][] <- NaN
    for (name in c("observed_score", "observed_position", "observed_position_se"))
      r[[name]] <- lapply(r[[name]], function(v) rep(NaN, length(v)))
  }
  lists <- c("score", "observed_score", "position", "observed_position", "observed_position_se")
  frame <- data.frame(r[setdiff(names(r), lists)], stringsAsFactors = FALSE)
  if (!conditions) frame$condition <- NULL
  for (name in lists) frame[[name]] <- I(r[[name]])
  frame
}

simulate_trials <- function(design, parameters, seed = 1) {
  seed <- whole(seed, "seed", 0, 2^53)
  if (inherits(parameters, "qel_fits")) {
    # Each fit its own participant's trials, participant i (from 1) with
    # seed + i - 1, under the fit's participant.
    if (is.character(design) && length(design) == 1) design <- read_trials(design)
    frames <- lapply(seq_along(parameters), function(i) {
      frame <- simulate_trials(design, parameters[[i]], seed + i - 1)
      frame$participant <- rep(parameters[[i]]$participant, nrow(frame))
      frame
    })
    out <- do.call(rbind, frames)
    rownames(out) <- NULL
    return(out)
  }
  p <- library_parameters(parameters)
  t <- design_table(own_trials(parameters, design, "simulate_trials", trials_name = "design"))
  check_parameters(parameters, p, positions_of(t$frame))
  warn_extrapolation(parameters, t, "simulate_trials")
  trials_frame(tryCatch(.Call(C_qel_simulate, t$table, p$values, p$by_condition, seed),
                        error = function(e) stop(relocated(e, t$frame))))
}

# One entry per participant, by participant.
by_participant <- function(fits, f) {
  out <- lapply(unclass(fits), f)
  names(out) <- vapply(fits, function(x) as.character(x$participant), "")
  out
}

vcov.qel_fits <- function(object, ...) by_participant(object, vcov)

confint.qel_fits <- function(object, parm, level = 0.95, method = c("default", "wald", "profile"), newdata = NULL,
                             ...) {
  all <- missing(parm)
  method <- match.arg(method)
  by_participant(object, function(f) if (all) confint(f, level = level, method = method, newdata = newdata)
                                     else confint(f, parm, level, method = method, newdata = newdata))
}

# Each participant's rows, participant by participant, the first column
# naming the participant.
stacked <- function(fits, f) {
  rows <- lapply(unclass(fits), function(x) {
    frame <- f(x)
    cbind(data.frame(participant = rep(x$participant, nrow(frame)), stringsAsFactors = FALSE), frame)
  })
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}

predict.qel_fits <- function(object, newdata = NULL, ...)
  stacked(Filter(function(f) f$ok, object), function(f) predict(f, newdata))

simulate.qel_fits <- function(object, nsim = 1, seed = 1, newdata = NULL, ...) {
  stacked(Filter(function(f) f$ok, object), function(f) simulate(f, nsim = nsim, seed = seed, newdata = newdata))
}

# ---- fits saved with what they rest on ------------------------------------------------

# The library's file of fits: text, each double as %.17g so that it reads
# back bit for bit, with each fit's trials_digest and options; the same
# file as Python's qel.save_fits and Octave's qelsavefit write.
save_fits <- function(fits, path) {
  if (inherits(fits, "qel_fit")) fits <- list(fits)
  else if (inherits(fits, "qel_fits")) fits <- unclass(fits)
  else stop("save_fits needs fits of qel_fit (one participant's or several)", call. = FALSE)
  if (!is.character(path) || length(path) != 1 || is.na(path))
    stop("path must be the name of the file to write", call. = FALSE)
  .Call(C_qel_save_fits, lapply(fits, library_fit), path.expand(path))
  invisible(path)
}

# Fits as save_fits (or another host) wrote them: a qel_fit, or qel_fits
# for several. They compare, test and predict as the fits did; they hold no
# trials, so predictions and simulations need the trials given.
load_fits <- function(path) {
  if (!is.character(path) || length(path) != 1 || is.na(path))
    stop("path must be the name of a file of fits", call. = FALSE)
  fits <- lapply(.Call(C_qel_load_fits, path.expand(path)), fit_object, trials = NULL, options = NULL, call = NULL)
  if (length(fits) == 1) return(fits[[1]])
  structure(fits, names = vapply(fits, function(f) as.character(f$participant), ""), class = "qel_fits")
}
