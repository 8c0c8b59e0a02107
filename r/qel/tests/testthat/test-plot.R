# The figure of a fit draws on any device without a warning: one
# participant, several, parameters per condition, a device without Unicode
# text; and refuses colours and participants it cannot use.

test_that("figures draw on raster and vector devices without a warning", {
  trials <- read_trials(example_data("example_experiment.csv"))
  fits <- qel_fit(trials, progress = FALSE)
  study <- read_trials(example_data("two_condition_experiment.csv"))
  by_condition <- qel_fit(study[study$participant %in% c("s01", "s02"), ], per_condition = c("C", "capacity", "t0"),
                          progress = FALSE)
  one <- qel_fit(trials[trials$participant == "P2", ], capacity_model = "one", progress = FALSE)
  draws <- list(function() plot(fits[["P1"]]), function() plot(fits, participants = c("P3", "P1")),
                function() plot(by_condition), function() plot(one),
                function() plot(fits[["P1"]], colors = list("TTTTTT masked" = "#000000")))
  for (device in c("png", "pdf")) {
    for (draw in draws) {
      file <- tempfile(fileext = paste0(".", device))
      if (device == "png") grDevices::png(file, width = 1500, height = 1200, res = 100) else grDevices::pdf(file, 15, 12)
      expect_silent(draw())
      grDevices::dev.off()
      expect_gt(file.size(file), 1000)
    }
  }
  expect_error(plot(fits, participants = "P9"), "participant 'P9' has no fit here", fixed = TRUE)
  expect_error(plot(fits, colors = list("TTTTTT" = "#000000")), "is not a display and mask", fixed = TRUE)
  expect_error(plot(fits, colors = list("TTTTTT masked" = "blue")), "must be an RGB triple", fixed = TRUE)
})
