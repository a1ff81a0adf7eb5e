"""Puts the measured and read figures together into the summary: the one
set of figures that every output of the report is made from (and that
summary.json holds)."""

from dataclasses import dataclass

from . import accounting, intervals
from ..measure import confirm
from .. import versions


@dataclass
class ProgramFigures:
    """Everything measured and read for one program."""
    run: object             # runs.Run of the profiled program
    twin: object            # runs.Run of its uncounted twin
    calls: dict             # routine -> {"calls", "callers"}, from gprof
    samples: object         # gmon.Attribution of the profiled run
    twin_samples: object    # gmon.Attribution of the twin's run
    routines: set           # the program's own routines
    core: int = None        # the core the runs ran on, one after the other
    twin_runs: list = None  # the CPU seconds of each of the twin's runs (the faster is twin)


def _seconds(samples, attribution):
    return round(samples * attribution.sample_seconds, 6)


def _ticks(run, attribution):
    """The sampling ticks of a run: one per sampling period of its CPU time."""
    return round(run.cpu_seconds / attribution.sample_seconds)


def _self_error(attribution, run, name):
    period = attribution.sample_seconds
    own = attribution.routines.get(name, 0)
    shared = attribution.shared.get(name, 0)
    return round(accounting.tick_error(own, _ticks(run, attribution), period,
                                       attribution.total) + shared * period, 6)


