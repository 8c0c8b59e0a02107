# The five probabilities of the race model, one function each, computed by
# the library's probabilities, whose every check and message is the
# plug-ins'. Indices are R's, from 1; they reach the library shifted to the
# plug-ins', from 0, and the messages about an index's range are said in R's
# terms.

# One input as the library receives it: list(kind, rows, columns, values).
# A vector without dimensions is a column for the rates v and a row
# otherwise; a matrix keeps its shape; an array of more dimensions keeps its
# first as rows and the product of the others as columns. Integers are
# numbers; logical, complex, text, lists and NULL reach the library with a
# class it refuses.
plugin_input <- function(value, column = FALSE) {
  d <- dim(value)
  n <- length(value)
  if (is.null(value) || is.list(value) && !is.data.frame(value) && n == 0) {
    rows <- 1; cols <- 1
  } else if (is.null(d)) {
    if (column) { rows <- n; cols <- 1 } else { rows <- 1; cols <- n }
  } else {
    rows <- d[1]; cols <- if (length(d) > 1) prod(d[-1]) else 1
  }
  if (is.factor(value) || is.data.frame(value)) return(list("other", rows, cols, NULL))
  if (is.double(value) || is.integer(value)) return(list("double", rows, cols, as.double(value)))
  if (is.complex(value)) return(list("complex", rows, cols, NULL))
  if (is.logical(value)) return(list("logical", rows, cols, NULL))
  list("other", rows, cols, NULL)
}

# R's index (from 1) as the plug-ins' (from 0): a scalar index is truncated
# toward zero first, as the plug-ins truncate theirs, so that 0.5 is the
# index 0 and refused.
shift_index <- function(value, scalar = FALSE) {
  if (!(is.double(value) || is.integer(value)) || is.factor(value)) return(value)
  shifted <- if (scalar) trunc(value) - 1 else value - 1
  attributes(shifted) <- attributes(value)
  shifted
}

# The plug-ins' messages about an index's range, in R's terms (from 1).
index_message <- function(message) {
  one_based <- "R's indices start at 1."
  message <- sub("^(x|xd) must be a non-negative number\\.$",
                 paste("\\1 must be at least 1:", one_based), message)
  message <- sub("^x must be smaller than the number of display elements\\.$",
                 "x must be at most the number of display elements.", message)
  message <- sub("^Every element of (R|T|D) must not be negative\\.$",
                 paste("Every element of \\1 must be at least 1:", one_based), message)
  message <- sub("^Every element of (R|T|D) must be smaller than the number of display in v\\.$",
                 "Every element of \\1 must be at most the number of display elements in v.", message)
  message
}

# The plug-in's message, or, where its core refused the inputs, what is
# wrong with them, as the library says it (in R's indices, from 1) from the
# lists R, T, D and the numbers nDenc and xd among the inputs as given.
core_refusal <- function(message, given) {
  count <- function(name) if (name %in% names(given)) length(given[[name]]) else -1
  number <- function(name)
    if (name %in% names(given) && length(given[[name]]) == 1 && is.numeric(given[[name]])) as.double(given[[name]])
    else NaN
  said <- .Call(C_qel_core_refusal, message, as.double(c(count("v"), count("R"), count("T"), count("D"))),
                number("nDenc"), number("xd"))
  if (is.null(said)) message else said
}

# Evaluates a plug-in's probability over every exposure duration in tau. `values` are the
# inputs after tau in the plug-in's order; `columns` names those read as a
# column; `given` holds the inputs as the user gave them, for the messages.
# Returns list(outputs, shape): each output a list(rows, columns,
# values) over the durations; shape NULL for a single duration given as a
# plain number, else list(dim(tau)).
call_plugin <- function(plugin, nlhs, tau, values, columns = "v", given = values) {
  first <- plugin_input(tau)
  sweep <- NULL
  if (identical(first[[1]], "double")) {
    sweep <- as.double(tau)
    first <- list("double", 1, 1, 0)
  }
  inputs <- c(list(first), Map(function(name, value) plugin_input(value, name %in% columns),
                               names(values), values))
  # An empty vector of durations still has its other inputs checked.
  probe <- !is.null(sweep) && length(sweep) == 0
  result <- .Call(C_qel_call_plugin, plugin, as.integer(nlhs), inputs, if (probe) 0 else sweep)
  if (!is.null(result$error))
    stop(index_message(core_refusal(result$error, given)), call. = FALSE)
  outputs <- result$outputs
  if (probe) outputs <- lapply(outputs, function(o) list(o[[1]], o[[2]], double(0)))
  calls <- if (probe) 0 else length(sweep)
  list(outputs = outputs, calls = calls,
       shape = if (is.null(dim(tau)) && length(tau) == 1) NULL else list(dim(tau)))
}

