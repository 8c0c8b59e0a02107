"""Writes plugin_reference.json: the five Octave plug-ins' outputs and messages
on a table of calls, the reference the Python functions are held to.

Every call is described once, with Python values; the Octave side receives
the host array that the qel package makes of each value (its shape, class
and column-major elements), so both sides evaluate the same inputs.

Run with the package installed and the plug-ins built into toolbox/:

    python3 python/tests/make_plugin_reference.py [output.json]

The table changes only when a case is added or a plug-in changes its
numbers or messages; test_plugin_reference.py checks that it is current
whenever octave-cli and the built plug-ins are at hand.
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

import numpy as np

from qel._arguments import plugin_input

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
TOOLBOX = ROOT / "toolbox"
REFERENCE = HERE / "plugin_reference.json"

# Argument names of each plug-in in its own order, and its number of outputs.
SIGNATURES = {
    "qelcorepenc": (("tau", "v", "K", "x", "sigma_t0"), 6),
    "qelcorepwho": (("tau", "v", "K", "R", "sigma_t0"), 6),
    "qelcoreppar": (("tau", "v", "K", "R", "T", "D", "sigma_t0"), 6),
    "qelcorexrddist": (("tau", "v", "K", "R", "T", "D", "sigma_t0", "nDenc"), 3),
    "qelcorexrdpenc": (("tau", "v", "K", "R", "T", "D", "sigma_t0", "nDenc", "xd"), 3),
}

TAUS = [-20.0, 0.0, 3.0, 40.0, 150.0, 1000.0]


def rates(n: int, seed: int) -> list[float]:
    rng = np.random.default_rng(seed)
    return [float(r) for r in rng.uniform(0.005, 0.08, n)]


def capacity(entries: int, seed: int) -> list[float]:
    """A cumulative capacity distribution; its last entry may be below 1."""
    rng = np.random.default_rng(seed)
    p = rng.dirichlet(np.ones(entries + 1))
    return [float(c) for c in np.cumsum(p)[:entries]]


def good_cases() -> list[dict]:
    cases = []
    equal = [0.03] * 5
    spread = [1e-6, 0.02, 0.2, 2.5, 0.05]
    for sigma in (0.0, 12.0):
        for n, seed in ((1, 1), (3, 2), (6, 3)):
            v = rates(n, seed)
            for x in sorted({0, n - 1}):
                cases.append(dict(plugin="qelcorepenc", args=dict(v=v, K=capacity(n + 1, seed), x=x,
                                                                  sigma_t0=sigma)))
        for v in (equal, spread):
            cases.append(dict(plugin="qelcorepenc", args=dict(v=v, K=capacity(5, 4), x=2, sigma_t0=sigma)))

        v5 = rates(5, 5)
        for R in ([], [3], [4, 0, 2], [0, 1, 2, 3], [0, 1, 2, 3, 4]):
            cases.append(dict(plugin="qelcorepwho", args=dict(v=v5, K=capacity(5, 6), R=R, sigma_t0=sigma)))
        for v in (equal, spread):
            cases.append(dict(plugin="qelcorepwho", args=dict(v=v, K=capacity(5, 7), R=[1, 3], sigma_t0=sigma)))

        v6 = rates(6, 8)
        for R, T, D in (([], [0, 2, 4], [1, 3, 5]), ([2], [0, 2, 4], [1, 3, 5]),
                        ([0, 4, 2], [0, 2, 4], [1, 3, 5]), ([5, 1], [1, 5], [0, 2, 3, 4]),
                        ([3], list(range(6)), []), ([], [], list(range(6)))):
            cases.append(dict(plugin="qelcoreppar", args=dict(v=v6, K=capacity(7, 9), R=R, T=T, D=D,
                                                              sigma_t0=sigma)))
        cases.append(dict(plugin="qelcoreppar", args=dict(v=equal, K=capacity(6, 10), R=[0], T=[0, 1],
                                                          D=[2, 3, 4], sigma_t0=sigma)))

        for R, T, D, nDenc in (([0, 1], [0, 1, 2], [3, 4, 5], 1), ([], [0, 1, 2], [3, 4, 5], 0),
                               ([2], [0, 1, 2], [3, 4, 5], 3), ([0], [0, 1, 2], [3, 4, 5], 4),
                               ([1], [0, 1, 2, 3, 4, 5], [], 0)):
            cases.append(dict(plugin="qelcorexrddist", args=dict(v=v6, K=capacity(7, 11), R=R, T=T, D=D,
                                                                 sigma_t0=sigma, nDenc=nDenc)))
            for xd in range(min(len(D), 2)):
                cases.append(dict(plugin="qelcorexrdpenc", args=dict(v=v6, K=capacity(7, 12), R=R, T=T, D=D,
                                                                     sigma_t0=sigma, nDenc=min(nDenc, len(D)),
                                                                     xd=xd)))
    for case in cases:
        case["taus"] = TAUS
    return cases


def bad_cases() -> list[dict]:
    """Each case breaks one rule of a good call (two where the order of the
    checks is the point), with the exception the Python function raises.
    A case the plug-in accepts (an entry of K it does not read, a NaN onset
    deviation) is kept with its probability, so that a change either way
    shows."""
    penc = dict(tau=50.0, v=[0.03, 0.05, 0.02], K=[0.1, 0.4, 0.8], x=0, sigma_t0=0.0)
    pwho = dict(tau=50.0, v=[0.03, 0.05, 0.02], K=[0.1, 0.4, 0.8], R=[0, 2], sigma_t0=10.0)
    lists = dict(tau=40.0, v=[0.03, 0.05, 0.02, 0.04, 0.01, 0.06], K=[0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97],
                 R=[0, 1], T=[0, 1, 2], D=[3, 4, 5], sigma_t0=0.0)
    ddist = dict(lists, nDenc=1)
    dpenc = dict(lists, nDenc=1, xd=0)
    table = []

    def add(plugin, base, exception, **changes):
        table.append(dict(plugin=plugin, args=dict(base, **changes), exception=exception))

    for plugin, base in (("qelcorepenc", penc), ("qelcorepwho", pwho), ("qelcoreppar", lists),
                         ("qelcorexrddist", ddist), ("qelcorexrdpenc", dpenc)):
        n = len(base["v"])
        add(plugin, base, "TypeError", tau="abc")
        add(plugin, base, "TypeError", tau=complex(1, 2))
        add(plugin, base, "TypeError", tau=True)
        add(plugin, base, "ValueError", v=[base["v"]])                      # a 1 x n row
        add(plugin, base, "ValueError", v=[])
        add(plugin, base, "ValueError", v=[[r, r] for r in base["v"]])      # n x 2
        add(plugin, base, "ValueError", v=np.zeros((n, 1, 2)).tolist())     # n x 1 x 2
        add(plugin, base, "TypeError", v=[complex(r, 1) for r in base["v"]])
        add(plugin, base, "TypeError", v=[True] * n)
        add(plugin, base, "TypeError", v=["a"] * n)
        add(plugin, base, "TypeError", v=None)
        add(plugin, base, "TypeError", sigma_t0="a")
        add(plugin, base, "TypeError", sigma_t0=None)
        add(plugin, base, "ValueError", sigma_t0=[])
        add(plugin, base, "ValueError", sigma_t0=-10.0)
        add(plugin, base, "ValueError", K=0.5)
        add(plugin, base, "ValueError", K=[[0.1, 0.2], [0.3, 0.4]])
        add(plugin, base, "TypeError", K=list("abcdefgh"))
        add(plugin, base, "TypeError", K=[True] * 8)
        add(plugin, base, "ValueError", K=base["K"][:2])
        add(plugin, base, "ValueError", K=[])
        # The rates are checked before the onset deviation.
        add(plugin, base, "ValueError", v=[base["v"]], sigma_t0="a")
        # Values outside the model, and problems too large to compute.
        add(plugin, base, "ValueError", v=[float("nan")] + base["v"][1:])
        add(plugin, base, "ValueError", v=[-0.01] + base["v"][1:])
        add(plugin, base, "ValueError", v=[float("inf")] + base["v"][1:])
        add(plugin, base, "ValueError", sigma_t0=[1.0, 2.0])
        add(plugin, base, "ValueError", sigma_t0=float("nan"))
        add(plugin, base, "ValueError", K=base["K"][::-1])
        add(plugin, base, "ValueError", K=[-0.1] + base["K"][1:])
        add(plugin, base, "ValueError", K=[float("nan")] + base["K"][1:])
        add(plugin, base, "ValueError", v=[0.03] * 40, K=[0.5] * 41)

    add("qelcorepenc", penc, "ValueError", x=3)
    add("qelcorepenc", penc, "ValueError", x=3.5)
    add("qelcorepenc", penc, "ValueError", x=-1)
    add("qelcorepenc", penc, "ValueError", x=float("nan"))
    add("qelcorepenc", penc, "ValueError", x=[])
    add("qelcorepenc", penc, "TypeError", x="a")
    add("qelcorepenc", penc, "TypeError", x=True)
    add("qelcorepenc", penc, "ValueError", x=[0, 1])

    for plugin, base in (("qelcorepwho", pwho), ("qelcoreppar", lists), ("qelcorexrddist", ddist),
                         ("qelcorexrdpenc", dpenc)):
        n = len(base["v"])
        for L in (("R",) if plugin == "qelcorepwho" else ("R", "T", "D")):
            add(plugin, base, "ValueError", **{L: [[0, 1], [1, 0]]})
            add(plugin, base, "ValueError", **{L: [0] * (n + 1)})
            add(plugin, base, "ValueError", **{L: [n]})
            add(plugin, base, "ValueError", **{L: [-1]})
            add(plugin, base, "ValueError", **{L: [0.5]})
            add(plugin, base, "ValueError", **{L: [float("nan")]})
            add(plugin, base, "ValueError", **{L: [float("inf")]})
            add(plugin, base, "ValueError", **{L: [2.0 ** 40]})
            add(plugin, base, "TypeError", **{L: ["a"]})
            add(plugin, base, "TypeError", **{L: [True]})
            add(plugin, base, "TypeError", **{L: [0, None]})
    add("qelcorepwho", pwho, "ValueError", R=[2, 0, 2])
    add("qelcoreppar", lists, "ValueError", T=[0, 1], D=[3, 4, 5])
    add("qelcoreppar", lists, "ValueError", R=[0, 1, 2, 3], T=[0, 1, 2])
    add("qelcoreppar", lists, "ValueError", T=[0, 1, 3], D=[3, 4, 5])
    add("qelcoreppar", lists, "ValueError", R=[4], T=[0, 1, 2], D=[3, 4, 5])
    add("qelcorexrdpenc", dpenc, "ValueError", xd=[0, 1])
    for plugin, base in (("qelcorexrddist", ddist), ("qelcorexrdpenc", dpenc)):
        add(plugin, base, "ValueError", nDenc=-1)
        add(plugin, base, "ValueError", nDenc=[])
        add(plugin, base, "TypeError", nDenc="a")
        add(plugin, base, "ValueError", nDenc=[1, 2])
        add(plugin, base, "ValueError", R=[0, 1, 2, 0], nDenc=3.7)
        # Capacity "probabilities" far outside 0..1 drive the probability below -1.
        add(plugin, base, "ValueError", K=[0.0, 0.0, 100.0, 100.0, 100.0, 100.0, 100.0])
    add("qelcorexrdpenc", dpenc, "ValueError", xd=-1)
    add("qelcorexrdpenc", dpenc, "TypeError", xd="a")
    add("qelcorexrdpenc", dpenc, "ValueError", xd=3)
    add("qelcorexrdpenc", dpenc, "ValueError", D=[], T=[0, 1, 2, 3, 4, 5])
    add("qelcorexrdpenc", dpenc, "ValueError", nDenc=4)
    add("qelcorexrdpenc", dpenc, "ValueError", R=[0, 1, 2, 3, 4, 4], T=[0, 1, 2, 3, 4], D=[5], nDenc=0)
    return table


def octave_value(value, name: str) -> str:
    """The host array the package makes of `value`, as an Octave expression."""
    kind, m, n, values = plugin_input(value, column=(name == "v"))
    if kind == "double":
        if m * n == 0:
            return f"zeros({m}, {n})"
        items = " ".join(octave_number(x) for x in values)
        return f"reshape([{items}], {m}, {n})"
    if kind == "complex":
        return f"complex(zeros({m}, {n}), ones({m}, {n}))"
    if kind == "logical":
        return f"false({m}, {n})"
    return f"cell({m}, {n})"


def octave_number(x: float) -> str:
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "Inf" if x > 0 else "-Inf"
    return repr(float(x))


def octave_script(good: list[dict], bad: list[dict]) -> str:
    lines = ["function emit(tag, outs)", "  printf('%s', tag);",
             "  for k = 1:numel(outs), printf(' |'); printf(' %.17g', outs{k}(:)); end",
             "  printf('\\n');", "end"]

    def args_of(case, tau):
        names, _ = SIGNATURES[case["plugin"]]
        values = dict(case["args"], tau=tau) if tau is not None else case["args"]
        return ", ".join(octave_value(values[name], name) for name in names)

    for i, case in enumerate(good):
        plugin = case["plugin"]
        most = SIGNATURES[plugin][1]
        for t, tau in enumerate(case["taus"]):
            args = args_of(case, tau)
            lines.append(f"p = {plugin}({args}); emit('G {i} {t} 1', {{p}});")
            lines.append(f"outs = cell(1, {most}); [outs{{:}}] = {plugin}({args}); emit('G {i} {t} {most}', outs);")
    for i, case in enumerate(bad):
        args = args_of(case, None)
        lines.append(f"try, p = {case['plugin']}({args}); printf('A {i} %.17g\\n', p); "
                     f"catch err, printf('B {i} %s\\n', err.message); end")
    return "\n".join(["1;"] + lines) + "\n"


def encode(value):
    """Arguments as JSON: complex numbers as {"complex": [re, im]}."""
    if isinstance(value, complex):
        return {"complex": [value.real, value.imag]}
    if isinstance(value, (list, tuple)):
        return [encode(v) for v in value]
    return value


def build(octave: str = "octave-cli") -> dict:
    good, bad = good_cases(), bad_cases()
    with tempfile.TemporaryDirectory() as work:
        script = Path(work) / "plugin_reference_calls.m"
        script.write_text(octave_script(good, bad))
        result = subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet",
                                 "--path", str(TOOLBOX), str(script)],
                                capture_output=True, text=True, check=True, cwd=work)
    for case in good:
        case["outputs"] = {"1": [None] * len(case["taus"]), "all": [None] * len(case["taus"])}
    for line in result.stdout.splitlines():
        tag, *rest = line.split(" ", 1)
        if tag == "G":
            head, *outputs = rest[0].split(" |")
            i, t, nlhs = (int(x) for x in head.split())
            values = [[float(x) for x in out.split()] for out in outputs]
            good[i]["outputs"]["1" if nlhs == 1 else "all"][t] = values
        elif tag == "A":
            # A call at the edge of the model that the plug-in accepts.
            i, p = rest[0].split(" ", 1)
            bad[int(i)].update(exception=None, message=None, p=float(p))
        elif tag == "B":
            i, message = rest[0].split(" ", 1)
            plugin = bad[int(i)]["plugin"]
            prefix = plugin + ": "
            bad[int(i)]["message"] = message[len(prefix):] if message.startswith(prefix) else message
    missing = [c for c in good if None in c["outputs"]["1"] + c["outputs"]["all"]] + \
              [c for c in bad if "message" not in c]
    if missing:
        raise RuntimeError(f"{len(missing)} calls gave no result:\n{result.stdout}\n{result.stderr}")
    for case in good + bad:
        case["args"] = {k: encode(v) for k, v in case["args"].items()}
    return {"good": good, "bad": bad}


def dumps(table: dict) -> str:
    """The table as JSON text, one call a line."""
    parts = []
    for key in ("good", "bad"):
        rows = ",\n".join(json.dumps(case) for case in table[key])
        parts.append(f'"{key}": [\n{rows}\n]')
    return "{" + ",\n".join(parts) + "}\n"


def main() -> None:
    if not list(TOOLBOX.glob("qelcore*.mex")):
        sys.exit(f"no plug-ins in {TOOLBOX}: build them first (scripts/build)")
    octave = shutil.which("octave-cli")
    if not octave:
        sys.exit("octave-cli not found")
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else REFERENCE
    out.write_text(dumps(build(octave)))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
