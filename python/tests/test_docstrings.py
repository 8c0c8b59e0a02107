"""Every example in the package's docstrings runs as written, from the
repository root (the examples read the shipped example trials)."""
import doctest
import os
from pathlib import Path

import matplotlib
import pytest

import qel._figures
import qel._fit
import qel._probabilities
import qel._study
import qel._trials

matplotlib.use("Agg")
ROOT = Path(__file__).resolve().parent.parent.parent
MODULES = [qel._probabilities, qel._trials, qel._fit, qel._figures, qel._study]


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
def test_examples_run_as_written(module, monkeypatch):
    monkeypatch.chdir(ROOT)
    result = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted > 0 and result.failed == 0