# One output over the durations: a number or vector (of the length of tau,
# with its dimensions) for a scalar output; for a vector output a vector
# (one duration) or a matrix with a row per duration; for a matrix output a
# matrix or an array durations x rows x columns.
shaped <- function(output, calls, shape, kind = c("scalar", "vector", "matrix")) {
  kind <- match.arg(kind)
  m <- output[[1]]; n <- output[[2]]; values <- output[[3]]
  single <- is.null(shape)
  if (kind == "scalar") {
    if (!single && length(shape[[1]]) > 1) dim(values) <- shape[[1]]
    return(values)
  }
  size <- m * n
  if (kind == "vector") {
    if (single) return(values)
    return(matrix(values, nrow = calls, ncol = size, byrow = TRUE))
  }
  if (single) return(matrix(values, nrow = m, ncol = n))
  out <- array(values, dim = c(m, n, calls))
  aperm(out, c(3, 1, 2))
}

# The plug-ins fill the upper triangle of the Hessian only.
symmetric <- function(h) {
  if (length(dim(h)) == 2) {
    h[lower.tri(h)] <- t(h)[lower.tri(h)]
    return(h)
  }
  for (t in seq_len(dim(h)[1])) {
    one <- h[t, , , drop = TRUE]
    if (is.null(dim(one))) one <- matrix(one, 1, 1)
    one[lower.tri(one)] <- t(one)[lower.tri(one)]
    h[t, , ] <- one
  }
  h
}

probability <- function(plugin, tau, values, derivatives, given = values) {
  if (!isTRUE(derivatives) && !isFALSE(derivatives)) stop("derivatives must be TRUE or FALSE", call. = FALSE)
  r <- call_plugin(plugin, if (derivatives) 6 else 1, tau, values, given = given)
  p <- shaped(r$outputs[[1]], r$calls, r$shape)
  if (!derivatives) return(p)
  structure(list(
    probability = p,
    gradient = shaped(r$outputs[[2]], r$calls, r$shape, "vector"),
    hessian = symmetric(shaped(r$outputs[[3]], r$calls, r$shape, "matrix")),
    gradient_t0 = shaped(r$outputs[[4]], r$calls, r$shape),
    hessian_v_t0 = shaped(r$outputs[[5]], r$calls, r$shape, "vector"),
    hessian_t0_t0 = shaped(r$outputs[[6]], r$calls, r$shape)),
    class = "qel_derivatives")
}

inference <- function(plugin, tau, values, terms, pairs, given = values) {
  if (!isTRUE(terms) && !isFALSE(terms)) stop("terms must be TRUE or FALSE", call. = FALSE)
  r <- call_plugin(plugin, if (terms) 3 else 1, tau, values, given = given)
  p <- shaped(r$outputs[[1]], r$calls, r$shape)
  if (!terms) return(p)
  kind <- if (pairs) "vector" else "scalar"
  structure(list(probability = p,
                 notfull = shaped(r$outputs[[2]], r$calls, r$shape, kind),
                 full = shaped(r$outputs[[3]], r$calls, r$shape, kind)),
            class = "qel_terms")
}

print.qel_derivatives <- function(x, ...) {
  cat("Probability with its derivatives\n")
  utils::str(unclass(x), give.attr = FALSE, no.list = TRUE)
  invisible(x)
}

print.qel_terms <- function(x, ...) {
  cat("Probability with its two capacity terms\n")
  utils::str(unclass(x), give.attr = FALSE, no.list = TRUE)
  invisible(x)
}

encoding_probability <- function(tau, v, K, x, sigma_t0 = 0, derivatives = FALSE) {
  probability("qelcorepenc", tau,
              list(v = v, K = K, x = shift_index(x, scalar = TRUE), sigma_t0 = sigma_t0), derivatives)
}

whole_report_probability <- function(tau, v, K, R, sigma_t0 = 0, derivatives = FALSE) {
  probability("qelcorepwho", tau, list(v = v, K = K, R = shift_index(R), sigma_t0 = sigma_t0), derivatives)
}

partial_report_probability <- function(tau, v, K, R, T, D, sigma_t0 = 0, derivatives = FALSE) {
  probability("qelcoreppar", tau,
              list(v = v, K = K, R = shift_index(R), T = shift_index(T), D = shift_index(D),
                   sigma_t0 = sigma_t0), derivatives,
              given = list(v = v, K = K, R = R, T = T, D = D, sigma_t0 = sigma_t0))
}

distractor_sets_probability <- function(tau, v, K, R, T, D, nDenc, sigma_t0 = 0, terms = FALSE) {
  inference("qelcorexrddist", tau,
            list(v = v, K = K, R = shift_index(R), T = shift_index(T), D = shift_index(D),
                 sigma_t0 = sigma_t0, nDenc = nDenc), terms, pairs = TRUE,
            given = list(v = v, K = K, R = R, T = T, D = D, sigma_t0 = sigma_t0, nDenc = nDenc))
}

distractor_encoding_probability <- function(tau, v, K, R, T, D, nDenc, xd, sigma_t0 = 0, terms = FALSE) {
  inference("qelcorexrdpenc", tau,
            list(v = v, K = K, R = shift_index(R), T = shift_index(T), D = shift_index(D),
                 sigma_t0 = sigma_t0, nDenc = nDenc, xd = shift_index(xd, scalar = TRUE)),
            terms, pairs = FALSE,
            given = list(v = v, K = K, R = R, T = T, D = D, sigma_t0 = sigma_t0, nDenc = nDenc, xd = xd))
}
