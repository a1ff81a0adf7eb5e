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
    """"vypocty/gcd(9, 21)/min_time:0.050/repeats:5" -> "vypocty/gcd(9, 21)"."""
    return _SETTINGS.sub("", name)


def ere_escape(text):
    """text as a POSIX extended regular expression (Google Benchmark's
    filters) that matches it literally."""
    return re.sub(r"([.\[\]{}()*+?|^$\\])", r"\\\1", text)


def exact_filter(name):
    """A --benchmark_filter that matches the benchmark name alone."""
    return "^" + ere_escape(name) + "(/|$)"


def read_results(document):
    """{name: Measurement} from the harness's JSON output, from the single
    repetitions (aggregates are recomputed here)."""
    times, iterations = {}, {}
    for entry in document.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration" or entry.get("error_occurred"):
            continue
        name = base_name(entry["name"])
        times.setdefault(name, []).append(entry["cpu_time"] * _UNIT_SECONDS[entry["time_unit"]])
        iterations[name] = entry["iterations"]
    results = {}
    for name, values in times.items():
        mean = statistics.fmean(values)
        cv = statistics.stdev(values) / mean if len(values) > 1 and mean > 0 else 0.0
        results[name] = Measurement(name, statistics.median(values), cv, len(values),
                                    iterations[name])
    return results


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


def measure(binary, name, log):
    """Times the computation name; retries a short one while its spread is
    above TARGET_CV. Returns (Measurement, the harness's JSON document)."""
    best, document = None, {}
    for attempt in range(1, MAX_ATTEMPTS + 1):
        started = time.monotonic()
        with tempfile.TemporaryDirectory(prefix="benchmark-") as scratch:
            out = Path(scratch) / "out.json"
            console = subprocess.run(
                [binary, f"--benchmark_filter={exact_filter(name)}", f"--benchmark_out={out}",
                 "--benchmark_out_format=json"],
                capture_output=True, text=True, check=False)
            with open(log, "a") as log_file:
                log_file.write(console.stdout + console.stderr)
            if console.returncode != 0 or not out.is_file():
                raise RuntimeError(f"{binary} failed on {name} (status {console.returncode}): "
                                   f"{console.stderr.strip()[-500:]}")
            document = json.loads(out.read_text())
        found = read_results(document).get(name)
        if found is None:
            raise RuntimeError(f"{binary} has no benchmark named {name!r}")
        if best is None or found.cv < best.cv:
            best = found
        best.attempts = attempt
        long_attempt = time.monotonic() - started > LONG_ATTEMPT_SECONDS
        if best.cv <= TARGET_CV or long_attempt:
            break
    return best, document
