"""Figures of a fit against its data, with matplotlib, drawn as the Octave
toolbox draws them: one row per participant of three panels (the mean
score over exposure duration per display condition, the accuracy by
position per display condition, the fitted capacity distribution) under a
header with the estimates, over a key that explains every mark. Every
number drawn comes from the fitting library's predictions and observed
summaries.

Each display type (layout and mask) has a colour fixed by its name, so the
same display looks the same in every figure; each experimental condition
its line style, marker and bar shade (the first solid with circles, the
next dashed with squares and lighter bars, ...). Text from the data is
drawn as written."""
from __future__ import annotations

import errno
import math
import os
import re
import secrets
import string
import warnings
from contextlib import contextmanager
from typing import TYPE_CHECKING, Iterable, Mapping, Sequence

import numpy as np
import pandas as pd

from . import _qel
from ._fit import FitResult, FitResults, predict

if TYPE_CHECKING:  # pragma: no cover
    import matplotlib.axes
    import matplotlib.figure

CURVE_STEPS = 80  # steps along each predicted line, from 0 to the longest exposure

# Eight colours that stay apart for colour-blind readers and in print; a
# display type's name hashes to one of them.
PALETTE = ((86, 180, 233), (0, 158, 115), (0, 114, 178), (213, 94, 0), (204, 121, 167),
           (230, 159, 0), (120, 120, 120), (0, 0, 0))
HASH_MULTIPLIER, HASH_MODULUS = 33, 1000003  # every step below 2**53, as in Octave's doubles
# Line style, marker and bar shade of each experimental condition, in order.
CONDITION_LINES = ("-", "--", ":", "-.")
CONDITION_MARKERS = ("o", "s", "^", "v", "d")
CONDITION_SHADES = (0.0, 0.55, 0.8, 0.3)
CAPACITY_FACES = ((0.55, 0.65, 0.8), (0.86, 0.89, 0.95), (0.3, 0.4, 0.6), (1.0, 1.0, 1.0))
CAPACITY_EDGE = (0.2, 0.3, 0.5)
AT_ZERO = 1e-4  # a capacity probability below this ran to its bound

# The layout of the figure of a fit, in units of which 1500 make its width
# and at its natural size (15 inches wide) 100 an inch; the room for text
# grows with the text's size against the layout's.
LAYOUT_WIDTH = 1500
NATURAL_WIDTH = 15.0  # inches
HEADER = 40        # the participant's estimates
TITLE = 36         # a panel's title, above its axes
AXIS_LABELS = 70   # tick labels and the axis label, below
MARGIN = 75        # tick labels and the axis label, left of each panel
AXES_HEIGHT = 294
KEY_LINE = 28
SIZE_POWER = 0.7   # text and marks scale with the figure's size to this power

# An em space between sentences and between the header's parts: SVG readers
# fold runs of plain spaces.
EM_SPACE = "\u2003"
KEY_NOTES = ("Points and bars: observed, with error bars of one standard error." + EM_SPACE +
             "Lines and diamonds: predicted by the fitted model.",
             "Dotted line: the mean onset of processing t₀." + EM_SPACE +
             "Capacity: the fitted P(K = k), with error bars of one standard error.")
FORMATS = ("png", "pdf", "svg")


def _pyplot():
    import matplotlib

    if not os.environ.get("DISPLAY") and not os.environ.get("MPLBACKEND"):
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    return plt


def _literal(text) -> None:
    """Draws a text artist as written: no mathtext ($, ^, _ stay themselves)."""
    text.set_parse_math(False)


def condition_label(display: str, masked: bool) -> str:
    """A display condition in the experiment's words: "whole report,
    6 targets, masked" or "partial report, 2 targets + 4 distractors,
    unmasked"."""
    def plural(count: int, noun: str) -> str:
        return f"{count} {noun}{'' if count == 1 else 's'}"

    targets, distractors = display.count("T"), display.count("D")
    if distractors == 0:
        label = f"whole report, {plural(targets, 'target')}"
    else:
        label = f"partial report, {plural(targets, 'target')} + {plural(distractors, 'distractor')}"
    return f"{label}, {'masked' if masked else 'unmasked'}"


def _type_name(display: str, masked: bool) -> str:
    """"TDTDTD masked": the name a display type's colour is fixed by."""
    return f"{display} {'masked' if masked else 'unmasked'}"


def _name_hash(name: str) -> int:
    h = 0
    for byte in name.encode("utf-8"):
        h = (h * HASH_MULTIPLIER + byte) % HASH_MODULUS
    return h % len(PALETTE)


def _rgb_of(colour, name: str) -> tuple:
    if isinstance(colour, str) and re.fullmatch(r"#[0-9a-fA-F]{6}", colour):
        return tuple(int(colour[i:i + 2], 16) / 255 for i in (1, 3, 5))
    if not isinstance(colour, str):
        try:
            rgb = tuple(float(c) for c in colour)
        except (TypeError, ValueError):
            rgb = ()
        if len(rgb) == 3 and all(0 <= c <= 1 for c in rgb):
            return rgb
    raise ValueError(f"colors: the colour of {name!r} must be an RGB triple in [0, 1] or '#rrggbb'")


def _color_option(colors: Mapping | None) -> dict:
    """Colours of one's own by display type ("TDTDTD masked"), checked."""
    if colors is None:
        return {}
    if not isinstance(colors, Mapping):
        raise TypeError("colors must be a dict of {type: colour}, as {'TDTDTD masked': (0, 0.45, 0.7)}")
    own = {}
    for name, colour in colors.items():
        if not isinstance(name, str) or not re.fullmatch(r"[TD.]+ (masked|unmasked)", name):
            raise ValueError(f"colors: {name!r} is not a display and mask such as 'TDTDTD masked'")
        own[name] = _rgb_of(colour, name)
    return own


