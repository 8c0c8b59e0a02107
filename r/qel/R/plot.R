plot.qel_fit <- function(x, ...) invisible(x)
plot.qel_fits <- function(x, ...) invisible(x)
