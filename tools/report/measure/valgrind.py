"""Instruction counts from valgrind, the field's exact counter: every
instruction a program executes, the same on every run and on any core.

Two of its tools are used:
- callgrind, which also follows every call: each function's own
  instructions, every call arc with its calls and the instructions
  executed inside those calls (inclusive), and each source line's;
- cachegrind, which counts only each function's and line's own
  instructions, but runs several times faster where there are many calls
  (about 7x on a recursion).

Both write the callgrind profile format (cachegrind a subset of it), which
read() reads: "key: value" header lines, then position lines (ob=, fl=,
fi=, fe=, fn=, cob=, cfi=, cfl=, cfn=, calls=) and cost lines, names
possibly compressed to "(id) name" the first time and "(id)" after, and
positions possibly relative ("+n", "-n", "*") to the position given just
before. run() runs valgrind on a program, and Runs the instructions job's
work under it, each on a core of its own with its time limit. Nothing here
formats."""

import os
import signal
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

from ..read.names import key
from .. import processes
from . import runs
from .runs import say

CALLGRIND = ("--tool=callgrind", "--separate-recs=1", "--compress-strings=no",
             "--compress-pos=no")
CACHEGRIND = ("--tool=cachegrind", "--cache-sim=no", "--branch-sim=no")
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


def callgrind_options(out_file, *extra):
    return [*CALLGRIND, f"--callgrind-out-file={out_file}", *extra]


def cachegrind_options(out_file):
    return [*CACHEGRIND, f"--cachegrind-out-file={out_file}"]


def each_call_options(out_file):
    """callgrind, counting only inside the driver's calls and writing one
    profile part per call: out_file.1, out_file.2, ..."""
    return callgrind_options(out_file, "--collect-atstart=no", f"--toggle-collect={MADE}",
                             f"--dump-after={MADE}")


@dataclass
class Arc:
    calls: int = 0
    inclusive: int = 0          # the instructions executed inside these calls


@dataclass
class Profile:
    command: str = ""
    total: int = None           # the "summary:" or "totals:" line
    functions: dict = field(default_factory=dict)   # function -> its own instructions
    lines: dict = field(default_factory=dict)       # (function, file, line) -> own instructions
    arcs: dict = field(default_factory=dict)        # (caller, callee) -> Arc
    objects: dict = field(default_factory=dict)     # function -> the object it is in

    def calls_into(self, *names):
        """Every entry of the functions, their own calls included."""
        return sum(a.calls for (_, callee), a in self.arcs.items() if callee in names)

    def inclusive(self, *names):
        """The instructions executed while the functions (one routine, as
        the profile may name it several ways) ran, entered from elsewhere:
        the sum over the calls into them from other functions, or their own
        and their calls' where nothing calls them."""
        into = [a.inclusive for (caller, callee), a in self.arcs.items()
                if callee in names and caller not in names]
        if into:
            return sum(into)
        return sum(self.functions.get(f, 0) for f in names) + sum(
            a.inclusive for (caller, callee), a in self.arcs.items()
            if caller in names and callee not in names)


class FormatError(ValueError):
    pass


def routine_name(function):
    """"sort(int*, int)", "sort(int*, int)'2" and "sort(int*, int) [clone
    .part.0]" are all the routine "sort"."""
    name = function.split("'", 1)[0] if "'" in function and not function.endswith(")") \
        else function
    return key(name)


class _Names:
    """Compressed names: "(7) name" defines id 7, "(7)" refers to it."""

    def __init__(self):
        self.by_id = {}

    def read(self, value):
        value = value.strip()
        if value.startswith("("):
            end = value.find(")")
            if end > 0 and value[1:end].isdigit():
                key, rest = value[1:end], value[end + 1:].strip()
                if rest:
                    self.by_id[key] = rest
                    return rest
                if key not in self.by_id:
                    raise FormatError(f"name ({key}) used before it is defined")
                return self.by_id[key]
        return value


def _position(token, last):
    if token == "*":
        return last
    if token[0] in "+-":
        return last + int(token)
    return int(token, 16) if token.startswith("0x") else int(token)


