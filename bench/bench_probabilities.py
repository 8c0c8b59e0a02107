"""The five probabilities from Python and R, two builds side by side: a
scalar call and a call over 600 exposure durations of the encoding
probability (three elements, no derivatives), and the same with the
derivatives of the whole-report probability. Each build is measured in a
fresh interpreter, old and new in turn, three rounds; the median of the
three rounds per build, and the ratio new / old. Writes the "The
probabilities from Python and R" section of bench/RESULTS.md.

    build/python/venv/bin/python bench/bench_probabilities.py OLD_PYTHON OLD_R_LIBRARY \
        [NEW_PYTHON [NEW_R_LIBRARY]]

OLD_PYTHON is the interpreter of a virtual environment with the other
build's qel package, OLD_R_LIBRARY the R library it was installed into;
the new build defaults to build/python/venv/bin/python and build/r/library.
"""
import platform
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

from results_file import write_section  # noqa: E402  (bench/ is the script's folder)

ROOT = Path(__file__).resolve().parent.parent
SECTION = "## The probabilities from Python and R"
ROUNDS = 3

# Per call, in seconds: the fastest of five repeats of a timed loop.
PYTHON = r"""
import timeit
import numpy as np
import qel
v = [0.03, 0.05, 0.02]
K = [0.1, 0.4, 0.8]
taus = np.linspace(0, 300, 600)
calls = {
    "scalar": (lambda: qel.encoding_probability(50, v, K, 0), 20000),
    "600 exposures": (lambda: qel.encoding_probability(taus, v, K, 0), 300),
    "scalar, derivatives": (lambda: qel.whole_report_probability(50, v, K, [0, 2], 10, derivatives=True), 10000),
}
for name, (call, number) in calls.items():
    call()
    print(name, min(timeit.repeat(call, number=number, repeat=5)) / number)
"""

R = r"""
args <- commandArgs(trailingOnly = TRUE)
library(qel, lib.loc = args[1])
v <- c(0.03, 0.05, 0.02)
K <- c(0.1, 0.4, 0.8)
taus <- seq(0, 300, length.out = 600)
time_of <- function(call, number) {
  call()
  best <- Inf
  for (r in 1:5) {
    start <- proc.time()[["elapsed"]]
    for (i in seq_len(number)) call()
    best <- min(best, proc.time()[["elapsed"]] - start)
  }
  best / number
}
cat("scalar", time_of(function() encoding_probability(50, v, K, 1), 10000), "\n")
cat("600 exposures", time_of(function() encoding_probability(taus, v, K, 1), 300), "\n")
cat("scalar, derivatives",
    time_of(function() whole_report_probability(50, v, K, c(1, 3), 10, derivatives = TRUE), 5000), "\n")
"""


def measure(command: list) -> dict:
    out = subprocess.run(command, check=True, capture_output=True, text=True, cwd="/").stdout
    times = {}
    for line in out.strip().splitlines():
        name, seconds = line.rstrip().rsplit(" ", 1)
        times[name.strip()] = float(seconds)
    return times


def rounds(old: list, new: list) -> tuple:
    """Median per call of each build over ROUNDS rounds, old and new in turn."""
    runs = {"old": [], "new": []}
    for _ in range(ROUNDS):
        runs["old"].append(measure(old))
        runs["new"].append(measure(new))
    medians = {build: {name: statistics.median(r[name] for r in got) for name in got[0]}
               for build, got in runs.items()}
    return medians["old"], medians["new"]


def table(host: str, old: dict, new: dict) -> list:
    lines = []
    for name in old:
        ratio = new[name] / old[name]
        lines.append(f"| {host} | {name} | {old[name] * 1e6:.2f} µs | {new[name] * 1e6:.2f} µs | {ratio:.2f} |")
    return lines


def main() -> None:
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old_python, old_r = sys.argv[1], sys.argv[2]
    new_python = sys.argv[3] if len(sys.argv) > 3 else str(ROOT / "build/python/venv/bin/python")
    new_r = sys.argv[4] if len(sys.argv) > 4 else str(ROOT / "build/r/library")
    rows = table("Python", *rounds([old_python, "-c", PYTHON], [new_python, "-c", PYTHON]))
    rscript = shutil.which("Rscript")
    if rscript:
        rows += table("R", *rounds([rscript, "-e", R, old_r], [rscript, "-e", R, new_r]))
    section = "\n".join([
        SECTION,
        "",
        "Per call, the median of three rounds (old and new build in turn, each round the fastest of five",
        "timed loops in a fresh interpreter): `encoding_probability` over three elements without",
        "derivatives, at one exposure and at 600, and `whole_report_probability` with its derivatives.",
        f"Machine: {platform.machine()}, {platform.python_version()} (`bench/bench_probabilities.py`).",
        "",
        "| host | call | old build | new build | new / old |",
        "|---|---|---|---|---|",
        *rows,
        "",
    ])
    print(section)
    write_section(SECTION, section)


if __name__ == "__main__":
    main()
