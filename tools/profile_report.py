"""Runs the profiled programs, each in its own folder, reads their profiles
with gprof and shows the comparisons they exist for.

usage: profile_report.py --config programs.json --out DIR --gprof GPROF --nm NM

The config lists the programs: [{"name", "binary", "objects": [...],
"stdin"}]. For each program DIR/<name>/ receives stdout.txt, gmon.out,
gprof.txt, callgraph.dot and, when Graphviz is installed, callgraph.svg;
DIR/summary.json holds the figures of all of them.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import gprofparse  # noqa: E402  (found through the path set just above)

# gprof's sampling period: a routine below it may show 0.00 s.
SAMPLE_SECONDS = 0.01

# (program, routine, against, compare per call): the comparisons the
# programs exist for. Per call where the two run a different number of
# times for the same job (two generations against one sort).
COMPARISONS = [
    ("fibonaci", "Fibonacci_rekurzivne", "Fibonacci_iteraci", False),
    ("vypocty", "faktorial", "faktorialOpt", False),
    ("rekurze", "bubbleSort", "generujpole", True),
    ("rekurze", "bubbleSortShakerSort", "generujpole", True),
]

_NM_FUNCTION = re.compile(r"^(.*) [TtWw] [0-9a-fA-F]+(?: [0-9a-fA-F]+)?$")

_print_lock = threading.Lock()


def say(text=""):
    with _print_lock:
        print(text, flush=True)


# ---------------------------------------------------------------------------
# Running and reading one program.

def own_routines(nm, objects):
    """Bare names of the functions defined in the program's object files:
    the routines of the program, as against the runtime's symbols."""
    names = set()
    for obj in objects:
        listing = subprocess.run([nm, "--defined-only", "-C", "-P", obj],
                                 capture_output=True, text=True, check=True).stdout
        for line in listing.splitlines():
            # POSIX format "<name> <type> <value> [<size>]"; a C++ name holds spaces.
            symbol = _NM_FUNCTION.match(line)
            if symbol:
                names.add(gprofparse.bare_name(symbol.group(1)))
    return names


def run_program(program, folder):
    """Runs the program in folder; returns wall and CPU seconds and status."""
    folder.mkdir(parents=True, exist_ok=True)
    for stale in ("gmon.out", "stdout.txt", "gprof.txt", "callgraph.dot", "callgraph.svg"):
        (folder / stale).unlink(missing_ok=True)
    say(f"[{program['name']}] started")
    start = time.monotonic()
    with open(folder / "stdout.txt", "wb") as stdout:
        process = subprocess.Popen([program["binary"]], cwd=folder, stdin=subprocess.PIPE,
                                   stdout=stdout)
        process.stdin.write(program.get("stdin", "").encode())
        process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    cpu = usage.ru_utime + usage.ru_stime
    say(f"[{program['name']}] finished in {wall:.2f} s (CPU {cpu:.2f} s), "
        f"exit status {process.returncode}")
    return {"wall_seconds": round(wall, 3), "cpu_seconds": round(cpu, 3),
            "status": process.returncode}


def read_profile(program, folder, gprof, nm):
    """Writes gprof.txt and returns the program's routines from the profile."""
    (folder / "gprof.txt").write_text(gprofparse.run_gprof(gprof, program["binary"], folder,
                                                           all_routines=False))
    report = gprofparse.run_gprof(gprof, program["binary"], folder)
    own = own_routines(nm, program["objects"])
    parsed = gprofparse.parse_call_graph(report)
    routines = [
        {"name": name, "calls": r["calls"], "self_seconds": r["self_seconds"],
         "callers": {c: n for c, n in sorted(r["callers"].items()) if c in own}}
        for name, r in parsed.items() if name in own
    ]
    routines.sort(key=lambda r: (-r["self_seconds"], -r["calls"], r["name"]))
    return routines, gprofparse.sampled_seconds(report)


# ---------------------------------------------------------------------------
# The call graph in Graphviz's DOT language.

def _dot_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def to_dot(program_name, routines):
    """One node per routine (name, calls, self time) and one edge per caller
    and callee, labelled with the calls; self-calls make a self-loop."""
    lines = [f"digraph {_dot_string(program_name)} {{",
             "  node [shape=box, fontname=\"Helvetica\"];"]
    for r in routines:
        label = f"{r['name']}\\ncalls: {r['calls']}\\nself: {r['self_seconds']:.2f} s"
        lines.append(f"  {_dot_string(r['name'])} [label=\"{label}\"];")
    for r in routines:
        for caller, count in r["callers"].items():
            lines.append(f"  {_dot_string(caller)} -> {_dot_string(r['name'])} "
                         f"[label=\"{count}\"];")
    lines.append("}")
    return "\n".join(lines) + "\n"


def write_call_graph(program_name, routines, folder, dot_program):
    dot_path = folder / "callgraph.dot"
    dot_path.write_text(to_dot(program_name, routines))
    if dot_program:
        subprocess.run([dot_program, "-Tsvg", "-o", str(folder / "callgraph.svg"), str(dot_path)],
                       check=True)


