"""The benchmark harness of a program's declaration (bin/harness/<program>):
run with a filter, its Google Benchmark JSON read (benchmark_json)."""

import json
import re
import tempfile
from dataclasses import dataclass
from pathlib import Path

from report.core import processes
from report.tools.benchmark_json import (read_rounds, repetitions, RESTORE_OVERHEAD, spread,
    without_restore_overhead)


def ere_escape(text):
    """text as a POSIX extended regular expression (Google Benchmark's
    filters) that matches it literally."""
    return re.sub(r"([.\[\]{}()*+?|^$\\])", r"\\\1", text)


def exact_filter(*names):
    """A --benchmark_filter that matches the named benchmarks alone."""
    escaped = [ere_escape(name) for name in names]
    return "^" + (escaped[0] if len(escaped) == 1 else "(" + "|".join(escaped) + ")") + "(/|$)"


def run_harness(binary, benchmark_filter, *options):
    """Runs the harness on the benchmarks the filter selects; returns its
    JSON document and what it printed."""
    return _run(binary, benchmark_filter, options,
                lambda out: [f"--benchmark_out={out}", "--benchmark_out_format=json"])


def _run(binary, benchmark_filter, options, output):
    """Runs the harness with output(file) telling it where to write its
    JSON; returns the document and what the harness printed."""
    with tempfile.TemporaryDirectory(prefix="benchmark-") as scratch:
        out = Path(scratch) / "out.json"
        console = processes.run([binary, f"--benchmark_filter={benchmark_filter}", *options,
                                 *output(out)], capture_output=True, text=True, check=False,
                                what=f"the benchmark harness {Path(binary).name}")
        if console.returncode != 0 or not out.is_file():
            what = f"{binary} on {benchmark_filter}"
            raise RuntimeError(
                (processes.status_text(what, console.returncode) if console.returncode
                 else f"{what} wrote no results") + f": {console.stderr.strip()[-500:]}")
        return json.loads(out.read_text()), console.stdout + console.stderr


def measure_program(binary, computations, log, rounds, long_rounds=None):
    """Times a program's computations (declarations.Computation) in one
    process, in rounds: each round times every computation once, in random
    order, so that what they are compared by was measured on the same core
    at nearly the same time (rounds: how many, as report.measure.measuring's
    policy gives them); a computation that takes long only in the first
    long_rounds of them, where that is given.
    Returns ({benchmark name: Measurement}, the rounds' JSON); the harness's
    console output is appended to log."""
    names = [c.benchmark for c in computations]
    arguments = ["--benchmark_enable_random_interleaving=true", f"--rounds={rounds}"]
    short = [c.benchmark for c in computations if not c.takes_long]
    if long_rounds and long_rounds < rounds and len(short) < len(names):
        arguments.append(f"--long-rounds={long_rounds}")
        if short:
            arguments.append(f"--short-filter={exact_filter(*short)}")
    document, printed = _run(binary, exact_filter(*names), arguments,
                             lambda out: [f"--rounds-out={out}"])
    with open(log, "a") as log_file:
        log_file.write(printed)
    found = without_restore_overhead(read_rounds(document))
    missing = [name for name in names if name not in found]
    if missing:
        raise RuntimeError(f"{binary} has no benchmark named {missing}")
    return {name: found[name] for name in names}, document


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
    restore: float = None   # what its restore costs the timing, taken off (where restored)
    resolved: bool = True   # False: the call's time cannot be told from its restore's
    noise: float = None     # the two timings' repetitions' ranges together (where restored)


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
        alone = overhead.get(argument)
        if not alone:
            points.append(Point(argument, sizes[argument], min(values), spread(values)))
            continue
        # The call's time is the difference of two fastest repetitions,
        # each as uncertain as its repetitions' range: where the difference
        # is not above both ranges together, twice, the call cannot be told
        # from its restore.
        call = min(values) - min(alone)
        noise = (max(values) - min(values)) + (max(alone) - min(alone))
        points.append(Point(argument, sizes[argument], max(call, 0.01 * min(values)),
                            spread(values), min(alone), call > 2 * noise, noise))
    points.sort(key=lambda p: p.n)
    return points
