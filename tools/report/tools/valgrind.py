"""valgrind, the field's exact counter of instructions: every instruction
a program executes, the same on every run and on any core. Two of its
tools are used: callgrind, which also follows every call (each
function's own instructions, every call arc with the instructions
executed inside it, and each source line's), and cachegrind, which counts
only each function's and line's own instructions but runs several times
faster where there are many calls (about 7x on a recursion). Both write
the callgrind format (callgrind_format). run() runs a program under one
of them. Nothing here formats."""

import contextlib
import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

from report.core import processes
from report.core.names import key


CALLGRIND = ("--tool=callgrind", "--separate-recs=1", "--compress-strings=no",
             "--compress-pos=no")

CACHEGRIND = ("--tool=cachegrind", "--cache-sim=no", "--branch-sim=no")

# cachegrind simulating this machine's caches (as valgrind models them:
# first level and last level, from the processor's own description) and a
# simple branch predictor, exactly and the same on every run (run_simulated:
# in a fixed environment and from a fixed place, whose bytes do not move
# the stack).
CACHEGRIND_SIMULATED = ("--tool=cachegrind", "--cache-sim=yes", "--branch-sim=yes")

# The events a simulation gives, by cachegrind's names.
SIMULATED_EVENTS = ("Ir", "I1mr", "ILmr", "Dr", "D1mr", "DLmr", "Dw", "D1mw", "DLmw", "Bc",
                    "Bcm", "Bi", "Bim")

# The function inside which a driver makes each call it is asked for
# (tools/benchmarks/driver.cpp), and nothing else.
MADE = "costs_made_computation"

# The invoker through which it calls the routine (tools/costs/costs.h), one
# per signature: a few instructions of the tools', not of the computation.
INVOKER = "costs::detail::Invoker<"


def is_driver(function):
    """Whether a function is the driver's own: its main, the function that
    makes the call, or the invoker that calls the routine."""
    return function in ("main", MADE) or function.startswith(INVOKER)


def made_instructions(profile):
    """The instructions of one call as the driver made it: the inclusive
    counts of the calls from the routine's invoker, which alone calls the
    routine. The arcs into the driver's function (from the loop over the
    sizes, itself inside main) each hold that same call again, with the
    invoker's own few instructions: they are not the routine's."""
    return sum(a.inclusive for (caller, callee), a in profile.arcs.items()
               if caller.startswith(INVOKER) and not is_driver(callee))


def made_events(profile):
    """Every simulated event of one call as the driver made it, as
    made_instructions counts its instructions: {event: count}, {} where
    the profile simulated nothing."""
    found = {}
    for (caller, callee), arc in profile.arcs.items():
        if caller.startswith(INVOKER) and not is_driver(callee):
            for event, value in arc.inclusive_events.items():
                found[event] = found.get(event, 0) + value
    return found


def callgrind_options(out_file, *extra):
    return [*CALLGRIND, f"--callgrind-out-file={out_file}", *extra]


def cachegrind_options(out_file, simulated=False):
    return [*(CACHEGRIND_SIMULATED if simulated else CACHEGRIND),
            f"--cachegrind-out-file={out_file}"]


# callgrind's options for the same simulation.
CALLGRIND_SIMULATION = ("--cache-sim=yes", "--branch-sim=yes")


def warnings(log):
    """valgrind's warnings in a run's log, each without its prefix: "L3
    cache found, using its data for the LL simulation."."""
    try:
        text = Path(log).read_text(errors="replace")
    except OSError:
        return []
    return [line.split("warning:", 1)[1].strip() for line in text.splitlines()
            if "warning:" in line]


def each_call_options(out_file, simulated=False):
    """callgrind, counting only inside the driver's calls and writing one
    profile part per call: out_file.1, out_file.2, ...; with simulated,
    simulating the caches and the branch predictor as cachegrind does."""
    return callgrind_options(out_file, "--collect-atstart=no", f"--toggle-collect={MADE}",
                             f"--dump-after={MADE}",
                             *(CALLGRIND_SIMULATION if simulated else ()))


