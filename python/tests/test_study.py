"""Simulation studies from Python: the same numbers on one thread, on
threads, in worker processes and on a Dask cluster of worker processes; a
study stopped and resumed from its checkpoint equals one run whole; the
power curve, its figure and the smallest size reaching the target; bad
settings named."""
import concurrent.futures
import json
import _thread
import threading

import numpy as np
import pandas as pd
import pytest

import qel

P = qel.Parameters(C=40, w=[0.4, 0.3, 0.3], capacity=[0.05, 0.15, 0.4, 0.4], t0=5)
MODELS = dict(general=dict(per_condition="C", sigma=0, mu=0, kmax=3, capacity=list(P.capacity)),
              restricted=dict(sigma=0, mu=0, kmax=3, capacity=list(P.capacity)))


def design() -> pd.DataFrame:
    rows = [(c, e, "TTT") for c in ("a", "b") for e in (15, 30, 60, 120)]
    return pd.DataFrame(rows, columns=["condition", "exposure", "display"]).assign(masked=1)


def truth(effect: float) -> dict:
    return {"a": P, "b": qel.Parameters(C=40 * (1 + effect), w=P.w, capacity=P.capacity, t0=5)}


def study(**options):
    settings = dict(participants=3, trials_per_cell=10, studies=12, seed=5, spread={"C": 0.1}, **MODELS)
    settings.update(options)
    return qel.simulation_study(design(), truth(0.2), **settings)


def test_same_numbers_on_threads_processes_and_a_dask_cluster():
    serial = study(threads=1)
    assert len(serial.lines) == 12 and [json.loads(x)["index"] for x in serial.lines] == list(range(12))
    assert study(threads=4).lines == serial.lines
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        assert study(executor=pool, batch_size=5).lines == serial.lines
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        on_cluster = study(executor=client.get_executor(), batch_size=3, progress=False)
    assert on_cluster.lines == serial.lines
    assert on_cluster.tests.equals(serial.tests) and on_cluster.parameters.equals(serial.parameters)
    # Another seed, other studies.
    assert study(seed=6, threads=1).lines != serial.lines


class FailingAfter(concurrent.futures.Executor):
    """Runs tasks at once in this process; after `good` tasks, the next one
    raises KeyboardInterrupt, as Ctrl-C in the middle of a study would."""

    def __init__(self, good: int):
        self.good, self.submitted = good, []

    def submit(self, fn, *args):
        future = concurrent.futures.Future()
        self.submitted.append(list(args[-1]))   # the batch of studies
        if len(self.submitted) > self.good:
            future.set_exception(KeyboardInterrupt())
        else:
            future.set_result(fn(*args))
        return future


def test_a_study_stopped_and_resumed_from_its_checkpoint_equals_one_run_whole(tmp_path):
    whole = study(threads=2)
    path = tmp_path / "study.jsonl"
    stopped = FailingAfter(2)
    with pytest.raises(KeyboardInterrupt):
        study(executor=stopped, batch_size=4, checkpoint=path, progress=False)
    kept = path.read_text().splitlines()
    assert len(kept) == 1 + 8 and json.loads(kept[0])["study_key"] == whole.key
    again = FailingAfter(100)
    resumed = study(executor=again, batch_size=4, checkpoint=path, progress=False)
    assert again.submitted == [[8, 9, 10, 11]]  # only the rest
    assert resumed.lines == whole.lines and resumed.tests.equals(whole.tests)
    # Local threads resume from the checkpoint too, and Ctrl-C keeps what finished.
    assert study(threads=3, checkpoint=path).lines == whole.lines
    # Fewer studies take the first ones and leave the others in the file.
    assert study(threads=1, studies=5, checkpoint=path).lines == whole.lines[:5]
    assert len(path.read_text().splitlines()) == 1 + 12
    for threads in (1, 2):
        longer = tmp_path / f"longer_{threads}.jsonl"
        timer = threading.Timer(0.4, _thread.interrupt_main)
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            study(threads=threads, studies=100000, checkpoint=longer)
        timer.join()
        # Each line of the file: the study's line with its key first and its digest last.
        finished = {json.loads(x)["index"]: x for x in longer.read_text().splitlines()[1:]}
        assert finished and all(finished[i].startswith('{"key":"' + whole.key + '",' + whole.lines[i][1:-1] + ',"digest"')
                                for i in range(12) if i in finished)
    # Other settings are refused, not mixed in.
    with pytest.raises(ValueError, match="holds the studies of another design"):
        study(threads=1, checkpoint=path, participants=4)


