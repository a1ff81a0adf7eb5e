"""The profile report for one program: every file in the program's folder,
the exact output, and summary.json's counts, the same as gprof's.

usage: check_report.py --report profile_report.py --config C --program P
                       --golden G --calls CALLS [--gprof GPROF] [--nm NM]
"""

import argparse
import json
import shutil
import subprocess
import sys
from pathlib import Path

import harness


def main():
    parser = argparse.ArgumentParser()
    harness.add_target_options(parser)
    for option in ("--report", "--config", "--golden", "--calls"):
        parser.add_argument(option, required=True)
    parser.add_argument("--gprof", default="gprof")
    parser.add_argument("--nm", default="nm")
    options = parser.parse_args()
    program_name = Path(options.program).stem

    failures = harness.Failures()
    with harness.fresh_directory() as out:
        result = subprocess.run([sys.executable, options.report, "--config", options.config,
                                 "--out", out, "--gprof", options.gprof, "--nm", options.nm],
                                capture_output=True, text=True, check=False)
        print(result.stdout, result.stderr, sep="")
        failures.check(result.returncode == 0, f"report exit status {result.returncode}")

        folder = Path(out) / program_name
        files = ["stdout.txt", "gmon.out", "gprof.txt", "callgraph.dot"]
        if shutil.which("dot"):
            files.append("callgraph.svg")
        else:
            print("SKIPPED: callgraph.svg, since Graphviz (dot) is not installed")
        for file_name in files:
            path = folder / file_name
            failures.check(path.is_file() and path.stat().st_size > 0,
                           f"{path} is missing or empty")
        if (folder / "stdout.txt").is_file():
            harness.check_bytes(failures, Path(options.golden).read_bytes(),
                                (folder / "stdout.txt").read_bytes(), "stdout.txt")

        summary_path = Path(out) / "summary.json"
        if failures.check(summary_path.is_file(), "summary.json is missing"):
            figures = json.loads(summary_path.read_text())["programs"][program_name]
            for key in ("cpu_seconds", "wall_seconds", "sampled_seconds"):
                failures.check(isinstance(figures.get(key), (int, float)) and figures[key] >= 0,
                               f"summary.json: {key} is {figures.get(key)!r}")
            edges = {(caller, r["name"]): count for r in figures["routines"]
                     for caller, count in r["callers"].items()}
            harness.check_calls(failures, harness.read_expected_calls(options.calls), edges,
                                "summary.json")
            calls = {r["name"]: r["calls"] for r in figures["routines"]}
            failures.check(calls.get("fib") == 109, f"summary.json: fib calls {calls.get('fib')}")
            failures.check(all(not name.startswith("_") and name != "frame_dummy"
                               for name in calls),
                           f"summary.json lists runtime symbols: {sorted(calls)}")
    failures.exit()


if __name__ == "__main__":
    main()
