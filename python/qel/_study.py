"""Simulation studies of a design before it is run: parameter recovery and
power, on this machine's cores or on any executor.

A simulated study draws every participant's trials from the model, fits
each participant with the general model (and the restricted one of a
test), and keeps per parameter the sums behind the bias, spread, RMSE and
interval coverage, and the tests' outcomes: the likelihood-ratio test
summed over participants, and the precision-weighted and the raw paired
t-tests on the participants' estimates of the effect. Every study is computed from the seed and its
index alone (its random stream is mixed from the two), one participant
after the other on one thread, so the same studies give the same numbers,
bit for bit, whichever threads, processes or machines of the same build
ran them, and a checkpoint lets a stopped study go on where it stopped.
"""
from __future__ import annotations

import concurrent.futures
import json
import math
import numbers
import os
import sys
import time
from typing import Any, Mapping, Sequence

import numpy as np
import pandas as pd

from . import _qel
from ._fit import (CONDITION_KINDS, PARAMETER_KINDS, LikelihoodRatioTest, Parameters, ParametersLike, Text,
                   _options_of, _parameters, _test_row)
from ._arguments import _whole, option_value as _option_value
from ._executors import WorkerLost, _batches, _check_executor, _in_order, _on_executor
from ._figures import _figure_format, _finish, _pyplot, _write
from ._trials import TrialsLike, as_trials

# The kinds whose difference between two conditions a study can test: one
# number per condition (the capacity by its mean), the parameter table's.
_EFFECT_KINDS = tuple(k["kind"] for k in PARAMETER_KINDS if k["shape"] != "per_position")

# Studies a checkpoint is rewritten after at the most, in seconds.
CHECKPOINT_EVERY = 5.0
SPREAD_KINDS = CONDITION_KINDS
TEST_NAMES = ("likelihood ratio", "weighted t", "paired t")


def _design_trials(design: TrialsLike) -> "_qel.Trials":
    """The design's trials, outcomes optional."""
    if isinstance(design, pd.DataFrame) and not any(str(c).lower() == "reported" for c in design.columns):
        design = design.assign(reported="")
    return as_trials(design)


def _number(value: Any, what: str, low: float, high: float, open_ends: bool = True) -> float:
    if isinstance(value, np.ndarray) and value.ndim == 0:
        value = value.item()
    if not isinstance(value, numbers.Real) or isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{what} must be a number; got {value!r}")
    value = float(value)
    inside = (low < value < high) if open_ends else (low <= value <= high)
    if not inside:
        raise ValueError(f"{what} must lie between {low:g} and {high:g}; got {value!r}")
    return value


def _study_seed(seed: Any) -> int:
    """A study's seed: an int exactly, 0 to 2**64 - 1; a float only up to
    2**53, where floats still hold every whole number."""
    if isinstance(seed, numbers.Integral) and not isinstance(seed, (bool, np.bool_)):
        return _qel.checked_study_seed("seed", str(int(seed)) if seed >= 0 else "-")
    x = _qel.checked_value("seed", "number", *_option_value(seed))[0]
    return _qel.checked_study_seed("seed", x)


