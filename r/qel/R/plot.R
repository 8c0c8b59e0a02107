# The figure of a fit against its data with R's own graphics, the panels
# the other hosts draw: one row per participant under a header with the
# estimates (the mean score over exposure duration per display condition,
# the accuracy by position per display condition with the weights, the
# fitted capacity distribution), over a key that explains every mark. Every
# number drawn comes from the fitting library's predictions and observed
# summaries. Drawn on the current device: the screen, png(), pdf(), svg().
#
# Each display type (layout and mask) has a colour fixed by its name, so
# the same display looks the same in every figure and every host; each
# experimental condition its line type, marker and bar shade.

curve_steps <- 80  # steps along each predicted line, from 0 to the longest exposure
# Eight colours that stay apart for colour-blind readers and in print; a
# display type's name hashes to one of them.
palette_rgb <- list(c(86, 180, 233), c(0, 158, 115), c(0, 114, 178), c(213, 94, 0), c(204, 121, 167),
                    c(230, 159, 0), c(120, 120, 120), c(0, 0, 0))
condition_lines <- c(1, 2, 3, 4)         # solid, dashed, dotted, dot-dash
condition_markers <- c(21, 22, 24, 25, 23)  # circle, square, triangles, diamond (filled)
condition_shades <- c(0, 0.55, 0.8, 0.3)
capacity_faces <- list(c(0.55, 0.65, 0.8), c(0.86, 0.89, 0.95), c(0.3, 0.4, 0.6), c(1, 1, 1))
capacity_edge <- grDevices::rgb(0.2, 0.3, 0.5)
at_zero <- 1e-4  # a capacity probability below this ran to its bound
em_space <- "\u2003"
key_notes <- c(paste0("Points and bars: observed, with error bars of one standard error.", em_space,
                      "Lines and diamonds: predicted by the fitted model."),
               paste0("Dotted line: the mean onset of processing t\u2080.", em_space,
                      "Capacity: the fitted P(K = k), with error bars of one standard error."))

# Devices without Unicode text (pdf(), postscript()) get the letters' names
# (cairo_pdf(), svg(), png() and the screen draw them).
unicode_words <- c("\u2080" = "0", "\u03c3" = "sigma", "\u03bc" = "mu", "\u03b1" = "alpha",
                   "\u00b1" = "+/-", "\u2003" = "  ")
device_text <- function(x) {
  if (!names(grDevices::dev.cur()) %in% c("pdf", "postscript", "xfig", "pictex")) return(x)
  for (u in names(unicode_words)) x <- gsub(u, unicode_words[[u]], x, fixed = TRUE)
  x
}

# A display condition in the experiment's words.
condition_words <- function(display, masked) {
  plural <- function(n, noun) paste0(n, " ", noun, if (n == 1) "" else "s")
  chars <- strsplit(display, "")[[1]]
  targets <- sum(chars == "T"); distractors <- sum(chars == "D")
  label <- if (distractors == 0) paste0("whole report, ", plural(targets, "target"))
           else paste0("partial report, ", plural(targets, "target"), " + ", plural(distractors, "distractor"))
  paste0(label, ", ", if (masked) "masked" else "unmasked")
}

type_name <- function(display, masked) paste(display, if (masked) "masked" else "unmasked")

name_hash <- function(name) {
  h <- 0
  for (byte in as.integer(charToRaw(enc2utf8(name)))) h <- (h * 33 + byte) %% 1000003
  h %% length(palette_rgb)
}

# The colour of each display type (an RGB triple in [0, 1]), fixed by its
# name; two types of one figure that meet on one colour: the later by name
# takes the next free one. `colors` gives colours of one's own by type.
display_type_colors <- function(types, colors = NULL) {
  types <- unique(types)
  palette <- lapply(palette_rgb, function(c) c / 255)
  result <- list()
  for (name in intersect(names(colors), types)) result[[name]] <- own_colour(colors[[name]], name)
  taken <- vapply(palette, function(p) any(vapply(result, function(r) isTRUE(all.equal(r, p)), TRUE)), TRUE)
  for (name in sort(setdiff(types, names(result)), method = "radix")) {
    slot <- name_hash(name) + 1
    if (all(taken)) taken[] <- FALSE
    while (taken[slot]) slot <- slot %% length(palette) + 1
    taken[slot] <- TRUE
    result[[name]] <- palette[[slot]]
  }
  result[types]
}

