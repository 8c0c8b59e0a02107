"""Experimental conditions from Python: the condition column of trials,
fits with parameters per condition and the rest shared, their layouts and
names, the mean capacity, and the log-likelihood, predictions, simulation
and figures under each condition's own parameters."""
import pickle
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import qel

ROOT = Path(__file__).resolve().parent.parent.parent
EXAMPLE = ROOT / "examples" / "data" / "example_trials.csv"

SHARED = dict(w=[0.3, 0.2, 0.3, 0.2], capacity=[0.0, 0.1, 0.3, 0.4, 0.2], alpha=0.6, t0=12.0, mu=20.0)
# A cue doubles the processing capacity; everything else stays.
TRUTH = {"cue": qel.Parameters(C=70.0, **SHARED), "none": qel.Parameters(C=35.0, **SHARED)}


@pytest.fixture(scope="module")
def trials():
    design = qel.read_trials(EXAMPLE)
    design = design[design.participant == "p01"]
    design = pd.concat([design.assign(condition=c) for c in TRUTH] * 5, ignore_index=True)
    return qel.simulate(design, TRUTH, seed=21)


@pytest.fixture(scope="module")
def fitted(trials):
    return qel.fit(trials, per_condition="C", sigma=0)[0]


# A per_condition of the wrong class, in the words of every host.
PER_CONDITION_RULE = ("Option per_condition must name parameters, one name or a list of names, each one of C, w, alpha, capacity, t0, sigma, mu.")


@pytest.mark.parametrize("options, error, message", [
    (dict(per_condition=5), TypeError, PER_CONDITION_RULE),
    (dict(per_condition=["C", 3]), TypeError, PER_CONDITION_RULE),
    (dict(per_condition={"C": 1}), TypeError, PER_CONDITION_RULE),
    (dict(per_condition="C", fixed_by_condition=[("cue", {"C": 40})]), TypeError,
     "fixed_by_condition must be a dict {condition: {parameter: value}}, each inner dict with any of "
     "C, w, alpha, capacity, t0, sigma, mu; got list"),
    (dict(per_condition="C", fixed_by_condition={"cue": 40}), TypeError,
     "fixed_by_condition['cue'] must be a dict of fixed values, for example {'C': 40}; got int"),
    (dict(per_condition="C", fixed_by_condition={"cue": {"K": 3}}), ValueError,
     "fixed_by_condition['cue'] has an unknown parameter 'K'; its parameters are C, w, alpha, capacity, t0, "
     "sigma, mu"),
    (dict(per_condition="C", fixed_by_condition={"cue": {"C": "40"}}), TypeError,
     "Option fixed_by_condition['cue']['C'] must be a finite real scalar."),
    (dict(per_condition="w", fixed_by_condition={"cue": {"w": [[0.25, 0.25], [0.25, 0.25]]}}), TypeError,
     "Option fixed_by_condition['cue']['w'] must be a real double vector."),
    (dict(per_condition="C", fixed_by_condition={"": {"C": 40}}), TypeError,
     "the labels of fixed_by_condition must be non-empty str or numbers, the labels of conditions; got ''"),
    (dict(per_condition="C", fixed_by_condition={1: {"C": 40}, "1": {"C": 30}}), ValueError,
     "fixed_by_condition gives condition '1' twice; give each condition once"),
])
def test_condition_options_are_checked_before_fitting(trials, options, error, message, recwarn):
    with pytest.raises(error) as raised:
        qel.fit(trials, **options)
    assert str(raised.value).startswith(message)
    assert not recwarn.list


@pytest.mark.parametrize("data, options, words", [
    ("conditions", dict(per_condition="beta"), ["beta"]),
    ("no conditions", dict(per_condition="C"), ["condition"]),
    ("one condition", dict(per_condition="C"), ["condition"]),
    ("conditions", dict(per_condition="C", fixed_by_condition={"elsewhere": {"C": 40}}), ["elsewhere"]),
])
def test_condition_options_the_library_refuses_are_raised_once(trials, data, options, words, recwarn):
    given = {"conditions": trials, "no conditions": trials.drop(columns="condition"),
             "one condition": trials.assign(condition="cue")}[data]
    with pytest.raises(ValueError) as raised:
        qel.fit(given, sigma=0, **options)
    for word in words:
        assert word in str(raised.value)
    assert not recwarn.list


