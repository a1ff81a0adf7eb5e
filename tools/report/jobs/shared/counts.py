"""The instructions job's accounting: arithmetic on counts already made,
nothing run and nothing formatted.

- Routines: each routine's own and inclusive instructions and its calls,
  from callgrind's run of the program's uncounted twin; the calls held
  against gprof's count of the profiled program's run.
- Lines: each line of the program's source with the instructions that
  callgrind gave it and how often it ran (gcov's line counts).
- Computations: each declared computation's instructions, made once by the
  driver (cachegrind, its input built in a run of its own that is taken
  off), at -O0 and -O2, with its calls and, where other jobs measured it,
  its time per instruction.
- Sweeps: each routine's instructions at every affordable size, the class
  that fits them, a prediction checked at the largest size counted and
  the cost at a size the declaration names.
- Counting: the instructions of the profiler's counting per counted call,
  the profiled run's less its twin's.
"""

import math

from report.core import versions
from report.jobs.shared.figures import (CountedComparison, CountedComputation, CountFit, Counting,
                                        CountSweep, LineCount, LineSum, LineTotals, ModelFit,
                                        Named, Point, Prediction, RoutineCount, Simulated,
                                        StackFit, StackPoint, SweepStack, Unattributed)
from report.measure import counting
from report.stats import fit
from report.tools.callgraph import cycles
from report.tools.valgrind import routine_name


# Two counts of one computation agree when they differ by less than this
# share: the same code, counted by two tools in two processes, differs
# only by what the dynamic linker does on a first call.
AGREEMENT = 1e-4


# ---------------------------------------------------------------------------
# Routines and lines.

def _by_routine(profile, routines):
    """{routine: [callgrind's function names]} of the program's routines."""
    found = {}
    for function in profile.functions:
        name = routine_name(function)
        if name in routines:
            found.setdefault(name, []).append(function)
    return found


def routine_rows(profile, routines, gprof_calls):
    """The routine table from the twin's callgrind profile (RoutineCount),
    most own instructions first, and the differences between callgrind's
    calls and gprof's (["<routine>: ..."]). A routine that callgrind never
    saw run is named in the rows with its counts None, never 0."""
    functions = _by_routine(profile, routines)
    own = {f for names in functions.values() for f in names}
    rows, differences = [], []
    for name in sorted(routines):
        names = functions.get(name, [])
        gprof = gprof_calls.get(name, {"calls": 0, "callers": {}})
        if not names or not any(profile.functions[f] for f in names):
            rows.append(RoutineCount(name=name, gprof_calls=gprof["calls"], seen=False))
            if gprof["calls"]:
                differences.append(f"{name}: gprof counts {gprof['calls']:,} calls, callgrind "
                                   "saw it never run")
            continue
        calls = profile.calls_into(*names)
        from_program = sum(a.calls for (caller, callee), a in profile.arcs.items()
                           if callee in names and caller in own)
        gprof_from_program = sum(gprof["callers"].values())
        if from_program != gprof_from_program:
            differences.append(f"{name}: called {from_program:,} times from the program's "
                               f"routines by callgrind's count, {gprof_from_program:,} by gprof's")
        rows.append(RoutineCount(name=name, calls=calls,
                                 self_instructions=sum(profile.functions[f] for f in names),
                                 inclusive_instructions=profile.inclusive(*names),
                                 gprof_calls=gprof["calls"], seen=True,
                                 callers=_callers(profile, names)))
    # Routines that call one another are one recursion: each member's
    # inclusive count is what was executed from the entries into the
    # cycle, never the sum over its members' nested calls of one another.
    for members in cycles({r.name: r.callers or {} for r in rows if r.seen}):
        names = [f for member in members for f in functions.get(member, [])]
        inclusive = profile.inclusive(*names)
        for r in rows:
            if r.name in members:
                r.inclusive_instructions = inclusive
                r.cycle = members
    rows.sort(key=lambda r: (-(r.self_instructions or -1), r.name))
    return rows, differences


