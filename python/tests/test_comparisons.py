"""Fits of several participants from Python: the comparisons over them
against the host front end's (qellrtest, qelcompare, qelgof with its
bootstrap and qelconfint, in comparison_reference.json, written by
make_comparison_reference.py); a fit given several participants' trials
uses its own participant's or says it has none; the collection of one
behaves as the collection of several; warnings, intervals, the summary and
the group table."""
import json
import re
import shutil
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import qel

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
EXPERIMENT = ROOT / "examples" / "data" / "example_experiment.csv"
REFERENCE = json.loads((HERE / "comparison_reference.json").read_text())


@pytest.fixture(scope="module")
def trials():
    return qel.read_trials(EXPERIMENT)


@pytest.fixture(scope="module")
def models(trials):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", qel.FitWarning)
        return {name: qel.fit(trials, progress=False, **options) for name, options in REFERENCE["models"].items()}


def assert_close(actual, expected, what):
    actual = [float(x) for x in actual]
    for a, b in zip(actual, expected):
        assert (b is None and np.isnan(a)) or a == pytest.approx(b, rel=1e-9, abs=1e-12), (what, actual, expected)


def test_the_comparisons_over_participants_are_octaves(models):
    test = qel.likelihood_ratio_test(models["onset"], models["free"])
    assert test.index.tolist() == [r["participant"] for r in REFERENCE["lrtest"]]
    for r in REFERENCE["lrtest"]:
        row = test.loc[r["participant"]]
        assert_close(row[["log_likelihood_restricted", "log_likelihood_full", "statistic", "df", "p_value",
                          "p_plain"]], r["values"], ("qellrtest", r["participant"]))
    table = qel.compare_models({name: models[name] for name in ("free", "onset", "equal")})
    assert [list(k) for k in table.index] == [[r["participant"], r["model"]] for r in REFERENCE["compare"]]
    for r in REFERENCE["compare"]:
        row = table.loc[(r["participant"], r["model"])]
        assert_close(row[["n_free", "log_likelihood", "aic", "delta_aic", "bic", "delta_bic", "aic_weight"]],
                     r["values"], ("qelcompare", r["participant"], r["model"]))
    for r in REFERENCE["intervals"]:           # qelconfint
        ci = models["free"][r["participant"]].conf_int(method="wald")
        assert ci.index.tolist() == r["names"]
        assert_close(ci.lower, r["lower"], ("qelconfint", r["participant"]))
        assert_close(ci.upper, r["upper"], ("qelconfint", r["participant"]))
    for r in REFERENCE["default_intervals"]:   # qelconfint with the trials, then meanK
        f = models["free"][r["participant"]]
        ci = f._intervals(0.95, "default")
        assert ci.index.tolist() == r["names"] and f.conf_int().attrs["method"] == "default"
        assert_close(ci.lower, r["lower"], ("qelconfint default", r["participant"]))
        assert_close(ci.upper, r["upper"], ("qelconfint default", r["participant"]))
    study = REFERENCE["study"]
    trials = qel.read_trials(ROOT / study["trials"])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", qel.FitWarning)
        by_condition = qel.fit(trials[trials.participant.isin(study["participants"])], progress=False,
                               **study["model"])
    for model, sets, seed in REFERENCE["bootstraps"] + [["by_condition", *study["bootstrap"]]]:
        fits = by_condition if model == "by_condition" else models[model]
        g = qel.goodness_of_fit(fits, bootstrap=sets, seed=seed)
        expected = [r for r in REFERENCE["gof"] if r["model"] == model]
        assert g.index.tolist() == [r["participant"] for r in expected]
        for r in expected:
            row = g.loc[r["participant"]]
            assert_close(row[["n_trials", "conditions", "g2", "df", "p_value"]], r["values"][:5], ("qelgof", model))
            # The bootstrap draws and refits as qelgof does: the same sets, the same p.
            assert (row.p_bootstrap, row.n_bootstrap) == tuple(r["values"][5:]), ("qelgof bootstrap", model)


def test_the_comparison_table_is_current():
    if not shutil.which("octave-cli") or not (ROOT / "toolbox" / "qelfit.mex").exists():
        pytest.skip("needs octave-cli and the toolbox built into toolbox/")
    import make_comparison_reference

    fresh = make_comparison_reference.dumps(make_comparison_reference.build(shutil.which("octave-cli")))
    assert fresh == (HERE / "comparison_reference.json").read_text(), \
        "the front end's comparisons changed: run make_comparison_reference.py"