LOSING_POOL = """
import os, signal, sys
from concurrent.futures import ProcessPoolExecutor
import qel

class Losing(ProcessPoolExecutor):
    # One of its processes killed as the fourth task is submitted.
    submitted = 0

    def submit(self, *args, **kwargs):
        future = super().submit(*args, **kwargs)
        self.submitted += 1
        if self.submitted == 4:
            os.kill(next(iter(self._processes)), signal.SIGKILL)
        return future

if __name__ == "__main__":
    design = qel.read_trials(sys.argv[1]).drop(columns="reported")   # 8000 trials: large tasks
    p = qel.Parameters(C=40, w=[1 / 6] * 6, capacity=[0, 0, 0.2, 0.4, 0.4, 0, 0], t0=10)
    with Losing(2) as pool:
        try:
            qel.simulation_study(design, {"neutral": p, "alert": p}, participants=2, studies=12, seed=3,
                                 general=dict(per_condition="C", sigma=0, mu=0), executor=pool, batch_size=1,
                                 checkpoint=sys.argv[2], progress=False)
        except qel.WorkerLost as e:
            print(e)
    print("the pool shut down")
"""


def test_a_lost_worker_stops_the_study_with_its_finished_work_kept(tmp_path):
    import subprocess
    import sys
    from pathlib import Path

    data = Path(__file__).resolve().parent.parent.parent / "examples" / "data" / "two_condition_experiment.csv"
    script, path = tmp_path / "losing.py", tmp_path / "study.jsonl"
    script.write_text(LOSING_POOL)
    # A hang fails the test instead of the suite.
    out = subprocess.run([sys.executable, str(script), str(data), str(path)], capture_output=True, text=True,
                         timeout=120)
    assert out.stdout.endswith("the pool shut down\n"), out.stdout + out.stderr
    message = out.stdout.splitlines()[0]
    assert message.startswith("simulation_study: the executor lost a worker (BrokenProcessPool: ")
    kept = len(path.read_text().splitlines()) - 1
    assert 0 < kept < 12
    assert message.endswith(f"the checkpoint {str(path)!r} keeps the {kept} of 12 studies that finished, and the "
                            "same call with a working executor runs only the rest")


def test_power_curve_rises_with_participants_and_draws_its_figure(tmp_path):
    curve = qel.power_curve(design(), truth(0.3), participants=[2, 12], trials_per_cell=10, studies=60, seed=2,
                            target=0.3, figure=tmp_path / "power.png", checkpoint=tmp_path / "runs", **MODELS)
    assert sorted(curve.table.test.unique()) == ["likelihood ratio", "paired t", "weighted t"]
    for test, rows in curve.table.groupby("test"):
        power = rows.set_index("size").power
        assert power[12] > power[2] + 0.2, test
        assert (rows.lower <= rows.power).all() and (rows.power <= rows.upper).all()
        reaching = rows[rows.power >= 0.3]["size"]
        assert curve.smallest[test] == (reaching.min() if len(reaching) else None)
    assert (tmp_path / "power.png").stat().st_size > 10000
    assert sorted(p.name for p in (tmp_path / "runs").iterdir()) == ["participants_12.jsonl", "participants_2.jsonl"]
    assert "smallest participants reaching 0.3" in str(curve)