def _callers(profile, names):
    callers = {}
    for (caller, callee), arc in profile.arcs.items():
        if callee in names:
            key = routine_name(caller)
            callers[key] = callers.get(key, 0) + arc.calls
    return dict(sorted(callers.items()))


def line_rows(profile, routines, source_path, source_text, executions):
    """Every line of the program's source (LineCount): the routine whose
    code it holds, how often it ran (executions: {line: count} from gcov,
    None without a coverage build) and the instructions callgrind gave it.
    A line that holds code of several routines has a row for each. Also
    returns what could not be given to a line of the source
    (Unattributed)."""
    functions = _by_routine(profile, routines)
    owner = {f: name for name, names in functions.items() for f in names}
    per_line = {}
    unattributed = {}
    for (function, file, line), cost in profile.lines.items():
        routine = owner.get(function)
        if routine is None or not cost:
            continue
        if file and counting.same_file(file, source_path) and line > 0:
            key = (line, routine)
            per_line[key] = per_line.get(key, 0) + cost
        else:
            why = ("no debug information" if not file or file == "???" or line <= 0
                   else f"code from {file}")
            key = (routine, why)
            unattributed[key] = unattributed.get(key, 0) + cost
    rows = []
    text_lines = source_text.splitlines()
    for number, text in enumerate(text_lines, start=1):
        counted = executions.get(number) if executions is not None else None
        owners = sorted(routine for (line, routine) in per_line if line == number)
        for routine in owners or [None]:
            rows.append(LineCount(file=source_path, line=number, routine=routine, source=text,
                                  executions=counted,
                                  instructions=per_line.get((number, routine))))
    return rows, [Unattributed(r, cost, why) for (r, why), cost in sorted(unattributed.items())]


def lines_match_self(rows, line_table, unattributed):
    """{routine: LineSum}: the instructions its source lines hold, plus
    what could not be given a line, against its own, for the check that
    the two agree."""
    sums = {}
    for row in line_table:
        if row.routine and row.instructions:
            sums[row.routine] = sums.get(row.routine, 0) + row.instructions
    for item in unattributed:
        sums[item.routine] = sums.get(item.routine, 0) + item.instructions
    return {r.name: LineSum(sums.get(r.name, 0), r.self_instructions) for r in rows if r.seen}


def computation_line_rows(routine, counts, executions, whole_run_lines):
    """The routine's lines in one computation (LineCount): every line that
    holds its code, in the run or in the computation, with the instructions
    and executions of that computation alone (0 where the computation does
    not run it). counts: the computation's computation_counts; executions:
    {line: executions} of the computation alone, of every line gcov counts
    (None without a coverage build; a line it does not count has none);
    whole_run_lines: the program's line rows of the whole run, for the
    lines' text and their owners."""
    numbers = {row.line for row in whole_run_lines if row.routine == routine}
    numbers |= {line for line, name in counts["lines"] if name == routine}
    text = {row.line: (row.file, row.source) for row in whole_run_lines}
    rows = []
    simulated = counts.get("line_events") or {}
    for number in sorted(numbers):
        file, source = text.get(number, ("", ""))
        events = simulated.get((number, routine)) if simulated else None
        rows.append(LineCount(file=file, line=number, routine=routine, source=source,
                              executions=(executions.get(number) if executions is not None
                                          else None),
                              instructions=counts["lines"].get((number, routine), 0),
                              branch_misses=(events or {}).get("Bcm", 0) if simulated else None,
                              data_misses=((events or {}).get("D1mr", 0)
                                           + (events or {}).get("D1mw", 0))
                              if simulated else None))
    return rows


