"""The smaller models from Python: weight groups and the capacity models one
and mean on a simulated two-participant design with the attributes they
add; the likelihood-ratio test of a fixed onset with its boundary-aware
null distribution, per participant and summed (the mixture over
participants, against its closed form); AIC that counts the one K; the
bootstrap; the new options' messages; and the same numbers as the host
front end's qelfit and qellrtest on the same trials."""
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd
import pytest
from scipy.stats import chi2

import matplotlib

import qel

matplotlib.use("Agg")

ROOT = Path(__file__).resolve().parent.parent.parent
TOOLBOX = ROOT / "toolbox"
GROUPS = [1, 1, 2, 2]
ONSET = "1/2 chi-square(0) + 1/2 chi-square(1), sigma = 0 on the boundary"


@pytest.fixture(scope="module")
def trials():
    design = pd.DataFrame({"participant": ["a"] * 400 + ["b"] * 400,
                           "exposure": [10, 20, 40, 80, 150] * 160,
                           "display": ["TTTT", "TTTT", "TT..", "TTTT"] * 200})
    truth = qel.Parameters(C=50, w=[0.3, 0.3, 0.2, 0.2], capacity=[0, 0, 0.3, 0.7, 0], t0=12, sigma=6)
    return qel.simulate(design, truth, seed=4)


@pytest.fixture(scope="module")
def fits(trials):
    return {"free": qel.fit(trials, threads=1), "one": qel.fit(trials, capacity_model="one", threads=1),
            "mean": qel.fit(trials, capacity_model="mean", threads=1),
            "groups": qel.fit(trials, weight_groups=GROUPS, threads=1),
            "onset": qel.fit(trials, sigma=0, threads=1)}


def test_the_models_carry_their_capacity_and_groups(trials, fits):
    for name, model in fits.items():
        assert all(f.ok and f.converged for f in model), name
    one = fits["one"][0]
    assert one.capacity_model == "one" and one.capacity_profile.index.tolist() == [0, 1, 2, 3, 4]
    assert one.capacity_K == one.capacity_profile.idxmax() == 3 and 3 in one.capacity_K_set
    assert one.capacity_profile.max() == one.log_likelihood
    assert (one.capacity_profile[one.capacity_K_set] >= one.log_likelihood - 1.920729).all()
    # K is one free parameter: AIC and the comparison count it.
    fixed = qel.fit(trials, capacity=[0, 0, 0, 1, 0], threads=1)[0]
    assert one.n_free == fixed.n_free + 1 and one.aic == pytest.approx(-2 * one.log_likelihood + 2 * one.n_free)
    table = qel.compare_models(fits)
    assert table.loc[("a", "one"), "n_free"] == one.n_free and table.loc[("a", "one"), "aic"] == one.aic
    assert table.loc[("all", "one"), "aic"] == pytest.approx(sum(f.aic for f in fits["one"]))
    assert one.table().loc["K", "estimate"] == 3 and fits["one"].table().loc["a", "K_set"] == " ".join(
        str(k) for k in one.capacity_K_set)
    assert "one capacity on every trial" in str(one.summary())
    assert qel.plot_capacity(one).get_title() == (
        f"One capacity K = 3 (within the cut: {' '.join(str(k) for k in one.capacity_K_set)})")
    free = fits["free"][0]
    # An empty value leaves the option at its default, as in the host front end.
    assert qel.fit(trials[trials.participant == "a"], capacity_model=None, threads=1)[0].aic == free.aic
    assert free.capacity_model == "free" and free.capacity_profile.empty and free.capacity_K is None
    mean = fits["mean"][0]
    kappa, se = mean.mean_capacity["meanK"], mean.mean_capacity_se["meanK"]
    lo = int(np.floor(kappa))
    assert mean.capacity_model == "mean" and se > 0
    assert mean.parameters.capacity[lo] == pytest.approx(1 - (kappa - lo), abs=1e-12)
    title = qel.plot_capacity(mean).get_title()   # the mean rounded to its error's second digit
    assert mean.table().loc["meanK", "free"] and title.startswith("Mean capacity ") and title.endswith(" elements")
    assert f"{kappa:.2f}" in title.replace("±", " ") or f"{kappa:.3f}" in title
    w = fits["groups"][0].parameters.w
    assert w[0] == w[1] and w[2] == w[3] and fits["groups"][0].n_free == free.n_free - 2


