# The fields of a fit as R holds them: the library's list of fields names
# each one R carries, a fit has every one of them, and a fit saved and
# loaded gives each back as it was.
test_that("a fit has every field the list names for R and keeps each through a file", {
  fields <- .Call(qel:::C_qel_fit_result_fields)
  carried <- fields$r[nzchar(fields$r)]
  expect_true(all(c("log_likelihood", "free", "options_text", "parameters") %in% carried))
  trials <- read_trials(example_data("example_trials.csv"))
  fit <- suppressWarnings(qel_fit(trials, sigma = 0, progress = FALSE))[[1]]
  expect_true(all(carried %in% names(fit)), info = paste(setdiff(carried, names(fit)), collapse = ", "))
  path <- tempfile(fileext = ".txt")
  on.exit(unlink(path))
  save_fits(fit, path)
  back <- load_fits(path)
  for (name in carried) expect_identical(back[[name]], fit[[name]], info = name)
})
