"""Finds how a routine's cost grows from its measured times and its exact
counts: each candidate class g(n) is fitted to the figures as
c * g(n) + d, the constant d standing for what one call costs whatever
its size, and the class whose fit leaves the smallest error wins.

Every fit here weighs each point alike: it minimises the residuals
relative to each figure, so that the smallest sizes count as much as the
largest. (Google Benchmark's complexity fit takes the root mean square of
the plain residuals over the mean time: with sizes growing fourfold the
largest point carries nearly all of it, and a curve three times off at the
smallest sizes still "fits".) A timed series' error is its largest
relative residual, and a class agrees with the times only where every
point lies within the tolerance of its curve.
"""

import math


PHI = (1 + math.sqrt(5)) / 2

# From the slowest-growing to the fastest: where two fit alike, the
# slower is the one the data show.
CLASSES = {
    "1": lambda n: 1.0,
    "log n": math.log,
    "n": lambda n: n,
    "n log n": lambda n: n * math.log(n),
    "n^2": lambda n: n ** 2,
    "n^3": lambda n: n ** 3,
    "phi^n": lambda n: PHI ** n,
    "2^n": lambda n: 2.0 ** n,
}

# The exponential classes, by the factor each step of n multiplies the time by.
EXPONENTIAL_BASES = {"phi^n": PHI, "2^n": 2.0}

# A time fit whose largest relative residual exceeds this fits no class:
# the times follow none of them (or a load bent the curve), and no class is
# said to agree.
FITS_WITHIN = 0.10


class NoFit(ValueError):
    """A series no class can be fitted to (fewer than two sizes, times
    that are not positive)."""


def fit_times(sizes, seconds, name):
    """(c, d, rms, worst) of t = c * g(n) + d for the class, with d >= 0 (a
    call's own cost is never negative; the constant class has none), c
    and d minimising the relative residuals; rms is their root mean square
    and worst the largest of them, in absolute value. None where g cannot
    be evaluated over the sizes or c would not be positive."""
    if name == "1":
        found = fit_constant_count(seconds)
    else:
        found = fit_counts(sizes, seconds, name)
        if found is not None and found[1] < 0:
            found = _fit_without_constant(sizes, seconds, name)
    if found is None or found[0] <= 0:
        return None
    c, d = found[0], found[1]
    residuals = relative_residuals(sizes, seconds, name, (c, d))
    return c, d, math.sqrt(sum(r * r for r in residuals) / len(residuals)), max(
        abs(r) for r in residuals)


def _fit_without_constant(sizes, values, name):
    """(c, 0, rms) of t = c * g(n) on the relative residuals."""
    g = CLASSES[name]
    try:
        u = [float(g(n)) / y for n, y in zip(sizes, values)]
    except (OverflowError, ValueError, ZeroDivisionError):
        return None
    if not all(math.isfinite(a) and a > 0 for a in u):
        return None
    c = sum(u) / sum(a * a for a in u)
    residuals = [1 - c * a for a in u]
    return c, 0.0, math.sqrt(sum(r * r for r in residuals) / len(residuals))


def relative_residuals(sizes, values, name, model):
    """1 - (c g(n) + d) / value at each size: how far each figure lies off
    the model's curve, as a share of the figure."""
    return [1 - predict_count(name, model, n) / y for n, y in zip(sizes, values)]


def best_fit(sizes, seconds, noise=0.0):
    """(class, c, d, rms, worst) of the class that fits the times best (the
    smallest rms, the slowest-growing of those within COUNTS_WITHIN_SHARE of
    it, or within noise of it: a faster-growing class is kept only where it
    fits the times better by more than their own spread, the points'
    repetitions' relative spread), and every class's fit_times; NoFit
    where none can be fitted."""
    if len(sizes) < 2 or any(not t > 0 for t in seconds):
        raise NoFit(f"{len(sizes)} sizes, times {list(seconds)[:4]}: nothing to fit")
    fits = {name: fit_times(sizes, seconds, name) for name in CLASSES}
    valid = {name: f for name, f in fits.items() if f is not None}
    if not valid:
        raise NoFit("no class can be evaluated over the sizes")
    smallest = min(f[2] for f in valid.values())
    within = smallest + max(COUNTS_WITHIN, COUNTS_WITHIN_SHARE * smallest, noise)
    name = next(name for name in CLASSES if name in valid and valid[name][2] <= within)
    return (name, *valid[name]), fits