# Every function that takes a fit, given the trials of every participant.
CALLS = {
    "predict": lambda data, f: qel.predict(data, f),
    "log_likelihood": lambda data, f: qel.log_likelihood(data, f),
    "simulate": lambda data, f: qel.simulate(data, f, seed=3),
    "goodness_of_fit": lambda data, f: qel.goodness_of_fit(f, data),
}


@pytest.mark.parametrize("name", CALLS)
def test_a_fit_takes_its_own_participants_trials_or_says_they_are_missing(name, trials, models):
    call, fit = CALLS[name], models["free"]["P2"]
    own = trials[trials.participant == "P2"]
    expected = call(own, fit)
    got = call(trials, fit)
    if isinstance(got, pd.DataFrame):
        pd.testing.assert_frame_equal(got.reset_index(drop=True), expected.reset_index(drop=True))
    else:
        assert got == expected
    # The trials it was fitted to, and not the others'.
    if name == "predict":
        assert got.n.sum() == fit.n_trials == 440
    if name == "log_likelihood":
        assert got == pytest.approx(fit.log_likelihood, rel=1e-12)
    if name == "simulate":
        assert (got.participant == "P2").all() and len(got) == 440
    others = trials[trials.participant != "P2"]
    at, where = ("fits", "trials") if name == "goodness_of_fit" else \
        ("parameters", "design" if name == "simulate" else "trials")
    with pytest.raises(ValueError) as raised:
        call(others, fit)
    assert str(raised.value) == f"{name}: {at} is the fit of participant P2, who has no trials in {where} " \
                                "(participants P1, P3)."


def test_a_fit_on_one_participants_trials_of_another_label_counts_them_all(trials, models):
    fit = models["free"]["P2"]
    p1 = trials[trials.participant == "P1"]
    assert qel.log_likelihood(p1, fit) == qel.log_likelihood(p1, fit.parameters)
    design = p1.drop(columns=["participant", "reported"])
    assert qel.predict(design, fit).mean_score.equals(qel.predict(design, fit.parameters).mean_score)


def test_several_fits_act_participant_by_participant(trials, models):
    fits = models["free"]
    values = qel.log_likelihood(trials, fits)
    assert values.index.tolist() == ["P1", "P2", "P3"]
    np.testing.assert_allclose(values, fits.llf, rtol=1e-12)
    assert qel.log_likelihood(None, fits).equals(values)
    table = qel.predict(trials, fits)
    assert table.columns[0] == "participant" and table.groupby("participant").n.sum().tolist() == [440] * 3
    pd.testing.assert_frame_equal(table, fits.predict())
    drawn = qel.simulate(trials, fits, seed=5)
    design = trials[trials.participant == "P1"].drop(columns=["participant", "reported"])
    for_each = qel.simulate(design, fits, seed=5)      # one design serves every fit
    for i, f in enumerate(fits):
        mine = drawn[drawn.participant == f.participant].reset_index(drop=True)
        pd.testing.assert_frame_equal(mine, qel.simulate(trials, f, seed=5 + i))
        theirs = for_each[for_each.participant == f.participant].reset_index(drop=True)
        assert theirs.drop(columns="participant").equals(
            qel.simulate(design, f, seed=5 + i).drop(columns="participant"))
    # Several fits on trials that lack one participant: refused, naming it.
    with pytest.raises(ValueError, match=r"^predict: parameters\[2\] is the fit of participant P3, who has no "
                                         r"trials in trials \(participants P1, P2\)\.$"):
        qel.predict(trials[trials.participant != "P3"], fits)


def test_the_collection_of_one_behaves_as_the_collection_of_several(trials, models):
    several = models["free"]
    one = qel.fit(trials[trials.participant == "P2"], progress=False)
    onset = qel.fit(trials[trials.participant == "P2"], sigma=0, progress=False)
    assert isinstance(one, qel.FitResults) and len(one) == 1 and one.participants == ["P2"]
    assert one["P2"] is one[0] and isinstance(one[:1], qel.FitResults)
    with pytest.raises(KeyError, match="no fit of participant 'P9'; the participants are P2"):
        one["P9"]
    pd.testing.assert_series_equal(one[0].params, several["P2"].params, check_exact=True)
    assert str(one.summary()) == str(several["P2"].summary())
    pd.testing.assert_frame_equal(one.table(), several.table().loc[["P2"]])
    test = qel.likelihood_ratio_test(onset, one)
    pd.testing.assert_frame_equal(test, qel.likelihood_ratio_test(models["onset"], several).loc[["P2"]])
    compared = qel.compare_models({"free": one, "onset": onset})
    pd.testing.assert_frame_equal(compared, qel.compare_models({"free": several, "onset": models["onset"]})
                                  .loc[["P2"]])
    pd.testing.assert_frame_equal(qel.goodness_of_fit(one), qel.goodness_of_fit(several).loc[["P2"]])
    for name in ("llf", "nobs", "aic", "bic", "status"):
        assert getattr(one, name).tolist() == [getattr(several["P2"], name)], name
    # A panel takes the collection of one; of several, it asks for one.
    assert qel.plot_capacity(one).get_title() == qel.plot_capacity(several["P2"]).get_title()
    with pytest.raises(ValueError, match="pick one"):
        qel.plot_capacity(several)


