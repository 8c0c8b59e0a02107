"""Figures of a fit against its data, with matplotlib: the mean score over
exposure duration per display condition, the accuracy by position, and the
fitted capacity distribution. Every number drawn comes from the fitting
library's predictions and observed summaries.

Experimental conditions share the panels: each display type keeps its
colour, and each experimental condition has its own line style and marker
(the first solid with circles, the second dashed with squares, ...); a
capacity fitted per condition gets a panel per condition."""
from __future__ import annotations

import os
from typing import TYPE_CHECKING, Sequence

import numpy as np
import pandas as pd

from ._fit import FitResult, FitResults, predict

if TYPE_CHECKING:  # pragma: no cover
    import matplotlib.axes
    import matplotlib.figure

CURVE_POINTS = 121  # exposure durations along each predicted line

# Line style, marker and bar hatch of each experimental condition, in order.
CONDITION_LINES = ("-", "--", ":", "-.")
CONDITION_MARKERS = ("o", "s", "^", "D", "v", "P")
CONDITION_HATCHES = ("", "//", "..", "xx", "\\\\", "++")


def _style(i: int) -> tuple[str, str, str]:
    """Line style, marker and hatch of the i-th experimental condition."""
    return (CONDITION_LINES[i % len(CONDITION_LINES)], CONDITION_MARKERS[i % len(CONDITION_MARKERS)],
            CONDITION_HATCHES[i % len(CONDITION_HATCHES)])


def _varies(fit: FitResult, column: str) -> bool:
    """Whether a parameter (a plain name) takes more than one value over the
    fit's conditions."""
    return len(fit.conditions) > 1 and fit.by_condition[column].nunique() > 1


def _pyplot():
    import matplotlib

    if not os.environ.get("DISPLAY") and not os.environ.get("MPLBACKEND"):
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    return plt


def _axes(ax: "matplotlib.axes.Axes | None", figsize: tuple) -> "matplotlib.axes.Axes":
    """`ax`, or the axes of a new figure of the given size."""
    if ax is None:
        ax = _pyplot().figure(figsize=figsize, layout="tight").add_subplot()
    return ax


def condition_label(display: str, masked: bool) -> str:
    """A display condition in the experiment's words."""
    targets, distractors = display.count("T"), display.count("D")
    what = f"{targets} target{'s' if targets != 1 else ''}"
    if distractors:
        what += f" + {distractors} distractor{'s' if distractors != 1 else ''}"
    return f"{display}: {what}, {'masked' if masked else 'unmasked'}"


def _checked(fit: FitResult) -> FitResult:
    if not isinstance(fit, FitResult):
        raise TypeError("expected one participant's FitResult")
    fit._check()
    return fit


def _onset_marks(fit: FitResult, ax: "matplotlib.axes.Axes") -> None:
    """The mean onset on the exposure axis: once, or per condition (in its
    line style) when it differs between conditions."""
    if _varies(fit, "t0"):
        marks = [(f"t0[{label}]", fit.by_condition.loc[label, "t0"], _style(i)[0])
                 for i, label in enumerate(fit.conditions)]
    else:
        marks = [("t0", fit.parameters.t0, ":")]
    latest = max(t0 for _, t0, _ in marks)
    for i, (name, t0, line) in enumerate(marks):
        ax.axvline(t0, color="0.4", linestyle=line, linewidth=1)
        ax.plot([t0], [0], marker="^", color="0.3", markersize=7, clip_on=False,
                transform=ax.get_xaxis_transform())
        # The labels at the top, right of the latest onset, where the curves
        # have not yet risen and no observation sits.
        ax.annotate(f"{name} = {t0:.1f} ms", xy=(latest, 1), xycoords=("data", "axes fraction"),
                    xytext=(4, -12 - 11 * i), textcoords="offset points", fontsize=8, color="0.2",
                    bbox=dict(boxstyle="round,pad=0.15", facecolor="white", edgecolor="none", alpha=0.8))


