"""Declarations the jobs cannot measure are refused at the declaration, in
one line naming the program and the computation or the sweep: a
computation declared twice or compared with itself stops the listing
(every job), a sweep's fault stops only the jobs that measure sweeps.
Each case is a small declaration built as a program's harness is built
without Google Benchmark (the list alone).

usage: check_declarations.py --cxx CXX --source DIR
"""

import argparse
import subprocess
import tempfile
from pathlib import Path

import harness

from report.core import declarations

ROUTINES = ("int f(int n) { return n; }\nint g(int n) { return n + 1; }\n"
            "int h(int n) { return n; }\nint h(int n, int a) { return n + a; }\n")

# (case, the declaration's body, what the listing refuses or None, what a
# job that measures sweeps refuses or None)
CASES = [
    ("sound", """auto& a = program.measure(COSTS_COMPUTATION(f, 3));
                 auto& b = program.measure(COSTS_COMPUTATION(g, 3));
                 program.compare(a, b);
                 program.sweep(COSTS_SWEEP(f, size), "n", costs::Class::linear)
                     .over(costs::geometric(8, 64, 2));""", None, None),
    ("a computation twice", """program.measure(COSTS_COMPUTATION(f, 3));
                               program.measure(COSTS_COMPUTATION(f, 3));""",
     "the computation f(3) is declared twice", None),
    ("compared with itself", """auto& a = program.measure(COSTS_COMPUTATION(f, 3));
                                program.compare(a, a);""",
     "a computation compared with itself: f(3)", None),
    ("a sweep of one size", """program.measure(COSTS_COMPUTATION(f, 3));
                               program.sweep(COSTS_SWEEP(f, size), "n", costs::Class::linear)
                                   .over({8});""",
     None, "the sweep of f (n) needs at least two sizes"),
    ("a negative size", """program.measure(COSTS_COMPUTATION(f, 3));
                           program.sweep(COSTS_SWEEP(f, size), "n", costs::Class::linear)
                               .over({-8, 16, 32});""",
     None, "the sweep of f (n) has sizes below 1 (-8)"),
    # Sweeps are known by their routine, overloads by their parameters,
    # several of one overload by their labels, whatever these say.
    ("two overloads, any labels", """program.measure(COSTS_COMPUTATION(f, 3));
        program.sweep(COSTS_SWEEP(h, size), "n", costs::Class::linear).over({8, 16});
        program.sweep(COSTS_SWEEP(h, size, 0), "n, acc = 0", costs::Class::linear).over({8, 16});
        program.sweep(COSTS_SWEEP(h, size, 1), "n, acc = 1", costs::Class::linear).over({8, 16});
        program.sweep(COSTS_SWEEP(f, size), "n", costs::Class::linear).over({8, 16});""",
     None, None, ["growth/decl/h(int)", "growth/decl/h(int, int)/n, acc = 0",
                  "growth/decl/h(int, int)/n, acc = 1", "growth/decl/f"]),
    ("one overload, one label twice", """program.measure(COSTS_COMPUTATION(f, 3));
        program.sweep(COSTS_SWEEP(h, size, 0), "n", costs::Class::linear).over({8, 16});
        program.sweep(COSTS_SWEEP(h, size, 1), "n", costs::Class::linear).over({8, 16});""",
     None, "two sweeps of h are both labelled 'n' (h(size, 0) and h(size, 1)): give them "
           "different labels"),
]


def build(options, folder, case, body):
    source = Path(folder) / "declaration.cpp"
    source.write_text(f'#include "costs.h"\n{ROUTINES}COSTS_DECLARATION(program)\n{{\n'
                      f'    program.describe("{case}");\n    {body}\n}}\n')
    binary = Path(folder) / "decl"
    root = Path(options.source)
    compiled = subprocess.run([options.cxx, "-std=c++20", '-DCOSTS_PROGRAM="decl"',
                               f"-I{root / 'tools' / 'costs'}", str(source), str(root / "tools" / "costs" / "listing.cpp"),
                               str(root / "tools" / "benchmarks" / "list.cpp"), "-o",
                               str(binary)], capture_output=True, text=True)
    if compiled.returncode != 0:
        raise SystemExit(f"{case}: does not compile:\n{compiled.stderr[-2000:]}")
    return binary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--source", required=True)
    options = parser.parse_args()
    failures = harness.Failures()
    for case, body, listing_refuses, sweeps_refuse, *families in CASES:
        with tempfile.TemporaryDirectory() as folder:
            binary = build(options, folder, case, body)
            try:
                declared = declarations.read(str(binary))
            except declarations.DeclarationError as error:
                words = str(error).strip().splitlines()
                failures.check(listing_refuses is not None,
                               f"{case}: the listing refused a sound declaration: {error}")
                failures.check(listing_refuses and len(words) == 1
                               and f"decl: {listing_refuses}" in words[0],
                               f"{case}: refused as {words!r}, expected {listing_refuses!r}")
                continue
            failures.check(listing_refuses is None,
                           f"{case}: the listing took it; expected {listing_refuses!r}")
            said = "; ".join(declared.sweep_problems)
            if families:
                found = [s.family for s in declared.sweeps]
                failures.check(found == families[0], f"{case}: the sweeps are named {found}")
            if sweeps_refuse is None:
                failures.check(not said, f"{case}: its sweeps were refused: {said}")
            else:
                failures.check(f"{declared.program}: {sweeps_refuse}" in said,
                               f"{case}: its sweeps' faults read {said!r}, expected "
                               f"{sweeps_refuse!r}")
    failures.exit()


if __name__ == "__main__":
    main()
