"""The tools are general: no file under tools/ or cmake/ names a program or
one of its routines (those belong to the program's own folder, its tests
and the docs). The programs are the build's list; their routines are the
golden lists of routines that count their calls.

usage: check_general.py --source DIR --programs NAME... --golden DIR
"""

import argparse
import re
from pathlib import Path

import harness

GENERAL = ("tools", "cmake")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--programs", nargs="+", required=True)
    options = parser.parse_args()
    source = Path(options.source)
    names = set(options.programs)
    for program in options.programs:
        listed = Path(options.golden) / f"{program}.routines"
        if listed.is_file():
            names |= set(harness.data_lines(listed)) - {"main"}
    pattern = re.compile(r"\b(" + "|".join(sorted(map(re.escape, names))) + r")\b")
    failures = harness.Failures()
    for folder in GENERAL:
        for path in sorted((source / folder).rglob("*")):
            if path.is_file() and "__pycache__" not in path.parts:
                for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                    found = pattern.search(line)
                    failures.check(found is None, f"{path.relative_to(source)}:{number} names "
                                                  f"{found.group(0) if found else ''}: {line.strip()}")
    failures.exit()


if __name__ == "__main__":
    main()