def _settings(design, parameters, *, participants, trials_per_cell, studies, seed, general, restricted, spread,
              effect, contrast, alpha_level, level) -> dict:
    """The study's settings as plain, picklable values (checked)."""
    trials = _design_trials(design)
    truth = _parameters(parameters)
    if isinstance(truth, Parameters):
        truth = {"": truth}
    if spread is None:
        spread = {}
    if not isinstance(spread, Mapping):
        raise TypeError("spread must be a dict {parameter: standard deviation on the fit's scale}, for example "
                        "{'C': 0.2, 't0': 3}")
    for kind, sd in spread.items():
        # The kinds and the values' range are the library's checks, as in Octave.
        if not isinstance(kind, str):
            raise TypeError(f"spread's parameters are named by str, one of {', '.join(SPREAD_KINDS)}; got {kind!r}")
        _number(sd, f"spread[{kind!r}]", -math.inf, math.inf, open_ends=False)
    for what, value in (("general", general), ("restricted", restricted)):
        if value is not None and not isinstance(value, Mapping):
            raise TypeError(f"{what} must be a dict of fit options, for example dict(per_condition='C'); "
                            f"got {type(value).__name__}")
    if effect is not None and not isinstance(effect, str):
        raise TypeError(f"effect must be a str, one of {', '.join(_EFFECT_KINDS)}; got {effect!r}")
    if contrast is not None and (isinstance(contrast, (str, bytes)) or not isinstance(contrast, Sequence)):
        raise TypeError(f"contrast must be a sequence of two condition labels; got {contrast!r}")
    return dict(
        design=trials,
        truth={label: p._library() for label, p in truth.items()},
        participants=_whole(participants, "participants", 2, 10**6),
        trials_per_cell=0 if trials_per_cell is None else _whole(trials_per_cell, "trials_per_cell", 1, 10**6),
        studies=_whole(studies, "studies", 1, 10**8),
        seed=_study_seed(seed),
        general=dict(general or {}), restricted=None if restricted is None else dict(restricted),
        spread={k: float(v) for k, v in spread.items()},
        effect=effect or "", contrast=[str(c) for c in contrast] if contrast is not None else [],
        alpha_level=_number(alpha_level, "alpha_level", 0, 1), level=_number(level, "level", 0, 1))


def _plan(settings: dict) -> "_qel.StudyPlan":
    """The library's study from the settings."""
    plan = _qel.StudyPlan()
    plan.design = settings["design"]
    plan.trials_per_cell = settings["trials_per_cell"]
    plan.participants = settings["participants"]
    truth = _qel.ConditionParameters()
    truth.labels = list(settings["truth"].keys())
    truth.values = list(settings["truth"].values())
    plan.truth = truth
    plan.spread = settings["spread"]
    positions = settings["design"].positions
    plan.general = _options_of(dict(settings["general"], progress=False), "general", positions)
    plan.has_restricted = settings["restricted"] is not None
    if plan.has_restricted:
        plan.restricted = _options_of(dict(settings["restricted"], progress=False), "restricted", positions)
    plan.effect = settings["effect"]
    plan.contrast = settings["contrast"]
    plan.studies = settings["studies"]
    plan.seed = settings["seed"]
    plan.alpha_level = settings["alpha_level"]
    plan.level = settings["level"]
    _qel.check_study(plan)
    return plan


def _run_batch(settings: dict, indices: list) -> list:
    """One task of an executor: the studies of `indices`, on one thread, as
    lines of JSON."""
    return list(_qel.run_studies(_plan(settings), [int(i) for i in indices], 1))