def test_the_power_curve_figure_is_written_whole_and_needs_a_test(tmp_path, monkeypatch):
    import errno
    import matplotlib.figure

    figure = tmp_path / "power.png"
    figure.write_bytes(b"the previous figure")

    def full_disk(self, target, **options):
        # savefig is given the open temporary file
        target.write(b"half a PNG")
        raise OSError(errno.ENOSPC, "No space left on device")

    small = dict(participants=[2, 3], trials_per_cell=4, studies=2, seed=1, threads=1, progress=False)
    with monkeypatch.context() as m:
        m.setattr(matplotlib.figure.Figure, "savefig", full_disk)
        with pytest.raises(OSError, match="No space left on device"):
            qel.power_curve(design(), truth(0.2), figure=figure, **small, **MODELS)
    assert figure.read_bytes() == b"the previous figure" and [p.name for p in tmp_path.iterdir()] == ["power.png"]
    # Without a test there is no power to draw: refused before any study runs.
    runs = tmp_path / "runs"
    with pytest.raises(ValueError, match="the figure draws the tests' power, and these studies have no test"):
        qel.power_curve(design(), truth(0.2), figure=figure, checkpoint=runs, **small,
                        general=dict(sigma=0, mu=0, kmax=3))
    assert not runs.exists()
    curve = qel.power_curve(design(), truth(0.2), **small, general=dict(sigma=0, mu=0, kmax=3))
    assert curve.smallest == {} and len(curve.table) == 0
    with pytest.raises(ValueError, match="PowerCurve.plot: the figure draws the tests' power"):
        curve.plot()


def test_recovery_without_a_restricted_model():
    s = study(restricted=None, studies=6, spread=None)
    assert list(s.tests.index) == ["weighted t", "paired t"]
    assert {"C[a]", "C[b]", "w1", "w2", "w3", "t0"} == set(s.parameters.index)
    c = s.parameters.loc["C[a]"]
    assert c.n == 18 and abs(c["mean"] - c.bias - 40) < 1e-9


@pytest.mark.parametrize("options, error, message", [
    (dict(participants=1), ValueError, "participants must be a whole number from 2"),
    (dict(spread={"K": 1}), ValueError, 'simulation study: unknown spread "K"; the spreads are C, w, alpha'),
    (dict(spread={"C": -1}), ValueError, "simulation study: the spread of C must be a finite number of 0 or more"),
    (dict(effect="w"), ValueError, "the effect must be one of C, alpha, capacity"),
    (dict(contrast=["a", "z"]), ValueError, 'the contrast names condition "z"'),
    (dict(contrast=["a", "a"]), ValueError, 'the contrast names condition "a" twice; it names two different'),
    (dict(general=dict(per_condition="K")), ValueError, "general model: fit options: unknown per-condition"),
    (dict(general="C"), TypeError, "general must be a dict of fit options"),
    (dict(alpha_level=0), ValueError, "alpha_level must lie between 0 and 1"),
    (dict(executor="pool"), TypeError, "executor must be a concurrent.futures.Executor"),
    (dict(seed=2.0 ** 60), ValueError, r"seed must be a whole number from 0 to 2\^53 \(9007199254740992\) when given "
                                       r"as a number; give larger seeds, up to 2\^64 - 1, as integers"),
    (dict(seed=2 ** 64), ValueError, r"seed must be a whole number from 0 to 18446744073709551615 \(2\^64 - 1\)"),
    (dict(seed=-1), ValueError, "seed must be a whole number from 0 to 18446744073709551615"),
])
def test_bad_settings_are_named(options, error, message):
    with pytest.raises(error, match=message):
        study(studies=2, **options)


def test_a_design_per_participant():
    two = pd.concat([design().assign(participant="x"), design().assign(participant="y", exposure=lambda d: 2 * d.exposure)])
    s = qel.simulation_study(two, truth(0), participants=3, studies=2, seed=1, threads=1, **MODELS)
    one = qel.simulation_study(design(), truth(0), participants=3, studies=2, seed=1, threads=1, **MODELS)
    assert s.key != one.key and s.parameters.loc["C[a]", "n"] == 6