def line_totals(routine, counts):
    """What the routine's lines hold of one computation of it (LineTotals):
    the instructions on its source lines, its own on no line of the source,
    those of every routine it called, and the computation's: the three add
    up to the last."""
    on_lines = sum(n for (_, name), n in counts["lines"].items() if name == routine)
    off = counts["off_source"].get(routine, 0)
    return LineTotals(lines=on_lines, off_source=off,
                      callees=counts["instructions"] - on_lines - off,
                      total=counts["instructions"])


def computation_rows(computations, counted, twin_rows, twin_profile, routines, own_calls=None):
    """The computations' rows (CountedComputation): instructions at -O0 and
    -O2 (counted: {call: {level: computation_counts or None}}), the calls
    one computation makes, as the call counter counted its one call
    (own_calls: {call: (calls, {helper: calls})}), each routine's own
    instructions in it, and what the twin's own run executed per
    computation, where its routine is entered from elsewhere only for the
    computations a run makes."""
    by_name = {r.name: r for r in twin_rows}
    functions = _by_routine(twin_profile, routines)
    rows = []
    for c in computations:
        made = counted.get(c.call, {})
        routine = by_name.get(c.routine)
        twin_instructions = None
        if routine and routine.seen:
            names = functions.get(c.routine, [])
            from_outside = sum(a.calls for (caller, callee), a in twin_profile.arcs.items()
                               if callee in names and routine_name(caller) != c.routine)
            if from_outside == c.per_run and c.per_run:
                twin_instructions = routine.inclusive_instructions / c.per_run
        o0, o2 = made.get("O0") or {}, made.get("O2") or {}
        calls, helpers = (own_calls or {}).get(c.call, (None, {}))
        instructions = o0.get("instructions")
        twice = o0.get("calls")
        rows.append(CountedComputation(
            program=c.program, routine=c.routine, call=c.call, per_run=c.per_run,
            calls=calls, helper_calls=dict(helpers or {}),
            instructions=instructions, instructions_O2=o2.get("instructions"),
            # Each of the program's routines' own instructions in this
            # computation alone.
            routine_instructions=dict(o0.get("routines") or {}),
            twin_instructions=twin_instructions,
            agrees_with_twin=(abs(twin_instructions - instructions)
                              <= AGREEMENT * instructions
                              if twin_instructions is not None and instructions else None),
            simulated=Simulated.of_events(o0.get("events")),
            simulated_O2=Simulated.of_events(o2.get("events")),
            made_twice=list(twice) if twice else None,
            calls_alike=twice[0] == twice[1] if twice else None,
            other_versions=[]))
    return rows


def sweep_row(sweep, points, time_per_instruction=None):
    """The sweep's row (CountSweep): points [{n, calls?, instructions}],
    the class that fits all of them best (count = c g(n) + d, relative
    least squares), the prediction of the largest size from the others, and
    the cost at the size the declaration names. time_per_instruction:
    (seconds per instruction, where that came from), or None."""
    points = sorted(points, key=lambda p: p["n"])
    sizes = [p["n"] for p in points]
    counts = [p["instructions"] for p in points]
    row = CountSweep(program=sweep.program, routine=sweep.routine, input=sweep.input,
                     family=sweep.family, expected=sweep.expected,
                     points=[Point(n=p["n"], instructions=p["instructions"],
                                   calls=p.get("calls"),
                                   simulated=Simulated.of_events(p.get("events")))
                             for p in points])
    if len(points) < 3:
        row.why = "fewer than three sizes affordable to count"
        return row
    try:
        best, fits = fit.best_count_fit(sizes, counts)
    except fit.NoFit as why:
        # Named, and the job goes on with the other sweeps.
        row.why = (f"{sweep.program}: {sweep.routine} ({sweep.input}) at sizes "
                   f"{', '.join(map(str, sizes))} cannot be fitted: {why}")
        return row
    row.class_ = best
    # Exact counts that even the best class leaves an error on fit none.
    row.fitted_well = fits[best][2] <= fit.COUNTS_FIT_WELL
    row.agrees = row.fitted_well and best == sweep.expected
    row.fits = {name: CountFit(*f) for name, f in fits.items() if f is not None}
    # The prediction: the class fitted without the largest size, on three
    # sizes at least, and checked there. With three sizes in all, the fit
    # takes them all and nothing is left to check it.
    fitted_on = len(sizes) - 1 if len(sizes) > counting.MIN_POINTS - 1 else len(sizes)
    model = fit.fit_counts(sizes[:fitted_on], counts[:fitted_on], best)
    row.fit = ModelFit(best, model[0], model[1], model[2], sizes[:fitted_on])
    if fitted_on < len(sizes):
        predicted = fit.predict_count(best, model, sizes[-1])
        row.prediction = Prediction(sizes[-1], predicted, counts[-1],
                                    predicted / counts[-1] - 1 if counts[-1] else None)
    else:
        row.prediction_why = (f"{len(sizes)} sizes counted: the fit takes them all, and "
                              "none is left to check a prediction at")
    if sweep.predict:
        named = fit.predict_count(best, model, sweep.predict)
        seconds, source = (None, None)
        if time_per_instruction and named is not None and math.isfinite(named):
            seconds = named * time_per_instruction[0]
            source = time_per_instruction[1]
        row.named = Named(sweep.predict, named, seconds,
                          time_per_instruction[0] * 1e9 if time_per_instruction else None,
                          source)
    return row


