"""The README's Python walkthrough runs as written, from the repository root."""
import os
import re
from pathlib import Path

import matplotlib

matplotlib.use("Agg")

ROOT = Path(__file__).resolve().parent.parent.parent


def python_blocks():
    text = (ROOT / "README.md").read_text()
    section = text.split("\n## Python\n", 1)[1]
    section = re.split(r"\n## ", section, maxsplit=1)[0]
    return re.findall(r"```python\n(.*?)```", section, flags=re.S)


def test_the_walkthrough_runs_as_written(capsys):
    blocks = python_blocks()
    assert blocks
    namespace = {"__name__": "__main__"}
    here = os.getcwd()
    os.chdir(ROOT)
    try:
        for block in blocks:
            exec(compile(block, "README.md", "exec"), namespace)
    finally:
        os.chdir(here)
    out = capsys.readouterr().out
    assert "P = 0.49312836088" in out
    assert "['p01', 'p02']" in out      # the participants fitted in other processes
    assert "all participants: G = 118.7 on 20 df, p = 5e-16" in out   # the two-condition study
    assert "P1: K = 5, within the cut [5, 6]; mean K 4.30" in out      # the smaller models
    assert "mixture over the 3 participants (3 with parameters on the boundary)" in out
    assert "Participant p01: 48 trials, 12 free parameters, converged" in out   # the summary
    # The walkthrough ends with the group table, written to CSV.
    import pandas as pd

    table = pd.read_csv(ROOT / "build" / "python_group_table.csv", index_col="participant")
    assert table.index.tolist() == ["P1", "P2", "P3"] and (table.status == "converged").all()
    assert {"C", "C_se", "meanK", "meanK_se", "logL", "AIC", "BIC", "n_trials", "message"} <= set(table.columns)
