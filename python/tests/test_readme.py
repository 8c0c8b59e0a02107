"""The README's first fit in Python and the Python guide (docs/python.md)
run as written, and print what they show."""
import matplotlib

matplotlib.use("Agg")

import pandas as pd

from guide_examples import code_blocks, example_folder, missing_output, run_blocks, section, shown_output


def test_the_readme_first_fit_runs_as_written(tmp_path, capsys):
    text = section("README.md", "A first fit").split("\n### In Python\n", 1)[1].split("\n### ", 1)[0]
    blocks = code_blocks(text)
    assert len(blocks) == 1
    with example_folder(tmp_path):
        run_blocks(blocks, "README.md")
    assert not missing_output(shown_output(text), capsys.readouterr().out)
    assert (tmp_path / "build" / "fit_experiment_python.png").stat().st_size > 0


def test_the_python_guide_runs_as_written(tmp_path, capsys):
    text = section("docs/python.md")
    blocks = code_blocks(text)
    assert len(blocks) > 8
    with example_folder(tmp_path):
        run_blocks(blocks, "docs/python.md")
    out = capsys.readouterr().out
    assert not missing_output(shown_output(text), out)
    assert "P = 0.49312836088" in out
    assert "['p01', 'p02']" in out      # the participants fitted in other processes
    # The guide ends with the group table, written to CSV.
    table = pd.read_csv(tmp_path / "build" / "python_group_table.csv", index_col="participant")
    assert table.index.tolist() == ["P1", "P2", "P3"] and (table.status == "converged").all()
    assert {"C", "C_se", "meanK", "meanK_se", "logL", "AIC", "BIC", "n_trials", "message"} <= set(table.columns)
    assert sorted(p.name for p in (tmp_path / "build").iterdir()) == [
        "python_example_fit.png", "python_group_table.csv", "python_p1.pdf"]
