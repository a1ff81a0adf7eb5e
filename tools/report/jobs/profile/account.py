"""The main job's figures: where each profiled run's CPU time went, and
what the compared computations cost, put together into the summary
(summary.json) from what was measured and read. Arithmetic on figures
already measured, nothing run and nothing formatted."""

import math
from dataclasses import dataclass

from report.core import versions
from report.jobs.profile.figures import (Comparison, Computation, CoreEnd, CoreRow, Cycle,
                                         LibraryCall, MachineSpeed, Parts, Program, Resolved,
                                         Routine, RoundsMeasured, SpeedChange, Summary,
                                         TwinRun)
from report.jobs.shared.confirmations import confirmation_rows
from report.measure import confirm
from report.stats import intervals, sampling
from report.stats.sampling import cpu_difference_error, MIN_SAMPLES, sample_error, tick_error
from report.tools import callgraph
from report.tools.callgraph import cycle_of


# The two builds place the same code at different addresses, which alone
# can change a loop's speed by a fifth. The difference is taken as the
# counting's only when it also exceeds this share of the work, so that a
# program with a handful of calls is never given a cost per call.
LAYOUT_SHARE = 0.5


def account(cpu, twin_cpu, work_samples, sample_seconds, calls, reference_per_call=None):
    """The accounting of one program.

    cpu, twin_cpu: CPU seconds of the profiled run and of its twin;
    work_samples: the twin's samples in the program's routines;
    calls: the calls the profiled run counted; reference_per_call: the
    counting cost per call measured in another program of the same build,
    used for a program whose calls are too few to measure it.

    Returns a dict: work/counting/other seconds, their errors, which parts
    are resolved, and the counting cost per call (None when not measured
    here)."""
    work = work_samples * sample_seconds
    work_error = tick_error(work_samples, round(twin_cpu / sample_seconds), sample_seconds)
    difference = cpu - twin_cpu
    difference_error = cpu_difference_error(cpu, twin_cpu)
    counting_measured = (calls > 0 and difference > 2 * difference_error
                         and difference >= MIN_SAMPLES * sample_seconds
                         and difference > LAYOUT_SHARE * work)

    if counting_measured:
        per_call = difference / calls
        counting = difference
        counting_error = difference_error
    else:
        # At the cost per call borrowed, within the run's CPU time (the
        # work is cut below where it leaves less); not within the two runs'
        # difference, which is then their noise: a run of a millisecond
        # with 40,018 calls was given 12 to 28 µs of counting from one run
        # to the next, for about 200.
        per_call = None
        counting = min(calls * (reference_per_call or 0.0), cpu)
        counting_error = difference_error

    measured_work = work
    other = cpu - work - counting
    if other < 0:
        # The twin's work exceeds what is left of the profiled run: the two
        # runs' spread. The work is cut to what is left, within its error.
        work = max(0.0, cpu - counting)
        other = 0.0     # not cpu - work - counting, which rounds to a hair below
    other_samples = other / sample_seconds
    other_error = sample_error(other_samples, sample_seconds)
    if not counting_measured:
        other_error = math.hypot(other_error, difference_error)

    def resolved(value, error):
        return value >= MIN_SAMPLES * sample_seconds and value > error

    return {
        "work_seconds": work,
        "measured_work_seconds": measured_work,
        "counting_seconds": counting,
        "other_seconds": other,
        "errors": {"work_seconds": work_error, "counting_seconds": counting_error,
                   "other_seconds": other_error},
        "resolved": {"work": resolved(work, work_error), "counting": counting_measured,
                     "other": resolved(other, other_error)},
        "counting_seconds_per_call": per_call,
    }


def routine_of(call):
    """"sort(a, count)" -> "sort"."""
    return call.split("(", 1)[0]


