"""Bad input, as a careful user gives it, meets only the documented
exceptions (DataError, a ValueError; TypeError; OSError), each message
saying what is wrong and where: the file and line or the row and column.
Labels that differ only in spaces or last digits stay apart."""
import math
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import qel

HEADER = b"participant,exposure,display,reported\n"
NOT_UTF8 = ("is not UTF-8 text; save the file as UTF-8 (it may be Latin-1 or Windows-1252 text)")
SPANS = ("the quoted field has no closing quote on its line; a quoted field may not span lines (remove the line "
         "break inside the quotes)")
POSITIONS = "each position is T (target), D (distractor) or . (empty)"


def frame(**changes):
    base = pd.DataFrame({"participant": ["a", "a", "a"], "exposure": [10.0, 20.0, 30.0],
                         "display": ["TT", "TT", "TT"], "reported": ["1", "", "1 2"]}, index=[10, 11, 12])
    for column, (row, value) in changes.items():
        base[column] = base[column].astype(object)
        base.at[row, column] = value
    return base


# (what is read: bytes of a file or a DataFrame, the message after the file's path)
FILE_CASES = [
    (HEADER + b"J\xf6rg,10,TT,1\n", ":2:1: byte 0xF6 at byte 2 of the line " + NOT_UTF8),
    (HEADER + b"a,10,T\xd0\xa2,1\n",
     ":2:3: display \"T\u0422\" has '\u0422' (U+0422, not ASCII) at position 2; " + POSITIONS),
    (HEADER + b"a,10,\xce\xa4T,2\n",
     ":2:3: display \"\u03a4T\" has '\u03a4' (U+03A4, not ASCII) at position 1; " + POSITIONS),
    (HEADER + b"\"a\nb\",10,TT,1\n", ":2:1: " + SPANS),
    (b"participant,exposure,display,reported\ra,10,TT,1\r",
     ":1:1: the lines end in CR alone (old Mac line ends); save the file with LF or CRLF line ends"),
    ("exposure,display,reported\n10,TT,1\n".encode("utf-16-le"),
     ":1:1: NUL bytes at byte 2 of the line: the file is not UTF-8 text (UTF-16 without a byte order mark?); "
     "save it as UTF-8 text"),
    (b"\xef\xbb\xbf\xef\xbb\xbf" + HEADER + b"a,10,TT,1\n",
     ":1:1: the file starts with two byte order marks (U+FEFF); remove the second"),
    (HEADER + b"a\x00b,10,TT,1\n", ":2:1: a NUL byte (\\x00) at byte 2 of the line; fields are text without NUL bytes"),
    (HEADER + b"a,10," + b"T" * 17 + b",1\n",
     ":2:3: display \"" + "T" * 17 + "\" shows 17 elements; at most 16 are supported"),
    (HEADER + b"a,10,T" + b"." * 30 + b"T,1\n", ":2:3: display has 32 positions; at most 31 are supported"),
]


@pytest.mark.parametrize("content, message", FILE_CASES)
def test_bad_files_are_refused_naming_the_file_line_and_field(tmp_path, content, message):
    path = tmp_path / "trials.csv"
    path.write_bytes(content)
    for read in (qel.read_trials, qel.fit):
        with pytest.raises(qel.DataError) as raised:
            read(path)
        assert str(raised.value) == str(path) + message


@pytest.mark.parametrize("given, message", [
    (frame().iloc[:0], "trials: the DataFrame has no rows; it needs one row per trial"),
    (frame(exposure=(11, math.nan)), "trials row 11, column 'exposure': exposure is empty"),
    (frame(display=(12, "T")),
     "trials row 12, column 'display': display \"T\" has 1 positions; the other trials have 2, as on row 10"),
    (frame(display=(11, "\u0422T")),
     "trials row 11, column 'display': display \"\u0422T\" has '\u0422' (U+0422, not ASCII) at position 1; "
     + POSITIONS),
    (frame(participant=(12, "a\x00b")),
     "trials row 12, column 'participant': participant \"a\\x00b\" holds a NUL byte (\\x00); labels are text "
     "without NUL bytes"),
])
def test_bad_dataframes_are_refused_naming_the_row_and_column(given, message):
    with pytest.raises(qel.DataError) as raised:
        qel.read_trials(given)
    assert str(raised.value) == message


def test_paths_that_are_no_file_of_trials_are_refused_before_reading(tmp_path):
    for path, message in [("", "the path of the file of trials is empty"),
                          (str(tmp_path), f"{tmp_path}: is a folder, not a file of trials"),
                          ("/dev/zero", "/dev/zero:1:1: the file holds NUL bytes, not text; a file of trials is "
                                        "UTF-8 text")]:
        with pytest.raises(qel.DataError) as raised:
            qel.read_trials(path)
        assert str(raised.value) == message


def test_the_cores_refusals_say_what_is_wrong():
    v = [0.03, 0.05, 0.02, 0.04]
    K = [0.05, 0.15, 0.35, 0.6, 0.8]
    with pytest.raises(ValueError) as raised:
        qel.partial_report_probability(60, v, K, [0, 1, 2], [0, 1], [2, 3], 0)
    assert str(raised.value) == ("R lists 3 reported elements but T only 2 targets; the reported elements are "
                                 "among the targets.")


def test_fixed_values_that_forbid_an_outcome_are_blamed():
    trials = frame()
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        f = qel.fit(trials, capacity=[1, 0, 0])
    assert not f.ok
    assert f.message.startswith("the fixed values (capacity) give an observed outcome no probability (")


def test_labels_that_print_alike_stay_apart():
    spaced = pd.concat([frame(), frame().assign(participant="a ")], ignore_index=True)
    assert qel.read_trials(spaced).participant.unique().tolist() == ["a", "a "]
    fits = qel.fit(spaced, sigma=0, progress=False)
    assert [f.participant for f in fits] == ["a", "a "]
    near = pd.concat([frame().assign(participant=0.1), frame().assign(participant=0.1000000000000001)])
    assert qel.read_trials(near).participant.unique().tolist() == ["0.1", "0.1000000000000001"]
    conditions = frame().assign(condition=["c", "c ", "c"])
    assert qel.read_trials(conditions).condition.unique().tolist() == ["c", "c "]
