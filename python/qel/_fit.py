"""Fitting the race model to report experiments: parameters, the
log-likelihood, maximum-likelihood fits per participant, predictions,
simulation and model comparison, all computed by the fitting library.

The model, in the experiment's words. Rate of the element at position x on
a trial, per ms: v(x) = (C / 1000) a(x) w(x) / sum over occupied positions y
of a(y) w(y), with C the processing capacity (elements per second), w the
attentional weights of the positions (adding up to 1) and a(x) = 1 for a
target, alpha for a distractor. The store's capacity K has the distribution
P(K = k), k = 0..kmax. Processing starts at an onset with mean t0 (ms) and
spread sigma (ms; 0 fixes it) and lasts until the end of the exposure; an
unmasked trial lasts mu ms longer. A trial's outcome is the set of targets
reported correctly.

Experimental conditions (the trials' ``condition`` column, a cue against no
cue): each condition runs under its own parameters. A fit names the
parameters that take one value per condition (``per_condition``); the
others are shared across a participant's conditions. Per-condition values
carry the condition in their names, ``C[cue]``, ``w1[cue]``, ``pK2[cue]``.
"""
from __future__ import annotations

import concurrent.futures
import html as _html
import math
import numbers
import os
import warnings
from dataclasses import dataclass, field
from typing import Any, Iterable, Mapping, NamedTuple, Sequence, Union

import numpy as np
import pandas as pd

from . import _qel
from ._arguments import _exact, _whole, option_value as _option_value
from ._kinds import ApproximateTestWarning, FitFailedWarning, FitWarning, WARNING_CLASSES
from ._executors import _batches, _in_order
from ._extrapolation import warn_not_estimated, warn_not_estimated_each
from ._trials import TrialsLike, _canonical_integer, as_trials, frame_of


class Text(str):
    """A text table that shows as itself at the prompt."""

    def __repr__(self) -> str:
        return str(self)


def _warn_fits(fits: Sequence["FitResult"], where: str) -> None:
    """One warning per kind for the participants of one call whose fits
    failed (FitFailedWarning) or carry warnings of that kind (its
    FitWarning subclass)."""
    by_kind: dict[type, list[tuple[str, str]]] = {}
    for f in fits:
        if not f.ok:
            by_kind.setdefault(FitFailedWarning, []).append((str(f.participant), f"the fit failed: {f.message}"))
            continue
        for text, kind in zip(f.warnings, f.warning_kinds):
            items = by_kind.setdefault(WARNING_CLASSES[kind], [])
            if items and items[-1][0] == str(f.participant):
                items[-1] = (items[-1][0], items[-1][1] + "; " + text)
            else:
                items.append((str(f.participant), text))
    for kind, items in by_kind.items():
        lines = [f"participant {who}: {text}" for who, text in items]
        head = (f"{where}: {len(lines)} of {len(fits)} participants' fits need a look" if len(fits) > 1
                else f"{where}: the fit needs a look")
        warnings.warn(head + "\n  " + "\n  ".join(lines), kind, stacklevel=3)


class Summary(str):
    """A fit's summary: prints as a text table, shows as an HTML table in a
    notebook."""

    def __new__(cls, text: str, html: str = ""):
        out = super().__new__(cls, text)
        out._html = html
        return out

    def __repr__(self) -> str:
        return str(self)

    def _repr_html_(self) -> str:
        return self._html or f"<pre>{_html.escape(str(self))}</pre>"


def _summary_rows(fit: "FitResult", alpha: float) -> list[tuple[str, str, str, str, str]]:
    """(name, estimate, standard error, interval, note) per row, as the
    library rounds and notes them."""
    intervals = fit._intervals(_level(alpha), "default")
    return [tuple(r) for r in _qel.summary_table(fit._result, list(intervals.index),
                                                 intervals["lower"].tolist(), intervals["upper"].tolist())]


def _summary_parts(fit: "FitResult", alpha: float) -> tuple[str, str]:
    """A fit's summary as text and as HTML."""
    head = f"Participant {fit.participant}"
    if not fit.ok:
        text = f"{head}: the fit failed: {fit.message}\n"
        return text, f"<p><b>{_html.escape(head)}</b>: the fit failed: {_html.escape(fit.message)}</p>"
    level = f"{100 * (1 - alpha):g}% interval"
    facts = (f"{fit.n_trials} trials, {fit.n_free} free parameters, {fit.status} after {fit.iterations} "
             "iterations")
    scores = f"log L {fit.log_likelihood:.2f}, AIC {fit.aic:.2f}, BIC {fit.bic:.2f}"
    rows = _summary_rows(fit, alpha)
    header = ("", "estimate", "std. error", level, "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(4)]
    lines = [f"{head}: {facts}", scores]
    for r in [header] + rows:
        cells = [r[0].ljust(widths[0])] + [r[i].rjust(widths[i]) for i in (1, 2, 3)]
        lines.append("  ".join(cells + ([r[4]] if r[4] else [])).rstrip())
    lines += [f"warning: {w}" for w in fit.warnings]
    if fit.message and fit.message not in fit.warnings:
        lines.append(fit.message)
    e = _html.escape
    body = "".join("<tr><th style=\"text-align:left\">" + e(r[0]) + "</th>"
                   + "".join(f"<td>{e(c)}</td>" for c in r[1:]) + "</tr>" for r in rows)
    html = (f"<div><p><b>{e(head)}</b>: {e(facts)}<br>{e(scores)}</p>"
            "<table><thead><tr>" + "".join(f"<th>{e(c)}</th>" for c in header) + "</tr></thead>"
            f"<tbody>{body}</tbody></table>"
            + "".join(f"<p>warning: {e(w)}</p>" for w in fit.warnings) + "</div>")
    return "\n".join(lines) + "\n", html


def _level(alpha: Any) -> float:
    """The level 1 - alpha of an interval, alpha in (0, 1)."""
    if isinstance(alpha, (bool, np.bool_)) or not isinstance(alpha, numbers.Real):
        raise TypeError(f"alpha must be a number between 0 and 1, 0.05 for 95% intervals; got {alpha!r}")
    if not 0 < alpha < 1:
        raise ValueError(f"alpha must be a number between 0 and 1, 0.05 for 95% intervals; got {alpha!r}")
    return 1.0 - float(alpha)


# The model's parameter kinds, from the library's table, in the order of the
# parameter vector: each a dict of kind, name, shape ("scalar",
# "per_position", "per_capacity"), sign, time, per_condition, required,
# default and meaning. Parameters below has one field per kind (a test
# holds them to the table).
PARAMETER_KINDS = tuple(_qel.parameter_kinds())


@dataclass(kw_only=True)
class Parameters:
    """Parameters of the race model in natural units.

    Attributes
    ----------
    C : float
        Processing capacity, elements per second; not negative.
    w : ndarray
        Attentional weight of each position, adding up to 1.
    capacity : ndarray
        Capacity distribution P(K = k), k = 0..kmax, adding up to 1.
    alpha : float, default 1
        Distractor weight ratio; not negative.
    t0 : float, default 0
        Mean onset of processing, ms; may be negative.
    sigma : float, default 0
        Spread of the onset, ms (0: fixed onset); not negative.
    mu : float, default 0
        Extra processing time of unmasked trials, ms; not negative.

    The times t0, sigma and mu are at most 1e100 ms in size, the model's
    longest time (as are the exposures of the trials).
    """

    # The fields, one per parameter kind, and the help above are written by
    # scripts/generate from the library's parameter table.
    C: float
    w: np.ndarray
    capacity: np.ndarray
    alpha: float = 1.0
    t0: float = 0.0
    sigma: float = 0.0
    mu: float = 0.0

    def __post_init__(self) -> None:
        self.w = np.asarray(self.w, dtype=float)
        self.capacity = np.asarray(self.capacity, dtype=float)

    @property
    def kmax(self) -> int:
        return len(self.capacity) - 1

    def _library(self) -> "_qel.Parameters":
        p = _qel.Parameters()
        for k in PARAMETER_KINDS:
            value = getattr(self, k["kind"])
            setattr(p, k["kind"], float(value) if k["shape"] == "scalar" else [float(x) for x in value])
        return p

    @classmethod
    def _of(cls, p: "_qel.Parameters") -> "Parameters":
        return cls(**{k["kind"]: np.array(getattr(p, k["kind"])) if k["shape"] != "scalar" else getattr(p, k["kind"])
                      for k in PARAMETER_KINDS})


ParametersLike = Union[Parameters, Mapping[str, Any], "FitResult"]

# The parameters that may take one value per experimental condition, by the
# names of the options ("w" stands for w1..wP, "capacity" for pK0..pKkmax).
CONDITION_KINDS = tuple(k["kind"] for k in PARAMETER_KINDS if k["per_condition"])


def _label(value: Any, what: str) -> str:
    """A condition label as the trials hold it: non-empty text, or a number
    written as a DataFrame's condition column writes it (1 as "1", 1.5 as
    "1.5")."""
    if isinstance(value, str) and value:
        return value
    if isinstance(value, numbers.Integral) and not isinstance(value, (bool, np.bool_)):
        return str(int(value))
    if isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_)) and np.isfinite(value):
        return repr(float(value))
    raise TypeError(f"{what} must be non-empty str or numbers, the labels of conditions; got {value!r}")


def _is_per_condition(value: Any) -> bool:
    """A mapping of condition labels to parameters (each a Parameters or a
    dict of its fields), as against one dict of fields."""
    return (isinstance(value, Mapping) and len(value) > 0
            and all(isinstance(v, (Parameters, Mapping)) for v in value.values()))


def _parameters(value: ParametersLike) -> "Parameters | dict[str, Parameters]":
    """One set of parameters, or a dict of them by experimental condition."""
    if isinstance(value, Parameters):
        return value
    if isinstance(value, FitResult):
        value._check()
        return value.condition_parameters if value.conditions else value.parameters
    if _is_per_condition(value):
        out = {}
        for label, p in value.items():
            key = _label(label, "the condition labels of per-condition parameters")
            if key in out:
                raise ValueError(f"the parameters give condition {key!r} twice; give each condition once")
            out[key] = p if isinstance(p, Parameters) else Parameters(**p)
        return out
    if isinstance(value, Mapping):
        return Parameters(**value)
    raise TypeError("parameters must be a qel.Parameters, a dict of its fields, a dict of them by condition "
                    "or a fit result")


def _library_parameters(p: "Parameters | dict[str, Parameters]") -> tuple[Any, int]:
    """The library's parameters (one set, or one per condition) and kmax."""
    if isinstance(p, Parameters):
        return p._library(), p.kmax
    sets = _qel.ConditionParameters()
    sets.labels = list(p.keys())
    sets.values = [q._library() for q in p.values()]
    return sets, next(iter(p.values())).kmax


def _check_parameters(p: "Parameters | dict[str, Parameters]", positions: int) -> None:
    """The parameters through the fitting library's checks, with the host
    front end's messages ("parameters.C must not be negative."; one set
    per condition as parameters['cue'].C)."""
    sets = [("parameters", p)] if isinstance(p, Parameters) else [(f"parameters[{k!r}]", q) for k, q in p.items()]
    for where, q in sets:
        # The scalars first, then the blocks, each kind by its rule in the table.
        for k in PARAMETER_KINDS:
            if k["shape"] == "scalar":
                _qel.checked_value(f"{where}.{k['kind']}", "number", *_option_value(getattr(q, k["kind"])),
                                   sign=k["sign"], time=k["time"])
        for k in PARAMETER_KINDS:
            if k["shape"] != "scalar":
                _qel.checked_value(f"{where}.{k['kind']}", "weights" if k["shape"] == "per_position" else "capacity",
                                   *_option_value(getattr(q, k["kind"])), positions=positions)