def routine_name(function):
    """"sort(int*, int)", "sort(int*, int)'2" and "sort(int*, int) [clone
    .part.0]" are all the routine "sort"."""
    name = function.split("'", 1)[0] if "'" in function and not function.endswith(")") \
        else function
    return key(name)


def _ignore_profiling_timer():
    """A program linked with -pg samples itself on SIGPROF, and at its exit
    puts back the signal's disposition it found. Under valgrind a tick can
    still be pending then, and would end the program; started with the
    signal ignored, the program puts back "ignore" instead."""
    signal.signal(signal.SIGPROF, signal.SIG_IGN)


class RunFailed(RuntimeError):
    """A run under valgrind that failed or was killed; its log is kept."""

    def __init__(self, what, log):
        super().__init__(f"{what} failed under valgrind; its log: {log}")
        self.log = log


# The environment a simulating run is given: the same whatever the job's
# own (its folder, its user's variables), so that the program's stack, which
# the environment's bytes shift, lies at the same addresses on every run,
# and a cache miss of its data falls where it fell before.
FIXED_ENVIRONMENT = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}

# Where a simulating run is made from: a folder of one length of name
# (/tmp/costs-XXXXXXXX), the program reached from it as PROGRAM_LINK. The
# program's path stands in its argv[0] and auxiliary vector, and the
# folder in PWD, which valgrind's wrapper script exports: their bytes move
# the stack as the environment's do, so a build in a deeper folder would
# otherwise miss the cache some thousands of times more or less.
PLACE = Path("/tmp")
PLACE_PREFIX = "costs-"
PROGRAM_LINK = "program"


@contextlib.contextmanager
def fixed_place(program):
    """(folder, path of program from it), both of the same length whatever
    program's own path; removed afterwards."""
    folder = Path(tempfile.mkdtemp(prefix=PLACE_PREFIX, dir=PLACE))
    try:
        link = folder / PROGRAM_LINK
        link.symlink_to(Path(program).resolve())
        yield folder, link
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_simulated(valgrind, options, command, log, what=None, outputs=()):
    """run() of a simulating run: in FIXED_ENVIRONMENT, from fixed_place(),
    so that the program's stack lies where it lay in every other such run
    of it, wherever the build is. Its output files are written where
    options say (absolute paths); outputs (paths, or a callable giving
    them after the run) have their "cmd:" line name the program by its
    own path again."""
    program = str(command[0])
    with fixed_place(program) as (folder, link):
        run(valgrind, options, [link, *command[1:]], log, cwd=folder, what=what,
            env={**FIXED_ENVIRONMENT, "PWD": str(folder)})
    for path in (outputs() if callable(outputs) else outputs):
        _name_program(Path(path), str(link), program)


def _name_program(path, link, program):
    """The file's "cmd:" line with link read as program."""
    try:
        text = path.read_text(errors="surrogateescape")
    except OSError:
        return
    lines = text.split("\n")
    for k, line in enumerate(lines):
        if line.startswith("cmd:"):
            lines[k] = line.replace(link, program)
            break
    else:
        return
    path.write_text("\n".join(lines), errors="surrogateescape")


def run(valgrind, options, command, log, cwd=None, stdin_text="", what=None, env=None):
    """Runs command under valgrind with the tool options, its standard
    output discarded and valgrind's own messages in log; raises RunFailed
    when the program does not end with status 0. env: the program's
    environment (FIXED_ENVIRONMENT for a simulation), the job's by default."""
    with open(log, "w") as log_file:
        process = processes.run([valgrind, *options, *map(str, command)], cwd=cwd,
                                input=stdin_text.encode(), stdout=subprocess.DEVNULL,
                                stderr=log_file, check=False, preexec_fn=_ignore_profiling_timer,
                                what=what, **({"env": env} if env is not None else {}))
    if process.returncode != 0:
        with open(log, "a") as log_file:
            log_file.write(f"\nexit status {process.returncode}\n")
        raise RunFailed(what or os.path.basename(str(command[0])), log)
