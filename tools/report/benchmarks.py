"""Times single computations with the Google Benchmark harness and reads
its JSON output."""

import json
import re
import statistics
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

# A time whose spread over the repetitions is larger than this is measured
# again (a passing load on a shared machine), up to MAX_ATTEMPTS times; the
# attempt with the smallest spread is kept. A computation that takes a good
# part of a second is measured once: measuring it again would lengthen the
# main job by seconds, and its median stands against one slow repetition.
TARGET_CV = 0.10
MAX_ATTEMPTS = 2
LONG_ATTEMPT_SECONDS = 0.5

_UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Google Benchmark appends its settings to a name: "/repeats:5" and so on.
_SETTINGS = re.compile(r"(/[a-z_]+:[^/]*)+$")


@dataclass
class Measurement:
    name: str
    seconds: float          # median over the repetitions, for one computation
    cv: float               # standard deviation over the mean of the repetitions
    repetitions: int
    iterations: int         # computations timed in each repetition
    attempts: int = 1


def base_name(name):
    """"program/power(2, 10)/min_time:0.050/repeats:5" -> "program/power(2, 10)"."""
    return _SETTINGS.sub("", name)


def ere_escape(text):
    """text as a POSIX extended regular expression (Google Benchmark's
    filters) that matches it literally."""
    return re.sub(r"([.\[\]{}()*+?|^$\\])", r"\\\1", text)


def exact_filter(name):
    """A --benchmark_filter that matches the benchmark name alone."""
    return "^" + ere_escape(name) + "(/|$)"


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
    times, iterations = {}, {}
    for entry, seconds in repetitions(document):
        name = base_name(entry["name"])
        times.setdefault(name, []).append(seconds)
        iterations[name] = entry["iterations"]
    return {name: Measurement(name, statistics.median(values), spread(values), len(values),
                              iterations[name])
            for name, values in times.items()}


def library_notice(document):
    """One line on what the library says of itself, or None."""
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
    with tempfile.TemporaryDirectory(prefix="benchmark-") as scratch:
        out = Path(scratch) / "out.json"
        console = subprocess.run([binary, f"--benchmark_filter={benchmark_filter}", *options,
                                  f"--benchmark_out={out}", "--benchmark_out_format=json"],
                                 capture_output=True, text=True, check=False)
        if console.returncode != 0 or not out.is_file():
            raise RuntimeError(f"{binary} failed on {benchmark_filter} (status "
                               f"{console.returncode}): {console.stderr.strip()[-500:]}")
        return json.loads(out.read_text()), console.stdout + console.stderr


def measure(binary, name, log):
    """Times the computation name; retries a short one while its spread is
    above TARGET_CV. Returns (Measurement, the harness's JSON document of
    the attempt kept)."""
    best, best_document = None, {}
    for attempt in range(1, MAX_ATTEMPTS + 1):
        started = time.monotonic()
        document, printed = run_harness(binary, exact_filter(name))
        with open(log, "a") as log_file:
            log_file.write(printed)
        found = read_results(document).get(name)
        if found is None:
            raise RuntimeError(f"{binary} has no benchmark named {name!r}")
        if best is None or found.cv < best.cv:
            best, best_document = found, document
        best.attempts = attempt
        long_attempt = time.monotonic() - started > LONG_ATTEMPT_SECONDS
        if best.cv <= TARGET_CV or long_attempt:
            break
    return best, best_document