def display_type_colors(types: Iterable[str], colors: Mapping | None = None) -> dict:
    """The colour of each display type, fixed by its name.

    A type is a display layout and its mask, ``"TDTDTD masked"``. Its name
    is hashed into a palette of eight colours that stay apart for
    colour-blind readers and in print, so the same display has the same
    colour in every data set; when two types of one figure meet on one
    colour, the later by name takes the next free one.

    Parameters
    ----------
    types : iterable of str
        The display types of one figure.
    colors : dict, optional
        Colours of one's own by type: an RGB triple in [0, 1] or
        ``"#rrggbb"``. They come first.

    Returns
    -------
    dict
        An RGB triple in [0, 1] for each type.

    Examples
    --------
    >>> from qel._figures import display_type_colors
    >>> display_type_colors(["TTTTTT masked"])
    {'TTTTTT masked': (0.0, 0.4470588235294118, 0.6980392156862745)}
    """
    types = list(dict.fromkeys(types))
    own = _color_option(colors)
    palette = [tuple(c / 255 for c in rgb) for rgb in PALETTE]
    result = {name: own[name] for name in types if name in own}
    taken = [rgb in result.values() for rgb in palette]
    for name in sorted(t for t in types if t not in result):
        slot = _name_hash(name)
        if all(taken):
            taken = [False] * len(palette)
        while taken[slot]:
            slot = (slot + 1) % len(palette)
        taken[slot] = True
        result[name] = palette[slot]
    return {name: result[name] for name in types}


def _rounded(value: float, se: float) -> str:
    """"54.6 ± 6.8", as the library rounds a value beside its standard
    error; the value alone without one."""
    return _qel.rounded_with_error(float(value), float(se))


class _Styles:
    """How the display conditions of one figure are drawn: each display
    type its colour, each experimental condition its line style, marker and
    bar shade."""

    def __init__(self, table: pd.DataFrame, conditions: Sequence[str], colors: Mapping | None):
        types = [_type_name(d, m) for d, m in zip(table.display, table.masked)]
        self.colours = display_type_colors(types, colors)
        self.conditions = list(conditions)

    def of(self, display: str, masked: bool, condition) -> dict:
        colour = self.colours[_type_name(display, masked)]
        c = self.conditions.index(condition) if condition is not None else 0
        shade = CONDITION_SHADES[c % len(CONDITION_SHADES)]
        return dict(color=colour, line=CONDITION_LINES[c % len(CONDITION_LINES)],
                    marker=CONDITION_MARKERS[c % len(CONDITION_MARKERS)],
                    face=tuple(x + shade * (1 - x) for x in colour))


def _groups(table: pd.DataFrame) -> list[tuple]:
    """The display conditions (experimental condition, display, masked) of a
    prediction table in order of first appearance, each with its rows
    sorted by exposure."""
    conditions = table.condition if "condition" in table else [None] * len(table)
    keys = list(dict.fromkeys(zip(conditions, table.display, table.masked)))
    groups = []
    for condition, display, masked in keys:
        mine = (table.display == display) & (table.masked == masked)
        if condition is not None:
            mine &= table.condition == condition
        groups.append(((condition, display, bool(masked)), table[mine].sort_values("exposure")))
    return groups


def _legend_labels(keys: Sequence[tuple]) -> list[str]:
    """The key's text of each display condition: the experiment's words,
    the layout added where two displays read alike, the experimental
    condition after a comma."""
    words = [condition_label(d, m) for _, d, m in keys]
    labels = []
    for (condition, display, _), word in zip(keys, words):
        alike = any(w == word and k[1] != display for w, k in zip(words, keys))
        label = f"{word} ({display})" if alike else word
        labels.append(label if condition is None else f"{label}, {condition}")
    return labels


def _checked(fit: FitResult | FitResults) -> FitResult:
    """One participant's fit: a FitResult, or FitResults of one."""
    if isinstance(fit, FitResults) and len(fit) == 1:
        fit = fit[0]
    if isinstance(fit, FitResults):
        raise ValueError(f"this panel draws one participant's fit, and the fits are of {len(fit)}: pick one, "
                         "e.g. fits[\"" + str(fit[0].participant) + "\"], or draw them all with plot_fit")
    if not isinstance(fit, FitResult):
        raise TypeError("expected one participant's FitResult")
    fit._check()
    return fit


def _per_condition(fit: FitResult, kind: str) -> bool:
    """Whether a parameter or block (t0, the weights, the capacity
    distribution) is fitted per condition."""
    return kind in fit.per_condition and len(fit.conditions) > 1


def _values(fit: FitResult, columns: Sequence[str]) -> tuple[np.ndarray, np.ndarray, list[str]]:
    """The parameters COLUMNS (plain names) of every condition, one row
    each, when they are fitted per condition; the fit's one row otherwise.
    Returns the values, their standard errors and the condition labels (none
    for one row)."""
    kind = {"w1": "w", "pK0": "capacity"}.get(columns[0], columns[0])
    if _per_condition(fit, kind):
        return (fit.by_condition[list(columns)].to_numpy(), fit.by_condition_se[list(columns)].to_numpy(),
                list(fit.conditions))
    first = fit.conditions[0] if fit.conditions else None
    names = [c if first is None else fit._name_in(c, first, fit.estimates.index) for c in columns]
    return (fit.estimates[names].to_numpy()[None, :], fit.standard_errors[names].to_numpy()[None, :], [])


