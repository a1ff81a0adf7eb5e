"""A program's measured times as one Google Benchmark JSON document, so that
Google Benchmark's own comparison tool reads two runs of the main job:
`/usr/share/benchmark/compare.py benchmarks A B` (Debian's
libbenchmark-tools). Each compared computation is one benchmark, named by
its call; its repetitions are the rounds of the two measurements that its
time rests on (the two kept, whose figures are its time and the other end
of its interval), in nanoseconds, with the mean, median and standard
deviation that Google Benchmark itself adds."""

import json
import statistics


UNIT = "ns"


def _entry(name, seconds, index, count):
    return {"name": name, "family_index": 0, "per_family_instance_index": 0,
            "run_name": name, "run_type": "iteration", "repetitions": count,
            "repetition_index": index, "threads": 1, "iterations": 1,
            "real_time": seconds * 1e9, "cpu_time": seconds * 1e9, "time_unit": UNIT}


def _aggregate(name, kind, seconds, count):
    return {"name": f"{name}_{kind}", "family_index": 0, "per_family_instance_index": 0,
            "run_name": name, "run_type": "aggregate", "repetitions": count, "threads": 1,
            "aggregate_name": kind, "aggregate_unit": "time", "iterations": count,
            "real_time": seconds * 1e9, "cpu_time": seconds * 1e9, "time_unit": UNIT}


def kept_rounds(computation):
    """The rounds of the measurements the computation's time rests on: those
    whose figure is its time or the other end of its interval."""
    kept = {computation.seconds, computation.seconds_high}
    chosen = [m for m in computation.measurements or [] if m.seconds in kept]
    return [v for m in (chosen[:2] or computation.measurements or [])
            for v in m.rounds or []]


def render(program_name, report, documents):
    """The document's text for one program of the main job's summary;
    documents: the harness's own JSON of the rounds, whose context (the
    machine, the library) it keeps."""
    context = {}
    for document in documents:
        for round_document in document.get("rounds") or []:
            context = round_document.get("context") or context
            break
        if context:
            break
    benchmarks = []
    for c in report.computations:
        if c.program != program_name:
            continue
        values = kept_rounds(c)
        if not values:
            continue
        benchmarks += [_entry(c.call, v, k, len(values)) for k, v in enumerate(values)]
        benchmarks += [_aggregate(c.call, "mean", statistics.fmean(values), len(values)),
                       _aggregate(c.call, "median", statistics.median(values), len(values)),
                       _aggregate(c.call, "stddev",
                                  statistics.stdev(values) if len(values) > 1 else 0.0,
                                  len(values))]
    return json.dumps({"context": context, "benchmarks": benchmarks}, indent=1) + "\n"