class SimulationStudy:
    """The summary of a simulation study.

    Attributes
    ----------
    parameters : pandas.DataFrame
        One row per parameter of the general model (flat names, ``C[alert]``,
        then the mean capacities ``meanK``), over every converged fit of
        every study: ``n`` (fits), ``mean`` (the mean estimate), ``bias``
        (mean of estimate - truth), ``sd`` (the spread of estimate - truth,
        the estimates' spread when every participant has the same
        parameters), ``rmse`` and ``coverage`` (the share of intervals at
        `level` that held the truth; Wald intervals on the fit's scale: log
        for C, alpha, sigma, mu, logit for weights and capacity
        probabilities, plain for t0 and meanK), each with its Monte Carlo
        standard error in ``*_se``.
    tests : pandas.DataFrame
        One row per test (``likelihood ratio``, summed over the
        participants whose two fits converged, with its boundary-aware null
        distribution; ``weighted t``, the precision-weighted t-test of the
        effect on the scale where the estimates are near normal: log C,
        log alpha, log sigma, log mu, t0 and meanK as they are, each
        participant's difference weighted by 1 / its variance from the fit,
        against t with n - 1 df; ``paired t``, the raw paired t-test,
        two-sided, on the participants' general estimates of the effect,
        which with skewed estimates of unequal precision rejects less often
        than it says): ``studies`` (in which it could be
        computed), ``rejected`` (p < alpha_level), ``rate`` (the power, or
        the size when the simulated effect is 0) and the Wilson score
        interval ``lower``, ``upper`` at `level`.
    studies : pandas.DataFrame
        One row per simulated study, by index: each test's statistic, df
        and p value, and the fits that failed or did not converge.
    lines : list of str
        Each study's result as a line of JSON, in index order (what the
        checkpoint holds).
    fits, not_converged, failed : float
        The fits made, and the shares of them that did not converge
        (failures included) and that failed.
    key : str
        The digest of the study's settings that its checkpoint records.
    """

    def __init__(self, settings: dict, plan: "_qel.StudyPlan", lines: list):
        self.settings = settings
        self.lines = lines
        self.key = _qel.study_key(plan)
        summary = _qel.summarize_studies(plan, lines)
        self.fits = summary["fits"]
        self.not_converged = summary["not_converged"]
        self.failed = summary["failed"]
        self.parameters = pd.DataFrame(summary["parameters"]).set_index("name") if summary["parameters"] else \
            pd.DataFrame(columns=["n", "mean", "mean_se", "bias", "bias_se", "sd", "sd_se", "rmse", "rmse_se",
                                  "coverage", "coverage_se"])
        self.tests = (pd.DataFrame(summary["tests"]).set_index("test") if summary["tests"]
                      else pd.DataFrame(columns=["studies", "rejected", "rate", "lower", "upper"]))
        rows = []
        for line in lines:
            r = json.loads(line)
            lr, t = r["likelihood_ratio"], r["paired_t"]
            w = r.get("weighted_t", [False])
            nan = float("nan")
            rows.append({"index": r["index"],
                         "lr_statistic": lr[1] if lr[0] else nan, "lr_df": lr[2] if lr[0] else nan,
                         "lr_p": lr[3] if lr[0] else nan,
                         "t_statistic": t[1] if t[0] else nan, "t_df": t[2] if t[0] else nan,
                         "t_p": t[3] if t[0] else nan,
                         "w_statistic": w[1] if w[0] else nan, "w_p": w[3] if w[0] else nan,
                         "general_failed": r["fits"][0], "general_not_converged": r["fits"][1],
                         "restricted_failed": r["fits"][2], "restricted_not_converged": r["fits"][3]})
        self.studies = pd.DataFrame(rows).set_index("index") if rows else pd.DataFrame()

    @property
    def power(self) -> pd.Series:
        """Each test's rejection rate."""
        return self.tests["rate"]

    def summary(self) -> Text:
        s = self.settings
        out = [f"{len(self.lines)} simulated studies of {s['participants']} participants, seed {s['seed']}; "
               f"{self.fits:.0f} fits, {100 * self.not_converged:.1f}% not converged"]
        if len(self.tests):
            out.append(f"tests at alpha {s['alpha_level']:g} (rejection rate, {100 * s['level']:g}% Wilson "
                       "interval):")
            for name, t in self.tests.iterrows():
                out.append(f"  {name:<17} {t.rejected:>5.0f} of {t.studies:<5.0f} {t.rate:6.3f}  "
                           f"[{t.lower:.3f}, {t.upper:.3f}]")
        if len(self.parameters):
            out.append(f"recovery (Monte Carlo standard errors in brackets; coverage of {100 * s['level']:g}% "
                       "intervals):")
            width = max(8, max(len(n) for n in self.parameters.index))
            out.append(f"  {'':<{width}} {'mean':>18} {'bias':>18} {'sd':>18} {'rmse':>18} {'coverage':>16}")
            for name, p in self.parameters.iterrows():
                cell = [f"{p[c]:.4g} ({p[c + '_se']:.2g})" for c in ("mean", "bias", "sd", "rmse")]
                out.append(f"  {name:<{width}} " + " ".join(f"{c:>18}" for c in cell)
                           + f" {p.coverage:.3f} ({p.coverage_se:.3f})".rjust(17))
        return Text("\n".join(out))

    def __repr__(self) -> str:
        return str(self.summary())


# A study that runs longer than this (s) reports every PROGRESS_EVERY s.
PROGRESS_AFTER, PROGRESS_EVERY = 3.0, 2.0


def _report(progress: bool, done: int, total: int, started: float) -> None:
    if progress and time.monotonic() - started >= PROGRESS_AFTER:
        print(f"qel.simulation_study: {done} of {total} studies, {time.monotonic() - started:.0f} s",
              file=sys.stderr, flush=True)


