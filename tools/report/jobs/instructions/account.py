"""The instructions job's own figures beyond each program's counts
(jobs.shared.counts): where each growing stack runs out, and whether a
size the declaration names lies past it. Arithmetic on counts already
made, nothing run and nothing formatted."""

import math

from report.jobs.instructions.figures import StackLimit
from report.jobs.shared.figures import BeyondStack
from report.stats import fit


# The largest size a prediction looks at.
LARGEST = 10 ** 12

# A size is checked where the call would execute no more instructions than
# this at 1.1 times it (a few seconds at -O0).
CHECK_BUDGET = 1e9


def predicted_limit(stack, limit_bytes):
    """The smallest size n at which the fitted stack (SweepStack) reaches
    limit_bytes, or None where it does not grow (or the fit is poor)."""
    fitted = stack.fit
    if not fitted or not fitted.fitted_well or stack.class_ == "1" or fitted.coefficient <= 0:
        return None
    model = (fitted.coefficient, fitted.constant)

    def reaches(n):
        return fit.predict_count(stack.class_, model, n) >= limit_bytes
    high = 1
    while not reaches(high):
        high *= 2
        if high > LARGEST:
            return None
    low = high // 2
    while high - low > 1:
        middle = (low + high) // 2
        if reaches(middle):
            high = middle
        else:
            low = middle
    return high


def stack_limits(sweeps, limit_bytes):
    """A StackLimit for every sweep whose stack grows; limit_bytes None (no
    limit) gives []."""
    if not limit_bytes or not math.isfinite(limit_bytes):
        return []
    found = []
    for s in sweeps:
        predicted = predicted_limit(s.stack, limit_bytes) if s.stack else None
        if predicted is not None:
            found.append(StackLimit(program=s.program, routine=s.routine, family=s.family,
                                    limit_bytes=limit_bytes, predicted_n=predicted))
    return found


def instructions_at(sweep, n):
    """The instructions the sweep's call would execute at n, by the class
    fitted to its exact counts; None without a fit."""
    if not sweep.fit or not sweep.class_:
        return None
    return fit.predict_count(sweep.class_, (sweep.fit.coefficient, sweep.fit.constant), n)


def affordable(sweep, n):
    """Whether the sweep's call can be made at 1.1 n within CHECK_BUDGET
    instructions."""
    count = instructions_at(sweep, int(1.1 * n) + 1)
    return count is not None and math.isfinite(count) and count <= CHECK_BUDGET


def log10_instructions_at(sweep, n):
    """log10 of the instructions the sweep's call would execute at n, where
    the count itself overflows a float too (an exponential class at a
    large n); None without a fit."""
    count = instructions_at(sweep, n)
    if count is None:
        return None
    if math.isfinite(count) and count > 0:
        return math.log10(count)
    base = fit.EXPONENTIAL_BASES.get(sweep.class_)
    coefficient = sweep.fit.coefficient
    if base is None or coefficient <= 0:
        return None
    return math.log10(coefficient) + n * math.log10(base)


def beyond_the_stack(sweeps, limits):
    """Marks each sweep's named size that lies where its stack has run out
    (at or past the size its stack limit was found or predicted at): the
    call cannot run there, whatever its instructions would be (its
    Named.beyond_stack)."""
    by_family = {limit.family: limit for limit in limits}
    for s in sweeps:
        named, limit = s.named, by_family.get(s.family)
        if not named or not limit:
            continue
        runs_out = limit.failed_n or limit.predicted_n
        if named.n >= runs_out:
            named.beyond_stack = BeyondStack(runs_out, limit.limit_bytes, limit.signal,
                                             bool(limit.failed_n))