# ---------------------------------------------------------------------------
# The summary on the terminal.

def _ratio(a, b):
    if not b:
        return "n/a"
    return f"{a / b:,.0f}x" if a / b >= 100 else f"{a / b:,.1f}x"


def _time_comparison(a_seconds, b_seconds):
    if a_seconds == 0 and b_seconds == 0:
        return "both below one 10 ms sample"
    if b_seconds == 0:
        return (f"{a_seconds:.2f} s against less than one 10 ms sample "
                f"(more than {a_seconds / SAMPLE_SECONDS:,.0f}x)")
    return f"{a_seconds:.2f} s against {b_seconds:.2f} s ({_ratio(a_seconds, b_seconds)})"


def routine_table(name, figures):
    sampled = figures["sampled_seconds"]
    rows = [f"{name}: wall {figures['wall_seconds']:.2f} s, CPU {figures['cpu_seconds']:.2f} s, "
            f"sampled {sampled:.2f} s",
            f"  {'routine':<26}{'calls':>12}{'self s':>9}{'share':>8}"]
    for r in figures["routines"]:
        share = f"{100 * r['self_seconds'] / sampled:.1f}%" if sampled else "-"
        rows.append(f"  {r['name']:<26}{r['calls']:>12,}{r['self_seconds']:>9.2f}{share:>8}")
    return "\n".join(rows)


def comparisons(programs):
    rows = ["Comparisons"]
    for program, routine, against, per_call in COMPARISONS:
        if program not in programs:
            continue
        by_name = {r["name"]: r for r in programs[program]["routines"]}
        a, b = by_name.get(routine), by_name.get(against)
        if a is None or b is None:
            continue
        if per_call:
            a_time = a["self_seconds"] / max(a["calls"], 1)
            b_time = b["self_seconds"] / max(b["calls"], 1)
            rows.append(f"  {program}: one {routine} against one {against}: "
                        + _time_comparison(a_time, b_time))
        else:
            rows.append(f"  {program}: {routine} against {against}: {a['calls']:,} calls "
                        f"against {b['calls']:,} ({_ratio(a['calls'], b['calls'])}); time "
                        + _time_comparison(a["self_seconds"], b["self_seconds"]))
    return "\n".join(rows)


def coverage(programs):
    rows = ["How much of each run the profile accounts for"]
    for name, figures in programs.items():
        cpu, sampled = figures["cpu_seconds"], figures["sampled_seconds"]
        if cpu < 10 * SAMPLE_SECONDS:
            rows.append(f"  {name}: {cpu:.2f} s of CPU, too short to sample; only its call "
                        "counts are meaningful")
            continue
        row = f"  {name}: {sampled:.2f} s sampled of {cpu:.2f} s CPU ({100 * sampled / cpu:.0f}%)"
        if sampled < 0.8 * cpu:
            row += (f". The other {cpu - sampled:.2f} s is invisible to gprof: on glibc the "
                    "time spent counting calls (mcount, inside the C library) is never "
                    "sampled, so a call-heavy routine cost far more than its seconds above")
        rows.append(row)
    return "\n".join(rows)


# ---------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--gprof", default="gprof")
    parser.add_argument("--nm", default="nm")
    options = parser.parse_args()

    programs = json.loads(Path(options.config).read_text())
    out = Path(options.out)
    dot_program = shutil.which("dot")
    if not dot_program:
        say("Graphviz (dot) is not installed: writing callgraph.dot without callgraph.svg "
            "(apt-get install graphviz)")

    def profile_one(program):
        folder = out / program["name"]
        figures = run_program(program, folder)
        routines, sampled = read_profile(program, folder, options.gprof, options.nm)
        write_call_graph(program["name"], routines, folder, dot_program)
        figures.update(sampled_seconds=sampled, routines=routines)
        return program["name"], figures

    workers = max(1, min(len(programs), os.cpu_count() or 1))
    with ThreadPoolExecutor(max_workers=workers) as pool:
        results = dict(pool.map(profile_one, programs))

    summary = {"programs": {
        name: {key: figures[key] for key in ("cpu_seconds", "wall_seconds", "sampled_seconds",
                                              "routines")}
        for name, figures in results.items()}}
    (out / "summary.json").write_text(json.dumps(summary, indent=2) + "\n")

    say()
    for name, figures in results.items():
        say(routine_table(name, figures))
        say()
    say(comparisons(results))
    say()
    say(coverage(results))
    say()
    say(f"Files: {out}/<program>/ (stdout.txt, gmon.out, gprof.txt, callgraph.dot"
        f"{', callgraph.svg' if dot_program else ''}) and {out / 'summary.json'}")
    failed = [name for name, figures in results.items() if figures["status"] != 0]
    if failed:
        say("A program did not exit with status 0: " + ", ".join(failed))
        sys.exit(1)


if __name__ == "__main__":
    main()
