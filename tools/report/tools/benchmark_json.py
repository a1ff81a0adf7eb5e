"""Google Benchmark's JSON, as the harness writes it: each repetition's
time, the aggregates, the library's notices."""

import re
import statistics
from dataclasses import dataclass


_UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

# The harness's benchmark of a restore alone, timed in the same loop beside
# each restored computation (and at each size of a restored sweep), whose
# time is taken off the restored one's: "<name>/restore-overhead".
RESTORE_OVERHEAD = "/restore-overhead"


@dataclass
class Measurement:
    name: str
    seconds: float          # median over the repetitions, for one computation
    cv: float               # standard deviation over the mean of the repetitions
    repetitions: int
    iterations: int         # computations timed in each repetition
    values: tuple = ()      # each repetition's time of one computation, in the order run
    overhead: float = 0.0   # what its restore alone took, taken off each value


def base_name(name):
    """"program/power(2, 10)/min_time:0.050/repeats:5" -> "program/power(2, 10)"."""
    return _SETTINGS.sub("", name)


def repetitions(document):
    """(entry, seconds of one computation) for each single repetition in
    Google Benchmark's JSON output; aggregates and failed runs are left
    out."""
    for entry in document.get("benchmarks", []):
        if entry.get("run_type", "iteration") == "iteration" and not entry.get("error_occurred"):
            yield entry, entry["cpu_time"] * _UNIT_SECONDS[entry["time_unit"]]


def spread(values):
    """The coefficient of variation: standard deviation over mean."""
    mean = statistics.fmean(values)
    return statistics.stdev(values) / mean if len(values) > 1 and mean > 0 else 0.0


def read_results(document):
    """{name: Measurement} from the harness's JSON output, from the single
    repetitions (aggregates are recomputed here)."""
    return _measurements(repetitions(document))


def _measurements(timed):
    """{name: Measurement} of (entry, seconds) pairs, in the order given."""
    times, iterations = {}, {}
    for entry, seconds in timed:
        name = base_name(entry["name"])
        times.setdefault(name, []).append(seconds)
        iterations[name] = entry["iterations"]
    return {name: Measurement(name, statistics.median(values), spread(values), len(values),
                              iterations[name], tuple(values))
            for name, values in times.items()}


def library_notice(document):
    """One line on what the library says of itself, or None."""
    if document.get("rounds"):
        document = document["rounds"][0]
    context = document.get("context", {})
    notes = []
    if context.get("library_build_type") == "debug":
        notes.append("the installed Google Benchmark library was built without optimisation "
                     "(its '***WARNING*** Library was built as DEBUG'); that slows only its own "
                     "bookkeeping between timed repetitions, not the loop around each routine, "
                     "which is compiled here with optimisation")
    if context.get("cpu_scaling_enabled"):
        notes.append("processor frequency scaling is on, so times may vary more between "
                     "repetitions")
    return "; ".join(notes) or None


def read_rounds(document):
    """{name: Measurement} from the harness's rounds, each repetition's time
    in the order of the rounds (one repetition per round)."""
    return _measurements(timed for round_document in document["rounds"]
                         for timed in repetitions(round_document))


def without_restore_overhead(found):
    """The measurements of restored computations with what the restore
    cost the timing taken off, repetition by repetition (each round timed
    both, side by side); a value is never cut below a hundredth of itself
    (a routine faster than the overhead's own spread)."""
    adjusted = {}
    for name, measurement in found.items():
        if name.endswith(RESTORE_OVERHEAD):
            continue
        overhead = found.get(name + RESTORE_OVERHEAD)
        if overhead is None or len(overhead.values) != len(measurement.values):
            adjusted[name] = measurement
            continue
        values = tuple(max(v - o, 0.01 * v) for v, o in zip(measurement.values,
                                                            overhead.values))
        adjusted[name] = Measurement(name, statistics.median(values), spread(values),
                                     len(values), measurement.iterations, values,
                                     statistics.median(overhead.values))
    return adjusted


# Google Benchmark appends its settings to a name: "/repeats:5" and so on.
_SETTINGS = re.compile(r"(/[a-z_]+:[^/]*)+$")
