"""Reads what a run left in its folder: the calls that gprof reads from
gmon.out, and the samples of its histogram, given exactly to the routines
whose code they landed in."""

from pathlib import Path

from . import gmon, gprofparse, symbols
from .. import results


def write_gprof_text(gprof, binary, folder, counted=True):
    """gprof's own brief report of the run, kept as gprof.txt and returned:
    flat profile and call graph, or the flat profile alone for a run that
    counts no call."""
    options = ["-b"] if counted else ["-b", "-p"]
    text = gprofparse.run_gprof(gprof, binary, folder, options=options)
    results.write_atomic(Path(folder) / "gprof.txt", text)
    return text


def calls(report, routines):
    """{routine: {"calls", "callers"}} for the program's routines that the
    gprof report shows called, callers limited to the program's routines."""
    parsed = gprofparse.parse_call_graph(report)
    return {name: {"calls": r["calls"],
                   "callers": {c: n for c, n in sorted(r["callers"].items()) if c in routines}}
            for name, r in parsed.items() if name in routines}


def samples(nm, binary, folder, routines, entry_gap):
    """The run's histogram, attributed (gmon.Attribution)."""
    histogram = gmon.read_histogram((Path(folder) / "gmon.out").read_bytes())
    return gmon.attribute(histogram, symbols.code_symbols(nm, binary), routines, entry_gap)
