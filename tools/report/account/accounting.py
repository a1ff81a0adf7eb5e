"""Where each profiled run's CPU time went, and what the compared
computations cost: arithmetic on figures already measured, nothing run.

A profiled run's CPU time is split in three:
- work: the routines' own instructions, measured as the uncounted twin's
  samples in the program's routines (the twin runs the same code without
  counting any call);
- counting: the cost of counting the calls, derived as the profiled run's
  CPU time less the twin's, which gives the cost per counted call;
- other: the rest, derived (start-up, output, samples outside the
  routines, and what the two builds' different code layout changes).
The parts add up to the CPU time and none is negative. A part that the
measurements cannot tell from zero is reported as below resolution.
"""

import math

from . import intervals
from .. import versions


# A run's CPU time varies between runs of the same program on a shared
# machine: a relative standard deviation of 2-7 % was measured here. A
# difference of two runs' CPU times is taken as measured when it exceeds
# twice that spread.
RUN_TO_RUN = 0.05
# The two builds place the same code at different addresses, which alone
# can change a loop's speed by a fifth. The difference is taken as the
# counting's only when it also exceeds this share of the work, so that a
# program with a handful of calls is never given a cost per call.
LAYOUT_SHARE = 0.5
# A part of a run's time is resolved by the samples when it spans at least
# this many sample periods and exceeds its own error.
MIN_SAMPLES = 2


def sample_error(samples, sample_seconds):
    """The expected error of a time made of n samples: about sqrt(n)
    samples (gprof's manual)."""
    return math.sqrt(samples) * sample_seconds


def tick_error(samples, ticks, sample_seconds, total=None):
    """The error of a time of n samples out of a run's N ticks (one per
    sampling period of its CPU time). The ticks come at fixed steps of the
    run's CPU time, so their number is known; where each lands is what
    varies, and the n that land in one routine are binomial: sqrt(N p
    (1 - p)) ticks, p estimated as (n + 1) / (N + 2). For a routine with a
    small share that is about sqrt(n), as gprof's manual says; for one that
    holds nearly the whole run it is much less.

    total, where given, is how many samples the run's histogram holds in
    all. The kernel charges the profiling timer by whole scheduler ticks,
    so on a core shared with another process it can fire more often than
    the CPU time says (76 samples in a run of 0.73 s, seen here); the
    routine's share of the excess is added. (Fewer samples than ticks is
    the rule: those outside the program's code, in the C library, the
    kernel or the counting of calls, are not in its histogram.)"""
    charged = max(0, total - ticks) * samples / total * sample_seconds if total else 0.0
    ticks = max(ticks, samples)
    if ticks <= 0:
        return 0.0
    p = (samples + 1) / (ticks + 2)
    return math.sqrt(ticks * p * (1 - p)) * sample_seconds + charged


def cpu_difference_error(cpu, other_cpu):
    return math.hypot(RUN_TO_RUN * cpu, RUN_TO_RUN * other_cpu)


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


def cycle_of(name, routines):
    """The routines that call one another with name, name among them (its
    strongly connected component in the call graph), sorted; just [name]
    for a routine that calls none that calls it back. routines: {name:
    {"callers": {caller: calls}}}."""
    callees = {}
    for callee, routine in routines.items():
        for caller in routine.get("callers", {}):
            callees.setdefault(caller, set()).add(callee)

    def reach(start, step):
        seen, todo = {start}, [start]
        while todo:
            for other in step(todo.pop()):
                if other not in seen:
                    seen.add(other)
                    todo.append(other)
        return seen
    forward = reach(name, lambda r: callees.get(r, ()))
    backward = reach(name, lambda r: (routines.get(r) or {}).get("callers", {}))
    return sorted(forward & backward)


def cycles(routines):
    """Every set of two or more routines that call one another, each
    sorted, in the order of their first member."""
    found = {tuple(cycle_of(name, routines)) for name in routines}
    return sorted(list(c) for c in found if len(c) > 1)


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

    computations: call -> the computation's row of the summary."""
    row, against_row = computations.get(call, {}), computations.get(against, {})
    # The routine each calls, as its declaration names it (an overload
    # with its parameter list).
    routine = row.get("routine") or routine_of(call)
    other = against_row.get("routine") or routine_of(against)
    calls, against_calls = row.get("calls"), against_row.get("calls")
    time, against_time = row.get("seconds"), against_row.get("seconds")
    ratio = time / against_time if time and against_time else None
    low = high = None
    together = side_by_side(row, against_row)
    if together:
        ratio, low, high = together
    elif ratio and all(r.get(k) for r in (row, against_row) for k in ("seconds_low",
                                                                        "seconds_high")):
        low = row["seconds_low"] / against_row["seconds_high"]
        high = row["seconds_high"] / against_row["seconds_low"]
    return {
        "program": program, "routine": routine, "against": other,
        "call": call, "against_call": against,
        "calls": calls, "against_calls": against_calls,
        # The calls each computation makes of the program's other routines.
        "helper_calls": dict(row.get("helper_calls") or {}),
        "against_helper_calls": dict(against_row.get("helper_calls") or {}),
        "seconds": time, "against_seconds": against_time,
        "calls_ratio": calls / against_calls if calls and against_calls else None,
        "time_ratio": ratio,
        "time_ratio_low": low,
        "time_ratio_high": high,
        # How the ratio was taken: the rounds that timed both together, or
        # None where it is the ratio of the two times.
        "time_ratio_rounds": (sum(min(len(m["rounds"]), len(a["rounds"])) for m, a in
                                  zip(row["measurements"], against_row["measurements"]))
                              if together else None),
        # Whether both times were confirmed (null where neither says).
        "confirmed": (None if row.get("confirmed") is None and against_row.get("confirmed") is None
                      else row.get("confirmed") is not False
                      and against_row.get("confirmed") is not False),
    }


