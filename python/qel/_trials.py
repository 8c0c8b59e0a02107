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

Any other column (a reaction time, a block) is carried along as text and
written back by `write_trials`; the model never reads it.

Labels of participants and conditions may be text or numbers; they
become text (1 becomes "1", 1.5 becomes "1.5"). Read back, participant
labels are integers when every one is a canonical integer ("7", not "007"),
otherwise their exact text.

Every check of the values is the fitting library's, the same as for a file;
for a DataFrame its messages name the row and the column.
"""
from __future__ import annotations

import math
import os
import re
from typing import Any, Mapping, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _qel
from ._arguments import option_value

COLUMNS = ("participant", "condition", "exposure", "masked", "display", "reported")

TrialsLike = Union[pd.DataFrame, str, "os.PathLike[str]"]


def _read_options(columns: Optional[Mapping[str, str]], masked_words, unmasked_words, exposure_unit: str,
                  refresh_rate) -> "_qel.ReadOptions":
    options = _qel.ReadOptions()
    if columns is not None:
        if not isinstance(columns, Mapping):
            raise TypeError("columns must be a dict from the model's column names to the file's")
        for model_column, file_column in columns.items():
            if not isinstance(model_column, str) or not isinstance(file_column, str):
                raise TypeError("columns must be a dict from the model's column names to the file's")
            options.set_column(model_column, file_column)
    for name, words in (("masked_words", masked_words), ("unmasked_words", unmasked_words)):
        if words is None:
            continue
        if isinstance(words, str):
            words = [words]
        if not all(isinstance(w, str) for w in words):
            raise TypeError(f"{name} must be a word or a list of words")
        setattr(options, name, list(words))
    if not isinstance(exposure_unit, str):
        raise TypeError('exposure_unit must be "ms" or "frames"')
    options.exposure_unit = exposure_unit
    if refresh_rate is not None:
        options.refresh_rate = _qel.checked_value("Option refresh_rate", "number", *option_value(refresh_rate))[0]
    options.check()
    return options


def read_trials(path: "str | os.PathLike | pd.DataFrame", *, columns: Optional[Mapping[str, str]] = None,
                masked_words: "str | Sequence[str] | None" = None,
                unmasked_words: "str | Sequence[str] | None" = None, exposure_unit: str = "ms",
                refresh_rate: Optional[float] = None) -> pd.DataFrame:
    """Read trials from a CSV file (or a lab's DataFrame) into a DataFrame.

    Parameters
    ----------
    path : str, path-like or pandas.DataFrame
        A CSV file with a header naming its columns (in any order and letter
        case): ``participant`` (optional), ``condition`` (optional, the
        experimental condition), ``exposure`` (ms), ``masked``
        (optional, 1 or 0), ``display`` (T, D or . per position) and
        ``reported`` (the correctly reported positions, 1-based, separated by
        spaces; empty for none). Other columns are kept as text. A DataFrame
        in the model's columns is checked the same way, column by column;
        its exposure may be durations (``timedelta64``), converted to ms.
    columns : dict, optional
        (These options are for a file only.) The file's own name for any of the model's columns, for example
        ``{"participant": "subject", "exposure": "exposure_ms"}``.
    masked_words, unmasked_words : str or list of str, optional
        The values that mean a masked and an unmasked trial, in any letter
        case; by default ``1``, ``1.0``, ``true`` and ``0``, ``0.0``,
        ``false``.
    exposure_unit : {"ms", "frames"}
        The exposure's unit; frames are converted to ms at `refresh_rate`.
    refresh_rate : float, optional
        Frames per second (Hz) of the display, with ``exposure_unit="frames"``.

    Returns
    -------
    pandas.DataFrame
        One row per trial, with the columns ``participant`` (int when every
        label is a canonical integer, else str), ``condition`` (str, only
        when the file has the column), ``exposure`` (float, ms), ``masked``
        (bool), ``display`` (str) and ``reported`` (str, positions in
        increasing order), then the file's other columns (str).

    Raises
    ------
    ValueError
        (`qel.DataError`) For a file that cannot be read or holds bad data,
        with a message naming the file, line and field, for example
        ``trials.csv:12:4: display "TTX" has 'X' at position 3; ...``; a
        missing column of the model's whose name is nearly that of another
        (``subject`` for participant) is refused naming both. A DataFrame's
        messages name the row and the column.

    Notes
    -----
    The limits of every reader of trials, in every host: the text is UTF-8
    (or ASCII) without NUL bytes, lines end in LF or CRLF and a quoted
    field stays on its line; a file holds at most 256 MiB (268435456
    bytes) and a line at most 1 MiB (1048576 bytes), so that a file too
    large or endless (``/dev/zero``) is refused before it fills the memory;
    a display has 1 to 31 positions and at most 16 elements. Labels of
    participants and conditions, and the other columns, are kept exactly,
    spaces included, quoted or not: ``"A"`` and ``"A "`` are two
    participants in a file written by ``DataFrame.to_csv`` as in one written
    by `write_trials`. Column names, numbers, ``masked``, ``display`` and
    ``reported`` may have spaces around them.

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
    options = _read_options(columns, masked_words, unmasked_words, exposure_unit, refresh_rate)
    if isinstance(path, pd.DataFrame):
        if (columns, masked_words, unmasked_words, exposure_unit, refresh_rate) != (None, None, None, "ms", None):
            raise ValueError("The reader's options apply to a CSV file; trials in a DataFrame are given in the "
                             "model's columns.")
        return frame_of(_trials_of_frame(path, options))
    return frame_of(_qel.read_trials_csv(os.fsdecode(path), options))


def write_trials(trials: "TrialsLike", path: "str | os.PathLike") -> None:
    """Write trials to a CSV file that `read_trials` reads back as they are.

    Parameters
    ----------
    trials : pandas.DataFrame or str or path-like
        Trials as `read_trials` or `simulate` give them, with any extra
        columns; or a CSV file of trials.
    path : str or path-like
        The file written: whole or not at all (a temporary file beside it is
        renamed into place).

    Notes
    -----
    The columns are written as participant, condition (when there is one),
    exposure (the shortest decimal that reads back as the same number),
    masked (1 or 0), display, reported, then the extra columns; text is
    quoted where needed and never trimmed, so that writing what
    `read_trials` gives reproduces the file byte for byte.

    Raises
    ------
    ValueError
        (`qel.DataError`) For trials that the checks refuse or text that a
        line cannot hold; an empty path ("the file name is empty").
    OSError
        For a file that cannot be written (a missing folder, a full disk),
        naming the path; nothing is left behind.

    Examples
    --------
    >>> import os, tempfile
    >>> import qel
    >>> trials = qel.read_trials("examples/data/example_trials.csv")
    >>> path = os.path.join(tempfile.mkdtemp(), "copy.csv")
    >>> qel.write_trials(trials, path)
    >>> qel.read_trials(path).equals(trials)
    True
    """
    _qel.write_trials_csv(as_trials(trials), os.fspath(path))


def score_typed(shown: Sequence[str], targets: Sequence[str], typed: Sequence[str], *,
                target_code: Optional[str] = None) -> pd.DataFrame:
    """Score typed responses: the target positions reported, and what was dropped.

    Parameters
    ----------
    shown : sequence of str
        Per trial, the letters shown, one character per position ("." for an
        empty position).
    targets : sequence of str
        Per trial, which positions hold targets: a code of one character per
        position (``"RBRBRB"``) with `target_code` marking a target, or
        without `target_code` the target positions, 1-based, separated by
        spaces (``"1 3 5"``).
    typed : sequence of str
        Per trial, the letters typed; ``"-"`` and spaces are no letter. The
        letters a to z match in either case; every other letter matches only
        itself (``"ä"`` is not ``"Ä"``).
    target_code : str, optional
        The character of `targets` that marks a target.

    Returns
    -------
    pandas.DataFrame
        One row per trial: ``display`` (T, D or . per position) and
        ``reported`` (the target positions typed, "1 3") for `fit`, and
        the counts the model leaves out: ``intrusions`` (letters not shown),
        ``distractor_reports`` (distractors' letters) and ``repeats``
        (letters typed again).

    Notes
    -----
    A letter is one character: ``"ÄBCD"`` shows four positions, and Greek
    letters count one each. A combining mark typed apart from its letter
    (a decomposed ``"Ä"``, ``"A\\u0308"``) is refused; give letters in
    their composed form (``unicodedata.normalize("NFC", text)``).

    Raises
    ------
    ValueError
        (`qel.DataError`) For a letter whose position cannot be told (shown
        at two target positions, or at a target and a distractor), or a
        combining mark, naming the trial; ``target_code`` of more than one
        character.

    Examples
    --------
    >>> import qel
    >>> qel.score_typed(["KXBRMF"], ["RBRBRB"], ["kzxb"], target_code="R")
      display reported  intrusions  distractor_reports  repeats
    0  TDTDTD      1 3           1                   1        0
    """
    def texts(values, name):
        values = list(values)
        if not all(isinstance(v, str) for v in values):
            raise TypeError(f"{name} must be a sequence of strings, one per trial")
        return values
    if target_code is not None and not isinstance(target_code, str):
        raise TypeError("target_code must be one character")
    display, reported, intrusions, distractors, repeats = _qel.score_typed(
        texts(shown, "shown"), texts(targets, "targets"), target_code or "", texts(typed, "typed"))
    return pd.DataFrame({"display": display, "reported": reported, "intrusions": intrusions,
                         "distractor_reports": distractors, "repeats": repeats})


_CANONICAL_INTEGER = re.compile(r"^(0|-?[1-9][0-9]{0,17})$")


def _canonical_integer(label: str) -> bool:
    """A label that read_trials turns into an integer: "7", "-12", "0";
    never "007", "+7" or " 7"."""
    return bool(_CANONICAL_INTEGER.match(label))


def frame_of(trials: "_qel.Trials") -> pd.DataFrame:
    """The DataFrame of trials held by the extension; the condition column
    only when the trials have one, then the extra columns."""
    return pd.DataFrame(_qel.frame_columns(trials), copy=False)


def _text(value: Any, column: str) -> str:
    """One value of a mixed column as the CSV format writes it."""
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    if column == "reported" and not isinstance(value, str):
        if np.ndim(value) == 0:
            value = [value]
        return " ".join(_position(p) for p in value)
    if isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if isinstance(value, (float, np.floating)):
        value = float(value)
        return str(int(value)) if value.is_integer() and abs(value) < 1e16 else repr(value)
    return str(value)


def _position(p: Any) -> str:
    if isinstance(p, (float, np.floating)) and float(p).is_integer():
        return str(int(p))
    return str(p)


def _table_column(name: str, values: pd.Series) -> tuple:
    """A DataFrame column as the fitting library reads a table's column:
    numbers for booleans and floats, text for the others. An exposure that
    is a duration (timedelta64) is converted to ms."""
    kind = values.dtype.kind
    if kind == "m" and name.lower() == "exposure":
        durations = values.to_numpy(dtype="timedelta64[ns]")
        ms = durations.astype(np.int64) / 1e6
        ms[np.isnat(durations)] = np.nan
        return (name, None, ms)
    if kind in "fb":
        return (name, None, values.to_numpy(dtype=np.float64))
    if kind in "iu":
        return (name, values.to_numpy().astype(str).tolist(), None)
    objects = values.to_numpy(dtype=object)
    if pd.api.types.infer_dtype(objects, skipna=False) == "string":
        return (name, objects.tolist(), None)
    return (name, [_text(v, name.lower()) for v in objects], None)


_LOCATED = re.compile(r"^trials:(\d+):(\d+): (.*)$", re.S)


def _trials_of_frame(data: pd.DataFrame, options: "_qel.ReadOptions") -> "_qel.Trials":
    names = [str(c) for c in data.columns]
    table = [_table_column(name, data.iloc[:, i]) for i, name in enumerate(names)]
    try:
        return _qel.trials_from_columns(table, "trials", options)
    except _qel.DataError as error:
        located = _LOCATED.match(str(error))
        if not located:
            raise
        line, field, what = int(located.group(1)), int(located.group(2)), located.group(3)

        def row(line: int) -> str:
            return f"row {data.index[line - 2]!r}"

        if len(data) == 0 and names:
            raise _qel.DataError("trials: the DataFrame has no rows; it needs one row per trial") from None
        where = "trials" if line == 1 or line - 2 >= len(data) else f"trials {row(line)}"
        if 1 <= field <= len(names):
            where += f", column {names[field - 1]!r}"
        # A file's words for another trial, in the DataFrame's.
        what = re.sub(r"as on line (\d+)", lambda m: f"as on {row(int(m.group(1)))}", what)
        raise _qel.DataError(f"{where}: {what}") from None


def as_trials(data: TrialsLike) -> "_qel.Trials":
    """Trials for the fitting library from a DataFrame or a CSV file."""
    if isinstance(data, _qel.Trials):
        return data
    if isinstance(data, (str, os.PathLike)):
        return _qel.read_trials_csv(os.fspath(data))
    if not isinstance(data, pd.DataFrame):
        raise TypeError("trials must be a pandas DataFrame or the path of a CSV file")
    return _trials_of_frame(data, _qel.ReadOptions())