own_colour <- function(colour, name) {
  if (is.character(colour) && length(colour) == 1 && grepl("^#[0-9a-fA-F]{6}$", colour))
    return(as.vector(grDevices::col2rgb(colour)) / 255)
  if (is.numeric(colour) && length(colour) == 3 && all(colour >= 0 & colour <= 1)) return(as.double(colour))
  stop(sprintf("colors: the colour of '%s' must be an RGB triple in [0, 1] or '#rrggbb'", name), call. = FALSE)
}

colour_of <- function(rgb) grDevices::rgb(rgb[1], rgb[2], rgb[3])

# "54.6 +- 6.8": the value beside its standard error as the fitting library
# rounds them (to the decimal place of the error's second significant
# digit; the value alone, to four significant digits, without one).
rounded <- function(value, se) .Call(C_qel_rounded, as.double(value), as.double(se))

nice_ticks <- function(low, high) {
  span <- max(high - low, 1e-9)
  step <- 10^floor(log10(span / 6))
  step <- step * c(1, 2, 5, 10)[which(span / (step * c(1, 2, 5, 10)) <= 6)[1]]
  (ceiling(low / step - 1e-9):floor(high / step + 1e-9)) * step + 0
}

# The display conditions of a prediction table: list(key, rows) in order
# of first appearance, each with its rows by exposure.
display_groups <- function(table) {
  condition <- if ("condition" %in% names(table)) table$condition else rep(NA_character_, nrow(table))
  keys <- unique(data.frame(condition = condition, display = table$display, masked = table$masked,
                            stringsAsFactors = FALSE))
  lapply(seq_len(nrow(keys)), function(i) {
    k <- keys[i, ]
    mine <- table$display == k$display & table$masked == k$masked &
      (is.na(k$condition) | condition %in% k$condition)
    rows <- table[mine, , drop = FALSE]
    list(key = k, rows = rows[order(rows$exposure), , drop = FALSE])
  })
}

key_id <- function(k) paste(k$condition, k$display, k$masked)

# How a display condition is drawn: its type's colour, its experimental
# condition's line, marker and shade.
style_of <- function(k, colours, conditions) {
  rgb <- colours[[type_name(k$display, k$masked)]]
  c <- if (is.na(k$condition)) 1 else match(k$condition, conditions)
  shade <- condition_shades[(c - 1) %% length(condition_shades) + 1]
  list(colour = colour_of(rgb), face = colour_of(rgb + shade * (1 - rgb)),
       line = condition_lines[(c - 1) %% length(condition_lines) + 1],
       marker = condition_markers[(c - 1) %% length(condition_markers) + 1])
}

key_labels <- function(keys) {
  words <- vapply(keys, function(k) condition_words(k$display, k$masked), "")
  vapply(seq_along(keys), function(i) {
    k <- keys[[i]]
    alike <- any(words == words[i] & vapply(keys, function(o) o$display != k$display, TRUE))
    label <- if (alike) paste0(words[i], " (", k$display, ")") else words[i]
    if (is.na(k$condition)) label else paste0(label, ", ", k$condition)
  }, "")
}

per_condition <- function(fit, kind) kind %in% fit$per_condition && length(fit$conditions) > 1

# The plain parameters `columns` of every condition, one row each, when
# they are fitted per condition; the fit's one row otherwise.
fit_values <- function(fit, columns) {
  kind <- switch(columns[1], w1 = "w", pK0 = "capacity", columns[1])
  names <- names(fit$estimate)
  flat <- function(label) vapply(columns, function(n) {
    own <- paste0(n, "[", label, "]")
    if (own %in% names) own else n
  }, "")
  if (per_condition(fit, kind)) {
    rows <- lapply(fit$conditions, flat)
    by_row <- function(values) matrix(unlist(lapply(rows, function(r) unname(values[r]))), nrow = length(rows),
                                      byrow = TRUE)
    return(list(values = by_row(fit$estimate), se = by_row(fit$standard_error), names = fit$conditions))
  }
  r <- if (length(fit$conditions)) flat(fit$conditions[1]) else columns
  list(values = matrix(unname(fit$estimate[r]), 1), se = matrix(unname(fit$standard_error[r]), 1),
       names = character(0))
}

