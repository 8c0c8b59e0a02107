# The README's first fit in R and the R guide (docs/r.md) run as written,
# from a folder that looks like the repository's root to them (the example
# data linked, an empty build/), and print what they say they print.

repository_file <- function(...) test_path("..", "..", "..", "..", ...)

code_of <- function(lines) {
  starts <- which(lines == "```r")
  unlist(lapply(starts, function(s) {
    end <- s + which(lines[(s + 1):length(lines)] == "```")[1]
    c(lines[(s + 1):(end - 1)], "")
  }))
}

squeeze <- function(x) gsub("\\s+", " ", trimws(x))

# Runs the code as a session would, top-level values printed, and returns
# the workspace, the lines printed and the folder.
run_in_example_folder <- function(code) {
  force(code)
  root <- dirname(normalizePath(repository_file("README.md")))
  folder <- tempfile("guide")
  dir.create(file.path(folder, "build"), recursive = TRUE)
  file.symlink(file.path(root, "examples"), file.path(folder, "examples"))
  old <- setwd(folder)
  on.exit(setwd(old))
  env <- new.env()
  printed <- capture.output(source(exprs = parse(text = code), local = env, print.eval = TRUE))
  list(env = env, printed = squeeze(printed), folder = folder)
}

test_that("the README's first fit in R runs as written and prints what it shows", {
  if (!file.exists(repository_file("README.md"))) skip("the README is in the repository, not in the package")
  lines <- readLines(repository_file("README.md"), warn = FALSE)
  section <- lines[seq(which(lines == "### In R") + 1, length(lines))]
  section <- section[seq_len(which(startsWith(section, "### "))[1] - 1)]
  run <- run_in_example_folder(code_of(section))
  shown <- squeeze(substring(section[startsWith(section, "    ")], 5))
  expect_gt(length(shown), 2)
  expect_true(all(shown %in% run$printed), info = paste(setdiff(shown, run$printed), collapse = "\n"))
  expect_gt(file.size(file.path(run$folder, "build", "fit_experiment_r.png")), 0)
})

test_that("the R guide's code runs as written", {
  if (!file.exists(repository_file("docs", "r.md"))) skip("the guide is in the repository, not in the package")
  lines <- readLines(repository_file("docs", "r.md"), warn = FALSE)
  expect_gt(length(which(lines == "```r")), 3)
  run <- run_in_example_folder(c(code_of(lines), "r_figure <- file.path(tempdir(), 'fit_example_r.png')"))
  expect_true(any(grepl("P = 0.49312836088", run$printed, fixed = TRUE)))
  # The output shown after the code (the indented lines past the install
  # command), up to the lines left out.
  shown <- squeeze(substring(lines[startsWith(lines, "    ") & !startsWith(lines, "    R CMD")], 5))
  shown <- shown[shown != "..."]
  expect_gt(length(shown), 10)
  expect_true(all(shown %in% run$printed), info = paste(setdiff(shown, run$printed), collapse = "\n"))
  expect_s3_class(run$env$fit, "qel_fits")
  expect_true(file.exists(run$env$r_figure))
  expect_equal(list.files(run$folder), c("build", "examples"))
  expect_length(list.files(file.path(run$folder, "build")), 0)
  shown <- capture.output(print(anova(run$env$onset, run$env$fit)))
  expect_true(any(grepl("^all", shown)))
  expect_true(any(grepl("Null distributions", shown, fixed = TRUE)))
})

test_that("the lab workflow's R code runs as written and prints what its comments say", {
  if (!file.exists(repository_file("docs", "lab-workflow.md"))) skip("the guide is in the repository, not in the package")
  run <- run_in_example_folder(code_of(readLines(repository_file("docs", "lab-workflow.md"), warn = FALSE)))
  expect_equal(run$printed[1:2], c("intrusions distractor_reports repeats", "100 31 78"))
  expect_true("[1] \"participant 1: C = 54.6 elements/s\"" %in% run$printed)
  written <- read_trials(file.path(run$folder, "build", "lab_trials.csv"))
  expect_equal(nrow(written), 1320)
  expect_true(all(c("session", "block", "trial", "rt") %in% names(written)))
})
