"""The summary prints the fitting library's rows: estimates rounded to
their standard error's second significant digit and one note per
parameter, the same texts as the Octave and R summaries of the same saved
fits (P1: a free capacity, sigma fixed, mu not estimated; P2: the capacity
model mean)."""
import os
import re
import warnings

import pytest

import qel
from qel._figures import _rounded

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
CASES = os.path.join(ROOT, "tests", "fit", "data", "summary_cases.txt")

# (name, P1's estimate, standard error and note, P2's).
ROWS = [
    ("C", ("49.7", "4.5", ""), ("25.6", "2.0", "")),                       # free
    ("w1", ("0.267", "0.023", ""), ("0.151", "0.018", "")),
    ("pK0", ("0", "", "at bound"), ("0", "", "derived")),                  # at bound; of the mean
    ("pK4", ("0.41", "0.11", ""), ("0.70", "0.28", "derived")),
    ("sigma", ("0", "", "fixed"), ("0", "", "fixed")),                     # fixed
    ("mu", ("0", "", "not estimated"), ("0", "", "not estimated")),        # all trials masked
    ("meanK", ("3.33", "0.19", "derived"), ("4.30", "0.28", "")),          # derived; estimated
]


@pytest.fixture(scope="module")
def printed():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        fits = qel.load_fits(CASES)
        return [str(f.summary()) for f in fits]


@pytest.mark.parametrize("name, first, second", ROWS)
def test_each_row_reads_as_in_every_host(printed, name, first, second):
    for text, (estimate, se, note) in zip(printed, (first, second)):
        line = next(line for line in text.splitlines() if line.split() and line.split()[0] == name)
        cells = [c for c in re.split(r"\s{2,}", line.strip()) if c]
        # Name, estimate, the standard error where one is shown, the
        # interval where one is (a loaded fit's are on the fit's scale), the note.
        assert cells[:2] == [name, estimate], line
        if se:
            assert cells[2] == se, line
        assert (cells[-1] == note) if note else not re.search(r"[a-z]", " ".join(cells[1:])), line


def test_figures_round_alike():
    assert [_rounded(v, e) for v, e in [(0.5208, 0.0999), (4567.8, 123.4), (3.14159, float("nan"))]] == \
        ["0.52 ± 0.10", "4570 ± 120", "3.142"]
