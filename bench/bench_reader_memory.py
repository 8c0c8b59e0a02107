"""Peak memory and time of reading one large file of trials in Octave
(qelreadtrials) and in Python (qel.read_trials), each in a fresh process
measured by /usr/bin/time -v (its maximum resident set size, which includes
the interpreter itself; an interpreter doing nothing is measured too). The
file is bench_trials.py's kind, about 25 MiB (1 280 000 trials). Writes the
"Reading a large file: memory" section of bench/RESULTS.md.

    build/python/venv/bin/python bench/bench_reader_memory.py [lines]
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_trials import make_file  # noqa: E402

from results_file import write_section  # noqa: E402  (bench/ is the script's folder)

ROOT = Path(__file__).resolve().parent.parent
SECTION = "## Reading a large file: memory"


def peak(command: list) -> tuple:
    out = subprocess.run(["/usr/bin/time", "-v"] + command, check=True, capture_output=True, text=True, cwd=ROOT)
    kilobytes = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", out.stderr).group(1))
    clock = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", out.stderr).group(1)
    seconds = sum(float(part) * 60 ** i for i, part in enumerate(reversed(clock.split(":"))))
    return kilobytes / 1024, seconds


def main() -> None:
    lines = int(sys.argv[1]) if len(sys.argv) > 1 else 1_280_000
    toolbox = ROOT / "toolbox"
    octave = ["octave-cli", "-q", "--no-gui", "--norc", "--path", str(toolbox), "--eval"]
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "trials.csv"
        make_file(path, lines)
        size = path.stat().st_size / 2 ** 20
        rows = [
            ("Octave, nothing", peak(octave + ["1;"])),
            ("Octave, qelreadtrials(file)", peak(octave + [f"t = qelreadtrials('{path}');"])),
            ("Octave, qelreadtrials(file), then qelreadtrials(struct)",
             peak(octave + [f"t = qelreadtrials('{path}'); t = qelreadtrials(t);"])),
            ("Python, import qel", peak([sys.executable, "-c", "import qel"])),
            ("Python, qel.read_trials(file)", peak([sys.executable, "-c", f"import qel; qel.read_trials('{path}')"])),
        ]
    python_mb = rows[4][1][0]
    table = [SECTION, "",
             f"Measured by `bench/bench_reader_memory.py`: a file of {lines:,} trials ({size:.1f} MiB, as "
             "`bench_trials.py` makes them), read once in a fresh process; *peak* is the maximum resident set size "
             "of the whole process (`/usr/bin/time -v`), the interpreter included. Octave's cells of one label or "
             "display share one text; when each cell held its own, this file took 1.26 GB and 3.1 s, and 2.33 GB "
             "and 8.4 s with the struct read back. Reading the struct back (what `qelfit` and the others do "
             "with it) still copies each cell's text out of the session.", "",
             "| process | peak MB | / Python's read | seconds |", "|---|---|---|---|"]
    for what, (megabytes, seconds) in rows:
        table.append(f"| {what} | {megabytes:.0f} | {megabytes / python_mb:.2f} | {seconds:.2f} |")
    section = "\n".join(table) + "\n"
    write_section(SECTION, section)
    print(section)


if __name__ == "__main__":
    main()