def _curve(fit: FitResult, table: pd.DataFrame, exposures) -> pd.DataFrame:
    """Predictions for the display conditions of TABLE at the exposures of
    the lines."""
    if exposures is None:
        exposures = np.linspace(0, float(table.exposure.max()), CURVE_STEPS + 1)
    exposures = np.sort(np.asarray(exposures, dtype=float).ravel())
    cells = table[[c for c in ("condition", "display", "masked") if c in table]].drop_duplicates()
    design = cells.loc[cells.index.repeat(len(exposures))].reset_index(drop=True)
    design["exposure"] = np.tile(exposures, len(cells))
    return predict(design, fit)


def _error_bars(ax, x, y, e, colour, cap, scale, low=-np.inf, high=np.inf) -> None:
    """Vertical bars from y - e to y + e (within [low, high]), with caps cap
    wide in data units (0: none); non-finite entries draw nothing."""
    for xi, yi, ei in zip(x, y, e):
        if not (np.isfinite(yi) and np.isfinite(ei)):
            continue
        lo, hi = max(yi - ei, low), min(yi + ei, high)
        ax.plot([xi, xi], [lo, hi], "-", color=colour, linewidth=1.5 * scale)
        if cap > 0:
            for end in (lo, hi):
                ax.plot([xi - cap / 2, xi + cap / 2], [end, end], "-", color=colour, linewidth=1.5 * scale)


def _nice_ticks(low: float, high: float) -> np.ndarray:
    """Ticks at a step of 1, 2 or 5 times a power of ten, at most six over
    [low, high]."""
    span = max(high - low, 1e-9)
    step = 10 ** math.floor(math.log10(span / 6))
    step = next(step * m for m in (1, 2, 5, 10) if span / (step * m) <= 6)
    return np.arange(math.ceil(low / step - 1e-9), math.floor(high / step + 1e-9) + 1) * step + 0.0  # no "-0"


def _finish(ax, xlabel: str, ylabel: str, scale: float) -> None:
    from matplotlib.ticker import FormatStrFormatter

    for axis in (ax.xaxis, ax.yaxis):
        axis.set_major_formatter(FormatStrFormatter("%g"))
    for spine in ax.spines.values():
        spine.set_linewidth(0.8 * scale)
    ax.tick_params(width=0.8 * scale, length=3.5 * scale)
    ax.grid(True, color="0.9", linewidth=0.8 * scale)
    ax.set_axisbelow(True)
    ax.set_xlabel(xlabel, fontsize=11 * scale)
    ax.set_ylabel(ylabel, fontsize=11 * scale)
    ax.tick_params(labelsize=10 * scale, direction="in", top=True, right=True)


def _draw_score(ax, fit: FitResult, table: pd.DataFrame, curve: pd.DataFrame, styles: _Styles,
                scale: float) -> list:
    """The mean-score panel; the line of each display condition."""
    handles, top = [], 0.0
    curves = dict(_groups(curve))
    for key, rows in _groups(table):
        s = styles.of(key[1], key[2], key[0])
        line = curves.get(key, rows)
        handles.append(ax.plot(line.exposure, line.mean_score, s["line"], color=s["color"],
                               linewidth=2 * scale)[0])
        top = max(top, float(line.mean_score.max()))
        seen = rows[rows.n > 0]
        _error_bars(ax, seen.exposure, seen.observed_mean, seen.observed_mean_se, s["color"], 0, scale)
        ax.errorbar(seen.exposure, seen.observed_mean, color=s["color"], marker=s["marker"],
                    markerfacecolor=s["face"], markeredgecolor=s["color"], markersize=8 * scale,
                    linestyle="none")
        if len(seen):
            top = max(top, float((seen.observed_mean + seen.observed_mean_se.clip(lower=0)).max()))
    t0, _, names = _values(fit, ["t0"])
    t0 = t0[:, 0][np.isfinite(t0[:, 0])]
    exposures = np.concatenate([table.exposure.to_numpy(float), curve.exposure.to_numpy(float)])
    left = min(0.0, float(exposures.min()), *(t0.tolist()))
    right = float(exposures.max())
    ymax = max(1.0, math.ceil(top * 1.08 * 2) / 2)
    margin = 0.03 * (right - left)
    ax.set_xlim(left - margin, right + margin)
    ax.set_ylim(0, ymax)
    ax.set_xticks(_nice_ticks(left, right))
    ax.set_yticks(_nice_ticks(0, ymax))
    # The onset as a dotted line over the whole panel, named at the top
    # left, where the curves of short exposures leave room.
    for i, onset in enumerate(t0):
        ax.plot([onset, onset], [0, ymax], ":", color="k", linewidth=1.5 * scale)
        name = f"t₀ = {onset:.1f} ms" + (f" ({names[i]})" if i < len(names) else "")
        _literal(ax.text(onset + 0.015 * (right - left), (0.94 - 0.07 * i) * ymax, name, ha="left",
                         va="center", fontsize=10 * scale))
    _finish(ax, "Exposure duration (ms)", "Targets reported per trial (mean)", scale)
    return handles


