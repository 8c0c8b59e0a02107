"""Fits, the log-likelihood, predictions, simulation and figures from Python:
the host front end's estimates on the shipped example, the log-likelihood
against the plug-in probabilities, participants in parallel, trials from
DataFrames, recovery of known parameters."""
import json
import shutil
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import qel

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
EXAMPLE = ROOT / "examples" / "data" / "example_trials.csv"
REFERENCE = json.loads((HERE / "fit_reference.json").read_text())

TRUE = qel.Parameters(C=45.0, w=[0.4, 0.2, 0.25, 0.15], capacity=[0.05, 0.15, 0.45, 0.25, 0.1],
                      alpha=0.5, t0=12.0, sigma=6.0, mu=25.0)


def same_number(a, b):
    if b is None:
        return np.isnan(a)
    return a == b or abs(a - b) <= 1e-12 * max(abs(a), abs(b))


@pytest.mark.parametrize("reference", REFERENCE["fits"], ids=lambda r: json.dumps(r["options"]))
def test_fits_are_the_host_front_ends(reference):
    fits = qel.fit(EXAMPLE, **reference["options"])
    assert [f.participant for f in fits] == [r["participant"] for r in reference["participants"]]
    for f, r in zip(fits, reference["participants"]):
        assert f.ok == r["ok"] and f.converged == r["converged"]
        assert f.iterations == r["iterations"] and f.n_free == r["n_free"]
        assert list(f.estimates.index) == r["names"]
        for name, a, b in zip(r["names"], f.estimates, r["estimate"]):
            assert same_number(a, b), (name, a, b)
        for name, a, b in zip(r["names"], f.standard_errors, r["standard_error"]):
            assert same_number(a, b), (name, a, b)
        for a, b in ((f.log_likelihood, r["log_likelihood"]), (f.aic, r["aic"]), (f.bic, r["bic"])):
            assert same_number(a, b)
        # The capacities evaluated: up to the largest with probability.
        held = [int(n[2:].split("[")[0]) for n, e in zip(r["names"], r["estimate"]) if n.startswith("pK") and e]
        assert f.capacity_evaluated == (max(held) if r["ok"] else -1)


def test_the_fit_table_is_current():
    if not shutil.which("octave-cli") or not (ROOT / "toolbox" / "qelfit.mex").exists():
        pytest.skip("needs octave-cli and qelfit built into toolbox/")
    import make_fit_reference

    fresh = make_fit_reference.dumps(make_fit_reference.build(shutil.which("octave-cli")))
    assert fresh == (HERE / "fit_reference.json").read_text(), "qelfit changed: run make_fit_reference.py"


def plugin_log_likelihood(trials, p):
    """The sum over trials of the log partial-report probability from the
    plug-in function, with the rates of the model built here."""
    K = np.cumsum(p.capacity)
    total = 0.0
    for t in trials.itertuples():
        occupied = [x for x, c in enumerate(t.display) if c != "."]
        a = np.array([1.0 if t.display[x] == "T" else p.alpha for x in occupied])
        w = np.array([p.w[x] for x in occupied])
        v = p.C / 1000 * a * w / np.sum(a * w)
        targets = [i for i, x in enumerate(occupied) if t.display[x] == "T"]
        distractors = [i for i, x in enumerate(occupied) if t.display[x] == "D"]
        reported = [occupied.index(int(s) - 1) for s in t.reported.split()]
        tau = t.exposure + (0.0 if t.masked else p.mu) - p.t0
        padded = np.concatenate([K, np.ones(len(occupied) + 2)])
        total += np.log(qel.partial_report_probability(tau, v, padded, reported, targets, distractors, p.sigma))
    return total


@pytest.mark.parametrize("sigma", [0.0, 6.0])
def test_log_likelihood_is_the_sum_of_plugin_log_probabilities(sigma):
    trials = qel.read_trials(EXAMPLE)
    p = qel.Parameters(**{**TRUE.__dict__, "sigma": sigma})
    expected = plugin_log_likelihood(trials, p)
    assert qel.log_likelihood(trials, p) == pytest.approx(expected, rel=1e-12)
    result = qel.log_likelihood(trials, p, derivatives=True)
    assert result.value == pytest.approx(expected, rel=1e-12)
    assert list(result.gradient.index) == list(result.information.index)
    np.testing.assert_allclose(result.information, result.information.T, rtol=1e-12)