def read(text):
    """The Profile of one profile part's text."""
    profile = Profile()
    files, functions, objects = _Names(), _Names(), _Names()
    positions = 1
    fn = None
    function_file = None    # the file of the function's own code (fl=)
    file = None             # where the next cost line's code is (fl=, or fi=/fe= in a function)
    obj = None
    callee = callee_object = None
    call_count = None
    last = [0]
    in_header = True
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        key, sep, value = line.partition("=")
        if sep and key.isalpha() and key.islower():
            in_header = False
            if key == "ob":
                obj = objects.read(value)
            elif key == "fl":
                file = function_file = files.read(value)
            elif key in ("fi", "fe"):
                file = files.read(value)
            elif key == "fn":
                fn = functions.read(value)
                file = function_file
                profile.objects.setdefault(fn, obj)
                profile.functions.setdefault(fn, 0)
            elif key == "cob":
                callee_object = objects.read(value)
            elif key in ("cfi", "cfl"):
                files.read(value)
            elif key == "cfn":
                callee = functions.read(value)
                profile.objects.setdefault(callee, callee_object or obj)
                profile.functions.setdefault(callee, 0)
            elif key == "calls":
                parts = value.split()
                call_count = int(parts[0])
                target = parts[1:1 + positions]
                last = [_position(t, l) for t, l in zip(target, last)] + last[len(target):]
            elif key in ("jump", "jcnd"):
                pass
            continue
        head, colon, rest = line.partition(":")
        if colon and (in_header or head in ("summary", "totals")) and " " not in head:
            rest = rest.strip()
            if head == "positions":
                positions = len(rest.split())
                last = [0] * positions
            elif head == "events":
                if rest.split()[0] != "Ir":
                    raise FormatError(f"the first event is {rest.split()[0]}, not Ir")
            elif head == "cmd":
                profile.command = rest
            elif head in ("summary", "totals"):
                profile.total = int(rest.split()[0])
            continue
        tokens = line.split()
        if len(tokens) < positions:
            raise FormatError(f"not a cost line: {raw!r}")
        last = [_position(t, l) for t, l in zip(tokens[:positions], last)]
        cost = int(tokens[positions]) if len(tokens) > positions else 0
        if fn is None:
            raise FormatError(f"a cost before any function: {raw!r}")
        if call_count is not None:
            arc = profile.arcs.setdefault((fn, callee), Arc())
            arc.calls += call_count
            arc.inclusive += cost
            call_count = None
            callee = callee_object = None
            continue
        profile.functions[fn] += cost
        key = (fn, file, last[-1])
        profile.lines[key] = profile.lines.get(key, 0) + cost
    return profile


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


def run(valgrind, options, command, log, cwd=None, stdin_text="", what=None):
    """Runs command under valgrind with the tool options, its standard
    output discarded and valgrind's own messages in log; raises RunFailed
    when the program does not end with status 0."""
    with open(log, "w") as log_file:
        process = processes.run([valgrind, *options, *map(str, command)], cwd=cwd,
                                input=stdin_text.encode(), stdout=subprocess.DEVNULL,
                                stderr=log_file, check=False, preexec_fn=_ignore_profiling_timer,
                                what=what)
    if process.returncode != 0:
        with open(log, "a") as log_file:
            log_file.write(f"\nexit status {process.returncode}\n")
        raise RunFailed(what or os.path.basename(str(command[0])), log)


def read_file(path):
    return read(Path(path).read_text(errors="replace"))


def parts(out_file):
    """The profile parts that a run with each_call_options() wrote, in
    order: out_file.1, out_file.2, ..."""
    out_file = Path(out_file)
    found = []
    for candidate in out_file.parent.glob(out_file.name + ".*"):
        suffix = candidate.name[len(out_file.name) + 1:]
        if suffix.isdigit():
            found.append((int(suffix), candidate))
    return [path for _, path in sorted(found)]


class Runs:
    """Work under valgrind, each a callable for one core, each with its time
    limit: a run that fails is recorded with its log, and the others go
    on."""

    def __init__(self, tool, previous, limits):
        self.tool = tool
        self.entries = []            # (name, rank, callable)
        self.failures = []
        self.durations = {}
        self.previous = previous
        self.limits = limits

    def add(self, name, rank, work):
        def job():
            start = time.monotonic()
            try:
                with processes.limited(self.limits(name), name):
                    return work()
            except RunFailed as failure:
                self.failures.append(f"{name}: {failure}")
                say(f"[{name}] FAILED: {failure}")
                return None
            finally:
                self.durations[name] = round(time.monotonic() - start, 2)
        self.entries.append((name, rank, job))

    def run(self, group):
        ranks = {name: rank for name, rank, _ in self.entries}
        order = runs.longest_first(self.previous.get, ranks.get)
        self.entries.sort(key=lambda entry: order(entry[0]))
        results = runs.on_cores([job for _, _, job in self.entries], group)
        return {name: result for (name, _, _), result in zip(self.entries, results)}
