"""gprof, run on a program and the gmon.out its run left: its text
(flat profile and call graph) written beside the profile, and what the
report reads of it. Its text is read by gprof_text."""

import os
import subprocess
from pathlib import Path

from report.core import names, processes, results
from report.tools import gmon, gprof_text, symbols


def run_gprof(gprof, program, directory, options=("-b", "-z")):
    """gprof's report of directory/gmon.out, written by program: by default
    the brief flat profile and call graph, routines never called included.

    A run that counted no call at all leaves no call-graph data, which gprof
    reports as an error; that gives an empty report here. Any other failure
    raises CalledProcessError.
    """
    result = processes.run([gprof, *options, os.path.abspath(program), "gmon.out"],
                           cwd=directory, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        if "missing call-graph data" in result.stderr:
            return ""
        raise subprocess.CalledProcessError(result.returncode, result.args, result.stdout,
                                            result.stderr)
    return result.stdout


def write_gprof_text(gprof, binary, folder, counted=True):
    """gprof's own brief report of the run, kept as gprof.txt and returned:
    flat profile and call graph, or the flat profile alone for a run that
    counts no call."""
    options = ["-b"] if counted else ["-b", "-p"]
    text = run_gprof(gprof, binary, folder, options=options)
    results.write_atomic(Path(folder) / "gprof.txt", text)
    return text


def calls(report, routines):
    """{routine: {"calls", "callers"}} for the program's routines that the
    gprof report shows called, callers limited to the program's routines."""
    parsed = gprof_text.parse_call_graph(report)
    return {name: {"calls": r["calls"],
                   "callers": {c: n for c, n in sorted(r["callers"].items()) if c in routines}}
            for name, r in parsed.items() if name in routines}


def library_calls(report, routines):
    """{routine: {"calls", "callers"}} of the libraries' routines that the
    program's own routines call (names.is_library: std::vector<int>::push_back,
    built into the program from the library's headers and counted as its
    code is), callers limited to the program's routines."""
    parsed = gprof_text.parse_call_graph(report)
    found = {}
    for name, r in parsed.items():
        callers = {c: n for c, n in sorted(r["callers"].items()) if c in routines}
        if name not in routines and names.is_library(name) and callers:
            found[name] = {"calls": r["calls"], "callers": callers}
    return found


def samples(nm, binary, folder, routines, entry_gap):
    """The run's histogram, attributed (gmon.Attribution)."""
    histogram = gmon.read_histogram((Path(folder) / "gmon.out").read_bytes())
    return gmon.attribute(histogram, symbols.code_symbols(nm, binary), routines, entry_gap)


# The line-by-line profile: every source line (-l) of every routine,
# sampled or not (-z), its file by its full path (-L).
LINE_OPTIONS = ("-b", "-l", "-L", "-z")


def line_profile(gprof, binary, folder):
    """gprof's line-by-line profile of the run in folder, read
    (gprof_text.Lines): each routine's samples by source line and the line
    where it is entered; no line at all where gprof cannot read the run by
    line (a program built without -g gives none either), which costs the
    profile its lines, never the job."""
    try:
        text = run_gprof(gprof, binary, folder, options=LINE_OPTIONS)
    except subprocess.CalledProcessError:
        text = ""
    return gprof_text.parse_line_profile(text)
