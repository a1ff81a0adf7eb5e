"""The profile report for one program: every file in the program's and its
twin's folders, the exact output of both, summary.json's counts, the same
as gprof's, its accounting, and a measured time for every computation of
the program.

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

from report.core import declarations


def check_files(failures, folder, names, golden):
    for file_name in names:
        path = folder / file_name
        failures.check(path.is_file() and path.stat().st_size > 0, f"{path} is missing or empty")
    if (folder / "stdout.txt").is_file():
        harness.check_bytes(failures, golden, (folder / "stdout.txt").read_bytes(),
                            f"{folder}/stdout.txt")


def check_program(failures, figures, options):
    for key in ("cpu_seconds", "wall_seconds", "sampled_seconds"):
        failures.check(isinstance(figures.get(key), (int, float)) and figures[key] >= 0,
                       f"summary.json: {key} is {figures.get(key)!r}")
        failures.check(isinstance(figures["uncounted"].get(key), (int, float))
                       and figures["uncounted"][key] >= 0,
                       f"summary.json: uncounted {key} is {figures['uncounted'].get(key)!r}")
    parts = figures["accounting"]
    failures.check(all(parts[k] >= 0 for k in ("work_seconds", "counting_seconds",
                                                "other_seconds")),
                   f"summary.json: a negative part in {parts}")
    failures.check(abs(sum(parts.values()) - figures["cpu_seconds"]) < 0.002,
                   f"summary.json: the parts {parts} do not add up to {figures['cpu_seconds']}")
    failures.check("counting_seconds_per_call" in figures,
                   "summary.json: no counting_seconds_per_call")
    failures.check(figures["counted_calls"] == 395,
                   f"summary.json: {figures['counted_calls']} counted calls, 395 expected")

    edges = {(caller, r["name"]): count for r in figures["routines"]
             for caller, count in r["callers"].items()}
    harness.check_calls(failures, harness.read_expected_calls(options.calls), edges,
                        "summary.json")
    for r in figures["routines"]:
        for key in ("self_seconds", "self_seconds_error", "uncounted_self_seconds",
                    "uncounted_self_seconds_error"):
            failures.check(isinstance(r.get(key), (int, float)) and r[key] >= 0,
                           f"summary.json: {r['name']} {key} is {r.get(key)!r}")
    calls = {r["name"]: r["calls"] for r in figures["routines"]}
    failures.check(all(not name.startswith("_") and name != "frame_dummy" for name in calls),
                   f"summary.json lists runtime symbols: {sorted(calls)}")


def check_measured(failures, summary, declared):
    """Every declared computation of the program has a time and its spread,
    and the program's comparisons have both ratios."""
    program_name = declared.program
    wanted = [c.call for c in declared.computations]
    found = {c["call"]: c for c in summary["computations"] if c["program"] == program_name}
    failures.check(sorted(found) == sorted(wanted),
                   f"summary.json: computations {sorted(found)}, expected {sorted(wanted)}")
    for call, c in found.items():
        failures.check(isinstance(c["seconds"], float) and c["seconds"] > 0,
                       f"summary.json: {call} has no measured time ({c['seconds']!r})")
        failures.check(isinstance(c["cv"], float) and c["cv"] >= 0,
                       f"summary.json: {call} has no spread ({c['cv']!r})")
    comparisons = [c for c in summary["comparisons"] if c["program"] == program_name]
    failures.check([(c["call"], c["against_call"]) for c in comparisons]
                   == [(c.call, c.against) for c in declared.comparisons],
                   f"summary.json: comparisons {comparisons}")
    for c in comparisons:
        failures.check(c["calls_ratio"] is not None and c["time_ratio"] is not None,
                       f"summary.json: a comparison without both ratios: {c}")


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
    golden = Path(options.golden).read_bytes()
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
        check_files(failures, folder, files, golden)
        check_files(failures, folder / "uncounted", ["stdout.txt", "gmon.out", "gprof.txt"],
                    golden)

        summary_path = Path(out) / "summary.json"
        if failures.check(summary_path.is_file(), "summary.json is missing"):
            summary = json.loads(summary_path.read_text())
            check_program(failures, summary["programs"][program_name], options)
            config = json.loads(Path(options.config).read_text())
            harness_path = next(p["harness"] for p in config["programs"]
                                if p["name"] == program_name)
            check_measured(failures, summary, declarations.read(harness_path))
    failures.exit()


if __name__ == "__main__":
    main()
