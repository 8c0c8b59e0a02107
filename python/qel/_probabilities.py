"""The five probabilities of the race model, one function each.

The model: the N display elements are processed in parallel; element i
finishes after an exponentially distributed time with rate ``v[i]``,
counted from the onset of processing, independently of the others. The
onset is fixed at 0 (``sigma_t0 = 0``) or normal with mean 0 and standard
deviation ``sigma_t0``; processing lasts until the end of the exposure
``tau``. Elements enter the store in the order in which they finish until
the store is full. The store's capacity K (the number of elements it
holds) is random; the argument ``K`` is its cumulative distribution,
``K[k] = P(K <= k)``. (C, the letter of the fit, is the processing
capacity, the sum of the rates in elements per second; these functions
take the rates ``v`` themselves.)

The arguments of the two distractor functions from ``nDenc`` on are
keyword-only (``nDenc=1``, ``xd=0``, ``sigma_t0=10``): the plug-ins take
``sigma_t0`` before ``nDenc``, and a call ported from them by position
would otherwise mean something else.
"""
from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Union

import numpy as np
from numpy.typing import ArrayLike

from ._arguments import call, shaped

Number = Union[float, np.ndarray]


@dataclass(frozen=True)
class ProbabilityDerivatives:
    """A probability with its first and second derivatives.

    For a scalar ``tau`` the scalar fields are floats; for an array of
    exposure durations every field carries the shape of ``tau`` in front
    (``gradient`` has shape ``tau.shape + (N,)``, ``hessian``
    ``tau.shape + (N, N)``).

    Attributes
    ----------
    probability : float or ndarray
        The probability P.
    gradient : ndarray, shape (..., N)
        ``gradient[i] = dP/dv[i]``.
    hessian : ndarray, shape (..., N, N)
        ``hessian[i, j] = d2P/dv[i]dv[j]``, the full symmetric matrix. (The
        host plug-ins return only its upper triangle, with zeros below the
        diagonal; here the lower triangle is filled from the upper one.)
    gradient_t0 : float or ndarray
        Derivative of P with respect to the onset, a shift of the start of
        processing: ``-dP/dtau``.
    hessian_v_t0 : ndarray, shape (..., N)
        ``hessian_v_t0[i] = d2P/dv[i]dt0``.
    hessian_t0_t0 : float or ndarray
        Second derivative of P with respect to the onset.
    """

    probability: Number
    gradient: np.ndarray
    hessian: np.ndarray
    gradient_t0: Number
    hessian_v_t0: np.ndarray
    hessian_t0_t0: Number


@dataclass(frozen=True)
class InferenceTerms:
    """A store-content probability split into its two capacity terms.

    Attributes
    ----------
    probability : float or ndarray
        The probability P.
    notfull : float or ndarray
        The term with the store not filled. From `distractor_sets_probability`
        a pair ``[w, A]`` (shape ``(..., 2)``) of the capacity weight
        ``w = P(K > M)`` and the probability factor A; from
        `distractor_encoding_probability` the weighted term itself.
    full : float or ndarray
        The term with the store filled exactly, in the same form: a pair
        ``[w, B]`` with ``w = P(K = M)``, or the weighted term.
    """

    probability: Number
    notfull: Number
    full: Number


