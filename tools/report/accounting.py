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
    work_error = sample_error(work_samples, sample_seconds)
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
        per_call = None
        counting = min(calls * (reference_per_call or 0.0), max(difference, 0.0))
        counting_error = difference_error

    measured_work = work
    other = cpu - work - counting
    if other < 0:
        # The twin's work exceeds what is left of the profiled run: the two
        # runs' spread. The work is cut to what is left, within its error.
        work = max(0.0, cpu - counting)
        other = cpu - work - counting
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


def activations_per_computation(routine):
    """How many activations of the routine one computation makes: all its
    calls over the calls that came from other routines (a recursion's own
    calls belong to the computation that started it). None without calls."""
    if not routine or not routine["calls"]:
        return None
    outside = sum(count for caller, count in routine["callers"].items()
                  if caller != routine["name"])
    return routine["calls"] / outside if outside else None


def routine_of(call):
    """"sort(a, count)" -> "sort"."""
    return call.split("(", 1)[0]


def compare(program, call, against, routines, seconds):
    """One comparison of two computations of a program: their calls (from
    the profile) and their times (measured), and the ratios of both.

    routines: the program's routines by name; seconds: call -> measured
    seconds of one computation."""
    routine, other = routine_of(call), routine_of(against)
    calls = activations_per_computation(routines.get(routine))
    against_calls = activations_per_computation(routines.get(other))
    time, against_time = seconds.get(call), seconds.get(against)
    return {
        "program": program, "routine": routine, "against": other,
        "call": call, "against_call": against,
        "calls": calls, "against_calls": against_calls,
        "seconds": time, "against_seconds": against_time,
        "calls_ratio": calls / against_calls if calls and against_calls else None,
        "time_ratio": time / against_time if time and against_time else None,
    }


# A program's routines are shaded by their share of its real cost: each
# routine's own time in the uncounted run. Where that run is too short to
# sample (fewer samples than this in the routines), the measured
# computations stand in: the routine of each computation costs that
# computation's time (its callees' included) as often as a run makes it.
MIN_COST_SAMPLES = 10


def routine_costs(routines, computations, sample_seconds):
    """(basis, {routine: (seconds, seconds per call)}): what a run of the
    program cost in each routine and per call of it, and whether that is
    its own time in the uncounted run ("uncounted") or the measured
    computations ("computations")."""
    sampled = sum(r["uncounted_self_seconds"] for r in routines)
    if sampled >= MIN_COST_SAMPLES * sample_seconds or not computations:
        return "uncounted", {
            r["name"]: (r["uncounted_self_seconds"],
                        r["uncounted_self_seconds"] / r["calls"]
                        if r["calls"] and r["uncounted_self_seconds"] else None)
            for r in routines}
    costs = {r["name"]: (0.0, None) for r in routines}
    by_name = {r["name"]: r for r in routines}
    for c in computations:
        routine = by_name.get(c["routine"])
        if routine and c["seconds"]:
            activations = activations_per_computation(routine)
            costs[c["routine"]] = (costs[c["routine"]][0] + c["seconds"] * c["per_run"],
                                   c["seconds"] / activations if activations else None)
    return "computations", costs
