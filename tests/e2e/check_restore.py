"""A computation whose input is restored before every call is timed
without the restore: the restore is timed with the call, and alone beside
it, and the report takes the one off the other (the timer's pause and
resume around each restore, some 280 ns, would else be part of a
routine's time of a few nanoseconds). The same routine is declared twice,
once restored (by a restore that does nothing) and once not, in a harness
built as a program's is; the two times must agree within 3 % or 5 ns, as
the report reads them, and so must the restored sweep's points and the
plain one's. A third computation taking long is timed in its own few
rounds, and the others in as many as a short one gets.

usage: check_restore.py --cxx CXX --source DIR
"""

import argparse
import subprocess
import tempfile
from pathlib import Path

import harness

from report.core import declarations
from report.measure import benchmarks
from report.measure import measuring

# How closely a restored call's time must match the same call's unrestored.
TOLERANCE = 0.03
ABSOLUTE = 5e-9

DECLARATION = """#include "costs.h"
int f(int n) { return n + 1; }
void nothing() {}
COSTS_DECLARATION(program)
{
    program.describe("f restored and not");
    program.measure(COSTS_COMPUTATION(f, 2));
    program.measure(COSTS_COMPUTATION(f, 3)).restored_by(nothing);
    program.measure(COSTS_COMPUTATION(f, 4)).taking_long();
    program.sweep(COSTS_SWEEP(f, size), "n plain", costs::Class::constant)
        .over({8, 16});
    program.sweep(COSTS_SWEEP(f, size), "restored n", costs::Class::constant)
        .over({8, 16}).restored_by(nothing);
}
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--source", required=True)
    options = parser.parse_args()
    root = Path(options.source)
    failures = harness.Failures()
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "declaration.cpp"
        source.write_text(DECLARATION)
        binary = Path(folder) / "harness"
        compiled = subprocess.run(
            [options.cxx, "-std=c++20", '-DCOSTS_PROGRAM="restore"', "-O0",
             f"-I{root / 'tools' / 'costs'}", str(source),
             str(root / "tools" / "costs" / "listing.cpp"), "-O2",
             str(root / "tools" / "benchmarks" / "harness.cpp"), "-o", str(binary),
             "-lbenchmark", "-lpthread"], capture_output=True, text=True)
        if compiled.returncode != 0:
            raise SystemExit(f"the harness does not compile:\n{compiled.stderr[-2000:]}")
        declared = declarations.read(str(binary))
        plain, restored, long = declared.computations
        rounds = measuring.rounds_for(declared.computations)
        measured, _ = benchmarks.measure_program(str(binary), declared.computations,
                                                 Path(folder) / "log", rounds=rounds,
                                                 long_rounds=measuring.LONG_ROUNDS)
        # One computation's .taking_long() changes its own rounds alone.
        found = {c.call: len(measured[c.benchmark].values) for c in declared.computations}
        failures.check(found == {c.call: measuring.rounds_of(c) for c in declared.computations}
                       and found[plain.call] == measuring.SHORT_ROUNDS
                       and found[long.call] == measuring.LONG_ROUNDS,
                       f"rounds of each computation: {found}")
        fast, slow = sorted((measured[plain.benchmark].seconds,
                             measured[restored.benchmark].seconds))
        overhead = measured[restored.benchmark].overhead
        failures.check(overhead > 0, "no restore overhead was measured beside the restored call")
        failures.check(slow - fast <= max(TOLERANCE * fast, ABSOLUTE),
                       f"restored {measured[restored.benchmark].seconds * 1e9:.1f} ns against "
                       f"{measured[plain.benchmark].seconds * 1e9:.1f} ns not restored, "
                       f"the restore alone taking {overhead * 1e9:.1f} ns")
        document, _ = benchmarks.run_harness(str(binary), benchmarks.filter_for_all(declared.sweeps))
        times = {s.input: [p.seconds for p in benchmarks.read_points(document, s.family)]
                 for s in declared.sweeps}
        for at_plain, at_restored in zip(times["n plain"], times["restored n"]):
            failures.check(abs(at_restored - at_plain) <= max(TOLERANCE * at_plain, ABSOLUTE),
                           f"the restored sweep's point {at_restored * 1e9:.1f} ns against "
                           f"{at_plain * 1e9:.1f} ns")
    failures.exit()


if __name__ == "__main__":
    main()
