"""Figure files written safely: the temporary file is made exclusively, so a
link planted at its name (or at the figure's) is not followed and the figure
is a regular file with the user's umask; leftovers of killed writes are
removed at the next write when their process no longer runs; any failure
of writing is an OSError naming the figure's file."""
import errno
import os
import secrets
import stat
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

import matplotlib
import pytest

import qel

matplotlib.use("Agg")
from matplotlib.figure import Figure  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent.parent
EXAMPLE = ROOT / "examples" / "data" / "example_trials.csv"


@pytest.fixture(scope="module")
def fitted():
    trials = qel.read_trials(EXAMPLE)
    return qel.fit(trials[trials.participant == "p01"], sigma=0)


@pytest.fixture
def umask_027():
    before = os.umask(0o027)
    yield
    os.umask(before)


def test_a_planted_link_is_not_followed_and_the_figure_is_a_regular_file(tmp_path, fitted, monkeypatch, umask_027):
    other = tmp_path / "someone else's"
    other.write_text("kept\n")
    # The first name tried made known (all "A"), and a link planted there;
    # the figure's own name a link to the same file.
    planted = tmp_path / f".fit.png.qel-partial-{os.getpid()}-{'A' * 12}"
    planted.symlink_to(other)
    (tmp_path / "fit.png").symlink_to(other)
    draws = iter("A" * 12)
    real_choice = secrets.choice
    monkeypatch.setattr(secrets, "choice", lambda letters: next(draws, None) or real_choice(letters))
    qel.plot_fit(fitted, tmp_path / "fit.png", width=3)
    assert next(draws, None) is None, "the planted name was never tried"
    assert other.read_text() == "kept\n" and planted.is_symlink()
    mode = os.lstat(tmp_path / "fit.png").st_mode
    assert stat.S_ISREG(mode) and stat.S_IMODE(mode) == 0o640
    assert (tmp_path / "fit.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(["fit.png", other.name, planted.name])


def test_leftovers_of_writers_that_no_longer_run_are_removed(tmp_path, fitted):
    child = subprocess.Popen([sys.executable, "-c", ""])
    child.wait()
    dead, live = child.pid, os.getpid()
    removed = [f".fit.svg.qel-partial-{dead}-Ab3dE6fG8hJ1", f".fit.svg.qel-partial-{dead}-x"]
    kept = [f".fit.svg.qel-partial-{live}-Ab3dE6fG8hJ1",  # a live writer's
            f".fit.pdf.qel-partial-{dead}-Ab3dE6fG8hJ1",  # another file's
            f".fit.svg.qel-partial-{dead}-Ab3.svg",  # not of the pattern
            ".fit.svg.qel-partial-0-Ab3dE6fG8hJ1",
            f".fit.svg.partial-{dead}.svg"]
    for name in removed + kept:
        (tmp_path / name).write_text("part")
    qel.plot_fit(fitted, tmp_path / "fit.svg", width=3)
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(kept + ["fit.svg"])


def _failing_savefig(error):
    def savefig(self, out, **options):
        out.write(b"%PDF-1.4 part")
        raise error
    return savefig


def _spent_stream():
    # As matplotlib's PDF writer fails on a full disk: the disk's error,
    # then another while it closes its stream.
    try:
        raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
    except OSError:
        try:
            raise AttributeError("'Stream' object has no attribute 'pos'")
        except AttributeError as e:
            return e


@pytest.mark.parametrize("error, code, message", [
    (zlib.error("Error -2 while flushing: inconsistent stream state"), errno.EIO,
     "cannot write the figure: Error -2 while flushing: inconsistent stream state"),
    (_spent_stream(), errno.ENOSPC, "cannot write the figure: No space left on device"),
    (OSError(errno.EDQUOT, os.strerror(errno.EDQUOT)), errno.EDQUOT,
     "cannot write the figure: " + os.strerror(errno.EDQUOT)),
])
def test_a_failed_write_is_an_oserror_naming_the_file(tmp_path, fitted, monkeypatch, error, code, message):
    target = tmp_path / "fit.pdf"
    target.write_bytes(b"the figure before")
    monkeypatch.setattr(Figure, "savefig", _failing_savefig(error))
    with pytest.raises(OSError) as raised:
        qel.plot_fit(fitted, target, width=3)
    assert (raised.value.errno, raised.value.strerror, raised.value.filename) == (code, message, str(target))
    assert target.read_bytes() == b"the figure before"
    assert [p.name for p in tmp_path.iterdir()] == ["fit.pdf"]


def test_a_pdf_on_a_full_disk_is_an_oserror_naming_the_file(fitted):
    folder = tempfile.mkdtemp(prefix="qelfull.")
    try:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", folder],
                          capture_output=True).returncode != 0:
            pytest.skip("cannot mount a small tmpfs here (not root?)")
        try:
            target = os.path.join(folder, "fit.pdf")
            with pytest.raises(OSError) as raised:
                qel.plot_fit(fitted, target)
            assert (raised.value.errno, raised.value.filename) == (errno.ENOSPC, target)
            assert os.listdir(folder) == []
        finally:
            subprocess.run(["umount", folder], check=True)
    finally:
        os.rmdir(folder)