def plot_mean_score(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None) -> "matplotlib.axes.Axes":
    """Mean score against exposure duration, one colour per display condition.

    Observed mean scores are points with +-1 standard error bars, the
    model's predictions lines over the whole range of exposures; the mean
    onset t0 is marked on the exposure axis. Without experimental
    conditions masked trials have solid lines and filled points, unmasked
    ones dashed lines and open points. With experimental conditions each
    has its own line style and marker (solid with circles, dashed with
    squares, ...), unmasked trials open points and thinner lines; a t0
    that differs between conditions is marked per condition.

    Parameters
    ----------
    fit : FitResult
        One participant's fit.
    ax : matplotlib Axes, optional
        Where to draw; a new figure's axes by default.

    Returns
    -------
    matplotlib.axes.Axes
    """
    fit = _checked(fit)
    plt = _pyplot()
    ax = _axes(ax, (6.4, 5.4))
    observed = fit.predict()
    conditions = fit.conditions or [None]
    top = max(float(observed.exposure.max()), 1.0)
    onset = fit.by_condition if fit.conditions else pd.DataFrame([fit.parameters.__dict__])
    start = min(0.0, float((onset.t0 - 2 * onset.sigma).min()))
    grid = np.linspace(start, top * 1.05, CURVE_POINTS)
    grid = grid[grid >= 0]
    from matplotlib.lines import Line2D

    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    displays = list(dict.fromkeys(observed.display))
    handles = []
    for i, condition in enumerate(conditions):
        mine = observed if condition is None else observed[observed.condition == condition]
        for display, masked in mine[["display", "masked"]].drop_duplicates().itertuples(index=False):
            # One colour per display type; filled points for masked trials,
            # open points for unmasked ones.
            colour = colours[displays.index(display) % len(colours)]
            if condition is None:
                style = dict(linestyle="-" if masked else "--")
                shape = "o" if masked else "s"
            else:
                line, shape, _ = _style(i)
                style = dict(linestyle=line, linewidth=1.6 if masked else 1.0)
            marker = dict(marker=shape, markerfacecolor=colour if masked else "white", markeredgecolor=colour)
            design = pd.DataFrame({"exposure": grid, "masked": masked, "display": display})
            if condition is not None:
                design.insert(0, "condition", condition)
            curve = predict(design, fit)
            ax.plot(curve.exposure, curve.mean_score, color=colour, **style)
            seen = mine[(mine.display == display) & (mine.masked == masked)]
            ax.errorbar(seen.exposure, seen.observed_mean, yerr=seen.observed_mean_se, color=colour, capsize=3,
                        markersize=5, linestyle="none", **marker)
            label = condition_label(display, masked)
            handles.append(Line2D([], [], color=colour, markersize=5,
                                  label=label if condition is None else f"{condition} | {label}", **style, **marker))
    _onset_marks(fit, ax)
    ax.legend(handles=handles, fontsize=7, loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2,
              title="points: observed mean ±1 SE; lines: model", title_fontsize=7, frameon=False)
    ax.set_xlabel("Exposure duration (ms)")
    ax.set_ylabel("Mean score (targets reported)")
    ax.set_ylim(bottom=0)
    by = f" by condition ({', '.join(fit.conditions)})" if fit.conditions else ""
    ax.set_title(f"Participant {fit.participant}: mean score{by}", fontsize=10)
    return ax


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
    table = fit.predict()
    if not fit.conditions:
        return _accuracy(table)
    return pd.concat({c: _accuracy(table[table.condition == c]) for c in fit.conditions},
                     names=["condition", "position"])