def _checked_seed(seed: Any) -> int:
    """A seed of the sampler, a whole number from 0 to 2^53 (as the host
    front end's qelsimulate takes it)."""
    return int(_qel.checked_value("seed", "whole_number", *_option_value(_exact(seed)), low=0, high=2.0 ** 53)[0])


KINDS_RULE = _qel.per_condition_rule()


def _per_condition(value: Any) -> list[str]:
    """The per_condition option as a list of kinds."""
    if value is None or (isinstance(value, str) and not value):
        return []
    if isinstance(value, str):
        return [value]
    if not isinstance(value, Iterable) or isinstance(value, (bytes, Mapping)):
        raise _qel.OptionTypeError(KINDS_RULE)
    kinds = list(value)
    for kind in kinds:
        if not isinstance(kind, str) or not kind:
            raise _qel.OptionTypeError(KINDS_RULE)
    return kinds


def _fixed_by_condition(value: Any, positions: int) -> dict:
    """The fixed_by_condition option as the library's fixed values by
    condition label."""
    if value is None:
        return {}
    if not isinstance(value, Mapping):
        raise TypeError("fixed_by_condition must be a dict {condition: {parameter: value}}, each inner dict "
                        f"with any of {', '.join(CONDITION_KINDS)}; got {type(value).__name__}")
    out = {}
    for label, fixed in value.items():
        key = _label(label, "the labels of fixed_by_condition")
        if key in out:
            raise ValueError(f"fixed_by_condition gives condition {key!r} twice; give each condition once")
        where = f"fixed_by_condition[{key!r}]"
        if not isinstance(fixed, Mapping):
            raise TypeError(f"{where} must be a dict of fixed values, for example {{'C': 40}}; "
                            f"got {type(fixed).__name__}")
        values = _qel.FixedValues()
        for name, x in fixed.items():
            if name not in CONDITION_KINDS:
                raise ValueError(f"{where} has an unknown parameter {name!r}; its parameters are "
                                 f"{', '.join(CONDITION_KINDS)}")
            if x is None:  # not fixed
                continue
            checked = _qel.checked_fixed_value(f"Option {where}[{name!r}]", name, *_option_value(x), positions)
            setattr(values, name, checked if name in ("w", "capacity") else checked[0])
        out[key] = values
    return out


