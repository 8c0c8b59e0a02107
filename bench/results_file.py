"""bench/RESULTS.md's sections, each written by the benchmark that measures
it: a section replaced in place (or added at the end), the file written
whole."""
import os
import re
import secrets
from pathlib import Path

RESULTS = Path(__file__).resolve().parent / "RESULTS.md"


def write_section(title: str, section: str) -> None:
    """Puts SECTION (beginning with its heading TITLE) in RESULTS.md in place
    of the section of that heading, or at the end."""
    text = RESULTS.read_text()
    if title in text:
        text = re.sub(re.escape(title) + r".*?(?=\n## |\Z)", lambda _: section.rstrip("\n") + "\n", text,
                      flags=re.S)
    else:
        text = text.rstrip("\n") + "\n\n" + section
    # Made exclusively under a name no one foresees, so a link planted beside
    # the results is never followed; then renamed into place.
    temporary = RESULTS.with_name(f".{RESULTS.name}.qel-partial-{os.getpid()}-{secrets.token_hex(6)}")
    with os.fdopen(os.open(temporary, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666), "w") as out:
        out.write(text)
    os.replace(temporary, RESULTS)