def plot_positions(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None) -> "matplotlib.axes.Axes":
    """Accuracy by display position: observed proportions as bars with +-1
    standard error, predictions as markers. Unequal bars show unequal
    attentional weights. Experimental conditions stand side by side at
    each position, each with its own hatch and marker.

    Parameters
    ----------
    fit : FitResult
    ax : matplotlib Axes, optional

    Returns
    -------
    matplotlib.axes.Axes
    """
    fit = _checked(fit)
    ax = _axes(ax, (4.8, 4.0))
    table = position_accuracy(fit)
    conditions = fit.conditions or [None]
    width = 0.8 / len(conditions)
    own_weights = fit.conditions and _varies_block(fit, "w")
    for i, condition in enumerate(conditions):
        rows = table if condition is None else table.loc[condition]
        _, shape, hatch = _style(i) if condition is not None else (None, "D", "")
        x = rows.index.to_numpy(dtype=float) + (i - (len(conditions) - 1) / 2) * width
        what = "" if condition is None else f"{condition}: "
        ax.bar(x, rows.observed, width=width * 0.95, yerr=rows.observed_se, capsize=3, color="0.75",
               edgecolor="0.3", hatch=hatch, label=f"{what}observed (±1 SE)")
        ax.plot(x, rows.predicted, shape, color="C3", markersize=7 if condition is None else 6,
                markeredgecolor="0.2" if condition is not None else None, label=f"{what}model")
        if condition is None or own_weights or i == 0:
            for position, at in zip(rows.index, x if own_weights else rows.index.to_numpy(dtype=float)):
                w = (fit.estimates.get(f"w{position}") if condition is None
                     else fit.by_condition.loc[condition, f"w{position}"])
                if w is not None:
                    ax.annotate(f"w = {w:.2f}", xy=(at, 0), xytext=(0, 3), textcoords="offset points",
                                ha="center", fontsize=7 if not own_weights else 6, color="0.2",
                                rotation=90 if own_weights else 0, va="bottom")
    positions = table.index.get_level_values("position").unique()
    ax.set_xticks(list(positions))
    ax.set_xlabel("Display position")
    ax.set_ylabel("Proportion reported (of trials with a target)")
    ax.set_ylim(0, 1)
    ax.set_title(f"Participant {fit.participant}: accuracy by position", fontsize=10)
    ax.legend(fontsize=7, loc="upper right", ncol=1 if len(conditions) == 1 else 2)
    return ax


def _varies_block(fit: FitResult, kind: str) -> bool:
    """Whether a block of parameters (the weights, the capacity
    distribution) is fitted per condition."""
    return kind in fit.per_condition and len(fit.conditions) > 1


def plot_capacity(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None,
                  condition: str | None = None) -> "matplotlib.axes.Axes":
    """The fitted capacity distribution P(K = k) with +-1 standard error
    (the bars end at 0 and 1, the range of a probability); estimates held at
    a bound are marked, since they have none. The title gives the mean
    capacity with its standard error; for the capacity model ``"one"`` the
    best K and the K within the likelihood cut.

    Parameters
    ----------
    fit : FitResult
    ax : matplotlib Axes, optional
    condition : str, optional
        With the capacity fitted per experimental condition, the condition
        to draw; by default every condition's distribution side by side.

    Returns
    -------
    matplotlib.axes.Axes
    """
    fit = _checked(fit)
    ax = _axes(ax, (4.8, 4.0))
    per_condition = _varies_block(fit, "capacity")
    if condition is not None and condition not in fit.conditions:
        raise ValueError(f"condition {condition!r} is not one of the fit's conditions "
                         f"({', '.join(fit.conditions) or 'none'})")
    shown = [condition] if condition is not None and per_condition else fit.conditions if per_condition else [None]
    kmax = fit.parameters.kmax
    k = np.arange(kmax + 1)
    width = 0.8 / len(shown)
    top = 1e-3
    for i, label in enumerate(shown):
        names = [f"pK{j}" if label is None else fit._name_in(f"pK{j}", label, fit.estimates.index) for j in k]
        mean_name = "meanK" if label is None else fit._name_in("meanK", label, fit.mean_capacity.index)
        p = fit.estimates[names].to_numpy()
        se = fit.standard_errors[names].to_numpy()
        se = np.where(np.isnan(se), 0, se)
        error = np.vstack([np.minimum(se, p), np.minimum(se, np.maximum(1 - p, 0))])
        x = k + (i - (len(shown) - 1) / 2) * width
        mean, mean_se = fit.mean_capacity[mean_name], fit.mean_capacity_se[mean_name]
        what = "estimate (±1 SE)" if len(shown) == 1 else f"{label}: mean {mean:.2f} ± {mean_se:.2f}"
        if fit.capacity_model == "one":
            what = "estimate"
        colour = f"C{i if condition is None else fit.conditions.index(condition)}"
        ax.bar(x, p, width=width * 0.95, yerr=error, capsize=3, color=colour, alpha=0.8, label=what)
        for j, name in enumerate(names):
            note = "at bound" if fit.at_bound[name] else "fixed" if not fit.free[name] else ""
            # One K and the mean capacity estimate the distribution as a whole.
            if note and fit.capacity_model == "free":
                ax.annotate(note, xy=(x[j], p[j]), xytext=(0, 3), textcoords="offset points", ha="center",
                            fontsize=7, color="0.3")
        top = max(top, float(np.nanmax(p + error[1])))
    ax.set_xticks(k)
    ax.set_xlabel("Capacity K (elements)")
    ax.set_ylabel("Probability P(K = k)")
    ax.set_ylim(0, min(1.05, top * 1.15))
    if fit.capacity_model == "one":
        ax.set_title(f"Participant {fit.participant}: one capacity K = {fit.capacity_K} (within the cut: "
                     f"{' '.join(str(k) for k in fit.capacity_K_set)})", fontsize=10)
    elif fit.capacity_model == "mean" and len(shown) == 1:
        mean_name = "meanK" if shown[0] is None else f"meanK[{shown[0]}]"
        mean, mean_se = fit.mean_capacity[mean_name], fit.mean_capacity_se[mean_name]
        spread = f" ± {mean_se:.2f}" if np.isfinite(mean_se) else ", at its bound"
        ax.set_title(f"Participant {fit.participant}: mean capacity {mean:.2f}{spread}", fontsize=10)
    elif len(shown) == 1:
        mean_name = "meanK" if shown[0] is None else f"meanK[{shown[0]}]"
        where = "" if shown[0] is None else f", {shown[0]}"
        ax.set_title(f"Participant {fit.participant}: capacity{where} (mean {fit.mean_capacity[mean_name]:.2f}"
                     f" ± {fit.mean_capacity_se[mean_name]:.2f})", fontsize=10)
    else:
        ax.set_title(f"Participant {fit.participant}: capacity by condition", fontsize=10)
    ax.legend(fontsize=7, loc="upper left")
    return ax