def side_by_side(row, against_row):
    """(ratio, low, high) of two computations' rounds, measurement by
    measurement, or None where their rows do not hold as many of each."""
    return intervals.side_by_side(
        [m.get("rounds") for m in row.get("measurements") or []],
        [m.get("rounds") for m in against_row.get("measurements") or []])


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
    routine = routines.get(computation["routine"])
    seconds = computation["seconds"]
    if not routine or not seconds or computation.get("seconds_low") is None:
        return unmeasured
    name = routine["name"]
    calls_others = any(name in r["callers"] for r in routines.values() if r["name"] != name)
    from_outside = sum(n for caller, n in routine["callers"].items() if caller != name)
    sampled = routine["uncounted_self_seconds"]
    if (calls_others or from_outside != computation["per_run"]
            or sampled < MIN_AGREEMENT_SAMPLES * sample_seconds):
        return unmeasured
    per_run = computation["per_run"]
    twin, twin_error = sampled / per_run, routine["uncounted_self_seconds_error"] / per_run
    spread = max(seconds - computation["seconds_low"], computation["seconds_high"] - seconds)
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
    sampled = sum(r["uncounted_self_seconds"] for r in routines)
    if sampled >= MIN_COST_SAMPLES * sample_seconds or not computations:
        return "uncounted", {
            r["name"]: (r["uncounted_self_seconds"],
                        r["uncounted_self_seconds"] / r["calls"]
                        if r["calls"] and r["uncounted_self_seconds"] else None)
            for r in routines}, {}
    costs = {r["name"]: (0.0, None) for r in routines}
    by_name = {r["name"]: r for r in routines}
    inside = {}
    for c in computations:
        routine = by_name.get(c["routine"])
        if not routine or not c["seconds"]:
            continue
        members = [m for m in cycle_of(c["routine"], by_name) if m in by_name]
        per_call = (c["seconds"] / c["calls"] if c.get("calls") and len(members) == 1
                    else None)
        seconds, known = costs[c["routine"]]
        costs[c["routine"]] = (seconds + c["seconds"] * c["per_run"], known or per_call)
        for other in [*members, *(c.get("helper_calls") or {})]:
            if other != c["routine"] and other in by_name:
                inside.setdefault(other, []).append(c["call"])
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
    computations = {(c["program"], c["call"]): c for c in (counted or {}).get("computations", [])}
    for name, program in ((profile or {}).get("programs") or {}).items():
        if not versions.same(name, profile, counted):
            continue
        rows = ((counted or {}).get("routines") or {}).get(name) or []
        total = sum(r.get("self_instructions") or 0 for r in rows)
        own = {r["name"]: r.get("self_instructions") or 0 for r in rows}
        found = {}
        for r in program["routines"]:
            # Its share of the first computation whose time holds it.
            inside = computations.get((name, (r.get("cost_inside") or [None])[0]))
            if inside and inside.get("instructions"):
                mine = (inside.get("routine_instructions") or {}).get(r["name"])
                if mine:
                    found[r["name"]] = mine / inside["instructions"]
            elif r.get("cost_below_resolution") and total and own.get(r["name"]):
                found[r["name"]] = own[r["name"]] / total
        if found:
            shares[name] = found
    return shares


def propagated_seconds(routines):
    """{callee: {caller: seconds}}: the time each call arc carries to its
    caller, by gprof's rule applied to the routines' sampled self times: a
    routine's time (its own and what its callees carry to it) is shared by
    its callers outside its cycle as their calls are; the arcs inside a
    cycle of routines that call one another carry none, the cycle's time
    going to its callers from outside as one. routines: {name: {"calls",
    "callers", "self_seconds"}}."""
    group = {name: tuple(cycle_of(name, routines)) for name in routines}
    members = {}
    for name, cycle in group.items():
        members.setdefault(cycle, []).append(name)
    totals = {}

    def total(cycle, visiting=()):
        if cycle in totals:
            return totals[cycle]
        seconds = sum(routines[m].get("self_seconds") or 0.0 for m in members[cycle])
        for callee, routine in routines.items():
            if group[callee] == cycle or group[callee] in visiting:
                continue
            for caller in routine.get("callers", {}):
                if group.get(caller) == cycle:
                    seconds += share(callee, caller, visiting + (cycle,))
        totals[cycle] = seconds
        return seconds

    def share(callee, caller, visiting=()):
        cycle = group[callee]
        into = {c: n for m in members[cycle] for c, n in routines[m].get("callers", {}).items()
                if group.get(c) != cycle}
        outside = sum(into.values())
        calls = sum(n for m in members[cycle] for c, n in routines[m].get("callers", {}).items()
                    if c == caller and callee == m)
        if not outside or group.get(caller) == cycle:
            return 0.0
        return total(cycle, visiting) * calls / outside

    return {callee: {caller: round(share(callee, caller), 6)
                     for caller in routine.get("callers", {})}
            for callee, routine in routines.items()}
