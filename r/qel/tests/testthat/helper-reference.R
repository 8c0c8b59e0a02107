# The reference tables the Python package is checked against (written from
# the Octave plug-ins), read as R values: nested JSON arrays become
# matrices and arrays in their row-major layout, {"complex": [re, im]} a
# complex number, null NULL, and an array holding a null or mixed kinds a
# list (no numeric type).
reference_table <- function(name) {
  path <- test_path("reference", name)
  if (!file.exists(path)) skip(paste("no reference table", path))
  # Python writes NaN and Infinity bare, which JSON has no words for: they
  # are read as marked strings and turned back into numbers.
  text <- paste(readLines(path, warn = FALSE), collapse = "\n")
  text <- gsub("(?<=[\\[,: ])(-?Infinity|NaN)(?=[\\],}\\s])", "\"#\\1\"", text, perl = TRUE)
  jsonlite::fromJSON(text, simplifyVector = FALSE)
}

special_numbers <- c("#NaN" = NaN, "#Infinity" = Inf, "#-Infinity" = -Inf)

json_value <- function(x) {
  if (is.null(x)) return(NULL)
  if (is.list(x) && !is.null(names(x)) && identical(names(x), "complex"))
    return(complex(real = x$complex[[1]], imaginary = x$complex[[2]]))
  if (is.character(x) && length(x) == 1 && x %in% names(special_numbers)) return(special_numbers[[x]])
  if (!is.list(x)) return(x)
  if (length(x) == 0) return(numeric(0))
  items <- lapply(x, json_value)
  if (any(vapply(items, is.null, TRUE))) return(items)
  inner <- lapply(items, function(i) if (is.null(dim(i))) length(i) else dim(i))
  scalars <- all(vapply(items, function(i) is.null(dim(i)) && length(i) == 1 && !is.list(i), TRUE))
  if (scalars) {
    kinds <- unique(vapply(items, typeof, ""))
    if (length(kinds) == 1 || all(kinds %in% c("integer", "double"))) return(unlist(items))
    return(items)
  }
  if (length(unique(inner)) != 1 || any(vapply(items, is.list, TRUE))) return(items)
  # Rows of equal shape: the array with one more leading dimension.
  d <- inner[[1]]
  rows <- lapply(items, function(i) if (is.null(dim(i))) i else aperm(i, rev(seq_along(d))))
  out <- array(unlist(rows), dim = c(rev(d), length(items)))
  aperm(out, rev(seq_along(dim(out))))
}

# The table's arguments, with the index arguments shifted to R's, from 1.
reference_arguments <- function(case) {
  args <- lapply(case$args, json_value)
  for (name in intersect(names(args), c("x", "R", "T", "D", "xd")))
    if (is.numeric(args[[name]])) args[[name]] <- args[[name]] + 1
  args
}

# Equal, or within one unit in the last place of the larger; NaN equals NaN.
expect_last_unit <- function(actual, expected, what) {
  actual <- as.double(actual)
  expected <- as.double(expected)
  expect_equal(length(actual), length(expected), label = what)
  larger <- pmax(abs(actual), abs(expected))
  ulp <- ifelse(larger > 0, 2^(floor(log2(larger)) - 52), 2^-1074)
  same <- !is.na(actual) & !is.na(expected) & actual == expected | is.na(actual) & is.na(expected)
  near <- !is.na(actual) & !is.na(expected) & abs(actual - expected) <= ulp
  bad <- which(!(same | near))
  expect(length(bad) == 0, sprintf("%s: %s against %s", what, paste(actual[bad], collapse = " "),
                                   paste(expected[bad], collapse = " ")))
}

# The shipped example data: copied into the package's inst/extdata, or
# installed with it.
example_data <- function(name) {
  path <- test_path("..", "..", "inst", "extdata", name)
  if (!file.exists(path)) path <- system.file("extdata", name, package = "qel")
  if (!nzchar(path) || !file.exists(path)) skip(paste("no example data", name))
  path
}
