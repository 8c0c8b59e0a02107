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

import numbers
import os
import warnings
from dataclasses import dataclass, field
from typing import Any, Iterable, Mapping, NamedTuple, Sequence, Union

import numpy as np
import pandas as pd

from . import _qel
from ._arguments import option_value as _option_value
from ._provenance import warn_not_estimated
from ._trials import TrialsLike, _canonical_integer, as_trials, frame_of


class Text(str):
    """A text table that shows as itself at the prompt."""

    def __repr__(self) -> str:
        return str(self)


@dataclass(kw_only=True)
class Parameters:
    """Parameters of the race model in natural units.

    Attributes
    ----------
    C : float
        Processing capacity, elements per second.
    w : ndarray
        Attentional weight of each position, adding up to 1.
    capacity : ndarray
        P(K = k) for k = 0..kmax, adding up to 1.
    alpha : float, default 1
        Distractor weight ratio.
    t0 : float, default 0
        Mean onset of processing, ms (may be negative).
    sigma : float, default 0
        Spread (standard deviation) of the onset, ms; 0 fixes it at t0.
    mu : float, default 0
        Extra processing time of unmasked trials, ms.

    The times t0, sigma and mu are at most 1e100 ms in size, the model's
    longest time (as are the exposures of the trials).
    """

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
        p.C, p.alpha, p.t0, p.sigma, p.mu = (float(self.C), float(self.alpha), float(self.t0),
                                             float(self.sigma), float(self.mu))
        p.w = [float(x) for x in self.w]
        p.capacity = [float(x) for x in self.capacity]
        return p

    @classmethod
    def _of(cls, p: "_qel.Parameters") -> "Parameters":
        return cls(C=p.C, w=np.array(p.w), capacity=np.array(p.capacity), alpha=p.alpha, t0=p.t0,
                   sigma=p.sigma, mu=p.mu)


ParametersLike = Union[Parameters, Mapping[str, Any], "FitResult"]

# The parameters that may take one value per experimental condition, by the
# names of the options ("w" stands for w1..wP, "capacity" for pK0..pKkmax).
CONDITION_KINDS = ("C", "w", "alpha", "capacity", "t0", "sigma", "mu")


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
        for name, sign, time in (("C", "non_negative", False), ("alpha", "non_negative", False),
                                 ("t0", "any", True), ("sigma", "non_negative", True), ("mu", "non_negative", True)):
            _qel.checked_value(f"{where}.{name}", "number", *_option_value(getattr(q, name)), sign=sign, time=time)
        for name in ("w", "capacity"):
            _qel.checked_value(f"{where}.{name}", "weights" if name == "w" else name, *_option_value(getattr(q, name)),
                               positions=positions)


def _checked_seed(seed: Any) -> int:
    """A seed of the sampler, a whole number from 0 to 2^53 (as the host
    front end's qelsimulate takes it)."""
    return int(_qel.checked_value("seed", "whole_number", *_option_value(seed), low=0, high=2.0 ** 53)[0])


KINDS_RULE = ("per_condition must be a str or a sequence of str, each one of "
              + ", ".join(CONDITION_KINDS))


