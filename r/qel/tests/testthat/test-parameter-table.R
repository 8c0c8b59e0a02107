# The package's lists of parameter kinds are the library's table: a kind
# added to the table but not to qel_parameters, qel_fit's options or their
# help pages fails here.

test_that("qel_parameters and qel_fit take every kind of the table, with its default", {
  kinds <- qel:::parameter_kinds()
  args <- formals(qel::qel_parameters)
  expect_setequal(names(args), kinds$kind)
  for (i in seq_along(kinds$kind)) {
    k <- kinds$kind[i]
    if (kinds$required[i]) expect_true(identical(args[[k]], quote(expr = )), info = k)
    else expect_equal(args[[k]], kinds$default[i], info = k)
  }
  expect_true(all(kinds$kind %in% names(formals(qel::qel_fit))))
  p <- qel::qel_parameters(C = 40, w = c(0.5, 0.5), capacity = c(0.5, 0.5))
  expect_identical(names(p), kinds$kind)
})

test_that("the help pages of qel_parameters and qel_fit describe every kind", {
  kinds <- qel:::parameter_kinds()$kind
  db <- tools::Rd_db("qel", lib.loc = dirname(find.package("qel")))
  for (page in c("qel_parameters", "qel_fit")) {
    described <- tools:::.Rd_get_argument_names(db[[paste0(page, ".Rd")]])
    expect_true(all(kinds %in% described), info = paste(page, "lacks", setdiff(kinds, described)))
  }
})

test_that("a scalar of the table that may not be negative is checked by its rule", {
  kinds <- qel:::parameter_kinds()
  for (i in which(kinds$shape == "scalar" & kinds$sign != "any")) {
    args <- list(C = 40, w = c(0.5, 0.5), capacity = c(0.5, 0.5))
    args[[kinds$kind[i]]] <- -1
    design <- data.frame(exposure = 50, masked = TRUE, display = "TT", reported = "")
    expect_error(qel::simulate_trials(design, do.call(qel::qel_parameters, args)),
                 paste0("parameters.", kinds$kind[i], " must not be negative"), fixed = TRUE)
  }
})