def sweep_time_per_instruction(sweep, points, growth, computations, own=None):
    """(seconds per instruction, where from) for the sweep's routine: from
    the growth job's time of the same sweep (growth: its Summary) at the
    largest size counted here too, else from a measured computation of the
    same routine, else None. own: this job's versions; a time of another
    version is not this count's."""
    counted = {p["n"]: p["instructions"] for p in points if p["instructions"]}
    if growth is not None and own is not None and \
            growth.versions is not None and own.programs.get(sweep.program) != \
            growth.versions.programs.get(sweep.program):
        growth = None
    for row in growth.routines if growth else []:
        if (row.program, row.routine, row.input) != (sweep.program, sweep.routine, sweep.input):
            continue
        common = [(n, s) for n, s in zip(row.n, row.seconds) if n in counted and s]
        if common:
            n, seconds = max(common)
            return seconds / counted[n], f"the growth job's time at n = {n:,}"
    for c in computations:
        if (c.program, c.routine) == (sweep.program, sweep.routine) and c.ns_per_instruction:
            return c.ns_per_instruction * 1e-9, f"the main job's time of {c.call}"
    return None


# ---------------------------------------------------------------------------
# Counting, comparisons, and the times other jobs measured.

def counting_row(profiled, twin, routines, calls):
    """The instructions of the profiler's counting in a run (Counting):
    what the profiled build executed beyond its uncounted twin in the
    program's own routines (the call of the counter at each entry) and in
    the functions that only it runs (the counter itself), over the calls it
    counted. The sampling clock's handler (glibc's profil counter), which
    both builds run as often as their clock happens to tick, is no part of
    it."""
    own = set(_by_routine(profiled, routines)) | set(_by_routine(twin, routines))
    extra = 0
    for function, cost in profiled.functions.items():
        if routine_name(function) in own:
            extra += cost - twin.functions.get(function, 0)
        elif "profil" in function:
            continue
        elif function not in twin.functions or not twin.functions[function]:
            extra += cost
    return Counting(calls, extra, extra / calls if calls else None)