def _flag(name: str, value: Any) -> bool:
    """A flag as the other hosts take it: True or False, nothing else."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False; got {type(value).__name__}")
    return bool(value)


def _probability(plugin: str, tau, names, values, derivatives: bool):
    derivatives = _flag("derivatives", derivatives)
    outputs, shape = call(plugin, 6 if derivatives else 1, tau, names, values)
    p = shaped(outputs[0], shape)
    if not derivatives:
        return p
    n = outputs[1].shape[1]
    # The plug-ins fill the upper triangle only.
    hessian = np.triu(outputs[2]) + np.swapaxes(np.triu(outputs[2], 1), -1, -2)
    return ProbabilityDerivatives(
        probability=p,
        gradient=shaped(outputs[1], shape, (n,)),
        hessian=shaped(hessian, shape, (n, n)),
        gradient_t0=shaped(outputs[3], shape),
        hessian_v_t0=shaped(outputs[4], shape, (n,)),
        hessian_t0_t0=shaped(outputs[5], shape),
    )


def encoding_probability(tau: ArrayLike, v: ArrayLike, K: ArrayLike, x: float,
                         sigma_t0: float = 0.0, *, derivatives: bool = False
                         ) -> Number | ProbabilityDerivatives:
    """Probability that one display element is encoded into the store.

    Element ``x`` is encoded when it finishes by the end of the exposure
    while fewer than K other elements have finished before it.

    Parameters
    ----------
    tau : float or array_like
        Exposure duration, in the time unit of ``1 / v`` (for example ms).
        An array is evaluated element by element in one call. With a fixed
        onset, ``tau <= 0`` gives P = 0 and all derivatives 0.
    v : array_like, shape (N,)
        Processing rates, one per display element (for example per ms),
        N >= 1. A 2-d array must be a single column.
    K : array_like
        Capacity distribution, cumulative: ``K[k] = P(K <= k)`` for
        k = 0, 1, 2, ...; at least N entries (``K[:N]`` is read). A single
        number is refused; pad a short ``K``.
    x : int
        Zero-based index of the element, 0 .. N-1; truncated toward zero.
    sigma_t0 : float, default 0
        Standard deviation of the onset, in the unit of ``tau``; 0 fixes the
        onset at 0.
    derivatives : bool, default False
        Also return the derivatives with respect to every rate and to the
        onset.

    Returns
    -------
    float or ndarray or ProbabilityDerivatives
        The probability (a float for a scalar ``tau``, an array of the shape
        of ``tau`` otherwise), or with ``derivatives=True`` a
        `ProbabilityDerivatives` whose Hessian is the full symmetric matrix.

    Raises
    ------
    ValueError
        For a bad value, with the message of the host plug-in
        ``qelcorepenc`` (for example "x must be smaller than the number of
        display elements." or "K must have at least 3 elements.").
    TypeError
        For an argument of no real numeric type (text, bool, complex), with
        the plug-in's message ("v must be a real double column vector.").
        For a ``derivatives`` that is not True or False.

    Examples
    --------
    >>> import qel
    >>> v = [0.03, 0.05, 0.02]        # rates per ms
    >>> K = [0.1, 0.4, 0.8]           # P(K<=0), P(K<=1), P(K<=2)
    >>> r = qel.encoding_probability(50, v, K, 0, derivatives=True)
    >>> print(f"P = {r.probability:.11f}, dP/dv = {r.gradient.round(7)}")
    P = 0.49312836088, dP/dv = [ 8.6533902 -1.4154192 -3.1331003]
    >>> qel.encoding_probability([0, 50, 100], v, K, 0).round(6)
    array([0.      , 0.493128, 0.548377])
    """
    return _probability("qelcorepenc", tau, ("v", "K", "x", "sigma_t0"), (v, K, x, sigma_t0), derivatives)


def whole_report_probability(tau: ArrayLike, v: ArrayLike, K: ArrayLike, R: ArrayLike,
                             sigma_t0: float = 0.0, *, derivatives: bool = False
                             ) -> Number | ProbabilityDerivatives:
    """Whole-report probability: the store holds exactly the elements R.

    The store holds exactly R either when K exceeds ``len(R)``, every
    element of R has finished by the end of the exposure and no other has,
    or when K equals ``len(R)`` and the elements of R are the first to
    finish, all in time. For an empty R this includes K = 0 and, with a
    Gaussian onset, an onset after ``tau``. Over all 2**N sets R the
    probabilities add up to 1.

    Parameters
    ----------
    tau : float or array_like
        Exposure duration, in the time unit of ``1 / v`` (for example ms).
        An array is evaluated element by element in one call. With a fixed
        onset, ``tau <= 0`` gives P = 1 for an empty R, 0 otherwise.
    v : array_like, shape (N,)
        Processing rates, one per display element, N >= 1.
    K : array_like
        Capacity distribution, cumulative: ``K[k] = P(K <= k)``; at least
        ``min(len(R), N-1) + 1`` entries are read.
    R : array_like of int
        The reported elements: zero-based indices 0 .. N-1, each at most
        once; ``[]`` for the empty report. Whole numbers of any numeric type.
    sigma_t0 : float, default 0
        Standard deviation of the onset; 0 fixes the onset at 0.
    derivatives : bool, default False
        Also return the derivatives with respect to every rate and to the
        onset.

    Returns
    -------
    float or ndarray or ProbabilityDerivatives
        The probability, or with ``derivatives=True`` a
        `ProbabilityDerivatives` whose Hessian is the full symmetric matrix.

    Raises
    ------
    ValueError
        For a bad value, with the message of the host plug-in
        ``qelcorepwho`` (for example "R must not list an element twice.").
    TypeError
        For an argument of no real numeric type, with the plug-in's message.
        For a ``derivatives`` that is not True or False.

    Examples
    --------
    >>> import qel
    >>> v = [0.03, 0.05, 0.02]
    >>> K = [0.1, 0.4, 0.8]
    >>> r = qel.whole_report_probability(50, v, K, [0, 2], 10, derivatives=True)
    >>> print(f"P = {r.probability:.10f}, dP/dv[0] = {r.gradient[0]:.7f}")
    P = 0.0663787678, dP/dv[0] = 1.2614299
    >>> import numpy as np
    >>> bool(np.array_equal(r.hessian, r.hessian.T))
    True
    """
    return _probability("qelcorepwho", tau, ("v", "K", "R", "sigma_t0"), (v, K, R, sigma_t0), derivatives)


def partial_report_probability(tau: ArrayLike, v: ArrayLike, K: ArrayLike, R: ArrayLike,
                               T: ArrayLike, D: ArrayLike, sigma_t0: float = 0.0, *,
                               derivatives: bool = False) -> Number | ProbabilityDerivatives:
    """Partial-report probability: the targets stored are exactly R.

    Targets T and distractors D are processed alike; distractors take room
    in the store but are not reported, so P sums over every set of
    distractors stored alongside R. With a fixed onset the probabilities of
    all 2**len(T) sets R add up to 1.

    Parameters
    ----------
    tau : float or array_like
        Exposure duration, in the time unit of ``1 / v`` (for example ms).
        An array is evaluated element by element in one call.
    v : array_like, shape (N,)
        Processing rates, one per display element, N >= 1.
    K : array_like
        Capacity distribution, cumulative: ``K[k] = P(K <= k)``;
        ``len(R) + len(D) + 1`` entries are read.
    R : array_like of int
        The reported targets, a subset of T.
    T : array_like of int
        All targets.
    D : array_like of int
        All distractors. T and D together list every display element once.
        R, T and D hold zero-based indices; ``[]`` for an empty list.
    sigma_t0 : float, default 0
        Standard deviation of the onset; 0 fixes the onset at 0.
    derivatives : bool, default False
        Also return the derivatives with respect to every rate and to the
        onset.

    Returns
    -------
    float or ndarray or ProbabilityDerivatives
        The probability, or with ``derivatives=True`` a
        `ProbabilityDerivatives` whose Hessian is the full symmetric matrix.

    Raises
    ------
    ValueError
        For a bad value, with the message of the host plug-in
        ``qelcoreppar``, or one saying what is wrong where the plug-in
        gives its core's words (when T and D do not cover the display).
    TypeError
        For an argument of no real numeric type, with the plug-in's message.
        For a ``derivatives`` that is not True or False.

    Examples
    --------
    >>> import qel
    >>> v = [0.03, 0.05, 0.02, 0.04]
    >>> K = [0.05, 0.2, 0.5, 0.8, 1]
    >>> r = qel.partial_report_probability(60, v, K, [1], [0, 1], [2, 3], 10, derivatives=True)
    >>> print(f"P = {r.probability:.10f}, dP/dv[1] = {r.gradient[1]:.7f}")
    P = 0.3069095663, dP/dv[1] = 2.4222103
    """
    return _probability("qelcoreppar", tau, ("v", "K", "R", "T", "D", "sigma_t0"),
                        (v, K, R, T, D, sigma_t0), derivatives)


def distractor_sets_probability(tau: ArrayLike, v: ArrayLike, K: ArrayLike, R: ArrayLike,
                                T: ArrayLike, D: ArrayLike, *, nDenc: float, sigma_t0: float = 0.0,
                                terms: bool = False) -> Number | InferenceTerms:
    """Probability that the store holds exactly R and nDenc distractors.

    The store holds exactly the targets R together with exactly ``nDenc``
    of the distractors D, any of them. With M = ``len(R) + nDenc``, P is
    ``w_notfull * A + w_full * B``: A is the probability that by the end of
    the exposure exactly R among the targets and exactly nDenc distractors
    have finished, ``w_notfull = P(K > M)``; B is the probability that the
    first M elements to finish, all in time, are R and nDenc distractors,
    ``w_full = P(K = M)``. No derivatives are computed.

    Parameters
    ----------
    tau : float or array_like
        Exposure duration, in the time unit of ``1 / v``. An array is
        evaluated element by element in one call.
    v : array_like, shape (N,)
        Processing rates, one per display element, N >= 1.
    K : array_like
        Capacity distribution, cumulative: ``K[k] = P(K <= k)``;
        ``len(R) + nDenc + 1`` entries are read.
    R, T, D : array_like of int
        Reported targets, all targets, all distractors: zero-based indices;
        ``[]`` for an empty list.
    nDenc : int, keyword-only
        Number of distractors in the store, >= 0; truncated toward zero.
    sigma_t0 : float, default 0, keyword-only
        Standard deviation of the onset; 0 fixes the onset at 0. With a
        Gaussian onset every single-element factor carries the probability
        that the onset has passed by ``tau``.
    terms : bool, default False
        Also return the two terms as ``[weight, factor]`` pairs.

    Returns
    -------
    float or ndarray or InferenceTerms
        The probability, or with ``terms=True`` an `InferenceTerms` whose
        ``notfull`` and ``full`` are the pairs ``[w_notfull, A]`` and
        ``[w_full, B]`` (trailing dimension 2).

    Raises
    ------
    ValueError
        For a bad value, with the message of the host plug-in
        ``qelcorexrddist`` (for example "nDenc must be a non-negative
        number.").
    TypeError
        For an argument of no real numeric type, with the plug-in's message.
        For a ``terms`` that is not True or False.

    Examples
    --------
    >>> import qel
    >>> v = [0.03, 0.05, 0.02, 0.04, 0.01, 0.06]
    >>> K = [0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97]
    >>> r = qel.distractor_sets_probability(40, v, K, [0, 1], [0, 1, 2], [3, 4, 5], nDenc=1, terms=True)
    >>> print(f"P = {r.probability:.6g}, notfull = {r.notfull.round(6)}, full = {r.full.round(5)}")
    P = 0.0741278, notfull = [0.4      0.048226], full = [0.25    0.21935]
    """
    terms = _flag("terms", terms)
    outputs, shape = call("qelcorexrddist", 3 if terms else 1, tau,
                          ("v", "K", "R", "T", "D", "sigma_t0", "nDenc"), (v, K, R, T, D, sigma_t0, nDenc))
    p = shaped(outputs[0], shape)
    if not terms:
        return p
    return InferenceTerms(p, shaped(outputs[1], shape, (2,)), shaped(outputs[2], shape, (2,)))


def distractor_encoding_probability(tau: ArrayLike, v: ArrayLike, K: ArrayLike, R: ArrayLike,
                                    T: ArrayLike, D: ArrayLike, *, nDenc: float, xd: float,
                                    sigma_t0: float = 0.0, terms: bool = False
                                    ) -> Number | InferenceTerms:
    """Probability that the store holds exactly R and nDenc distractors, D[xd] among them.

    As `distractor_sets_probability`, summed only over the sets of ``nDenc``
    distractors that contain the distractor ``D[xd]``; with ``nDenc = 0`` no
    distractor is stored. With a fixed onset and ``nDenc >= 1``, the sum
    over ``xd`` of these probabilities is ``nDenc`` times the
    `distractor_sets_probability`. No derivatives are computed.

    Parameters
    ----------
    tau : float or array_like
        Exposure duration, in the time unit of ``1 / v``. An array is
        evaluated element by element in one call. With a fixed onset,
        ``tau <= 0`` gives P = 0.
    v : array_like, shape (N,)
        Processing rates, one per display element, N >= 1.
    K : array_like
        Capacity distribution, cumulative: ``K[k] = P(K <= k)``;
        ``len(R) + nDenc + 1`` entries are read.
    R, T, D : array_like of int
        Reported targets, all targets, all distractors (at least one):
        zero-based indices; ``[]`` for an empty list.
    nDenc : int, keyword-only
        Number of distractors in the store, 0 .. ``len(D)``; truncated
        toward zero.
    xd : int, keyword-only
        Zero-based position within D (not a display index) of the
        distractor that must be stored; truncated toward zero.
    sigma_t0 : float, default 0, keyword-only
        Standard deviation of the onset; 0 fixes the onset at 0.
    terms : bool, default False
        Also return the two terms, each already multiplied by its capacity
        weight.

    Returns
    -------
    float or ndarray or InferenceTerms
        The probability, or with ``terms=True`` an `InferenceTerms` whose
        ``notfull`` and ``full`` are the weighted terms, with
        ``probability = notfull + full``.

    Raises
    ------
    ValueError
        For a bad value, with the message of the host plug-in
        ``qelcorexrdpenc``, or one saying what is wrong where the plug-in
        gives its core's words (an empty D, ``nDenc > len(D)`` or
        ``xd >= len(D)``).
    TypeError
        For an argument of no real numeric type, with the plug-in's message.
        For a ``terms`` that is not True or False.

    Examples
    --------
    >>> import qel
    >>> v = [0.03, 0.05, 0.02, 0.04, 0.01, 0.06]
    >>> K = [0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97]
    >>> r = qel.distractor_encoding_probability(40, v, K, [0, 1], [0, 1, 2], [3, 4, 5], nDenc=1, xd=0,
    ...                                       terms=True)
    >>> print(f"P = {r.probability:.6g}, notfull = {r.notfull:.6g}, full = {r.full:.6g}")
    P = 0.0239196, notfull = 0.00527064, full = 0.018649
    """
    terms = _flag("terms", terms)
    outputs, shape = call("qelcorexrdpenc", 3 if terms else 1, tau,
                          ("v", "K", "R", "T", "D", "sigma_t0", "nDenc", "xd"),
                          (v, K, R, T, D, sigma_t0, nDenc, xd))
    p = shaped(outputs[0], shape)
    if not terms:
        return p
    return InferenceTerms(p, shaped(outputs[1], shape), shaped(outputs[2], shape))
