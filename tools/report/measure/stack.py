"""The stack each computation and each sweep point takes, measured: its
driver paints the stack below its own frame, makes the call and finds the
lowest word written (the stack the call touched, exactly what runs out
against the stack limit; at -O0 and at -O2), and the call counter's build
counts how many of the program's routines were active at once at the
deepest (the depth). Nothing here formats."""

import resource
import signal

from report.core import processes
from report.measure import calls
from report.tools import valgrind


LEVELS = ("O0", "O2")


class StackFailed(valgrind.RunFailed):
    """A measuring run that failed, named; the instructions job goes on."""

    def __init__(self, what):
        RuntimeError.__init__(self, what)
        self.log = None


def _lines(command, what):
    try:
        done = processes.run(command, capture_output=True, text=True, check=False)
    except OSError as error:
        raise StackFailed(f"{what}: {error}") from error
    if done.returncode != 0:
        raise StackFailed(f"{what} exited with {done.returncode}: "
                          f"{done.stderr.strip()[-300:]}")
    return [line.split() for line in done.stdout.splitlines() if line.strip()]


def _number(text):
    value = int(text)
    return value if value >= 0 else None


def program_stack(program, declaration):
    """{"computations": [{depth, stack_bytes, stack_bytes_O2}] in the order
    declared, "sweeps": {family: [{n, depth, stack_bytes}]}} of one program.
    program: its entry of the build's programs.json."""
    drivers = {level: getattr(program.instructions, f"driver_{level}") for level in LEVELS}
    counter = program.calls
    found = {"computations": [], "sweeps": {}}
    for index, computation in enumerate(declaration.computations):
        row = {}
        for level in LEVELS:
            [[taken]] = _lines([drivers[level], str(index), "--stack"],
                               f"the stack of {computation.call} at -{level}")
            row["stack_bytes" if level == "O0" else "stack_bytes_O2"] = _number(taken)
        try:
            counted = calls.computation(counter, index, what=f"the depth of {computation.call}")
        except processes.ProgramFault as fault:
            raise StackFailed(str(fault)) from None
        # The call counter's own count of its calls, held against
        # callgrind's by the instructions job.
        row.update(depth=counted.depth, counter_calls=counted.calls,
                   counter_helper_calls=counted.helpers)
        found["computations"].append(row)
    for sweep in declaration.sweeps:
        sizes = [str(n) for n in sorted(sweep.sizes)]
        depths = {int(fields[0]): _number(fields[2])
                  for fields in _lines([counter, sweep.family, *sizes],
                                       f"the depth of {sweep.family}")}
        taken = {int(fields[0]): _number(fields[1])
                 for fields in _lines([drivers["O0"], "--sweep-stack", sweep.family, *sizes],
                                      f"the stack of {sweep.family}")}
        found["sweeps"][sweep.family] = [{"n": n, "depth": depths.get(n),
                                          "stack_bytes": taken.get(n)}
                                         for n in sorted(sweep.sizes)]
    return found


AMPLE = 4   # times the limit: a stack the checked sizes cannot run out of


def check_limit(driver, family, n, limit_bytes):
    """Whether the stack runs out where it is predicted to: the sweep's call,
    built without any counting, made at 0.9 n and at 1.1 n, each in a
    process whose stack limit is limit_bytes. {survived_n, failed_n,
    signal, not_the_stack}: survived_n the smaller size where that run ended
    well, failed_n the larger where a signal ended it (None otherwise), and
    signal that signal's name. A run a signal ends is made again with AMPLE
    times the stack, where the hard limit allows it: where that run is
    ended by a signal too, something else than the stack stops the routine
    at that size (an input its array cannot hold), and not_the_stack holds
    {n, signal, stack_bytes}, the larger size left unchecked."""
    _, hard = resource.getrlimit(resource.RLIMIT_STACK)

    def allowed(wanted):
        return wanted if hard == resource.RLIM_INFINITY else min(wanted, hard)

    def status_at(size, stack_bytes):
        return processes.run([driver, "--sweep", family, str(size)], capture_output=True,
                             preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_STACK,
                                                                   (stack_bytes, hard)),
                             what=f"{family} at {size:,}").returncode

    soft, ample = allowed(limit_bytes), allowed(AMPLE * limit_bytes)
    found = {"survived_n": None, "failed_n": None, "signal": None, "not_the_stack": None}
    for share in (0.9, 1.1):
        size = int(round(share * n))
        status = status_at(size, soft)
        if status < 0 and ample > soft and status_at(size, ample) < 0:
            found["not_the_stack"] = {"n": size, "signal": signal.Signals(-status).name,
                                      "stack_bytes": ample}
            break
        if share < 1 and status == 0:
            found["survived_n"] = size
        elif share > 1 and status < 0:
            found["failed_n"] = size
            found["signal"] = signal.Signals(-status).name
    return found
