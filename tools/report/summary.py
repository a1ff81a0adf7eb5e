"""Puts the measured and read figures together into the summary: the one
set of figures that every output of the report is made from (and that
summary.json holds)."""

from dataclasses import dataclass

from . import accounting


@dataclass
class ProgramFigures:
    """Everything measured and read for one program."""
    run: object             # runs.Run of the profiled program
    twin: object            # runs.Run of its uncounted twin
    calls: dict             # routine -> {"calls", "callers"}, from gprof
    samples: object         # gmon.Attribution of the profiled run
    twin_samples: object    # gmon.Attribution of the twin's run
    routines: set           # the program's own routines


def _seconds(samples, attribution):
    return round(samples * attribution.sample_seconds, 6)


def routine_rows(figures):
    """The routine table of one program, most self time first."""
    rows = []
    for name in figures.routines:
        counted = figures.calls.get(name, {"calls": 0, "callers": {}})
        own = figures.samples.routines.get(name, 0)
        shared = figures.samples.shared.get(name, 0)
        twin_own = figures.twin_samples.routines.get(name, 0)
        twin_shared = figures.twin_samples.shared.get(name, 0)
        rows.append({
            "name": name,
            "calls": counted["calls"],
            "self_seconds": _seconds(own, figures.samples),
            "self_seconds_error": round(
                accounting.sample_error(own, figures.samples.sample_seconds)
                + shared * figures.samples.sample_seconds, 6),
            "uncounted_self_seconds": _seconds(twin_own, figures.twin_samples),
            "uncounted_self_seconds_error": round(
                accounting.sample_error(twin_own, figures.twin_samples.sample_seconds)
                + twin_shared * figures.twin_samples.sample_seconds, 6),
            "callers": dict(counted["callers"]),
        })
    rows.sort(key=lambda r: (-r["uncounted_self_seconds"], -r["self_seconds"], -r["calls"],
                             r["name"]))
    return rows


def program_summary(figures, reference_per_call=None):
    counted_calls = sum(c["calls"] for c in figures.calls.values())
    work_samples = sum(figures.twin_samples.routines.values())
    parts = accounting.account(figures.run.cpu_seconds, figures.twin.cpu_seconds, work_samples,
                               figures.twin_samples.sample_seconds, counted_calls,
                               reference_per_call)
    return {
        "cpu_seconds": round(figures.run.cpu_seconds, 3),
        "wall_seconds": round(figures.run.wall_seconds, 3),
        "sampled_seconds": _seconds(figures.samples.total, figures.samples),
        "status": figures.run.status,
        "uncounted": {
            "cpu_seconds": round(figures.twin.cpu_seconds, 3),
            "wall_seconds": round(figures.twin.wall_seconds, 3),
            "sampled_seconds": _seconds(figures.twin_samples.total, figures.twin_samples),
            "status": figures.twin.status,
        },
        "counted_calls": counted_calls,
        "accounting": {key: round(parts[key], 9)
                       for key in ("work_seconds", "counting_seconds", "other_seconds")},
        "accounting_error": {key: round(value, 9) for key, value in parts["errors"].items()},
        "accounting_resolved": parts["resolved"],
        "uncounted_work_seconds": round(parts["measured_work_seconds"], 6),
        "counting_seconds_per_call": parts["counting_seconds_per_call"],
        "routines": routine_rows(figures),
    }


def build(programs, measurements, computations, comparisons, notice=None, descriptions=None):
    """The summary.

    programs: name -> ProgramFigures; measurements: "<program>/<call>" ->
    benchmarks.Measurement; computations: the declared computations
    (declarations.Computation); comparisons: the declared comparisons
    (declarations.Comparison); descriptions: program -> what it computes."""
    summaries = {name: program_summary(figures) for name, figures in programs.items()}
    # The counting cost per call is the same runtime's everywhere: where a
    # program counts too few calls to measure it, the best measured one
    # (the most calls) estimates its counting.
    measured = [s for s in summaries.values() if s["counting_seconds_per_call"]]
    if measured:
        reference = max(measured, key=lambda s: s["counted_calls"])["counting_seconds_per_call"]
        for name, figures in programs.items():
            if summaries[name]["counting_seconds_per_call"] is None:
                summaries[name] = program_summary(figures, reference)

    computation_rows = []
    for c in computations:
        if c.program not in programs:
            continue
        found = measurements.get(c.benchmark)
        computation_rows.append({
            "program": c.program, "routine": c.routine, "call": c.call, "per_run": c.per_run,
            "seconds": found.seconds if found else None,
            "cv": round(found.cv, 4) if found else None,
            "repetitions": found.repetitions if found else None,
            "iterations": found.iterations if found else None,
        })

    comparison_rows = []
    for c in comparisons:
        if c.program not in programs:
            continue
        routines = {r["name"]: r for r in summaries[c.program]["routines"]}
        seconds = {row["call"]: row["seconds"] for row in computation_rows
                   if row["program"] == c.program}
        comparison_rows.append(accounting.compare(c.program, c.call, c.against, routines,
                                                  seconds))

    for name, program in summaries.items():
        basis, costs = accounting.routine_costs(
            program["routines"], [c for c in computation_rows if c["program"] == name],
            programs[name].twin_samples.sample_seconds)
        total = sum(seconds for seconds, _ in costs.values())
        program["cost_basis"] = basis
        for routine in program["routines"]:
            seconds, per_call = costs[routine["name"]]
            routine["cost_seconds"] = seconds
            routine["cost_per_call_seconds"] = per_call
            routine["cost_share"] = seconds / total if total else 0.0
        if descriptions and name in descriptions:
            program["description"] = descriptions[name]

    summary = {"programs": summaries, "computations": computation_rows,
               "comparisons": comparison_rows}
    if notice:
        summary["benchmark_notice"] = notice
    return summary
