"""A fit from R against the same fit from Python: qel_fit() on a data.frame
of trials against qel.fit() on a DataFrame of the same trials, with the same
number of threads, on the shipped example experiments. Each measurement runs
in a fresh interpreter with the package loaded and the trials read outside
the timing; the fastest of several runs. Writes the "The fit from R" section
of bench/RESULTS.md.

    build/python/venv/bin/python bench/bench_r_fit.py [runs] [R library folder]

The R package comes from the library folder (default build/r/library, where
the CMake build installs it); the Python package from the interpreter that
runs this script.
"""
import os
import platform
import subprocess
import sys
from pathlib import Path

from results_file import write_section  # noqa: E402  (bench/ is the script's folder)

ROOT = Path(__file__).resolve().parent.parent
SECTION = "## The fit from R"
# The trials and the options of the fit (written alike in both languages).
CASES = (("example_experiment.csv", ""), ("two_condition_experiment.csv", ""),
         ("two_condition_experiment.csv", "starts=5"))
THREADS = (1, 4)

PYTHON = r"""
import sys, time
import qel
path, threads, options = sys.argv[1], int(sys.argv[2]), eval(f"dict({sys.argv[3]})")
frame = qel.read_trials(path)
start = time.perf_counter()
fits = qel.fit(frame, threads=threads, progress=False, **options)
print(time.perf_counter() - start, sum(f.log_likelihood for f in fits))
"""

R = r"""
args <- commandArgs(trailingOnly = TRUE)
library(qel, lib.loc = args[4])
options <- eval(parse(text = paste0("list(", args[3], ")")))
frame <- read_trials(args[1])
start <- proc.time()[["elapsed"]]
fits <- do.call(qel_fit, c(list(frame, threads = as.integer(args[2]), progress = FALSE), options))
seconds <- proc.time()[["elapsed"]] - start
cat(sprintf("%.6f %.17g\n", seconds, as.numeric(logLik(fits))))
"""


def best(command: list, runs: int) -> tuple:
    fastest, total = None, None
    for _ in range(runs):
        out = subprocess.run(command, check=True, capture_output=True, text=True, cwd=ROOT)
        seconds, log_likelihood = (float(x) for x in out.stdout.split()[-2:])
        fastest = seconds if fastest is None else min(fastest, seconds)
        total = log_likelihood
    return fastest, total


def main() -> None:
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    library = Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "build" / "r" / "library"
    r_version = subprocess.run(["Rscript", "-e", "cat(R.version$major, R.version$minor, sep = '.')"],
                               check=True, capture_output=True, text=True).stdout.strip()
    rows = []
    for name, options in CASES:
        path = str(ROOT / "examples" / "data" / name)
        for threads in THREADS:
            py, py_ll = best([sys.executable, "-c", PYTHON, path, str(threads), options], runs)
            r, r_ll = best(["Rscript", "-e", R, path, str(threads), options, str(library)], runs)
            same = "yes" if abs(py_ll - r_ll) <= 1e-9 * abs(py_ll) else f"no ({py_ll} against {r_ll})"
            rows.append(f"| {name} | {options or 'defaults'} | {threads} | {py:.3f} | {r:.3f} | {r / py:.2f} | "
                        f"{same} |")
    cpu = platform.processor() or platform.machine()
    table = [SECTION, "",
             f"Measured by `bench/bench_r_fit.py` on {cpu} ({os.cpu_count()} cores), Python "
             f"{platform.python_version()}, R {r_version}: `qel_fit(frame, threads = n)` in R against "
             "`qel.fit(frame, threads=n)` in Python, each on the trials already read into a data.frame or "
             f"DataFrame (every participant fitted), the fastest of {runs} runs in fresh interpreters; *same "
             "fit*: the summed log-likelihoods agree to 1e-9. The goal: R within 10% of Python. The fitting "
             "itself is the same library's; what differs is the host's work around it (Python builds pandas "
             "objects for every participant's result, R plain vectors).", "",
             "| trials | options | threads | Python s | R s | R / Python | same fit |",
             "|---|---|---|---|---|---|---|"] + rows
    section = "\n".join(table) + "\n"
    write_section(SECTION, section)
    print(section)


if __name__ == "__main__":
    main()