class FitResult:
    """One participant's maximum-likelihood fit.

    Attributes
    ----------
    participant : str or int
    ok : bool
        False when the fit failed: `message` says why, `status` is
        ``"failed"``, the Series and DataFrames below are empty,
        `log_likelihood`, `aic` and `bic` NaN, `n_free` 0 and `parameters`
        None (`n_trials` still counts the participant's trials).
    status : str
        ``"converged"``, ``"not converged"`` or ``"failed"``.
    message : str
        Why the fit failed, or a note of the fitting library (empty when
        there is none).
    warnings : list of str
        Why the fit needs a look, in plain sentences: it stopped at
        max_iterations before converging, its information is singular, it
        (or one of its conditions) has fewer trials per free parameter than
        ``min_trials_per_parameter``, or the data do not inform an
        estimate (a standard error beyond the parameter's range, or a C
        that ran to 0, at its bound with no standard error); empty for a
        clean fit. `fit` raises
        them as one `FitWarning` per call and kind (its subclass:
        `NotConvergedWarning`, `FewTrialsWarning`, ...).
    warning_kinds : list of str
        The kind of each warning, by name (``"not_converged"``,
        ``"singular_information"``, ``"few_trials"``, ``"start_values"``,
        ``"maximum_in_doubt"``, ``"not_informed"``, ``"other"``); the
        identifiers and classes are listed in ``qel._kinds``.
    params, bse, llf, nobs, cov_params(), conf_int(), aic, bic
        The names of statsmodels: `estimates`, `standard_errors`,
        `log_likelihood`, `n_trials`, `covariance`, intervals inside the
        parameters' ranges (see `conf_int`).
    conditions : list of str
        The experimental conditions of the participant's trials, in order of
        first appearance; ``[]`` without a condition column.
    per_condition : list of str
        The parameters fitted per condition (any of ``C``, ``w``,
        ``alpha``, ``capacity``, ``t0``, ``sigma``, ``mu``); ``[]`` when
        every parameter is shared.
    parameters : Parameters
        The estimates as model parameters (with conditions: the first
        condition's).
    condition_parameters : dict of str to Parameters
        Each condition's parameters, by condition label (``{}`` without
        conditions).
    estimates, standard_errors : pandas.Series
        By parameter name: ``C``, ``w1``..``wP``, ``alpha``, ``pK0``..``pKkmax``,
        ``t0``, ``sigma``, ``mu``, each parameter fitted per condition
        expanded in place over the conditions as ``name[label]``
        (``C[cue]``, ``C[none]``; ``w1[cue]``..``wP[cue]``,
        ``w1[none]``..). The standard error is NaN for a fixed estimate and
        for one at a bound.
    by_condition, by_condition_se : pandas.DataFrame
        The estimates (and their standard errors) indexed by condition
        label, one column per parameter in plain names (``C``, ``w1``..,
        ``alpha``, ``pK0``.., ``t0``, ``sigma``, ``mu``) and ``meanK``: a
        shared parameter repeats its value in every row. No rows without
        conditions. ``fit.by_condition.loc["cue", "C"]`` is the cue
        condition's C.
    mean_capacity, mean_capacity_se : pandas.Series
        The mean capacity E K = sum k P(K = k) and its standard error (delta
        method): one value named ``meanK``, or one per condition named
        ``meanK[label]`` when the capacity is fitted per condition.
    free, at_bound : pandas.Series of bool
        Which parameters were estimated, and which estimates ran to a bound
        (a weight or capacity probability at 0, alpha at 0, sigma or mu at 0, C at 0).
    covariance : pandas.DataFrame
        Covariance of the estimates, from the inverse information; NaN rows
        and columns for fixed estimates and those at a bound.
    capacity_model : str
        The model of the capacity K: ``"free"`` (the distribution over
        0..kmax), ``"one"`` (one K on every trial, by profile likelihood) or
        ``"mean"`` (a non-integer mean capacity, reported in
        `mean_capacity` with its standard error).
    capacity_profile : pandas.Series
        Model ``"one"``: the maximised log-likelihood for each K = 0..kmax
        (index ``K``; -inf where that K gives an observed report no
        probability); empty otherwise.
    capacity_K : int or None
        Model ``"one"``: the best K (no standard error; it counts as one
        free parameter in `n_free`, AIC and BIC); None otherwise.
    capacity_K_set : list of int
        Model ``"one"``: the K whose log-likelihood lies within 1.92 of the
        best (chi-square(1) at 95% / 2); ``[]`` otherwise.
    log_likelihood, aic, bic : float
    n_free, n_trials, iterations : int
    converged : bool
    capacity_evaluated : int
        The largest capacity with probability at the estimates: the fit's
        final evaluation took the capacities 0 to it and left out the
        reports of more targets, which have probability 0 (-1 for a failed
        fit).
    trials_digest : str
        The identity of the participant's trials (24 hex digits, the same
        whatever their order and in every host); the tests and comparisons
        refuse fits whose digests differ.
    not_estimated : list of str
        The parameters the trials could not inform and the options did not
        fix, left at their defaults: ``alpha`` without distractors (1),
        ``mu`` without unmasked trials (0), ``alpha[cue]`` per condition.
        `predict` and `simulate` warn (`ExtrapolationWarning`) when they
        need one.
    options : str
        The options of the fit as one line of key=value pairs.
    model : str
        The model fitted, as one line of key=value pairs (kmax,
        capacity_model, equal_weights, weight_groups, per_condition, the
        fixed values), which its refits take: `conf_int`, the bootstrap of
        `goodness_of_fit` and `bootstrap_likelihood_ratio_test` give the
        same for a fit in memory and the fit saved and loaded. ``""`` for a
        fit whose file could not say it.
    """

    def __init__(self, result: "_qel.FitResult", trials: "_qel.Trials", options: Mapping | None = None):
        self._result = result
        self._trials = trials
        # The options of `fit` that made this result (the threads its
        # refits are spread over; the refits take the fit's own model);
        # plain values, so that results pickle.
        self._options = dict(options or {})
        self.participant: Union[str, int] = result.participant
        self.ok: bool = result.ok
        self.message: str = result.message
        self.warnings: list[str] = list(getattr(result, "warnings", ()))
        self.warning_kinds: list[str] = list(getattr(result, "warning_kinds", ["other"] * len(self.warnings)))
        self.n_trials: int = result.n_trials
        self.iterations: int = result.iterations
        self.converged: bool = result.converged
        self.capacity_evaluated: int = result.capacity_evaluated
        self.conditions: list[str] = list(result.conditions)
        self.per_condition: list[str] = list(result.per_condition)
        self.capacity_model: str = result.capacity_model
        self.capacity_profile = pd.Series(result.capacity_profile, name="log_likelihood", dtype=float,
                                          index=pd.RangeIndex(len(result.capacity_profile), name="K"))
        self.capacity_K: int | None = result.capacity_K if result.capacity_K >= 0 else None
        self.capacity_K_set: list[int] = list(result.capacity_K_set)
        self.trials_digest: str = result.trials_digest
        self.not_estimated: list[str] = list(result.not_estimated)
        self.options: str = result.options
        self.model: str = result.model
        if not result.ok:
            # A failed fit: every field present, empty or NaN; its trials
            # counted all the same.
            if not self.n_trials:
                self.n_trials = len(self._participant_trials())
            self.parameters = None
            self.condition_parameters = {}
            self.estimates = pd.Series(dtype=float, name="estimate")
            self.standard_errors = pd.Series(dtype=float, name="standard_error")
            self.free = pd.Series(dtype=bool, name="free")
            self.at_bound = pd.Series(dtype=bool, name="at_bound")
            self.covariance = pd.DataFrame(dtype=float)
            self.log_likelihood = self.aic = self.bic = float("nan")
            self.n_free = 0
            self.mean_capacity = pd.Series(dtype=float, name="mean_capacity")
            self.mean_capacity_se = pd.Series(dtype=float, name="mean_capacity_se")
            self.by_condition = pd.DataFrame(dtype=float)
            self.by_condition_se = pd.DataFrame(dtype=float)
            return
        names = list(result.names)
        self.parameters = Parameters._of(result.estimates)
        by_condition = result.by_condition
        self.condition_parameters: dict[str, Parameters] = {
            label: Parameters._of(p) for label, p in zip(by_condition.labels, by_condition.values)}
        self.estimates = pd.Series(result.estimate, index=names, name="estimate")
        self.standard_errors = pd.Series(result.standard_error, index=names, name="standard_error")
        self.free = pd.Series(result.is_free, index=names, name="free", dtype=bool)
        self.at_bound = pd.Series(result.at_bound, index=names, name="at_bound", dtype=bool)
        self.covariance = pd.DataFrame(result.covariance, index=names, columns=names)
        self.log_likelihood: float = result.log_likelihood
        self.n_free: int = result.n_free
        self.aic: float = result.aic
        self.bic: float = result.bic
        self.mean_capacity = pd.Series(result.mean_capacity, index=list(result.mean_capacity_names),
                                       name="mean_capacity", dtype=float)
        self.mean_capacity_se = pd.Series(result.mean_capacity_se, index=list(result.mean_capacity_names),
                                          name="mean_capacity_se", dtype=float)
        self.by_condition = self._by_condition(self.estimates, self.mean_capacity)
        self.by_condition_se = self._by_condition(self.standard_errors, self.mean_capacity_se)

    # The names statsmodels users reach for, beside the ones above.
    @property
    def params(self) -> pd.Series:
        """The estimates (`estimates`)."""
        return self.estimates

    @property
    def bse(self) -> pd.Series:
        """The standard errors (`standard_errors`)."""
        return self.standard_errors

    @property
    def llf(self) -> float:
        """The maximised log-likelihood (`log_likelihood`)."""
        return self.log_likelihood

    @property
    def nobs(self) -> int:
        """The number of trials (`n_trials`)."""
        return self.n_trials

    @property
    def status(self) -> str:
        """``"converged"``, ``"not converged"`` or ``"failed"``."""
        return "failed" if not self.ok else "converged" if self.converged else "not converged"

    def cov_params(self) -> pd.DataFrame:
        """The covariance of the estimates (`covariance`)."""
        return self.covariance

    def conf_int(self, alpha: float = 0.05, method: str = "default", trials: TrialsLike | None = None) -> pd.DataFrame:
        """Confidence intervals of the estimates at level 1 - `alpha`.

        Parameters
        ----------
        alpha : float, default 0.05
            One minus the level: 0.05 for 95% intervals.
        method : {"default", "wald", "profile"}, default "default"
            ``"default"``: the intervals chosen by their coverage in
            simulated data sets (bench/RESULTS.md): profile likelihood for
            C, t0, sigma and capacity probabilities below 0.2, the
            ``"wald"`` interval for the others (a weight or alpha whose
            interval reaches below 0.01 reaching 0 when the likelihood there
            is within the cut), and for an estimate at 0 (sigma, alpha, a
            weight or a capacity probability) [0, upper] by profile
            likelihood. Its refits cost about as
            much as 40 to 90 fits of the participant, spread over the fit's
            ``threads``; computed once per level and kept. A fit loaded from
            a file holds no trials: without `trials` it gives the ``"wald"``
            intervals (``attrs["method"]`` says which).
            ``"wald"``: from the standard errors in the fit's unconstrained
            coordinates (log scale for C, alpha, sigma and mu, logit for each
            weight and capacity probability, plain for t0), mapped back, so
            that an interval never leaves the parameter's range.
            ``"profile"``: profile-likelihood intervals, where twice the drop
            of the log-likelihood with the parameter held fixed reaches the
            chi-square(1) quantile; each bound costs refits of the
            participant's trials.
        trials : DataFrame, str or path, optional
            The trials the fit was made from, for the refits of a fit loaded
            from a file (its participant's are taken; trials other than the
            fit's are refused). The refits take the fit's own model, the
            same in memory and loaded.

        Returns
        -------
        pandas.DataFrame
            Columns ``lower`` and ``upper``, one row per parameter (the names
            of `estimates`); NaN for fixed parameters (and, but by the
            default method, those at a bound). ``attrs["method"]`` names the
            method (``"default"``, ``"wald-transformed"``, ``"profile"``),
            ``attrs["level"]`` the level.
        """
        self._check()
        level = _level(alpha)
        own = None if trials is None else self._given_trials(trials, "conf_int")
        frame = self._intervals(level, method, own)
        used = frame.attrs["method"]
        frame = frame.reindex(self.estimates.index)
        frame.attrs.update(method=used, level=level)
        return frame

    def _interval_method(self, level: float, method: str) -> str:
        return self._intervals(level, method).attrs["method"]

    def _given_trials(self, trials: TrialsLike, what: str) -> "_qel.Trials":
        """The fit's own trials among TRIALS, refused when they are not
        those it was fitted to."""
        own = _own_trials(self, as_trials(trials), what, "the fit")
        if len(own) != self.n_trials or (self.trials_digest and self.trials_digest != _qel.trials_digest(own)):
            raise ValueError(f"{what}: the fit of participant {self.participant} was fitted to other trials than "
                             "these")
        return own

    def _intervals(self, level: float, method: str, own: "_qel.Trials | None" = None) -> pd.DataFrame:
        """The library's intervals at `level`, the mean capacities' rows
        included (the default method), kept per level and method; OWN, the
        fit's trials given for a fit that holds none."""
        cache = self.__dict__.setdefault("_interval_cache", {})
        if method not in ("default", "wald", "profile"):
            raise ValueError(f"method must be 'default', 'wald' or 'profile'; got {method!r}")
        if own is None and self._trials is not None and method != "wald":
            own = self._participant_trials()
        if method == "default" and own is None:
            method = "wald"  # a fit loaded from a file: no trials to refit
        if (level, method) in cache:
            return cache[(level, method)]
        threads = int(self._options.get("threads") or 0)
        if method == "wald":
            c = _qel.confidence_intervals(self._result, level)
        elif own is None:
            self._participant_trials()  # says the trials are missing
        else:
            # The refits take the fit's own model.
            c = (_qel.intervals(own, self._result, level, threads) if method == "default"
                 else _qel.profile_intervals(own, self._result, [], level, threads))
        frame = pd.DataFrame({"lower": np.asarray(c["lower"], dtype=float),
                              "upper": np.asarray(c["upper"], dtype=float)},
                             index=pd.Index(list(c["names"]), name="parameter"))
        frame.attrs.update(method=c["method"])
        cache[(level, method)] = frame
        return frame

    def _plain_names(self) -> list[str]:
        return list(_qel.parameter_names(len(self.parameters.w), self.parameters.kmax))

    def _name_in(self, name: str, condition: str, index: pd.Index) -> str:
        """The flat name of a plain parameter name in one condition: its
        own ``name[label]`` when it is fitted per condition, else the
        shared one."""
        own = f"{name}[{condition}]"
        return own if own in index else name

    def _by_condition(self, values: pd.Series, means: pd.Series) -> pd.DataFrame:
        """Flat values as a DataFrame indexed by condition."""
        columns = self._plain_names() + ["meanK"]
        rows = []
        for label in self.conditions:
            rows.append([values[self._name_in(n, label, values.index)] for n in columns[:-1]]
                        + [means[self._name_in("meanK", label, means.index)]])
        frame = pd.DataFrame(rows, index=pd.Index(self.conditions, name="condition"), columns=columns,
                             dtype=float)
        return frame

    @property
    def trials(self) -> pd.DataFrame:
        """The participant's trials."""
        return frame_of(self._participant_trials())

    def _participant_trials(self) -> "_qel.Trials":
        if self._trials is None:
            raise ValueError(f"the fit of participant {self.participant} was loaded from a file and holds no "
                             "trials; pass them to qel.predict(trials, fit)")
        if len(_qel.participants(self._trials)) > 1:
            return _qel.trials_of(self._trials, self._result.participant)
        return self._trials

    def summary(self, alpha: float = 0.05) -> "Summary":
        """The fit as one table: estimate, standard error and the interval at
        level 1 - `alpha` (``conf_int()``) per parameter, each rounded to the
        decimal place of its standard error's second significant digit (the
        error rounded first: 0.52 beside 0.10; four significant digits
        without one), with one note where it applies: "fixed", "at bound",
        "not estimated" (the trials cannot inform it) or "derived" (the
        mean capacity, or the capacity probabilities under the capacity
        models "one" and "mean"); the mean capacity's
        interval is the normal interval of logit(meanK / kmax) mapped back,
        its standard error widened by 1.15 (the delta-method error alone
        covers about 92% at 95%); then the log-likelihood, AIC, BIC, the
        convergence and any warnings. Prints as text; shows as an HTML table
        in a notebook."""
        return Summary(*_summary_parts(self, alpha))

    def _repr_html_(self) -> str:
        return self.summary()._repr_html_()

    def table(self) -> pd.DataFrame:
        """Estimates, standard errors and flags as a DataFrame, one row per
        parameter (flat names, as in `estimates`), then the mean capacity
        (``meanK``, or ``meanK[label]`` per condition), free when any of its
        capacity probabilities is; with the capacity model ``"one"`` a last
        row ``K``, the best K of the profile (its set within the likelihood
        cut is in `capacity_K_set` and the summary)."""
        self._check()
        table = pd.DataFrame({"estimate": self.estimates, "standard_error": self.standard_errors,
                              "free": self.free, "at_bound": self.at_bound})
        capacity = [f"pK{k}" for k in range(self.parameters.kmax + 1)]
        free = []
        for name in self.mean_capacity.index:
            label = name[len("meanK["):-1] if name.startswith("meanK[") else None
            block = [self._name_in(n, label, self.free.index) if label is not None else n for n in capacity]
            free.append(bool(self.free[block].any()))
        at_bound = [False] * len(free)
        if self.capacity_model == "mean":
            # The mean is the block's one free coordinate; a mean held at 0 or
            # kmax is flagged on the block's first probability.
            free = [True] * len(free)
            at_bound = [bool(self.at_bound[[self._name_in(n, name[len("meanK["):-1], self.at_bound.index)
                                             if name.startswith("meanK[") else n for n in capacity]].any())
                        for name in self.mean_capacity.index]
        means = pd.DataFrame({"estimate": self.mean_capacity, "standard_error": self.mean_capacity_se,
                              "free": free, "at_bound": at_bound}, index=self.mean_capacity.index)
        if self.capacity_model == "one":
            # The best K of the profile: free, without a standard error.
            means = pd.concat([means, pd.DataFrame({"estimate": [float(self.capacity_K)],
                                                    "standard_error": [np.nan], "free": [True],
                                                    "at_bound": [False]}, index=["K"])])
        return pd.concat([table, means])

    def predict(self) -> pd.DataFrame:
        """Predictions beside the observations for this participant's
        conditions; see `qel.predict`."""
        return predict(frame_of(self._participant_trials()), self)

    def goodness_of_fit(self, *, bootstrap: int = 0, seed: int = 1, executor=None,
                        batch_size: int | None = None) -> "GoodnessOfFit":
        """The deviance against the saturated model, with the parametric
        bootstrap on request; see `qel.goodness_of_fit`."""
        return goodness_of_fit(self, bootstrap=bootstrap, seed=seed, executor=executor, batch_size=batch_size)

    def _check(self) -> None:
        if not self.ok:
            raise ValueError(f"the fit of participant {self.participant} failed: {self.message}")

    def __repr__(self) -> str:
        return str(self.summary())


