"""gprof's text, its flat profile and call graph (as `gprof -b` prints
them), read: each routine's calls and callers and its sampled time."""

import re

from report.core.names import key


_PRIMARY = re.compile(
    r"^\[(?P<index>\d+)\]\s+(?P<percent>[\d.]+)\s+(?P<self>[\d.]+)\s+(?P<children>[\d.]+)\s+"
    r"(?:(?P<called>\d+(?:\+\d+)?)\s+)?(?P<name>.+?) \[\d+\]$"
)

_CALLER = re.compile(
    r"^\s+[\d.]+\s+[\d.]+\s+(?P<count>\d+)/\d+\s+(?P<name>.+?) \[\d+\]$"
)

_SELF_CALLS = re.compile(r"^\s+(?P<count>\d+)\s+(?P<name>.+?) \[\d+\]$")

_SAMPLED = re.compile(r"for [\d.]+% of (?P<seconds>[\d.]+) seconds")


def _calls(called):
    """``"1+35"`` -> 36, ``"4"`` -> 4, no figure -> 0."""
    if not called:
        return 0
    return sum(int(part) for part in called.split("+"))


def _entries(call_graph_text):
    """Yields each entry of the call graph as (lines above, primary match)."""
    above = []
    for line in call_graph_text.splitlines():
        if line.startswith("---"):
            above = []
            continue
        primary = _PRIMARY.match(line)
        if primary:
            yield above, primary
            above = None  # the lines below the primary are callees
        elif above is not None:
            above.append(line)


def parse_call_graph(report):
    """Routines of a ``gprof -b`` report, keyed by bare name.

    Each value holds ``calls`` (every entry, recursive ones included),
    ``self_seconds`` and ``callers`` (bare caller name -> calls it made; a
    routine that calls itself is its own caller). Runtime symbols that only
    appear as ``<spontaneous>`` have no calls and no callers.
    """
    start = report.find("Call graph")
    routines = {}
    for above, primary in _entries(report[start:] if start >= 0 else report):
        name = key(primary.group("name"))
        if name.startswith("<cycle"):
            continue
        callers = {}
        for line in above:
            caller = _CALLER.match(line) or _SELF_CALLS.match(line)
            if caller:
                caller_name = key(caller.group("name"))
                callers[caller_name] = callers.get(caller_name, 0) + int(caller.group("count"))
        routine = routines.setdefault(name, {"calls": 0, "self_seconds": 0.0, "callers": {}})
        routine["calls"] += _calls(primary.group("called"))
        routine["self_seconds"] = round(routine["self_seconds"] + float(primary.group("self")), 2)
        for caller_name, count in callers.items():
            routine["callers"][caller_name] = routine["callers"].get(caller_name, 0) + count
    return routines


def printed_names(report):
    """Every routine's name as the report prints it, parameter lists and
    all (for names.learn)."""
    start = report.find("Call graph")
    return [primary.group("name")
            for _, primary in _entries(report[start:] if start >= 0 else report)]


def counted_edges(routines):
    """{(caller, callee): calls} for every call the profile counted."""
    return {
        (caller, callee): count
        for callee, routine in routines.items()
        for caller, count in routine["callers"].items()
    }


def sampled_seconds(report):
    """Total time that the report's samples account for (0 when none)."""
    match = _SAMPLED.search(report)
    return float(match.group("seconds")) if match else 0.0
