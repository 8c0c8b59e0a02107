# The five functions against the plug-ins: the same numbers within the last
# unit and the same messages, on the table the Python package is checked
# against (written from the Octave plug-ins).

functions <- list(qelcorepenc = encoding_probability, qelcorepwho = whole_report_probability,
                  qelcoreppar = partial_report_probability, qelcorexrddist = distractor_sets_probability,
                  qelcorexrdpenc = distractor_encoding_probability)
with_derivatives <- c("qelcorepenc", "qelcorepwho", "qelcoreppar")

# The plug-ins' messages about an index's range, as R says them (its
# indices start at 1).
r_message <- function(message) {
  in_r <- c(
    "x must be smaller than the number of display elements." = "x must be at most the number of display elements.",
    "x must be a non-negative number." = "x must be at least 1: R's indices start at 1.",
    "xd must be a non-negative number." = "xd must be at least 1: R's indices start at 1.")
  for (l in c("R", "T", "D")) {
    in_r[sprintf("Every element of %s must not be negative.", l)] <-
      sprintf("Every element of %s must be at least 1: R's indices start at 1.", l)
    in_r[sprintf("Every element of %s must be smaller than the number of display in v.", l)] <-
      sprintf("Every element of %s must be at most the number of display elements in v.", l)
  }
  if (message %in% names(in_r)) in_r[[message]] else message
}

full_hessian <- function(column_major, n) {
  h <- matrix(as.double(unlist(column_major)), n, n)
  h[lower.tri(h)] <- t(h)[lower.tri(h)]
  h
}

test_that("every number of the reference table is the plug-ins'", {
  table <- reference_table("plugin_reference.json")
  for (case in table$good) {
    f <- functions[[case$plugin]]
    args <- reference_arguments(case)
    taus <- as.double(unlist(case$taus))
    n <- length(args$v)
    what <- sprintf("%s n=%d sigma=%g", case$plugin, n, args$sigma_t0)
    p <- do.call(f, c(list(taus), args))
    expect_last_unit(p, vapply(case$outputs[["1"]], function(o) as.double(unlist(o)), 0), paste(what, "P alone"))
    # One call over every duration gives what one call per duration gives.
    for (t in seq_along(taus)) expect_identical(do.call(f, c(list(taus[t]), args)), p[t])
    if (case$plugin %in% with_derivatives) {
      r <- do.call(f, c(list(taus), args, derivatives = TRUE))
      for (t in seq_along(taus)) {
        o <- case$outputs$all[[t]]
        expect_last_unit(r$probability[t], unlist(o[[1]]), paste(what, "probability"))
        expect_last_unit(r$gradient[t, ], unlist(o[[2]]), paste(what, "gradient"))
        expect_last_unit(r$hessian[t, , ], full_hessian(o[[3]], n), paste(what, "Hessian"))
        expect_last_unit(r$gradient_t0[t], unlist(o[[4]]), paste(what, "onset derivative"))
        expect_last_unit(r$hessian_v_t0[t, ], unlist(o[[5]]), paste(what, "rate x onset"))
        expect_last_unit(r$hessian_t0_t0[t], unlist(o[[6]]), paste(what, "second onset derivative"))
      }
      # A single duration: a vector gradient and a symmetric matrix.
      one <- do.call(f, c(list(taus[4]), args, derivatives = TRUE))
      expect_equal(dim(one$hessian), c(n, n))
      expect_true(isSymmetric(one$hessian))
      expect_identical(one$gradient, r$gradient[4, ])
    } else {
      r <- do.call(f, c(list(taus), args, terms = TRUE))
      pairs <- case$plugin == "qelcorexrddist"
      for (t in seq_along(taus)) {
        o <- case$outputs$all[[t]]
        expect_last_unit(r$probability[t], unlist(o[[1]]), paste(what, "probability"))
        expect_last_unit(if (pairs) r$notfull[t, ] else r$notfull[t], unlist(o[[2]]), paste(what, "not filled"))
        expect_last_unit(if (pairs) r$full[t, ] else r$full[t], unlist(o[[3]]), paste(what, "filled"))
      }
    }
  }
})

