"""The Python examples of the lab workflow (docs/lab-workflow.md) and of the
planning of studies (docs/studies.md) run as written, with fewer studies:
the power curve, the Dask script run as a script on a local cluster of
worker processes, and the MPI script under mpiexec, whose curve is the one
computed here."""
import os
import shutil
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")

import pandas as pd
import pytest

import qel
from guide_examples import code_blocks, example_folder, run_blocks, section

PLANNING = "Planning a study: power and parameter recovery"


def test_the_lab_workflow_runs_as_written(tmp_path, capsys):
    blocks = code_blocks(section("docs/lab-workflow.md"))
    assert len(blocks) == 1
    with example_folder(tmp_path):
        run_blocks(blocks, "docs/lab-workflow.md")
    out = capsys.readouterr().out.splitlines()
    # What the comments say the lines print.
    assert out[0] == "{'intrusions': 100, 'distractor_reports': 31, 'repeats': 78}"
    assert out[1:] == ["participant 1: C = 54.6 elements/s", "440"]
    written = qel.read_trials(tmp_path / "build" / "lab_trials.csv")
    assert len(written) == 1320 and {"session", "block", "trial", "rt"} <= set(written.columns)


def fewer(block: str, **substitutions: str) -> str:
    for old, new in substitutions.items():
        assert old in block, old
        block = block.replace(old, new)
    return block


def test_the_power_curve_runs_as_written(tmp_path):
    first, curve = code_blocks(section("docs/studies.md", PLANNING))[:2]
    with example_folder(tmp_path):
        namespace = run_blocks([first.replace("studies=200", "studies=2").replace("print(study)", "")],
                               "docs/studies.md")
        run_blocks([curve.replace("studies=200", "studies=2")], "docs/studies.md", namespace)
    assert namespace["curve"].sizes == [10, 20, 30, 40]
    assert (tmp_path / "build" / "power_curve.png").stat().st_size > 0
    assert sorted(p.suffix for p in (tmp_path / "build" / "power_runs").iterdir()) == [".jsonl"] * 4


def test_the_dask_script_runs_as_pasted(tmp_path):
    """As a script of its own, whose worker processes import it again."""
    script = fewer(code_blocks(section("docs/studies.md", PLANNING))[2],
                   **{"n_workers=8": "n_workers=2", "studies=2000": "studies=3"})
    with example_folder(tmp_path):
        (tmp_path / "plan.py").write_text(script)
        done = subprocess.run([sys.executable, "plan.py"], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.startswith("3 simulated studies of 20 participants, seed 2026; 120 fits"), done.stdout
    kept = (tmp_path / "build" / "study_20.jsonl").read_text().splitlines()
    assert sum('"index"' in line for line in kept) == 3     # the checkpoint holds every study


def test_the_mpi_script_runs_under_mpiexec(tmp_path):
    mpiexec = shutil.which("mpiexec")
    assert mpiexec, "mpiexec not found: install Debian's openmpi-bin (scripts/lib/packages.sh)"
    script = fewer(code_blocks(section("docs/studies.md", PLANNING))[3],
                   **{"studies=2000": "studies=2", "participants=[10, 20, 30, 40]": "participants=[4, 6]"})
    env = dict(os.environ)
    if os.geteuid() == 0:   # Open MPI runs as root only when told to
        env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    with example_folder(tmp_path):
        (tmp_path / "plan.py").write_text(script)
        done = subprocess.run([mpiexec, "-n", "3", "--oversubscribe", sys.executable, "-m", "mpi4py.futures",
                               "plan.py"], capture_output=True, text=True, timeout=300, env=env)
        assert done.returncode == 0, done.stderr
        namespace = run_blocks([script.split('\nif __name__ == "__main__":', 1)[0]], "plan.py",
                               {"__name__": "plan"})
    local = qel.power_curve(namespace["design"], {"neutral": namespace["neutral"], "alert": namespace["alert"]},
                            participants=[4, 6], studies=2, seed=2026, general=dict(per_condition="C"),
                            restricted=dict(), threads=2, progress=False)
    assert done.stdout.strip() == local.table.to_string().strip()
    assert len(list((tmp_path / "build" / "power_runs").iterdir())) == 2