def test_a_failed_fit_has_its_state_and_every_field(trials):
    bad = pd.DataFrame({"participant": "y", "exposure": [0.0, 0.0], "masked": True, "display": "TTTTTT",
                        "reported": ["1", "2"]})
    with pytest.warns(qel.FitWarning, match=r"participant y: the fit failed: the fixed values \(t0, sigma\) give"):
        fits = qel.fit(pd.concat([trials[trials.participant == "P1"], bad]), t0=0, sigma=0, progress=False)
    failed = fits["y"]
    assert not failed.ok and failed.status == "failed" and failed.message.startswith("the fixed values (t0, sigma) give")
    assert failed.params.empty and failed.bse.empty and failed.cov_params().empty and np.isnan(failed.llf)
    assert fits.status.tolist() == ["converged", "failed"]
    table = fits.table()
    assert table.loc["y", "status"] == "failed" and table.loc["y", "message"] == failed.message
    assert table.loc["y", "n_trials"] == 2 and table.loc["y", ["C", "logL", "AIC"]].isna().all()
    assert np.isnan(qel.goodness_of_fit(fits).loc["y", "g2"])
    assert "Participant y: the fit failed: the fixed values (t0, sigma) give" in str(fits.summary())
    with pytest.raises(ValueError, match="the fit of participant y failed"):
        qel.predict(None, failed)


def test_warnings_come_once_per_call_and_can_be_silenced(trials):
    with pytest.warns(qel.FitWarning) as caught:
        fits = qel.fit(trials, max_iterations=2, progress=False)
    assert len(caught) == 1
    text = str(caught[0].message)
    assert text.startswith("qel.fit: 3 of 3 participants' fits need a look")
    for f in fits:
        assert not f.converged and f.warnings and f"participant {f.participant}: " + f.warnings[0] in text
    assert (fits.table().status == "not converged").all()
    few = trials[trials.participant == "P1"].iloc[:60]       # 60 trials, 16 free parameters
    with pytest.warns(qel.FitWarning, match="the fit needs a look") as caught:
        qel.fit(few, progress=False)
    assert [w.category for w in caught if "trials per free parameter" in str(w.message)] == [qel.FewTrialsWarning]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("ignore", qel.FitWarning)
        qel.fit(trials, max_iterations=2, progress=False)


def test_intervals_stay_inside_the_parameters_ranges(models):
    for f in models["free"]:
        ci = f.conf_int(method="wald")
        assert ci.index.tolist() == f.params.index.tolist() and ci.attrs["level"] == 0.95
        inside = f.free & ~f.at_bound
        assert ci[inside].notna().all().all() and ci[~inside].isna().all().all()
        est = f.params[inside]
        assert (ci.lower[inside] < est).all() and (est < ci.upper[inside]).all()
        unit = [n for n in est.index if re.fullmatch(r"w\d+|pK\d+", n)]
        assert (ci.loc[unit, "lower"] > 0).all() and (ci.loc[unit, "upper"] < 1).all()
        positive = [n for n in ("C", "alpha", "sigma", "mu") if inside[n]]
        assert (ci.loc[positive, "lower"] > 0).all()
        narrow = f.conf_int(alpha=0.5, method="wald")
        assert (narrow.lower[inside] > ci.lower[inside]).all() and (narrow.upper[inside] < ci.upper[inside]).all()
    with pytest.raises(ValueError, match="method must be 'default', 'wald' or 'profile'"):
        f.conf_int(method="bootstrap")
    with pytest.raises(ValueError, match="alpha must be a number between 0 and 1"):
        f.conf_int(alpha=5)


