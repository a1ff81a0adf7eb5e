"""A computation's and a sweep point's own calls, counted exactly by the
call counter's build of the program's declaration (<program>-calls,
tools/benchmarks/growth_calls.cpp): the one call is made with the
counter's hooks at every entry of the program's routines, its input built
and put back before the count starts, so that what it counts is that call
alone, whatever else the program's main makes. Nothing here formats."""

from dataclasses import dataclass, field

from report.core import processes
from report.core.names import is_library
from report.tools import symbols


# The function of the call counter's program whose address ties the run's
# addresses to its symbol table (tools/benchmarks/growth_calls.cpp).
ANCHOR = "costs_calls_anchor"


@dataclass
class Counted:
    """One call's counts."""
    calls: int              # the activations of its routine's recursion (its cycle's)
    depth: int              # the most of the program's routines active at once (None: unknown)
    stack_bytes: int        # the stack their frames took at the deepest (None: unknown)
    helpers: dict = field(default_factory=dict)   # {routine: entries} of the others it entered


def _number(text):
    value = int(text)
    return value if value >= 0 else None


class _Names:
    """The routine at each offset from the anchor, read from the binary's
    symbols the first time a helper is named."""

    def __init__(self, nm, binary):
        self.nm, self.binary, self.found = nm, binary, None

    def __call__(self, offset):
        if self.found is None:
            self.found = symbols.routine_at(self.nm, self.binary, ANCHOR)
        return self.found.get(int(offset, 16), f"the routine at {offset}")


def _counted(fields, names):
    """A Counted from "<calls> <depth> <stack> [<offset>=<entries>...]"."""
    helpers = {}
    for item in fields[3:]:
        offset, _, entries = item.partition("=")
        name = names(offset)
        # The library's code the call reaches (a compiler that instruments
        # it, as clang does, counts its iterators' calls) is no routine of
        # the program's: it is not one of its helpers.
        if is_library(name):
            continue
        helpers[name] = helpers.get(name, 0) + int(entries)
    return Counted(_number(fields[0]), _number(fields[1]), _number(fields[2]), helpers)


def _lines(command, what):
    done = processes.run(command, capture_output=True, text=True, check=False, what=what)
    if done.returncode != 0:
        raise processes.ProgramFault({what: processes.status_text(what, done.returncode)
                                      + (f": {done.stderr.strip()[-300:]}"
                                         if done.stderr.strip() else "")})
    return [line.split() for line in done.stdout.splitlines() if line.strip()]


def computation(binary, index, nm="nm", what=None):
    """The computation's counts (the index of its declaration)."""
    [fields] = _lines([binary, "--computation", str(index)],
                      what or f"the call counter of computation {index}")
    return _counted(fields, _Names(nm, binary))


def sweep(binary, family, arguments, nm="nm"):
    """{argument: Counted} of the sweep at each of its harness arguments."""
    names = _Names(nm, binary)
    found = {}
    for fields in _lines([binary, family, *map(str, arguments)], f"the call counter of {family}"):
        found[int(fields[0])] = _counted(fields[1:], names)
    return found
