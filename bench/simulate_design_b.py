"""Simulates data sets of the calibration's design class b and writes them
as CSV files of trials, one participant per data set.

    build/python/venv/bin/python bench/simulate_design_b.py [sets] [seed] [folder]

One participant: 6 positions; displays TTTTTT (whole report) and TDTDTD
(partial report, targets at positions 1, 3 and 5), masked, exposures 10,
30, 60, 120 and 200 ms, 20 trials per display and exposure in each of two
conditions (400 trials). C 67 and 50 elements/s in conditions "one" and
"two"; the weights 0.11 0.22 0.11 0.16 0.16 0.24, alpha 0.55,
P(K = 0..6) = 0 0 0.15 0.45 0.30 0.10 0, t0 17.6 ms, sigma 5 ms, mu 0,
shared. Data set s (from 0) is drawn with seed `seed` + s; bench/
calibration.cpp draws the same class with the library's sampler.
"""
from __future__ import annotations

import sys
from pathlib import Path

import pandas as pd

import qel

W = [0.11, 0.22, 0.11, 0.16, 0.16, 0.24]
CAPACITY = [0, 0, 0.15, 0.45, 0.30, 0.10, 0]
TRUTH = {"one": qel.Parameters(C=67, w=W, alpha=0.55, capacity=CAPACITY, t0=17.6, sigma=5, mu=0),
         "two": qel.Parameters(C=50, w=W, alpha=0.55, capacity=CAPACITY, t0=17.6, sigma=5, mu=0)}


def design() -> pd.DataFrame:
    """The 400 trials without outcomes."""
    rows = [{"participant": "b", "condition": condition, "exposure": exposure, "masked": True, "display": display}
            for condition in TRUTH for display in ("TTTTTT", "TDTDTD") for exposure in (10, 30, 60, 120, 200)
            for _ in range(20)]
    return pd.DataFrame(rows)


def main() -> None:
    sets = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    folder = Path(sys.argv[3]) if len(sys.argv) > 3 else Path("design_b")
    folder.mkdir(parents=True, exist_ok=True)
    for s in range(sets):
        trials = qel.simulate(design(), TRUTH, seed=seed + s)
        qel.write_trials(trials, folder / f"set_{s:04d}.csv")
    print(f"wrote {sets} data sets of design b to {folder}")


if __name__ == "__main__":
    main()
