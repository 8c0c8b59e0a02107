"""What fits rest on: the identity of their trials (the same digest as the
Octave front end's), the tests and comparisons that refuse fits of
different trials, the all row that says whom it covers, and the warning of
predictions for trials a fit never saw."""
import os
import shutil
import struct
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import qel

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
EXAMPLE = os.path.join(ROOT, "examples", "data", "example_trials.csv")
TOOLBOX = Path(ROOT).resolve() / "toolbox"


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
    simulated = quiet(qel.fit, qel.simulate(sub, general, seed=3), threads=1)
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
    # Two participants shown only distractors (one fit per participant in a collection).
    failing = pd.concat([shown, shown.assign(participant="p04")], ignore_index=True)
    with pytest.warns(RuntimeWarning, match="no participant has both fits"):
        nobody = qel.likelihood_ratio_test(quiet(qel.fit, failing, equal_weights=True, threads=1),
                                           quiet(qel.fit, failing, threads=1))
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


def _same(a, b) -> bool:
    """Two results alike field for field, bit for bit (NaN alike)."""
    if isinstance(a, (pd.Series, pd.DataFrame)):
        return a.equals(b) and list(a.index) == list(b.index)
    if isinstance(a, qel.Parameters):
        return all(_same(getattr(a, k), getattr(b, k)) for k in ("C", "w", "alpha", "capacity", "t0", "sigma", "mu"))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(_same(a[k], b[k]) for k in a)
    if isinstance(a, np.ndarray):
        return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()
    if isinstance(a, float):
        return (a != a and b != b) or struct.pack("d", a) == struct.pack("d", b)
    if isinstance(a, list):
        return len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    return a == b


