"""What fits rest on: the identity of their trials (the same digest as the
Octave front end's), the tests and comparisons that refuse fits of
different trials, the all row that says whom it covers, and the warning of
predictions for trials a fit never saw."""
import os
import warnings

import pandas as pd
import pytest

import qel

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
EXAMPLE = os.path.join(ROOT, "examples", "data", "example_trials.csv")


def quiet(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return call(*args, **kwargs)


@pytest.fixture(scope="module")
def trials():
    return qel.read_trials(EXAMPLE)


@pytest.fixture(scope="module")
def whole_report(trials):
    """Masked whole report only: nothing informs alpha or mu."""
    sub = trials[(trials.masked == 1) & (trials.display == "TTTT")]
    return sub, quiet(qel.fit, sub, threads=1), quiet(qel.fit, sub, equal_weights=True, threads=1)


def test_the_digest_names_the_trials_in_every_host_whatever_their_order(trials):
    fits = quiet(qel.fit, trials, threads=1)
    backwards = quiet(qel.fit, trials.iloc[::-1], threads=1)
    # The Octave front end's digest of p01 (tests/octave/test_fit_provenance.m).
    assert fits[0].trials_digest == "9a4196594b9210df00000030"
    assert {f.participant: f.trials_digest for f in backwards} == {f.participant: f.trials_digest for f in fits}
    assert fits[0].trials_digest != fits[1].trials_digest
    assert fits[0].options.startswith("kmax=-1; starts=1; seed=1;")


def test_comparisons_refuse_fits_of_different_trials(whole_report):
    sub, general, restricted = whole_report
    simulated = quiet(qel.fit, qel.simulate(sub, general[0], seed=3), threads=1)
    cases = [
        (lambda: qel.likelihood_ratio_test(restricted[0], simulated[0]),
         "likelihood_ratio_test: the two fits of participant p01 were fitted to different trials"),
        (lambda: qel.likelihood_ratio_test(restricted, simulated),
         "likelihood_ratio_test: the two fits of participant p01 were fitted to different trials"),
        (lambda: qel.compare_models([restricted[0], general[0], simulated[0]]),
         "compare_models: the two fits of participant p01 (model 1 and model 3) were fitted to different trials"),
        (lambda: qel.compare_models({"equal": restricted, "free": general, "sim": simulated}),
         "compare_models: the two fits of participant p01 (equal and sim) were fitted to different trials"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == message
    with pytest.raises(TypeError, match="partial must be True or False"):
        qel.likelihood_ratio_test(restricted, general, partial="yes")


def test_the_all_row_says_whom_it_covers(whole_report):
    sub, _, _ = whole_report
    # A third participant shown only distractors: the fit fails.
    shown = sub.iloc[:8].assign(participant="p03", display="DDDD", reported="")
    three = pd.concat([sub, shown], ignore_index=True)
    general = quiet(qel.fit, three, threads=1)
    restricted = quiet(qel.fit, three, equal_weights=True, threads=1)
    assert not general[2].ok
    assert general[2].message.startswith("no trial shows a target")
    with pytest.warns(RuntimeWarning, match="the fits of p03 failed"):
        refused = qel.likelihood_ratio_test(restricted, general)
    assert refused.loc["all"].isna()[["statistic", "df", "p_value"]].all()
    assert refused.loc["all", "log_likelihood_full"] != 0 and "partial=True" in refused.loc["all", "note"]
    with pytest.warns(RuntimeWarning, match="without p03"):
        summed = qel.likelihood_ratio_test(restricted, general, partial=True)
    two = qel.likelihood_ratio_test(restricted[:2], general[:2])
    assert summed.loc["all (2 of 3)", "statistic"] == two.loc["all", "statistic"]
    assert summed.loc["all (2 of 3)", "covers"] == ("p01", "p02")
    assert two.loc["all", "note"] == "" and two.loc["p01", "covers"] == ("p01",)
    with pytest.warns(RuntimeWarning, match="no participant has both fits"):
        nobody = qel.likelihood_ratio_test(qel.FitResults([restricted[2]] * 2), qel.FitResults([general[2]] * 2))
    assert nobody.loc["all"].isna()[["log_likelihood_restricted", "statistic"]].all()


def test_predictions_of_trials_a_fit_never_saw_warn_once_and_silenceably(trials, whole_report):
    sub, general, _ = whole_report
    design = trials.drop(columns="reported")
    for call in (lambda: qel.predict(design, general[0]), lambda: qel.simulate(design, general[0], seed=2)):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            call()
        assert [w.category for w in caught] == [qel.ExtrapolationWarning]
        assert issubclass(qel.ExtrapolationWarning, UserWarning)
        assert "did not estimate alpha (its trials had no distractors; taken as 1) or mu" in str(caught[0].message)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            warnings.simplefilter("ignore", qel.ExtrapolationWarning)
            call()
    # Its own trials, and a fit that saw distractors and unmasked trials: quiet.
    whole = quiet(qel.fit, trials, threads=1)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        qel.predict(sub, general[0])
        qel.predict(design, whole[0])