def test_default_intervals_profile_the_onset_and_give_estimates_at_0_one_side(models):
    f = models["free"]["P1"]
    ci, wald = f.conf_int(), f.conf_int(method="wald")
    assert ci.attrs["method"] == "default" and wald.attrs["method"] == "wald-transformed"
    free = f.free & (f.params.index != "mu")
    assert ci[f.free].notna().all().all() and ci[~f.free].isna().all().all()
    zero = f.at_bound & f.free
    assert zero.any() and (ci.lower[zero] == 0).all() and (ci.upper[zero] > 0).all()
    for name in ("w1", "alpha"):
        if not f.at_bound[name] and wald.lower[name] > 0.01:
            assert tuple(ci.loc[name]) == tuple(wald.loc[name])
    assert (ci.lower[free] <= f.params[free]).all() and (f.params[free] <= ci.upper[free]).all()
    assert f.conf_int() is not ci and f.conf_int().equals(ci)       # kept, not recomputed
    text = str(f.summary())
    assert any(line.startswith("meanK") and "[" in line for line in text.splitlines())


def test_profile_intervals_hold_the_likelihood_cut(trials):
    own = trials[trials.participant == "P3"]
    f = qel.fit(own, equal_weights=True, sigma=0, alpha=1, mu=0, progress=False)[0]
    ci = f.conf_int(method="profile")
    assert ci.attrs["method"] == "profile"
    for name in ("C", "t0"):
        low, high = ci.loc[name]
        assert low < f.params[name] < high
        for bound in (low, high):
            held = qel.fit(own, equal_weights=True, sigma=0, alpha=1, mu=0, progress=False,
                           **{name: bound})[0]
            assert 2 * (f.llf - held.llf) == pytest.approx(3.841459, abs=0.05), (name, bound)


def test_the_summary_rounds_each_estimate_to_its_standard_error(models):
    f = models["free"]["P1"]
    text = str(f.summary())
    assert text.startswith("Participant P1: 440 trials, 16 free parameters, converged after")
    rows = {line.split()[0]: line.split() for line in text.splitlines()[3:] if line.strip()}
    for name in f.params.index:
        if f.free[name] and not f.at_bound[name]:
            estimate, se = rows[name][1], rows[name][2]
            digits = se.replace(".", "").lstrip("0")
            assert len(digits) == 2 or se.endswith("0") and len(digits.rstrip("0")) <= 2, (name, se)
            decimals = lambda s: len(s.split(".")[1]) if "." in s else 0
            assert decimals(estimate) == decimals(se), (name, estimate, se)
            assert float(estimate) == pytest.approx(f.params[name], abs=10.0 ** -decimals(se))
    assert rows["pK0"][-2:] == ["at", "bound"] and rows["meanK"][-1] == "derived"
    html = f._repr_html_()
    assert html.count("<tr>") == len(f.params) + 2 and "<table>" in html and "95% interval" in html
    assert models["free"]._repr_html_().count("<table>") == 3


@pytest.mark.parametrize("options, p", [(dict(weight_groups=[1, 1, 1, 2, 2, 2]), 0.4), (dict(capacity_model="one"), 0.2),
                                        (dict(capacity_model="mean"), 0.2),
                                        (dict(equal_weights=True, sigma=0, alpha=1), None)])
def test_the_bootstrap_refits_the_model_fitted(options, p, trials):
    own = trials[trials.participant == "P1"]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", qel.FitWarning)
        f = qel.fit(own, progress=False, **options)
    g = f[0].goodness_of_fit(bootstrap=4, seed=2)
    # Refits of the model fitted (one K, a mean capacity, weight groups)
    # converge, as the model's own fits do; qelgof gives the same p
    # (tests/octave/test_gof_models.m).
    assert g.n_bootstrap >= 3 and 0 < g.p_bootstrap <= 1
    if p is not None:
        assert g.n_bootstrap == 4 and g.p_bootstrap == pytest.approx(p, abs=1e-12)


@pytest.mark.parametrize("arguments, error, message", [
    (dict(bootstrap=-1), ValueError, "bootstrap must be a whole number of simulated data sets; got -1"),
    (dict(bootstrap=2.5), ValueError, "bootstrap must be a whole number of simulated data sets; got 2.5"),
    (dict(bootstrap="9"), TypeError, "bootstrap must be a whole number of simulated data sets; got '9'"),
    (dict(seed=-3), ValueError, "seed must be a whole number >= 0; got -3"),
    (dict(trials="short"), ValueError, "goodness_of_fit: the fit of participant P1 has 440 trials, the trials "
                                       "hold 430 of them"),
])
def test_bad_goodness_of_fit_arguments_are_refused(arguments, error, message, trials, models):
    if arguments.get("trials") == "short":
        arguments = dict(trials=trials[trials.participant == "P1"].iloc[10:])
    with pytest.raises(error) as raised:
        qel.goodness_of_fit(models["free"][:1], **arguments)
    assert str(raised.value) == message
