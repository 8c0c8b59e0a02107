"""Figures of a fit against its data, with matplotlib: the mean score over
exposure duration per display condition, the accuracy by position, and the
fitted capacity distribution. Every number drawn comes from the fitting
library's predictions and observed summaries."""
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


def plot_mean_score(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None) -> "matplotlib.axes.Axes":
    """Mean score against exposure duration, one colour per display condition.

    Observed mean scores are points with +-1 standard error bars, the
    model's predictions lines over the whole range of exposures; the mean
    onset t0 is marked on the exposure axis.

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
    conditions = observed[["display", "masked"]].drop_duplicates().itertuples(index=False)
    top = max(float(observed.exposure.max()), 1.0)
    start = min(0.0, fit.parameters.t0 - 2 * fit.parameters.sigma)
    grid = np.linspace(start, top * 1.05, CURVE_POINTS)
    grid = grid[grid >= 0]
    from matplotlib.lines import Line2D

    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    displays = list(dict.fromkeys(observed.display))
    handles = []
    for display, masked in conditions:
        # One colour per display, solid lines and filled points for masked
        # trials, dashed lines and open points for unmasked ones.
        colour = colours[displays.index(display) % len(colours)]
        style = dict(linestyle="-" if masked else "--")
        marker = dict(marker="o" if masked else "s", markerfacecolor=colour if masked else "white",
                      markeredgecolor=colour)
        design = pd.DataFrame({"exposure": grid, "masked": masked, "display": display})
        curve = predict(design, fit)
        ax.plot(curve.exposure, curve.mean_score, color=colour, **style)
        seen = observed[(observed.display == display) & (observed.masked == masked)]
        ax.errorbar(seen.exposure, seen.observed_mean, yerr=seen.observed_mean_se, color=colour, capsize=3,
                    markersize=5, linestyle="none", **marker)
        handles.append(Line2D([], [], color=colour, markersize=5, label=condition_label(display, masked),
                              **style, **marker))
    t0 = fit.parameters.t0
    ax.axvline(t0, color="0.4", linestyle=":", linewidth=1)
    ax.plot([t0], [0], marker="^", color="0.3", markersize=7, clip_on=False, transform=ax.get_xaxis_transform())
    # The label at the top of the line, where the curves have not yet risen
    # and no observation sits.
    ax.annotate(f"t0 = {t0:.1f} ms", xy=(t0, 1), xycoords=("data", "axes fraction"), xytext=(4, -12),
                textcoords="offset points", fontsize=8, color="0.2",
                bbox=dict(boxstyle="round,pad=0.15", facecolor="white", edgecolor="none", alpha=0.8))
    ax.legend(handles=handles, fontsize=7, loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2,
              title="points: observed mean ±1 SE; lines: model", title_fontsize=7, frameon=False)
    ax.set_xlabel("Exposure duration (ms)")
    ax.set_ylabel("Mean score (targets reported)")
    ax.set_ylim(bottom=0)
    ax.set_title(f"Participant {fit.participant}: mean score", fontsize=10)
    return ax


def position_accuracy(fit: FitResult) -> pd.DataFrame:
    """Observed and predicted proportion of trials on which each position
    was reported, over the trials with a target there.

    Returns
    -------
    pandas.DataFrame
        One row per position (1-based): ``n`` (trials with a target there),
        ``observed``, ``observed_se`` (sqrt(p (1 - p) / n)) and
        ``predicted``.
    """
    table = fit.predict()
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


def plot_positions(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None) -> "matplotlib.axes.Axes":
    """Accuracy by display position: observed proportions as bars with +-1
    standard error, predictions as markers. Unequal bars show unequal
    attentional weights.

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
    ax.bar(table.index, table.observed, yerr=table.observed_se, capsize=3, color="0.75", edgecolor="0.3",
           label="observed (±1 SE)")
    ax.plot(table.index, table.predicted, "D", color="C3", markersize=7, label="model")
    for x in table.index:
        w = fit.estimates.get(f"w{x}")
        if w is not None:
            ax.annotate(f"w = {w:.2f}", xy=(x, 0), xytext=(0, 3), textcoords="offset points", ha="center",
                        fontsize=7, color="0.2")
    ax.set_xticks(list(table.index))
    ax.set_xlabel("Display position")
    ax.set_ylabel("Proportion reported (of trials with a target)")
    ax.set_ylim(0, 1)
    ax.set_title(f"Participant {fit.participant}: accuracy by position", fontsize=10)
    ax.legend(fontsize=7, loc="upper right")
    return ax


def plot_capacity(fit: FitResult, ax: "matplotlib.axes.Axes | None" = None) -> "matplotlib.axes.Axes":
    """The fitted capacity distribution P(K = k) with +-1 standard error
    (the bars end at 0 and 1, the range of a probability); estimates held at
    a bound are marked, since they have none.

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
    names = [f"pK{k}" for k in range(len(fit.parameters.capacity))]
    k = np.arange(len(names))
    p = fit.estimates[names].to_numpy()
    se = fit.standard_errors[names].to_numpy()
    se = np.where(np.isnan(se), 0, se)
    error = np.vstack([np.minimum(se, p), np.minimum(se, np.maximum(1 - p, 0))])
    ax.bar(k, p, yerr=error, capsize=3, color="C0", alpha=0.8, label="estimate (±1 SE)")
    for i, name in enumerate(names):
        if fit.at_bound[name]:
            ax.annotate("at bound", xy=(i, p[i]), xytext=(0, 3), textcoords="offset points", ha="center",
                        fontsize=7, color="0.3")
        elif not fit.free[name]:
            ax.annotate("fixed", xy=(i, p[i]), xytext=(0, 3), textcoords="offset points", ha="center",
                        fontsize=7, color="0.3")
    mean = float(np.sum(k * p))
    ax.set_xticks(k)
    ax.set_xlabel("Capacity K (elements)")
    ax.set_ylabel("Probability P(K = k)")
    ax.set_ylim(0, min(1.05, max(1e-3, float(np.nanmax(p + error[1]))) * 1.15))
    ax.set_title(f"Participant {fit.participant}: capacity (mean {mean:.2f})", fontsize=10)
    ax.legend(fontsize=7, loc="upper left")
    return ax


def plot_fit(fits: FitResult | FitResults | Sequence[FitResult],
             path: str | os.PathLike | None = None) -> "matplotlib.figure.Figure":
    """The three figures of a fit side by side, one row per participant.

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
    figure, axes = plt.subplots(len(rows), 3, figsize=(16, 5.6 * len(rows)), squeeze=False,
                                gridspec_kw={"width_ratios": [1.6, 1, 1]})
    for fit, (score, positions, capacity) in zip(rows, axes):
        plot_mean_score(fit, score)
        plot_positions(fit, positions)
        plot_capacity(fit, capacity)
    figure.tight_layout()
    if path is not None:
        folder = os.path.dirname(os.fspath(path))
        if folder:
            os.makedirs(folder, exist_ok=True)
        figure.savefig(os.fspath(path), dpi=110)
    return figure
