"""The power curve of the two-condition study (C per condition against C
shared; 10, 20, 30 and 40 participants; 200 simulated studies each; a
restricted and a general fit per participant and study: 40 000 fits) on
this machine's cores, as fits per CPU-second and total time; and the
throughput of the same kind of studies on 4 local Dask worker processes of
one thread each against one such worker. Draws docs/power_curve.png and
writes the "Simulation studies" section of bench/RESULTS.md.

    build/python/venv/bin/python bench/bench_study.py [studies per size] [studies for the scaling]

Fewer studies per size (the first argument) give a scaled-down run; the
section then says so and gives the time extrapolated to 200.
"""
import os
import platform
import resource
import sys
import time
from pathlib import Path

import pandas as pd

import qel

from results_file import write_section  # noqa: E402  (bench/ is the script's folder)

ROOT = Path(__file__).resolve().parent.parent
SECTION = "## Simulation studies"
SIZES = [10, 20, 30, 40]


def two_condition_study():
    """One participant's design of examples/data/two_condition_experiment.csv
    and the population its help describes: C 40 per second under "neutral"
    (spread 0.15 on the log scale), 10% higher under "alert" (the 30% of the shipped study gives a power of 1 from 10 participants on)."""
    trials = qel.read_trials(ROOT / "examples" / "data" / "two_condition_experiment.csv")
    design = trials[trials.participant == "s01"].drop(columns="reported")
    w = [0.20, 0.18, 0.16, 0.16, 0.15, 0.15]
    capacity = [0, 0.02, 0.10, 0.40, 0.38, 0.10, 0]
    neutral = qel.Parameters(C=40, w=w, capacity=capacity, alpha=0.4, t0=11, sigma=5)
    alert = qel.Parameters(C=44, w=w, capacity=capacity, alpha=0.4, t0=11, sigma=5)
    options = dict(general=dict(per_condition="C"), restricted=dict(), spread={"C": 0.15, "alpha": 0.2, "t0": 2})
    return design, {"neutral": neutral, "alert": alert}, options


def cpu_seconds() -> float:
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def power_curve(studies: int):
    design, truth, options = two_condition_study()
    wall, cpu = time.monotonic(), cpu_seconds()
    curve = qel.power_curve(design, truth, participants=SIZES, studies=studies, seed=2026, target=0.8, **options)
    wall, cpu = time.monotonic() - wall, cpu_seconds() - cpu
    fits = sum(s.fits for s in curve.studies.values())
    return curve, fits, wall, cpu


def dask_throughputs(studies: int, rounds: int = 3):
    """Fits per second of wall time on a LocalCluster of one worker process
    of one thread and on one of four, measured in turns `rounds` times
    (the fastest of each kept: other work on a shared machine only slows a
    round down); both clusters started, and the package loaded in every
    worker, beforehand."""
    import distributed

    design, truth, options = two_condition_study()
    best = {1: 0.0, 4: 0.0}
    lines = {}
    clusters = {n: distributed.LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                                            dashboard_address=":0", silence_logs=40) for n in best}
    clients = {n: distributed.Client(c) for n, c in clusters.items()}
    try:
        for n, client in clients.items():
            qel.simulation_study(design, truth, participants=2, studies=n, seed=1, executor=client.get_executor(),
                                 batch_size=1, progress=False, **options)
        for _ in range(rounds):
            for n, client in clients.items():
                start = time.monotonic()
                s = qel.simulation_study(design, truth, participants=20, studies=studies, seed=7,
                                         executor=client.get_executor(), batch_size=1, progress=False, **options)
                best[n] = max(best[n], s.fits / (time.monotonic() - start))
                lines[n] = s.lines
    finally:
        for n in best:
            clients[n].close()
            clusters[n].close()
    assert lines[1] == lines[4], "the workers gave other numbers"
    return best[1], best[4]


def main():
    studies = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    scaling_studies = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    load_before = os.getloadavg()
    curve, fits, wall, cpu = power_curve(studies)
    ax = curve.plot()
    ax.figure.savefig(ROOT / "docs" / "power_curve.png", dpi=150)
    one, four = dask_throughputs(scaling_studies)
    load_after = os.getloadavg()

    scale = 200 / studies
    rows = [SECTION, "",
            f"Measured by `bench/bench_study.py {studies} {scaling_studies}` on {time.strftime('%Y-%m-%d')}: "
            f"{platform.processor() or platform.machine()}, {os.cpu_count()} CPUs, shared with other work: load "
            f"average {load_before[0]:.1f} before, {load_after[0]:.1f} after (`uptime`).", "",
            "The power curve of the two-condition study (one participant's design of "
            "examples/data/two_condition_experiment.csv, 400 trials; C 40/s under neutral, 10% higher under "
            "alert, a population with spreads C 0.15 and alpha 0.2 on the log scale, t0 2 ms; C per condition "
            "against C shared, every other parameter free), `qel.power_curve` on local threads (every core):", "",
            "| participants | studies | fits | LRT power | weighted t power | paired t power |", "|---|---|---|---|---|---|"]
    for size in SIZES:
        s = curve.studies[size]
        t = s.tests
        rows.append(f"| {size} | {len(s.lines)} | {s.fits:.0f} | {t.rate['likelihood ratio']:.3f} "
                    f"[{t.lower['likelihood ratio']:.3f}, {t.upper['likelihood ratio']:.3f}] | "
                    f"{t.rate['weighted t']:.3f} [{t.lower['weighted t']:.3f}, {t.upper['weighted t']:.3f}] | "
                    f"{t.rate['paired t']:.3f} [{t.lower['paired t']:.3f}, {t.upper['paired t']:.3f}] |")
    rows += ["", f"{fits:.0f} fits in {wall:.1f} s of wall time, {cpu:.0f} CPU-seconds: "
             f"**{fits / cpu:.0f} fits per CPU-second**, {fits / wall:.0f} fits per second on the machine "
             f"(goal: under 3 minutes for the 40 000 fits; {'met' if wall * 200 / studies < 180 else 'not met'})."]
    if studies != 200:
        rows.append(f"A scaled-down run ({studies} studies per size): 200 per size (40 000 fits) would take about "
                    f"{wall * scale:.0f} s at the same rate.")
    rows += ["", f"Dask LocalCluster, worker processes of one thread each, {scaling_studies} studies of 20 "
             "participants (one study a task), the two clusters measured in turns three times, the fastest "
             f"round of each: 1 worker {one:.1f} fits/s, 4 workers {four:.1f} fits/s: **{four / one:.2f}×** "
             f"(the same lines from both; goal: at least 3.2×, {'met' if four / one >= 3.2 else 'not met'}).", ""]
    section = "\n".join(rows) + "\n"
    write_section(SECTION, section)
    print(section)
    print(curve)


if __name__ == "__main__":
    main()