def test_the_condition_column_reaches_the_trials(tmp_path, trials):
    path = tmp_path / "trials.csv"
    path.write_text("participant,condition,exposure,display,reported\n"
                    "a,cue,50,TTTT,1 2\na,none,50,TTTT,\n")
    read = qel.read_trials(path)
    assert list(read.columns) == ["participant", "condition", "exposure", "masked", "display", "reported"]
    assert read.condition.tolist() == ["cue", "none"]
    # Labels given as whole numbers are the same conditions as their text.
    numbered = trials.assign(condition=trials.condition.map({"cue": 1, "none": 2}))
    as_text = trials.assign(condition=trials.condition.map({"cue": "1", "none": "2"}))
    assert qel.log_likelihood(numbered, {1: TRUTH["cue"], 2: TRUTH["none"]}) == \
        qel.log_likelihood(as_text, {"1": TRUTH["cue"], "2": TRUTH["none"]})
    # The simulation keeps the design's conditions.
    again = qel.simulate(trials.drop(columns="reported"), TRUTH, seed=21)
    pd.testing.assert_frame_equal(again, trials)


def test_the_log_likelihood_counts_each_condition_under_its_own_parameters(trials, fitted):
    separate = sum(qel.log_likelihood(trials[trials.condition == c].drop(columns="condition"), p)
                   for c, p in TRUTH.items())
    assert qel.log_likelihood(trials, TRUTH) == pytest.approx(separate, rel=1e-12)
    assert qel.log_likelihood(trials, fitted) == pytest.approx(fitted.log_likelihood, rel=1e-10)
    result = qel.log_likelihood(trials, fitted, derivatives=True)
    assert result.gradient.index[:3].tolist() == ["C[cue]", "C[none]", "w1[cue]"]
    assert list(result.information.index) == list(result.gradient.index)
    # At the maximum the free per-condition C has no slope.
    scale = np.sqrt(np.diag(result.information.loc[["C[cue]", "C[none]"], ["C[cue]", "C[none]"]]))
    assert (np.abs(result.gradient[["C[cue]", "C[none]"]]) / scale < 1e-3).all()


def test_a_fit_with_C_per_condition_names_and_lays_out_its_values(trials, fitted):
    f = fitted
    assert f.ok and f.converged
    assert f.conditions == ["cue", "none"] and f.per_condition == ["C"]
    assert f.estimates.index.tolist() == ["C[cue]", "C[none]", "w1", "w2", "w3", "w4", "alpha", "pK0", "pK1",
                                          "pK2", "pK3", "pK4", "t0", "sigma", "mu"]
    assert list(f.standard_errors.index) == list(f.covariance.index) == list(f.estimates.index)
    assert f.by_condition.index.tolist() == ["cue", "none"] and f.by_condition.index.name == "condition"
    assert f.by_condition.columns.tolist() == ["C", "w1", "w2", "w3", "w4", "alpha", "pK0", "pK1", "pK2", "pK3",
                                               "pK4", "t0", "sigma", "mu", "meanK"]
    for c in f.conditions:
        assert f.by_condition.loc[c, "C"] == f.estimates[f"C[{c}]"] == f.condition_parameters[c].C
        assert f.by_condition_se.loc[c, "C"] == f.standard_errors[f"C[{c}]"]
        assert f.by_condition.loc[c, "t0"] == f.estimates["t0"]
    # The cue's C is recovered apart from the other's; the shared values once.
    z = (f.by_condition.C - pd.Series({c: p.C for c, p in TRUTH.items()})) / f.by_condition_se.C
    assert (z.abs() < 3.5).all(), z
    assert f.estimates["C[cue]"] - f.estimates["C[none]"] > 3 * np.hypot(*f.by_condition_se.C)
    # The mean capacity: one value, sum k P(K = k), with a standard error.
    assert f.mean_capacity.index.tolist() == f.mean_capacity_se.index.tolist() == ["meanK"]
    p = f.estimates[[f"pK{k}" for k in range(5)]].to_numpy()
    assert f.mean_capacity["meanK"] == pytest.approx(np.dot(np.arange(5), p), rel=1e-12)
    assert 0 < f.mean_capacity_se["meanK"] < 1
    table = f.table()
    assert table.index.tolist() == f.estimates.index.tolist() + ["meanK"]
    assert table.loc["meanK", "estimate"] == f.mean_capacity["meanK"] and table.loc["meanK", "free"]
    text = str(f.summary())
    for name in ("C[cue]", "C[none]", "meanK"):
        assert name in text


def test_a_capacity_per_condition_has_a_mean_per_condition(trials):
    f = qel.fit(trials, per_condition=["C", "capacity"], sigma=0, alpha=0.6, mu=20)[0]
    names = ["meanK[cue]", "meanK[none]"]
    assert f.mean_capacity.index.tolist() == names and f.table().index[-2:].tolist() == names
    for c in f.conditions:
        p = f.by_condition.loc[c, [f"pK{k}" for k in range(5)]].to_numpy()
        assert f.by_condition.loc[c, "meanK"] == f.mean_capacity[f"meanK[{c}]"] == \
            pytest.approx(np.dot(np.arange(5), p), rel=1e-12)
    results = qel.FitResults([f])
    assert {"C[cue]", "pK2[none]", "meanK[cue]", "meanK[none]_se"} <= set(results.table().columns)
    table = qel.compare_models({"capacity per condition": f})
    assert table.loc["capacity per condition", "meanK[none]"] == f.mean_capacity["meanK[none]"]