def test_the_test_of_a_fixed_onset_knows_its_boundary(fits):
    table = qel.likelihood_ratio_test(fits["onset"], fits["free"])
    for who in ("a", "b"):
        row = table.loc[who]
        assert row.null_distribution == ONSET and row.boundary == ("sigma = 0",)
        assert row.p_plain == pytest.approx(chi2.sf(row.statistic, 1), rel=1e-10)
        assert row.p_value == pytest.approx(row.p_plain / 2, rel=1e-12)
    # Summed: 1/4 chi2(0) + 1/2 chi2(1) + 1/4 chi2(2).
    total = table.loc["all"]
    x = total.statistic
    assert x > 0 and total.df == 2 and x == pytest.approx(table.statistic[["a", "b"]].sum())
    assert total.null_distribution == "mixture over the 2 participants (2 with parameters on the boundary)"
    assert total.boundary == ("a: sigma = 0", "b: sigma = 0")
    assert total.p_value == pytest.approx(0.5 * chi2.sf(x, 1) + 0.25 * chi2.sf(x, 2), rel=1e-10)
    assert total.p_plain == pytest.approx(chi2.sf(x, 2), rel=1e-10)
    one = qel.likelihood_ratio_test(fits["onset"][0], fits["free"][0])
    assert one.weights.tolist() == [0.5, 0.5] and one.p_value == table.loc["a", "p_value"]
    # Interior equalities keep the chi-square.
    groups = qel.likelihood_ratio_test(fits["groups"][0], fits["free"][0])
    assert groups.null_distribution == "chi-square, 2 df" and groups.boundary == ()
    assert groups.p_value == groups.p_plain


def test_the_bootstrap_on_a_tiny_design():
    design = pd.DataFrame({"participant": ["a", "b"] * 30, "exposure": [20, 40, 80] * 20, "display": "TT"})
    tiny = qel.simulate(design, qel.Parameters(C=40, w=[0.5, 0.5], capacity=[0, 0, 1], t0=10), seed=2)
    restricted, full = dict(sigma=0, capacity=[0, 0, 1], threads=1), dict(capacity=[0, 0, 1], threads=1)
    boot = qel.bootstrap_likelihood_ratio_test(tiny, restricted=restricted, full=full, sets=3, seed=5)
    assert boot.index.tolist() == ["a", "b"]
    assert ((boot.bootstrap_sets >= 1) & (boot.bootstrap_sets <= 3)).all()
    assert np.allclose((boot.p_value * (1 + boot.bootstrap_sets)) % 1, 0)
    assert boot.loc["a", "null_distribution"] == f"parametric bootstrap, {boot.loc['a', 'bootstrap_sets']} data sets"
    again = qel.bootstrap_likelihood_ratio_test(tiny, restricted=restricted, full=full, sets=3, seed=5)
    assert boot.p_value.tolist() == again.p_value.tolist()
    single = qel.bootstrap_likelihood_ratio_test(tiny[tiny.participant == "a"], restricted=restricted, full=full,
                                                 sets=3, seed=5)
    assert isinstance(single, qel.LikelihoodRatioTest) and single.p_value == boot.loc["a", "p_value"]


