"""The routines do the work their program exists to measure: exactly the
loop passes, comparisons, exchanges and stores that follow from their
definitions, counted by the compiler's line counts (--coverage, read with
gcov's JSON) of the program's own source while the routine runs on a small
fixture. No timing: a loop cut short or a comparison dropped changes a
count.

usage: check_work.py --fixture work_fixture --source-root DIR [--gcov GCOV]
                     --objects OBJECT...
"""

import argparse
import re
from pathlib import Path

import harness
from report.tools import gcov

# What each routine's lines count: (file, routine, what, pattern of the one
# line of the routine's body whose count it is).
COUNTED = {
    "elements": ("rekurze", "generujpole", r"\bn\+\+"),
    "draws": ("rekurze", "generujpole", r"\brand\(\)"),
    "draw comparisons": ("rekurze", "generujpole", r"a\[j\]\s*==\s*prvek"),
    "cursor comparisons": ("rekurze", "generujpole", r"\bj\s*==\s*n\b"),
    "stores": ("rekurze", "generujpole", r"a\[n\]\s*=\s*prvek"),
    "passes": ("rekurze", "bubbleSort", r"^\s*swapped\s*=\s*false"),
    "comparisons": ("rekurze", "bubbleSort", r"arr\[i\]\s*>\s*arr\[i \+ 1\]"),
    "exchanges": ("rekurze", "bubbleSort", r"arr\[i \+ 1\]\s*=\s*tmp"),
    "cycles": ("rekurze", "bubbleSortShakerSort", r"bool\s+swapped\s*=\s*false"),
    "forward comparisons": ("rekurze", "bubbleSortShakerSort", r"array\[j\]\s*<\s*array\[j \+ 1\]"),
    "backward comparisons": ("rekurze", "bubbleSortShakerSort",
                             r"array\[j\]\s*>\s*array\[j - 1\]"),
    "forward exchanges": ("rekurze", "bubbleSortShakerSort", r"array\[j \+ 1\]\s*=\s*tmp"),
    "backward exchanges": ("rekurze", "bubbleSortShakerSort", r"array\[j - 1\]\s*=\s*tmp"),
    "early stops": ("rekurze", "bubbleSortShakerSort", r"^\s*return;"),
    "Newton steps": ("vypocty", "odmocneni", r"int\s+t\s*="),
    "powers": ("vypocty", "odmocneni", r"mocneni\(k,"),
}

