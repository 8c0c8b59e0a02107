"""The package's lists of parameter kinds are the library's table: a kind
added to the table but not to Parameters (its field, type hint, default and
docstring) or to the per-condition kinds fails here."""
import dataclasses
import typing

import numpy as np
import pytest

import qel
from qel import _fit

KINDS = _fit.PARAMETER_KINDS


def test_parameters_has_one_typed_field_per_kind():
    fields = {f.name: f for f in dataclasses.fields(qel.Parameters)}
    assert set(fields) == {k["kind"] for k in KINDS}
    hints = typing.get_type_hints(qel.Parameters)
    for k in KINDS:
        f = fields[k["kind"]]
        assert hints[k["kind"]] is (float if k["shape"] == "scalar" else np.ndarray), k["kind"]
        if k["required"]:
            assert f.default is dataclasses.MISSING, k["kind"]
        else:
            assert f.default == k["default"], k["kind"]
        assert f"\n    {k['kind']} : " in qel.Parameters.__doc__, k["kind"]


def test_per_condition_kinds_and_messages_follow_the_table():
    assert _fit.CONDITION_KINDS == tuple(k["kind"] for k in KINDS if k["per_condition"])
    assert all(kind in _fit.KINDS_RULE for kind in _fit.CONDITION_KINDS)


@pytest.mark.parametrize("kind", [k for k in KINDS if k["shape"] == "scalar" and k["sign"] != "any"],
                         ids=lambda k: k["kind"])
def test_every_signed_scalar_is_checked_by_its_rule(kind):
    p = qel.Parameters(C=40, w=[0.5, 0.5], capacity=[0.5, 0.5])
    setattr(p, kind["kind"], -1.0)
    with pytest.raises(ValueError, match=rf"parameters\.{kind['kind']} must not be negative"):
        _fit._check_parameters(p, 2)


def test_a_set_round_trips_through_the_library():
    p = qel.Parameters(C=40, w=[0.25, 0.75], capacity=[0.1, 0.2, 0.7], alpha=0.4, t0=-3, sigma=6, mu=25)
    q = qel.Parameters._of(p._library())
    for k in KINDS:
        np.testing.assert_array_equal(getattr(q, k["kind"]), getattr(p, k["kind"]))


def test_fit_takes_a_fixed_value_of_every_kind():
    import inspect
    signature = inspect.signature(qel.fit)
    for k in KINDS:
        assert signature.parameters[k["kind"]].default is None, k["kind"]
        assert f"\n    {k['kind']} : " in qel.fit.__doc__, k["kind"]