@pytest.mark.parametrize("options, error, message", [
    (dict(capacity_model="One"), ValueError, "Option capacity_model must be 'free', 'one' or 'mean'."),
    (dict(capacity_model=2), TypeError, "Option capacity_model must be 'free', 'one' or 'mean'."),
    (dict(weight_groups=[1, 1, 2.5, 2]), ValueError,
     "Option weight_groups must be a vector of whole numbers from 1, one group per position."),
    (dict(weight_groups="1122"), TypeError,
     "Option weight_groups must be a vector of whole numbers from 1, one group per position."),
    (dict(weight_groups=[1, 2]), ValueError, "Option weight_groups has 2 entries; it needs 4, one group per position."),
    (dict(weight_groups=[0, 1, 1, 2]), ValueError, "Option weight_groups must be a vector of whole numbers from 1, one group per position."),
    (dict(weight_groups=GROUPS, equal_weights=True), ValueError,
     "Option weight_groups groups the weights that w or equal_weights fix; give one of them."),
])
def test_the_new_options_are_checked(trials, options, error, message):
    with pytest.raises(error) as raised:
        qel.fit(trials, **options)
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("arguments, error, message", [
    (dict(restricted=dict(sigma=0), sets=0), ValueError, "sets must be a whole number from 1 to 1000000"),
    (dict(restricted=dict(sigma=0), seed=-1), ValueError, "seed must be a whole number from 0 to 4294967295"),
    (dict(restricted=0), TypeError, "restricted must be a dict of fit options"),
    (dict(restricted=dict(sigma_t0=0)), TypeError, "restricted has an unknown option 'sigma_t0'"),
    (dict(full=dict(capacity_model="any")), ValueError, "capacity_model must be 'free', 'one' or 'mean'"),
])
def test_the_bootstrap_options_are_checked(trials, arguments, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(")):
        qel.bootstrap_likelihood_ratio_test(trials, **arguments)


OCTAVE = """
trials = qelreadtrials('{csv}');
free = qelfit(trials, 'threads', 1);
models = {{qelfit(trials, 'capacity_model', 'one', 'threads', 1), qelfit(trials, 'capacity_model', 'mean', 'threads', 1), ...
          qelfit(trials, 'weight_groups', [1 1 2 2], 'threads', 1)}};
for m = models
    for f = m{{1}}'
        printf('fit %s %s %.17g %d %.17g %.17g\\n', f.participant, f.capacity_model, f.loglik, f.n_free, f.aic, f.meanK);
    end
end
for t = qellrtest(qelfit(trials, 'sigma', 0, 'threads', 1), free)
    printf('test %s %.17g %d %.17g %.17g|%s\\n', t.participant, t.g, t.df, t.p_value, t.p_plain, t.null_distribution);
end
"""


def test_the_numbers_are_the_host_front_ends(trials, fits, tmp_path):
    octave = shutil.which("octave-cli")
    if not octave or not (TOOLBOX / "qellrt.mex").exists():
        pytest.skip("needs octave-cli and qellrt built into toolbox/")
    csv = tmp_path / "trials.csv"
    trials.assign(masked=trials.masked.astype(int)).to_csv(csv, index=False)
    run = subprocess.run([octave, "--no-gui", "--norc", "--quiet", "--path", str(TOOLBOX), "--eval",
                          OCTAVE.format(csv=csv)], capture_output=True, text=True, check=True)
    lines = [line for line in run.stdout.splitlines() if line.startswith(("fit ", "test "))]
    expected = []
    for name in ("one", "mean", "groups"):
        for f in fits[name]:
            expected.append(("fit", f.participant, f.capacity_model, f.log_likelihood, f.n_free, f.aic,
                             f.mean_capacity["meanK"]))
    table = qel.likelihood_ratio_test(fits["onset"], fits["free"])
    for who, row in table.iterrows():
        expected.append(("test", who, row.statistic, row.df, row.p_value, row.p_plain, row.null_distribution))
    assert len(lines) == len(expected), run.stdout + run.stderr
    for line, want in zip(lines, expected):
        if want[0] == "fit":
            kind, who, model, *numbers = line.split()
            assert (who, model, int(numbers[1])) == (want[1], want[2], want[4])
            got = [float(numbers[0]), float(numbers[2]), float(numbers[3])]
            assert got == pytest.approx([want[3], want[5], want[6]], rel=1e-9), line
        else:
            head, text = line.split("|", 1)
            kind, who, g, df, p, plain = head.split()
            assert (who, int(df), text) == (want[1], want[3], want[6])
            assert [float(g), float(p), float(plain)] == pytest.approx([want[2], want[4], want[5]], rel=1e-9), line