class FitResults(list):
    """The fits of the participants of one call of `fit`, in order of first
    appearance: what `fit` returns, for one participant as for many.

    A list of `FitResult`: ``fits[0]`` is the first participant's,
    ``fits["s01"]`` participant s01's (integer labels by their text too,
    ``fits["7"]``), ``fits[1:3]`` a FitResults of two; ``len(fits)``,
    ``for f in fits``. The methods and properties below act participant by
    participant: ``table()`` is the group table (one row each),
    ``summary()`` every participant's table, ``params`` and ``bse`` the
    estimates and standard errors (a DataFrame, one row per participant),
    ``llf``, ``nobs``, ``aic``, ``bic`` and ``status`` a Series by
    participant, ``conf_int()`` the intervals indexed by (participant,
    parameter), ``predict()`` and ``goodness_of_fit()`` their tables with a
    participant column or index.

    One fit per participant: a participant given twice is refused with
    ValueError ("the fits hold participant P1 twice; keep one fit per
    participant"), as `save_fits` and `load_fits` refuse it.
    """

    def __init__(self, fits=()):
        super().__init__(fits)
        _qel.check_one_fit_per_participant([str(f.participant) for f in self])

    def __getitem__(self, key):
        if isinstance(key, str):
            for f in self:
                if str(f.participant) == key:
                    return f
            raise KeyError(f"no fit of participant {key!r}; the participants are "
                           + ", ".join(str(f.participant) for f in self))
        if isinstance(key, slice):
            return FitResults(list.__getitem__(self, key))
        return list.__getitem__(self, key)

    @property
    def participants(self) -> list:
        """The participants, in order."""
        return [f.participant for f in self]

    def _series(self, name: str, values) -> pd.Series:
        return pd.Series(list(values), index=pd.Index(self.participants, name="participant"), name=name)

    @property
    def params(self) -> pd.DataFrame:
        """The estimates, one row per participant (NaN where a participant
        has no such parameter, or its fit failed)."""
        return pd.DataFrame([f.estimates for f in self], index=pd.Index(self.participants, name="participant"))

    @property
    def bse(self) -> pd.DataFrame:
        """The standard errors, one row per participant."""
        return pd.DataFrame([f.standard_errors for f in self],
                            index=pd.Index(self.participants, name="participant"))

    @property
    def llf(self) -> pd.Series:
        return self._series("llf", (f.log_likelihood for f in self))

    @property
    def nobs(self) -> pd.Series:
        return self._series("nobs", (f.n_trials for f in self))

    @property
    def aic(self) -> pd.Series:
        return self._series("aic", (f.aic for f in self))

    @property
    def bic(self) -> pd.Series:
        return self._series("bic", (f.bic for f in self))

    @property
    def status(self) -> pd.Series:
        return self._series("status", (f.status for f in self))

    def conf_int(self, alpha: float = 0.05, method: str = "default",
                 trials: TrialsLike | None = None) -> pd.DataFrame:
        """Every participant's `FitResult.conf_int`, indexed by (participant,
        parameter); failed fits are left out. `trials`: the trials of fits
        loaded from a file (each fit takes its participant's)."""
        data = None if trials is None else as_trials(trials)
        blocks = {f.participant: f.conf_int(alpha, method, data) for f in self if f.ok}
        if not blocks:
            return pd.DataFrame(columns=["lower", "upper"])
        return pd.concat(blocks, names=["participant", "parameter"])

    def predict(self) -> pd.DataFrame:
        """Every participant's predictions (`qel.predict`), a first column
        ``participant``."""
        return predict(None, self)

    def goodness_of_fit(self, *, bootstrap: int = 0, seed: int = 1, executor=None,
                        batch_size: int | None = None) -> pd.DataFrame:
        """The deviance of every participant's fit; see `qel.goodness_of_fit`."""
        return goodness_of_fit(self, bootstrap=bootstrap, seed=seed, executor=executor, batch_size=batch_size)

    def summary(self, alpha: float = 0.05) -> "Summary":
        """Every participant's table, one after the other."""
        parts = [f.summary(alpha) for f in self]
        return Summary("\n".join(str(p) for p in parts), "".join(p._repr_html_() for p in parts))

    def table(self) -> pd.DataFrame:
        """The group table, one row per participant; see `qel.group_table`."""
        return group_table(self)

    def _repr_html_(self) -> str:
        return self.summary()._repr_html_()

    def __repr__(self) -> str:
        return str(self.summary())


def group_table(fits: "FitResult | FitResults | Sequence[FitResult]") -> pd.DataFrame:
    """The group table: one row per participant, in the fits' order.

    Parameters
    ----------
    fits : FitResults (or one FitResult)

    Returns
    -------
    pandas.DataFrame
        Indexed by ``participant``. For every parameter of any participant
        (first-appearance order) its estimate and standard error, ``C``,
        ``C_se`` (per-condition parameters as their own columns,
        ``C[alert]``, ``C[alert]_se``); then the mean capacity (``meanK``,
        ``meanK_se``, or one pair per condition); ``logL``, ``n_free``,
        ``AIC``, ``BIC``, ``n_trials``; and ``status`` (``"converged"``,
        ``"not converged"`` or ``"failed"``) with ``message`` (why the fit
        failed, or its warnings joined by "; "). NaN where a participant
        has no value: a fixed parameter shows its value with a NaN standard
        error, a failed fit NaN everywhere but ``n_trials``. With the
        capacity model ``"one"`` also ``K``, the best K, and ``K_set``, the
        K within its likelihood cut as text (``"5 6"``). ``to_csv`` writes
        it as it is.

    Examples
    --------
    >>> import qel
    >>> fits = qel.fit("examples/data/example_trials.csv", progress=False)
    >>> table = qel.group_table(fits)          # the same as fits.table()
    >>> table.columns[:4].tolist(), table.columns[-7:].tolist()
    (['C', 'C_se', 'w1', 'w1_se'], ['logL', 'n_free', 'AIC', 'BIC', 'n_trials', 'status', 'message'])
    """
    fits = _fit_list(fits, "group_table")
    table = _qel.group_table([f._result for f in fits])
    n = len(table["participants"])
    values = np.asarray(table["values"], dtype=float).reshape(n, len(table["columns"]))
    frame = pd.DataFrame(values, columns=list(table["columns"]),
                         index=pd.Index([f.participant for f in fits], name="participant"))
    for name in ("n_free", "n_trials"):
        if frame[name].notna().all():
            frame[name] = frame[name].astype(int)
    frame["n_trials"] = [f.n_trials for f in fits]
    # As the fitting library words them, from each result's own fields (which
    # travel with it between processes).
    frame["status"] = [f.status for f in fits]
    frame["message"] = [f.message if not f.ok else "; ".join(f.warnings) for f in fits]
    one = [f for f in fits if f.ok and f.capacity_model == "one"]
    if one:
        frame["K"] = pd.Series({f.participant: float(f.capacity_K) for f in one}, dtype=float)
        frame["K_set"] = pd.Series({f.participant: " ".join(str(k) for k in f.capacity_K_set) for f in one},
                                   dtype=object)
    return frame


def _compare_participants(models: list, labels: list) -> pd.DataFrame:
    """compare_models over the participants of FitResults, with the totals."""
    models = [_fit_list(m, "compare_models") for m in models]
    for m in models[1:]:
        _paired(models[0], m, "compare_models")
    blocks = []
    participants = [f.participant for f in models[0]]
    for i, who in enumerate(participants):
        block = compare_models([m[i] for m in models], labels)
        blocks.append(block.assign(participant=who))
    totals = pd.DataFrame({"log_likelihood": [sum(m[i].log_likelihood for i in range(len(participants)))
                                              for m in models],
                           "n_free": [sum(m[i].n_free for i in range(len(participants))) for m in models],
                           "aic": [sum(m[i].aic for i in range(len(participants))) for m in models],
                           "bic": [sum(m[i].bic for i in range(len(participants))) for m in models]},
                          index=pd.Index(labels, name="model"))
    totals["delta_aic"] = totals.aic - totals.aic.min()
    totals["delta_bic"] = totals.bic - totals.bic.min()
    weight = np.exp(-0.5 * totals.delta_aic)
    totals["aic_weight"] = weight / weight.sum()
    if len(participants) > 1:
        blocks.append(totals.assign(participant="all"))
    frame = pd.concat(blocks).reset_index().set_index(["participant", "model"])
    return frame


class LogLikelihood(NamedTuple):
    """The log-likelihood with its derivatives in the natural parameters."""

    value: float
    gradient: pd.Series
    information: pd.DataFrame


class GoodnessOfFit(NamedTuple):
    """Deviance G2 against the saturated model, its degrees of freedom and
    p-value (NaN when df < 1); the parametric bootstrap's p value and the
    refits behind it (NaN and 0 without a bootstrap); the trials and the
    conditions compared; and whether the chi-square approximation fails
    (`approximate`: df at least the number of trials, or more than 20% of
    the expected counts below 5), with the `note` that says why and points
    to the bootstrap. Printed, a p value whose approximation fails is shown
    only with that note."""

    g2: float
    df: int
    p_value: float
    p_bootstrap: float = np.nan
    n_bootstrap: int = 0
    n_trials: int = 0
    conditions: int = 0
    approximate: bool = False
    note: str = ""

    def __repr__(self) -> str:
        p = f"{self.p_value:.4g}"
        if self.approximate:
            p = f"not a test ({self.p_value:.4g}; {self.note})"
        boot = f", p_bootstrap={self.p_bootstrap:.4g} ({self.n_bootstrap} sets)" if self.n_bootstrap else ""
        return (f"GoodnessOfFit(g2={self.g2:.4f}, df={self.df}, p_value={p}{boot}, n_trials={self.n_trials}, "
                f"conditions={self.conditions})")


class LikelihoodRatioTest(NamedTuple):
    """A likelihood-ratio test of a restricted model against a fuller one.

    statistic : float
        2 (LL full - LL restricted).
    df : int
        The difference in free parameters.
    p_value : float
        From the null distribution that knows the boundary of the parameter
        space (or the parametric bootstrap's).
    p_plain : float
        From the plain chi-square with `df` degrees of freedom.
    null_distribution : str
        Which null distribution gave `p_value`, in words.
    boundary : tuple of str
        The restrictions on the boundary (``"sigma = 0"``; summed over
        participants ``"p01: sigma = 0"``).
    weights : ndarray
        The weights of chi-square(0) .. chi-square(df) of the null mixture
        (empty when not available).
    bootstrap_sets : int
        The simulated data sets behind a bootstrap p value (0: none).
    note : str
        Empty, or why the statistic cannot be trusted (a full fit worse than
        the restricted one did not reach its maximum).
    """

    statistic: float
    df: int
    p_value: float
    p_plain: float = 1.0
    null_distribution: str = ""
    boundary: tuple = ()
    weights: np.ndarray = np.zeros(0)
    bootstrap_sets: int = 0
    note: str = ""

    @classmethod
    def _of(cls, t: dict) -> "LikelihoodRatioTest":
        return cls(t["statistic"], t["df"], t["p_value"], t["p_plain"], t["null_distribution"],
                   tuple(t["boundary"]), np.asarray(t["weights"]), t["bootstrap_sets"], t.get("note", ""))


# The options of a fit, by name, in the order the help gives them.
FIT_OPTIONS = tuple(_qel.fit_option_names())


def _fit_options(positions: int, *, per_condition=None, fixed_by_condition=None, progress=None,
                 **given) -> "_qel.FitOptions":
    """The library's fit options from those of `fit`, each through the
    library's checks (None leaves an option at its default), for trials of
    `positions` positions. The progress flag is checked, not acted on."""
    options = _qel.FitOptions()
    for name, value in given.items():
        if value is not None:
            _qel.set_fit_option(options, name, *_option_value(value), positions)
    if progress is not None:
        _qel.set_fit_option(_qel.FitOptions(), "progress", *_option_value(progress), positions)
    options.per_condition = _per_condition(per_condition)
    options.fixed_by_condition = _fixed_by_condition(fixed_by_condition, positions)
    _qel.check_fit_option_pairs(options)
    return options


def _options_of(value: Any, what: str, positions: int) -> "_qel.FitOptions":
    """Fit options given as a dict (``dict(sigma=0)``), for the tests that
    fit two models."""
    if value is None:
        value = {}
    if not isinstance(value, Mapping):
        raise TypeError(f"{what} must be a dict of fit options, for example dict(sigma=0); "
                        f"got {type(value).__name__}")
    for name in value:
        if name not in FIT_OPTIONS:
            raise TypeError(f"{what} has an unknown option {name!r}; the options are {', '.join(FIT_OPTIONS)}")
    value = dict(value)
    options = _fit_options(positions, **value)
    if value.get("progress", True):
        options.progress = _progress_printer()
    return options


def _progress_printer():
    """Where a long fit's progress goes: a line on standard error each time
    (after the first few seconds), as the fitting library reports it."""
    import sys

    def show(line: str) -> None:
        print(f"qel.fit: {line}", file=sys.stderr, flush=True)

    return show