def _position_summary(rows: pd.DataFrame) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Observed accuracy, its standard error and the predicted accuracy at
    every position over the exposures of one display condition, weighted by
    their numbers of trials: sum n(c) acc(c) / sum n(c), with the standard
    error sqrt(sum n(c)^2 se(c)^2) / sum n(c)."""
    is_target = np.array([c == "T" for c in rows.display.iloc[0]])
    n = rows.n.to_numpy(float)
    weights = n if n.sum() > 0 else np.ones_like(n)
    predicted = weights @ np.vstack(rows.position) / weights.sum()
    observed = np.full(len(is_target), np.nan)
    se = np.full(len(is_target), np.nan)
    seen = n > 0
    if seen.any():
        m = n[seen]
        observed = m @ np.vstack(rows.observed_position[seen]) / m.sum()
        se = np.sqrt((m ** 2) @ (np.vstack(rows.observed_position_se[seen]) ** 2)) / m.sum()
    for values in (predicted, observed, se):
        values[~is_target] = np.nan
    return observed, se, predicted


def _draw_positions(ax, fit: FitResult, table: pd.DataFrame, styles: _Styles, scale: float) -> list:
    """The accuracy-by-position panel: per display condition, observed bars
    with one-standard-error bars and predicted diamonds, side by side at
    each position (the experimental conditions of a display type next to
    each other); the weights written above. Returns the bars of each
    display condition and, last, one predicted marker."""
    groups = _groups(table)
    positions = len(table.display.iloc[0])
    summaries = [_position_summary(rows) for _, rows in groups]
    shown = np.array([np.isfinite(s[2]) for s in summaries])
    width = 0.8 / max(1, int(shown.sum(axis=0).max()))
    type_order = list(dict.fromkeys((d, m) for (_, d, m), _ in groups))
    order = sorted(range(len(groups)), key=lambda i: (type_order.index(groups[i][0][1:]), i))
    x = np.full((len(groups), positions), np.nan)
    for p in range(positions):
        here = [i for i in order if shown[i, p]]
        for j, i in enumerate(here):
            x[i, p] = p + 1 + width * (j + 1 - (len(here) + 1) / 2)
    handles, marker = [], None
    for i, ((condition, display, masked), _) in enumerate(groups):
        s = styles.of(display, masked, condition)
        keep = shown[i]
        observed, se, predicted = (v[keep] for v in summaries[i])
        edge = s["color"] if s["face"] != s["color"] else "none"
        handles.append(ax.bar(x[i, keep], np.nan_to_num(observed), width=0.92 * width, color=s["face"],
                              edgecolor=edge, linewidth=0.8 * scale))
        _error_bars(ax, x[i, keep], observed, se, "k", 0, scale)
        marker = ax.plot(x[i, keep], predicted, "D", color="k", markerfacecolor="w", markersize=6.5 * scale,
                         markeredgewidth=1.5 * scale, linestyle="none")[0]
    w, _, names = _values(fit, [f"w{p + 1}" for p in range(positions)])
    ax.set_xlim(0.5, positions + 0.5)
    ax.set_ylim(0, 1.12 + 0.06 * (len(w) - 1))
    ax.set_xticks(range(1, positions + 1))
    ax.set_yticks(np.arange(0, 1.01, 0.2))
    for r, row in enumerate(w):
        for p, value in enumerate(row):
            ax.text(p + 1, 1.06 + 0.06 * (len(w) - 1 - r), f"{value:.2f}", ha="center", va="center",
                    fontsize=9 * scale)
    _finish(ax, "Display position", "Proportion of targets reported", scale)
    return handles + [marker]


def _draw_capacity(ax, p: np.ndarray, se: np.ndarray, scale: float) -> list:
    """The capacity panel: P(K = k) as bars with one-standard-error bars
    ending at 0 and 1; entries at their bound of 0 labelled "at 0". One row
    of p (and se) per experimental condition: their bars side by side at
    each k, the first solid, the next ones lighter. Returns the bars of
    each row."""
    p, se = np.atleast_2d(p), np.atleast_2d(se)
    rows, count = p.shape
    k = np.arange(count)
    width = 0.7 / rows
    handles, top = [], 0.1
    for r in range(rows):
        x = k + width * (r + 1 - (rows + 1) / 2)
        handles.append(ax.bar(x, p[r], width=0.95 * width, color=CAPACITY_FACES[r % len(CAPACITY_FACES)],
                              edgecolor=CAPACITY_EDGE, linewidth=0.8 * scale))
        _error_bars(ax, x, p[r], se[r], "k", 0.25 / rows, scale, 0, 1)
        top = max(top, float(np.nanmax(np.minimum(p[r] + np.where(np.isfinite(se[r]), np.maximum(se[r], 0), 0),
                                                  1))))
    for r in range(rows):
        x = k + width * (r + 1 - (rows + 1) / 2)
        for j in np.flatnonzero(p[r] < AT_ZERO):
            ax.text(x[j], 0.11 * top, "at 0", ha="center", va="center", fontsize=9 * scale,
                    rotation=90 if rows > 1 else 0)
    ax.set_xlim(-0.6, count - 0.4)
    ax.set_ylim(0, min(1.05, 1.15 * top))
    ax.set_xticks(k)
    ax.set_yticks(_nice_ticks(0, min(1.05, 1.15 * top)))
    _finish(ax, "Capacity of the store, k (elements)", "P(K = k)", scale)
    ax.grid(False, axis="x")
    return handles


def _capacity_title(fit: FitResult, condition) -> str:
    name = "meanK" if condition is None else fit._name_in("meanK", condition, fit.mean_capacity.index)
    if fit.capacity_model == "one":
        within = " ".join(str(k) for k in fit.capacity_K_set)
        return f"One capacity K = {fit.capacity_K} (within the cut: {within})"
    if fit.capacity_model == "mean" and condition is None:
        if np.isfinite(fit.mean_capacity_se[name]):
            return f"Mean capacity {_rounded(fit.mean_capacity[name], fit.mean_capacity_se[name])} elements"
        return f"Mean capacity {fit.mean_capacity[name]:.2f} elements, at its bound"
    mean = _rounded(fit.mean_capacity[name], fit.mean_capacity_se[name])
    return f"Capacity, mean {mean} elements" if condition is None else f"Capacity, {condition}: mean {mean} elements"


def _title(ax, text: str, scale: float) -> None:
    _literal(ax.set_title(text, fontsize=11 * scale, fontweight="bold"))


def _position_title(fit: FitResult) -> str:
    if _per_condition(fit, "w"):
        return f"Accuracy by position (weights: {', '.join(fit.conditions)}, top down)"
    return "Accuracy by position (numbers: weights)"


def _key_legend(ax, handles: list, labels: list[str], scale: float) -> None:
    legend = ax.legend(handles, labels, loc="lower center", bbox_to_anchor=(0.5, 1.02), ncol=2,
                       fontsize=8 * scale, frameon=False)
    for text in legend.get_texts():
        _literal(text)


def plot_mean_score(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None, *,
                    colors: Mapping | None = None) -> "matplotlib.axes.Axes":
    """Mean score against exposure duration, per display condition.

    Observed mean scores are points with +-1 standard error bars, the
    model's predictions lines over 80 steps from 0 to the longest
    exposure; the mean onset t0 is a dotted line (one per condition when it
    is fitted per condition). Each display type (layout and mask) has its
    colour, fixed by its name; each experimental condition its line style
    and marker (solid with circles, dashed with squares, ...), named in the
    legend after a comma ("whole report, 6 targets, masked, cue").

    Parameters
    ----------
    fit : FitResult
        One participant's fit (or the FitResults of one participant).
    ax : matplotlib Axes, optional
        Where to draw; a new figure's axes by default.
    colors : dict, optional
        Colours of one's own by display type, as ``{"TDTDTD masked":
        "#0072b2"}`` (see `plot_fit`).

    Returns
    -------
    matplotlib.axes.Axes
    """
    fit = _checked(fit)
    ax = ax or _pyplot().figure(figsize=(6.4, 5.4), layout="constrained").add_subplot()
    table = fit.predict()
    styles = _Styles(table, fit.conditions, colors)
    handles = _draw_score(ax, fit, table, _curve(fit, table, None), styles, 1.0)
    _key_legend(ax, handles, _legend_labels([k for k, _ in _groups(table)]), 1.0)
    return ax


def position_accuracy(fit: FitResult) -> pd.DataFrame:
    """Observed and predicted proportion of trials on which each position
    was reported, over the trials with a target there.

    Returns
    -------
    pandas.DataFrame
        One row per position (1-based): ``n`` (trials with a target there),
        ``observed``, ``observed_se`` (sqrt(p (1 - p) / n)) and
        ``predicted``. With experimental conditions one row per condition
        and position, indexed by (``condition``, ``position``):
        ``position_accuracy(fit).loc["cue"]`` is the cue condition's.
    """
    fit = _checked(fit)
    table = fit.predict()
    if not fit.conditions:
        return _accuracy(table)
    return pd.concat({c: _accuracy(table[table.condition == c]) for c in fit.conditions},
                     names=["condition", "position"])


def _accuracy(table: pd.DataFrame) -> pd.DataFrame:
    """Observed and predicted accuracy by position over the rows of a
    prediction table."""
    rows = []
    for x in range(len(table.display.iloc[0])):
        holds = table[[d[x] == "T" for d in table.display]]
        n = holds.n.to_numpy(dtype=float)
        total = n.sum()
        if total == 0:
            rows.append(dict(position=x + 1, n=0, observed=np.nan, observed_se=np.nan, predicted=np.nan))
            continue
        observed = float(np.sum(n * np.array([p[x] for p in holds.observed_position])) / total)
        predicted = float(np.sum(n * np.array([p[x] for p in holds.position])) / total)
        rows.append(dict(position=x + 1, n=int(total), observed=observed,
                         observed_se=float(np.sqrt(observed * (1 - observed) / total)), predicted=predicted))
    return pd.DataFrame(rows).set_index("position")


def plot_positions(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None, *,
                   colors: Mapping | None = None) -> "matplotlib.axes.Axes":
    """Accuracy by display position, per display condition: the observed
    proportion of trials on which the target at each position was reported,
    over all exposures of the condition, as bars with +-1 standard error,
    the predicted proportion as a diamond on each bar, the attentional
    weights written above the positions. Each display type has its colour;
    the bars of the second and further experimental conditions are lighter
    shades of it, outlined.

    Over the exposures of a condition with n(c) trials at exposure c the
    observed accuracy is sum n(c) acc(c) / sum n(c), its standard error
    sqrt(sum n(c)^2 se(c)^2) / sum n(c), and the prediction is averaged
    with the same weights.

    Parameters
    ----------
    fit : FitResult
        One participant's fit (or the FitResults of one participant).
    ax : matplotlib Axes, optional
    colors : dict, optional
        Colours of one's own by display type (see `plot_fit`).

    Returns
    -------
    matplotlib.axes.Axes
    """
    fit = _checked(fit)
    ax = ax or _pyplot().figure(figsize=(6.4, 5.4), layout="constrained").add_subplot()
    table = fit.predict()
    handles = _draw_positions(ax, fit, table, _Styles(table, fit.conditions, colors), 1.0)
    _key_legend(ax, handles, _legend_labels([k for k, _ in _groups(table)]) + ["predicted"], 1.0)
    return ax


def plot_capacity(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None,
                  condition: str | None = None) -> "matplotlib.axes.Axes":
    """The fitted capacity distribution P(K = k) with +-1 standard error
    (the bars end at 0 and 1, the range of a probability); an estimate
    below 1e-4, one that ran to its bound, is labelled "at 0". The title
    gives the mean capacity with its standard error.

    Parameters
    ----------
    fit : FitResult
        One participant's fit (or the FitResults of one participant).
    ax : matplotlib Axes, optional
    condition : str, optional
        With the capacity fitted per experimental condition, the condition
        to draw; by default every condition's distribution side by side,
        the first solid, the next lighter, named in a legend with its mean.

    Returns
    -------
    matplotlib.axes.Axes
    """
    fit = _checked(fit)
    if condition is not None and condition not in fit.conditions:
        raise ValueError(f"condition {condition!r} is not one of the fit's conditions "
                         f"({', '.join(fit.conditions) or 'none'})")
    ax = ax or _pyplot().figure(figsize=(4.8, 4.0), layout="constrained").add_subplot()
    p, se, names = _values(fit, [f"pK{j}" for j in range(fit.parameters.kmax + 1)])
    if names and condition is not None:
        row = names.index(condition)
        _draw_capacity(ax, p[row], se[row], 1.0)
        _title(ax, _capacity_title(fit, condition), 1.0)
    elif names:
        handles = _draw_capacity(ax, p, se, 1.0)
        _title(ax, "Capacity of each condition", 1.0)
        labels = [_capacity_title(fit, n).replace("Capacity, ", "").replace(": mean", ", mean") for n in names]
        legend = ax.legend(handles, labels, loc="upper right", fontsize=8, frameon=False)
        for text in legend.get_texts():
            _literal(text)
    else:
        _draw_capacity(ax, p[0], se[0], 1.0)
        _title(ax, _capacity_title(fit, None), 1.0)
    return ax


def _layout(rows: int, keys: int, text: float) -> dict:
    """The layout of the figure of a fit (in units of which 1500 make its
    width) for ROWS participants and KEYS display conditions, with room for
    text TEXT times its natural size against the layout."""
    layout = dict(header=HEADER * text, title=TITLE * text, axis_labels=AXIS_LABELS * text,
                  margin=MARGIN * text, key=KEY_LINE * text * (math.ceil(keys / 2) + 2) + 12 * text)
    layout["row"] = AXES_HEIGHT + layout["title"] + layout["axis_labels"]
    layout["panel"] = (LAYOUT_WIDTH - 3 * layout["margin"] - 25) / 3
    layout["left"] = [layout["margin"] + i * (layout["panel"] + layout["margin"]) for i in range(3)]
    layout["height"] = rows * (layout["row"] + layout["header"]) + layout["key"]
    return layout


def _figure_size(rows: int, keys: int, width: float | None, height: float | None) -> tuple:
    """The layout and the size in inches: 15 inches wide by default, the
    height following the layout; given the width or the height, the other
    follows. Text and marks scale with the figure's width against 15 inches
    to the power 0.7, so that a figure the width of a page stays legible,
    and the layout makes room for the relatively larger text. Given both,
    the smaller of the two scales counts. Returns the layout, the width, the
    height and the scale of text and marks."""
    if width is None:
        natural = _layout(rows, keys, 1.0)
        width = NATURAL_WIDTH if height is None else NATURAL_WIDTH * height / (natural["height"] / 100)
    by_width = width / NATURAL_WIDTH
    layout = _layout(rows, keys, max(1.0, by_width ** (SIZE_POWER - 1)))
    shape = layout["height"] / LAYOUT_WIDTH
    if height is None:
        height = width * shape
    return layout, width, height, min(by_width, height / (NATURAL_WIDTH * shape)) ** SIZE_POWER


def _figure_format(path) -> str:
    """The format of a figure file from its extension."""
    name = os.fspath(path)
    if not name:
        raise ValueError("path must name a .png, .pdf or .svg file; it is empty")
    format = os.path.splitext(name)[1][1:].lower()
    if format not in FORMATS:
        raise ValueError(f"path must end in .png, .pdf or .svg, not {name!r}")
    return format


def _positive(value, name: str, unit: str) -> float | None:
    if value is None:
        return None
    if (isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating))
            or not np.isfinite(value) or value <= 0):
        raise ValueError(f"{name} must be a positive number of {unit}")
    return float(value)


def _chosen(fits, participants: Sequence[str] | None) -> list[FitResult]:
    """The fits to draw, in order; failed ones left out with a warning."""
    every = [fits] if isinstance(fits, FitResult) else list(fits)
    if participants is None:
        chosen = every
    else:
        by_name = {f.participant: f for f in every}
        chosen = []
        for name in [participants] if isinstance(participants, str) else participants:
            if name not in by_name:
                raise ValueError(f"no fit of participant {name} in fits")
            chosen.append(by_name[name])
    rows = []
    for fit in chosen:
        if not fit.ok:
            warnings.warn(f"the fit of participant {fit.participant} failed ({fit.message}); left out",
                          stacklevel=3)
        else:
            rows.append(fit)
    if not rows:
        raise ValueError("no participant to draw")
    return rows


def _header(fit: FitResult, table: pd.DataFrame) -> str:
    """The participant's name and main estimates with standard errors; a
    parameter per condition with each condition's value."""
    def estimate(name: str) -> str:
        values, errors, names = _values(fit, [name])
        if not names:
            return _rounded(values[0, 0], errors[0, 0])
        return ", ".join(f"{_rounded(v, e)} ({n})" for v, e, n in zip(values[:, 0], errors[:, 0], names))

    parts = [f"C = {estimate('C')} elements/s", f"t₀ = {estimate('t0')} ms", f"σ = {estimate('sigma')} ms"]
    if not table.masked.all():
        parts.append(f"μ = {estimate('mu')} ms")
    if any("D" in d for d in table.display):
        parts.append(f"α = {estimate('alpha')}")
    return f"Participant {fit.participant}:{EM_SPACE}" + f",{EM_SPACE}".join(parts)