def _run(settings: dict, *, threads, executor, batch_size, checkpoint, progress) -> SimulationStudy:
    plan = _plan(settings)
    key = _qel.study_key(plan)
    path = os.fspath(checkpoint) if checkpoint is not None else ""
    earlier = list(_qel.read_checkpoint(path, plan)) if path else []
    # Every study of the file stays in it, those beyond `studies` too.
    by_index = {json.loads(line)["index"]: line for line in earlier}
    earlier = list(by_index.values())
    todo = [i for i in range(settings["studies"]) if i not in by_index]
    started = time.monotonic()
    if todo and executor is None:
        threads = _whole(threads, "threads", 0, 4096)
        report = (lambda done: _report(True, done, settings["studies"], started)) if progress else None
        lines = _qel.run_studies(plan, todo, threads, path, earlier,
                                 PROGRESS_EVERY if progress else CHECKPOINT_EVERY, report)
        by_index.update(zip(todo, lines))
    elif todo:
        _check_executor(executor)
        last = time.monotonic()

        def finished(batch: list, lines: list) -> None:
            nonlocal last
            by_index.update(zip(batch, lines))
            if time.monotonic() - last >= (PROGRESS_EVERY if progress else CHECKPOINT_EVERY):
                last = time.monotonic()
                if path:
                    _qel.write_checkpoint(path, key, [by_index[i] for i in sorted(by_index)])
                _report(progress, len(by_index), settings["studies"], started)

        def kept() -> str:
            finished_here = f"{len(by_index)} of {settings['studies']} studies"
            if path:
                return (f"the checkpoint {path!r} keeps the {finished_here} that finished, and the same call "
                        "with a working executor runs only the rest")
            return (f"{finished_here} had finished, but without a checkpoint they are not kept "
                    "(checkpoint= keeps them)")

        try:
            _on_executor(executor, _run_batch, settings, _batches(todo, batch_size, executor), finished,
                         "simulation_study", kept)
        finally:
            # Whatever finished is kept, also on Ctrl-C or a lost worker.
            if path:
                _qel.write_checkpoint(path, key, [by_index[i] for i in sorted(by_index)])
    elif path and not os.path.exists(path):
        _qel.write_checkpoint(path, key, [])
    return SimulationStudy(settings, plan, [by_index[i] for i in range(settings["studies"])])