def holds_from(sizes, seconds, name, tolerance, least=3):
    """Where a class that does not fit every point holds from: the smallest
    k such that the class, fitted to the points from the k-th on (at least
    `least` of them), leaves each of those within the tolerance. Returns
    (k, model) or None where no such tail is found."""
    for k in range(1, len(sizes) - least + 1):
        found = fit_times(sizes[k:], seconds[k:], name)
        if found is not None and found[3] <= tolerance:
            return k, found
    return None


def growth_per_step(sizes, seconds):
    """The factor by which the time grows with each step of n, from a
    least-squares line through log t against n."""
    count = len(sizes)
    mean_n = sum(sizes) / count
    logs = [math.log(t) for t in seconds]
    mean_log = sum(logs) / count
    slope = (sum((n - mean_n) * (lt - mean_log) for n, lt in zip(sizes, logs))
             / sum((n - mean_n) ** 2 for n in sizes))
    return math.exp(slope)


# Exact counts (instructions, calls) carry no noise: what is left of a fit
# is the model's own error. A count is a cost per step of the class times
# the steps, plus a fixed cost of the call itself, so the model has two
# coefficients, count = c * g(n) + d, fitted on the relative residuals so
# that the smallest sizes weigh as much as the largest (times are fitted
# the same way, with d >= 0: fit_times).

def fit_constant_count(counts):
    """(c, 0, rms) of count = c, c minimising the relative residuals."""
    if not counts or any(y <= 0 for y in counts):
        return None
    c = sum(1.0 / y for y in counts) / sum(1.0 / (y * y) for y in counts)
    residuals = [1 - c / y for y in counts]
    return c, 0.0, math.sqrt(sum(r * r for r in residuals) / len(residuals))


def fit_counts(sizes, counts, name):
    """(c, d, rms) of count = c * g(n) + d for the class (for the constant
    class, count = c), rms being the root mean square of the relative
    residuals; None where g cannot be evaluated over the sizes or the
    sizes cannot tell c from d."""
    if name == "1":
        return fit_constant_count(counts)
    g = CLASSES[name]
    try:
        values = [float(g(n)) for n in sizes]
    except (OverflowError, ValueError):
        return None
    if any(not math.isfinite(v) or v <= 0 for v in values) or any(y <= 0 for y in counts):
        return None
    # Minimise the sum of (1 - c u - d w)^2 with u = g / y and w = 1 / y.
    u = [v / y for v, y in zip(values, counts)]
    w = [1.0 / y for y in counts]
    suu = sum(a * a for a in u)
    sww = sum(b * b for b in w)
    suw = sum(a * b for a, b in zip(u, w))
    su, sw = sum(u), sum(w)
    determinant = suu * sww - suw * suw
    if len(sizes) < 2 or determinant <= 1e-12 * suu * sww:
        return None
    c = (su * sww - sw * suw) / determinant
    d = (sw * suu - su * suw) / determinant
    residuals = [1 - c * a - d * b for a, b in zip(u, w)]
    rms = math.sqrt(sum(r * r for r in residuals) / len(residuals))
    return c, d, rms


def predict_count(name, model, n):
    """c * g(n) + d; infinite where g(n) overflows."""
    c, d = model[0], model[1]
    try:
        return c * float(CLASSES[name](n)) + d
    except OverflowError:
        return math.inf


# Of the classes whose fits leave an error within this of the smallest
# (absolute, or this share of it), the slowest-growing is the one the
# counts show: a class with a free constant always fits counts that are
# nearly constant a little better than the constant class, with a
# coefficient of nearly nothing (or, from rounding, a hair below zero).
COUNTS_WITHIN = 1e-6

COUNTS_WITHIN_SHARE = 0.25

# A best fit that leaves more than this error on exact counts fits them
# badly: no class is said to agree.
COUNTS_FIT_WELL = 0.01


def best_count_fit(sizes, counts):
    """(the slowest-growing class whose fit leaves an error within
    COUNTS_WITHIN of the smallest, {class: (c, d, rms) or None}); NoFit
    where no class can be fitted."""
    fits = {name: fit_counts(sizes, counts, name) for name in CLASSES}
    valid = {name: f for name, f in fits.items() if f is not None and f[0] > 0}
    if not valid:
        raise NoFit(f"counts {list(counts)[:4]} at sizes {list(sizes)[:4]}: no class fits")
    smallest = min(f[2] for f in valid.values())
    within = smallest + max(COUNTS_WITHIN, COUNTS_WITHIN_SHARE * smallest)
    return next(name for name in CLASSES if name in valid and valid[name][2] <= within), fits