# (fixture, arguments, expected counts), the figures following from the
# routines' definitions. Raw draws d become values d / 1000 + 1.
FIXTURES = [
    # Four elements over an array of zeros, values 4 4 6 4: every scan runs
    # to the cursor (1 + 2 + 3 + 4 comparisons), and each element that
    # differs from the draw is compared with the cursor.
    ("generation of 4", ["generate", "4", "3000", "3999", "5000", "3500"],
     {"elements": 4, "draws": 4, "draw comparisons": 10, "cursor comparisons": 7, "stores": 4}),
    # Two calls of 3: values 2 3 4, then 2 6 4 over them: only the element
    # that differs from its draw is stored again.
    ("two generations of 3", ["generate", "3", "1000", "2000", "3000", "1000", "5000", "3000"],
     {"elements": 6, "draws": 6, "draw comparisons": 12, "cursor comparisons": 10, "stores": 4}),
    # Whatever the values, n(n + 1) / 2 comparisons with the draw.
    ("generation of 300", ["generate", "300"],
     {"elements": 300, "draws": 300, "draw comparisons": 45150, "stores": 300}),

    # Passes until one exchanges nothing; pass j compares n - j pairs.
    ("bubble 3 2 1", ["bubble", "3", "2", "1"],
     {"passes": 3, "comparisons": 3, "exchanges": 3}),
    ("bubble, sorted", ["bubble", "1", "2", "3", "4", "5"],
     {"passes": 1, "comparisons": 4, "exchanges": 0}),
    ("bubble, one out of place", ["bubble", "2", "1", "3", "4", "5"],
     {"passes": 2, "comparisons": 7, "exchanges": 1}),
    ("bubble -1 0 5 -7", ["bubble", "-1", "0", "5", "-7"],
     {"passes": 4, "comparisons": 6, "exchanges": 3}),
    ("bubble, descending", ["bubble", "6", "5", "4", "3", "2", "1"],
     {"passes": 6, "comparisons": 15, "exchanges": 15}),
    ("bubble, one element", ["bubble", "7"], {"passes": 1, "comparisons": 0}),

    # Cycles until one exchanges nothing, or size / 2 of them.
    ("shaker 1 2 3 4", ["shaker", "1", "2", "3", "4"],
     {"cycles": 2, "forward comparisons": 4, "backward comparisons": 2, "forward exchanges": 4,
      "backward exchanges": 2, "early stops": 0}),
    ("shaker, non-increasing", ["shaker", "5", "4", "3", "2", "1"],
     {"cycles": 1, "forward comparisons": 4, "backward comparisons": 3, "forward exchanges": 0,
      "backward exchanges": 0, "early stops": 1}),
    ("shaker, a cycle to confirm", ["shaker", "1", "5", "4", "3", "2", "0"],
     {"cycles": 2, "forward comparisons": 8, "backward comparisons": 6, "forward exchanges": 4,
      "backward exchanges": 0, "early stops": 1}),
    ("shaker 1 2", ["shaker", "1", "2"],
     {"cycles": 1, "forward comparisons": 1, "backward comparisons": 0, "forward exchanges": 1,
      "early stops": 0}),
    ("shaker 1 2 3", ["shaker", "1", "2", "3"],
     {"cycles": 1, "forward comparisons": 2, "backward comparisons": 1, "forward exchanges": 2,
      "backward exchanges": 1, "early stops": 0}),
    ("shaker, one element", ["shaker", "9"], {"cycles": 0}),

    # A hundred steps, each with its power.
    ("root 2 of 25", ["root", "2", "25"], {"Newton steps": 100, "powers": 100}),
    ("root 1 of 7", ["root", "1", "7"], {"Newton steps": 100, "powers": 100}),
]


def routine_lines(source, routine):
    """(first line number, lines) of the routine's body in the source."""
    lines = source.splitlines()
    start = next((i for i, line in enumerate(lines)
                  if re.match(rf"^\w[\w\s\*]*\b{routine}\(", line)), None)
    if start is None:
        return None, []
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("}"))
    return start + 1, lines[start:end + 1]


def line_of(failures, sources, what):
    program, routine, pattern = COUNTED[what]
    first, body = routine_lines(sources[program], routine)
    found = [first + k for k, line in enumerate(body) if re.search(pattern, line)]
    failures.check(len(found) == 1, f"{routine}: {len(found)} lines count {what} "
                                    f"(/{pattern}/), expected one")
    return found[0] if len(found) == 1 else None


def line_counts(gcov_program, fixture, objects, arguments):
    """{(program, line): count} of one run of the fixture."""
    counts = {}
    for (file, line), count in gcov.line_counts(gcov_program, fixture, objects,
                                                arguments).items():
        key = (Path(file).parent.name, line)
        counts[key] = counts.get(key, 0) + count
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--objects", nargs="+", required=True, help="the fixture's object files")
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--gcov", default="gcov")
    options = parser.parse_args()

    failures = harness.Failures()
    root = Path(options.source_root)
    sources = {p: (root / p / "main.cpp").read_text() for p in ("rekurze", "vypocty")}
    lines = {what: line_of(failures, sources, what) for what in COUNTED}
    for name, arguments, expected in FIXTURES:
        counts = line_counts(options.gcov, options.fixture, options.objects, arguments)
        for what, want in expected.items():
            if lines[what] is None:
                continue
            got = counts.get((COUNTED[what][0], lines[what]), 0)
            failures.check(got == want, f"{name}: {want} {what} expected, {got} made")
    failures.exit()


if __name__ == "__main__":
    main()
