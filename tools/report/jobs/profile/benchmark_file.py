"""A program's measured times as one Google Benchmark JSON document, laid
out as Google Benchmark 1.7 writes it (`--benchmark_out_format=json`), so
that Google Benchmark's own comparison tool reads two runs of the main job:
`/usr/share/benchmark/compare.py benchmarks A B` (Debian's
libbenchmark-tools).

Each compared computation is one benchmark, named by its call, and a
family of its own, numbered as Google Benchmark numbers the families it
runs (family_index from 0 in the order the program declares them,
per_family_instance_index 0). Its repetitions are the rounds of the two
measurements that its time rests on (the two kept, whose figures are its
time and the other end of its interval), each with the iterations the
harness ran in that round; cpu_time is the round's time of one call as
the report has it (the restore, where there is one, taken off), real_time
the harness's wall-clock time of that round, less the same. After them
come the aggregates Google Benchmark adds to repetitions: the mean,
median, standard deviation (of a sample) and coefficient of variation of
both times, in nanoseconds (the last a fraction)."""

import json
import statistics

from report.tools import benchmark_json


UNIT = "ns"

_UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

AGGREGATES = ("mean", "median", "stddev", "cv")


def _aggregate(kind, values):
    if kind == "mean":
        return statistics.fmean(values)
    if kind == "median":
        return statistics.median(values)
    stddev = statistics.stdev(values) if len(values) > 1 else 0.0
    if kind == "stddev":
        return stddev
    mean = statistics.fmean(values)
    return stddev / mean if len(values) > 1 and mean else 0.0


def kept_measurements(computation):
    """The indices of the measurements the computation's time rests on,
    in the order made: those whose figure is its time or the other end of
    its interval (all of them where none is)."""
    kept = {computation.seconds, computation.seconds_high}
    measurements = computation.measurements or []
    chosen = [k for k, m in enumerate(measurements) if m.seconds in kept][:2]
    return chosen or list(range(len(measurements)))


def harness_rounds(documents, benchmark):
    """[[entry of each round that timed the benchmark] of each measurement
    that timed it, in the order made], from the harness's JSON of the
    measurements ({"rounds": [Google Benchmark's document of each round]})."""
    found = []
    for document in documents:
        entries = [entry for round_document in document.get("rounds") or []
                   for entry, _ in benchmark_json.repetitions(round_document)
                   if benchmark_json.base_name(entry["name"]) == benchmark]
        if entries:
            found.append(entries)
    return found


def repetitions(computation, documents):
    """[(iterations, real seconds, cpu seconds)] of each kept round of one
    call: the report's rounds, with the iterations and the wall-clock time
    that the harness gave for them (where its JSON is at hand)."""
    made = harness_rounds(documents, f"{computation.program}/{computation.call}")
    found = []
    for k in kept_measurements(computation):
        rounds = computation.measurements[k].rounds or []
        entries = made[k] if k < len(made) and len(made[k]) == len(rounds) else None
        for j, seconds in enumerate(rounds):
            if entries is None:
                found.append((computation.iterations or 1, seconds, seconds))
                continue
            entry = entries[j]
            scale = _UNIT_SECONDS[entry["time_unit"]]
            taken_off = entry["cpu_time"] * scale - seconds
            real = entry["real_time"] * scale
            found.append((entry["iterations"], max(real - taken_off, 0.01 * real), seconds))
    return found


def render(program_name, report, documents):
    """The document's text for one program of the main job's summary;
    documents: the harness's own JSON of the measurements, which gives each
    round's iterations and wall-clock time and the context (the machine,
    the library)."""
    context = {}
    for document in documents:
        for round_document in document.get("rounds") or []:
            context = round_document.get("context") or context
            break
        if context:
            break
    benchmarks = []
    family = 0
    for c in report.computations:
        if c.program != program_name:
            continue
        made = repetitions(c, documents)
        if not made:
            continue
        name = c.call
        common = {"name": name, "family_index": family, "per_family_instance_index": 0,
                  "run_name": name}
        family += 1
        for index, (iterations, real, cpu) in enumerate(made):
            benchmarks.append({**common, "run_type": "iteration", "repetitions": len(made),
                               "repetition_index": index, "threads": 1,
                               "iterations": iterations, "real_time": real * 1e9,
                               "cpu_time": cpu * 1e9, "time_unit": UNIT})
        if len(made) < 2:
            continue        # (Google Benchmark adds none to a single repetition.)
        for kind in AGGREGATES:
            scale = 1.0 if kind == "cv" else 1e9
            benchmarks.append({
                **common, "name": f"{name}_{kind}", "run_type": "aggregate",
                "repetitions": len(made), "threads": 1, "aggregate_name": kind,
                "aggregate_unit": "percentage" if kind == "cv" else "time",
                "iterations": len(made),
                "real_time": _aggregate(kind, [real for _, real, _ in made]) * scale,
                "cpu_time": _aggregate(kind, [cpu for _, _, cpu in made]) * scale,
                "time_unit": UNIT})
    return json.dumps({"context": context, "benchmarks": benchmarks}, indent=2) + "\n"