def routine_rows(figures):
    """The routine table of one program, most self time first."""
    rows = []
    for name in figures.routines:
        counted = figures.calls.get(name, {"calls": 0, "callers": {}})
        rows.append({
            "name": name,
            "calls": counted["calls"],
            "self_seconds": _seconds(figures.samples.routines.get(name, 0), figures.samples),
            "self_seconds_error": _self_error(figures.samples, figures.run, name),
            "uncounted_self_seconds": _seconds(figures.twin_samples.routines.get(name, 0),
                                               figures.twin_samples),
            "uncounted_self_seconds_error": _self_error(figures.twin_samples, figures.twin, name),
            "callers": dict(counted["callers"]),
        })
    rows.sort(key=lambda r: (-r["uncounted_self_seconds"], -r["self_seconds"], -r["calls"],
                             r["name"]))
    # What each arc carries to its caller: gprof's rule, on the self times
    # above, so that a viewer's inclusive times add up to them.
    carried = accounting.propagated_seconds({r["name"]: r for r in rows})
    for r in rows:
        r["caller_seconds"] = carried.get(r["name"], {})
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
        "core": figures.core,
        "uncounted": {
            "cpu_seconds": round(figures.twin.cpu_seconds, 3),
            "wall_seconds": round(figures.twin.wall_seconds, 3),
            "sampled_seconds": _seconds(figures.twin_samples.total, figures.twin_samples),
            "status": figures.twin.status,
            "cpu_seconds_of_runs": [round(t, 3) for t in figures.twin_runs or []],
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


def cores_rows(survey):
    """summary.json's cores: each surveyed core, its probes' time and
    whether it was used; and the end's survey and the speed change."""
    start, end, change = survey
    at_end = {s.core: s.probe_seconds for s in end}
    rows = [{"core": s.core, "probe_seconds": round(s.probe_seconds, 6),
             "slowdown": round(start.slowdown(s.core), 4), "used": s.core in start.group,
             "change": round(at_end[s.core] / s.probe_seconds - 1, 4)
             if s.core in at_end else None}
            for s in start.speeds]
    return rows, {
        "cores_end": [{"core": s.core, "probe_seconds": round(s.probe_seconds, 6)}
                      for s in end],
        "speed_change": {"change": round(change.change, 4), "spread": round(change.spread, 4),
                         "significant": change.significant},
    }


def confirmation_rows(outcomes):
    """Every measurement made, per unit, and why a unit was measured again."""
    rows, again = {}, []
    for unit, outcome in outcomes.items():
        rows[unit] = [{"core": m.core, "probe_before": round(m.before, 6),
                       "probe_after": round(m.after, 6), "slowed": m.slowed,
                       "at_speed": m.at_speed, "moment": m.moment,
                       "figures": {name: round(value, 9) for name, (value, _) in
                                   m.figures.items()},
                       "kept": outcome.counted(m),
                       "took": round(m.took, 3) if m.took is not None else None}
                      for m in outcome.measurements]
        if outcome.again:
            again.append({"unit": unit, "reasons": list(outcome.again),
                          "confirmed": outcome.confirmed, "at_speed": outcome.at_speed})
    return rows, again


def build(programs, measurements, computations, comparisons, notice=None, descriptions=None,
          survey=None, measured_on=None, spans=None, confirmation=None, machine=None,
          counted=None):
    """The summary.

    programs: name -> ProgramFigures; measurements: "<program>/<call>" ->
    benchmarks.Measurement; computations: the declared computations
    (declarations.Computation); comparisons: the declared comparisons
    (declarations.Comparison); descriptions: program -> what it computes;
    survey: (cores.Survey at the start, [cores.CoreSpeed] at the end,
    cores.SpeedChange); measured_on: "<program>/<call>" -> the core it was
    timed on; spans: "<program>/<call>" -> the interval of its time;
    confirmation: ({unit: confirm.Outcome}, {"<program>/<call>": [(core,
    seconds, at_speed, rounds)] of each measurement, in the order made},
    {"<program>/<call>": whether its two reported measurements agree},
    {"<program>/<call>": whether both were made at speed}); machine:
    cores.MachineSpeed, this run's fastest probe against the fastest the
    machine gave before; counted: "<program>/<call>" -> calls.Counted, the
    computation's own calls as the call counter counted its one call."""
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

    spread = survey[0].group_spread if survey else 0.0
    outcomes, each, confirmed, at_speed = confirmation or ({}, {}, {}, {})
    computation_rows = []
    for c in computations:
        if c.program not in programs:
            continue
        found = measurements.get(c.benchmark)
        low, high = (spans or {}).get(c.benchmark) or (
            intervals.median_interval(found.values) if found and found.values else (None, None))
        made = each.get(c.benchmark, [])
        own = (counted or {}).get(c.benchmark)
        computation_rows.append({
            "program": c.program, "routine": c.routine, "call": c.call, "per_run": c.per_run,
            # Its own calls, of its routine's recursion and of the others it
            # enters, whatever else a run of the program calls them for.
            "calls": own.calls if own else None,
            "helper_calls": dict(own.helpers) if own else {},
            "seconds": found.seconds if found else None,
            "seconds_low": low, "seconds_high": high,
            # Every measurement, in the order made: the same order for each
            # computation of the program, whose rounds timed them together.
            "measurements": [{"core": core, "seconds": seconds, "at_speed": at_speed,
                              "rounds": list(rounds)}
                             for core, seconds, at_speed, rounds in made],
            "confirmed": confirmed.get(c.benchmark),
            "at_speed": at_speed.get(c.benchmark),
            "cv": round(found.cv, 4) if found else None,
            "repetitions": found.repetitions if found else None,
            "iterations": found.iterations if found else None,
            "repetition_seconds": list(found.values) if found else None,
            # What its restore alone took, timed beside it and taken off
            # (null where nothing is restored before each call).
            "restore_seconds": found.overhead if found and found.overhead else None,
            "core": (measured_on or {}).get(c.benchmark),
        })

    for row in computation_rows:
        program = summaries[row["program"]]
        row.update(accounting.twin_agreement(
            row, {r["name"]: r for r in program["routines"]},
            programs[row["program"]].twin_samples.sample_seconds, spread))

    comparison_rows = []
    for c in comparisons:
        if c.program not in programs:
            continue
        rows = {row["call"]: row for row in computation_rows if row["program"] == c.program}
        comparison_rows.append(accounting.compare(c.program, c.call, c.against, rows))

    for name, program in summaries.items():
        # Routines that call one another: one recursion, whose computations
        # count the activations of all its members.
        by_name = {r["name"]: r for r in program["routines"]}
        program["cycles"] = [
            {"members": members,
             "computations": {c["call"]: c["calls"] for c in computation_rows
                              if c["program"] == name and c["routine"] in members}}
            for members in accounting.cycles(by_name)]
        basis, costs, inside = accounting.routine_costs(
            program["routines"], [c for c in computation_rows if c["program"] == name],
            programs[name].twin_samples.sample_seconds)
        total = sum(seconds for seconds, _ in costs.values())
        program["cost_basis"] = basis
        program["resolution_seconds"] = programs[name].twin_samples.sample_seconds
        for routine in program["routines"]:
            seconds, per_call = costs[routine["name"]]
            routine["cost_seconds"] = seconds
            routine["cost_per_call_seconds"] = per_call
            # A routine whose time is held in a computation of another's
            # (a member of its recursion, or a helper it calls) has none of
            # its own that anything measured.
            routine["cost_inside"] = inside.get(routine["name"])
            # A routine that ran and got no sample (or no measured
            # computation of its own) did work the samples cannot see: its
            # share is not known from them, and never 0.
            below = bool(routine["calls"]) and not seconds and not routine["cost_inside"]
            routine["cost_below_resolution"] = below
            routine["cost_share"] = (None if below or routine["cost_inside"] else
                                     (seconds / total if total else 0.0))
        if descriptions and name in descriptions:
            program["description"] = descriptions[name]
        outcome = outcomes.get(f"{name}/runs")
        if outcome:
            program["confirmed"] = outcome.confirmed

    summary = {"programs": summaries, "computations": computation_rows,
               "comparisons": comparison_rows}
    if outcomes:
        summary["measurements"], summary["measured_again"] = confirmation_rows(outcomes)
    if survey:
        summary["cores"], end = cores_rows(survey)
        summary.update(end)
    if machine:
        summary["machine_speed"] = machine_row(machine)
    if notice:
        summary["benchmark_notice"] = notice
    return summary


def machine_row(machine):
    record = machine.record
    return {"probe_seconds": round(machine.probe_seconds, 6),
            "fastest_recorded": round(record.probe_seconds, 6) if record else None,
            "recorded_at": record.when if record else None,
            "slower_by": round(machine.slower_by, 4),
            # As a measurement is slower than its core's speed.
            "slow": machine.slower_by > confirm.SLOWED}


def add_instruction_ratios(report, counted):
    """Each comparison's instruction ratio beside its time ratio, from the
    instructions job's results (None where it has not counted them)."""
    ratios = {(c["program"], c["call"], c["against_call"]): c.get("instruction_ratio")
              for c in (counted or {}).get("comparisons", [])
              if versions.same(c["program"], report, counted)}
    for row in report["comparisons"]:
        row["instruction_ratio"] = ratios.get((row["program"], row["call"], row["against_call"]))