def test_predictions_follow_each_condition(trials, fitted):
    table = qel.predict(trials, fitted)
    assert table.columns[0] == "condition" and table.condition.unique().tolist() == ["cue", "none"]
    assert table.n.sum() == len(trials)
    for c in fitted.conditions:
        alone = qel.predict(trials[trials.condition == c].drop(columns="condition"), fitted.condition_parameters[c])
        mine = table[table.condition == c].reset_index(drop=True)
        np.testing.assert_allclose(mine.mean_score, alone.mean_score, rtol=1e-12)
        np.testing.assert_array_equal(mine.observed_mean, alone.observed_mean)
    assert "condition" not in qel.predict(trials.drop(columns="condition"), TRUTH["cue"]).columns
    # One set of parameters for trials with conditions holds in each.
    one = qel.predict(trials, TRUTH["cue"])
    assert one.condition.unique().tolist() == ["cue", "none"]


def test_a_fit_with_conditions_travels_between_processes(fitted):
    back = pickle.loads(pickle.dumps(fitted))
    assert str(back.summary()) == str(fitted.summary())
    pd.testing.assert_frame_equal(back.by_condition, fitted.by_condition, check_exact=True)
    pd.testing.assert_series_equal(back.mean_capacity_se, fitted.mean_capacity_se, check_exact=True)
    pd.testing.assert_frame_equal(back.trials, fitted.trials)


def test_figures_tell_the_conditions_apart(tmp_path, trials, fitted):
    path = tmp_path / "conditions.png"
    figure = qel.plot_fit(fitted, path)
    assert path.stat().st_size > 20000 and len(figure.axes) == 3
    score = figure.axes[0]
    cells = trials[["condition", "display", "masked"]].drop_duplicates()
    # A line and an observed series per condition, display and mask; the
    # conditions in their own line styles, each display type (layout and
    # mask) in its colour.
    assert len(score.containers) == len(cells)
    curves = [line for line in score.lines if len(line.get_xdata()) > 20]
    assert {line.get_linestyle() for line in curves} == {"-", "--"}
    assert len({line.get_color() for line in curves}) == len(trials[["display", "masked"]].drop_duplicates())
    accuracy = qel.position_accuracy(fitted)
    assert accuracy.index.names == ["condition", "position"]
    assert accuracy.loc["cue"].observed.between(0, 1).all()
    capacity = qel.fit(trials, per_condition=["C", "capacity"], sigma=0, alpha=0.6, mu=20)
    figure = qel.plot_fit(capacity, tmp_path / "capacity.png")
    titles = [ax.get_title() for ax in figure.axes[2:]]
    assert len(titles) == 2 and "cue" in titles[0] and "none" in titles[1]


def test_a_value_fixed_in_one_condition_holds_there_only(trials):
    f = qel.fit(trials, per_condition="C", sigma=0, fixed_by_condition={"cue": {"C": 70, "t0": None}})[0]
    assert f.estimates["C[cue]"] == 70 and not f.free["C[cue]"] and np.isnan(f.standard_errors["C[cue]"])
    assert f.free["C[none]"] and f.free["t0"] and f.by_condition.loc["cue", "C"] == 70


def test_a_condition_of_one_trial_is_flagged_as_uninformed():
    # The shipped experiment with one trial (exposure 10 ms, nothing
    # reported) in a condition of its own: its C runs to 0.
    shipped = qel.read_trials(ROOT / "examples" / "data" / "example_experiment.csv")
    one = shipped[shipped.participant == "P1"].assign(condition="base").reset_index(drop=True)
    one.loc[0, "condition"] = "lonely"
    with pytest.warns(qel.FitWarning, match=r"the data do not inform C\[lonely\]"):
        f = qel.fit(one, per_condition="C")[0]
    assert f.at_bound["C[lonely]"] and np.isnan(f.standard_errors["C[lonely]"])
    assert not f.at_bound["C[base]"] and f.standard_errors["C[base]"] > 0
    assert f.warnings == [
        "condition lonely has 1 trial for 1 free parameter of its own (C[lonely]): fewer than 10 trials per "
        "free parameter",
        "the data do not inform C[lonely]: it ran to 0 per second, its bound, where no element is encoded"]
    row = next(line for line in str(f.summary()).splitlines() if line.startswith("C[lonely]"))
    assert row.endswith("at bound")
    assert f"warning: {f.warnings[1]}" in str(f.summary())