def simulation_study(design: TrialsLike, parameters: ParametersLike, *, participants: int = 20,
                     trials_per_cell: int | None = None, studies: int = 100, seed: int = 1,
                     general: Mapping[str, Any] | None = None, restricted: Mapping[str, Any] | None = None,
                     spread: Mapping[str, float] | None = None, effect: str | None = None,
                     contrast: Sequence[str] | None = None, alpha_level: float = 0.05, level: float = 0.95,
                     threads: int = 0, executor: concurrent.futures.Executor | None = None,
                     batch_size: int | None = None, checkpoint: str | os.PathLike | None = None,
                     progress: bool = True) -> SimulationStudy:
    """A simulation study of a design: parameter recovery and the power of
    the tests, in one call.

    Each of `studies` simulated studies draws the trials of `participants`
    participants from the model (every condition of the design under its
    own parameters), fits each with the `general` model and, when given,
    the `restricted` one, and keeps the estimates against the truth and
    the two tests: the likelihood-ratio test of restricted against general
    summed over the participants, and the paired t-test on the
    participants' general estimates of the effect (its difference between
    two conditions). Study i is computed from `seed` and i alone, so the
    numbers are the same on any threads, executor and number of workers.

    Parameters
    ----------
    design : pandas.DataFrame or str or path-like
        One participant's trials (the ``reported`` column may be left
        out): conditions, displays, masks and exposures, each simulated
        participant's design. With several participants (a
        ``participant`` column), simulated participant i takes the design
        of the (i mod their number)-th of them, in order of first
        appearance.
    parameters : Parameters or dict
        The parameters to simulate from: one set, or a dict of them by
        condition label (``{"neutral": p, "alert": q}``), the effect being
        their difference.
    participants : int, default 20
    trials_per_cell : int, optional
        Each distinct cell of the design (condition, display, mask,
        exposure) repeated this many times instead of the design as given.
    studies : int, default 100
    seed : int, default 1
        0 to 2**64 - 1, every int exactly (a float only up to 2**53,
        where floats still hold every whole number).
    general, restricted : dict, optional
        The options of `qel.fit` for the two models, for example
        ``general=dict(per_condition="C"), restricted=dict()``; without
        `restricted` there is no likelihood-ratio test.
    spread : dict, optional
        A population instead of one set of parameters: each participant's
        deviation, normal on the fit's unconstrained scale with these
        standard deviations, by parameter (``C``, ``alpha``, ``sigma``,
        ``mu`` on the log scale, ``t0`` in ms, ``w`` and ``capacity`` on
        the log-ratio scale of each weight and probability), the same in
        every condition; `parameters` are then the population's medians.
    effect : str, optional
        The parameter of the paired t-test (``C``, ``alpha``, ``t0``,
        ``sigma``, ``mu``, or ``capacity`` for the mean capacity), fitted
        per condition by the general model; default the first parameter the
        general model fits per condition and the restricted one does not.
    contrast : two condition labels, optional
        The t-test's difference, the second's minus the first's (default
        the design's first two conditions).
    alpha_level : float, default 0.05
        A test rejects when p < alpha_level.
    level : float, default 0.95
        Of the parameters' intervals and of the rejection rates' intervals.
    threads : int, default 0
        Local threads (0: every core), one study each at a time.
    executor : concurrent.futures.Executor, optional
        Runs batches of studies instead of the local threads, each batch
        with one thread: a ``ProcessPoolExecutor``, a Dask client's
        ``get_executor()``, an ``mpi4py.futures.MPIPoolExecutor``. Each
        worker runs one batch at a time and is sent the settings once,
        with its first batch; a lost worker raises `WorkerLost`.
    batch_size : int, optional
        Studies per task of the executor (default: about four tasks per
        worker).
    checkpoint : str or path-like, optional
        A file that keeps every finished study, rewritten whole every few
        seconds and at the end; a rerun with the same settings and seed
        runs only the studies it lacks (a file of other settings is
        refused). Ctrl-C keeps what finished. Each line carries the
        study's key and a digest of its numbers: a line of another study,
        an edited line or one study given twice is refused with
        ValueError naming the file and line; a path that cannot be read
        or written (a folder) raises OSError naming it.
    progress : bool, default True
        A study that runs longer than 3 s prints a line on standard error
        every 2 s: ``qel.simulation_study: 120 of 800 studies, 31 s``.

    Returns
    -------
    SimulationStudy
        ``parameters`` (recovery), ``tests`` (rejection rates with their
        intervals), ``studies`` (each study's tests), ``summary()``.

    Raises
    ------
    WorkerLost
        When the executor lost a worker (a process killed or out of
        memory; a ``ProcessPoolExecutor`` is then broken for good): the
        message says how many studies the checkpoint keeps, and the same
        call with a working executor runs only the rest.

    Examples
    --------
    >>> import qel
    >>> design = qel.read_trials("examples/data/example_trials.csv")   # each participant's in turn
    >>> p = qel.Parameters(C=40, w=[0.25] * 4, capacity=[0.05, 0.15, 0.3, 0.3, 0.2], t0=10)
    >>> study = qel.simulation_study(design, p, participants=3, studies=4, general=dict(sigma=0, mu=0))
    >>> list(study.parameters.columns[:3]), len(study.lines)
    (['n', 'mean', 'mean_se'], 4)
    """
    if not isinstance(progress, (bool, np.bool_)):
        raise TypeError(f"progress must be True or False; got {type(progress).__name__}")
    settings = _settings(design, parameters, participants=participants, trials_per_cell=trials_per_cell,
                         studies=studies, seed=seed, general=general, restricted=restricted, spread=spread,
                         effect=effect, contrast=contrast, alpha_level=alpha_level, level=level)
    return _run(settings, threads=threads, executor=executor, batch_size=batch_size, checkpoint=checkpoint,
                progress=progress)


