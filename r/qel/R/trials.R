# Trials of a report experiment as a data.frame, and back. Every check of
# the values is the fitting library's, the same as for a file; for a
# data.frame its messages name the row and the column.

# Participant labels as integers when every one is a canonical integer
# ("7", not "007"), so that 7 in a file compares equal to 7 in R.
canonical_integers <- function(labels) {
  if (length(labels) > 0 && all(grepl("^(0|-?[1-9][0-9]{0,8})$", labels))) as.integer(labels) else labels
}

trials_frame <- function(columns) {
  columns$participant <- canonical_integers(columns$participant)
  as.data.frame(columns, stringsAsFactors = FALSE, check.names = FALSE, optional = TRUE)
}

# One column's values as the CSV format writes them.
column_text <- function(values, name) {
  if (is.factor(values)) values <- as.character(values)
  if (is.list(values)) {
    # A reported column of position vectors: "1 4 6".
    return(vapply(values, function(v) if (length(v) == 0 || all(is.na(v))) "" else
      paste(format(v, scientific = FALSE, trim = TRUE), collapse = " "), ""))
  }
  out <- as.character(values)
  out[is.na(values)] <- ""
  out
}

# A data.frame column as the fitting library reads a table's column:
# numbers for doubles and logicals, text for the others. An exposure that
# is a duration (difftime) is converted by its units to ms, to the
# nanosecond, as pandas holds durations.
table_column <- function(name, values) {
  if (inherits(values, "difftime") && tolower(name) == "exposure")
    return(list(name, NULL, round(as.double(values, units = "secs") * 1e9) / 1e6))
  if (is.logical(values) || is.double(values) && !inherits(values, c("Date", "POSIXt")))
    return(list(name, NULL, as.double(values)))
  list(name, column_text(values, tolower(name)), NULL)
}

# The library's table of a data.frame of trials (a file name is read).
trials_table <- function(trials, what = "trials") {
  if (is.character(trials) && length(trials) == 1) trials <- read_trials(trials)
  if (!is.data.frame(trials))
    stop(what, " must be a data.frame of trials or the name of a CSV file", call. = FALSE)
  names <- names(trials)
  table <- Map(table_column, names, trials)
  names(table) <- NULL
  list(table = table, frame = trials)
}

# The trials of a table, checked; messages name the row and the column.
check_table <- function(trials) {
  t <- trials_table(trials)
  columns <- tryCatch(.Call(C_qel_check_trials, t$table), error = function(e) stop(relocated(e, t$frame)))
  trials_frame(columns)
}

# "trials:12:3: what" as "trials row 11, column 'display': what".
located <- function(error, frame) {
  message <- conditionMessage(error)
  parts <- regmatches(message, regexec("^trials:([0-9]+):([0-9]+): (.*)$", message))[[1]]
  if (length(parts) == 0) return(message)
  line <- as.integer(parts[2]); field <- as.integer(parts[3])
  where <- if (line == 1) "trials" else paste0("trials row ", rownames(frame)[line - 1])
  if (field >= 1 && field <= ncol(frame)) where <- paste0(where, ", column '", names(frame)[field], "'")
  paste0(where, ": ", parts[4])
}

# The library's error with its message in R's rows and columns, its class
# (the kind of the refusal: qel_data_error, qel_value_error, ...) kept.
relocated <- function(error, frame) {
  error$message <- located(error, frame)
  error$call <- NULL
  error
}

read_options <- function(columns, masked_words, unmasked_words, exposure_unit, refresh_rate) {
  if (!is.null(columns) && (!is.character(columns) || is.null(names(columns)) || any(names(columns) == "")))
    stop("columns must be a named character vector from the model's column names to the file's, ",
         "for example c(participant = \"subject\")", call. = FALSE)
  for (words in list(masked_words, unmasked_words))
    if (!is.null(words) && !is.character(words)) stop("masked_words and unmasked_words must be words (character)", call. = FALSE)
  if (!is.character(exposure_unit) || length(exposure_unit) != 1)
    stop("exposure_unit must be \"ms\" or \"frames\"", call. = FALSE)
  if (!is.null(refresh_rate) && (!is.numeric(refresh_rate) || length(refresh_rate) != 1))
    stop("refresh_rate must be a number (Hz)", call. = FALSE)
  list(columns = columns, masked_words = masked_words, unmasked_words = unmasked_words,
       exposure_unit = exposure_unit, refresh_rate = if (is.null(refresh_rate)) NULL else as.double(refresh_rate))
}

read_trials <- function(path, columns = NULL, masked_words = NULL, unmasked_words = NULL,
                        exposure_unit = "ms", refresh_rate = NULL) {
  options <- read_options(columns, masked_words, unmasked_words, exposure_unit, refresh_rate)
  if (is.data.frame(path)) {
    if (!is.null(columns) || !is.null(masked_words) || !is.null(unmasked_words) ||
        !identical(exposure_unit, "ms") || !is.null(refresh_rate))
      stop("The reader's options apply to a CSV file; trials in a data.frame are given in the model's columns.",
           call. = FALSE)
    return(check_table(path))
  }
  if (!is.character(path) || length(path) != 1)
    stop("path must be the name of a CSV file of trials, or a data.frame of them", call. = FALSE)
  trials_frame(.Call(C_qel_read_trials_csv, path.expand(path), options))
}

write_trials <- function(trials, path) {
  if (!is.character(path) || length(path) != 1) stop("path must be the name of the file to write", call. = FALSE)
  t <- trials_table(trials)
  tryCatch(.Call(C_qel_write_trials_csv, t$table, path.expand(path)),
           error = function(e) stop(relocated(e, t$frame)))
  invisible(path)
}