fit_header <- function(fit) {
  estimate <- function(name) {
    v <- fit_values(fit, name)
    if (!length(v$names)) return(rounded(v$values[1, 1], v$se[1, 1]))
    paste(vapply(seq_along(v$names), function(i) paste0(rounded(v$values[i, 1], v$se[i, 1]), " (", v$names[i], ")"),
                 ""), collapse = ", ")
  }
  parts <- c(paste0("C = ", estimate("C"), " elements/s"), paste0("t\u2080 = ", estimate("t0"), " ms"),
             paste0("\u03c3 = ", estimate("sigma"), " ms"))
  if (!all(fit$trials$masked)) parts <- c(parts, paste0("\u03bc = ", estimate("mu"), " ms"))
  if (any(grepl("D", fit$trials$display))) parts <- c(parts, paste0("\u03b1 = ", estimate("alpha")))
  paste0("Participant ", fit$participant, ":", em_space, paste(parts, collapse = paste0(",", em_space)))
}

# Predictions at the exposures of the lines, for the display conditions of
# `table`.
fit_curve <- function(fit, table, exposures) {
  if (is.null(exposures)) exposures <- seq(0, max(table$exposure), length.out = curve_steps + 1)
  exposures <- sort(as.double(exposures))
  cells <- unique(table[, intersect(c("condition", "display", "masked"), names(table)), drop = FALSE])
  design <- cells[rep(seq_len(nrow(cells)), each = length(exposures)), , drop = FALSE]
  design$exposure <- rep(exposures, nrow(cells))
  rownames(design) <- NULL
  qel_predict(design, fit)
}

error_bars <- function(x, y, e, colour, cap = 0, low = -Inf, high = Inf, lwd = 1.5) {
  ok <- is.finite(y) & is.finite(e)
  if (!any(ok)) return(invisible())
  lo <- pmax(y[ok] - e[ok], low); hi <- pmin(y[ok] + e[ok], high)
  graphics::segments(x[ok], lo, x[ok], hi, col = colour, lwd = lwd)
  if (cap > 0) {
    graphics::segments(x[ok] - cap / 2, lo, x[ok] + cap / 2, lo, col = colour, lwd = lwd)
    graphics::segments(x[ok] - cap / 2, hi, x[ok] + cap / 2, hi, col = colour, lwd = lwd)
  }
}

panel_frame <- function(xlim, ylim, xticks, yticks, xlab, ylab, title) {
  graphics::plot.new()
  graphics::plot.window(xlim, ylim, xaxs = "i", yaxs = "i")
  graphics::abline(h = yticks, v = xticks, col = "grey92", lwd = 1)
  graphics::axis(1, at = xticks, labels = format(xticks, trim = TRUE), las = 1, tcl = 0.3, mgp = c(3, 0.4, 0))
  graphics::axis(2, at = yticks, labels = format(yticks, trim = TRUE), las = 1, tcl = 0.3, mgp = c(3, 0.5, 0))
  graphics::title(main = device_text(title), font.main = 2, cex.main = 1.15, line = 0.6)
  graphics::title(xlab = xlab, ylab = ylab, cex.lab = 1.1)
}