class PowerCurve:
    """The power of the tests against the sample size.

    Attributes
    ----------
    by : str
        ``"participants"`` or ``"trials_per_cell"``.
    table : pandas.DataFrame
        One row per size and test: ``size``, ``test``, ``studies``,
        ``rejected``, ``power`` and its Wilson interval ``lower``,
        ``upper``.
    smallest : dict
        By test, the smallest size whose power reaches `target` (None when
        none does).
    target : float
    studies : dict
        The SimulationStudy of each size.
    """

    def __init__(self, by: str, sizes: list, studies: dict, target: float):
        self.by, self.sizes, self.studies, self.target = by, sizes, studies, target
        rows = []
        for size in sizes:
            for test, t in studies[size].tests.iterrows():
                rows.append({"size": size, "test": test, "studies": int(t.studies), "rejected": int(t.rejected),
                             "power": t.rate, "lower": t.lower, "upper": t.upper})
        self.table = pd.DataFrame(rows)
        self.smallest = {}
        for test in self.table.test.unique() if len(self.table) else []:
            rows = self.table[(self.table.test == test) & (self.table.power >= target)]
            self.smallest[test] = int(rows["size"].min()) if len(rows) else None

    def plot(self, ax: "Any | None" = None):
        """Power against sample size, each test a line with its intervals,
        the target a dotted line and each test's smallest size reaching it
        drawn with an open marker; returns the axes."""

        if not len(self.table):
            raise ValueError(f"PowerCurve.plot: {NO_TESTS}")

        ax = ax or _pyplot().figure(figsize=(6.4, 4.8), layout="constrained").add_subplot()
        styles = {"likelihood ratio": ((0, 114 / 255, 178 / 255), "-", "o"),
                  "weighted t": ((0, 158 / 255, 115 / 255), "-.", "D"),
                  "paired t": ((213 / 255, 94 / 255, 0), "--", "s")}
        for i, test in enumerate(self.table.test.unique()):
            rows = self.table[self.table.test == test]
            colour, line, marker = styles.get(test, ((0.47, 0.47, 0.47), ":", "^"))
            # Side by side, so that the intervals of the two tests stay apart.
            shift = (i - 0.5) * 0.012 * (max(self.sizes) - min(self.sizes) or 1)
            x = rows["size"].to_numpy(float) + shift
            ax.errorbar(x, rows.power, yerr=[rows.power - rows.lower, rows.upper - rows.power], fmt=line,
                        marker=marker, color=colour, linewidth=2, markersize=6, capsize=3,
                        label=("summed likelihood-ratio test" if test == "likelihood ratio"
                               else "paired t-test" if test == "paired t"
                               else "precision-weighted t-test" if test == "weighted t" else test))
            smallest = self.smallest.get(test)
            if smallest is not None:
                at = rows[rows["size"] == smallest]
                ax.plot(at["size"] + shift, at.power, marker, markersize=13, markerfacecolor="none",
                        markeredgecolor=colour, markeredgewidth=1.5)
        ax.axhline(self.target, color="k", linestyle=":", linewidth=1.2)
        ax.text(min(self.sizes), self.target + 0.015, f"target power {self.target:g}", fontsize=9, va="bottom")
        ax.set_ylim(0, 1.04)
        ax.set_xticks(self.sizes)
        label = "participants" if self.by == "participants" else "trials per cell"
        _finish(ax, label, f"power (rejections at {self.studies[self.sizes[0]].settings['alpha_level']:g})", 1.0)
        first = self.studies[self.sizes[0]]
        ax.set_title(f"{len(first.lines)} simulated studies per size; bars: "
                     f"{100 * first.settings['level']:g}% Wilson intervals\n"
                     "open marker: the smallest size reaching the target", fontsize=9)
        ax.legend(loc="lower right", fontsize=9, frameon=False)
        return ax

    def summary(self) -> Text:
        out = [f"power against {self.by.replace('_', ' ')} (target {self.target:g})"]
        for _, r in self.table.iterrows():
            out.append(f"  {r['size']:>6} {r.test:<17} {r.power:6.3f} [{r.lower:.3f}, {r.upper:.3f}] "
                       f"({r.rejected} of {r.studies})")
        for test, size in self.smallest.items():
            out.append(f"  smallest {self.by.replace('_', ' ')} reaching {self.target:g} with the {test} test: "
                       f"{size if size is not None else 'none of those tried'}")
        return Text("\n".join(out))

    def __repr__(self) -> str:
        return str(self.summary())


