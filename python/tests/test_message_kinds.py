"""The kinds of qel's refusals and warnings as Python classes: each the
library's kind with its identifier, invalid options refused before any
participant is fitted, a fit that fails on its own trials a failed fit
beside the others, and each kind of a fit's warning under its class."""
import pathlib
import warnings

import pandas as pd
import pytest

import qel
from qel import _kinds, _qel

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data" / "example_trials.csv"


@pytest.fixture(scope="module")
def trials():
    return qel.read_trials(EXAMPLE)


def test_the_classes_are_the_librarys_kinds():
    for name, identifier in _qel.warning_kinds():
        cls = _kinds.WARNING_CLASSES[name]
        assert issubclass(cls, qel.QelWarning) and issubclass(cls, UserWarning)
        # "not estimated" is a note of the fit, and warns under FitWarning.
        assert cls.identifier == identifier or name == "not_estimated"
    for name, identifier in _qel.error_kinds():
        assert _kinds.ERROR_CLASSES[name].identifier == identifier
    assert issubclass(qel.OptionTypeError, TypeError)
    assert all(issubclass(e, ValueError) for e in (qel.OptionValueError, qel.ModelError, qel.DataError))


@pytest.mark.parametrize("options, error", [
    (dict(kmax=-3), qel.OptionValueError),
    (dict(kmax="x"), qel.OptionTypeError),
    (dict(per_condition=3), qel.OptionTypeError),
    (dict(per_condition="K"), qel.OptionValueError),
    (dict(weight_groups=[1, 1, 2, 2], equal_weights=True), qel.ModelError),
    (dict(per_condition="C"), qel.ModelError),
])
def test_invalid_options_are_refused_before_any_participant_is_fitted(trials, options, error, capsys):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(error):
            qel.fit(trials, progress=True, **options)
    # A fit shows its progress; none ran.
    assert capsys.readouterr().err == ""


@pytest.mark.parametrize("options, blank, kind", [
    (dict(max_iterations=1), False, qel.NotConvergedWarning),
    (dict(min_trials_per_parameter=1000), False, qel.FewTrialsWarning),
    (dict(), True, qel.FitFailedWarning),
])
def test_each_kind_of_warning_comes_under_its_class(trials, options, blank, kind):
    data = trials
    if blank:
        other = trials[trials.participant == trials.participant.iloc[0]].copy()
        other["participant"] = "blank"
        other["display"] = other.display.str.replace("T", "D")
        other["reported"] = ""
        data = pd.concat([trials, other], ignore_index=True)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        fits = qel.fit(data, sigma=0, progress=False, **options)
    classes = [w.category for w in caught]
    assert kind in classes and all(issubclass(c, qel.FitWarning) for c in classes)
    if blank:
        assert [f.ok for f in fits][-1] is False and all(f.ok for f in fits[:-1])
    else:
        assert all(f.warning_kinds and len(f.warning_kinds) == len(f.warnings) for f in fits)
