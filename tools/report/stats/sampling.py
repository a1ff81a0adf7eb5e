"""The errors of times made of samples, and of the difference of two runs'
CPU times."""

import math


# A run's CPU time varies between runs of the same program on a shared
# machine: a relative standard deviation of 2-7 % was measured here. A
# difference of two runs' CPU times is taken as measured when it exceeds
# twice that spread.
RUN_TO_RUN = 0.05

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
