"""The package's modules import each other without a circle, counting the
imports made inside functions too: a circle works only while every module
of it happens to import the others late."""
import ast
from pathlib import Path

import pytest

PACKAGE = Path(__file__).resolve().parent.parent / "qel"


def imported(source: str) -> set:
    """The package's modules that SOURCE imports, anywhere in it."""
    names = set()
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, ast.ImportFrom) and node.level == 1:
            names.update([node.module.split(".")[0]] if node.module else [a.name for a in node.names])
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and (node.module or "").startswith("qel."):
            names.add(node.module.split(".")[1])
        elif isinstance(node, ast.Import):
            names.update(a.name.split(".")[1] for a in node.names if a.name.startswith("qel."))
    return names


def circle(graph: dict) -> list:
    """A circle of imports in GRAPH (module -> modules it imports), as the
    modules along it, or [] when there is none."""
    state = {}

    def visit(module, path):
        state[module] = "open"
        for other in sorted(graph.get(module, ())):
            if state.get(other) == "open":
                return path[path.index(other):] + [other]
            if other in graph and other not in state:
                found = visit(other, path + [other])
                if found:
                    return found
        state[module] = "done"
        return []

    for module in sorted(graph):
        if module not in state:
            found = visit(module, [module])
            if found:
                return found
    return []


@pytest.mark.parametrize("sources, expected", [
    ({"_a": "from ._b import x\n", "_b": "def f():\n    from ._a import y\n"}, ["_a", "_b", "_a"]),
    ({"_a": "from ._b import x\n", "_b": "from ._c import z\n", "_c": "import qel._a\n"}, ["_a", "_b", "_c", "_a"]),
    ({"_a": "from . import _b, _c\n", "_b": "from ._c import z\n", "_c": "from . import _qel\n"}, []),
], ids=["late import", "three modules", "no circle"])
def test_circles_are_found_in_late_and_absolute_imports(sources, expected):
    assert circle({m: imported(s) for m, s in sources.items()}) == expected


def test_the_package_has_no_import_circle():
    graph = {p.stem: imported(p.read_text()) for p in PACKAGE.glob("*.py")}
    assert {"_fit", "_study", "_figures", "_provenance"} <= graph.keys()
    assert circle(graph) == []