def _draw_key(figure, keys: list[tuple], labels: list[str], styles: _Styles, box, scale: float) -> None:
    """The key across the bottom of the figure: the colour, line and marker
    of every display condition with its name, in two columns, then the
    notes on how things are drawn. BOX: left, bottom, width, height in
    figure fractions."""
    from matplotlib.lines import Line2D
    from matplotlib.patches import Rectangle

    left, bottom, width, height = box
    rows = math.ceil(len(labels) / 2) + 2
    at = lambda x, y: (left + x * width, bottom + y / rows * height)  # noqa: E731
    for i, ((condition, display, masked), label) in enumerate(zip(keys, labels)):
        s = styles.of(display, masked, condition)
        row = rows - i // 2 - 0.5
        x = 0.03 + (i % 2) * 0.48
        edge = s["color"] if s["face"] != s["color"] else "none"
        corner = at(x + 0.003, row - 0.3)
        figure.add_artist(Rectangle(corner, 0.018 * width, 0.6 / rows * height, transform=figure.transFigure,
                                    facecolor=s["face"], edgecolor=edge))
        (x0, y0), (x1, _) = at(x + 0.03, row), at(x + 0.07, row)
        figure.add_artist(Line2D([x0, x1], [y0, y0], linestyle=s["line"], color=s["color"],
                                 linewidth=2 * scale, transform=figure.transFigure))
        figure.add_artist(Line2D([at(x + 0.05, row)[0]], [y0], marker=s["marker"], color=s["color"],
                                 markerfacecolor=s["face"], markersize=8 * scale, transform=figure.transFigure))
        _literal(figure.text(*at(x + 0.08, row), label, fontsize=11 * scale, va="center"))
    for i, note in enumerate(KEY_NOTES):
        _literal(figure.text(*at(0.03, 1.5 - i), note, fontsize=10 * scale, va="center"))