def compare(program, call, against, computations):
    """One comparison of two computations of a program: their calls (each
    computation's own, as the call counter counted its one call) and their
    times, and the ratios of both.

    Where both were timed together, round by round, in every measurement
    (their rows' measurements, in the same order), the time's ratio is
    taken side by side: the median of every round's ratio, each round
    having timed both on one core one right after the other, and its
    interval spans every measurement's interval of its own (see
    intervals.side_by_side). Each time is confirmed on its own and may
    come from another measurement than the other, so the ratio of the two
    times shown would also hold how one core or moment differed from
    another. Where there are no such rounds, the ratio is that of the two
    times, and its interval spans every ratio that their own intervals
    give, from the smallest time against the largest to the largest
    against the smallest.

    computations: call -> the computation's row of the summary
    (figures.Computation)."""
    row, against_row = computations.get(call), computations.get(against)
    # The routine each calls, as its declaration names it (an overload
    # with its parameter list).
    routine = row.routine if row else routine_of(call)
    other = against_row.routine if against_row else routine_of(against)
    calls = row.calls if row else None
    against_calls = against_row.calls if against_row else None
    time = row.seconds if row else None
    against_time = against_row.seconds if against_row else None
    ratio = time / against_time if time and against_time else None
    low = high = None
    together = side_by_side(row, against_row) if row and against_row else None
    if together:
        ratio, low, high = together
    elif ratio and all(r.seconds_low and r.seconds_high for r in (row, against_row)):
        low = row.seconds_low / against_row.seconds_high
        high = row.seconds_high / against_row.seconds_low
    confirmed = [r.confirmed for r in (row, against_row) if r]
    return Comparison(
        program=program, routine=routine, against=other, call=call, against_call=against,
        calls=calls, against_calls=against_calls,
        # The calls each computation makes of the program's other routines.
        helper_calls=dict(row.helper_calls if row else {}),
        against_helper_calls=dict(against_row.helper_calls if against_row else {}),
        seconds=time, against_seconds=against_time,
        calls_ratio=calls / against_calls if calls and against_calls else None,
        time_ratio=ratio, time_ratio_low=low, time_ratio_high=high,
        # How the ratio was taken: the rounds that timed both together, or
        # None where it is the ratio of the two times.
        time_ratio_rounds=(sum(min(len(m.rounds), len(a.rounds)) for m, a in
                               zip(row.measurements, against_row.measurements))
                           if together else None),
        # Whether both times were confirmed (null where neither says).
        confirmed=(None if all(c is None for c in confirmed)
                   else all(c is not False for c in confirmed)))


def side_by_side(row, against_row):
    """(ratio, low, high) of two computations' rounds, measurement by
    measurement, or None where their rows do not hold as many of each."""
    return intervals.side_by_side([m.rounds for m in row.measurements],
                                  [m.rounds for m in against_row.measurements])


# The twin's samples measure a computation only when they are this many at
# least: below, their error is a good part of the figure.
MIN_AGREEMENT_SAMPLES = 10

# Two figures this far apart never agree.
NEVER_AGREE = 0.25


def twin_agreement(computation, routines, sample_seconds, allowance):
    """Whether the uncounted twin's samples and the benchmark, which both
    measure the computation, agree within their errors.

    The twin's samples measure it where its routine calls no other routine
    of the program (its own recursion aside), is entered from outside only
    for the computations a run makes, and holds enough samples: its own
    time in the twin's run, over the computations a run makes. The two
    agree when they differ by less than twice their combined relative error
    plus the allowance (how much the cores they ran on may differ).

    Returns the fields of the computation's row: uncounted_seconds and its
    error (None where the samples do not measure it), and agrees (None
    where there is nothing to check)."""
    unmeasured = {"uncounted_seconds": None, "uncounted_seconds_error": None, "agrees": None}
    routine = routines.get(computation.routine)
    seconds = computation.seconds
    if not routine or not seconds or computation.seconds_low is None:
        return unmeasured
    name = routine.name
    calls_others = any(name in r.callers for r in routines.values() if r.name != name)
    from_outside = sum(n for caller, n in routine.callers.items() if caller != name)
    sampled = routine.uncounted_self_seconds
    if (calls_others or from_outside != computation.per_run
            or sampled < MIN_AGREEMENT_SAMPLES * sample_seconds):
        return unmeasured
    per_run = computation.per_run
    twin, twin_error = sampled / per_run, routine.uncounted_self_seconds_error / per_run
    spread = max(seconds - computation.seconds_low, computation.seconds_high - seconds)
    relative = math.hypot(twin_error / twin, spread / seconds)
    # Never agreeing where the two are a quarter apart, whatever the errors.
    agrees = abs(math.log(twin / seconds)) <= math.log1p(min(2 * relative + allowance,
                                                              NEVER_AGREE))
    return {"uncounted_seconds": round(twin, 6), "uncounted_seconds_error": round(twin_error, 6),
            "agrees": agrees}