def test_octave_gives_the_same_studies():
    import shutil
    import subprocess
    from pathlib import Path

    root = Path(__file__).resolve().parent.parent.parent
    octave = shutil.which("octave-cli")
    if not octave or not (root / "toolbox" / "qelstudies.mex").exists():
        pytest.skip("needs octave-cli and qelstudies built into toolbox/")
    script = """
    design = struct('exposure', repmat([15; 30; 60; 120], 2, 1), 'display', {repmat({'TTT'}, 8, 1)}, ...
                    'condition', {[repmat({'a'}, 4, 1); repmat({'b'}, 4, 1)]}, 'masked', ones(8, 1));
    p = struct('condition', {'a', 'b'}, 'C', {40, 48}, 'w', [0.4 0.3 0.3], 'capacity', [0.05 0.15 0.4 0.4], 't0', 5);
    fixed = {'sigma', 0, 'mu', 0, 'kmax', 3, 'capacity', [0.05 0.15 0.4 0.4]};
    r = qelstudy(design, p, 'participants', 3, 'studies', 12, 'seed', 5, 'trials_per_cell', 10, ...
                 'spread', struct('C', 0.1), 'general', [fixed, {'per_condition', 'C'}], 'restricted', fixed);
    printf('%s\\n', r.lines{:});
    """
    out = subprocess.run([octave, "--no-gui", "--norc", "--quiet", "--path", str(root / "toolbox"), "--eval", script],
                         capture_output=True, text=True, check=True, timeout=120)
    assert out.stdout.splitlines() == study(threads=2).lines


def test_the_guide_power_analysis_runs_as_written(capsys, tmp_path):
    """The first block of the planning section of docs/studies.md, with
    fewer studies; its numbers are those of the full run, in
    bench/RESULTS.md."""
    from guide_examples import code_blocks, example_folder, run_blocks, section

    block = code_blocks(section("docs/studies.md", "Planning a study: power and parameter recovery"))[0]
    assert "studies=200" in block
    with example_folder(tmp_path):
        run_blocks([block.replace("studies=200", "studies=3")], "docs/studies.md")
    assert "3 simulated studies of 20 participants, seed 2026; 120 fits" in capsys.readouterr().out


