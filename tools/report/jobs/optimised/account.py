"""What the optimiser does to each compared computation: its calls and its
time as the programs build it (-O0, every call kept) and as a release build
would (-O2), and what the calls show changed, said from the data. Nothing
here runs or formats."""

import statistics

from report.jobs.optimised.figures import (Computation, GroupMember, LevelMeasurement,
    RoutineCalls, Sweep)
from report.tools.callgraph import cycle_of


# Below this a computation's -O2 time is the timing loop alone: the
# compiler folded the computation.
FOLDED_SECONDS = 0.5e-9


def self_calls(found, routine):
    return found["callers"].get(routine, 0)


def inlined_callees(before, after, routine):
    """{callee: calls} of the program's routines that the routine called at
    -O0 and no longer calls at -O2."""
    return {name: calls for name, calls in sorted(before["callees"].items())
            if name != routine and name is not None and not after["callees"].get(name)}


# Measurements of one level that lie this far apart, between two groups
# of them, are two speeds: the core, or the code's layout in memory (which
# differs from one process to the next), changes that level's time.
GROUPS_APART = 0.15


def level_groups(values):
    """The measurements of one level in two groups, where they fall into
    two: ([the faster], [the slower]), each sorted, split at the widest gap
    between neighbours where that gap exceeds GROUPS_APART; None where they
    are one group."""
    ordered = sorted(v for v in values if v)
    if len(ordered) < 2:
        return None
    gaps = [(ordered[k + 1] / ordered[k] - 1, k) for k in range(len(ordered) - 1)]
    widest, at = max(gaps)
    if widest <= GROUPS_APART:
        return None
    return ordered[:at + 1], ordered[at + 1:]


def computation_row(computation, counted, timed, clones=()):
    """One computation's row of the summary.

    counted: level -> (found, baseline or None), found being arcs.calls()
    of the driver's run for the computation's routine; timed: as
    measuring.kept_levels gives one computation's (each level's time, the
    interval of its two measurements and their confirmation, and the
    rounds of both levels, taken in turns on one core, of each measurement
    kept), or {} where nothing was timed."""
    routine = computation.routine
    # The routines it recurses through at -O0: itself, or the cycle of
    # routines that call one another with it, whose activations all count.
    members = cycle_of(routine, {name: found["callers"] for name, found in counted["O0"][0].items()})
    found = {level: counted[level][0][routine] for level in ("O0", "O2")}

    def summed(level, of):
        total = 0
        for member in members:
            got = counted[level][0].get(member)
            if got is None:
                continue
            base = counted[level][1][member] if counted[level][1] else None
            total += of(got) - (of(base) if base else 0)
        return total
    calls = {level: summed(level, lambda f: f["calls"]) for level in ("O0", "O2")}
    self = {level: summed(level, lambda f: sum(f["callers"].get(m, 0) for m in members))
            for level in ("O0", "O2")}
    inlined = inlined_callees(found["O0"], found["O2"], routine)
    level_of = {level: timed.get(level) or {} for level in ("O0", "O2")}
    seconds = {level: level_of[level].get("seconds") for level in ("O0", "O2")}
    measured = timed.get("rounds") or []
    rounds = {level: [v for m in measured for v in m[level]] for level in ("O0", "O2")}
    cv = None
    if len(rounds["O2"]) > 1:
        cv = statistics.stdev(rounds["O2"]) / statistics.fmean(rounds["O2"])
    # The speed-up is the ratio of the two times shown; its interval, that
    # of the two measurements kept at each level (both ends of each), so
    # that it holds the speed-up and rests on nothing else.
    high_of = {level: level_of[level].get("high") for level in ("O0", "O2")}
    speedup = low = high = None
    if seconds["O0"] and seconds["O2"]:
        speedup = seconds["O0"] / seconds["O2"]
        low = seconds["O0"] / (high_of["O2"] or seconds["O2"])
        high = (high_of["O0"] or seconds["O0"]) / seconds["O2"]
    confirmed = [level_of[level]["confirmed"] for level in ("O0", "O2") if level_of[level]]
    made = list(zip(*(level_of[level].get("measurements", []) for level in ("O0", "O2"))))
    groups = {level: level_groups([m[1] for m in level_of[level].get("measurements", [])])
              for level in ("O0", "O2")}
    return Computation(
        program=computation.program, routine=routine, call=computation.call,
        calls_O0=calls["O0"], calls_O2=calls["O2"],
        self_calls_O0=self["O0"], self_calls_O2=self["O2"],
        inlined_callees=inlined,
        seconds_O0=seconds["O0"], seconds_O2=seconds["O2"],
        seconds_O0_low=seconds["O0"], seconds_O0_high=level_of["O0"].get("high"),
        seconds_O2_low=seconds["O2"], seconds_O2_high=level_of["O2"].get("high"),
        # Each time confirmed by a second measurement, as the main job's:
        # null where nothing was timed.
        confirmed=all(confirmed) if confirmed else None,
        at_speed=all(level_of[level]["at_speed"] for level in ("O0", "O2")
                     if level_of[level]) if confirmed else None,
        measurements=[LevelMeasurement(o0[0], o0[1], o2[1], o0[2]) for o0, o2 in made],
        cv_O2=round(cv, 4) if cv is not None else None,
        speedup=speedup, speedup_low=low, speedup_high=high,
        # A level whose measurements fall into two groups: both, with the
        # cores that gave each.
        groups={level: [[GroupMember(m[0], m[1])
                         for m in level_of[level].get("measurements", []) if m[1] in part]
                        for part in found]
                for level, found in groups.items() if found},
        rounds_O0=rounds["O0"], rounds_O2=rounds["O2"],
        folded=seconds["O2"] is not None and seconds["O2"] < FOLDED_SECONDS,
        clones=list(clones), cycle=members if len(members) > 1 else [])


