"""Writes comparison_reference.json: the host front end's comparisons over the
participants of the shipped experiment (Octave's qellrtest, qelcompare and
qelgof with its bootstrap) and qelconfint's intervals (on the fit's scale and the default ones), the reference that qel.likelihood_ratio_test,
qel.compare_models and qel.goodness_of_fit are held to.

    python3 python/tests/make_comparison_reference.py [output.json]

Needs octave-cli and the toolbox built (toolbox/qelfit.mex and the others).
"""
from __future__ import annotations

import json
import math
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
TOOLBOX = ROOT / "toolbox"
EXPERIMENT = ROOT / "examples" / "data" / "example_experiment.csv"
STUDY = ROOT / "examples" / "data" / "two_condition_experiment.csv"
REFERENCE = HERE / "comparison_reference.json"

# The models, as keyword arguments of qel.fit and name/value pairs of qelfit.
MODELS = {"free": {}, "onset": {"sigma": 0}, "equal": {"equal_weights": True}}
# The bootstraps of qelgof: model, data sets, seed.
BOOTSTRAPS = [("free", 19, 3), ("equal", 19, 11)]
# And of a model with conditions: C and t0 per condition, t0 fixed under
# the tone, on two participants of the two-condition study.
STUDY_PARTICIPANTS = ["s01", "s02"]
STUDY_MODEL = {"per_condition": ["C", "t0"], "fixed_by_condition": {"alert": {"t0": 5}}, "sigma": 0}
STUDY_BOOTSTRAP = (9, 2)


def octave_literal(value) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    return repr(float(value))


def script(path: Path) -> str:
    lines = ["1;", f"trials = qelreadtrials('{path}');"]
    for name, options in MODELS.items():
        pairs = "".join(f", '{k}', {octave_literal(v)}" for k, v in options.items())
        lines.append(f"{name} = qelfit(trials{pairs});")
    lines += [
        "for r = qellrtest(onset, free)",
        "  printf('L %s %.17g %.17g %.17g %d %.17g %.17g\\n', r.participant, r.loglik_restricted, "
        "r.loglik_general, r.g, r.df, r.p_value, r.p_plain);",
        "end",
        "for r = qelcompare(free, onset, equal, 'names', {'free', 'onset', 'equal'})",
        "  printf('C %s %s %d %.17g %.17g %.17g %.17g %.17g %.17g\\n', r.participant, r.model, r.k, r.loglik, "
        "r.aic, r.delta_aic, r.bic, r.delta_bic, r.akaike_weight);",
        "end",
    ]
    lines += [
        "for j = 1:numel(free)",
        "  ci = qelconfint(free(j));",
        "  printf('I %s |', free(j).participant); printf(' %s', ci.names{:});",
        "  printf(' |'); printf(' %.17g', ci.lower); printf(' |'); printf(' %.17g', ci.upper); printf('\\n');",
        "end",
        "for j = 1:numel(free)",
        "  ci = qelconfint(free(j), 0.95, trials, 'progress', false);",
        "  printf('D %s |', free(j).participant); printf(' %s', ci.names{:});",
        "  printf(' |'); printf(' %.17g', ci.lower); printf(' |'); printf(' %.17g', ci.upper); printf('\\n');",
        "end",
    ]
    who = "{" + ", ".join(f"'{p}'" for p in STUDY_PARTICIPANTS) + "}"
    lines += [
        f"study = qelreadtrials('{STUDY}');",
        f"keep = ismember(study.participant, {who});",
        "for name = fieldnames(study)'",
        "  if size(study.(name{1}), 1) == numel(keep)",
        "    study.(name{1}) = study.(name{1})(keep, :);",
        "  end",
        "end",
        "by_condition = qelfit(study, 'per_condition', {'C', 't0'}, 'fixed_by_condition', "
        "struct('condition', 'alert', 't0', 5), 'sigma', 0);",
    ]
    bootstraps = BOOTSTRAPS + [("by_condition", *STUDY_BOOTSTRAP)]
    for model, sets, seed in bootstraps:
        lines += [
            f"for r = qelgof({model}, {'study' if model == 'by_condition' else 'trials'}, 'bootstrap', {sets}, "
            f"'seed', {seed})",
            f"  printf('G {model} %s %d %d %.17g %d %.17g %.17g %d\\n', r.participant, r.n_trials, "
            "r.conditions, r.g2, r.df, r.p_value, r.p_bootstrap, r.n_bootstrap);",
            "end",
        ]
    return "\n".join(lines) + "\n"


def number(text: str) -> float | None:
    x = float(text)
    return None if math.isnan(x) else x


def build(octave: str = "octave-cli") -> dict:
    with tempfile.TemporaryDirectory() as work:
        (Path(work) / "comparison_reference_calls.m").write_text(script(EXPERIMENT))
        result = subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--path", str(TOOLBOX),
                                 str(Path(work) / "comparison_reference_calls.m")],
                                capture_output=True, text=True, cwd=work)
    table = {"trials": "examples/data/example_experiment.csv", "models": MODELS,
             "bootstraps": [list(b) for b in BOOTSTRAPS], "study": {
                 "trials": "examples/data/two_condition_experiment.csv", "participants": STUDY_PARTICIPANTS,
                 "model": STUDY_MODEL, "bootstrap": list(STUDY_BOOTSTRAP)},
             "lrtest": [], "compare": [], "gof": [], "intervals": [], "default_intervals": []}
    for line in result.stdout.splitlines():
        kind, *fields = line.split()
        if kind == "L":
            who, *values = fields
            table["lrtest"].append({"participant": who, "values": [number(x) for x in values]})
        elif kind == "C":
            who, model, *values = fields
            table["compare"].append({"participant": who, "model": model, "values": [number(x) for x in values]})
        elif kind in ("I", "D"):
            head, names, lower, upper = line[2:].split(" |")
            table["intervals" if kind == "I" else "default_intervals"].append({
                                       "participant": head.strip(), "names": names.split(),
                                       "lower": [number(x) for x in lower.split()],
                                       "upper": [number(x) for x in upper.split()]})
        elif kind == "G":
            model, who, *values = fields
            table["gof"].append({"model": model, "participant": who, "values": [number(x) for x in values]})
    if not (table["lrtest"] and table["compare"] and table["gof"]):
        raise RuntimeError(f"the comparisons gave no result:\n{result.stdout}\n{result.stderr}")
    return table


def dumps(table: dict) -> str:
    return json.dumps(table, indent=1) + "\n"


def main() -> None:
    octave = shutil.which("octave-cli")
    if not octave:
        sys.exit("octave-cli not found")
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else REFERENCE
    out.write_text(dumps(build(octave)))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