test_that("every bad call of the reference table gets the plug-ins' message, in R's indices", {
  table <- reference_table("plugin_reference.json")
  for (case in table$bad) {
    f <- functions[[case$plugin]]
    args <- reference_arguments(case)
    if (is.null(case$message)) {
      # Accepted by the plug-in: the same probability here.
      expect_last_unit(do.call(f, args), json_value(case$p), paste(case$plugin, "accepted"))
      next
    }
    if (startsWith(case$message, "libqel")) {
      # The plug-in's words for its core's refusal; R says what is wrong.
      message <- tryCatch({ do.call(f, args); "" }, error = conditionMessage)
      expect_true(sub(" .*", "", message) %in% c("R", "T", "D", "nDenc", "xd"),
                  label = sprintf("%s (%s): %s", case$plugin, case$message, message))
      next
    }
    expect_error(do.call(f, args), r_message(case$message), fixed = TRUE,
                 label = sprintf("%s (%s)", case$plugin, case$message))
  }
})

test_that("the core's refusals are said as the Python package says them, in R's indices", {
  v <- c(0.03, 0.05, 0.02, 0.04, 0.01, 0.06)
  K <- c(0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97)
  cases <- list(
    list(quote(distractor_encoding_probability(40, v, K, 1:2, 1:3, 4:6, 1, 4)),
         "xd is 4; it indexes D, from 1 to 3."),
    list(quote(distractor_encoding_probability(40, v, K, 1:2, 1:3, 4:6, 4, 1)),
         "nDenc is 4, more than the 3 distractors D lists."),
    list(quote(distractor_encoding_probability(40, v, K, 1:2, 1:6, integer(0), 1, 1)),
         "D is empty; the distractors' encoding needs at least one distractor."),
    list(quote(partial_report_probability(40, v, K, 1:4, 1:3, 4:6)),
         "R lists 4 reported elements but T only 3 targets; the reported elements are among the targets."))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("a 0 is refused as an index, and R's indices are the plug-ins' shifted by one", {
  v <- c(0.03, 0.05, 0.02)
  K <- c(0.1, 0.4, 0.8)
  expect_error(encoding_probability(50, v, K, 0), "x must be at least 1: R's indices start at 1.", fixed = TRUE)
  expect_error(encoding_probability(50, v, K, 0.5), "R's indices start at 1", fixed = TRUE)
  expect_error(whole_report_probability(50, v, K, c(0, 2)),
               "Every element of R must be at least 1: R's indices start at 1.", fixed = TRUE)
  expect_error(distractor_encoding_probability(40, rep(0.03, 6), seq(0.1, 0.9, length.out = 7), 1:2, 1:3, 4:6,
                                               1, 0), "xd must be at least 1", fixed = TRUE)
  # Over every set R of a whole report the probabilities add up to 1, the
  # empty report included (integer(0)), and the last element is N.
  sets <- unlist(lapply(0:3, function(k) combn(3, k, simplify = FALSE)), recursive = FALSE)
  total <- sum(vapply(sets, function(R) whole_report_probability(50, v, K, as.integer(R), 5), 0))
  expect_equal(total, 1, tolerance = 1e-12)
  expect_equal(encoding_probability(50, v, K, 3.9), encoding_probability(50, v, K, 3))
})

test_that("exposure durations keep their shape", {
  v <- c(0.03, 0.05, 0.02)
  K <- c(0.1, 0.4, 0.8)
  tau <- matrix(c(10, 20, 30, 40, 50, 60), 2, 3)
  p <- encoding_probability(tau, v, K, 1)
  expect_equal(dim(p), c(2, 3))
  expect_identical(p[2, 3], encoding_probability(60, v, K, 1))
  expect_identical(encoding_probability(numeric(0), v, K, 1), numeric(0))
  expect_error(encoding_probability(numeric(0), v, K, 4), "x must be at most the number of display elements.",
               fixed = TRUE)
})