def test_the_guides_process_pool_recipe_runs_as_a_script(tmp_path):
    """The studies guide's ProcessPoolExecutor block, pasted into a script
    as it is, with fewer studies and workers."""
    import subprocess
    import sys

    from guide_examples import code_blocks, example_folder, section

    block = next(b for b in code_blocks(section("docs/studies.md", "Planning a study: power and parameter recovery"))
                 if "ProcessPoolExecutor(" in b)
    assert "studies=200" in block and "max_workers=4" in block
    with example_folder(tmp_path):
        (tmp_path / "plan.py").write_text(block.replace("studies=200", "studies=3")
                                          .replace("max_workers=4", "max_workers=2"))
        out = subprocess.run([sys.executable, "plan.py"], capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith("3 simulated studies of 20 participants, seed 2026; 120 fits")
    assert len((tmp_path / "build" / "study_20.jsonl").read_text().splitlines()) == 1 + 3


def test_the_bootstrap_on_threads_and_processes_gives_the_library_bootstrap():
    from pathlib import Path

    trials = qel.read_trials(Path(__file__).resolve().parent.parent.parent / "examples" / "data" /
                             "example_trials.csv")
    models = dict(restricted=dict(sigma=0), full=dict(), sets=6, seed=3)
    serial = qel.bootstrap_likelihood_ratio_test(trials, **models)
    assert serial.bootstrap_sets.min() > 0
    pd.testing.assert_frame_equal(qel.bootstrap_test(trials, threads=3, **models), serial)
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        pd.testing.assert_frame_equal(qel.bootstrap_test(trials, executor=pool, batch_size=4, **models), serial)
    one = trials[trials.participant == "p01"]
    a, b = qel.bootstrap_test(one, threads=1, **models), qel.bootstrap_likelihood_ratio_test(one, **models)
    assert (a.p_value, a.bootstrap_sets, a.null_distribution) == (b.p_value, b.bootstrap_sets, b.null_distribution)


def test_power_over_trials_per_cell_and_the_sizes_asked_for():
    curve = qel.power_curve(design(), truth(0.3), participants=3, trials_per_cell=[4, 40], studies=30, seed=4,
                            threads=2, **MODELS)
    assert curve.by == "trials_per_cell" and curve.sizes == [4, 40]
    assert len(curve.studies[40].lines) == 30 and curve.studies[40].settings["trials_per_cell"] == 40
    power = curve.table[curve.table.test == "paired t"].set_index("size").power
    assert power[40] > power[4]
    for sizes, message in ((dict(participants=[2, 3], trials_per_cell=[4, 5]), "exactly one of"),
                           (dict(participants=3), "exactly one of"),
                           (dict(participants=[3, 3]), "must list different sizes")):
        with pytest.raises(ValueError, match=message):
            qel.power_curve(design(), truth(0), studies=2, **sizes, **MODELS)


def test_the_goodness_of_fit_bootstrap_on_executors_gives_the_local_run():
    from pathlib import Path

    trials = qel.read_trials(Path(__file__).resolve().parent.parent.parent / "examples" / "data" /
                             "example_trials.csv")
    with pytest.warns(qel.FitWarning):
        fits = qel.fit(trials, sigma=0, threads=2, progress=False)
    local = qel.goodness_of_fit(fits, bootstrap=6, seed=4)
    assert (local.n_bootstrap > 0).all()
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        pd.testing.assert_frame_equal(qel.goodness_of_fit(fits, bootstrap=6, seed=4, executor=pool, batch_size=4),
                                      local)
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        on_cluster = fits[0].goodness_of_fit(bootstrap=6, seed=4, executor=client.get_executor(), batch_size=2)
    assert on_cluster == fits[0].goodness_of_fit(bootstrap=6, seed=4)
    with pytest.raises(TypeError, match="executor must be a concurrent.futures.Executor"):
        qel.goodness_of_fit(fits, bootstrap=2, executor="pool")


def test_seeds_are_exact_to_2_to_the_64():
    one = study(studies=1, threads=1, seed=2 ** 53)
    for seed in (2 ** 53 + 1, 2 ** 63 + 1):
        other = study(studies=1, threads=1, seed=seed)
        assert other.key != one.key and other.lines != one.lines
    assert study(studies=1, threads=1, seed=np.uint64(2 ** 64 - 1)).key == study(studies=1, seed=2 ** 64 - 1).key
    # The sampler's seeds stop at 2**53 in every host: an int beyond is refused, not rounded.
    with pytest.raises(ValueError, match="seed must be a whole number from 0 to 9007199254740992"):
        qel.simulate(design(), P, seed=2 ** 53 + 1)


def test_checkpoint_lines_of_another_study_or_edited_are_refused(tmp_path):
    path, other = tmp_path / "study.jsonl", tmp_path / "other.jsonl"
    study(studies=2, threads=1, checkpoint=path)
    study(studies=2, threads=1, checkpoint=other, seed=6)
    head, first, second = path.read_text().splitlines()
    foreign = other.read_text().splitlines()[2]
    edited = first.replace('"participants":3', '"participants":4')
    for lines, message in [([head, first, foreign], "study.jsonl:3: a study of another design, model or seed"),
                           ([head, first, first], r"study.jsonl:3: study 0 is there twice \(lines 2 and 3\)"),
                           ([head, edited], "study.jsonl:2: the line's digest is not that of its numbers")]:
        path.write_text("\n".join(lines) + "\n")
        with pytest.raises(ValueError, match=message):
            study(studies=2, threads=1, checkpoint=path)
    with pytest.raises(OSError, match=f"checkpoint {tmp_path} is a folder; give the name of a file"):
        study(studies=2, threads=1, checkpoint=tmp_path)
    nowhere = tmp_path / "no such folder" / "study.jsonl"
    with pytest.raises(OSError, match=f"checkpoint {nowhere}"):
        study(studies=2, threads=1, checkpoint=nowhere)
