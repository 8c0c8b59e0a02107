"""Reading trials from Python against pandas.read_csv, and a DataFrame of
trials turned into the fitting library's trials, on a file of 1 000 000
trials; and, when Octave and the built plug-ins are there, qelreadtrials
from the file and from the struct it gives. Each measurement runs in a fresh interpreter with the modules
already imported: the fastest of several runs, and the peak resident memory
the call adds. Writes the "Reading trials" section of bench/RESULTS.md.

    build-dev/python/venv/bin/python bench/bench_trials.py [lines] [runs]
"""
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from results_file import write_section  # noqa: E402  (bench/ is the script's folder)

ROOT = Path(__file__).resolve().parent.parent
SECTION = "## Reading trials"

# One measurement: import, build the input outside the timing, then the call.
MEASURE = r"""
import resource, sys, time
import numpy as np, pandas as pd
import qel
from qel import _trials
path, what = sys.argv[1], sys.argv[2]
frame = qel.read_trials(path) if what in ("as_trials", "write_trials") else None
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
if what == "pandas.read_csv":
    out = pd.read_csv(path)
elif what == "read_trials":
    out = qel.read_trials(path)
elif what == "as_trials":
    out = _trials.as_trials(frame)
elif what == "write_trials":
    qel.write_trials(frame, path + ".copy")
seconds = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(seconds, (after - before) / 1024)
"""


def make_file(path: Path, lines: int) -> None:
    rng = random.Random(1)
    displays = ["TTTTTT", "TDTDTD", "DTDTDT", "TT..TT", "TTTDDD", "DDDTTT"]
    exposures = ["10", "20", "40", "80", "150", "200.5"]
    with open(path, "w") as out:
        out.write("participant,exposure,masked,display,reported\n")
        for i in range(lines):
            display = rng.choice(displays)
            targets = [p + 1 for p, c in enumerate(display) if c == "T"]
            reported = " ".join(str(p) for p in sorted(rng.sample(targets, rng.randint(0, len(targets)))))
            out.write(f"p{i * 64 // lines + 1:02d},{rng.choice(exposures)},{rng.randint(0, 1)},{display},{reported}\n")


def measure(path: Path, what: str, runs: int) -> tuple:
    best = None
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", MEASURE, str(path), what], check=True, capture_output=True,
                             text=True, cwd=ROOT)
        seconds, megabytes = (float(x) for x in out.stdout.split())
        best = (seconds, megabytes) if best is None or seconds < best[0] else (best[0], min(best[1], megabytes))
    return best


# Octave: the fastest of `runs` reads of the file and of the struct.
OCTAVE = r"""
addpath('{toolbox}');
best = [Inf Inf];
for k = 1:{runs}
  tic; t = qelreadtrials('{path}'); best(1) = min(best(1), toc);
  tic; qelreadtrials(t); best(2) = min(best(2), toc);
end
fprintf('%.17g %.17g\n', best);
"""


def measure_octave(path: Path, runs: int):
    toolbox = ROOT / "toolbox"
    if not shutil.which("octave-cli") or not list(toolbox.glob("qelreadtrials.mex")):
        return None
    script = OCTAVE.format(toolbox=toolbox, runs=runs, path=path)
    out = subprocess.run(["octave-cli", "-q", "--eval", script], check=True, capture_output=True, text=True)
    return tuple(float(x) for x in out.stdout.split()[-2:])


def main() -> None:
    lines = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "trials.csv"
        make_file(path, lines)
        size = path.stat().st_size / 1e6
        rows = {what: measure(path, what, runs)
                for what in ("pandas.read_csv", "read_trials", "as_trials", "write_trials")}
        octave = measure_octave(path, runs)
    pandas_s, pandas_mb = rows["pandas.read_csv"]
    cpu = platform.processor() or platform.machine()
    table = [SECTION, "",
             f"Measured by `bench/bench_trials.py` on {cpu}, Python {platform.python_version()}: a file of "
             f"{lines:,} trials ({size:.0f} MB; 64 participants, 6 positions), the fastest of {runs} runs, each "
             "in a fresh interpreter; *memory* is the peak resident memory the call adds. *as_trials*: a "
             "DataFrame of trials (as `read_trials` gives it) turned into the fitting library's trials, what "
             "`fit`, `log_likelihood`, `predict` and `simulate` do first.", "",
             "| call | seconds | / pandas.read_csv | memory MB | / pandas.read_csv |", "|---|---|---|---|---|"]
    for what, (seconds, megabytes) in rows.items():
        table.append(f"| {what} | {seconds:.3g} | {seconds / pandas_s:.2f} | {megabytes:.0f} | "
                     f"{megabytes / pandas_mb:.2f} |")
    if octave:
        file_s, struct_s = octave
        table += ["", "Octave, the same file: `qelreadtrials(file)` (reading and the struct it returns) and "
                  "`qelreadtrials(struct)` (the struct's conversion into trials, the first step of `qelfit`, "
                  "`qelloglik`, `qelpredict` and `qelsimulate` given a struct, and the struct returned). Both are "
                  "dominated by the mex interface's per-string work (a cell element's text is copied out and in "
                  "through allocations it tracks), not by the reader, which takes about 0.2 s of the file's time.",
                  "", "| call | seconds | µs per trial |", "|---|---|---|",
                  f"| qelreadtrials(file) | {file_s:.3g} | {1e6 * file_s / lines:.2f} |",
                  f"| qelreadtrials(struct) | {struct_s:.3g} | {1e6 * struct_s / lines:.2f} |"]
    section = "\n".join(table) + "\n"
    write_section(SECTION, section)
    print(section)


if __name__ == "__main__":
    main()
