"""Finds how a routine's cost grows from its measured times: each candidate
class g(n) is fitted to the times t(n) as t = c * g(n) by least squares,
and the class whose fit leaves the smallest error wins.

As in Google Benchmark's complexity fit, there is one coefficient and no
constant term, and the error is the root mean square of the residuals
over the mean time. Google Benchmark knows no exponential class; phi^n and
2^n are fitted here the same way as the others.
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


def fit_class(sizes, seconds, name):
    """(coefficient, rms) of t = c * g(n) for the class, or None where g
    cannot be evaluated over the sizes (log 1 = 0, an overflowing power)."""
    g = CLASSES[name]
    try:
        values = [float(g(n)) for n in sizes]
    except (OverflowError, ValueError):
        return None
    if any(not math.isfinite(v) or v <= 0 for v in values):
        return None
    coefficient = sum(v * t for v, t in zip(values, seconds)) / sum(v * v for v in values)
    residuals = sum((t - coefficient * v) ** 2 for v, t in zip(values, seconds))
    rms = math.sqrt(residuals / len(seconds)) / (sum(seconds) / len(seconds))
    return coefficient, rms


# A time fit whose error exceeds this fits no class: the times follow
# none of them (or a load bent the curve), and no class is said to agree.
FITS_WITHIN = 0.10


class NoFit(ValueError):
    """A series no class can be fitted to (fewer than two sizes, times
    that are not positive)."""


def best_fit(sizes, seconds):
    """(class, coefficient, rms) of the class that fits best, and every
    class's (coefficient, rms); NoFit where none can be fitted."""
    if len(sizes) < 2 or any(not t > 0 for t in seconds):
        raise NoFit(f"{len(sizes)} sizes, times {list(seconds)[:4]}: nothing to fit")
    fits = {name: fit_class(sizes, seconds, name) for name in CLASSES}
    valid = {name: f for name, f in fits.items() if f is not None}
    if not valid:
        raise NoFit("no class can be evaluated over the sizes")
    name = min(valid, key=lambda k: valid[k][1])
    return (name, *valid[name]), fits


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
# that the smallest sizes weigh as much as the largest.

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