# A program's routines are shaded by their share of its real cost: each
# routine's own time in the uncounted run. Where that run is too short to
# sample (fewer samples than this in the routines), the measured
# computations stand in: the routine of each computation costs that
# computation's time (its callees' included) as often as a run makes it.
MIN_COST_SAMPLES = 10


def routine_costs(routines, computations, sample_seconds):
    """(basis, {routine: (seconds, seconds per call)}, {routine: [the calls
    whose times hold its cost]}): what a run of the program cost in each
    routine and per call of it, and whether that is its own time in the
    uncounted run ("uncounted") or the measured computations
    ("computations").

    On the computations, a routine's time per call is its computation's
    time over that computation's own calls of it (counted by the call
    counter), its callees' included. Nothing measures how a computation's
    time divides among the routines of a recursion through several of them,
    or between a routine and the helpers it calls: their time stands with
    the computation's routine, and each of the others is named as held in
    that computation's time, with no time of its own."""
    sampled = sum(r.uncounted_self_seconds for r in routines)
    if sampled >= MIN_COST_SAMPLES * sample_seconds or not computations:
        return "uncounted", {
            r.name: (r.uncounted_self_seconds,
                     r.uncounted_self_seconds / r.calls
                     if r.calls and r.uncounted_self_seconds else None)
            for r in routines}, {}
    costs = {r.name: (0.0, None) for r in routines}
    callers = {r.name: r.callers for r in routines}
    inside = {}
    for c in computations:
        if c.routine not in callers or not c.seconds:
            continue
        members = [m for m in cycle_of(c.routine, callers) if m in callers]
        per_call = c.seconds / c.calls if c.calls and len(members) == 1 else None
        seconds, known = costs[c.routine]
        costs[c.routine] = (seconds + c.seconds * c.per_run, known or per_call)
        for other in [*members, *c.helper_calls]:
            if other != c.routine and other in callers:
                inside.setdefault(other, []).append(c.call)
    # A routine that a computation of its own measures is not held in
    # another's.
    return "computations", costs, {name: calls for name, calls in inside.items()
                                   if not costs[name][0]}


def instruction_shares(profile, counted):
    """{program: {routine: share}} of the routines the main job could not
    give a share of its own: for one below resolution
    (cost_below_resolution), its exact share of the instructions the
    program's own routines executed in the uncounted twin's run; for one
    whose time is held in another's computation (cost_inside), its share of
    that computation's instructions, its own alone. From the instructions
    job's counts (counted); {} without them."""
    shares = {}
    if not profile or not counted:
        return shares
    computations = {(c.program, c.call): c for c in counted.computations}
    for name, program in profile.programs.items():
        if not versions.same(name, profile, counted):
            continue
        rows = counted.routines.get(name) or []
        total = sum(r.self_instructions or 0 for r in rows)
        own = {r.name: r.self_instructions or 0 for r in rows}
        found = {}
        for r in program.routines:
            # Its share of the first computation whose time holds it.
            inside = computations.get((name, (r.cost_inside or [None])[0]))
            if inside and inside.instructions:
                mine = inside.routine_instructions.get(r.name)
                if mine:
                    found[r.name] = mine / inside.instructions
            elif r.cost_below_resolution and total and own.get(r.name):
                found[r.name] = own[r.name] / total
        if found:
            shares[name] = found
    return shares