def fit(trials: TrialsLike, *,
        # BEGIN generated from the parameter table by scripts/generate
        C: float | None = None,
        w: Sequence[float] | None = None,
        alpha: float | None = None,
        capacity: Sequence[float] | None = None,
        t0: float | None = None,
        sigma: float | None = None,
        mu: float | None = None,
        # END generated from the parameter table
        equal_weights: bool = False, weight_groups: Sequence[int] | None = None, capacity_model: str = "free",
        per_condition: str | Sequence[str] | None = None,
        fixed_by_condition: Mapping[str, Mapping[str, Any]] | None = None, kmax: int | None = None,
        starts: int = 1, seed: int = 1, threads: int = 0, max_iterations: int = 200,
        tolerance: float = 1e-8, min_trials_per_parameter: float = 10, progress: bool = True) -> FitResults:
    """Maximum-likelihood fit of the race model to every participant's trials.

    Fits the parameters of the race model of visual encoding to the trials
    of every participant and returns one result per participant: estimates
    in the experiment's units, standard errors, the covariance, the
    maximised log-likelihood, AIC and BIC. Every parameter is free unless
    given as an option, which holds it fixed at that value.

    The model. On a trial, the element at position x (a target, or a
    distractor) is processed at the rate, per ms,
    ``v(x) = (C / 1000) a(x) w(x) / sum over occupied y of a(y) w(y)``,
    a(x) = 1 for a target and alpha for a distractor. Processing starts at
    an onset with mean t0 and standard deviation sigma (ms; sigma = 0 fixes
    it) and lasts until the end of the exposure, mu ms longer on unmasked
    trials. Elements enter the store in the order they finish until it
    holds K of them; K is random with P(K = k) = ``capacity[k]``. The
    trial's outcome is the set of targets stored, taken as the set reported
    correctly.

    By default C, the weights, the capacity distribution over 0..kmax (kmax
    the largest number of elements on any display), t0 and sigma are free;
    alpha is free where there are distractors (otherwise fixed at 1) and mu
    where there are unmasked trials (otherwise 0). Start values are computed
    from the data. The search is Fisher scoring (Newton steps on the
    expected information) with Levenberg-Marquardt damping and a line
    search, in unconstrained coordinates (log C, log-ratios of the weights
    and of the capacity probabilities, log alpha, t0, log sigma, log mu);
    the standard errors come from the inverse expected information. An
    estimate that runs to a bound (a weight or capacity probability at 0,
    alpha, sigma or mu at 0, C at 0) is held there and flagged, and its
    standard error is NaN rather than a huge number.

    Parameters
    ----------
    trials : pandas.DataFrame or str or path-like
        The trials (see `qel.read_trials` for the columns), or the name of a
        CSV file of trials. With a ``participant`` column of several values
        every participant is fitted on their own.
    C : float, optional
        Fixed processing capacity, elements per second; above 0.
    w : sequence of float, optional
        Fixed attentional weight of each position, adding up to 1
        (non-negative, within 1e-6; other sums are refused, not rescaled).
    alpha : float, optional
        Fixed distractor weight ratio; not negative. Free only where some
        display shows a distractor, otherwise 1.
    capacity : sequence of float, optional
        Fixed capacity distribution P(K = k), k = 0..kmax, adding up to 1
        (non-negative, within 1e-6; other sums are refused, not rescaled), kmax
        at most the number of positions.
    t0 : float, optional
        Fixed mean onset of processing, ms; may be negative.
    sigma : float, optional
        Fixed spread of the onset, ms (0: fixed onset); not negative.
    mu : float, optional
        Fixed extra processing time of unmasked trials, ms; not negative. Free
        only where some trial is unmasked, otherwise 0.
    equal_weights : bool, default False
        Fix every weight at 1/P. Give either this or `w`.
    weight_groups : sequence of int, optional
        Positions of one group share one weight: the group of each
        position, whole numbers from 1, for example ``[1, 1, 1, 2, 2, 2]``
        for the left and right halves of a display (a model between equal
        and free weights; per condition too when ``"w"`` is). Give this,
        `w` or `equal_weights`, not more than one.
    capacity_model : {"free", "one", "mean"}, default "free"
        The model of the capacity K (None or ``""``: ``"free"``). ``"free"``:
        the distribution over 0..kmax. ``"one"``: one capacity K on every
        trial, estimated over the integers 0..kmax by profile likelihood (a fit
        for each K, the best kept; capacity_profile, capacity_K,
        capacity_K_set); K has no standard error and counts as one free
        parameter in n_free, AIC and BIC; shared by the conditions. ``"mean"``:
        a non-integer mean capacity, its probability split between the two
        integers around it: one continuous parameter, reported as meanK with
        its standard error (a mean that lands on an integer takes its standard
        error from the segment above it, below it at kmax); may be per
        condition. Not with a fixed `capacity`.
    per_condition : str or sequence of str, optional
        The parameters that take one value per experimental condition of
        the trials' ``condition`` column (at least two conditions), any of
        ``"C"``, ``"w"`` (the weights as a block), ``"alpha"``, ``"capacity"``
        (the capacity probabilities as a block), ``"t0"``, ``"sigma"``,
        ``"mu"``.
        The others are shared across a participant's conditions. A fixed
        value above holds in every condition. None, ``""`` or ``[]``: every
        parameter shared.
    fixed_by_condition : dict, optional
        Values fixed in one condition only, by condition label: for example
        ``{"cue": {"C": 40}}`` fixes C in the cue condition (C per
        condition), the other conditions' C staying free. Each inner dict
        holds any of
        ``C``, ``w``, ``alpha``, ``capacity``, ``t0``, ``sigma``, ``mu``
        (None: not fixed). Labels are text, or numbers as the trials'
        condition column gives them.
    kmax : int, optional
        Largest capacity, a whole number from 0 to the number of positions;
        default (None) the largest number of elements on any display.
    starts : int, default 1
        Number of starts; further starts are jittered around the first
        (seeded by `seed`) and the best fit is kept.
    seed : int, default 1
        Seed of the jittered starts, a whole number from 0 to 4294967295.
    threads : int, default 0
        Participants fitted at once; 0 uses every hardware thread. With
        fewer participants than threads, the threads left over share each
        participant's likelihood evaluations. The results do not depend on
        it.
    max_iterations : int, default 200
    tolerance : float, default 1e-8
        Convergence tolerance on the change of the log-likelihood.
    min_trials_per_parameter : float, default 10
        A fit with fewer trials per free parameter than this carries a
        warning (`warnings`, and the call's FitWarning); 0: never.
    progress : bool, default True
        A fit that runs longer than 3 s prints a line on standard error
        every 2 s: "participant s01: iteration 12, log L -812.40" while one
        participant is fitted, "12 of 20 participants fitted, 31 s" for
        several. False: quiet.

    Ctrl-C (KeyboardInterrupt) stops a fit within about a second, whatever
    its size; nothing is returned, and the next call works as before. The
    same holds for log_likelihood, predict and simulate.

    Returns
    -------
    FitResults
        One `FitResult` per participant in order of first appearance, a
        collection of one for the trials of one participant: ``fits[0]``,
        ``fits["s01"]``, ``for f in fits`` (estimates, standard errors,
        covariance, log-likelihood, AIC, BIC, bound flags, ``summary()``;
        ``fits.table()`` the group table). A participant whose fit fails
        gets ``ok = False``, ``status = "failed"`` and its ``message``, its
        other fields empty or NaN; the others go on. With conditions, each
        result lists them (``conditions``, ``per_condition``), names the
        per-condition values ``C[cue]``, ``C[none]`` and holds each
        condition's parameters as a DataFrame indexed by condition
        (``by_condition``); every fit holds the mean capacity
        ``mean_capacity`` with ``mean_capacity_se``.

    Warns
    -----
    FitWarning
        Once per call and kind, naming the participants whose fit failed
        (`FitFailedWarning`), did not converge (`NotConvergedWarning`), has
        a singular information (`SingularInformationWarning`: estimates
        without a standard error) or fewer trials per free parameter than
        the fitting library's threshold (`FewTrialsWarning`); each fit's
        ``warnings`` lists its own, ``warning_kinds`` their kinds.

    Raises
    ------
    ValueError
        For bad trials (`qel.DataError`, naming the line and field or the
        row and column), a value outside its rule (`qel.OptionValueError`:
        ``kmax=-3``) or options that give no model (`qel.ModelError`: an
        unknown parameter in `fixed_by_condition`, a condition without
        trials, parameters per condition without a condition column), all
        refused before any participant is fitted.
    TypeError
        For an option of the wrong class: a str for a number, ``"no"``
        for a flag, a matrix for `w`; `per_condition` other than a str or
        a sequence of str, `fixed_by_condition` other than a dict of dicts.
    ValueError
        Also for an option's value outside its rule, refused up front by
        the fitting library's one table of option checks with the same
        message as the host front end's ``qelfit``: ``kmax=2.7`` or
        ``kmax=-1`` ("Option kmax must be a whole number from 0 to 4."),
        ``w=[0.3] * 4`` ("Option w adds up to 1.2; its values must add up
        to 1."; never rescaled), ``sigma=-1``, ``C=0``, ``t0=nan``, a seed
        outside 0 .. 4294967295. None (or ``[]``) leaves an option at its
        default.

    Notes
    -----
    - The weights and the capacity probabilities each add up to 1, so each
      block has one free parameter fewer than members; ``n_free`` counts
      that, and AIC = -2 LL + 2 n_free, BIC = -2 LL + n_free log(n_trials).
    - A participant whose fit fails is reported in its own result (and
      in the call's FitWarning); the others are fitted as usual.
    - Participants are fitted in parallel threads of the fitting library;
      the results do not depend on their number. Each participant's fit
      depends on that participant's trials only, so participants may also
      be spread over processes, one `fit` call each (results pickle).
    - The same fit as the host front end's ``qelfit``: the same options,
      the same estimates.

    Examples
    --------
    >>> import qel
    >>> trials = qel.read_trials("examples/data/example_trials.csv")
    >>> fits = qel.fit(trials, sigma=0)
    >>> [(f.participant, f.converged) for f in fits]
    [('p01', True), ('p02', True)]
    >>> fits[0].estimates.index.tolist()
    ['C', 'w1', 'w2', 'w3', 'w4', 'alpha', 'pK0', 'pK1', 'pK2', 'pK3', 'pK4', 't0', 'sigma', 'mu']
    >>> bool(fits[0].free["sigma"]), bool(fits[0].free["C"])
    (False, True)
    >>> fits["p02"].participant, len(fits)
    ('p02', 2)
    >>> equal = qel.fit(trials[trials.participant == "p01"], sigma=0, equal_weights=True)
    >>> len(equal), qel.likelihood_ratio_test(equal[0], fits[0]).df    # a collection of one
    (1, 3)

    Two experimental conditions, a cue raising C, the rest shared:

    >>> design = trials[trials.participant == "p01"]
    >>> design = pd.concat([design.assign(condition="cue"), design.assign(condition="none")] * 3)
    >>> truth = {"cue": qel.Parameters(C=60, w=[0.25] * 4, capacity=[0, 0.1, 0.3, 0.4, 0.2], t0=10),
    ...          "none": qel.Parameters(C=30, w=[0.25] * 4, capacity=[0, 0.1, 0.3, 0.4, 0.2], t0=10)}
    >>> simulated = qel.simulate(design, truth, seed=3)
    >>> f = qel.fit(simulated, per_condition="C", sigma=0, alpha=1, mu=0)[0]
    >>> f.conditions, f.per_condition
    (['cue', 'none'], ['C'])
    >>> f.estimates.index[:3].tolist()
    ['C[cue]', 'C[none]', 'w1']
    >>> f.by_condition.columns.tolist()
    ['C', 'w1', 'w2', 'w3', 'w4', 'alpha', 'pK0', 'pK1', 'pK2', 'pK3', 'pK4', 't0', 'sigma', 'mu', 'meanK']
    >>> bool(f.by_condition.loc["cue", "C"] > f.by_condition.loc["none", "C"])
    True
    >>> f.mean_capacity.index.tolist()
    ['meanK']

One capacity on every trial, by profile likelihood:

    >>> one = qel.fit(simulated, capacity_model="one", sigma=0, alpha=1, mu=0)[0]
    >>> one.capacity_model, one.capacity_profile.index.tolist(), one.capacity_K in one.capacity_K_set
    ('one', [0, 1, 2, 3, 4], True)

    See also
    --------
    read_trials, log_likelihood, predict, simulate, likelihood_ratio_test,
    bootstrap_likelihood_ratio_test, compare_models, plot_fit
    """
    given = dict(locals())
    data = as_trials(given.pop("trials"))
    options = _fit_options(data.positions, **given)
    if progress:
        options.progress = _progress_printer()
    del given["progress"]
    results = [FitResult(r, data, given) for r in _qel.fit_participants(data, options)]
    # The labels as read_trials gives them: integers when every one is.
    if all(_canonical_integer(r.participant) for r in results):
        for r in results:
            r.participant = int(r.participant)
    _warn_fits(results, "qel.fit")
    return FitResults(results)


