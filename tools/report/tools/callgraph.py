"""The one model of a call graph, whichever tool's profile it is read
from: each function's own cost, every call arc with its calls and the
cost inside them, each line's cost; and the cycles of routines that call
one another. Nothing here runs or formats."""

from dataclasses import dataclass, field


@dataclass
class Arc:
    calls: int = 0
    inclusive: int = 0          # the instructions executed inside these calls
    # Every event's cost inside them, where the profile holds more than the
    # instructions (a cache and branch simulation): {event: count}.
    inclusive_events: dict = field(default_factory=dict)


@dataclass
class Profile:
    command: str = ""
    total: int = None           # the "summary:" or "totals:" line
    functions: dict = field(default_factory=dict)   # function -> its own instructions
    lines: dict = field(default_factory=dict)       # (function, file, line) -> own instructions
    arcs: dict = field(default_factory=dict)        # (caller, callee) -> Arc
    objects: dict = field(default_factory=dict)     # function -> the object it is in
    # Where the profile holds more events than the instructions ("events:
    # Ir Dr D1mr ... Bcm"): their names, and each function's and line's own
    # count of each, {event: count}.
    events: list = field(default_factory=list)
    function_events: dict = field(default_factory=dict)
    line_events: dict = field(default_factory=dict)
    # The tool's description of what it simulated ("desc: I1 cache: 32768
    # B, 64 B, 8-way associative"), in order.
    descriptions: list = field(default_factory=list)
    total_events: dict = field(default_factory=dict)  # the "summary:" line, by event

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


def cycle_of(name, callers):
    """The routines that call one another with name, name among them (its
    strongly connected component in the call graph), sorted; just [name]
    for a routine that calls none that calls it back. callers: {routine:
    {caller: calls}} of every routine."""
    callees = {}
    for callee, its_callers in callers.items():
        for caller in its_callers:
            callees.setdefault(caller, set()).add(callee)

    def reach(start, step):
        seen, todo = {start}, [start]
        while todo:
            for other in step(todo.pop()):
                if other not in seen:
                    seen.add(other)
                    todo.append(other)
        return seen
    forward = reach(name, lambda r: callees.get(r, ()))
    backward = reach(name, lambda r: callers.get(r) or {})
    return sorted(forward & backward)


def cycles(callers):
    """Every set of two or more routines that call one another, each
    sorted, in the order of their first member. callers: as cycle_of's."""
    found = {tuple(cycle_of(name, callers)) for name in callers}
    return sorted(list(c) for c in found if len(c) > 1)
