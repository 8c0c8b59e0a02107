"""The fit options refused up front, with the host front end's messages:
no truthiness, truncation or rescaling; a TypeError for a value of the
wrong class and a ValueError for a bad value; one rule for defaults
(None or [] for the default, every other value checked)."""
import math
import pathlib

import numpy as np
import pytest

import qel

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data" / "example_trials.csv"


@pytest.fixture(scope="module")
def trials():
    return qel.read_trials(EXAMPLE)


@pytest.mark.parametrize("options, error, message", [
    (dict(C=0), ValueError, "Option C must be positive."),
    (dict(C="40"), TypeError, "Option C must be a finite real scalar."),
    (dict(C=[40, 50]), TypeError, "Option C must be a finite real scalar."),
    (dict(alpha=-1), ValueError, "Option alpha must not be negative."),
    (dict(sigma=-1), ValueError, "Option sigma must not be negative."),
    (dict(mu=-1), ValueError, "Option mu must not be negative."),
    (dict(t0=math.nan), ValueError, "Option t0 must be a finite real scalar."),
    (dict(t0=-2e100), ValueError, "Option t0 is beyond the model's longest time, 1e100 ms."),
    (dict(tolerance=0), ValueError, "Option tolerance must be positive."),
    (dict(equal_weights="no"), TypeError, "Option equal_weights must be true or false."),
    (dict(equal_weights=2), ValueError, "Option equal_weights must be true or false."),
    (dict(progress="yes"), TypeError, "Option progress must be true or false."),
    (dict(kmax=2.7), ValueError, "Option kmax must be a whole number from 0 to 4."),
    (dict(kmax=-1), ValueError, "Option kmax must be a whole number from 0 to 4."),
    (dict(kmax=5), ValueError, "Option kmax must be a whole number from 0 to 4."),
    (dict(starts=1.5), ValueError, "Option starts must be a whole number from 1 to 1000."),
    (dict(seed=-1), ValueError, "Option seed must be a whole number from 0 to 4294967295."),
    (dict(seed=2 ** 32), ValueError, "Option seed must be a whole number from 0 to 4294967295."),
    (dict(seed=10 ** 400), ValueError, "Option seed must be a whole number from 0 to 4294967295."),
    (dict(threads=math.nan), ValueError, "Option threads must be a whole number from 0 to 1024."),
    (dict(max_iterations="200"), TypeError, "Option max_iterations must be a whole number from 1 to 1000000."),
    (dict(w=[0.3] * 4), ValueError, "Option w adds up to 1.2; its values must add up to 1."),
    (dict(w=[0.5, 0.5]), ValueError, "Option w has 2 entries; it needs 4, one weight per position."),
    (dict(w=[0.5, 0.5, -0.25, 0.25]), ValueError, "Option w must hold finite non-negative values adding up to 1."),
    (dict(w=np.full((2, 2), 0.25)), TypeError, "Option w must be a real double vector."),
    (dict(capacity=[1, 1, 1, 1, 1]), ValueError, "Option capacity adds up to 5; its values must add up to 1."),
    (dict(capacity=[0.2, 0.2, 0.2, 0.2, 0.1, 0.1]), ValueError,
     "Option capacity has 6 entries; it holds P(K = 0) .. P(K = kmax) with kmax at most 4, the number of "
     "positions."),
    (dict(capacity=[0.25] * 4, kmax=2), ValueError, "Option capacity has 4 entries but kmax is 2; it needs kmax + 1."),
    (dict(w=[0.25] * 4, equal_weights=True), ValueError,
     "Options w and equal_weights both fix the weights; give one of them."),
    (dict(capacity_model="One"), ValueError, "Option capacity_model must be 'free', 'one' or 'mean'."),
    (dict(capacity_model=True), TypeError, "Option capacity_model must be 'free', 'one' or 'mean'."),
    (dict(per_condition="C", fixed_by_condition={"cue": {"alpha": -1}}), ValueError,
     "Option fixed_by_condition['cue']['alpha'] must not be negative."),
])
def test_options_are_refused_up_front_naming_the_option(trials, options, error, message, recwarn):
    with pytest.raises(error) as raised:
        qel.fit(trials, **options)
    assert isinstance(raised.value, error) and str(raised.value) == message
    assert not recwarn.list
    # The tests that fit two models read their options the same way.
    with pytest.raises(error) as raised:
        qel.bootstrap_likelihood_ratio_test(trials, restricted=options, full={}, sets=1)
    assert str(raised.value) == message


def test_defaults_and_exact_values_are_taken_as_given(trials):
    p01 = trials[trials.participant == "p01"]
    plain = qel.fit(p01, sigma=0, kmax=None, w=None, capacity_model="", per_condition=[])[0]
    same = qel.fit(p01, sigma=0.0, kmax=np.int64(4), equal_weights=np.bool_(False), starts=1.0,
                   seed=np.uint32(1))[0]
    assert plain.log_likelihood == same.log_likelihood
    fixed = qel.fit(p01, sigma=0, w=np.array([0.1, 0.2, 0.3, 0.4]), equal_weights=0)[0]
    assert fixed.estimates[["w1", "w2", "w3", "w4"]].tolist() == [0.1, 0.2, 0.3, 0.4]


GOOD = dict(C=40, w=[0.25] * 4, capacity=[0.2] * 5)


@pytest.mark.parametrize("call, error, message", [
    (lambda t: qel.log_likelihood(t, dict(GOOD, C=-1)), ValueError, "parameters.C must not be negative."),
    (lambda t: qel.log_likelihood(t, dict(GOOD, C="40")), TypeError, "parameters.C must be a finite real scalar."),
    (lambda t: qel.predict(t, dict(GOOD, sigma=-1)), ValueError, "parameters.sigma must not be negative."),
    (lambda t: qel.predict(t, dict(GOOD, t0=math.nan)), ValueError, "parameters.t0 must be a finite real scalar."),
    (lambda t: qel.simulate(t, dict(GOOD, w=[0.3] * 4)), ValueError,
     "parameters.w adds up to 1.2; its values must add up to 1."),
    (lambda t: qel.predict(t.assign(condition="cue"), {"cue": dict(GOOD, alpha=-1)}), ValueError,
     "parameters['cue'].alpha must not be negative."),
    (lambda t: qel.simulate(t, GOOD, seed=-1), ValueError, "seed must be a whole number from 0 to 9007199254740992."),
    (lambda t: qel.simulate(t, GOOD, seed=1.5), ValueError, "seed must be a whole number from 0 to 9007199254740992."),
    (lambda t: qel.simulate(t, GOOD, seed=2 ** 70), ValueError,
     "seed must be a whole number from 0 to 9007199254740992."),
    (lambda t: qel.log_likelihood(t, GOOD, derivatives="no"), TypeError, "derivatives must be true or false."),
    (lambda t: qel.read_trials(EXAMPLE, exposure_unit="frames", refresh_rate="60"), TypeError,
     "Option refresh_rate must be a finite real scalar."),
])
def test_parameters_and_seeds_are_refused_as_the_host_front_end_refuses_them(trials, call, error, message):
    with pytest.raises(error) as raised:
        call(trials)
    assert isinstance(raised.value, error) and str(raised.value) == message