def _per_condition(value: Any) -> list[str]:
    """The per_condition option as a list of kinds."""
    if value is None or (isinstance(value, str) and not value):
        return []
    if isinstance(value, str):
        return [value]
    if not isinstance(value, Iterable) or isinstance(value, (bytes, Mapping)):
        raise TypeError(f"{KINDS_RULE}; got {type(value).__name__}")
    kinds = list(value)
    for kind in kinds:
        if not isinstance(kind, str) or not kind:
            raise TypeError(f"{KINDS_RULE}; it holds {kind!r}")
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
        False when the fit failed; `message` says why and nothing else is set.
    message : str
        Why the fit failed, or a warning (empty when there is none).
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
        (a weight or capacity probability at 0, alpha at 0, sigma or mu at 0).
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
    """

    def __init__(self, result: "_qel.FitResult", trials: "_qel.Trials"):
        self._result = result
        self._trials = trials
        self.participant: Union[str, int] = result.participant
        self.ok: bool = result.ok
        self.message: str = result.message
        self.n_trials: int = result.n_trials
        self.iterations: int = result.iterations
        self.converged: bool = result.converged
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
        if not result.ok:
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

    def summary(self) -> Text:
        """The fit as one table: estimate and standard error per parameter,
        notes on fixed estimates and those at a bound, then the
        log-likelihood, AIC, BIC and convergence."""
        return Text(_qel.summary(self._result))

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

    def goodness_of_fit(self) -> "GoodnessOfFit":
        """The deviance against the saturated model; see `qel.goodness_of_fit`."""
        self._check()
        return GoodnessOfFit(*_qel.goodness_of_fit(self._participant_trials(), self._result))

    def _check(self) -> None:
        if not self.ok:
            raise ValueError(f"the fit of participant {self.participant} failed: {self.message}")

    def __repr__(self) -> str:
        return str(self.summary())


class FitResults(list):
    """The fits of several participants, in order of first appearance."""

    def summary(self) -> Text:
        """Every participant's table, one after the other."""
        return Text("\n".join(str(f.summary()) for f in self))

    def table(self) -> pd.DataFrame:
        """Estimates, the mean capacity and their standard errors (``se_``
        columns), one row per participant, in flat names (``C[cue]``); for
        fits with the capacity model ``"one"`` also ``K``, the best K of the
        profile, and ``K_set``, the K within its likelihood cut as text
        (``"5 6"``)."""
        rows = {}
        for f in self:
            if f.ok:
                rows[f.participant] = pd.concat([f.estimates, f.mean_capacity, f.standard_errors.add_prefix("se_"),
                                                 f.mean_capacity_se.add_prefix("se_")])
        frame = pd.DataFrame(rows).T
        one = [f for f in self if f.ok and f.capacity_model == "one"]
        if one:
            frame["K"] = pd.Series({f.participant: float(f.capacity_K) for f in one}, dtype=float)
            frame["K_set"] = pd.Series({f.participant: " ".join(str(k) for k in f.capacity_K_set) for f in one},
                                       dtype=object)
        return frame

    def __repr__(self) -> str:
        return str(self.summary())


