"""Python values to the probabilities' inputs, and their messages to Python exceptions.

Every check of an argument's value is the library's, the same as the
plug-ins': the compiled extension hands each input to the library's
probabilities with the shape and class a MATLAB or Octave session would
pass, and the library refuses it with the plug-in's message. This module
only decides that shape and class:

- a 0-d value is a 1 x 1 array; a 1-d vector is a column for the rates
  ``v`` and a row otherwise; an array of two or more dimensions keeps its
  first dimension as rows and the product of the others as columns, with
  its elements in column-major order, as the hosts see an N-d array;
- any real number type (bool excepted) becomes double; arrays of other
  types (bool, complex, text, objects) reach the library with their shape
  and a class it refuses, and that refusal is raised as a ``TypeError``.
"""
from __future__ import annotations

import math
import numbers
from typing import Any, Mapping, Sequence

import numpy as np

from . import _qel

_REAL_KINDS = "fiu"


def _is_real(item: Any) -> bool:
    return isinstance(item, numbers.Real) and not isinstance(item, (bool, np.bool_))


def plugin_input(value: Any, column: bool = False) -> tuple:
    """The (kind, rows, columns, values) description of one input."""
    try:
        array = np.asarray(value)
    except (ValueError, TypeError):  # ragged sequences and the like
        return ("other", 1, 1, None)
    if array.dtype.kind == "O" and all(_is_real(item) for item in array.flat):
        array = array.astype(np.float64)
    if array.ndim == 0:
        rows, columns = 1, 1
    elif array.ndim == 1:
        rows, columns = (array.shape[0], 1) if column else (1, array.shape[0])
    else:
        rows, columns = array.shape[0], int(np.prod(array.shape[1:], dtype=np.int64))
    kind = array.dtype.kind
    if kind in _REAL_KINDS:
        values = np.ascontiguousarray(array.ravel(order="F"), dtype=np.float64)
        return ("double", rows, columns, values)
    if kind == "c":
        return ("complex", rows, columns, None)
    if kind == "b":
        return ("logical", rows, columns, None)
    return ("other", rows, columns, None)


def exposure_sweep(tau: Any) -> tuple[tuple, np.ndarray | None, tuple | None]:
    """How to hand the exposure durations over.

    Returns the first input, the durations to sweep through it (None for a
    single call with the input as given) and the shape of the result (None
    for a scalar result).
    """
    described = plugin_input(tau)
    if described[0] != "double":
        return described, None, None
    array = np.asarray(tau)
    durations = np.ascontiguousarray(array.ravel(order="C"), dtype=np.float64)
    shape = None if array.ndim == 0 else array.shape
    return ("double", 1, 1, np.zeros(1)), durations, shape


def core_refusal(message: str, inputs: dict) -> str:
    """The plug-in's MESSAGE, or, where its core refused the inputs, what is
    wrong with them (the library says, from the lists R, T, D and the
    numbers nDenc and xd among INPUTS)."""
    def count(name: str) -> int:
        return int(np.size(inputs[name])) if name in inputs else -1

    def number(name: str) -> float:
        value = inputs.get(name)
        return float(value) if value is not None and np.ndim(value) == 0 else float("nan")

    said = _qel.core_refusal(message, count("v"), count("R"), count("T"), count("D"), number("nDenc"),
                             number("xd"))
    return message if said is None else said


def call(plugin: str, nlhs: int, tau: Any, names: Sequence[str], values: Sequence[Any],
         columns: Sequence[str] = ("v",)) -> tuple[list[np.ndarray], tuple | None]:
    """Evaluates a plug-in's probability over every exposure duration in ``tau``.

    ``names`` and ``values`` list the inputs after ``tau`` in the plug-in's
    order. Returns the outputs, each of shape (durations, rows, columns),
    and the shape of the result (None for a scalar ``tau``).
    """
    first, durations, shape = exposure_sweep(tau)
    inputs = [first] + [plugin_input(value, name in columns) for name, value in zip(names, values)]
    wrong_types = {name for name, item in zip(("tau",) + tuple(names), inputs) if item[0] != "double"}
    # An empty array of durations still has its other inputs checked.
    probe = durations is not None and durations.size == 0
    try:
        outputs = _qel.probability(plugin, nlhs, inputs, np.zeros(1) if probe else durations)
    except ValueError as error:
        message = str(error)
        # An input of no real numeric type was refused: the message names
        # that input first.
        if message.split(" ", 1)[0] in wrong_types:
            raise TypeError(message) from None
        message = core_refusal(message, dict(zip(names, values)))
        raise ValueError(message) from None
    if probe:
        outputs = [out[:0] for out in outputs]
    return outputs, shape


def shaped(output: np.ndarray, shape: tuple | None, trailing: tuple = ()) -> Any:
    """One output over the durations, in the shape of ``tau``: a float for a
    scalar ``tau`` and a scalar output, otherwise an array."""
    if shape is None:
        item = output[0].reshape(trailing)
        return float(item) if trailing == () else item
    return output.reshape(shape + trailing)


def float_of(x: Any) -> float:
    try:
        return float(x)
    except OverflowError:  # an int too large for a float: out of every range
        return math.inf if x > 0 else -math.inf


def option_value(value: Any) -> tuple:
    """A value as the fitting library's option checks take it: (class,
    values, is_vector, text), the class "number", "logical", "text" or
    "other". Nothing is converted that the checks should see: a bool is
    a logical (True or False), a str text, a float stays as it is."""
    if isinstance(value, str):
        return ("text", [], True, value)
    if isinstance(value, (bool, np.bool_)):
        return ("logical", [float(value)], True, "")
    if isinstance(value, numbers.Real):
        return ("number", [float_of(value)], True, "")
    if value is None or isinstance(value, (bytes, Mapping)):
        return ("other", [], True, "")
    try:
        array = np.asarray(value)
    except (ValueError, TypeError):  # ragged sequences and the like
        return ("other", [], True, "")
    if array.dtype.kind == "O" and array.size and all(
            isinstance(x, numbers.Real) and not isinstance(x, (bool, np.bool_)) for x in array.flat):
        return ("number", [float_of(x) for x in array.flat], array.ndim <= 1, "")
    if array.dtype.kind == "b":
        return ("logical", [float(x) for x in array.flat], array.ndim <= 1, "")
    if array.dtype.kind in "fiu":
        return ("number", [float(x) for x in array.ravel()], array.ndim <= 1, "")
    if array.dtype.kind in "US" and array.ndim == 0:
        return ("text", [], True, str(array))
    return ("other", [], True, "")


def _whole(value: Any, what: str, low: int, high: int) -> int:
    return int(_qel.checked_value(what, "whole_number", *option_value(_exact(value)), low=low, high=high)[0])


def _exact(value: Any) -> Any:
    """An int beyond 2**53 as an infinity of its sign: as a float it would
    round onto another whole number, and the checks, in floats, would take
    the rounded one."""
    if isinstance(value, numbers.Integral) and not isinstance(value, (bool, np.bool_)) and abs(value) > 2 ** 53:
        return math.inf if value > 0 else -math.inf
    return value