def test_participants_in_parallel_give_the_serial_fits():
    trials = qel.read_trials(EXAMPLE)
    parallel = qel.fit(trials, threads=4)
    serial = qel.fit(trials, threads=1)
    alone = qel.fit(trials[trials.participant == "p02"])[0]
    for a, b in zip(parallel, serial):
        pd.testing.assert_series_equal(a.estimates, b.estimates, check_exact=True)
        pd.testing.assert_frame_equal(a.covariance, b.covariance, check_exact=True)
    pd.testing.assert_series_equal(alone.estimates, parallel[1].estimates, check_exact=True)


def test_trials_from_a_dataframe_are_the_file_trials():
    trials = qel.read_trials(EXAMPLE)
    assert list(trials.columns) == ["participant", "exposure", "masked", "display", "reported"]
    as_lists = trials.assign(reported=[[int(s) for s in r.split()] for r in trials.reported],
                             masked=trials.masked.astype(int), extra_column=1.0)
    for data in (trials, as_lists):
        fits = qel.fit(data)
        reference = qel.fit(EXAMPLE)
        for a, b in zip(fits, reference):
            pd.testing.assert_series_equal(a.estimates, b.estimates, check_exact=True)


@pytest.mark.parametrize("change, message", [
    (dict(row=3, column="display", value="TTX"),
     "trials row 3, column 'display': display \"TTX\" has 'X' at position 3; "
     "each position is T (target), D (distractor) or . (empty)"),
    (dict(row=5, column="reported", value="2 2"), "trials row 5, column 'reported': reported \"2 2\": position 2 is listed twice"),
    (dict(row=0, column="exposure", value=-5.0), "trials row 0, column 'exposure': "),
    (dict(row=7, column="reported", value=[9]), "trials row 7, column 'reported': reported \"9\": position 9 is outside"),
])
def test_bad_dataframes_are_refused_naming_row_and_column(change, message):
    trials = qel.read_trials(EXAMPLE)
    trials[change["column"]] = trials[change["column"]].astype(object)
    trials.at[change["row"], change["column"]] = change["value"]
    with pytest.raises(qel.DataError) as raised:
        qel.fit(trials)
    assert str(raised.value).startswith(message)
    assert isinstance(raised.value, ValueError)


def test_a_missing_column_and_a_bad_file_are_named():
    with pytest.raises(qel.DataError, match="display"):
        qel.fit(qel.read_trials(EXAMPLE).drop(columns="display"))
    with pytest.raises(qel.DataError, match="no_such_file.csv"):
        qel.read_trials(ROOT / "no_such_file.csv")
    with pytest.raises(TypeError):
        qel.fit([1, 2, 3])


@pytest.mark.parametrize("options, message", [
    (dict(C=-1), "Option C must be positive."),
    (dict(w=[1, 2]), "Option w has 2 entries; it needs 4, one weight per position."),
    (dict(w=[0.25] * 4, equal_weights=True), "Options w and equal_weights both fix the weights; give one of them."),
    (dict(kmax=9), "Option kmax must be a whole number from 0 to 4."),
    (dict(starts=0), "Option starts must be a whole number from 1 to 1000."),
])
def test_invalid_options_are_refused_once(options, message, recwarn):
    with pytest.raises(ValueError) as raised:
        qel.fit(EXAMPLE, **options)
    assert str(raised.value) == message
    assert not recwarn.list


def test_fixed_parameters_hold_their_values():
    f = qel.fit(EXAMPLE, w=[0.25] * 4, kmax=3, t0=5.0)[0]
    assert f.estimates[["w1", "w2", "w3", "w4"]].tolist() == [0.25] * 4 and f.estimates["t0"] == 5.0
    assert not f.free[["w1", "t0"]].any() and f.standard_errors[["w1", "t0"]].isna().all()
    assert list(f.estimates.index)[-5:] == ["pK2", "pK3", "t0", "sigma", "mu"]


def test_predictions_add_up_and_carry_the_observed_values():
    trials = qel.read_trials(EXAMPLE)
    table = qel.predict(trials, TRUE)
    for row in table.itertuples():
        assert row.score.sum() == pytest.approx(1, abs=1e-12)
        assert row.mean_score == pytest.approx(np.dot(np.arange(len(row.score)), row.score), abs=1e-12)
    assert table.n.sum() == len(trials)
    design = qel.predict(trials.drop(columns="reported"), TRUE)
    assert (design.n == 0).all() and design.observed_mean.isna().all()
    for a, b in zip(design.score, table.score):
        np.testing.assert_array_equal(a, b)


