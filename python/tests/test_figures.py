"""The figure of a fit as a file, from Python: each format opens as that
format at the size asked for and the figure is closed once written; labels
from the data are drawn as written; a display type has the colour fixed by
its name (the same as in Octave) whatever the order of the trials, or the
colour one gives it; bad paths, sizes and colours are refused with the
Octave toolbox's words."""
import re
import struct
import warnings
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import matplotlib
import numpy as np
import pytest

import qel
from qel._figures import display_type_colors

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent.parent
EXAMPLE = ROOT / "examples" / "data" / "example_trials.csv"
LABEL = "s01_neutral ü $x^2$"


@pytest.fixture(scope="module")
def trials():
    trials = qel.read_trials(EXAMPLE)
    trials = trials[trials.participant == "p01"].copy()
    trials["participant"] = LABEL
    return trials


@pytest.fixture(scope="module")
def fitted(trials):
    return qel.fit(trials, sigma=0)


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


def test_each_format_opens_at_its_size_and_the_figure_is_closed(tmp_path, fitted):
    before = set(plt.get_fignums())
    figure = qel.plot_fit(fitted, tmp_path / "fit.png", width=6, height=3, resolution=150)
    assert png_size(tmp_path / "fit.png") == (900, 450)
    assert figure.number not in plt.get_fignums()
    qel.plot_fit(fitted, tmp_path / "fit.pdf", width=6)
    data = (tmp_path / "fit.pdf").read_bytes()
    box = re.search(rb"MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)", data)
    assert data.startswith(b"%PDF-") and abs(float(box.group(1)) - 432) < 1
    qel.plot_fit(fitted, tmp_path / "sub" / "fit.svg", width=8, height=4)
    root = ElementTree.parse(tmp_path / "sub" / "fit.svg").getroot()
    assert root.tag.endswith("svg") and (root.get("width"), root.get("height")) == ("576pt", "288pt")
    # Drawn as written, kept as text.
    texts = ["".join(t.itertext()) for t in root.iter() if t.tag.endswith("text")]
    assert f"Participant {LABEL}:" in " ".join(texts)
    assert set(plt.get_fignums()) == before
    assert not list(tmp_path.rglob(".*partial*"))
    # Many figures written in a row leave none open behind them.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for i in range(22):
            qel.plot_fit(fitted, tmp_path / "again.png", width=3)
    assert set(plt.get_fignums()) == before


def test_labels_are_drawn_as_written(fitted):
    figure = qel.plot_fit(fitted)
    header = figure.texts[0]
    assert header.get_text().startswith(f"Participant {LABEL}:") and not header.get_parse_math()
    figure.canvas.draw()  # mathtext would fail on nothing here, but would drop the $ and ^
    assert header.get_window_extent().width > 0
    plt.close(figure)


def test_the_colour_of_a_display_type_is_fixed_by_its_name(trials, fitted):
    # The same colours as the Octave toolbox, a collision included: "TDTD
    # masked" and "TTTT masked" hash to one colour; the later by name takes
    # the next.
    expected = {"TTTT masked": (230, 159, 0), "TTTT unmasked": (213, 94, 0), "TDTD masked": (204, 121, 167),
                "TTTTTT masked": (0, 114, 178), "TDTDTD masked": (0, 158, 115)}
    for order in (list(expected)[:3], list(expected)[2::-1] + ["DTDT masked"]):
        colours = display_type_colors(order)
        for name in order:
            if name in expected:
                assert tuple(round(255 * c) for c in colours[name]) == expected[name]
    # In the figures of the same trials listed in the opposite order.
    drawn = []
    for data in (trials, trials.iloc[::-1]):
        ax = qel.plot_mean_score(qel.fit(data, sigma=0) if data is not trials else fitted)
        legend = ax.get_legend()
        drawn.append({t.get_text(): line.get_color() for t, line in zip(legend.get_texts(), legend.legendHandles)})
        plt.close(ax.figure)
    assert drawn[0] == drawn[1] and len(drawn[0]) >= 2
    own = display_type_colors(["TDTD masked", "TTTT masked"], {"TDTD masked": "#102030"})
    assert own["TDTD masked"] == (16 / 255, 32 / 255, 48 / 255)
    assert tuple(round(255 * c) for c in own["TTTT masked"]) == (204, 121, 167)


def test_own_colours_are_drawn(tmp_path, fitted):
    qel.plot_fit(fitted, tmp_path / "own.png", colors={"TDTD masked": "#102030"})
    pixels = (plt.imread(tmp_path / "own.png")[..., :3] * 255).round().reshape(-1, 3)
    assert (pixels == [16, 32, 48]).all(axis=1).sum() >= 50


def test_participants_are_chosen_and_failed_fits_left_out(tmp_path):
    fits = qel.fit(EXAMPLE, sigma=0)
    names = [f.participant for f in fits]
    figure = qel.plot_fit(fits, participants=names[:0:-1])
    assert [t.get_text().split(":")[0] for t in figure.texts if t.get_text().startswith("Participant")] == \
        [f"Participant {n}" for n in names[:0:-1]]
    plt.close(figure)
    with pytest.raises(ValueError, match="no fit of participant nobody in fits"):
        qel.plot_fit(fits, participants=["nobody"])
    failed = qel.fit(EXAMPLE, sigma=0)
    failed[1].ok, failed[1].message = False, "the fit went nowhere"
    with pytest.warns(UserWarning, match=f"the fit of participant {names[1]} failed \\(the fit went nowhere\\); left out"):
        figure = qel.plot_fit(failed)
    assert len(figure.axes) == 3 * (len(names) - 1)
    plt.close(figure)


@pytest.mark.parametrize("arguments, error, message", [
    (dict(path=""), ValueError, "path must name a .png, .pdf or .svg file; it is empty"),
    (dict(path="fit.jpg"), ValueError, "path must end in .png, .pdf or .svg, not 'fit.jpg'"),
    (dict(path="fit"), ValueError, "path must end in .png, .pdf or .svg"),
    (dict(width=0), ValueError, "width must be a positive number of inches"),
    (dict(height=[1, 2]), ValueError, "height must be a positive number of inches"),
    (dict(resolution=-1), ValueError, "resolution must be a positive number of dots per inch"),
    (dict(colors={"TTTT": (0, 0, 1)}), ValueError,
     "colors: 'TTTT' is not a display and mask such as 'TDTDTD masked'"),
    (dict(colors={"TTTT masked": (0, 0, 2)}), ValueError,
     "colors: the colour of 'TTTT masked' must be an RGB triple in [0, 1] or '#rrggbb'"),
    (dict(colors=[(0, 0, 1)]), TypeError, "colors must be a dict of {type: colour}"),
])
def test_bad_paths_sizes_and_colours_are_refused(tmp_path, fitted, arguments, error, message, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error, match=re.escape(message)):
        qel.plot_fit(fitted, **arguments)
    assert not any(tmp_path.iterdir())