draw_score <- function(fit, table, curve, colours, conditions) {
  groups <- display_groups(table)
  curves <- display_groups(curve)
  names(curves) <- vapply(curves, function(g) key_id(g$key), "")
  top <- 0
  for (g in groups) {
    line <- curves[[key_id(g$key)]]$rows
    seen <- g$rows[g$rows$n > 0, , drop = FALSE]
    top <- max(top, line$mean_score, seen$observed_mean + pmax(seen$observed_mean_se, 0, na.rm = TRUE))
  }
  t0 <- fit_values(fit, "t0")
  onsets <- t0$values[, 1][is.finite(t0$values[, 1])]
  left <- min(0, table$exposure, curve$exposure, onsets)
  right <- max(table$exposure, curve$exposure)
  ymax <- max(1, ceiling(top * 1.08 * 2) / 2)
  margin <- 0.03 * (right - left)
  panel_frame(c(left - margin, right + margin), c(0, ymax), nice_ticks(left, right), nice_ticks(0, ymax),
              "Exposure duration (ms)", "Targets reported per trial (mean)", "Mean score by exposure duration")
  for (g in groups) {
    s <- style_of(g$key, colours, conditions)
    line <- curves[[key_id(g$key)]]$rows
    graphics::lines(line$exposure, line$mean_score, col = s$colour, lty = s$line, lwd = 2)
    seen <- g$rows[g$rows$n > 0, , drop = FALSE]
    error_bars(seen$exposure, seen$observed_mean, seen$observed_mean_se, s$colour)
    graphics::points(seen$exposure, seen$observed_mean, pch = s$marker, col = s$colour, bg = s$face, cex = 1.4)
  }
  for (i in seq_along(onsets)) {
    graphics::segments(onsets[i], 0, onsets[i], ymax, lty = 3, lwd = 1.5)
    name <- sprintf("t\u2080 = %.1f ms%s", onsets[i], if (i <= length(t0$names)) paste0(" (", t0$names[i], ")") else "")
    graphics::text(onsets[i] + 0.015 * (right - left), (0.94 - 0.07 * (i - 1)) * ymax, device_text(name), adj = c(0, 0.5),
                   cex = 0.9)
  }
  graphics::box()
}

# Observed accuracy, its standard error and the predicted accuracy at
# every position over the exposures of one display condition, weighted by
# their numbers of trials.
position_summary <- function(rows) {
  target <- strsplit(rows$display[1], "")[[1]] == "T"
  n <- rows$n
  weights <- if (sum(n) > 0) n else rep(1, length(n))
  predicted <- colSums(weights * do.call(rbind, rows$position)) / sum(weights)
  observed <- se <- rep(NaN, length(target))
  seen <- n > 0
  if (any(seen)) {
    m <- n[seen]
    observed <- colSums(m * do.call(rbind, rows$observed_position[seen])) / sum(m)
    se <- sqrt(colSums(m^2 * do.call(rbind, rows$observed_position_se[seen])^2)) / sum(m)
  }
  observed[!target] <- NaN; se[!target] <- NaN; predicted[!target] <- NaN
  list(observed = observed, se = se, predicted = predicted)
}

draw_positions <- function(fit, table, colours, conditions) {
  groups <- display_groups(table)
  positions <- nchar(table$display[1])
  summaries <- lapply(groups, function(g) position_summary(g$rows))
  shown <- t(vapply(summaries, function(s) is.finite(s$predicted), logical(positions)))
  if (positions == 1) shown <- matrix(shown, ncol = 1)
  width <- 0.8 / max(1, max(colSums(shown)))
  types <- unique(vapply(groups, function(g) type_name(g$key$display, g$key$masked), ""))
  order <- order(match(vapply(groups, function(g) type_name(g$key$display, g$key$masked), ""), types),
                 seq_along(groups))
  x <- matrix(NaN, length(groups), positions)
  for (p in seq_len(positions)) {
    here <- order[shown[order, p]]
    for (j in seq_along(here)) x[here[j], p] <- p + width * (j - (length(here) + 1) / 2)
  }
  w <- fit_values(fit, paste0("w", seq_len(positions)))
  ylim <- c(0, 1.12 + 0.06 * (nrow(w$values) - 1))
  title <- if (per_condition(fit, "w"))
    paste0("Accuracy by position (weights: ", paste(fit$conditions, collapse = ", "), ", top down)")
  else "Accuracy by position (numbers: weights)"
  panel_frame(c(0.5, positions + 0.5), ylim, seq_len(positions), seq(0, 1, 0.2), "Display position",
              "Proportion of targets reported", title)
  for (i in seq_along(groups)) {
    s <- style_of(groups[[i]]$key, colours, conditions)
    keep <- shown[i, ]
    v <- lapply(summaries[[i]], function(values) values[keep])
    xs <- x[i, keep]
    observed <- ifelse(is.finite(v$observed), v$observed, 0)
    graphics::rect(xs - 0.46 * width, 0, xs + 0.46 * width, observed, col = s$face,
                   border = if (s$face != s$colour) s$colour else NA, lwd = 0.8)
    error_bars(xs, v$observed, v$se, "black")
    graphics::points(xs, v$predicted, pch = 23, col = "black", bg = "white", cex = 1.2, lwd = 1.5)
  }
  for (r in seq_len(nrow(w$values)))
    graphics::text(seq_len(positions), 1.06 + 0.06 * (nrow(w$values) - r), sprintf("%.2f", w$values[r, ]), cex = 0.8)
  graphics::box()
}

