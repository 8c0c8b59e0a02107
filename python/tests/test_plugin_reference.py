"""The five functions against the Octave plug-ins: the same numbers, within
the last unit, and the same messages, on the table in plugin_reference.json
(written by make_plugin_reference.py from the built plug-ins)."""
import json
import shutil
from pathlib import Path

import numpy as np
import pytest

import qel

HERE = Path(__file__).resolve().parent
TABLE = json.loads((HERE / "plugin_reference.json").read_text())

FUNCTIONS = {
    "qelcorepenc": qel.encoding_probability,
    "qelcorepwho": qel.whole_report_probability,
    "qelcoreppar": qel.partial_report_probability,
    "qelcorexrddist": qel.distractor_sets_probability,
    "qelcorexrdpenc": qel.distractor_encoding_probability,
}
PROBABILITIES = ("qelcorepenc", "qelcorepwho", "qelcoreppar")


def decode(value):
    if isinstance(value, dict):
        return complex(*value["complex"])
    if isinstance(value, list):
        return [decode(v) for v in value]
    return value


def arguments(case):
    return {name: decode(value) for name, value in case["args"].items()}


def case_id(case):
    args = case["args"]
    lists = " ".join(f"{k}={args[k]}" for k in ("x", "R", "T", "D", "nDenc", "xd") if k in args)
    return f"{case['plugin']} n={len(args['v'])} {lists} sigma={args['sigma_t0']}"


def assert_last_unit(actual, expected, what):
    actual = np.asarray(actual, dtype=float)
    expected = np.asarray(expected, dtype=float).reshape(actual.shape)
    same = (actual == expected) | (np.isnan(actual) & np.isnan(expected))
    ulp = np.spacing(np.maximum(np.abs(actual), np.abs(expected)))
    near = np.abs(actual - expected) <= ulp
    assert np.all(same | near), f"{what}: {actual[~(same | near)]} against {expected[~(same | near)]}"


def full_hessian(column_major, n):
    """The plug-in's upper triangle, completed to the symmetric matrix."""
    H = np.asarray(column_major).reshape(n, n, order="F")
    return np.triu(H) + np.triu(H, 1).T


@pytest.mark.parametrize("case", TABLE["good"], ids=case_id)
def test_numbers_are_the_plugins(case):
    f = FUNCTIONS[case["plugin"]]
    args = arguments(case)
    taus = np.array(case["taus"])
    n = len(args["v"])

    p = f(taus, **args)
    assert_last_unit(p, [outs[0] for outs in case["outputs"]["1"]], "probability alone")
    # One call over every duration gives what one call per duration gives.
    for t, tau in enumerate(taus):
        single = f(float(tau), **args)
        assert isinstance(single, float) and (single == p[t] or np.isnan(single) and np.isnan(p[t]))

    if case["plugin"] in PROBABILITIES:
        r = f(taus, **args, derivatives=True)
        for t, (P, G, H, g_t0, h_vt0, h_t0t0) in enumerate(case["outputs"]["all"]):
            assert_last_unit(r.probability[t], P, "probability")
            assert_last_unit(r.gradient[t], G, "gradient")
            assert_last_unit(r.hessian[t], full_hessian(H, n), "Hessian")
            assert_last_unit(r.gradient_t0[t], g_t0, "onset derivative")
            assert_last_unit(r.hessian_v_t0[t], h_vt0, "rate x onset derivatives")
            assert_last_unit(r.hessian_t0_t0[t], h_t0t0, "second onset derivative")
    else:
        r = f(taus, **args, terms=True)
        for t, (P, notfull, full) in enumerate(case["outputs"]["all"]):
            assert_last_unit(r.probability[t], P, "probability")
            assert_last_unit(r.notfull[t], notfull, "store not filled")
            assert_last_unit(r.full[t], full, "store filled")


@pytest.mark.parametrize("case", TABLE["bad"],
                         ids=lambda c: f"{c['plugin']}: {c['message']} ({c['exception']})")
def test_messages_are_the_plugins(case):
    f = FUNCTIONS[case["plugin"]]
    if case["message"] is None:
        # Accepted by the plug-in: the same probability here.
        assert_last_unit(f(**arguments(case)), case["p"], "probability")
        return
    expected = {"ValueError": ValueError, "TypeError": TypeError}[case["exception"]]
    with pytest.raises((ValueError, TypeError)) as raised:
        f(**arguments(case))
    assert type(raised.value) is expected
    if case["message"].startswith("libqel"):
        # The plug-in's words for its core's refusal; Python says what is wrong.
        assert str(raised.value).split(" ", 1)[0] in ("R", "T", "D", "nDenc", "xd"), str(raised.value)
    else:
        assert str(raised.value) == case["message"]


def test_the_table_is_current():
    """The table again, from the plug-ins as built now."""
    toolbox = HERE.parent.parent / "toolbox"
    if not shutil.which("octave-cli") or not list(toolbox.glob("qelcore*.mex")):
        pytest.skip("needs octave-cli and the plug-ins built into toolbox/")
    import make_plugin_reference

    fresh = make_plugin_reference.dumps(make_plugin_reference.build(shutil.which("octave-cli")))
    assert fresh == (HERE / "plugin_reference.json").read_text(), \
        "the plug-ins' numbers or messages changed: run make_plugin_reference.py"
