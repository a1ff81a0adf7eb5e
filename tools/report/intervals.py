"""Intervals from repetitions, assuming no distribution.

The computations of a program are timed in rounds, each round timing every
computation once, in random order, on one core (report.benchmarks). A
comparison of two of them takes the ratio of their times in each round,
where both met the same conditions, and gives the median of those ratios
with the interval of that median from their order statistics (the sign
test's interval): with five rounds, from the smallest ratio to the
largest, at 93.75 %; with ten, from the 2nd to the 9th, at 97.9 %."""

import math

CONFIDENCE = 0.93


def median_rank(n, confidence=CONFIDENCE):
    """k such that the k-th smallest and the k-th largest of n values bound
    their median with at least the confidence, as nearly as n allows (k = 1,
    the extremes, when no pair reaches it)."""
    k = 1
    while k < n // 2 and 2 * sum(math.comb(n, j) for j in range(k + 1)) / 2 ** n <= 1 - confidence:
        k += 1
    return k


def coverage(n, k):
    """How often the k-th smallest and k-th largest of n values bound their
    median."""
    return 1 - 2 * sum(math.comb(n, j) for j in range(k)) / 2 ** n


def median_interval(values, confidence=CONFIDENCE):
    """(low, high) of the median of the values."""
    ordered = sorted(values)
    k = median_rank(len(ordered), confidence)
    return ordered[k - 1], ordered[len(ordered) - k]


def paired_ratio(times, against, confidence=CONFIDENCE):
    """(ratio, low, high): the median of the ratios of the times to the
    times against, round by round, and its interval; None without as many
    rounds of each (at least one)."""
    if not times or len(times) != len(against) or min(list(times) + list(against)) <= 0:
        return None
    ratios = sorted(a / b for a, b in zip(times, against))
    n = len(ratios)
    middle = ratios[n // 2] if n % 2 else (ratios[n // 2 - 1] + ratios[n // 2]) / 2
    low, high = median_interval(ratios, confidence)
    return middle, low, high