def plot_fit(fits: FitResult | FitResults | Sequence[FitResult],
             path: str | os.PathLike | None = None) -> "matplotlib.figure.Figure":
    """The three figures of a fit side by side, one row per participant
    (the capacity a panel per experimental condition when it is fitted per
    condition).

    Parameters
    ----------
    fits : FitResult or FitResults
        One fit, or several participants' fits (failed ones are left out).
    path : str or path-like, optional
        Where to write the figure as a PNG (its folder is created when
        missing).

    Returns
    -------
    matplotlib.figure.Figure

    Examples
    --------
    >>> import qel
    >>> fits = qel.fit("examples/data/example_trials.csv")
    >>> figure = qel.plot_fit(fits)
    >>> len(figure.axes)
    6
    """
    plt = _pyplot()
    rows = [fits] if isinstance(fits, FitResult) else [f for f in fits if f.ok]
    if not rows:
        raise ValueError("no successful fit to draw")
    figure = plt.figure(figsize=(16, 5.6 * len(rows)))
    grid = figure.add_gridspec(len(rows), 3, width_ratios=[1.6, 1, 1])
    for r, fit in enumerate(rows):
        plot_mean_score(fit, figure.add_subplot(grid[r, 0]))
        plot_positions(fit, figure.add_subplot(grid[r, 1]))
        if _varies_block(fit, "capacity"):
            # A capacity per condition: one panel each, stacked.
            panels = grid[r, 2].subgridspec(len(fit.conditions), 1, hspace=0.55)
            for i, condition in enumerate(fit.conditions):
                ax = plot_capacity(fit, figure.add_subplot(panels[i, 0]), condition=condition)
                if i < len(fit.conditions) - 1:
                    ax.set_xlabel("")
        else:
            plot_capacity(fit, figure.add_subplot(grid[r, 2]))
    figure.tight_layout()
    if path is not None:
        folder = os.path.dirname(os.fspath(path))
        if folder:
            os.makedirs(folder, exist_ok=True)
        figure.savefig(os.fspath(path), dpi=110)
    return figure
