"""The main job's files open in the field's own tools, read by the real
readers: each program's callgrind.out by valgrind's callgrind_annotate,
whose per-routine totals must be the summary's self times (in whole
milliseconds) and whose calls gprof's, and each benchmark.json by Google
Benchmark's compare.py, which must read two of them and print a row for
every computation. A reader that is not installed is named and its check
skipped (status 77 where none could be made).

usage: check_viewers.py --results DIR (the main job's, with summary.json)
"""

import argparse
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

import harness

COMPARE = Path("/usr/share/benchmark/compare.py")
# "190 (100.0%)  fibonaci/main.cpp:Fibonacci_rekurzivne"
_TOTAL = re.compile(r"^\s*([\d,]+)\s+\([\d.]+%\)\s+\S+?:(.+?)\s*$")
# "150 (78.95%)  < fibonaci/main.cpp:main (1x) []"
_CALLER = re.compile(r"^\s*([\d,]+)(?:\s+\([\d.]+%\))?\s+<\s+\S+?:(.+?) \(([\d,]+)x\)")
_CALLEE = re.compile(r"^\s*[\d,]+(?:\s+\([\d.]+%\))?\s+\*\s+\S+?:(.+?)\s*$")


def annotate(tool, path, *options):
    return subprocess.run([tool, *options, str(path)], capture_output=True, text=True,
                          check=True).stdout


def check_callgrind(failures, tool, folder, name, program):
    path = folder / name / "callgrind.out"
    text = annotate(tool, path)
    totals = {}
    for line in text.splitlines():
        found = _TOTAL.match(line)
        if found and "PROGRAM TOTALS" not in line:
            totals[found.group(2)] = int(found.group(1).replace(",", ""))
    wanted = {r["name"]: round(r["self_seconds"] * 1000) for r in program["routines"]
              if round(r["self_seconds"] * 1000)}
    failures.check(totals == wanted, f"{name}: callgrind_annotate's totals {totals}, the "
                                     f"summary's self times {wanted}")
    # Its calls, from the callers' tree: each routine's callers with their calls.
    calls, current, callers = {}, None, {}
    for line in annotate(tool, path, "--tree=caller").splitlines():
        caller = _CALLER.match(line)
        if caller:
            callers[caller.group(2)] = int(caller.group(3).replace(",", ""))
            continue
        callee = _CALLEE.match(line)
        if callee:
            current = callee.group(1)
            calls[current] = callers
        callers = {} if callee or not line.strip() else callers
    # (It lists the routines that cost something: those of no sampled
    # time are left out of its tree.)
    wanted_calls = {r["name"]: r["callers"] for r in program["routines"]
                    if r["callers"] and round(r["self_seconds"] * 1000)}
    found_calls = {n: c for n, c in calls.items() if c and n in wanted_calls}
    failures.check(found_calls == wanted_calls,
                   f"{name}: callgrind_annotate's calls {found_calls}, gprof's {wanted_calls}")


def check_compare(failures, folder, name, summary):
    path = folder / name / "benchmark.json"
    document = json.loads(path.read_text())
    calls = [c["call"] for c in summary["computations"] if c["program"] == name]
    done = subprocess.run(["/usr/bin/python3", str(COMPARE), "--no-color", "-a", "benchmarks", str(path),
                           str(path)], capture_output=True, text=True, check=False)
    failures.check(done.returncode == 0, f"{name}: compare.py failed ({done.returncode}): "
                                         f"{done.stderr[-600:]}")
    for call in calls:
        failures.check(re.search(rf"^{re.escape(call)}_median\s", done.stdout, re.M),
                       f"{name}: compare.py shows no row of {call}:\n{done.stdout[-1500:]}")
    failures.check({b["run_name"] for b in document["benchmarks"]} == set(calls),
                   f"{name}: benchmark.json holds {sorted({b['run_name'] for b in document['benchmarks']})}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    options = parser.parse_args()
    folder = Path(options.results)
    summary = json.loads((folder / "summary.json").read_text())
    failures = harness.Failures()
    tool = shutil.which("callgrind_annotate")
    readable = COMPARE.is_file() and subprocess.run(
        ["/usr/bin/python3", "-c", "import scipy"], capture_output=True).returncode == 0
    if not tool:
        print("callgrind_annotate is not installed (apt-get install valgrind): not read")
    if not readable:
        print("compare.py or scipy is missing (apt-get install libbenchmark-tools "
              "python3-scipy): benchmark.json not read")
    if not tool and not readable:
        sys.exit(77)
    for name, program in summary["programs"].items():
        if tool:
            check_callgrind(failures, tool, folder, name, program)
        if readable:
            check_compare(failures, folder, name, summary)
    failures.exit()


if __name__ == "__main__":
    main()
