# print and summary show the fitting library's rows: estimates rounded to
# their standard error's second significant digit and one note per
# parameter, the same texts as the Octave and Python summaries of the same
# saved fits (P1: a free capacity, sigma fixed, mu not estimated; P2: the
# capacity model mean).

test_that("a saved fit prints the same rounded values and notes as in every host", {
  path <- test_path("reference", "summary_cases.txt")
  if (!file.exists(path)) skip("no saved fits of the summary cases")
  fits <- suppressWarnings(load_fits(path))
  # name, then P1's estimate, standard error and note, then P2's.
  rows <- rbind(
    c("C", "49.7", "4.5", "", "25.6", "2.0", ""),                              # free
    c("w1", "0.267", "0.023", "", "0.151", "0.018", ""),
    c("pK0", "0", "", "at bound", "0", "", "derived"),                         # at bound; of the mean
    c("pK4", "0.41", "0.11", "", "0.70", "0.28", "derived"),
    c("sigma", "0", "", "fixed", "0", "", "fixed"),                            # fixed
    c("mu", "0", "", "not estimated", "0", "", "not estimated"),               # all trials masked
    c("meanK", "3.33", "0.19", "derived", "4.30", "0.28", ""))                 # derived; estimated
  for (i in 1:2) {
    table <- summary(fits[[i]])$table
    printed <- capture.output(print(fits[[i]]))
    for (r in seq_len(nrow(rows))) {
      expected <- rows[r, 3 * i + (-1:1)]
      expect_identical(unname(unlist(table[rows[r, 1], ])), unname(expected), info = rows[r, 1])
      line <- printed[startsWith(printed, paste0(rows[r, 1], " "))]
      expect_identical(strsplit(trimws(line), "\\s{2,}")[[1]], c(rows[r, 1], expected[nzchar(expected)]),
                       info = rows[r, 1])
    }
  }
  expect_identical(qel:::rounded(c(0.5208, 4567.8, 3.14159), c(0.0999, 123.4, NaN)),
                   c("0.52 \u00b1 0.10", "4570 \u00b1 120", "3.142"))
})