def log_likelihood(trials: TrialsLike, parameters: ParametersLike, *,
                   derivatives: bool = False) -> float | LogLikelihood:
    """Log-likelihood of the trials at given parameters.

    The sum over trials of log P(outcome), computed over the distinct
    conditions of the trials; with ``derivatives=True`` also its exact
    gradient and the expected (Fisher) information in the natural
    parameters (``C``, ``w1``.., ``alpha``, ``pK0``.., ``t0``, ``sigma``,
    ``mu``), each taken as an independent coordinate. With parameters per
    experimental condition, each condition's trials count under that
    condition's parameters, and the derivatives are by every condition's
    parameters (``C[cue]``, ``w1[cue]``.., ``C[none]``..).

    Parameters
    ----------
    trials : pandas.DataFrame or str or path-like, or None
        The trials, or a CSV file of trials. Under parameters, all trials
        count (the participant column is not used). Under a fit, its own
        participant's trials among them (see `predict`); None: the trials
        it was fitted to.
    parameters : Parameters or dict or FitResult or FitResults
        The parameters (a fit's estimates); kmax is ``len(capacity) - 1``.
        Per experimental condition: a dict of them by condition label
        (``{"cue": Parameters(...), "none": Parameters(...)}``), or a fit
        with conditions, every condition of the trials among them. Several
        participants' fits: each on its own participant's trials.
    derivatives : bool, default False

    Returns
    -------
    float or LogLikelihood, or pandas.Series or dict of them for FitResults
        The value, or a `LogLikelihood` with ``value``, ``gradient`` (a
        Series by parameter name) and ``information`` (a DataFrame).
        A trial whose outcome has no probability under the parameters
        makes the value -inf. For FitResults, a Series of the values by
        participant, or (with derivatives) a dict of LogLikelihood by
        participant.

    Raises
    ------
    ValueError
        For a fit whose participant has no trials among trials of several
        participants, naming it; for a fit that failed.

    Examples
    --------
    >>> import qel
    >>> trials = qel.read_trials("examples/data/example_trials.csv")
    >>> p = qel.Parameters(C=40, w=[0.25] * 4, capacity=[0.05, 0.15, 0.3, 0.3, 0.2],
    ...                    alpha=0.5, t0=10, sigma=5, mu=20)
    >>> round(qel.log_likelihood(trials, p), 4)
    -152.2343
    """
    derivatives = bool(_qel.checked_value("derivatives", "flag", *_option_value(derivatives))[0])
    if isinstance(parameters, (FitResult, FitResults)):
        fits = _fit_list(parameters, "log_likelihood")
        data = None if trials is None else as_trials(trials)
        values = {f.participant: _log_likelihood(own, _parameters(f), derivatives)
                  for f, own in _each_own(fits, data, "log_likelihood", "parameters")}
        if isinstance(parameters, FitResult):
            return next(iter(values.values()))
        if derivatives:
            return values
        return pd.Series(values, name="log_likelihood", dtype=float).rename_axis("participant")
    p = _parameters(parameters)
    data = as_trials(trials)
    _check_parameters(p, data.positions)
    return _log_likelihood(data, p, derivatives)


def _log_likelihood(data: "_qel.Trials", p: "Parameters | dict[str, Parameters]",
                    derivatives: bool) -> float | LogLikelihood:
    library, kmax = _library_parameters(p)
    result = _qel.log_likelihood(data, library, kmax, derivatives)
    if not derivatives:
        return result["value"]
    if isinstance(p, Parameters):
        names = _qel.parameter_names(data.positions, kmax)
    else:
        names = _qel.parameter_names(data.positions, kmax, list(p.keys()), _qel.condition_parameter_kinds())
    return LogLikelihood(result["value"], pd.Series(result["gradient"], index=names),
                         pd.DataFrame(result["information"], index=names, columns=names))


def _design(trials: TrialsLike) -> "_qel.Trials":
    """Trials for predictions; a DataFrame may leave out the reported
    column, which makes them a design without outcomes."""
    if isinstance(trials, pd.DataFrame) and not any(str(c).lower() == "reported" for c in trials.columns):
        return _qel.without_outcomes(as_trials(trials.assign(reported="")))
    return as_trials(trials)


def predict(trials: TrialsLike, parameters: ParametersLike) -> pd.DataFrame:
    """Predicted scores and report probabilities per condition, with the
    observed values beside them.

    Parameters
    ----------
    trials : pandas.DataFrame or str or path-like, or None
        The trials, or only their design (a DataFrame without the
        ``reported`` column: the observed columns are then NaN and ``n``
        is 0). None with a fit: the trials it was fitted to.
    parameters : Parameters or dict or FitResult or FitResults
        One set for every trial, or one per experimental condition (a dict
        of them by condition label, or a fit with conditions). A fit
        predicts its own participant's trials: of trials of several
        participants those of its participant (a ValueError names the
        participant when it has none among them); trials of one
        participant whatever their label (a design of one's own). Several
        participants' fits: each its own participant's.

    Returns
    -------
    pandas.DataFrame
        One row per distinct condition (display, masked, exposure), in order
        of first appearance; with a ``condition`` column in the trials, one
        per experimental condition, display, mask and exposure, the first
        column ``condition``. Columns: ``display``, ``masked``, ``exposure``, ``n``
        (trials observed), ``mean_score`` (predicted mean number of targets
        reported), ``observed_mean`` and ``observed_mean_se`` (sd / sqrt(n)),
        ``score`` (P(score = j), j = 0..number of targets, an array) and
        ``observed_score``, ``position`` (P(position reported), 0 where
        there is no target) with ``observed_position`` and
        ``observed_position_se`` (NaN where there is no target). For
        FitResults the participants' tables one after the other, a first
        column ``participant``.

    Examples
    --------
    >>> import qel
    >>> design = qel.read_trials("examples/data/example_trials.csv").drop(columns="reported")
    >>> p = qel.Parameters(C=40, w=[0.25] * 4, capacity=[0.05, 0.15, 0.3, 0.3, 0.2])
    >>> table = qel.predict(design, p)
    >>> bool(all(abs(s.sum() - 1) < 1e-12 for s in table.score))
    True
    """
    if isinstance(parameters, (FitResult, FitResults)):
        fits = _fit_list(parameters, "predict")
        data = None if trials is None else _design(trials)
        pairs = list(_each_own(fits, data, "predict", "parameters"))
        warn_not_estimated_each(pairs, "predict")
        tables = {f.participant: _predict(own, _parameters(f)) for f, own in pairs}
        if isinstance(parameters, FitResult):
            return next(iter(tables.values()))
        return pd.concat([t.assign(participant=who) for who, t in tables.items()], ignore_index=True)[
            ["participant"] + list(next(iter(tables.values())).columns)]
    return _predict(_design(trials), _parameters(parameters))


def _predict(data: "_qel.Trials", p: "Parameters | dict[str, Parameters]") -> pd.DataFrame:
    conditions = list(_qel.condition_labels(data))
    if conditions and isinstance(p, Parameters):
        # One set for every condition, so that each row names its own.
        p = {label: p for label in conditions}
    _check_parameters(p, data.positions)
    library, kmax = _library_parameters(p)
    rows = []
    for c in _qel.predict(data, library, kmax):
        rows.append({
            **({"condition": c.condition} if conditions else {}),
            "display": c.display, "masked": c.masked, "exposure": c.exposure, "n": c.n,
            "mean_score": c.mean_score, "observed_mean": c.observed_mean,
            "observed_mean_se": c.observed_mean_se,
            "score": np.array(c.score), "observed_score": np.array(c.observed_score),
            "position": np.array(c.position), "observed_position": np.array(c.observed_position),
            "observed_position_se": np.array(c.observed_position_se),
        })
    return pd.DataFrame(rows)


def simulate(design: TrialsLike, parameters: ParametersLike, seed: int = 1) -> pd.DataFrame:
    """Trials drawn from the model: the outcome of every trial of a design.

    Each trial draws an onset, exponential finishing times and a capacity,
    and stores the first elements to finish by the end of processing; the
    targets among them are reported. Seeded and reproducible.

    Parameters
    ----------
    design : pandas.DataFrame or str or path-like, or None
        The trials whose conditions are simulated; a ``reported`` column is
        replaced (and may be left out of a DataFrame). None with a fit: the
        trials it was fitted to.
    parameters : Parameters or dict or FitResult or FitResults
        One set for every trial, or one per experimental condition of the
        design's ``condition`` column: a dict of them by condition label, or
        a fit with conditions. A fit simulates its own participant's trials
        of the design (as in `predict`); several participants' fits each
        their own, one after the other, participant i (from 0) with seed
        ``seed + i`` (a design of one participant serves every fit, under
        the fit's participant).
    seed : int, default 1
        A whole number from 0 to 2**53 (9007199254740992), as ``qelsimulate``
        takes it.

    Returns
    -------
    pandas.DataFrame
        The design with the simulated ``reported`` column (and its
        ``condition`` column, when it has one).

    Examples
    --------
    >>> import qel
    >>> design = qel.read_trials("examples/data/example_trials.csv")
    >>> p = qel.Parameters(C=40, w=[0.25] * 4, capacity=[0.05, 0.15, 0.3, 0.3, 0.2])
    >>> a = qel.simulate(design, p, seed=7)
    >>> a.equals(qel.simulate(design, p, seed=7)), len(a) == len(design)
    (True, True)
    """
    seed = _whole(seed, "seed", 0, 2 ** 53)
    if isinstance(design, pd.DataFrame) and not any(str(c).lower() == "reported" for c in design.columns):
        design = design.assign(reported="")
    if isinstance(parameters, (FitResult, FitResults)):
        fits = _fit_list(parameters, "simulate")
        data = None if design is None else as_trials(design)
        pairs = list(_each_own(fits, data, "simulate", "parameters", "design"))
        warn_not_estimated_each(pairs, "simulate")
        frames = [_simulate(own, f, seed + i) for i, (f, own) in enumerate(pairs)]
        if len(frames) == 1:
            return frames[0]
        # A design of one participant serves every fit, under the fit's
        # participant.
        return pd.concat([frame.assign(participant=f.participant) for frame, f in zip(frames, fits)],
                         ignore_index=True)
    return _simulate(as_trials(design), parameters, seed)


def _simulate(data: "_qel.Trials", parameters: ParametersLike, seed: int) -> pd.DataFrame:
    p = _parameters(parameters)
    _check_parameters(p, data.positions)
    library, _ = _library_parameters(p)
    return frame_of(_qel.simulate(data, library, seed))


def _fit_list(value: Any, what: str) -> FitResults:
    """Fits as a collection: one FitResult, FitResults, or a sequence of
    FitResult."""
    if isinstance(value, FitResult):
        return FitResults([value])
    if isinstance(value, FitResults):
        return value
    if isinstance(value, (list, tuple)) and value and all(isinstance(f, FitResult) for f in value):
        return FitResults(value)
    raise TypeError(f"{what} takes fits as qel.fit returns them (FitResults, or one FitResult); "
                    f"got {type(value).__name__}")


