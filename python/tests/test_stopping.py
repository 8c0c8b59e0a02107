"""Ctrl-C stops a long fit, a long prediction and a long read, and the next
call works; progress lines."""
import _thread
import threading
import time
from pathlib import Path

import pandas as pd
import pytest

import qel
from qel import _qel
from qel._trials import as_trials

STUDY = Path(__file__).resolve().parent.parent.parent / "examples" / "data" / "two_condition_experiment.csv"
# Generous for a loaded machine: the whole fit takes far longer.
BOUND = 5.0


@pytest.mark.parametrize("threads", [1, 3])
def test_ctrl_c_stops_a_long_fit_and_the_next_one_works(threads):
    study = qel.read_trials(STUDY)
    one = study[study.participant == "s01"]
    before = qel.fit(one)[0]
    timer = threading.Timer(0.5, _thread.interrupt_main)
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        qel.fit(study, starts=300, threads=threads, progress=False)   # minutes of work
    took = time.monotonic() - start
    timer.join()
    assert took < 0.5 + BOUND
    after = qel.fit(one)[0]
    assert after.estimates.equals(before.estimates)


def test_progress_lines_reach_the_caller():
    study = qel.read_trials(STUDY)
    lines = []
    options = _qel.FitOptions()
    options.threads = 2
    options.progress_after = 0
    options.progress_every = 0
    options.progress = lines.append
    data = as_trials(study[study.participant.isin(["s01", "s02", "s03"])])
    _qel.fit_participants(data, options)
    assert lines and lines[-1].endswith(" s") and "of 3 participants fitted" in lines[-1]
    lines.clear()
    _qel.fit_participants(as_trials(study[study.participant == "s01"]), options)
    assert lines and lines[0].startswith("participant s01: iteration ")
    with pytest.raises(TypeError, match="Option progress must be true or false"):
        qel.fit(study, progress="no")


def test_ctrl_c_stops_a_long_prediction_and_the_next_one_works():
    # Sixteen targets, a spread onset and the capacity up to all of them:
    # many seconds of work for the four conditions.
    n = 16
    design = pd.DataFrame({"display": ["T" * n] * 4, "exposure": [20.0, 60.0, 150.0, 150.0],
                           "masked": [1, 1, 1, 0]})
    capacity = [0.0] * (n + 1)
    capacity[n // 2] = capacity[n] = 0.5
    p = qel.Parameters(C=40, w=[1 / n] * n, capacity=capacity, t0=5, sigma=5, mu=30)
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        qel.predict(design, p)
    timer.join()
    few = qel.predict(design.assign(display="TTT"), qel.Parameters(C=40, w=[1 / 3] * 3, capacity=[0, 0, 0.5, 0.5]))
    assert len(few) == 4 and all(abs(s.sum() - 1) < 1e-12 for s in few.score)


def test_ctrl_c_stops_a_long_read_and_the_next_one_works(tmp_path):
    # Six million trials, about 100 MB: seconds of reading.
    large = tmp_path / "large.csv"
    header = b"participant,exposure,masked,display,reported\n"
    large.write_bytes(header + b"P1,20,1,TTDD,1 2\n" * 6_000_000)
    returned = False
    timer = threading.Timer(0.2, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        qel.read_trials(large)
        returned = True
    timer.join()
    assert not returned
    large.unlink()
    small = tmp_path / "small.csv"
    small.write_bytes(header + b"P1,20,1,TTDD,1 2\n" * 3)
    assert len(qel.read_trials(small)) == 3
