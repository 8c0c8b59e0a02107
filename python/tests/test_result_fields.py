"""The fields of a fit as the native module shows them: each field the
library's list names for Python is an attribute, and a pickled fit gives
every one of them back."""
import math
import pathlib
import pickle

import numpy as np
import pytest

import qel
from qel import _qel

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data" / "example_trials.csv"


@pytest.fixture(scope="module")
def native_fit():
    return qel.fit(EXAMPLE)[0]._result


def _same(a, b):
    if isinstance(a, np.ndarray):
        return np.array_equal(a, b, equal_nan=True)
    if isinstance(a, float):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, (str, int, bool, list, tuple)) or a is None:
        return a == b
    # A set of parameters (or of each condition's): attribute by attribute.
    names = [n for n in dir(a) if not n.startswith("_") and not callable(getattr(a, n))]
    return bool(names) and all(_same(getattr(a, n), getattr(b, n)) for n in names)


def test_every_listed_field_is_an_attribute_and_survives_pickling(native_fit):
    fields = _qel.fit_result_fields()
    python = [p for _, _, p, _ in fields if p]
    assert {"log_likelihood", "is_free", "covariance", "model"} <= set(python)
    back = pickle.loads(pickle.dumps(native_fit))
    for name in python:
        assert hasattr(native_fit, name), name
        assert _same(getattr(native_fit, name), getattr(back, name)), name