def power_curve(design: TrialsLike, parameters: ParametersLike, *, participants: Sequence[int] | int = 20,
                trials_per_cell: Sequence[int] | int | None = None, target: float = 0.8,
                checkpoint: str | os.PathLike | None = None, figure: str | os.PathLike | None = None,
                **options: Any) -> PowerCurve:
    """The power of the tests over a list of sample sizes, with a figure.

    One `simulation_study` per size: give `participants` as a list (the
    trials per cell fixed), or `trials_per_cell` as a list (the
    participants fixed). Every size uses the same seed.

    Parameters
    ----------
    design, parameters
        As for `simulation_study`.
    participants, trials_per_cell : int or sequence of int
        The sizes: exactly one of the two is a list.
    target : float, default 0.8
        The power sought: `smallest` gives the smallest size reaching it.
    checkpoint : str or path-like, optional
        A folder; each size keeps its studies in a checkpoint file there
        (``participants_10.jsonl``, ...).
    figure : str or path-like, optional
        Where to save the figure (``.png``, ``.pdf`` or ``.svg``), written
        whole or not at all; it needs studies with a test (a ValueError
        says so before any study runs).
    **options
        The other options of `simulation_study` (studies, seed, general,
        restricted, spread, effect, contrast, alpha_level, level, threads,
        executor, batch_size, progress).

    Returns
    -------
    PowerCurve
        ``table``, ``smallest``, ``studies``, ``plot()``, ``summary()``.
    """
    many_n = not isinstance(participants, numbers.Number)
    many_t = trials_per_cell is not None and not isinstance(trials_per_cell, numbers.Number)
    if many_n == many_t:
        raise ValueError("give a list of sizes in exactly one of participants and trials_per_cell")
    by = "participants" if many_n else "trials_per_cell"
    sizes = [int(s) for s in (participants if many_n else trials_per_cell)]
    if not sizes or len(set(sizes)) != len(sizes):
        raise ValueError(f"{by} must list different sizes")
    target = _number(target, "target", 0, 1)
    sizing = (lambda size: dict(participants=size, trials_per_cell=trials_per_cell)) if many_n else \
        (lambda size: dict(participants=participants, trials_per_cell=size))
    if figure is not None:
        format = _figure_format(figure)
        _figure_needs_tests(design, parameters, {**options, **sizing(min(sizes))})
    folder = None
    if checkpoint is not None:
        folder = os.fspath(checkpoint)
        os.makedirs(folder, exist_ok=True)
    studies = {}
    for size in sorted(sizes):
        studies[size] = simulation_study(design, parameters, **sizing(size), **options,
                                         checkpoint=os.path.join(folder, f"{by}_{size}.jsonl") if folder else None)
    curve = PowerCurve(by, sorted(sizes), studies, target)
    if figure is not None:
        drawn = curve.plot().figure
        try:
            _write(drawn, figure, format, 150)
        finally:
            _pyplot().close(drawn)
    return curve


NO_TESTS = ("the figure draws the tests' power, and these studies have no test: give a restricted model (the "
            "likelihood-ratio test) or a general model that fits a parameter per condition (the paired t-test)")


def _figure_needs_tests(design, parameters, options: dict) -> None:
    """Refuses, before any study runs, a power curve's figure of studies
    that have no test."""
    import inspect

    names = [n for n in inspect.signature(_settings).parameters if n not in ("design", "parameters")]
    defaults = {n: p.default for n, p in inspect.signature(simulation_study).parameters.items() if n in names}
    settings = _settings(design, parameters, **{n: options.get(n, defaults[n]) for n in names})
    if not _qel.summarize_studies(_plan(settings), [])["tests"]:
        raise ValueError(f"power_curve: {NO_TESTS}")


def _bootstrap_batch(shared: tuple, sets: list) -> list:
    """One task of an executor: the statistics of some bootstrap sets of
    shared = (trials, restricted, full, seed), on one thread."""
    trials, restricted, full, seed = shared
    return list(_qel.bootstrap_statistics(
        trials, _options_of(dict(restricted, progress=False), "restricted", trials.positions),
        _options_of(dict(full, progress=False), "full", trials.positions), seed, sets, 1))


