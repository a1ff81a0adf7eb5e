"""Intervals from repetitions, assuming no distribution.

The computations of a program are timed in rounds, each round timing every
computation once, in random order, on one core (report.measure.benchmarks). A
comparison of two of them takes the ratio of their times in each round,
where both met the same conditions, and gives the median of those ratios
with the interval of that median from their order statistics (the sign
test's interval): with five rounds, from the smallest ratio to the
largest, at 93.75 %; with ten, from the 2nd to the 9th, at 97.9 %. Where
the rounds come from several measurements, on several cores, the median is
that of all their rounds, and its interval spans the intervals of every
measurement's own median, widened by how far those medians lie apart
(side_by_side)."""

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


def _round_ratios(times, against):
    """The ratios of the times to the times against, round by round, over
    the rounds that timed both (the first ones: a computation that takes
    long is timed in the first rounds alone), sorted; None without a round
    of each."""
    if not times or not against or min(*times, *against) <= 0:
        return None
    return sorted(a / b for a, b in zip(times, against))


def _median(ordered):
    n = len(ordered)
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def paired_ratio(times, against, confidence=CONFIDENCE):
    """(ratio, low, high): the median of the ratios of the times to the
    times against, round by round, and its interval; None without as many
    rounds of each (at least one)."""
    ratios = _round_ratios(times, against)
    if ratios is None:
        return None
    low, high = median_interval(ratios, confidence)
    return _median(ratios), low, high


def side_by_side(times, against, confidence=CONFIDENCE):
    """(ratio, low, high) of two computations timed together in several
    measurements, each in rounds that time both on one core, one right
    after the other: the median of the ratios of every round of every
    measurement, and as its interval every value that one measurement's
    rounds leave possible for the median (from the lowest bound of the
    measurements' intervals of their median to the highest), widened on
    each side by as much as the measurements' own medians lie apart. The
    rounds of one process on one core hold the noise of that process; how
    far two such medians lie apart is what a process, a core and a moment
    add to it, and the next run's measurements meet that anew (how often
    each interval held another run's ratio: docs/methods.md).

    times, against: per measurement, the rounds' times of each; None
    without as many rounds of both in every measurement (at least one)."""
    if not times or len(times) != len(against):
        return None
    ratios = [_round_ratios(rounds, against_rounds)
              for rounds, against_rounds in zip(times, against)]
    if None in ratios:
        return None
    bounds = [median_interval(rounds, confidence) for rounds in ratios]
    medians = [_median(rounds) for rounds in ratios]
    apart = max(medians) / min(medians)
    return (_median(sorted(r for rounds in ratios for r in rounds)),
            min(low for low, _ in bounds) / apart, max(high for _, high in bounds) * apart)
