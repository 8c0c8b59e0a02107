"""The examples of the README and of the guides in docs/: their code blocks
and the output they show, and a folder to run them in that holds only links
to the shipped examples and toolbox and an empty build/, so that what they
write stays out of the checkout."""
import contextlib
import os
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


def section(path: str, heading: str | None = None) -> str:
    """The text of a document, or of its section under `## heading` up to
    the next section of that level."""
    text = (ROOT / path).read_text()
    if heading is None:
        return text
    marker = f"\n## {heading}\n"
    assert marker in text, f"{path} has no section {heading!r}"
    return re.split(r"\n## ", text.split(marker, 1)[1], maxsplit=1)[0]


def code_blocks(text: str, language: str = "python") -> list[str]:
    return re.findall(rf"```{language}\n(.*?)```", text, flags=re.S)


def shown_output(text: str) -> list[str]:
    """The lines of the indented blocks that show what a code block prints:
    those right after a fenced block, or after a short paragraph that says
    it "prints"."""
    shown = []
    for match in re.finditer(r"((?:\n    [^\n]*|\n)+)", text):
        block = match.group(1)
        if not block.strip():
            continue
        before = text[:match.start()].rstrip("\n")
        fence = before.rfind("```")
        lead = before[fence + 3:] if fence >= 0 else before
        if fence < 0 or (lead.strip() and ("prints" not in lead or len(lead) > 200)):
            continue
        shown += [line[4:] for line in block.split("\n") if line.strip()]
    return shown


def squeeze(line: str) -> str:
    return re.sub(r"\s+", " ", line.strip())


def missing_output(shown: list[str], printed: str) -> list[str]:
    """The shown lines that no printed line begins with, up to the spacing
    ("..." stands for lines left out)."""
    lines = [squeeze(x) for x in printed.split("\n")]
    return [s for s in shown if s.strip() != "..." and not any(x.startswith(squeeze(s)) for x in lines)]


@contextlib.contextmanager
def example_folder(tmp_path: Path):
    """Runs the examples from a folder that looks like the repository's root
    to them: examples/ and toolbox/ linked, build/ empty."""
    for name in ("examples", "toolbox"):
        (tmp_path / name).symlink_to(ROOT / name, target_is_directory=True)
    (tmp_path / "build").mkdir()
    here = os.getcwd()
    os.chdir(tmp_path)
    try:
        yield tmp_path
    finally:
        os.chdir(here)


def run_blocks(blocks: list[str], filename: str, namespace: dict | None = None) -> dict:
    namespace = {"__name__": "__main__"} if namespace is None else namespace
    for block in blocks:
        exec(compile(block, filename, "exec"), namespace)
    return namespace