def _compare_participants(models: list, labels: list) -> pd.DataFrame:
    """compare_models over the participants of FitResults, with the totals."""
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
    p-value (NaN when df < 1)."""

    g2: float
    df: int
    p_value: float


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
FIT_OPTIONS = ("C", "w", "equal_weights", "weight_groups", "alpha", "capacity", "capacity_model", "t0", "sigma",
               "mu", "per_condition", "fixed_by_condition", "kmax", "starts", "seed", "threads", "max_iterations",
               "tolerance", "progress")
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


def fit(trials: TrialsLike, *, C: float | None = None, w: Sequence[float] | None = None,
        equal_weights: bool = False, weight_groups: Sequence[int] | None = None, alpha: float | None = None,
        capacity: Sequence[float] | None = None, capacity_model: str = "free", t0: float | None = None,
        sigma: float | None = None, mu: float | None = None,
        per_condition: str | Sequence[str] | None = None,
        fixed_by_condition: Mapping[str, Mapping[str, Any]] | None = None, kmax: int | None = None,
        starts: int = 1, seed: int = 1, threads: int = 0, max_iterations: int = 200,
        tolerance: float = 1e-8, progress: bool = True) -> FitResult | FitResults:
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
    alpha, sigma or mu at 0) is held there and flagged, and its standard
    error is NaN rather than a huge number.

    Parameters
    ----------
    trials : pandas.DataFrame or str or path-like
        The trials (see `qel.read_trials` for the columns), or the name of a
        CSV file of trials. With a ``participant`` column of several values
        every participant is fitted on their own.
    C : float, optional
        Fixed processing capacity, elements per second.
    w : sequence of float, optional
        Fixed attentional weights, one per position, adding up to 1 (within
        1e-6; other sums are refused, not rescaled).
    equal_weights : bool, default False
        Fix every weight at 1/P. Give either this or `w`.
    weight_groups : sequence of int, optional
        Positions of one group share one weight: the group of each
        position, whole numbers from 1, for example ``[1, 1, 1, 2, 2, 2]``
        for the left and right halves of a display (a model between equal
        and free weights; per condition too when ``"w"`` is). Give this,
        `w` or `equal_weights`, not more than one.
    alpha : float, optional
        Fixed distractor weight ratio.
    capacity : sequence of float, optional
        Fixed capacity distribution P(K = k), k = 0..kmax, adding up to 1
        (within 1e-6), kmax at most the number of positions.
    capacity_model : {"free", "one", "mean"}, default "free"
        The model of the capacity K (None or ``""``: ``"free"``).
        ``"free"``: the distribution over 0..kmax. ``"one"``: one capacity
        K on every trial, estimated over the integers 0..kmax by profile
        likelihood (a fit for each K, the
        best kept; `capacity_profile`, `capacity_K`, `capacity_K_set`); K
        has no standard error and counts as one free parameter in
        ``n_free``, AIC and BIC. ``"mean"``: a non-integer mean capacity,
        its probability split between the two integers around it, one
        continuous parameter reported as ``meanK`` with its standard error
        (a mean that lands on an integer takes its standard error from the
        segment above it, below it at kmax). Not with a fixed `capacity`;
        ``"one"`` is shared by the conditions.
    t0 : float, optional
        Fixed mean onset, ms.
    sigma : float, optional
        Fixed onset spread, ms; ``sigma=0`` is the fixed onset.
    mu : float, optional
        Fixed extra processing time of unmasked trials, ms.
    per_condition : str or sequence of str, optional
        The parameters that take one value per experimental condition of
        the trials' ``condition`` column (at least two conditions): any of
        ``"C"``, ``"w"`` (the weights as a block), ``"alpha"``,
        ``"capacity"`` (the capacity distribution as a block), ``"t0"``,
        ``"sigma"``, ``"mu"``. The others are shared across a participant's
        conditions. A fixed value above holds in every condition. None,
        ``""`` or ``[]``: every parameter shared.
    fixed_by_condition : dict, optional
        Values fixed in one condition only, by condition label: for example
        ``{"cue": {"C": 40}}`` fixes C in the cue condition (C per
        condition), the other conditions' C staying free. Each inner dict
        holds any of ``C``, ``w``, ``alpha``, ``capacity``, ``t0``,
        ``sigma``, ``mu`` (None: not fixed). Labels are text, or numbers
        as the trials' condition column gives them.
    kmax : int, optional
        Largest capacity, a whole number from 0 to the number of positions;
        default (None) the largest number of elements on any display.
    starts : int, default 1
        Number of starts; further starts are jittered around the first
        (seeded by `seed`) and the best fit is kept.
    seed : int, default 1
        Seed of the jittered starts, a whole number from 0 to 4294967295.
    threads : int, default 0
        Participants fitted at once; 0 uses every hardware thread.
    max_iterations : int, default 200
    tolerance : float, default 1e-8
        Convergence tolerance on the change of the log-likelihood.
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
    FitResult or FitResults
        For one participant a `FitResult` (estimates, standard errors,
        covariance, log-likelihood, AIC, BIC, bound flags, ``summary()``);
        for several a `FitResults` list of them. A participant whose fit
        fails gets ``ok = False`` and its message, with a warning; the
        others go on. With conditions, each result lists them
        (``conditions``, ``per_condition``), names the per-condition values
        ``C[cue]``, ``C[none]`` and holds each condition's parameters as a
        DataFrame indexed by condition (``by_condition``); every fit holds
        the mean capacity ``mean_capacity`` with ``mean_capacity_se``.

    Raises
    ------
    ValueError
        For bad trials (`qel.DataError`, naming the line and field or the
        row and column) or invalid options (an unknown parameter in
        `per_condition` or `fixed_by_condition`, a condition without trials,
        parameters per condition with one condition only).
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
      shown as a warning); the others are fitted as usual.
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
    >>> equal = qel.fit(trials[trials.participant == "p01"], sigma=0, equal_weights=True)
    >>> qel.likelihood_ratio_test(equal, fits[0]).df
    3

    Two experimental conditions, a cue raising C, the rest shared:

    >>> design = trials[trials.participant == "p01"]
    >>> design = pd.concat([design.assign(condition="cue"), design.assign(condition="none")] * 3)
    >>> truth = {"cue": qel.Parameters(C=60, w=[0.25] * 4, capacity=[0, 0.1, 0.3, 0.4, 0.2], t0=10),
    ...          "none": qel.Parameters(C=30, w=[0.25] * 4, capacity=[0, 0.1, 0.3, 0.4, 0.2], t0=10)}
    >>> simulated = qel.simulate(design, truth, seed=3)
    >>> f = qel.fit(simulated, per_condition="C", sigma=0, alpha=1, mu=0)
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

    >>> one = qel.fit(simulated, capacity_model="one", sigma=0, alpha=1, mu=0)
    >>> one.capacity_model, one.capacity_profile.index.tolist(), one.capacity_K in one.capacity_K_set
    ('one', [0, 1, 2, 3, 4], True)

    See also
    --------
    read_trials, log_likelihood, predict, simulate, likelihood_ratio_test,
    bootstrap_likelihood_ratio_test, compare_models, plot_fit
    """
    data = as_trials(trials)
    options = _fit_options(data.positions, C=C, w=w, equal_weights=equal_weights, weight_groups=weight_groups,
                           alpha=alpha, capacity=capacity, capacity_model=capacity_model, t0=t0, sigma=sigma,
                           mu=mu, per_condition=per_condition, fixed_by_condition=fixed_by_condition, kmax=kmax,
                           starts=starts, seed=seed, threads=threads, max_iterations=max_iterations,
                           tolerance=tolerance, progress=progress)
    if progress:
        options.progress = _progress_printer()
    results = [FitResult(r, data) for r in _qel.fit_participants(data, options)]
    # The labels as read_trials gives them: integers when every one is.
    if all(_canonical_integer(r.participant) for r in results):
        for r in results:
            r.participant = int(r.participant)
    # Options the fitting library refuses are refused for every participant
    # alike: the caller's error, raised once.
    messages = {r.message for r in results if not r.ok}
    if len(messages) == 1 and all(not r.ok for r in results):
        message = messages.pop()
        if message.startswith(("fit options:", "Option")):
            raise ValueError(message)
    for r in results:
        if not r.ok:
            warnings.warn(f"The fit of participant {r.participant} failed: {r.message}", RuntimeWarning,
                          stacklevel=2)
    return results[0] if len(results) == 1 else FitResults(results)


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
    trials : pandas.DataFrame or str or path-like
        The trials, or a CSV file of trials (the participant column is not
        used: all trials count).
    parameters : Parameters or dict or FitResult
        The parameters (a fit's estimates); kmax is ``len(capacity) - 1``.
        Per experimental condition: a dict of them by condition label
        (``{"cue": Parameters(...), "none": Parameters(...)}``), or a fit
        with conditions, every condition of the trials among them.
    derivatives : bool, default False

    Returns
    -------
    float or LogLikelihood
        The value, or a `LogLikelihood` with ``value``, ``gradient`` (a
        Series by parameter name) and ``information`` (a DataFrame).
        A trial whose outcome has no probability under the parameters
        makes the value -inf.

    Examples
    --------
    >>> import qel
    >>> trials = qel.read_trials("examples/data/example_trials.csv")
    >>> p = qel.Parameters(C=40, w=[0.25] * 4, capacity=[0.05, 0.15, 0.3, 0.3, 0.2],
    ...                    alpha=0.5, t0=10, sigma=5, mu=20)
    >>> round(qel.log_likelihood(trials, p), 4)
    -152.2343
    """
    p = _parameters(parameters)
    data = as_trials(trials)
    _check_parameters(p, data.positions)
    derivatives = bool(_qel.checked_value("derivatives", "flag", *_option_value(derivatives))[0])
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
    trials : pandas.DataFrame or str or path-like
        The trials, or only their design (a DataFrame without the
        ``reported`` column: the observed columns are then NaN and ``n``
        is 0).
    parameters : Parameters or dict or FitResult
        One set for every trial, or one per experimental condition (a dict
        of them by condition label, or a fit with conditions).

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
        ``observed_position_se`` (NaN where there is no target).

    Examples
    --------
    >>> import qel
    >>> design = qel.read_trials("examples/data/example_trials.csv").drop(columns="reported")
    >>> p = qel.Parameters(C=40, w=[0.25] * 4, capacity=[0.05, 0.15, 0.3, 0.3, 0.2])
    >>> table = qel.predict(design, p)
    >>> bool(all(abs(s.sum() - 1) < 1e-12 for s in table.score))
    True
    """
    p = _parameters(parameters)
    data = _design(trials)
    warn_not_estimated(parameters, data, "predict")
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
    design : pandas.DataFrame or str or path-like
        The trials whose conditions are simulated; a ``reported`` column is
        replaced (and may be left out of a DataFrame).
    parameters : Parameters or dict or FitResult
        One set for every trial, or one per experimental condition of the
        design's ``condition`` column: a dict of them by condition label, or
        a fit with conditions.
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
    p = _parameters(parameters)
    if isinstance(design, pd.DataFrame) and not any(str(c).lower() == "reported" for c in design.columns):
        design = design.assign(reported="")
    data = as_trials(design)
    _check_parameters(p, data.positions)
    library, _ = _library_parameters(p)
    warn_not_estimated(parameters, data, "simulate")
    return frame_of(_qel.simulate(data, library, _checked_seed(seed)))


def goodness_of_fit(fit_result: FitResult) -> GoodnessOfFit:
    """Deviance G2 of a fit against the saturated model (a free outcome
    distribution in every condition), its degrees of freedom (outcomes - 1
    summed over conditions, minus the free parameters) and the chi-square
    p-value."""
    if not isinstance(fit_result, FitResult):
        raise TypeError(f"fit_result must be a FitResult of qel.fit; got {type(fit_result).__name__}")
    return fit_result.goodness_of_fit()


def _paired(restricted, full, what: str) -> list[tuple[FitResult, FitResult]]:
    """The fits of the same participants, pair by pair, from two
    FitResults (or two FitResult)."""
    if isinstance(restricted, FitResult) and isinstance(full, FitResult):
        return [(restricted, full)]
    a, b = list(restricted), list(full)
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
    LikelihoodRatioTest, for two FitResult
        ``statistic`` = 2 (LL full - LL restricted), ``df`` the difference in
        free parameters, ``p_value`` from the null distribution that knows
        the boundary of the parameter space and ``p_plain`` from the plain
        chi-square (both 1 when the statistic is <= 0), the
        ``null_distribution`` used, in words, and the restrictions on the
        ``boundary``. A small p-value favours the fuller model.
    pandas.DataFrame, for two FitResults
        One row per participant and a last row ``all`` that tests every
        participant at once (the sums of the statistics and of the degrees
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
    >>> qel.likelihood_ratio_test(equal[0], full[0]).df      # one participant
    3
    >>> qel.likelihood_ratio_test(equal, full).df.tolist()   # each participant, then all
    [3, 3, 6]
    >>> onset = qel.likelihood_ratio_test(qel.fit(trials, sigma=0)[0], full[0])
    >>> onset.boundary, onset.null_distribution
    (('sigma = 0',), '1/2 chi-square(0) + 1/2 chi-square(1), sigma = 0 on the boundary')
    >>> bool(onset.p_value == onset.p_plain / 2)
    True
    """
    pairs = _paired(restricted, full, "likelihood_ratio_test")
    if not isinstance(partial, (bool, np.bool_)):
        raise TypeError(f"partial must be True or False; got {type(partial).__name__}")
    if isinstance(restricted, FitResult):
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


def _whole(value: Any, what: str, low: int, high: int) -> int:
    return int(_qel.checked_value(what, "whole_number", *_option_value(value), low=low, high=high)[0])


def bootstrap_likelihood_ratio_test(trials: TrialsLike, *, restricted: Mapping[str, Any] | None = None,
                                    full: Mapping[str, Any] | None = None, sets: int = 99,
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
    restricted, full : dict
        The options of `fit` for the two models, for example
        ``restricted=dict(sigma=0), full=dict()``.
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
        For options other than a dict of the options of `fit`.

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
    restricted_options = _options_of(restricted, "restricted", data.positions)
    full_options = _options_of(full, "full", data.positions)
    sets = _whole(sets, "sets", 1, 1000000)
    seed = _whole(seed, "seed", 0, 4294967295)
    who = list(_qel.participants(data))
    rows, tests = {}, []
    for i, participant in enumerate(who):
        own = _qel.trials_of(data, participant)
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


def compare_models(fits: Mapping[str, FitResult | FitResults] | Sequence[FitResult | FitResults],
                   labels: Sequence[str] | None = None) -> pd.DataFrame:
    """AIC and BIC of several fits of the same trials.

    Parameters
    ----------
    fits : dict of label to FitResult, or sequence of FitResult
        Or, for several participants, FitResults of the same participants
        in the same order in every model: then the table has one block of
        rows per participant and a last block ``all`` that adds the
        log-likelihoods, free parameters, AIC and BIC up over the
        participants (their fits are independent), indexed by
        (participant, model).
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
    if fits and not isinstance(fits[0], FitResult):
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
