"""gprof's text, its flat profile and call graph (as `gprof -b` prints
them), read: each routine's calls and callers and its sampled time; and
its line-by-line profile (`gprof -b -l -L -z`): each routine's samples by
source line and the line where it is entered."""

import re
from dataclasses import dataclass, field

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


# A routine's line as `gprof -l -L` names it: "f(int)
# (/src/prog/main.cpp:63 @ 1328)", the routine, its source file, the
# line, and the address where the line's code starts; a member of a cycle
# ends in " <cycle 1>".
_AT_LINE = re.compile(r"^(?P<routine>.+) \((?P<file>[^()]+):(?P<line>\d+) "
                      r"@ (?P<address>[0-9a-fA-F]+)\)(?: <cycle \d+>)?$")

# A row of the flat profile: % time, cumulative and self seconds, then,
# where the row counted entries, the calls and the two times per call.
_FLAT = re.compile(r"^\s*(?P<percent>[\d.]+)\s+[\d.]+\s+(?P<self>[\d.]+)\s+"
                   r"(?:\d+(?:\+\d+)?\s+[\d.]+\s+[\d.]+\s+)?(?P<name>\S.*)$")


@dataclass
class Lines:
    """A run's profile by source line, routines named by key(). samples:
    {(routine, file, line): its share of the run's sampled time, in
    percent}, the lines the samples fell on; entries: {routine: (file,
    line)}, the line at the routine's first address, where it is entered.

    gprof's call graph by line is not read: glibc's profiler records where
    a call came from to within 16 bytes of code (its table of callers has
    a slot per 16 bytes), which often names the line before the call's."""
    samples: dict = field(default_factory=dict)
    entries: dict = field(default_factory=dict)


def _at_line(printed):
    """(routine, file, line, address) of a line's name, or None for a
    symbol without a line (runtime code built without -g)."""
    found = _AT_LINE.match(printed.strip())
    if not found:
        return None
    return (key(found.group("routine")), found.group("file"), int(found.group("line")),
            int(found.group("address"), 16))


def parse_line_profile(report):
    """The Lines of a `gprof -b -l -L -z` report: -l gives each source
    line's samples, -L the files' full paths, -z every line of code,
    sampled or not, so that a routine that took no sample still has the
    line it is entered at."""
    lines = Lines()
    lowest = {}

    def seen(where):
        routine, file, line, address = where
        if routine not in lowest or address < lowest[routine][0]:
            lowest[routine] = (address, (file, line))

    start = report.find("Call graph")
    flat, graph = (report[:start], report[start:]) if start >= 0 else (report, "")
    for row in flat.splitlines():
        found = _FLAT.match(row)
        where = _at_line(found.group("name")) if found else None
        if not where:
            continue
        seen(where)
        weight = float(found.group("percent"))
        if weight or float(found.group("self")):
            place = where[:3]
            # A share too small to print is still a sample.
            lines.samples[place] = lines.samples.get(place, 0.0) + (weight or 0.001)
    # A called routine's entry in the call graph is the line it is entered at.
    for _, primary in _entries(graph):
        entered = _at_line(primary.group("name"))
        if entered:
            seen(entered)
    lines.entries = {routine: place for routine, (_, place) in lowest.items()}
    return lines
