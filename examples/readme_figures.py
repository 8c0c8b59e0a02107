"""Draws the README's figures from Python into docs/: the fit of
participant P1 of the example experiment (docs/fit_example_python.png and
.pdf) and of participant s01 of the two-condition experiment with C per
condition (docs/two_conditions_python.png and .pdf), the same figures
examples/readme_figures.m draws from Octave. scripts/figures runs both."""
from pathlib import Path

import qel

ROOT = Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"

trials = qel.read_trials(ROOT / "examples" / "data" / "example_experiment.csv")
fit = qel.fit(trials[trials.participant == "P1"])
study = qel.read_trials(ROOT / "examples" / "data" / "two_condition_experiment.csv")
by_C = qel.fit(study[study.participant == "s01"], per_condition="C")
for suffix in (".png", ".pdf"):
    for name, result in (("fit_example_python", fit), ("two_conditions_python", by_C)):
        path = DOCS / (name + suffix)
        qel.plot_fit(result, path)
        print(f"Figure: {path}")