def join_times(summary, profile=None, optimised=None):
    """Adds to the instructions summary (its records) the times that the
    main job and the optimised job measured (their summaries' records):
    each computation's seconds and time per instruction, each comparison's
    time ratio, each program's counting time per call; only of the same
    version of each program, so that a time of the code before an edit is
    never set against a count of the code after it. Returns the summary."""
    def of_this_version(other):
        return {(c.program, c.call): c for c in (other.computations if other else [])
                if versions.same(c.program, summary, other)}
    measured, at_o2 = of_this_version(profile), of_this_version(optimised)
    for row in summary.computations:
        # The jobs whose figures of it are of another version of the program.
        row.other_versions = [
            kind for kind, other in (("profile", profile), ("optimised", optimised))
            if other and any(c.program == row.program for c in other.computations)
            and not versions.same(row.program, summary, other)]
        found = measured.get((row.program, row.call))
        row.seconds = found.seconds if found else None
        # A time of many calls that are not alike is no one call's: it is
        # set against no count.
        alike = row.calls_alike is not False
        row.ns_per_instruction = (row.seconds / row.instructions * 1e9
                                  if row.seconds and row.instructions and alike else None)
        o2 = at_o2.get((row.program, row.call))
        row.seconds_O2 = o2.seconds_O2 if o2 else None
        # What -O2 does to its time is the optimised job's one figure, both
        # levels timed there in turns on one core: never this job's -O0
        # time against that job's -O2 time.
        row.speedup_O2 = o2.speedup if o2 else None
        row.speedup_O2_low = o2.speedup_low if o2 else None
        row.speedup_O2_high = o2.speedup_high if o2 else None
        row.ns_per_instruction_O2 = (row.seconds_O2 / row.instructions_O2 * 1e9
                                     if row.seconds_O2 and row.instructions_O2 and alike
                                     else None)
    times = {(c.program, c.call, c.against_call): c
             for c in (profile.comparisons if profile else [])
             if versions.same(c.program, summary, profile)}
    for row in summary.comparisons:
        row.other_versions = (["profile"] if profile and not versions.same(
            row.program, summary, profile) else [])
        found = times.get((row.program, row.call, row.against_call))
        row.time_ratio = found.time_ratio if found else None
        row.time_ratio_low = found.time_ratio_low if found else None
        row.time_ratio_high = found.time_ratio_high if found else None
        row.confirmed = found.confirmed if found else None
    for name, counted in summary.counting.items():
        program = (profile.programs.get(name)
                   if profile and versions.same(name, summary, profile) else None)
        counted.seconds_per_call = program.counting_seconds_per_call if program else None
    return summary


def comparison_rows(comparisons, computation_rows):
    """Each declared comparison's counts (CountedComparison)."""
    rows = {(r.program, r.call): r for r in computation_rows}
    result = []
    for c in comparisons:
        a, b = rows.get((c.program, c.call)), rows.get((c.program, c.against))
        ratio = (a.instructions / b.instructions
                 if a and b and a.instructions and b.instructions else None)
        result.append(CountedComparison(
            program=c.program, routine=a.routine if a else None,
            against=b.routine if b else None, call=c.call, against_call=c.against,
            instructions=a.instructions if a else None,
            against_instructions=b.instructions if b else None, instruction_ratio=ratio,
            calls=a.calls if a else None, against_calls=b.calls if b else None,
            helper_calls=dict(a.helper_calls if a else {}),
            against_helper_calls=dict(b.helper_calls if b else {}),
            calls_differ=[r.call for r in (a, b) if r and r.calls_alike is False],
            simulated=a.simulated if a else None, against_simulated=b.simulated if b else None,
            other_versions=[]))
    return result


def sweep_stack(points):
    """One sweep's stack (SweepStack): the slowest class that fits its
    stack, exactly as it fits its instructions; class None where fewer than
    three sizes were measured. points: [{n, depth, stack_bytes}]."""
    measured = [p for p in points if p.get("stack_bytes")]
    row = SweepStack(points=[StackPoint.from_json(p) for p in points])
    if len(measured) < 3:
        return row
    sizes = [p["n"] for p in measured]
    taken = [p["stack_bytes"] for p in measured]
    try:
        best, fits = fit.best_count_fit(sizes, taken)
    except fit.NoFit:
        return row
    c, d, rms = fits[best]
    row.class_ = best
    row.fit = StackFit(c, d, rms, rms <= fit.COUNTS_FIT_WELL)
    return row