@contextmanager
def _vector_text():
    """Text kept as text in PDF (TrueType) and SVG files."""
    import matplotlib

    with matplotlib.rc_context({"pdf.fonttype": 42, "svg.fonttype": "none"}):
        yield


# A temporary figure is ".<name>.qel-partial-<process>-<random letters>"
# beside the file it becomes, as the library's own files are, so that one a
# killed writer left is known as such and removed at the next write.
_PARTIAL_MARK = ".qel-partial-"
_PARTIAL_LETTERS = string.ascii_letters + string.digits
_PARTIAL_LENGTH = 12
_PARTIAL_ATTEMPTS = 100
# The file's own name kept whole up to here (bytes), within the 255 of a
# folder entry.
_PARTIAL_NAME_BYTES = 200


def _partial_prefix(name: str) -> str:
    """The temporary files' name for NAME up to the process number."""
    base = os.fsdecode(os.fsencode(os.path.basename(name))[:_PARTIAL_NAME_BYTES])
    return f".{base}{_PARTIAL_MARK}"


def _remove_dead_partials(folder: str, prefix: str) -> None:
    """Removes the leftovers of killed writes of the same file: only those
    whose writing process no longer runs, so that a live writer finishes."""
    if os.name != "posix":
        return
    pattern = re.compile(re.escape(prefix) + r"([1-9][0-9]*)-[A-Za-z0-9]+")
    try:
        entries = os.listdir(folder or ".")
    except OSError:
        return  # the write that follows names what is wrong
    for entry in entries:
        match = pattern.fullmatch(entry)
        if not match or int(match.group(1)) > 0x7FFFFFFF:
            continue
        try:
            os.kill(int(match.group(1)), 0)
        except ProcessLookupError:
            try:
                os.remove(os.path.join(folder, entry))  # a link goes, never what it points to
            except OSError:
                pass
        except OSError:
            pass  # another user's process: it runs


