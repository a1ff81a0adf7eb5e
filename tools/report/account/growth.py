"""The growth sweeps (each program declares its own: report.read.declarations):
how a sweep's measurements are read and fitted. Nothing here formats."""

import re
from dataclasses import dataclass

from . import fit
from ..measure.benchmarks import RESTORE_OVERHEAD, ere_escape, repetitions, spread
from ..read.declarations import Sweep


_POINT = re.compile(r"^(?P<family>growth/.+)/(?P<argument>\d+)(/[a-z_]+:[^/]*)*$")


def filter_for(sweep):
    """--benchmark_filter for the sweep's sizes alone."""
    return "^" + ere_escape(sweep.family) + "/[0-9]+(/|$)"


def filter_for_all(sweeps):
    """--benchmark_filter for the sizes of all the sweeps, and what their
    restores cost the timing."""
    return ("^(" + "|".join(ere_escape(s.family) for s in sweeps) + ")"
            + f"({ere_escape(RESTORE_OVERHEAD)})?/[0-9]+(/|$)")


@dataclass
class Point:
    argument: int           # the harness's argument
    n: int                  # the size
    seconds: float          # the fastest of the repetitions
    cv: float               # their spread


def read_points(document, family):
    """The sweep's points, by size, from Google Benchmark's JSON. A point's
    time is its fastest repetition: a passing load on a shared machine only
    ever slows a repetition down, and a curve fitted through medians can
    bend where some sizes met more of it than others."""
    times, sizes = {}, {}
    for entry, seconds in repetitions(document):
        match = _POINT.match(entry["name"])
        if not match or match.group("family") != family:
            continue
        argument = int(match.group("argument"))
        times.setdefault(argument, []).append(seconds)
        sizes[argument] = int(entry.get("n", argument))
    # What the restore alone costs at each size, timed beside the sweep in
    # the same loop: its fastest, taken off the point's fastest.
    overhead = {}
    for entry, seconds in repetitions(document):
        match = _POINT.match(entry["name"])
        if match and match.group("family") == family + RESTORE_OVERHEAD:
            overhead.setdefault(int(match.group("argument")), []).append(seconds)
    points = []
    for argument, values in times.items():
        cost = min(overhead.get(argument, [0.0]))
        points.append(Point(argument, sizes[argument], max(min(values) - cost, 0.01 * min(values)),
                            spread(values)))
    points.sort(key=lambda p: p.n)
    return points


def analyse(sweep, points, calls=None):
    """The sweep's row of the growth summary."""
    sizes = [p.n for p in points]
    seconds = [p.seconds for p in points]
    row = {
        "program": sweep.program, "routine": sweep.routine, "input": sweep.input,
        "n": sizes, "seconds": seconds, "cv": [round(p.cv, 4) for p in points],
        "calls": calls, "expected": sweep.expected, "fitted": None, "coefficient": None,
        "rms": None, "fits": False, "agrees": False, "tolerance": fit.FITS_WITHIN,
    }
    try:
        (fitted, coefficient, rms), _ = fit.best_fit(sizes, seconds)
    except fit.NoFit as why:
        # Named, and the job goes on with the other sweeps.
        row["problem"] = (f"{sweep.program}: {sweep.routine} ({sweep.input}) at "
                          f"{len(sizes)} sizes cannot be fitted: {why}")
        return row
    # A class agrees only where it also fits: a series that no class fits
    # within its errors (the points' own spread, twice, and never less than
    # FITS_WITHIN) fits none, whatever came closest.
    spreads = sorted(p.cv for p in points)
    tolerance = max([fit.FITS_WITHIN] + [2 * spreads[len(spreads) // 2]] * bool(spreads))
    fits = rms <= tolerance
    row.update(fitted=fitted, coefficient=coefficient, rms=rms, fits=fits, tolerance=tolerance,
               agrees=fits and fitted == sweep.expected)
    if sweep.expected in fit.EXPONENTIAL_BASES and len(sizes) > 1:
        row["growth_per_step"] = fit.growth_per_step(sizes, seconds)
    return row