def propagated_seconds(routines):
    """{callee: {caller: seconds}}: the time each call arc carries to its
    caller, by gprof's rule applied to the routines' sampled self times: a
    routine's time (its own and what its callees carry to it) is shared by
    its callers outside its cycle as their calls are; the arcs inside a
    cycle of routines that call one another carry none, the cycle's time
    going to its callers from outside as one. routines: {name: Routine}."""
    callers = {name: r.callers for name, r in routines.items()}
    group = {name: tuple(cycle_of(name, callers)) for name in routines}
    members = {}
    for name, cycle in group.items():
        members.setdefault(cycle, []).append(name)
    totals = {}

    def total(cycle, visiting=()):
        if cycle in totals:
            return totals[cycle]
        seconds = sum(routines[m].self_seconds or 0.0 for m in members[cycle])
        for callee, routine in routines.items():
            if group[callee] == cycle or group[callee] in visiting:
                continue
            for caller in routine.callers:
                if group.get(caller) == cycle:
                    seconds += share(callee, caller, visiting + (cycle,))
        totals[cycle] = seconds
        return seconds

    def share(callee, caller, visiting=()):
        cycle = group[callee]
        into = {c: n for m in members[cycle] for c, n in routines[m].callers.items()
                if group.get(c) != cycle}
        outside = sum(into.values())
        calls = sum(n for m in members[cycle] for c, n in routines[m].callers.items()
                    if c == caller and callee == m)
        if not outside or group.get(caller) == cycle:
            return 0.0
        return total(cycle, visiting) * calls / outside

    return {callee: {caller: round(share(callee, caller), 6) for caller in routine.callers}
            for callee, routine in routines.items()}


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
    library: dict = None    # the libraries' routines it calls, as calls (gprof.library_calls)


def _seconds(samples, attribution):
    return round(samples * attribution.sample_seconds, 6)


def _ticks(run, attribution):
    """The sampling ticks of a run: one per sampling period of its CPU time."""
    return round(run.cpu_seconds / attribution.sample_seconds)


def _self_error(attribution, run, name):
    period = attribution.sample_seconds
    own = attribution.routines.get(name, 0)
    shared = attribution.shared.get(name, 0)
    return round(sampling.tick_error(own, _ticks(run, attribution), period,
                                       attribution.total) + shared * period, 6)


def routine_rows(figures):
    """The routine table of one program (Routine), most self time first."""
    rows = []
    for name in figures.routines:
        counted = figures.calls.get(name, {"calls": 0, "callers": {}})
        rows.append(Routine(
            name=name, calls=counted["calls"],
            self_seconds=_seconds(figures.samples.routines.get(name, 0), figures.samples),
            self_seconds_error=_self_error(figures.samples, figures.run, name),
            uncounted_self_seconds=_seconds(figures.twin_samples.routines.get(name, 0),
                                            figures.twin_samples),
            uncounted_self_seconds_error=_self_error(figures.twin_samples, figures.twin, name),
            callers=dict(counted["callers"])))
    rows.sort(key=lambda r: (-r.uncounted_self_seconds, -r.self_seconds, -r.calls, r.name))
    # What each arc carries to its caller: gprof's rule, on the self times
    # above, so that a viewer's inclusive times add up to them.
    carried = propagated_seconds({r.name: r for r in rows})
    for r in rows:
        r.caller_seconds = carried.get(r.name, {})
    return rows