def _create_partial(folder: str, prefix: str) -> tuple[int, str]:
    """A new temporary file open for writing and its name: made by this call
    alone under a name no one can foresee (O_EXCL refuses one that exists, a
    planted link included), mode 0666 less the user's umask."""
    flags = os.O_CREAT | os.O_EXCL | os.O_WRONLY
    for extra in ("O_CLOEXEC", "O_NOFOLLOW", "O_BINARY"):
        flags |= getattr(os, extra, 0)
    for _ in range(_PARTIAL_ATTEMPTS):
        letters = "".join(secrets.choice(_PARTIAL_LETTERS) for _ in range(_PARTIAL_LENGTH))
        partial = os.path.join(folder, f"{prefix}{os.getpid()}-{letters}")
        try:
            return os.open(partial, flags, 0o666), partial
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), partial)


def _write_failure(error: BaseException, name: str) -> OSError:
    """The OSError naming the figure's file for a failure while writing it:
    that of the system where one lies behind it (a full disk shows in
    matplotlib's PDF writer as some other error), else an I/O error."""
    cause = error
    while cause is not None and not isinstance(cause, OSError):
        cause = cause.__cause__ or cause.__context__
    if cause is not None and cause.errno is not None:
        return OSError(cause.errno, f"cannot write the figure: {cause.strerror or cause}", name)
    return OSError(errno.EIO, f"cannot write the figure: {error}", name)


def _write(figure, path, format: str, resolution: float) -> None:
    """Writes the figure into a temporary file beside PATH, then renames it,
    so the file appears whole or not at all; any failure is an OSError
    naming PATH."""
    name = os.fspath(path)
    folder = os.path.dirname(name)
    if folder:
        try:
            os.makedirs(folder, exist_ok=True)
        except OSError as e:
            raise OSError(e.errno, f"cannot make the folder {folder!r} of the figure: {e.strerror}", name) from e
    prefix = _partial_prefix(name)
    _remove_dead_partials(folder, prefix)
    try:
        descriptor, partial = _create_partial(folder, prefix)
    except OSError as e:
        raise _write_failure(e, name) from e
    try:
        with os.fdopen(descriptor, "wb") as out, _vector_text():
            figure.savefig(out, format=format, dpi=resolution)
            out.flush()
            os.fsync(out.fileno())
        os.replace(partial, name)
    except BaseException as e:
        try:
            os.remove(partial)
        except OSError:
            pass
        if isinstance(e, Exception):
            raise _write_failure(e, name) from e
        raise