capacity_title <- function(fit) {
  if (fit$capacity_model == "one")
    return(sprintf("One capacity K = %d (within the cut: %s)", fit$capacity_K, paste(fit$capacity_K_set, collapse = " ")))
  means <- fit$mean_capacity
  if (length(means) > 1) return("Capacity of each condition")
  if (fit$capacity_model == "mean")
    return(if (is.finite(fit$mean_capacity_se[1])) sprintf("Mean capacity %s elements", rounded(means[1], fit$mean_capacity_se[1]))
           else sprintf("Mean capacity %.2f elements, at its bound", means[1]))
  sprintf("Capacity, mean %s elements", rounded(means[1], fit$mean_capacity_se[1]))
}

# P(K = k) as bars with one-standard-error bars ending at 0 and 1; entries
# at their bound labelled "at 0"; one row per experimental condition when
# the capacity is fitted per condition, their bars side by side.
draw_capacity <- function(fit) {
  kmax <- length(fit$parameters$capacity) - 1
  v <- fit_values(fit, paste0("pK", 0:kmax))
  p <- v$values; se <- v$se
  rows <- nrow(p); k <- 0:kmax
  width <- 0.7 / rows
  top <- max(0.1, min(p + ifelse(is.finite(se), pmax(se, 0), 0), 1), na.rm = TRUE)
  top <- max(0.1, apply(pmin(p + ifelse(is.finite(se), pmax(se, 0), 0), 1), 1, max, na.rm = TRUE))
  ylim <- c(0, min(1.05, 1.15 * top))
  panel_frame(c(-0.6, kmax + 0.6), ylim, k, nice_ticks(0, ylim[2]), "Capacity of the store, k (elements)",
              "P(K = k)", capacity_title(fit))
  for (r in seq_len(rows)) {
    x <- k + width * (r - (rows + 1) / 2)
    face <- capacity_faces[[(r - 1) %% length(capacity_faces) + 1]]
    graphics::rect(x - 0.475 * width, 0, x + 0.475 * width, p[r, ], col = colour_of(face), border = capacity_edge,
                   lwd = 0.8)
    error_bars(x, p[r, ], se[r, ], "black", cap = 0.25 / rows, low = 0, high = 1)
    zero <- which(p[r, ] < at_zero)
    if (length(zero)) graphics::text(x[zero], 0.11 * top, "at 0", cex = 0.8, srt = if (rows > 1) 90 else 0)
  }
  if (rows > 1)
    graphics::legend("topright", legend = v$names, fill = vapply(capacity_faces[(seq_len(rows) - 1) %% 4 + 1], colour_of, ""),
                     border = capacity_edge, bty = "n", cex = 0.8)
  graphics::box()
}