def test_saved_fits_load_bit_for_bit_in_both_hosts_and_work_in_the_comparisons(trials, whole_report, tmp_path):
    conditions = trials.assign(condition=["a", "b"] * (len(trials) // 2))
    sets = [quiet(qel.fit, trials, sigma=0, threads=1),
            quiet(qel.fit, conditions, per_condition=["C", "capacity"], threads=1),
            quiet(qel.fit, conditions, capacity_model="one", threads=1),
            quiet(qel.fit, trials[trials.participant == "p01"], threads=1)]
    for i, fits in enumerate(sets):
        path = tmp_path / f"fits{i}.txt"
        qel.save_fits(fits, path)
        back = qel.load_fits(path)
        assert type(back) is type(fits)
        for a, b in zip(fits if isinstance(fits, list) else [fits], back if isinstance(back, list) else [back]):
            names = [k for k in vars(a) if not k.startswith("_")]
            assert names == [k for k in vars(b) if not k.startswith("_")]
            for name in names:
                assert _same(getattr(a, name), getattr(b, name)), name
        with open(path, encoding="utf-8") as f:
            assert f.read().startswith("qel-fits 3\nlibrary 0.1.0\n")
    # Loaded fits in the comparisons: the same numbers, and fits of other
    # trials still refused.
    sub, general, restricted = whole_report
    qel.save_fits(general, tmp_path / "general.txt")
    loaded = qel.load_fits(tmp_path / "general.txt")
    again, first = qel.likelihood_ratio_test(restricted[0], loaded[0]), qel.likelihood_ratio_test(restricted[0], general[0])
    assert (again.statistic, again.p_value) == (first.statistic, first.p_value)
    simulated = quiet(qel.fit, qel.simulate(sub, general, seed=3), threads=1)
    qel.save_fits(simulated, tmp_path / "simulated.txt")
    with pytest.raises(ValueError, match="were fitted to different trials"):
        qel.likelihood_ratio_test(restricted[0], qel.load_fits(tmp_path / "simulated.txt")[0])

    # The Octave front end reads the file and writes it again byte for byte.
    octave = shutil.which("octave-cli")
    if octave and (TOOLBOX / "qelfitfile.mex").exists():
        source, copy = tmp_path / "fits1.txt", tmp_path / "copy.txt"
        run = subprocess.run([octave, "--no-gui", "--norc", "--quiet", "--path", str(TOOLBOX), "--eval",
                              f"qelsavefit(qelloadfit('{source}'), '{copy}')"], capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        assert copy.read_bytes() == source.read_bytes()

    bad = tmp_path / "bad.txt"
    bad.write_text("qel-fits 1\nlibrary 0.1.0\nfits 1\n")
    with pytest.raises(qel.DataError, match="bad.txt:4: the file ends before \"fit\""):
        qel.load_fits(bad)
    with pytest.raises(TypeError, match="fits must be a FitResult or FitResults"):
        qel.save_fits([1], tmp_path / "x.txt")


def _edited(path, key, token, value, first_format=True):
    """The file's lines with token `token` of the first line beginning
    `key` replaced (without the digest: a file of the first format), and
    that line's number."""
    lines = path.read_text(encoding="utf-8").splitlines()
    if first_format:
        # nor the warnings' kinds, which the first format did not keep
        lines = ["qel-fits 1"] + [line for line in lines[1:-1] if not line.startswith("warning_kinds ")]
    at = next(i for i, line in enumerate(lines) if line.startswith(key + " "))
    words = lines[at].split(" ")
    words[token] = value
    lines[at] = " ".join(words)
    return "\n".join(lines) + "\n", at + 1


def test_edited_or_damaged_fits_are_refused_with_their_line(trials, tmp_path):
    fits = quiet(qel.fit, trials, sigma=0, threads=1)
    saved = tmp_path / "fits.txt"
    qel.save_fits(fits, saved)
    cases = [("estimates", 2, "-5", "estimates: parameters: C must be a finite number >= 0", True),
             ("estimate", 2, "1000000", "its estimate of C is 1000000 by name but ", True),
             ("log_likelihood", 1, "50", "log_likelihood is 50, not a finite number of 0 or less", True),
             ("standard_error", 2, "0.5", "the file's digest ", False)]
    for key, token, value, words, first_format in cases:
        text, line = _edited(saved, key, token, value, first_format)
        if key == "estimate":
            line = next(i + 1 for i, l in enumerate(text.splitlines()) if l.startswith("estimates "))
        if not first_format:
            line = len(text.splitlines())
        edited = tmp_path / "edited.txt"
        edited.write_text(text, encoding="utf-8")
        with pytest.raises(qel.DataError) as caught:
            qel.load_fits(edited)
        assert f"edited.txt:{line}: " in str(caught.value) and words in str(caught.value), str(caught.value)


def test_one_fit_per_participant(trials, tmp_path):
    fits = quiet(qel.fit, trials, sigma=0, threads=1)
    twice = "the fits hold participant p01 twice; keep one fit per participant"
    with pytest.raises(ValueError, match=twice):
        qel.FitResults([fits[0], fits[0]])
    with pytest.raises(ValueError, match=twice):
        qel.save_fits([fits[0], fits[1], fits[0]], tmp_path / "x.txt")
    assert not (tmp_path / "x.txt").exists()
    saved = tmp_path / "fits.txt"
    qel.save_fits(fits, saved)
    text, _ = _edited(saved, "participant", 1, "p01")
    text = text.replace("participant p02", "participant p01")
    saved.write_text(text, encoding="utf-8")
    with pytest.raises(qel.DataError, match="the fits hold participant p01 twice"):
        qel.load_fits(saved)


def _older(text: str) -> str:
    """A file of fits as today's library saved it before fits held their
    model: format 1, without the model, the search and the digest."""
    kept = [line for line in text.splitlines()
            if not line.startswith(("model ", "search ", "digest "))]
    kept[0] = "qel-fits 1"
    return "\n".join(kept) + "\n"


def test_a_loaded_fit_refits_its_own_model_as_the_fit_in_memory(tmp_path):
    """Weight groups and a fixed onset: the profile interval, the bootstrap
    of the goodness of fit and the bootstrap test of a loaded fit (today's
    file, or one saved before fits held their model) are those of the fit
    in memory, whose model they refit."""
    sub = qel.read_trials(os.path.join(ROOT, "examples", "data", "example_experiment.csv"))
    sub = sub[sub.participant == "P1"]
    fit = quiet(qel.fit, sub, weight_groups=[1, 1, 1, 2, 2, 2], sigma=0, threads=1)
    equal = quiet(qel.fit, sub, equal_weights=True, sigma=0, threads=1)
    path = tmp_path / "fits.txt"
    qel.save_fits(fit, path)
    older = tmp_path / "older.txt"
    older.write_text(_older(path.read_text()))
    ci = fit[0].conf_int(method="profile").loc["C"]
    assert ci.tolist() == pytest.approx([41.98, 59.36], abs=0.01)  # grouped, not free, weights
    gof = quiet(fit[0].goodness_of_fit, bootstrap=20, seed=3)
    assert gof.p_bootstrap == pytest.approx(0.286, abs=1e-3)
    lrt = qel.bootstrap_likelihood_ratio_test(sub, restricted=equal, full=fit, sets=3, seed=2)
    for file in (path, older):
        back = qel.load_fits(file)
        assert back[0].model == fit[0].model == "kmax=6; capacity_model=free; equal_weights=0; " \
                                                "weight_groups=1,1,1,2,2,2; sigma=0"
        assert back[0].conf_int(method="profile", trials=sub).loc["C"].tolist() == ci.tolist()
        again = quiet(qel.goodness_of_fit, back, sub, bootstrap=20, seed=3)
        assert (again.p_bootstrap.iloc[0], again.n_bootstrap.iloc[0]) == (gof.p_bootstrap, gof.n_bootstrap)
        test = qel.bootstrap_likelihood_ratio_test(sub, restricted=equal, full=back, sets=3, seed=2)
        assert (test.statistic, test.p_value) == (lrt.statistic, lrt.p_value)
    # The same test as the options give, and the trials of another fit refused.
    given = qel.bootstrap_likelihood_ratio_test(sub, restricted=dict(equal_weights=True, sigma=0),
                                                full=dict(weight_groups=[1, 1, 1, 2, 2, 2], sigma=0), sets=3, seed=2)
    assert given.p_value == lrt.p_value
    with pytest.raises(ValueError, match="was fitted to other trials than these"):
        qel.load_fits(path)[0].conf_int(method="profile", trials=sub.assign(exposure=sub.exposure.iloc[::-1].values))
    with pytest.raises(TypeError, match="both as options or both as fits"):
        qel.bootstrap_likelihood_ratio_test(sub, restricted=dict(sigma=0), full=fit)
    # A fit whose options no longer say its model cannot refit.
    lines = [line if not line.startswith(("options ", "model ")) else line.split(" ")[0] + " "
             for line in _older(path.read_text()).splitlines()]
    bare = tmp_path / "bare.txt"
    bare.write_text("\n".join(lines) + "\n")
    with pytest.raises(ValueError, match="holds no model: it holds no options, which give its model"):
        qel.load_fits(bare)[0].conf_int(method="profile", trials=sub)