def _own_trials(fit: FitResult, data: "_qel.Trials | None", what: str, at: str = "parameters",
                trials_name: str = "trials") -> "_qel.Trials":
    """A fit's own participant's trials: those it was fitted to (DATA None),
    those of its participant among trials of several, or trials of one
    participant whatever their label (a design of one's own). AT names the
    fit in a message, TRIALS_NAME the trials."""
    fit._check()
    if data is None:
        return fit._participant_trials()
    label = fit._result.participant
    who = list(_qel.participants(data))
    if len(who) <= 1:
        return data
    if label in who:
        return _qel.trials_of(data, label)
    shown = ", ".join(who[:8]) + (f", .. ({len(who)} in all)" if len(who) > 8 else "")
    raise ValueError(f"{what}: {at} is the fit of participant {label}, who has no trials in {trials_name} "
                     f"(participants {shown}).")


def _each_own(fits: FitResults, data: "_qel.Trials | None", what: str, at: str, trials_name: str = "trials"):
    """(fit, its own trials) for every fit; AT names the argument."""
    for i, f in enumerate(fits):
        yield f, _own_trials(f, data, what, at if len(fits) == 1 else f"{at}[{i}]", trials_name)




def _bootstrap_g2(fit: FitResult, own: "_qel.Trials", replicates: int, seed: int, chosen: list | None = None,
                  threads: int = 0) -> np.ndarray:
    """G2 of REPLICATES data sets simulated from FIT on the design of its
    trials OWN, each fitted with the fit's own model; refits that failed or
    did not converge are left out. CHOSEN (from 0) fits only those sets, of
    the same draws: the batches of an executor, each drawing every set
    (cheap beside the fits) and fitting its own, give together the values
    of the whole run."""
    return np.asarray(_qel.bootstrap_fit_statistics(own, fit._result, replicates, seed, list(chosen or []),
                                                    threads), dtype=float)


def _bootstrap_g2_batch(shared: tuple, chosen: list) -> list:
    """One executor task of the bootstrap: sets CHOSEN of shared = (fit,
    own, replicates, seed), on one thread."""
    fit, own, replicates, seed = shared
    return list(_bootstrap_g2(fit, own, replicates, seed, chosen, threads=1))


def _bootstrap_g2_on(executor, batch_size, fit: FitResult, own: "_qel.Trials", replicates: int,
                     seed: int) -> np.ndarray:
    """The bootstrap's G2 with its sets spread over EXECUTOR in batches, in
    the order of the sets."""
    return np.asarray(_in_order(executor, _bootstrap_g2_batch, (fit, own, replicates, seed),
                                _batches(list(range(replicates)), batch_size, executor), "goodness_of_fit"))


def goodness_of_fit(fits: FitResult | FitResults, trials: TrialsLike | None = None, *, bootstrap: int = 0,
                    seed: int = 1, executor: "concurrent.futures.Executor | None" = None,
                    batch_size: int | None = None) -> "GoodnessOfFit | pd.DataFrame":
    """Goodness of fit of each participant against the saturated model.

    The saturated model gives every condition (experimental condition,
    display, mask, exposure) its own free distribution over the sets of
    targets reported. G2 = 2 (log L saturated - log L of the fit), with
    df = the sum over conditions of (2^targets - 1), minus the fit's free
    parameters, and the p value of G2 under chi-square(df). With few trials
    per condition and many outcomes G2 is far from that distribution: the
    parametric bootstrap (`bootstrap` data sets simulated from each fit on
    its participant's design, each fitted with the fit's own model, the
    same for a fit in memory and the fit loaded from a file,
    p = (1 + #{G2* >= G2}) / (1 + sets whose refit converged)) holds
    where the chi-square does not. The host front end's ``qelgof``: the same
    numbers, for the same seed.

    Parameters
    ----------
    fits : FitResult or FitResults
    trials : pandas.DataFrame or str or path-like, optional
        The trials fitted; each fit is compared on its own participant's
        trials (see `predict`). By default those each was fitted to.
    bootstrap : int, default 0
        Simulated data sets per participant, 0 for none.
    seed : int, default 1
        Seed of the simulation; participant i (from 0) uses ``seed + i``.
    executor : concurrent.futures.Executor, optional
        Fits the simulated data sets in batches there, each with one thread
        (a ``ProcessPoolExecutor``, a Dask client's ``get_executor()``, an
        ``mpi4py.futures.MPIPoolExecutor``), as `simulation_study` does;
        the p values are those of the local run, exactly, and a lost
        worker raises ``qel.WorkerLost``. By default the sets are fitted on
        this machine's cores.
    batch_size : int, optional
        Data sets per task of the executor (default: about four tasks per
        worker).

    Returns
    -------
    GoodnessOfFit, for one FitResult
        ``g2``, ``df``, ``p_value`` (NaN when df < 1), ``p_bootstrap``
        (NaN without a bootstrap), ``n_bootstrap`` (the refits behind it),
        ``n_trials``, ``conditions``, ``approximate`` (the chi-square
        approximation fails: df at least the number of trials, or over 20%
        of the expected counts below 5) and ``note`` (why; it points to the
        bootstrap). Its repr shows such a p value only with the note.
    pandas.DataFrame, for FitResults
        The same columns, one row per participant (indexed by participant;
        NaN for a failed fit); a `FitWarning` names the participants whose
        chi-square p value is no test.

    Raises
    ------
    ValueError
        For a fit whose trials are not among `trials` (naming the
        participant) or whose number of trials differs from theirs; for one
        FitResult that failed; for `bootstrap` or `seed` not whole numbers
        from 0 ("bootstrap must be a whole number of simulated data sets",
        "seed must be a whole number >= 0", as ``qelgof`` says).

    Examples
    --------
    >>> import qel
    >>> fits = qel.fit("examples/data/example_trials.csv", sigma=0, progress=False)
    >>> qel.goodness_of_fit(fits).columns.tolist()
    ['n_trials', 'conditions', 'g2', 'df', 'p_value', 'p_bootstrap', 'n_bootstrap', 'approximate', 'note']
    >>> g = fits[0].goodness_of_fit(bootstrap=3, seed=5)
    >>> g.n_bootstrap <= 3, 0 < g.p_bootstrap <= 1
    (True, True)
    """
    # The checks and messages of qelgof.
    replicates = _count(bootstrap, "bootstrap must be a whole number of simulated data sets")
    if executor is not None and not isinstance(executor, concurrent.futures.Executor):
        raise TypeError("executor must be a concurrent.futures.Executor (a ProcessPoolExecutor, a Dask "
                        "client's get_executor(), an mpi4py.futures.MPIPoolExecutor); "
                        f"got {type(executor).__name__}")
    seed = _count(seed, "seed must be a whole number >= 0")
    every = _fit_list(fits, "goodness_of_fit")
    data = None if trials is None else as_trials(trials)
    rows = {}
    for i, f in enumerate(every):
        if not f.ok:
            if isinstance(fits, FitResult):
                f._check()
            rows[f.participant] = GoodnessOfFit(np.nan, np.nan, np.nan, np.nan, 0, f.n_trials, np.nan, False, "")
            continue
        own = _own_trials(f, data, "goodness_of_fit", "fits" if len(every) == 1 else f"fits[{i}]")
        if len(own) != f.n_trials:
            raise ValueError(f"goodness_of_fit: the fit of participant {f.participant} has {f.n_trials} trials, "
                             f"the trials hold {len(own)} of them")
        if f._result.trials_digest and f._result.trials_digest != _qel.trials_digest(own):
            raise ValueError(f"goodness_of_fit: the fit of participant {f.participant} was fitted to other "
                             "trials than these")
        g2, df, p, approximate, note, conditions = _qel.goodness_of_fit(own, f._result)
        p_bootstrap, sets = np.nan, 0
        if replicates > 0:
            simulated = (_bootstrap_g2(f, own, replicates, seed + i) if executor is None else
                         _bootstrap_g2_on(executor, batch_size, f, own, replicates, seed + i))
            sets = len(simulated)
            p_bootstrap = (1 + np.sum(simulated >= g2)) / (1 + sets)
        rows[f.participant] = GoodnessOfFit(g2, df, p, p_bootstrap, sets, f.n_trials, conditions, approximate, note)
    if isinstance(fits, FitResult):
        return next(iter(rows.values()))
    frame = pd.DataFrame.from_dict({k: v._asdict() for k, v in rows.items()}, orient="index")
    frame = frame[["n_trials", "conditions", "g2", "df", "p_value", "p_bootstrap", "n_bootstrap", "approximate",
                   "note"]]
    frame.index.name = "participant"
    flagged = frame.index[frame.approximate.astype(bool)]
    if len(flagged):
        warnings.warn("qel.goodness_of_fit: the chi-square p value is no test of the fit for participant"
                      + ("s " if len(flagged) > 1 else " ") + ", ".join(str(k) for k in flagged) + ": "
                      + frame.note[flagged[0]] + " (bootstrap=999)", ApproximateTestWarning, stacklevel=2)
    return frame


def _paired(restricted, full, what: str) -> list[tuple[FitResult, FitResult]]:
    """The fits of the same participants, pair by pair, from two
    collections of fits (or two FitResult)."""
    a, b = list(_fit_list(restricted, what)), list(_fit_list(full, what))
    if len(a) != len(b):
        raise ValueError(f"{what}: the fits are of {len(a)} and {len(b)} participants; "
                         "give the fits of the same participants")
    for x, y in zip(a, b):
        if x.participant != y.participant:
            raise ValueError(f"{what}: participant {x.participant!r} is paired with {y.participant!r}; "
                             "give the fits of the same participants in the same order")
    return list(zip(a, b))


