"""The main job's files open in the field's own tools, read by the real
readers: each program's callgrind.out by valgrind's callgrind_annotate,
run from the root folder as a user anywhere would, with no warning, every
source file found, the summary's self times (in whole milliseconds) and
gprof's calls for totals, gprof's callers, and where the program took
samples, source lines that carry them, every sampled millisecond among
them; and each benchmark.json by Google Benchmark's compare.py, which
must read two of them and print a row for every computation. A reader
that is not installed is named and its check skipped (status 77 where
none could be made).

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
_COUNT = r"([\d,]+)(?:\s+\(\s*[\d.]+%\))?"
# "170 (100.0%) 331,160,281 (100.0%)  /src/fibonaci/main.cpp:Fibonacci_rekurzivne [/bin/fibonaci]",
# with "<" before a caller and its calls, "(1x)", after it, and "*" before
# the routine whose callers they are.
_ROUTINE = re.compile(rf"^\s*{_COUNT}\s+{_COUNT}\s+(?P<mark><|\*)?\s*(?P<file>/[^:]*):"
                      r"(?P<name>.+?)(?: \((?P<calls>[\d,]+)x\))?(?: \[[^]]*\])?\s*$")
# A line of an annotated source: its costs ("." for none), then the text.
_SOURCE = re.compile(r"^\s*([\d,]+|\.)(?:\s+\(\s*[\d.]+%\))?\s+([\d,]+|\.)"
                     r"(?:\s+\(\s*[\d.]+%\))?\s{2}(?!=>)")
_ANNOTATED = re.compile(rf"^\s*{_COUNT}\s+{_COUNT}\s+events annotated\s*$")


def number(text):
    return int(text.replace(",", ""))


def column(text, event):
    """The group of the event's count in the lines callgrind_annotate
    printed (it shows the events in the file's order)."""
    shown = re.search(r"^Events shown:\s+(.*)$", text, re.M)
    events = shown.group(1).split() if shown else []
    return 1 + events.index(event) if event in events else 1


def annotate(tool, path, *options):
    """callgrind_annotate's output, run from the root folder; its
    warnings go to the standard error."""
    done = subprocess.run([tool, *options, str(path)], capture_output=True, text=True,
                          check=True, cwd="/")
    return done.stdout, done.stderr


def complaints(stdout, stderr):
    """What callgrind_annotate said against the file."""
    said = [line for line in stderr.splitlines() if line.strip()]
    said += [line for line in stdout.splitlines()
             if "WARNING" in line or "could not be found" in line]
    return said


def check_callgrind(failures, tool, folder, name, program):
    path = folder / name / "callgrind.out"
    wanted_ms = {r["name"]: round(r["self_seconds"] * 1000) for r in program["routines"]}
    # Every routine's own ms and calls, and every caller's calls.
    text, errors = annotate(tool, path, "--threshold=100", "--tree=caller")
    failures.check(not complaints(text, errors),
                   f"{name}: callgrind_annotate complains: {complaints(text, errors)}")
    ms, entries = column(text, "ms"), column(text, "calls")
    totals, calls, callers = {}, {}, {}
    for line in text.split("Auto-annotated source")[0].splitlines():
        found = _ROUTINE.match(line)
        if not found or "PROGRAM TOTALS" in line:
            continue
        if found.group("mark") == "<":
            callers[found.group("name")] = number(found.group("calls"))
        elif found.group("mark") == "*":
            totals[found.group("name")] = number(found.group(ms))
            calls[found.group("name")] = number(found.group(entries))
            failures.check(callers == program_callers(program, found.group("name")),
                           f"{name}: callgrind_annotate's callers of {found.group('name')} "
                           f"{callers}, gprof's "
                           f"{program_callers(program, found.group('name'))}")
            callers = {}
    failures.check({n: t for n, t in totals.items() if t}
                   == {n: t for n, t in wanted_ms.items() if t},
                   f"{name}: callgrind_annotate's totals {totals}, the summary's self times "
                   f"{wanted_ms}")
    wanted_calls = {r["name"]: r["calls"] for r in program["routines"]}
    failures.check({n: c for n, c in calls.items() if c}
                   == {n: c for n, c in wanted_calls.items() if c},
                   f"{name}: callgrind_annotate's calls {calls}, gprof's {wanted_calls}")

    # The sources, as a user first opens the file: every sampled
    # millisecond on a line of a source file that it finds.
    text, errors = annotate(tool, path, "--auto=yes", "--inclusive=yes")
    failures.check(not complaints(text, errors),
                   f"{name}: callgrind_annotate --auto=yes --inclusive=yes complains: "
                   f"{complaints(text, errors)}")
    sampled = sum(wanted_ms.values())
    if not sampled:
        return
    source = text.split("Auto-annotated source", 1)[1] if "Auto-annotated source" in text \
        else ""
    ms = column(text, "ms")
    costly = [line for line in source.splitlines()
              if (found := _SOURCE.match(line)) and found.group(ms) not in (".", "0")
              and not _ANNOTATED.match(line)]
    failures.check(costly, f"{name}: took {sampled} ms of samples, and callgrind_annotate "
                           f"shows no source line with a cost:\n{text[-1500:]}")
    annotated = [number(found.group(ms)) for line in text.splitlines()
                 if (found := _ANNOTATED.match(line))]
    failures.check(annotated == [sampled],
                   f"{name}: callgrind_annotate annotates {annotated} ms of the {sampled} ms "
                   f"sampled")


def program_callers(program, routine):
    """gprof's callers of the routine, among the program's routines."""
    return next((dict(r["callers"]) for r in program["routines"] if r["name"] == routine), {})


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
