"""The programs' benchmark harnesses hold what the reports read: each lists
its program's declaration (--list), and has a benchmark for every declared
computation under the name the report looks for and every size of every
declared sweep; the counters of the sweeps' calls count the recursions'
calls exactly.

usage: check_harness.py --config programs.json
"""

import argparse
import json
import re
import subprocess
from pathlib import Path

import harness

from report.core import declarations
from report.measure import benchmarks
from report.tools import benchmark_json

# (program, sweep, size, calls of one call at that size): the recurrences'
# own counts, 2 F(n + 1) - 1 and 2 F(n) - 1, n + 1 for the factorials, and
# one call per Fibonacci member below n for gcd's worst case.
CALLS = [("fibonaci", "growth/fibonaci/Fibonacci_rekurzivne", 10, 177),
         ("fibonaci", "growth/fibonaci/Fibonacci_rekurzivne", 24, 150049),
         ("vypocty", "growth/vypocty/fib", 20, 13529),
         ("vypocty", "growth/vypocty/faktorial", 64, 65),
         ("vypocty", "growth/vypocty/faktorialOpt", 8192, 8193),
         ("vypocty", "growth/vypocty/gcd", 13, 6),
         ("vypocty", "growth/vypocty/gcd", 1836311903, 45)]

# What each program declares: its compared computations, with how often a
# run makes each, and the class each sweep is expected to grow by.
DECLARED = {
    "fibonaci": ({"Fibonacci_rekurzivne(40)": 1, "Fibonacci_iteraci(40)": 1},
                 {("Fibonacci_rekurzivne", "phi^n"), ("Fibonacci_iteraci", "n")}),
    "vypocty": ({"faktorial(35)": 1, "faktorialOpt(35, 1)": 1, "fib(10)": 1, "gcd(9, 21)": 1,
                 "mocneni(5, 3)": 1, "odmocneni(2, 25)": 1},
                {("fib", "phi^n"), ("faktorial", "n"), ("faktorialOpt", "n"),
                 ("mocnenikladnym", "n"), ("gcd", "log n")}),
    "rekurze": ({"generujpole()": 2, "bubbleSort(a, pocet)": 1,
                 "bubbleSortShakerSort(a, pocet)": 1},
                {("generujpole", "n^2"), ("bubbleSort", "n^2"), ("bubbleSort", "n"),
                 ("bubbleSortShakerSort", "n^2"), ("bubbleSortShakerSort", "n")}),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    options = parser.parse_args()
    failures = harness.Failures()
    config = json.loads(Path(options.config).read_text())
    programs = {p["name"]: p for p in config["programs"]}

    for name, program in programs.items():
        declared = declarations.read(program["harness"])
        failures.check(declared.program == name, f"{program['harness']} lists {declared.program}")
        listed = [benchmark_json.base_name(line) for line in subprocess.run(
            [program["harness"], "--benchmark_list_tests"], capture_output=True, text=True,
            check=True).stdout.splitlines() if line]
        computations = {n for n in listed if not n.startswith("growth/")}
        # A restored computation comes with its restore timed alone beside it.
        wanted = {c.benchmark for c in declared.computations} | {
            c.benchmark + benchmark_json.RESTORE_OVERHEAD for c in declared.computations
            if c.restored and not c.takes_long}
        failures.check(computations == wanted,
                       f"{name}: benchmarks {sorted(computations)}, declared {sorted(wanted)}")
        for sweep in declared.sweeps:
            sizes = [n for n in listed if re.match(benchmarks.filter_for(sweep), n)]
            failures.check(len(sizes) == len(sweep.sizes) >= 2,
                           f"{sweep.family}: {len(sizes)} sizes in the harness, "
                           f"{len(sweep.sizes)} declared")
        if name in DECLARED:
            per_run, classes = DECLARED[name]
            failures.check({c.call: c.per_run for c in declared.computations} == per_run,
                           f"{name}: declared computations {declared.computations}")
            failures.check({(s.routine, s.expected) for s in declared.sweeps} == classes,
                           f"{name}: declared sweeps {declared.sweeps}")

    # The counts of the tree's programs, where this build has them.
    for name, family, size, calls in CALLS:
        if name not in programs:
            continue
        output = subprocess.run([programs[name]["calls"], family, str(size)],
                                capture_output=True, text=True, check=True).stdout
        fields = output.split()
        failures.check(fields[:2] == [str(size), str(calls)] and len(fields) == 4,
                       f"{family} at {size}: {output.strip()!r}, expected {calls} calls")
    failures.exit()


if __name__ == "__main__":
    main()