def likelihood_ratio_test(restricted: FitResult | FitResults, full: FitResult | FitResults, *,
                          partial: bool = False) -> LikelihoodRatioTest | pd.DataFrame:
    """Likelihood-ratio test of a restricted model against a fuller one
    fitted to the same trials.

    Parameters
    ----------
    restricted, full : FitResult, or FitResults of the same participants
        Two fits of the same trials, `full` with more free parameters (for
        example free against equal weights, or C per condition against C
        shared by the conditions).
    partial : bool, default False
        For FitResults: sum the ``all`` row over the participants whose two
        fits succeeded even when some failed (the row is then named
        ``all (k of n)``); without it such a row is not summed.

    Returns
    -------
    LikelihoodRatioTest, for two FitResult (``fits[0]``, ``fits["s01"]``)
        ``statistic`` = 2 (LL full - LL restricted), ``df`` the difference in
        free parameters, ``p_value`` from the null distribution that knows
        the boundary of the parameter space and ``p_plain`` from the plain
        chi-square (both 1 when the statistic is <= 0), the
        ``null_distribution`` used, in words, and the restrictions on the
        ``boundary``. A small p-value favours the fuller model.
    pandas.DataFrame, for two FitResults (as `fit` returns them)
        One row per participant and, with several, a last row ``all`` that
        tests every participant at once (the sums of the statistics and of the degrees
        of freedom, under the mixture over participants; the participants'
        fits are independent), indexed by participant, with the columns
        ``log_likelihood_restricted``, ``log_likelihood_full``,
        ``statistic``, ``df``, ``p_value``, ``p_plain``,
        ``null_distribution``, ``boundary``, ``covers`` (the participants
        a row rests on) and ``note``. A participant whose fit failed has
        NaN; then ``all`` is NaN and its note names the failed participants
        (a RuntimeWarning says so too), unless `partial`.

    Notes
    -----
    A parameter free in `full` and fixed in `restricted` at the edge of
    its range (sigma, mu or alpha at 0, a weight or a capacity probability
    at 0) is a restriction on the boundary, where the plain chi-square is
    conservative; equalities (weight groups, a parameter shared by the
    conditions) and fixed values inside the range are interior. With r
    interior restrictions: one on the boundary gives
    1/2 chi2(r) + 1/2 chi2(r + 1) (sigma = 0 through sigma^2); two the
    chi-bar-square with their correlation in the full fit; more are not
    available (``p_value`` is then the plain one, and
    `bootstrap_likelihood_ratio_test` gives the exact test).

    A statistic below 0 beyond rounding (the full fit worse than the
    restricted one) keeps p = 1, and ``note`` says the full fit did not
    reach its maximum (a RuntimeWarning too).

    Raises
    ------
    ValueError
        Unless both fits succeeded, are fits of the same trials (the same
        number and the same ``trials_digest``), and `full` has more free
        parameters; for FitResults, unless they are fits of the same
        participants in the same order.

    Examples
    --------
    >>> import qel
    >>> trials = qel.read_trials("examples/data/example_trials.csv")
    >>> full, equal = qel.fit(trials), qel.fit(trials, equal_weights=True)
    >>> qel.likelihood_ratio_test(equal[0], full[0]).df      # one participant's fits
    3
    >>> qel.likelihood_ratio_test(equal, full).df.tolist()   # each participant, then all
    [3, 3, 6]
    >>> onset = qel.likelihood_ratio_test(qel.fit(trials, sigma=0)[0], full[0])
    >>> onset.boundary, onset.null_distribution
    (('sigma = 0',), '1/2 chi-square(0) + 1/2 chi-square(1), sigma = 0 on the boundary')
    >>> bool(onset.p_value <= onset.p_plain)
    True
    """
    pairs = _paired(restricted, full, "likelihood_ratio_test")
    if not isinstance(partial, (bool, np.bool_)):
        raise TypeError(f"partial must be True or False; got {type(partial).__name__}")
    if isinstance(restricted, FitResult) and isinstance(full, FitResult):
        test = LikelihoodRatioTest._of(_qel.likelihood_ratio_test(restricted._result, full._result))
        if test.note:
            warnings.warn(f"likelihood_ratio_test: {test.note}", RuntimeWarning, stacklevel=2)
        return test
    rows = {}
    ok = [(a, b) for a, b in pairs if a.ok and b.ok]
    for a, b in pairs:
        if a.ok and b.ok:
            rows[a.participant] = _test_row(a.log_likelihood, b.log_likelihood,
                                            _qel.likelihood_ratio_test(a._result, b._result))
            rows[a.participant]["covers"] = (a.participant,)
        else:
            rows[a.participant] = _test_row(np.nan, np.nan, None)
    if len(pairs) > 1:
        # The library's test over participants: the statistics and degrees
        # of freedom summed, the mixture over participants as the null;
        # over only some of them when asked, and then named so.
        missing = ", ".join(str(a.participant) for a, b in pairs if not (a.ok and b.ok))
        label, row = "all", _test_row(np.nan, np.nan, None)
        if not ok:
            row["note"] = "not summed: no participant has both fits"
        elif missing and not partial:
            row["note"] = (f"not summed: the fits of {missing} failed; likelihood_ratio_test(..., partial=True) "
                           f"sums the other {len(ok)} of {len(pairs)} participants")
        else:
            row = _test_row(sum(a.log_likelihood for a, _ in ok), sum(b.log_likelihood for _, b in ok),
                            _qel.likelihood_ratio_test([a._result for a, _ in ok], [b._result for _, b in ok]))
            row["covers"] = tuple(a.participant for a, _ in ok)
            if missing:
                label = f"all ({len(ok)} of {len(pairs)})"
                row["note"] = " ".join(filter(None, [f"incomplete: {len(ok)} of {len(pairs)} participants; without "
                                                     f"{missing} (their fits failed).", row["note"]]))
        rows[label] = row
    for label, row in rows.items():
        if row["note"]:
            where = "" if str(row["note"]).startswith("participant ") else f"{label}: "
            warnings.warn(f"likelihood_ratio_test: {where}{row['note']}", RuntimeWarning, stacklevel=2)
    frame = pd.DataFrame.from_dict(rows, orient="index")
    frame.index.name = "participant"
    return frame


TEST_COLUMNS = ("statistic", "df", "p_value", "p_plain", "null_distribution", "boundary")


def _test_row(restricted: float, full: float, test: dict | None, bootstrap: bool = False) -> dict:
    """One row of a table of tests; NaN where a fit failed."""
    row = {"log_likelihood_restricted": restricted, "log_likelihood_full": full}
    if test is None:
        row.update(statistic=np.nan, df=np.nan, p_value=np.nan, p_plain=np.nan, null_distribution="", boundary=())
    else:
        row.update({name: tuple(test[name]) if name == "boundary" else test[name] for name in TEST_COLUMNS})
    if bootstrap:
        row["bootstrap_sets"] = test["bootstrap_sets"]
    row["covers"] = ()
    row["note"] = "" if test is None else test.get("note", "")
    return row


def _count(value: Any, rule: str) -> int:
    """A whole number >= 0 (TypeError for no number, ValueError for another)."""
    if isinstance(value, np.ndarray) and value.ndim == 0:
        value = value.item()
    if not isinstance(value, numbers.Real) or isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{rule}; got {value!r}")
    if not (np.isfinite(value) and value >= 0 and value == int(value)):
        raise ValueError(f"{rule}; got {value!r}")
    return int(value)


def bootstrap_likelihood_ratio_test(trials: TrialsLike, *,
                                    restricted: "Mapping[str, Any] | FitResult | FitResults | None" = None,
                                    full: "Mapping[str, Any] | FitResult | FitResults | None" = None, sets: int = 99,
                                    seed: int = 1) -> LikelihoodRatioTest | pd.DataFrame:
    """The parametric bootstrap of the likelihood-ratio test.

    For every participant both models are fitted to the trials, `sets` data
    sets are simulated from the restricted fit, each is fitted with both
    models, and ``p = (1 + #{G* >= G}) / (1 + sets used)``, the sets whose
    two fits converged. The exact test where the null distribution is not
    available (several parameters on the boundary at once, a capacity model
    that puts several probabilities at 0).

    Parameters
    ----------
    trials : pandas.DataFrame or str or path-like
        The trials, or a CSV file of them.
    restricted, full : dict, or FitResult or FitResults
        The options of `fit` for the two models, for example
        ``restricted=dict(sigma=0), full=dict()``; or the two models' fits
        of these trials (both as fits, in memory or loaded from a file),
        each refitted under its own model.
    sets : int, default 99
        Simulated data sets, 1 to 1000000.
    seed : int, default 1
        Seed of the simulation, 0 to 4294967295; participant i (from 0)
        uses ``seed + i``.

    Returns
    -------
    LikelihoodRatioTest, for the trials of one participant
        Its ``p_value`` is the bootstrap's, ``bootstrap_sets`` the sets
        used; ``p_plain``, ``boundary`` and ``weights`` are the asymptotic
        test's.
    pandas.DataFrame, for several
        One row per participant (no total), indexed by participant, with
        the columns of `likelihood_ratio_test` and ``bootstrap_sets``.

    Raises
    ------
    ValueError
        For options the fitting library refuses, sets or seed out of range,
        a fit of the data that fails (naming the participant and the
        model), or no simulated data set fitted.
    TypeError
        For options other than a dict of the options of `fit`, or one model
        given as fits and the other as options.

    Examples
    --------
    >>> import qel
    >>> trials = qel.read_trials("examples/data/example_trials.csv")
    >>> test = qel.bootstrap_likelihood_ratio_test(trials[trials.participant == "p01"],
    ...                                            restricted=dict(sigma=0), full=dict(), sets=4, seed=2)
    >>> test.bootstrap_sets <= 4, 0 < test.p_value <= 1
    (True, True)
    """
    data = as_trials(trials)
    given = [isinstance(m, (FitResult, FitResults)) for m in (restricted, full)]
    if any(given) and not all(given):
        raise TypeError("bootstrap_likelihood_ratio_test: give restricted and full both as options or both as fits")
    if all(given):
        by_participant = [{f._result.participant: f for f in _fit_list(m, "bootstrap_likelihood_ratio_test")}
                          for m in (restricted, full)]
    else:
        restricted_options = _options_of(restricted, "restricted", data.positions)
        full_options = _options_of(full, "full", data.positions)
    sets = _whole(sets, "sets", 1, 1000000)
    seed = _whole(seed, "seed", 0, 4294967295)
    who = list(_qel.participants(data))
    rows, tests = {}, []
    for i, participant in enumerate(who):
        own = _qel.trials_of(data, participant)
        if all(given):
            fits = tuple(_fit_of(fits_of, participant, model)
                         for fits_of, model in zip(by_participant, ("restricted", "full")))
            test = _qel.bootstrap_likelihood_ratio_test(own, fits[0], fits[1], sets, (seed + i) % 2 ** 32)
            tests.append(test)
            rows[participant] = _test_row(fits[0].log_likelihood, fits[1].log_likelihood, test, bootstrap=True)
            continue
        fits = _qel.fit(own, restricted_options), _qel.fit(own, full_options)
        for f, model in zip(fits, ("restricted", "full")):
            if not f.ok:
                raise ValueError(f"participant {participant}: the {model} fit failed: {f.message}")
        test = _qel.bootstrap_likelihood_ratio_test(own, restricted_options, full_options, sets,
                                                    (seed + i) % 2 ** 32)
        tests.append(test)
        rows[participant] = _test_row(fits[0].log_likelihood, fits[1].log_likelihood, test, bootstrap=True)
    if len(who) == 1:
        return LikelihoodRatioTest._of(tests[0])
    frame = pd.DataFrame.from_dict(rows, orient="index")
    frame.index.name = "participant"
    return frame


def _fit_of(fits: dict, participant: str, model: str) -> "_qel.FitResult":
    """The library's fit of PARTICIPANT among FITS (by participant) of the
    MODEL ("restricted" or "full")."""
    if participant not in fits:
        raise ValueError(f"bootstrap_likelihood_ratio_test: {model} holds no fit of participant {participant}")
    f = fits[participant]
    if not f.ok:
        raise ValueError(f"participant {participant}: the {model} fit failed: {f.message}")
    return f._result


def compare_models(fits: Mapping[str, FitResult | FitResults] | Sequence[FitResult | FitResults],
                   labels: Sequence[str] | None = None) -> pd.DataFrame:
    """AIC and BIC of several fits of the same trials.

    Parameters
    ----------
    fits : dict of label to FitResults, or sequence of them
        FitResults of the same participants in the same order in every
        model, as `fit` returns them: the table has one block of rows per
        participant, indexed by (participant, model), and with several
        participants a last block ``all`` that adds the log-likelihoods,
        free parameters, AIC and BIC up over the participants (their fits
        are independent), as ``qelcompare`` prints it. Given one FitResult
        per model, the table of that participant alone, indexed by model.
    labels : sequence of str, optional
        Labels for a sequence of fits (default "model 1", "model 2", ...).

    Returns
    -------
    pandas.DataFrame
        One row per model in the order given: ``log_likelihood``,
        ``n_free``, ``aic``, ``bic``, the differences to the best
        (``delta_aic``, ``delta_bic``), Akaike weights, and each model's
        mean capacity with its standard error (``meanK`` and ``se_meanK``,
        or ``meanK[label]`` and ``se_meanK[label]`` per condition). Its
        ``attrs["table"]`` holds the fitting library's text table.
    """
    if isinstance(fits, Mapping):
        labels, fits = list(fits.keys()), list(fits.values())
    else:
        fits = list(fits)
        labels = list(labels) if labels is not None else [f"model {i + 1}" for i in range(len(fits))]
    if not all(isinstance(f, FitResult) for f in fits):
        return _compare_participants(fits, labels)
    library = [f._result for f in fits]
    rows = []
    for row, f in zip(_qel.compare_models(library, labels), fits):
        # Each model's mean capacity is its fit's.
        for key in ("mean_capacity_names", "mean_capacity", "mean_capacity_se"):
            row.pop(key)
        row.update(f.mean_capacity.to_dict())
        row.update(f.mean_capacity_se.add_prefix("se_").to_dict())
        rows.append(row)
    frame = pd.DataFrame(rows).set_index("model")
    frame.attrs["table"] = Text(_qel.comparison_table(library, labels))
    return frame