def program_summary(figures, reference_per_call=None):
    """One program's figures (Program)."""
    counted_calls = sum(c["calls"] for c in figures.calls.values())
    work_samples = sum(figures.twin_samples.routines.values())
    parts = account(figures.run.cpu_seconds, figures.twin.cpu_seconds, work_samples,
                    figures.twin_samples.sample_seconds, counted_calls, reference_per_call)
    return Program(
        cpu_seconds=round(figures.run.cpu_seconds, 3),
        wall_seconds=round(figures.run.wall_seconds, 3),
        sampled_seconds=_seconds(figures.samples.total, figures.samples),
        status=figures.run.status, core=figures.core,
        uncounted=TwinRun(
            cpu_seconds=round(figures.twin.cpu_seconds, 3),
            wall_seconds=round(figures.twin.wall_seconds, 3),
            sampled_seconds=_seconds(figures.twin_samples.total, figures.twin_samples),
            status=figures.twin.status,
            cpu_seconds_of_runs=[round(t, 3) for t in figures.twin_runs or []]),
        counted_calls=counted_calls,
        accounting=Parts(**{key: round(parts[key], 9)
                            for key in ("work_seconds", "counting_seconds", "other_seconds")}),
        accounting_error=Parts(**{key: round(value, 9)
                                  for key, value in parts["errors"].items()}),
        accounting_resolved=Resolved(**parts["resolved"]),
        uncounted_work_seconds=round(parts["measured_work_seconds"], 6),
        counting_seconds_per_call=parts["counting_seconds_per_call"],
        routines=routine_rows(figures),
        library=sorted((LibraryCall(name, c["calls"], c["callers"])
                        for name, c in (figures.library or {}).items()),
                       key=lambda r: (-r.calls, r.name)))


def cores_rows(survey):
    """The summary's cores (CoreRow): each surveyed core, its probes' time
    and whether it was used; and the end's survey (CoreEnd) and the speed
    change (SpeedChange)."""
    start, end, change = survey
    at_end = {s.core: s.probe_seconds for s in end}
    rows = [CoreRow(core=s.core, probe_seconds=round(s.probe_seconds, 6),
                    slowdown=round(start.slowdown(s.core), 4), used=s.core in start.group,
                    change=round(at_end[s.core] / s.probe_seconds - 1, 4)
                    if s.core in at_end else None)
            for s in start.speeds]
    return (rows, [CoreEnd(s.core, round(s.probe_seconds, 6)) for s in end],
            SpeedChange(round(change.change, 4), round(change.spread, 4), change.significant))