draw_key <- function(keys, colours, conditions) {
  graphics::par(mar = c(0, 0, 0, 0))
  graphics::plot.new()
  graphics::plot.window(c(0, 1), c(0, 1), xaxs = "i", yaxs = "i")
  labels <- key_labels(keys)
  lines <- ceiling(length(labels) / 2) + 2
  y <- function(row) 1 - (row - 0.5) / lines
  for (i in seq_along(keys)) {
    s <- style_of(keys[[i]], colours, conditions)
    row <- (i - 1) %/% 2 + 1
    x <- 0.03 + ((i - 1) %% 2) * 0.48
    h <- 0.3 / lines
    graphics::rect(x, y(row) - h, x + 0.018, y(row) + h, col = s$face, border = if (s$face != s$colour) s$colour else NA)
    graphics::segments(x + 0.03, y(row), x + 0.07, y(row), col = s$colour, lty = s$line, lwd = 2)
    graphics::points(x + 0.05, y(row), pch = s$marker, col = s$colour, bg = s$face, cex = 1.4)
    graphics::text(x + 0.08, y(row), labels[i], adj = c(0, 0.5), cex = 1)
  }
  for (i in seq_along(key_notes))
    graphics::text(0.03, y(lines - 2 + i), device_text(key_notes[i]), adj = c(0, 0.5), cex = 0.9)
}

plot.qel_fits <- function(x, participants = NULL, exposures = NULL, colors = NULL, ...) {
  fits <- unclass(x)
  if (!is.null(participants)) {
    known <- vapply(fits, function(f) as.character(f$participant), "")
    unknown <- setdiff(as.character(participants), known)
    if (length(unknown)) stop(sprintf("plot: participant '%s' has no fit here", unknown[1]), call. = FALSE)
    fits <- fits[match(as.character(participants), known)]
  }
  for (f in fits)
    if (!f$ok) warning(sprintf("the fit of participant %s failed (%s); left out", f$participant, f$message), call. = FALSE)
  fits <- Filter(function(f) f$ok, fits)
  if (!length(fits)) stop("no participant to draw", call. = FALSE)
  if (!is.null(colors) && (!is.list(colors) && !is.character(colors) || is.null(names(colors))))
    stop("colors must be a named list of colours by display type, as list(\"TDTDTD masked\" = \"#0072b2\")", call. = FALSE)
  for (name in names(colors))
    if (!grepl("^[TD.]+ (masked|unmasked)$", name))
      stop(sprintf("colors: '%s' is not a display and mask such as 'TDTDTD masked'", name), call. = FALSE)
  tables <- lapply(fits, predict)
  every <- do.call(rbind, lapply(tables, function(t) t[, intersect(c("condition", "display", "masked"), names(t)), drop = FALSE]))
  keys <- list()
  for (t in tables) for (g in display_groups(t))
    if (!key_id(g$key) %in% vapply(keys, key_id, "")) keys[[length(keys) + 1]] <- g$key
  conditions <- unique(unlist(lapply(fits, function(f) f$conditions)))
  colours <- display_type_colors(mapply(type_name, every$display, every$masked), colors)

  rows <- length(fits)
  key_lines <- ceiling(length(keys) / 2) + 2
  m <- matrix(0, 2 * rows + 1, 3)
  for (r in seq_len(rows)) {
    m[2 * r - 1, ] <- 4 * (r - 1) + 1
    m[2 * r, ] <- 4 * (r - 1) + 2:4
  }
  m[2 * rows + 1, ] <- 4 * rows + 1
  old <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(old))
  graphics::layout(m, heights = c(rep(c(0.4, 3.6), rows), 0.32 * key_lines))
  for (r in seq_len(rows)) {
    f <- fits[[r]]
    graphics::par(mar = c(0, 0.5, 0, 0))
    graphics::plot.new()
    graphics::text(0, 0.5, device_text(fit_header(f)), adj = c(0, 0.5), font = 2, cex = 1.1, xpd = NA)
    graphics::par(mar = c(3.8, 4.8, 2.2, 1.2), mgp = c(2.5, 0.5, 0))
    draw_score(f, tables[[r]], fit_curve(f, tables[[r]], exposures), colours, conditions)
    draw_positions(f, tables[[r]], colours, conditions)
    draw_capacity(f)
  }
  draw_key(keys, colours, conditions)
  invisible(x)
}

plot.qel_fit <- function(x, exposures = NULL, colors = NULL, ...) {
  plot.qel_fits(structure(list(x), class = "qel_fits"), exposures = exposures, colors = colors, ...)
  invisible(x)
}
