"""The instructions job on one quick program, run twice: every count the
same digit for digit; every call callgrind counted is the golden one;
each routine's lines add up to its own instructions; every computation's
count (cachegrind, as a difference of two runs) equals what callgrind,
run here on its own, counts inside the driver's call; every sweep fitted
to its expected class with its prediction checked within 2 %, and its
points equal to what callgrind counts of one call of its routine alone; each
computation's depth and stack the same on both runs, the recursions'
depths exact, a recursion's stack growing as n and a loop's constant, and
the stack limit it predicts holding at 0.9 n and running out at 1.1 n,
at the machine's limit and at a tiny one; and without valgrind the job
says in one line what to install.

usage: check_instructions.py --report instructions_report.py --config C --program P
                             --calls CALLS [--gprof GPROF] [--nm NM] [--gcov GCOV]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import harness

from report.jobs.instructions import account
from report.jobs.shared.figures import SweepStack
from report.measure import stack
from report.tools import callgrind_format
from report.tools import valgrind

SKIPPED = 77


def run_job(options, out, env=None):
    command = [sys.executable, options.report, "--config", options.config, "--out", str(out),
               "--gprof", options.gprof, "--nm", options.nm, "--gcov", options.gcov,
               "--only", options.program]
    return subprocess.run(command, capture_output=True, text=True, env=env, check=False)


def every_count(summary):
    """Every instruction and call count of the summary, by where it is."""
    found = {}
    for c in summary["computations"]:
        # The simulation is exact too: the same on every run.
        found[("computation", c["call"])] = (c["instructions"], c["instructions_O2"], c["calls"],
                                             c.get("depth"), c.get("stack_bytes"),
                                             c.get("stack_bytes_O2"),
                                             json.dumps(c.get("simulated"), sort_keys=True))
    for program, rows in summary["routines"].items():
        for r in rows:
            found[("routine", program, r["name"])] = (r["calls"], r["self_instructions"],
                                                      r["inclusive_instructions"])
    for program, rows in summary["lines"].items():
        for r in rows:
            found[("line", program, r["line"], r["routine"])] = (r["executions"],
                                                                r["instructions"])
    for s in summary["sweeps"]:
        found[("sweep", s["family"])] = tuple((p["n"], p["instructions"], p.get("calls"))
                                              for p in s["points"])
        found[("stack", s["family"])] = tuple((p["n"], p["depth"], p["stack_bytes"])
                                              for p in (s.get("stack") or {}).get("points", []))
    return found


def independent_count(tool, driver, index, scratch):
    """What callgrind counts inside the driver's call, on its own."""
    out = Path(scratch) / f"check-{index}.out"
    subprocess.run([tool, *valgrind.callgrind_options(out, "--collect-atstart=no",
                                                      f"--toggle-collect={valgrind.MADE}"),
                    driver, str(index)], check=True, capture_output=True)
    profile = callgrind_format.read_file(out)
    # The calls from the routine's invoker, which the driver's function calls.
    return sum(a.inclusive for (caller, _), a in profile.arcs.items()
               if caller.startswith("costs::detail::Invoker<"))


DRIVER_FUNCTIONS = ("main", "costs_made_computation", "costs::detail::Invoker<")


def simulated_by_hand(driver, index, scratch):
    """The cache and branch simulation of one computation, made here:
    cachegrind of the driver that builds its input and makes it, less of
    the one that only builds it, function by function, the driver's own
    left out, read with a parser of its own: {event: count}."""
    found = {}
    for kind, sign in (("--prepare-make", 1), ("--prepare-only", -1)):
        out = (Path(scratch) / f"by-hand-{index}{kind}.out").absolute()
        # As the job makes its simulations: in its environment, from a
        # folder /tmp/costs-XXXXXXXX through a link named program, whose
        # bytes, the same wherever the build is, put the stack where the
        # job's runs put it.
        place = Path(tempfile.mkdtemp(prefix="costs-", dir="/tmp"))
        (place / "program").symlink_to(Path(driver).resolve())
        subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=yes", "--branch-sim=yes",
                        f"--cachegrind-out-file={out}", place / "program", str(index), kind],
                       check=True, capture_output=True, cwd=place,
                       env={**valgrind.FIXED_ENVIRONMENT, "PWD": str(place)})
        shutil.rmtree(place)
        events, function = [], None
        for line in out.read_text(errors="replace").splitlines():
            if line.startswith("events:"):
                events = line.split()[1:]
            elif line.startswith("fn="):
                function = line[3:]
            elif line[:1].isdigit() and function is not None \
                    and not function.startswith(DRIVER_FUNCTIONS):
                for event, value in zip(events, line.split()[1:]):
                    found[event] = found.get(event, 0) + sign * int(value)
    return found


