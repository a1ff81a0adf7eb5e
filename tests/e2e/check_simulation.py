"""The cache and branch simulation read as the instructions job reads it, on
stand-ins of known behaviour, built and run under cachegrind here: a
branch taken at random against one always taken (the mispredictions
differ by orders of magnitude, and fall on the line of the branch); a walk
over an array far larger than the last-level cache against one that fits
the first level (the data misses); the stack of one program at the same
addresses wherever it is built; and the words that set two sides'
simulated figures against each other and against a time. Skipped (77)
without valgrind.

usage: check_simulation.py --cxx CXX
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import harness
from report.jobs.shared.figures import Simulated
from report.jobs.shared.sentences import simulated_sides
from report.tools import callgrind_format, valgrind

SKIPPED = 77
N = 200000

STAND_IN = r"""
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static unsigned state = 12345;
static unsigned next_random() { state = state * 1103515245u + 12345u; return state >> 16; }

[[gnu::noinline]] long random_branches(int n)
{
    long taken = 0;
    for (int i = 0; i < n; i++) {
        if (next_random() & 1) {                    // BRANCH
            taken++;
        }
    }
    return taken;
}

[[gnu::noinline]] long steady_branches(int n)
{
    long taken = 0;
    for (int i = 0; i < n; i++) {
        if (next_random() & 0x10000000u) {           // never taken
            taken++;
        }
    }
    return taken;
}

// Reads one int of every 64-byte line of an array of bytes, passes times.
[[gnu::noinline]] long walk(const char* a, long bytes, int passes)
{
    long sum = 0;
    for (int p = 0; p < passes; p++) {
        for (long i = 0; i < bytes; i += 64) {
            sum += a[i];
        }
    }
    return sum;
}

int main(int argc, char** argv)
{
    const char* mode = argv[1];
    if (std::strcmp(mode, "stack") == 0) {
        // Where the stack lies: a local's address, written to argv[2].
        int local = 0;
        std::FILE* out = std::fopen(argv[2], "w");
        std::fprintf(out, "%p\n", static_cast<void*>(&local));
        return std::fclose(out);
    }
    if (std::strcmp(mode, "random") == 0) return random_branches(N) > 0 ? 0 : 1;
    if (std::strcmp(mode, "steady") == 0) return steady_branches(N) >= 0 ? 0 : 1;
    const long bytes = std::strcmp(mode, "large") == 0 ? (64L << 20) : (16L << 10);
    const int passes = std::strcmp(mode, "large") == 0 ? 1 : 64;
    std::vector<char> a(static_cast<std::size_t>(bytes), 1);
    return walk(a.data(), bytes, passes) > 0 ? 0 : 1;
}
""".replace("N)", f"{N})")

# A last level smaller than the large walk's array (64 MiB), so that the
# array is far larger than it, whatever this machine's is.
LL = "--LL=4194304,16,64"


def run(tool, program, mode, folder):
    out = folder / f"{mode}.cachegrind.out"
    valgrind.run(tool, [*valgrind.cachegrind_options(out, simulated=True), LL],
                 [program, mode], folder / f"{mode}.log", cwd=folder, what=mode)
    return callgrind_format.read_file(out)


def function_events(profile, name):
    return next(events for function, events in profile.function_events.items()
                if function.startswith(name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", default="g++")
    options = parser.parse_args()
    tool = shutil.which("valgrind")
    if not tool:
        print("SKIPPED: valgrind is not installed (apt-get install valgrind)")
        sys.exit(SKIPPED)
    failures = harness.Failures()
    with tempfile.TemporaryDirectory(prefix="simulation-") as scratch:
        folder = Path(scratch)
        (folder / "stand_in.cpp").write_text(STAND_IN)
        subprocess.run([options.cxx, "-O0", "-g", "-std=c++17", "-o", folder / "stand_in",
                        folder / "stand_in.cpp"], check=True)
        program = folder / "stand_in"
        found = {mode: run(tool, program, mode, folder)
                 for mode in ("random", "steady", "large", "small")}

        random = Simulated.of_events(function_events(found["random"], "random_branches"))
        steady = Simulated.of_events(function_events(found["steady"], "steady_branches"))
        # The same branches, one per pass; at random about half mispredicted,
        # never taken almost none.
        failures.check(random.branches >= N and steady.branches >= N,
                       f"branches: {random.branches}, {steady.branches}")
        failures.check(random.branch_misses > 0.3 * N and steady.branch_misses < 0.001 * N,
                       f"mispredictions: random {random.branch_misses}, "
                       f"steady {steady.branch_misses} of {N}")
        # The mispredictions fall on the line of the branch.
        line = next(k for k, text in enumerate(STAND_IN.splitlines(), 1) if "// BRANCH" in text)
        on_line = sum(events.get("Bcm", 0) for (function, file, number), events
                      in found["random"].line_events.items()
                      if function.startswith("random_branches") and number == line)
        failures.check(on_line > 0.9 * random.branch_misses,
                       f"line {line} holds {on_line} of {random.branch_misses} mispredictions")

        large = Simulated.of_events(function_events(found["large"], "walk"))
        small = Simulated.of_events(function_events(found["small"], "walk"))
        lines_read = (64 << 20) // 64
        # Every line of the large array misses both levels once; the small
        # one misses the first level on its first pass alone.
        failures.check(large.l1_data_misses > 0.9 * lines_read
                       and large.ll_data_misses > 0.9 * lines_read,
                       f"large walk: {large.l1_data_misses} first-level, "
                       f"{large.ll_data_misses} last-level misses of {lines_read} lines")
        failures.check(small.l1_data_misses < 0.05 * small.data_reads,
                       f"small walk: {small.l1_data_misses} misses of {small.data_reads} reads")
        failures.check(any(d.startswith("LL cache:") for d in found["large"].descriptions),
                       f"no cache description: {found['large'].descriptions}")

        # The stack lies where it lay, whatever the folder the program is
        # built in: its path and the job's folder move it no more.
        deep = folder / ("a-much-longer-folder-name-" * 4) / "deeper"
        deep.mkdir(parents=True)
        shutil.copy(program, deep / "stand_in")
        where = []
        for copy in (program, deep / "stand_in"):
            written = folder / f"stack-{len(where)}.txt"
            valgrind.run_simulated(tool, valgrind.cachegrind_options(folder / "stack.out",
                                                                      simulated=True),
                                   [copy, "stack", written], folder / "stack.log", what="stack")
            where.append(written.read_text().strip())
        failures.check(where[0] == where[1], f"the stack of the same program moved with its "
                                             f"folder: {where[0]} against {where[1]}")

        # The words: the mispredictions differ and go the way of a longer
        # time; set against a time that goes the other way, nothing does.
        said = simulated_sides(random, steady, 3.0, ("random", "steady"))
        going = re.search(r"; the ([^;]*) go the way of the time", said or "")
        failures.check(going and "mispredicted branches" in going.group(1),
                       f"the words: {said}")
        said = simulated_sides(random, steady, 0.5, ("random", "steady"))
        failures.check(said and "none of them goes the way of the time: the simulation does "
                       "not explain it" in said, f"the words against a shorter time: {said}")
    failures.exit()


if __name__ == "__main__":
    main()
