# The README's R section runs as written, from the repository's root, and
# prints what it says it prints.

test_that("the README's R code runs as written", {
  readme <- test_path("..", "..", "..", "..", "README.md")
  if (!file.exists(readme)) skip("the README is in the repository, not in the package")
  root <- dirname(normalizePath(readme))
  lines <- readLines(readme, warn = FALSE)
  section <- lines[seq(which(lines == "## R"), length(lines))]
  section <- section[seq_len(which(startsWith(section[-1], "## "))[1])]
  starts <- which(section == "```r")
  code <- unlist(lapply(starts, function(s) {
    end <- s + which(section[(s + 1):length(section)] == "```")[1]
    c(section[(s + 1):(end - 1)], "")
  }))
  expect_gt(length(starts), 3)
  # Figures go to a temporary folder, not into the repository.
  env <- new.env()
  folder <- tempfile("readme")
  dir.create(folder)
  env$png <- function(filename, ...) grDevices::png(file.path(folder, basename(filename)), ...)
  old <- setwd(root)
  on.exit(setwd(old))
  output <- capture.output(eval(parse(text = code), envir = env))
  output <- c(output, capture.output(print(eval(quote(sprintf("P = %.11f", r$probability)), env))))
  expect_true(any(grepl("P = 0.49312836088", output, fixed = TRUE)))
  expect_s3_class(env$fit, "qel_fits")
  expect_true(file.exists(file.path(folder, "fit_example_r.png")))
  shown <- capture.output(print(anova(env$onset, env$fit)))
  expect_true(any(grepl("^all", shown)))
  expect_true(any(grepl("Null distributions", shown, fixed = TRUE)))
})
