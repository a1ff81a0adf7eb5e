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

CLASSES = {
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


def best_fit(sizes, seconds):
    """(class, coefficient, rms) of the class that fits best, and every
    class's (coefficient, rms)."""
    fits = {name: fit_class(sizes, seconds, name) for name in CLASSES}
    valid = {name: f for name, f in fits.items() if f is not None}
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

def fit_counts(sizes, counts, name):
    """(c, d, rms) of count = c * g(n) + d for the class, rms being the
    root mean square of the relative residuals; None where g cannot be
    evaluated over the sizes or the sizes cannot tell c from d."""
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


def best_count_fit(sizes, counts):
    """(the class whose fit leaves the smallest error, {class: (c, d, rms)
    or None})."""
    fits = {name: fit_counts(sizes, counts, name) for name in CLASSES}
    valid = {name: f for name, f in fits.items() if f is not None and f[0] > 0}
    return min(valid, key=lambda k: valid[k][2]), fits
