"""Writes fit_reference.json: the host front end's fits (Octave's qelfit) of
the shipped example trials under several sets of options, the reference
that qel.fit is held to.

    python3 python/tests/make_fit_reference.py [output.json]

Uses toolbox/qelfit.mex when it has been built; otherwise compiles qelfit
with Octave's mex command into a scratch folder first.
"""
from __future__ import annotations

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
TOOLBOX = ROOT / "toolbox"
EXAMPLE = ROOT / "examples" / "data" / "example_trials.csv"
REFERENCE = HERE / "fit_reference.json"

# Option sets, as keyword arguments of qel.fit and name/value pairs of qelfit.
OPTIONS = [
    {},
    {"sigma": 0},
    {"sigma": 0, "equal_weights": True},
    {"alpha": 1, "mu": 0},
    {"capacity": [0.05, 0.15, 0.3, 0.3, 0.2], "t0": 10},
    {"starts": 3, "seed": 5, "sigma": 0},
]


def octave_literal(value) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (list, tuple)):
        return "[" + " ".join(repr(float(x)) for x in value) + "]"
    return repr(float(value))


def compile_qelfit(folder: Path) -> None:
    sources = [ROOT / "gateways" / "qelfit.cpp", ROOT / "gateways" / "front_end_args.cpp"]
    sources += sorted((ROOT / "fit").glob("*.cpp")) + sorted((ROOT / "core").glob("*.cpp"))
    env = dict(os.environ, CXXFLAGS="-std=c++17 -O2 -fno-math-errno")
    subprocess.run(["mkoctfile", "--mex", f"-I{ROOT / 'core'}", f"-I{ROOT / 'gateways'}", f"-I{ROOT / 'fit'}",
                    *map(str, sources), "-o", str(folder / "qelfit.mex")],
                   check=True, cwd=folder, env=env, capture_output=True)


def script(path: Path) -> str:
    lines = ["1;"]
    for i, options in enumerate(OPTIONS):
        pairs = "".join(f", '{name}', {octave_literal(value)}" for name, value in options.items())
        lines += [
            f"fits = qelfit('{path}'{pairs});",
            "for j = 1:numel(fits)",
            "  f = fits(j);",
            f"  printf('F {i} %s %d %.17g %.17g %.17g %d %d %d', f.participant, f.ok, f.loglik, f.aic, f.bic, "
            "f.n_free, f.iterations, f.converged);",
            "  printf(' |'); printf(' %s', f.names{:});",
            "  printf(' |'); printf(' %.17g', f.estimate);",
            "  printf(' |'); printf(' %.17g', f.standard_error);",
            "  printf('\\n');",
            "end",
        ]
    return "\n".join(lines) + "\n"


def number(text: str) -> float | None:
    x = float(text)
    return None if math.isnan(x) else x


def build(octave: str = "octave-cli") -> dict:
    with tempfile.TemporaryDirectory() as work:
        folder = TOOLBOX
        if not (TOOLBOX / "qelfit.mex").exists():
            folder = Path(work)
            compile_qelfit(folder)
        (Path(work) / "fit_reference_calls.m").write_text(script(EXAMPLE))
        result = subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--path", str(folder),
                                 str(Path(work) / "fit_reference_calls.m")],
                                capture_output=True, text=True, check=True, cwd=work)
    fits = [{"options": options, "participants": []} for options in OPTIONS]
    for line in result.stdout.splitlines():
        if not line.startswith("F "):
            continue
        head, names, estimate, se = line.split(" |")
        _, i, participant, ok, loglik, aic, bic, n_free, iterations, converged = head.split()
        fits[int(i)]["participants"].append({
            "participant": participant, "ok": ok == "1", "log_likelihood": number(loglik), "aic": number(aic),
            "bic": number(bic), "n_free": int(n_free), "iterations": int(iterations),
            "converged": converged == "1", "names": names.split(),
            "estimate": [number(x) for x in estimate.split()],
            "standard_error": [number(x) for x in se.split()],
        })
    if any(not f["participants"] for f in fits):
        raise RuntimeError(f"qelfit gave no result:\n{result.stdout}\n{result.stderr}")
    return {"trials": "examples/data/example_trials.csv", "fits": fits}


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
