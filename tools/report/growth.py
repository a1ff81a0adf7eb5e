"""The growth sweeps: which routine is swept over what, the class its cost
is expected to grow by, and how a sweep's measurements are read and fitted.
Nothing here formats."""

import re
from dataclasses import dataclass

from . import fit
from .benchmarks import ere_escape, repetitions, spread


@dataclass(frozen=True)
class Sweep:
    family: str             # the harness's benchmark name, without the size
    program: str
    routine: str
    input: str              # what the routine was fed
    expected: str           # the class its cost should grow by
    counted: bool           # a recursion: its calls are counted at every size


# The longest first, so that they start first.
SWEEPS = [
    Sweep("growth/rekurze/bubbleSort/random", "rekurze", "bubbleSort", "random", "n^2", False),
    Sweep("growth/rekurze/bubbleSortShakerSort/random", "rekurze", "bubbleSortShakerSort",
          "random", "n^2", False),
    Sweep("growth/rekurze/generujpole", "rekurze", "generujpole", "pocet elements", "n^2", False),
    Sweep("growth/fibonaci/Fibonacci_rekurzivne", "fibonaci", "Fibonacci_rekurzivne", "member n",
          "phi^n", True),
    Sweep("growth/vypocty/fib", "vypocty", "fib", "member n", "phi^n", True),
    Sweep("growth/vypocty/mocnenikladnym", "vypocty", "mocnenikladnym", "exponent b, base 3",
          "n", False),
    Sweep("growth/rekurze/bubbleSort/sorted", "rekurze", "bubbleSort", "sorted", "n", False),
    Sweep("growth/rekurze/bubbleSortShakerSort/non-increasing", "rekurze",
          "bubbleSortShakerSort", "non-increasing (its best case)", "n", False),
    Sweep("growth/fibonaci/Fibonacci_iteraci", "fibonaci", "Fibonacci_iteraci", "member n", "n",
          False),
    Sweep("growth/vypocty/faktorial", "vypocty", "faktorial", "n", "n", True),
    Sweep("growth/vypocty/faktorialOpt", "vypocty", "faktorialOpt", "n, p = 1", "n", True),
    Sweep("growth/vypocty/gcd", "vypocty", "gcd", "consecutive Fibonacci numbers", "log n",
          True),
]

_POINT = re.compile(r"^(?P<family>growth/.+)/(?P<argument>\d+)(/[a-z_]+:[^/]*)*$")


def filter_for(sweep):
    """--benchmark_filter for the sweep's sizes alone."""
    return "^" + ere_escape(sweep.family) + "/[0-9]+(/|$)"


@dataclass
class Point:
    argument: int           # the harness's argument (the size, or k for gcd)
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
    points = [Point(argument, sizes[argument], min(values), spread(values))
              for argument, values in times.items()]
    points.sort(key=lambda p: p.n)
    return points


def analyse(sweep, points, calls=None):
    """The sweep's row of the growth summary."""
    sizes = [p.n for p in points]
    seconds = [p.seconds for p in points]
    (fitted, coefficient, rms), _ = fit.best_fit(sizes, seconds)
    row = {
        "program": sweep.program, "routine": sweep.routine, "input": sweep.input,
        "n": sizes, "seconds": seconds, "cv": [round(p.cv, 4) for p in points],
        "calls": calls, "expected": sweep.expected, "fitted": fitted,
        "coefficient": coefficient, "rms": rms, "agrees": fitted == sweep.expected,
    }
    if sweep.expected == "phi^n":
        row["growth_per_step"] = fit.growth_per_step(sizes, seconds)
    return row