def routine_rows(calls_O0, calls_O2, present_O2):
    """A program's routines with their calls at both levels, in the runs of
    the program itself, and whether the -O2 program still enters each and
    still holds its code (present_O2: the routines whose code is there)."""
    rows = []
    for name in sorted(calls_O0, key=lambda n: (-calls_O0[n]["calls"], n)):
        before = calls_O0[name]["calls"]
        after = calls_O2.get(name, {"calls": 0})["calls"]
        rows.append(RoutineCalls(name, before, after, gone=after == 0 and before > 0,
                                 present_O2=name in present_O2))
    return rows


def sweep_row(sweep, fitted_O0, fitted_O2):
    """A sweep fitted at both levels (timed_sweeps.analyse's rows): whether
    the optimiser changed the class or only the constant."""
    same = fitted_O0.fitted == fitted_O2.fitted
    return Sweep(
        program=sweep.program, routine=sweep.routine, input=sweep.input,
        expected=sweep.expected, n=fitted_O0.n,
        seconds_O0=fitted_O0.seconds, seconds_O2=fitted_O2.seconds,
        fitted_O0=fitted_O0.fitted, fitted_O2=fitted_O2.fitted,
        coefficient_O0=fitted_O0.coefficient, coefficient_O2=fitted_O2.coefficient,
        constant_O0=fitted_O0.constant, constant_O2=fitted_O2.constant,
        rms_O0=fitted_O0.rms, rms_O2=fitted_O2.rms,
        worst_O0=fitted_O0.worst, worst_O2=fitted_O2.worst,
        # One verdict per series, as the growth job holds it: a class fits
        # only within the series' tolerance.
        fits_O0=fitted_O0.fits, fits_O2=fitted_O2.fits,
        tolerance_O0=fitted_O0.tolerance, tolerance_O2=fitted_O2.tolerance,
        holds_from_O0=fitted_O0.holds_from, holds_from_O2=fitted_O2.holds_from,
        left_out_O0=fitted_O0.left_out or [], left_out_O2=fitted_O2.left_out or [],
        same_class=same,
        constant_ratio=(fitted_O0.coefficient / fitted_O2.coefficient
                        if same and fitted_O2.coefficient else None))
