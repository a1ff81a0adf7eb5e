"""The optimised job's builds: the drivers count a computation's calls as
gprof does (the -O0 driver of vypocty, whose calls are known), the -O2
driver still enters every routine, and no compared computation is folded
by the -O2 build: its harness still holds each routine, and each short
computation takes longer than the timing loop alone.

usage: check_optimised.py --config programs.json [--gprof GPROF] [--nm NM]
"""

import argparse
import json
import subprocess
import tempfile
from pathlib import Path

import harness

from report.core import declarations
from report.jobs.optimised import account
from report.measure import benchmarks
from report.tools import gmon
from report.tools import gprof
from report.tools import gprof_text
from report.tools import symbols

# Each computation of vypocty's test sequence, and the activations of its
# routine: n + 1 for the factorials, 2 F(10) - 1 for fib, one per remainder
# step for gcd.
VYPOCTY_CALLS = {"faktorial(35)": 36, "faktorialOpt(35, 1)": 36, "fib(10)": 109,
                 "gcd(9, 21)": 4, "mocneni(5, 3)": 1, "odmocneni(2, 25)": 1}


def driven(driver, index, routines, options):
    """The calls of one computation made by the driver, read from the arcs
    and by gprof."""
    with tempfile.TemporaryDirectory(prefix="driver-") as scratch:
        subprocess.run([driver, str(index)], cwd=scratch, check=True)
        ours = gmon.read_arcs_of(Path(scratch) / "gmon.out", symbols.code_symbols(options.nm, driver),
                         routines)
        report = gprof.run_gprof(options.gprof, driver, scratch, options=("-b", "-q"))
    return ours, gprof_text.parse_call_graph(report)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    parser.add_argument("--gprof", default="gprof")
    parser.add_argument("--nm", default="nm")
    options = parser.parse_args()
    failures = harness.Failures()
    config = json.loads(Path(options.config).read_text())
    programs = {p["name"]: p for p in config["programs"]}

    vypocty = programs["vypocty"]
    declared = declarations.read(vypocty["harness"])
    routines = symbols.own_routines(options.nm, vypocty["objects"])
    for index, computation in enumerate(declared.computations):
        ours, theirs = driven(vypocty["optimised"]["driver_O0"], index, routines, options)
        calls = ours[computation.routine]["calls"]
        failures.check(calls == VYPOCTY_CALLS[computation.call]
                       == theirs.get(computation.routine, {}).get("calls"),
                       f"{computation.call} at -O0: {calls} calls counted from the arcs, "
                       f"{theirs.get(computation.routine)} by gprof, "
                       f"{VYPOCTY_CALLS[computation.call]} expected")
        ours, _ = driven(vypocty["optimised"]["driver_O2"], index, routines, options)
        calls = ours[computation.routine]["calls"]
        failures.check(1 <= calls <= VYPOCTY_CALLS[computation.call],
                       f"{computation.call} at -O2: {calls} calls")

    for name, program in programs.items():
        declared = declarations.read(program["harness"])
        built = {s.name for s in symbols.code_symbols(options.nm, program["optimised"]["harness"])}
        for computation in declared.computations:
            failures.check(computation.routine in built,
                           f"the -O2 harness of {name} holds no {computation.routine}")
        short = [c for c in declared.computations if not c.takes_long]
        if short:
            with tempfile.TemporaryDirectory() as scratch:
                measured, _ = benchmarks.measure_program(program["optimised"]["harness"], short,
                                                         Path(scratch) / "log", rounds=1)
            for c in short:
                seconds = measured[c.benchmark].seconds
                failures.check(seconds > account.FOLDED_SECONDS,
                               f"{name}: {c.call} at -O2 takes {seconds:.2g} s: folded")
    failures.exit()


if __name__ == "__main__":
    main()
