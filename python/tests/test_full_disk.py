"""Files written whole or not at all: on a full disk (a small tmpfs, when
this process may mount one) a figure, a trials file and saved fits leave
nothing behind and raise OSError naming the path; an empty path is
refused."""
import os
import subprocess
import tempfile
import warnings

import pytest

import qel

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
EXAMPLE = os.path.join(ROOT, "examples", "data", "example_trials.csv")


@pytest.fixture
def small_disk():
    folder = tempfile.mkdtemp(prefix="qelfull.")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    if not mounted:
        os.rmdir(folder)
        pytest.skip("cannot mount a small tmpfs here (not root?)")
    yield folder
    if subprocess.run(["umount", folder]).returncode == 0:
        os.rmdir(folder)


@pytest.fixture(scope="module")
def trials_and_fits():
    trials = qel.read_trials(EXAMPLE)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return trials, qel.fit(trials, threads=1)


def many_fits(fits, copies):
    """The fits again and again, each copy under its own participants (a
    collection holds one fit per participant)."""
    with tempfile.TemporaryDirectory() as folder:
        qel.save_fits(fits, os.path.join(folder, "fits.txt"))
        with open(os.path.join(folder, "fits.txt"), encoding="utf-8") as f:
            lines = f.read().splitlines()[:-1]  # without its digest: a file of the first format
        head, body = lines[:3], lines[3:-1]
        out = ["qel-fits 1", head[1], f"fits {len(fits) * copies}"]
        for c in range(copies):
            for line in body:
                key = line.split(" ", 1)[0]
                if key == "warning_kinds":
                    continue  # the first format kept no kinds
                if key == "fit":
                    line = f"fit {int(line.split()[1]) + c * len(fits)}"
                elif key == "participant":
                    line = f"{line}-{c}"
                out.append(line)
        with open(os.path.join(folder, "many.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(out + ["end "]) + "\n")
        return qel.load_fits(os.path.join(folder, "many.txt"))


def test_a_full_disk_leaves_no_file_and_the_error_names_the_path(small_disk, trials_and_fits):
    trials, fits = trials_and_fits
    cases = [
        (os.path.join(small_disk, "fit.png"), lambda path: qel.plot_fit(fits, path)),
        (os.path.join(small_disk, "trials.csv"), lambda path: qel.write_trials(trials.loc[trials.index.repeat(60)], path)),
        (os.path.join(small_disk, "fits.txt"), lambda path: qel.save_fits(many_fits(fits, 20), path)),
    ]
    for path, write in cases:
        with pytest.raises(OSError) as caught:
            write(path)
        assert path in str(caught.value)
        assert os.listdir(small_disk) == []


def test_an_empty_path_is_refused(trials_and_fits, tmp_path, monkeypatch):
    trials, fits = trials_and_fits
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="the file name is empty"):
        qel.write_trials(trials, "")
    with pytest.raises(ValueError, match="it is empty"):
        qel.plot_fit(fits, "")
    assert os.listdir(tmp_path) == []