def plot_fit(fits: FitResult | FitResults | Sequence[FitResult], path: str | os.PathLike | None = None, *,
             participants: Sequence[str] | None = None, exposures=None, width: float | None = None,
             height: float | None = None, resolution: float = 100,
             colors: Mapping | None = None) -> "matplotlib.figure.Figure":
    """The figure of a fit against the data, one row per participant.

    Each row has a header with the participant's C, t0, sigma and, where
    the data inform them, mu and alpha, each rounded to the precision of
    its standard error, and three panels: the mean score against exposure
    duration per display condition (`plot_mean_score`), the accuracy by
    position per display condition with the fitted weights
    (`plot_positions`), and the fitted capacity distribution
    (`plot_capacity`; fitted per condition, one panel per condition
    stacked). A key at the bottom names every display condition in the
    experiment's words and says how observed and predicted values and the
    onset are drawn. A parameter fitted per condition is given for each
    condition. Labels from the data are drawn as written.

    Parameters
    ----------
    fits : FitResult or FitResults
        One fit, or several participants' fits (failed ones are left out
        with a warning).
    path : str or path-like, optional
        Where to write the figure: ``.png`` (raster, at ``resolution``),
        ``.pdf`` or ``.svg`` (vector, text kept as text); its folder is
        created when missing. The figure is closed once written.
    participants : sequence of str, optional
        The participants to draw, in that order; all by default.
    exposures : array_like, optional
        The exposure durations (ms) of the predicted lines; by default 80
        steps from 0 to the longest exposure.
    width, height : float, optional
        The size in inches; by default 15 inches wide and 4.4 per
        participant plus the key. Given one, the other keeps the
        proportions. Text and marks scale with the size to the power 0.7,
        so that a figure the width of a page stays legible.
    resolution : float, default 100
        Dots per inch of a PNG file.
    colors : dict, optional
        Colours of one's own for display types, by the display layout and
        its mask: ``{"TDTDTD masked": (0, 0.45, 0.7), "TTTTTT unmasked":
        "#d55e00"}`` (an RGB triple in [0, 1] or ``"#rrggbb"``). Other
        types take the colour fixed by their name.

    Returns
    -------
    matplotlib.figure.Figure

    Raises
    ------
    ValueError
        For an empty path or one that does not end in .png, .pdf or .svg,
        a size or resolution that is not a positive number, an unknown
        participant, a malformed colour, or no participant to draw.
    OSError
        When the file cannot be written (a full disk, a folder one may not
        write in), naming the file; a file already there is left as it was.

    Examples
    --------
    >>> import qel
    >>> fits = qel.fit("examples/data/example_trials.csv")
    >>> figure = qel.plot_fit(fits)
    >>> len(figure.axes)
    6
    """
    format = _figure_format(path) if path is not None else None
    width, height = _positive(width, "width", "inches"), _positive(height, "height", "inches")
    resolution = _positive(resolution, "resolution", "dots per inch")
    _color_option(colors)
    rows = _chosen(fits, participants)
    tables = [fit.predict() for fit in rows]
    every = pd.concat(tables, ignore_index=True)
    keys = list(dict.fromkeys(k for table in tables for k, _ in _groups(table)))
    conditions = list(dict.fromkeys(c for fit in rows for c in fit.conditions))
    styles = _Styles(every, conditions, colors)

    layout, width, height, scale = _figure_size(len(rows), len(keys), width, height)
    figure = _pyplot().figure(figsize=(width, height), dpi=resolution)
    try:
        _draw_fit(figure, rows, tables, keys, styles, layout, scale, exposures)
        if path is not None:
            _write(figure, path, format, resolution)
    except BaseException:
        _pyplot().close(figure)
        raise
    if path is not None:
        _pyplot().close(figure)
    return figure


def _draw_fit(figure, rows, tables, keys, styles, layout, scale, exposures) -> None:
    """Draws the rows of panels and the key of the figure of a fit."""
    total = layout["height"]

    def box(x, y, w, h):
        return [x / LAYOUT_WIDTH, 1 - (y + h) / total, w / LAYOUT_WIDTH, h / total]

    left, panel = layout["left"], layout["panel"]
    for r, (fit, table) in enumerate(zip(rows, tables)):
        top = r * (layout["row"] + layout["header"])
        _literal(figure.text(0.01, 1 - (top + 0.4 * layout["header"]) / total, _header(fit, table),
                             fontsize=11 * scale, fontweight="bold", va="center"))
        y, h = top + layout["header"] + layout["title"], AXES_HEIGHT
        score = figure.add_axes(box(left[0], y, panel, h))
        _draw_score(score, fit, table, _curve(fit, table, exposures), styles, scale)
        _title(score, "Mean score by exposure duration", scale)
        positions = figure.add_axes(box(left[1], y, panel, h))
        _draw_positions(positions, fit, table, styles, scale)
        _title(positions, _position_title(fit), scale)
        p, se, names = _values(fit, [f"pK{j}" for j in range(fit.parameters.kmax + 1)])
        gap = 2 * layout["title"] if len(p) > 1 else 0  # the title and the tick labels above
        each = (h - gap * (len(p) - 1)) / len(p)
        for i in range(len(p)):
            ax = figure.add_axes(box(left[2], y + i * (each + gap), panel, each))
            _draw_capacity(ax, p[i], se[i], scale)
            _title(ax, _capacity_title(fit, names[i] if names else None), scale)
            if i < len(p) - 1:
                ax.set_xlabel("")
    key = layout["key"]
    _draw_key(figure, keys, _legend_labels(keys), styles, box(0, total - key, LAYOUT_WIDTH, key), scale)
