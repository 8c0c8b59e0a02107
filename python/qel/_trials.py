"""Trials of a report experiment as a pandas DataFrame, and back.

A DataFrame of trials has the columns of the CSV format, one trial a row:

participant  optional; any non-empty text (default "1")
condition    optional; the experimental condition (cue, no cue), any
             non-empty text; absent: every trial is of one condition
exposure     exposure duration in ms, a number from 0 to 1e100
masked       optional; True (1) masked, the default, or False (0) unmasked
display      one character per position: T target, D distractor, . empty
reported     the correctly reported positions, 1-based, as the text "1 4 6"
             or a sequence of numbers; "" (or an empty sequence) for none

Labels of participants and conditions may be text or numbers; they
become text (1 becomes "1", 1.5 becomes "1.5").

Every check of the values is the fitting library's, the same as for a file;
for a DataFrame its messages name the row and the column.
"""
from __future__ import annotations

import csv
import io
import math
import os
import re
from typing import Any, Union

import numpy as np
import pandas as pd

from . import _qel

COLUMNS = ("participant", "condition", "exposure", "masked", "display", "reported")

TrialsLike = Union[pd.DataFrame, str, "os.PathLike[str]"]


def read_trials(path: str | os.PathLike) -> pd.DataFrame:
    """Read trials from a CSV file into a DataFrame.

    Parameters
    ----------
    path : str or path-like
        A CSV file with a header naming its columns (in any order and letter
        case): ``participant`` (optional), ``condition`` (optional, the
        experimental condition), ``exposure`` (ms), ``masked``
        (optional, 1 or 0), ``display`` (T, D or . per position) and
        ``reported`` (the correctly reported positions, 1-based, separated by
        spaces; empty for none).

    Returns
    -------
    pandas.DataFrame
        One row per trial, with the columns ``participant`` (str),
        ``condition`` (str, only when the file has the column),
        ``exposure`` (float, ms), ``masked`` (bool), ``display`` (str) and
        ``reported`` (str, as in the file, positions in increasing order).

    Raises
    ------
    ValueError
        (`qel.DataError`) For a file that cannot be read or holds bad data,
        with a message naming the file, line and field, for example
        ``trials.csv:12:4: display "TTX" has 'X' at position 3; ...``.

    Examples
    --------
    >>> import qel
    >>> trials = qel.read_trials("examples/data/example_trials.csv")
    >>> trials.head(3)
      participant  exposure  masked display reported
    0         p01      20.0    True    TTTT
    1         p01      20.0    True    TTTT
    2         p01      20.0    True    TTTT
    >>> sorted(trials.participant.unique())
    ['p01', 'p02']
    """
    return frame_of(_qel.read_trials_csv(os.fspath(path)))


def frame_of(trials: "_qel.Trials") -> pd.DataFrame:
    """The DataFrame of trials held by the extension; the condition column
    only when the trials have one."""
    columns = {"participant": list(trials.participant)}
    if len(trials.condition):
        columns["condition"] = list(trials.condition)
    return pd.DataFrame({
        **columns,
        "exposure": trials.exposure,
        "masked": trials.masked,
        "display": list(trials.display),
        "reported": [" ".join(str(p) for p in r) for r in trials.reported],
    })


def _field(value: Any, column: str) -> str:
    """One value of a DataFrame as the CSV format writes it."""
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    if column == "reported" and not isinstance(value, str):
        if np.ndim(value) == 0:
            value = [value]
        return " ".join(_position(p) for p in value)
    if column == "masked" and isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    return str(value)


def _position(p: Any) -> str:
    if isinstance(p, (float, np.floating)) and float(p).is_integer():
        return str(int(p))
    return str(p)


_LOCATED = re.compile(r"^trials:(\d+):(\d+): (.*)$", re.S)


def as_trials(data: TrialsLike) -> "_qel.Trials":
    """Trials for the fitting library from a DataFrame or a CSV file."""
    if isinstance(data, _qel.Trials):
        return data
    if isinstance(data, (str, os.PathLike)):
        return _qel.read_trials_csv(os.fspath(data))
    if not isinstance(data, pd.DataFrame):
        raise TypeError("trials must be a pandas DataFrame or the path of a CSV file")
    columns = [c for c in data.columns if isinstance(c, str) and c.lower() in COLUMNS]
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(columns)
    for row in data[columns].itertuples(index=False, name=None):
        writer.writerow([_field(value, column.lower()) for value, column in zip(row, columns)])
    try:
        return _qel.parse_trials_csv(text.getvalue(), "trials")
    except _qel.DataError as error:
        located = _LOCATED.match(str(error))
        if not located:
            raise
        line, field, what = int(located.group(1)), int(located.group(2)), located.group(3)
        if line == 1:
            where = "trials"
        else:
            where = f"trials row {data.index[line - 2]!r}"
        if 1 <= field <= len(columns):
            where += f", column {columns[field - 1]!r}"
        raise _qel.DataError(f"{where}: {what}") from None