def build(programs, measurements, computations, comparisons, notice=None, descriptions=None,
          survey=None, measured_on=None, spans=None, confirmation=None, machine=None,
          counted=None):
    """The summary (figures.Summary).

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
    measured = [s for s in summaries.values() if s.counting_seconds_per_call]
    if measured:
        reference = max(measured, key=lambda s: s.counted_calls).counting_seconds_per_call
        for name, figures in programs.items():
            if summaries[name].counting_seconds_per_call is None:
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
        computation_rows.append(Computation(
            program=c.program, routine=c.routine, call=c.call, per_run=c.per_run,
            # Its own calls, of its routine's recursion and of the others it
            # enters, whatever else a run of the program calls them for.
            calls=own.calls if own else None,
            helper_calls=dict(own.helpers) if own else {},
            seconds=found.seconds if found else None,
            seconds_low=low, seconds_high=high,
            # Every measurement, in the order made: the same order for each
            # computation of the program, whose rounds timed them together.
            measurements=[RoundsMeasured(core, seconds, speed, list(rounds))
                          for core, seconds, speed, rounds in made],
            confirmed=confirmed.get(c.benchmark), at_speed=at_speed.get(c.benchmark),
            cv=round(found.cv, 4) if found else None,
            repetitions=found.repetitions if found else None,
            iterations=found.iterations if found else None,
            repetition_seconds=list(found.values) if found else None,
            # What its restore alone took, timed beside it and taken off
            # (null where nothing is restored before each call).
            restore_seconds=found.overhead if found and found.overhead else None,
            core=(measured_on or {}).get(c.benchmark)))

    for row in computation_rows:
        program = summaries[row.program]
        agreement = twin_agreement(row, {r.name: r for r in program.routines},
                                   programs[row.program].twin_samples.sample_seconds, spread)
        row.uncounted_seconds = agreement["uncounted_seconds"]
        row.uncounted_seconds_error = agreement["uncounted_seconds_error"]
        row.agrees = agreement["agrees"]

    comparison_rows = []
    for c in comparisons:
        if c.program not in programs:
            continue
        rows = {row.call: row for row in computation_rows if row.program == c.program}
        comparison_rows.append(compare(c.program, c.call, c.against, rows))

    for name, program in summaries.items():
        # Routines that call one another: one recursion, whose computations
        # count the activations of all its members.
        program.cycles = [
            Cycle(members, {c.call: c.calls for c in computation_rows
                            if c.program == name and c.routine in members})
            for members in callgraph.cycles({r.name: r.callers for r in program.routines})]
        basis, costs, inside = routine_costs(
            program.routines, [c for c in computation_rows if c.program == name],
            programs[name].twin_samples.sample_seconds)
        total = sum(seconds for seconds, _ in costs.values())
        program.cost_basis = basis
        program.resolution_seconds = programs[name].twin_samples.sample_seconds
        for routine in program.routines:
            seconds, per_call = costs[routine.name]
            routine.cost_seconds = seconds
            routine.cost_per_call_seconds = per_call
            # A routine whose time is held in a computation of another's
            # (a member of its recursion, or a helper it calls) has none of
            # its own that anything measured.
            routine.cost_inside = inside.get(routine.name)
            # A routine that ran and got no sample (or no measured
            # computation of its own) did work the samples cannot see: its
            # share is not known from them, and never 0.
            below = bool(routine.calls) and not seconds and not routine.cost_inside
            routine.cost_below_resolution = below
            routine.cost_share = (None if below or routine.cost_inside else
                                  (seconds / total if total else 0.0))
        if descriptions and name in descriptions:
            program.description = descriptions[name]
        outcome = outcomes.get(f"{name}/runs")
        if outcome:
            program.confirmed = outcome.confirmed

    summary = Summary(programs=summaries, computations=computation_rows,
                      comparisons=comparison_rows)
    if outcomes:
        summary.measurements, summary.measured_again = confirmation_rows(outcomes)
    if survey:
        summary.cores, summary.cores_end, summary.speed_change = cores_rows(survey)
    if machine:
        summary.machine_speed = machine_row(machine)
    if notice:
        summary.benchmark_notice = notice
    return summary


def machine_row(machine):
    """This run's probe against the machine's fastest (MachineSpeed)."""
    record = machine.record
    return MachineSpeed(probe_seconds=round(machine.probe_seconds, 6),
                        fastest_recorded=round(record.probe_seconds, 6) if record else None,
                        recorded_at=record.when if record else None,
                        slower_by=round(machine.slower_by, 4),
                        # As a measurement is slower than its core's speed.
                        slow=machine.slower_by > confirm.SLOWED)


def add_instruction_ratios(report, counted):
    """Each comparison's instruction ratio beside its time ratio, from the
    instructions job's results (its Summary; None where it has not counted
    them), of the same version of each program."""
    ratios = {(c.program, c.call, c.against_call): c.instruction_ratio
              for c in (counted.comparisons if counted else [])
              if versions.same(c.program, report, counted)}
    for row in report.comparisons:
        row.instruction_ratio = ratios.get((row.program, row.call, row.against_call))
    # Where the instructions job found a computation's calls not alike, its
    # time is of calls that differ: said beside it.
    made = {(c.program, c.call): c for c in (counted.computations if counted else [])
            if versions.same(c.program, report, counted)}
    for row in report.computations:
        found = made.get((row.program, row.call))
        row.made_twice = found.made_twice if found and found.calls_alike is False else None