def annotated_totals(path):
    """cg_annotate's PROGRAM TOTALS of a cachegrind file: {event: count}."""
    text = subprocess.run(["cg_annotate", str(path)], capture_output=True, text=True,
                          check=True).stdout
    events = next(line.split(":", 1)[1].split() for line in text.splitlines()
                  if line.startswith("Events recorded:"))
    totals = next(line for line in text.splitlines() if line.endswith("PROGRAM TOTALS"))
    values = [int(v.replace(",", "")) for v in re.findall(r"(-?[\d,]+)(?: \([^)]*\))?", totals)
              if v.replace(",", "").lstrip("-").isdigit()]
    return dict(zip(events, values))


# The recursions' depths: n + 1 activations of faktorial(n) and of
# faktorialOpt(n, 1) (down to n = 0), one routine deep for a loop.
DEPTHS = {"faktorial(35)": 36, "faktorialOpt(35, 1)": 36}
TINY_LIMIT = 256 * 1024


def check_memory(failures, summary, program):
    """Depths, stacks, their classes and the predicted limits."""
    computations = {c["call"]: c for c in summary["computations"]}
    for call, depth in DEPTHS.items():
        found = computations.get(call, {})
        failures.check(found.get("depth") == depth and found.get("stack_bytes", 0) > 0,
                       f"{call}: depth {found.get('depth')}, stack {found.get('stack_bytes')}")
    frames = {r["name"]: r.get("frame_bytes") for r in summary["routines"][program["name"]]}
    stacks = {s["routine"]: s.get("stack") or {} for s in summary["sweeps"]}
    failures.check(stacks.get("faktorial", {}).get("class") == "n"
                   and stacks.get("mocnenikladnym", {}).get("class") == "1",
                   f"stack classes: { {r: s.get('class') for r, s in stacks.items()} }")
    # Each level of the recursion is one frame more, as the compiler laid it out.
    per_level = (stacks.get("faktorial", {}).get("fit") or {}).get("coefficient")
    failures.check(frames.get("faktorial") and per_level
                   and abs(per_level - frames["faktorial"]) < 1e-6,
                   f"faktorial's stack grows {per_level} bytes per n, its frame is "
                   f"{frames.get('faktorial')} bytes")
    limits = {limit["routine"]: limit for limit in summary["stack_limits"]}
    found = limits.get("faktorial", {})
    failures.check(found.get("checked") and found.get("survived_n") and found.get("failed_n")
                   and found.get("signal") == "SIGSEGV", f"faktorial's stack limit: {found}")
    # The same at a tiny limit, predicted from the same fit.
    tiny_n = (account.predicted_limit(SweepStack.from_json(stacks["faktorial"]), TINY_LIMIT)
              if "faktorial" in stacks else None)
    sweep = next(s for s in summary["sweeps"] if s["routine"] == "faktorial")
    tiny = stack.check_limit(program["instructions"]["driver_O0"], sweep["family"],
                                     tiny_n, TINY_LIMIT) if tiny_n else {}
    failures.check(tiny.get("survived_n") and tiny.get("failed_n"),
                   f"at a {TINY_LIMIT}-byte limit, predicted n = {tiny_n}: {tiny}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--report", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--calls", required=True)
    parser.add_argument("--gprof", default="gprof")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--gcov", default="gcov")
    options = parser.parse_args()
    tool = shutil.which("valgrind")
    if not tool:
        print("valgrind is not installed (apt-get install valgrind): skipped")
        sys.exit(SKIPPED)

    failures = harness.Failures()
    with tempfile.TemporaryDirectory(prefix="instructions-") as scratch:
        summaries = []
        for attempt in ("first", "second"):
            done = run_job(options, Path(scratch) / attempt)
            failures.check(done.returncode == 0, f"the {attempt} run failed "
                                                 f"({done.returncode}):\n{done.stdout[-3000:]}"
                                                 f"{done.stderr[-2000:]}")
            path = Path(scratch) / attempt / "summary.json"
            if path.is_file():
                summaries.append(json.loads(path.read_text()))
        if len(summaries) < 2:
            failures.exit()
        first, second = (every_count(s) for s in summaries)
        changed = [key for key in first if first[key] != second.get(key)]
        failures.check(first and not changed and first.keys() == second.keys(),
                       f"counts differ between two runs: {changed[:5]}")

        summary = summaries[0]
        rows = summary["routines"][options.program]
        own = {r["name"] for r in rows}
        edges = {(caller, r["name"]): n for r in rows for caller, n in r.get("callers", {}).items()
                 if caller in own}
        harness.check_calls(failures, harness.read_expected_calls(options.calls), edges,
                            "callgrind's calls")
        failures.check(not summary["differences"] and not summary["failures"],
                       f"errors: {summary['differences'] + summary['failures']}")
        for routine, sums in summary["line_sums"][options.program].items():
            failures.check(sums["lines"] == sums["self"],
                           f"{routine}: its lines hold {sums['lines']} instructions, it executed "
                           f"{sums['self']}")
        failures.check(any(r["executions"] for r in summary["lines"][options.program]),
                       "no line has an execution count")

        config = json.loads(Path(options.config).read_text())
        program = next(p for p in config["programs"] if p["name"] == options.program)
        for index, c in enumerate(c for c in summary["computations"]
                                  if c["program"] == options.program):
            alone = independent_count(tool, program["instructions"]["driver_O0"], index, scratch)
            failures.check(c["instructions"] == alone,
                           f"{c['call']}: {c['instructions']} instructions by the job, {alone} by "
                           "callgrind alone")
            failures.check(c["instructions_O2"] and c["instructions_O2"] > 0,
                           f"{c['call']}: no count at -O2")
            # Its simulated misses and mispredictions: cachegrind run here,
            # and cg_annotate of the file the job keeps, give them.
            by_hand = simulated_by_hand(program["instructions"]["driver_O0"], index, scratch)
            simulated = c.get("simulated") or {}
            mine = {"Ir": simulated.get("instructions"), "Bc": simulated.get("branches"),
                    "Bcm": simulated.get("branch_misses"),
                    "D1": simulated.get("l1_data_misses"), "DL": simulated.get("ll_data_misses")}
            theirs = {"Ir": by_hand.get("Ir"), "Bc": by_hand.get("Bc"), "Bcm": by_hand.get("Bcm"),
                      "D1": by_hand.get("D1mr", 0) + by_hand.get("D1mw", 0),
                      "DL": by_hand.get("DLmr", 0) + by_hand.get("DLmw", 0)}
            failures.check(mine == theirs, f"{c['call']}: simulated {mine} by the job, {theirs} "
                           "by cachegrind run here")
            kept = (Path(scratch) / "first" / options.program / "computations" / f"{index}-O0"
                    / "cachegrind.out.computation")
            if kept.is_file() and shutil.which("cg_annotate"):
                annotated = annotated_totals(kept)
                failures.check(annotated.get("Bcm") == theirs["Bcm"]
                               and annotated.get("Ir") == theirs["Ir"],
                               f"{c['call']}: cg_annotate of {kept} gives {annotated}")
            else:
                failures.check(False, f"{c['call']}: no cachegrind file kept at {kept}")
        check_memory(failures, summary, program)
        for c in summary["comparisons"]:
            failures.check(c["instruction_ratio"] and c["instruction_ratio"] > 0,
                           f"{c['call']} against {c['against_call']}: no instruction ratio")
        for s in summary["sweeps"]:
            failures.check(s["class"] == s["expected"],
                           f"{s['family']}: fitted {s['class']}, expected {s['expected']}")
            error = (s["prediction"] or {}).get("error")
            failures.check(error is not None and abs(error) < 0.02,
                           f"{s['family']}: the prediction is off by {error}")
        harness.check_sweep_points(failures, tool, program["instructions"]["driver_O0"], summary,
                                   options.program, scratch)

        # Without valgrind on the path, one line says what to install.
        bare = tempfile.mkdtemp(dir=scratch)
        for needed in ("gprof", "nm", "gcov"):
            found = shutil.which(needed)
            if found:
                os.symlink(found, Path(bare) / needed)
        done = run_job(options, Path(scratch) / "without",
                       env={**os.environ, "PATH": bare})
        failures.check(done.returncode != 0 and "apt-get install valgrind" in done.stdout
                       and len(done.stdout.strip().splitlines()) == 1,
                       f"without valgrind: status {done.returncode}, said {done.stdout!r}")
    failures.exit()


if __name__ == "__main__":
    main()
