"""The benchmark harness holds what the reports read: a benchmark for every
computation that the profile report compares, under the name it looks
for, and nothing it leaves out; the sizes of every growth sweep; and the
call counter of the growth job counts the recursions' calls exactly.

usage: check_harness.py --benchmarks routine_benchmarks --calls growth_calls
"""

import argparse
import re
import subprocess
import sys
from pathlib import Path

import harness

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import profile_report  # noqa: E402
from report import benchmarks, growth  # noqa: E402

# (routine, size the harness is given, calls of one call at that size): the
# recurrences' own counts, 2 F(n + 1) - 1 and 2 F(n) - 1, n + 1 for the
# factorials, and one call per Fibonacci member for gcd's worst case.
CALLS = [("Fibonacci_rekurzivne", 10, 177), ("Fibonacci_rekurzivne", 24, 150049),
         ("fib", 20, 13529), ("faktorial", 64, 65), ("faktorialOpt", 8192, 8193),
         ("gcd", 6, 6), ("gcd", 45, 45)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--benchmarks", required=True)
    parser.add_argument("--calls", required=True)
    options = parser.parse_args()
    failures = harness.Failures()

    listed = [benchmarks.base_name(line) for line in subprocess.run(
        [options.benchmarks, "--benchmark_list_tests"], capture_output=True, text=True,
        check=True).stdout.splitlines() if line]
    computations = {name for name in listed if not name.startswith("growth/")}
    wanted = {f"{program}/{call}" for program, call in profile_report.COMPUTATIONS}
    compared = {f"{program}/{call}" for program, *calls in profile_report.COMPARISONS
                for call in calls}
    failures.check(not wanted - computations,
                   f"computations without a benchmark: {sorted(wanted - computations)}")
    failures.check(not computations - wanted,
                   f"benchmarks the report does not read: {sorted(computations - wanted)}")
    failures.check(not compared - wanted,
                   f"compared, but not measured: {sorted(compared - wanted)}")

    for sweep in growth.SWEEPS:
        sizes = [name for name in listed if re.match(growth.filter_for(sweep), name)]
        failures.check(len(sizes) >= 5, f"{sweep.family}: {len(sizes)} sizes, at least 5 wanted")
    swept = {name.rsplit("/", 1)[0] for name in listed if name.startswith("growth/")}
    failures.check(swept == {s.family for s in growth.SWEEPS},
                   f"sweeps in the harness {sorted(swept)}, in the report "
                   f"{sorted(s.family for s in growth.SWEEPS)}")

    for routine, size, calls in CALLS:
        output = subprocess.run([options.calls, routine, str(size)], capture_output=True,
                                text=True, check=True).stdout
        failures.check(output == f"{size} {calls}\n",
                       f"{routine} at {size}: {output.strip()!r}, expected {calls} calls")
    failures.exit()


if __name__ == "__main__":
    main()
