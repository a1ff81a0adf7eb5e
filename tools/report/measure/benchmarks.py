"""Times single computations with the Google Benchmark harness and reads
its JSON output."""

import json
import re
import statistics
import tempfile
from dataclasses import dataclass
from pathlib import Path
from .. import processes

_UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Google Benchmark appends its settings to a name: "/repeats:5" and so on.
_SETTINGS = re.compile(r"(/[a-z_]+:[^/]*)+$")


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


def ere_escape(text):
    """text as a POSIX extended regular expression (Google Benchmark's
    filters) that matches it literally."""
    return re.sub(r"([.\[\]{}()*+?|^$\\])", r"\\\1", text)


def exact_filter(*names):
    """A --benchmark_filter that matches the named benchmarks alone."""
    escaped = [ere_escape(name) for name in names]
    return "^" + (escaped[0] if len(escaped) == 1 else "(" + "|".join(escaped) + ")") + "(/|$)"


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


def read_rounds(document):
    """{name: Measurement} from the harness's rounds, each repetition's time
    in the order of the rounds (one repetition per round)."""
    return _measurements(timed for round_document in document["rounds"]
                         for timed in repetitions(round_document))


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