def test_simulated_trials_are_recovered():
    design = qel.read_trials(EXAMPLE)
    design = pd.concat([design[design.participant == "p01"]] * 15, ignore_index=True)
    simulated = qel.simulate(design, TRUE, seed=11)
    assert simulated.equals(qel.simulate(design, TRUE, seed=11))
    assert not simulated.reported.equals(qel.simulate(design, TRUE, seed=12).reported)
    assert simulated.equals(qel.simulate(design.drop(columns="reported"), TRUE, seed=11))
    f = qel.fit(simulated)[0]
    assert f.ok and f.converged
    truth = pd.Series([TRUE.C, TRUE.alpha, TRUE.t0, TRUE.mu], index=["C", "alpha", "t0", "mu"])
    z = (f.estimates[truth.index] - truth) / f.standard_errors[truth.index]
    assert (z.abs() < 3.5).all(), z


def test_nested_models_are_compared():
    trials = qel.read_trials(EXAMPLE)
    trials = trials[trials.participant == "p01"]
    free = qel.fit(trials, sigma=0)[0]
    equal = qel.fit(trials, sigma=0, equal_weights=True)[0]
    test = qel.likelihood_ratio_test(equal, free)
    assert test.statistic == pytest.approx(2 * (free.log_likelihood - equal.log_likelihood))
    assert test.df == free.n_free - equal.n_free == 3
    assert 0 <= test.p_value <= 1
    with pytest.raises(ValueError):
        qel.likelihood_ratio_test(free, equal)
    table = qel.compare_models({"equal weights": equal, "free weights": free})
    assert list(table.index) == ["equal weights", "free weights"]
    assert table.aic.tolist() == [equal.aic, free.aic] and table.bic.tolist() == [equal.bic, free.bic]
    assert "equal weights" in table.attrs["table"]
    g = free.goodness_of_fit()
    assert g.g2 >= 0 and g.df > 0


def test_nested_models_are_compared_over_participants():
    from scipy.stats import chi2

    trials = qel.read_trials(EXAMPLE)
    free = qel.fit(trials, sigma=0)
    equal = qel.fit(trials, sigma=0, equal_weights=True)
    test = qel.likelihood_ratio_test(equal, free)
    assert list(test.index) == [f.participant for f in free] + ["all"]
    for f, e in zip(free, equal):
        row = test.loc[f.participant]
        assert row.statistic == pytest.approx(2 * (f.log_likelihood - e.log_likelihood))
    total = test.loc["all"]
    assert total.statistic == pytest.approx(test.statistic.iloc[:-1].sum())
    assert total.df == test.df.iloc[:-1].sum()
    assert total.p_value == pytest.approx(chi2.sf(total.statistic, total.df), rel=1e-10)
    with pytest.raises(ValueError, match="the same participants"):
        qel.likelihood_ratio_test(qel.FitResults(equal[:1]), free)
    table = qel.compare_models({"equal weights": equal, "free weights": free})
    assert table.loc[("all", "free weights"), "aic"] == pytest.approx(sum(f.aic for f in free))
    assert table.loc[("all", "equal weights"), "n_free"] == sum(f.n_free for f in equal)
    assert table.loc["all"].aic_weight.sum() == pytest.approx(1)


def test_a_summary_is_one_table():
    f = qel.fit(EXAMPLE)[0]
    text = str(f.summary())
    for name in f.estimates.index:
        assert name in text
    assert "AIC" in text and "BIC" in text and "at bound" in text
    table = f.table()
    assert table.loc[f.at_bound[f.at_bound].index, "standard_error"].isna().all()


def test_figures_are_written(tmp_path):
    fits = qel.fit(EXAMPLE)
    path = tmp_path / "fit.png"
    figure = qel.plot_fit(fits, path)
    assert path.stat().st_size > 20000
    score = figure.axes[0]
    # A predicted line and an observed series per display condition.
    conditions = qel.read_trials(EXAMPLE)[["display", "masked"]].drop_duplicates()
    assert len(score.lines) >= len(conditions) and len(score.containers) == len(conditions)
    assert score.get_xlabel() == "Exposure duration (ms)"
    accuracy = qel.position_accuracy(fits[0])
    assert accuracy.observed.between(0, 1).all() and accuracy.predicted.between(0, 1).all()


def test_fits_and_trials_travel_between_processes():
    import pickle

    fits = qel.fit(EXAMPLE)
    back = pickle.loads(pickle.dumps(fits))
    for a, b in zip(fits, back):
        assert str(a.summary()) == str(b.summary())
        pd.testing.assert_frame_equal(a.covariance, b.covariance, check_exact=True)
        assert a.goodness_of_fit() == b.goodness_of_fit()
        pd.testing.assert_frame_equal(a.trials, b.trials)