def bootstrap_test(trials: TrialsLike, *, restricted: Mapping[str, Any] | None = None,
                   full: Mapping[str, Any] | None = None, sets: int = 99, seed: int = 1, threads: int = 0,
                   executor: concurrent.futures.Executor | None = None,
                   batch_size: int | None = None) -> LikelihoodRatioTest | pd.DataFrame:
    """`qel.bootstrap_likelihood_ratio_test` on the simulation studies'
    machinery: its data sets spread over local threads or an executor.

    Set s of participant i is simulated from the restricted fit with the
    seed the bootstrap gives it and fitted with both models, whichever
    thread, process or machine runs it; so the p values are those of
    `qel.bootstrap_likelihood_ratio_test` with the same `sets` and `seed`,
    exactly.

    Parameters
    ----------
    trials, restricted, full, sets, seed
        As for `qel.bootstrap_likelihood_ratio_test`.
    threads : int, default 0
        Local threads (0: every core).
    executor : concurrent.futures.Executor, optional
        Runs batches of sets instead, each with one thread (a
        ``ProcessPoolExecutor``, a Dask client's ``get_executor()``, an
        ``mpi4py.futures.MPIPoolExecutor``), as `simulation_study` does; a
        lost worker raises `WorkerLost`.
    batch_size : int, optional
        Sets per task of the executor (default: about four tasks per worker).

    Returns
    -------
    LikelihoodRatioTest or pandas.DataFrame
        As `qel.bootstrap_likelihood_ratio_test` returns them.

    Examples
    --------
    >>> import qel
    >>> trials = qel.read_trials("examples/data/example_trials.csv")
    >>> one = trials[trials.participant == "p01"]
    >>> a = qel.bootstrap_test(one, restricted=dict(sigma=0), full=dict(), sets=4, seed=2, threads=2)
    >>> b = qel.bootstrap_likelihood_ratio_test(one, restricted=dict(sigma=0), full=dict(), sets=4, seed=2)
    >>> bool(a.p_value == b.p_value)
    True
    """
    data = as_trials(trials)
    for what, value in (("restricted", restricted), ("full", full)):
        if value is not None and not isinstance(value, Mapping):
            raise TypeError(f"{what} must be a dict of fit options, for example dict(sigma=0); "
                            f"got {type(value).__name__}")
    restricted, full = dict(restricted or {}), dict(full or {})
    restricted_options = _options_of(dict(restricted, progress=False), "restricted", data.positions)
    full_options = _options_of(dict(full, progress=False), "full", data.positions)
    sets = _whole(sets, "sets", 1, 1000000)
    seed = _whole(seed, "seed", 0, 4294967295)
    threads = _whole(threads, "threads", 0, 4096)
    if executor is not None:
        _check_executor(executor)
    who = list(_qel.participants(data))
    rows, tests = {}, []
    for i, participant in enumerate(who):
        own = _qel.trials_of(data, participant)
        fits = _qel.fit(own, restricted_options), _qel.fit(own, full_options)
        for f, model in zip(fits, ("restricted", "full")):
            if not f.ok:
                raise ValueError(f"participant {participant}: the {model} fit failed: {f.message}")
        own_seed = (seed + i) % 2 ** 32
        numbers = list(range(sets))
        if executor is None:
            statistics = list(_qel.bootstrap_statistics(own, restricted_options, full_options, own_seed, numbers,
                                                        threads))
        else:
            statistics = _in_order(executor, _bootstrap_batch, (own, restricted, full, own_seed),
                                   _batches(numbers, batch_size, executor), "bootstrap_test")
        test = _qel.bootstrap_test(fits[0], fits[1], statistics)
        tests.append(test)
        rows[participant] = _test_row(fits[0].log_likelihood, fits[1].log_likelihood, test, bootstrap=True)
    if len(who) == 1:
        return LikelihoodRatioTest._of(tests[0])
    frame = pd.DataFrame.from_dict(rows, orient="index")
    frame.index.name = "participant"
    return frame
