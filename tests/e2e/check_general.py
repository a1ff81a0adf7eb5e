"""The tools are general: no file under tools/ or cmake/ names one of the
tree's own programs or one of their routines, by whole identifier (those
belong to the program's own folder, its tests and the docs). The tree's
own programs are those its history holds (git's HEAD): each top-level
folder with a main.cpp and a costs.cpp, with the routines its golden list
names, and the examples under tests/example/, with the routines their
sources define. A program a user adds to a build is not the tree's: its
routines may share a name with any word of the tools (`count`, `fit`).
Outside a git checkout, the programs are the folders whose golden list of
routines the tree holds.

usage: check_general.py --source DIR --golden DIR
"""

import argparse
import re
import subprocess
from pathlib import Path

import harness

GENERAL = ("tools", "cmake")
# A routine's definition at the start of a line: "long long fib(int n)",
# "void vymaz(void)" (a declaration's line ends in ";" instead).
DEFINITION = re.compile(r"^[A-Za-z_][\w\s\*&:<>,]*?\b([A-Za-z_]\w*)\s*\([^;{}]*\)\s*(\{.*)?$")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "main"}


def tracked(source):
    """The files of the tree at git's HEAD, or None outside a checkout."""
    listed = subprocess.run(["git", "-C", str(source), "ls-tree", "-r", "--name-only", "HEAD"],
                            capture_output=True, text=True, check=False)
    return set(listed.stdout.splitlines()) if listed.returncode == 0 else None


def defined_routines(path):
    return {m.group(1) for line in path.read_text(errors="replace").splitlines()
            if (m := DEFINITION.match(line)) and m.group(1) not in KEYWORDS}


def own_names(source, golden):
    files = tracked(source)
    names = set()
    if files is None:
        programs = [p.stem for p in golden.glob("*.routines")
                    if (source / p.stem / "main.cpp").is_file()]
        examples = []
    else:
        programs = sorted({f.split("/")[0] for f in files if f.count("/") == 1
                           and f.endswith("/costs.cpp") and f"{f.split('/')[0]}/main.cpp" in files})
        examples = sorted({f.split("/")[2] for f in files if f.startswith("tests/example/")
                           and f.endswith("/main.cpp") and f.count("/") == 3})
    for program in programs:
        names.add(program)
        listed = golden / f"{program}.routines"
        if listed.is_file():
            names |= set(harness.data_lines(listed)) - {"main"}
        else:
            names |= defined_routines(source / program / "main.cpp")
    for example in examples:
        names.add(example)
        names |= defined_routines(source / "tests" / "example" / example / "main.cpp")
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--golden", required=True)
    options = parser.parse_args()
    source = Path(options.source)
    names = own_names(source, Path(options.golden))
    failures = harness.Failures()
    failures.check(names, "no program of the tree found")
    pattern = re.compile(r"(?<![\w])(" + "|".join(sorted(map(re.escape, names))) + r")(?![\w])")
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
