"""Write the shipped example experiment as a lab's own export would have it.

The trials of examples/data/example_experiment.csv, one a line, in the
columns a lab's presentation software writes: subject (1, 2, 3), session,
block and trial numbers, exposure_ms, mask ("mask" or "nomask"), the letters
shown (one per position), their colours (R red for a target, B blue for a
distractor), the letters typed ("-" for none) and a reaction time. The
letters typed are the targets the experiment reports, in a random order,
with an intrusion (a letter not shown), a distractor's letter or a letter
typed twice now and then, which scoring sets aside; so scoring the typed
letters gives the experiment's reported positions back. Every letter of a
display is different. The same seed writes the same file, byte for byte.

    python3 examples/make_lab_export.py [file] [seed]
"""
import csv
import os
import random
import string
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE = ROOT / "examples" / "data" / "example_experiment.csv"
TRIALS_PER_BLOCK = 55
CONSONANTS = [c for c in string.ascii_uppercase if c not in "AEIOU"]


def main() -> None:
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "examples" / "data" / "lab_export.csv"
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
    with open(SOURCE, newline="") as f:
        rows = list(csv.DictReader(f))
    lines = [["subject", "session", "block", "trial", "exposure_ms", "mask", "letters", "colours", "typed", "rt"]]
    count = {}
    for row in rows:
        subject = row["participant"].lstrip("P")
        k = count[subject] = count.get(subject, 0) + 1
        display = row["display"]
        letters = rng.sample(CONSONANTS, len(display))
        reported = [int(p) for p in row["reported"].split()]
        typed = [letters[p - 1] for p in reported]
        rng.shuffle(typed)
        extra = rng.random()
        if extra < 0.08:
            typed.insert(rng.randint(0, len(typed)), rng.choice([c for c in CONSONANTS if c not in letters]))
        elif extra < 0.14 and "D" in display:
            typed.append(letters[rng.choice([i for i, c in enumerate(display) if c == "D"])])
        elif extra < 0.18 and typed:
            typed.append(typed[0])
        lines.append([subject, 1 + (k - 1) // 220, 1 + (k - 1) // TRIALS_PER_BLOCK, k, row["exposure"],
                      "mask" if row["masked"] == "1" else "nomask", "".join(letters),
                      "".join("R" if c == "T" else "B" for c in display), "".join(typed) or "-",
                      f"{rng.gauss(900, 150):.0f}"])
    temporary = target.with_name(target.name + ".tmp")
    with open(temporary, "w", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(lines)
    os.replace(temporary, target)


if __name__ == "__main__":
    main()
