"""Every computation that the profile report compares has a benchmark in
the harness, under the name the report looks for, and the harness times
nothing the report leaves out.

usage: check_computations.py --benchmarks routine_benchmarks
"""

import argparse
import subprocess
import sys
from pathlib import Path

import harness

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import profile_report  # noqa: E402
from report import benchmarks  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--benchmarks", required=True)
    options = parser.parse_args()

    listed = subprocess.run([options.benchmarks, "--benchmark_list_tests"], capture_output=True,
                            text=True, check=True).stdout.split("\n")
    harness_names = {benchmarks.base_name(line) for line in listed if line and "/" in line
                     and not line.startswith("growth/")}
    wanted = {f"{program}/{call}" for program, call in profile_report.COMPUTATIONS}
    compared = {f"{program}/{call}" for program, *calls in profile_report.COMPARISONS
                for call in calls}

    failures = harness.Failures()
    failures.check(not wanted - harness_names,
                   f"computations without a benchmark: {sorted(wanted - harness_names)}")
    failures.check(not harness_names - wanted,
                   f"benchmarks the report does not read: {sorted(harness_names - wanted)}")
    failures.check(not compared - wanted,
                   f"compared, but not measured: {sorted(compared - wanted)}")
    failures.exit()


if __name__ == "__main__":
    main()
