"""The report's statistics, on synthetic data: the interval of a median
and of a ratio taken round by round or between measurements apart, and
the fit of a growth class to a sweep's times (the class picked, an exact
fit's coefficients, a class that cannot be evaluated, a constant cost,
where no class fits or nothing can be fitted, a class that holds only
from some size on, a steady rise of the time per call, the growth per
step of an exponential class), with the words the growth job says of
them."""

import math
import unittest

from report.core import declarations
from report.jobs.growth import terminal
from report.jobs.growth.figures import Summary
from report.jobs.shared import timed_sweeps
from report.measure import benchmarks
from report.stats import fit
from report.stats import intervals


def shown(*rows):
    """What the growth job prints of its summary of these rows."""
    return terminal.render(Summary(routines=list(rows)))


class RatioInterval(unittest.TestCase):
    def test_the_bounds_of_a_median(self):
        # Five rounds: the extremes, at 93.75 %; ten: the 2nd and 9th, at 97.9 %.
        for n, k, confidence in [(5, 1, 0.9375), (10, 2, 0.9785), (20, 6, 0.9586)]:
            with self.subTest(n=n):
                self.assertEqual(k, intervals.median_rank(n))
                self.assertAlmostEqual(confidence, intervals.coverage(n, k), places=4)
                self.assertLess(intervals.coverage(n, k + 1), 0.93)
        self.assertEqual((1, 5), intervals.median_interval([5, 1, 3, 2, 4]))
        self.assertEqual((5, 14), intervals.median_interval(list(range(20))))

    def test_the_ratio_is_taken_round_by_round(self):
        # Both computations slowed together in the last rounds: the ratio of
        # each round stays, where the ratio of the medians would not.
        a = [1.0, 1.02, 0.99, 1.5, 1.52]
        b = [0.5, 0.51, 0.5, 0.75, 0.76]
        ratio, low, high = intervals.paired_ratio(a, b)
        rounds = sorted(x / y for x, y in zip(a, b))
        self.assertEqual((rounds[2], rounds[0], rounds[-1]), (ratio, low, high))
        self.assertAlmostEqual(2.0, ratio, places=1)
        back, back_low, back_high = intervals.paired_ratio(b, a)
        self.assertAlmostEqual(1 / ratio, back)
        self.assertAlmostEqual((1 / high, 1 / low), (back_low, back_high))
        self.assertEqual((2.0, 2.0, 2.0), intervals.paired_ratio([2.0] * 4, [1.0] * 4))
        # A computation that takes long is timed in the first rounds alone:
        # the ratio rests on the rounds that timed both.
        self.assertEqual((2.0, 2.0, 2.0), intervals.paired_ratio([2.0, 2.0], [1.0] * 15))
        self.assertIsNone(intervals.paired_ratio([], [1.0]), "no round of one")

    def test_measurements_apart_widen_the_interval_of_their_ratio(self):
        # Each measurement's rounds agree to the last digit, but the two
        # measurements lie 5 % apart: the next run may find either, or
        # beyond, and the interval widens by as much on each side.
        ratio, low, high = intervals.side_by_side([[1.0] * 3, [2.1] * 3], [[0.5] * 3, [1.0] * 3])
        self.assertAlmostEqual(2.05, ratio)
        self.assertAlmostEqual((2.0 / 1.05, 2.1 * 1.05), (low, high))
        self.assertEqual((2.0, 2.0, 2.0), intervals.side_by_side([[1.0] * 3, [2.0] * 3],
                                                                 [[0.5] * 3, [1.0] * 3]))


LINEAR_SIZES = [64 * 2 ** k for k in range(11)]
EXPONENTIAL_SIZES = list(range(12, 33, 2))
GCD_SIZES = [13, 55, 233, 987, 4181, 17711, 75025, 317811, 1346269, 5702887]

# Each class, on the kind of sizes its sweeps use, with the noise of a
# shared machine (a few per cent, alternating) and a constant cost per call
# on top: the fit must still pick the class.
CASES = [
    ("log n", GCD_SIZES, lambda n: 2e-9 * math.log(n) + 3e-9),
    ("n", LINEAR_SIZES, lambda n: 1e-9 * n + 5e-9),
    ("n log n", LINEAR_SIZES, lambda n: 1e-9 * n * math.log(n)),
    ("n^2", [625 * 2 ** k for k in range(6)], lambda n: 0.7e-9 * n * n + 1e-8 * n),
    ("n^3", [16 * 2 ** k for k in range(7)], lambda n: 1e-10 * n ** 3),
    ("phi^n", EXPONENTIAL_SIZES, lambda n: 1.3e-9 * fit.PHI ** n + 2e-9),
]


def noisy(sizes, model, noise=0.03):
    return [model(n) * (1 + (noise if i % 2 else -noise)) for i, n in enumerate(sizes)]


class Fit(unittest.TestCase):
    def test_picks_the_class_the_data_grow_by(self):
        for expected, sizes, model in CASES:
            with self.subTest(expected):
                (fitted, coefficient, _, rms, worst), _ = fit.best_fit(sizes,
                                                                       noisy(sizes, model))
                self.assertEqual(expected, fitted)
                self.assertGreater(coefficient, 0)
                self.assertLess(rms, 0.05)
                self.assertLess(worst, fit.FITS_WITHIN, "every point on the curve")

    def test_the_coefficient_and_error_of_an_exact_fit(self):
        coefficient, constant, rms, worst = fit.fit_times(
            LINEAR_SIZES, [2e-9 * n + 4e-9 for n in LINEAR_SIZES], "n")
        self.assertAlmostEqual(2e-9, coefficient)
        self.assertAlmostEqual(4e-9, constant)
        self.assertAlmostEqual(0.0, rms)
        self.assertAlmostEqual(0.0, worst)

    def test_a_class_that_cannot_be_evaluated_is_left_out(self):
        self.assertIsNone(fit.fit_times([1, 2, 4], [1.0, 2.0, 4.0], "log n"), "log 1 = 0")
        self.assertIsNone(fit.fit_times([2 ** 20, 2 ** 21], [1.0, 2.0], "phi^n"),
                          "phi^(2^20) overflows")

    def test_a_constant_cost_fits_the_constant_class(self):
        # Times flat at 1.79-1.80 ns, as a remainder's are; and exact
        # counts, constant or nearly, which every class with a free
        # constant fits as well as the constant class, some with a
        # coefficient a hair below zero from rounding.
        flat = [1.79e-9 if i % 2 else 1.80e-9 for i in range(len(LINEAR_SIZES))]
        (fitted, coefficient, _, rms, _), _ = fit.best_fit(LINEAR_SIZES, flat)
        self.assertEqual(("1", True), (fitted, rms < 0.01))
        self.assertAlmostEqual(1.795e-9, coefficient, delta=0.01e-9)
        for counts in ([11] * 11, [11, 12] * 5 + [11], [12, 11] * 5 + [12],
                       [395] * 5):
            with self.subTest(counts=counts):
                best, _ = fit.best_count_fit(LINEAR_SIZES[:len(counts)], counts)
                self.assertEqual("1", best)
        best, _ = fit.best_count_fit(LINEAR_SIZES, [7 * n + 11 for n in LINEAR_SIZES])
        self.assertEqual("n", best)

    def test_a_faster_class_wins_only_by_more_than_the_times_spread(self):
        # A constant cost timed under a load that slowed the later sizes a
        # little (5 % by the end, as a loaded core gives a 2 ns call, each
        # point's repetitions spreading 3 %): log n fits its tilt better
        # than the constant, by less than that spread.
        sizes = [625 * 2 ** k for k in range(6)]
        tilted = [1.8e-9 * (1 + 0.01 * k) * (1.005 if k % 2 else 0.995) for k in range(6)]
        best = {spread: fit.best_fit(sizes, tilted, spread)[0][0] for spread in (0.0, 0.03)}
        self.assertEqual("log n", best[0.0], "told apart where the times have no spread")
        self.assertEqual("1", best[0.03])
        # A cost that does grow, n log n over an eightfold range, stays so
        # at that spread: the linear fit leaves far more than 3 %.
        sizes = [1000 * 2 ** k for k in range(4)]
        grows = [3e-9 * n * math.log(n) for n in sizes]
        self.assertEqual("n log n", fit.best_fit(sizes, grows, 0.03)[0][0])

    def test_what_no_class_fits_or_nothing_can_be_fitted_to_is_said_so(self):
        zigzag = [1e-9 * (1 if i % 2 else 3) * n for i, n in enumerate(LINEAR_SIZES)]
        sweep = declarations.Sweep("growth/p/f", "p", "f", "n", "n", False)
        row = timed_sweeps.analyse(sweep, [benchmarks.Point(n, n, s, 0.01)
                                           for n, s in zip(LINEAR_SIZES, zigzag)])
        self.assertEqual((False, False), (row.fits, row.agrees))
        self.assertIn("no class fits every size", shown(row))
        one = timed_sweeps.analyse(sweep, [benchmarks.Point(8, 8, 1e-9, 0.01)])
        self.assertEqual((None, False), (one.fitted, one.agrees))
        self.assertIn("p: f (n) at 1 sizes cannot be fitted", one.problem)
        self.assertIn("CANNOT BE FITTED", shown(one))
        with self.assertRaises(fit.NoFit):
            fit.best_count_fit([8, 16], [0, 0])

    def test_a_class_agrees_only_where_every_size_lies_on_its_curve(self):
        # Quicksort's times as measured here: n log n at the three largest
        # sizes, and at 1,024 and 4,096 only 0.35 and 0.69 of that curve
        # (its arrays in the caches). An rms over the mean time would let
        # the largest size carry the fit, and call it agreeing.
        sizes = [1024, 4096, 16384, 65536, 262144]
        curve = [6.1e-9 * n * math.log(n) for n in sizes]
        seconds = [0.35 * curve[0], 0.69 * curve[1], *curve[2:]]
        sweep = declarations.Sweep("growth/p/quicksort", "p", "quicksort", "random n",
                                   "n log n", False)
        row = timed_sweeps.analyse(sweep, [benchmarks.Point(n, n, t, 0.01)
                                           for n, t in zip(sizes, seconds)])
        self.assertFalse(row.agrees)
        self.assertGreater(row.worst, row.tolerance)
        self.assertEqual(16384, row.holds_from.from_n)
        self.assertEqual([0.35, 0.69], [round(p.of_curve, 2) for p in row.holds_from.off])
        self.assertIn("n log n from n = 16,384; at 1,024 and 4,096 the time is 0.35 and 0.69 of "
                      "the curve", shown(row))
        # The same times on the curve everywhere agree.
        on = timed_sweeps.analyse(sweep, [benchmarks.Point(n, n, t, 0.01)
                                          for n, t in zip(sizes, curve)])
        self.assertTrue(on.agrees)

    def test_a_steady_rise_is_not_flat(self):
        # A time per call that rises by a third over the sizes, a step at a
        # time each within the tolerance, rises; one within it stays flat.
        sizes = [2, 4, 6, 8, 10, 12]
        sweep = declarations.Sweep("growth/p/vyraz", "p", "vyraz", "nesting depth n", "n", True)
        for per_call, flat in (([3.4, 4.1, 4.3, 4.4, 4.4, 4.6], False),
                               ([3.4, 3.5, 3.45, 3.6, 3.5, 3.55], True)):
            calls = [10 * n for n in sizes]
            points = [benchmarks.Point(n, n, c * t * 1e-9, 0.01)
                      for n, c, t in zip(sizes, calls, per_call)]
            row = timed_sweeps.analyse(sweep, points, calls=calls)
            self.assertEqual(flat, row.per_activation.flat, per_call)
            said = shown(row)
            self.assertEqual(flat, "stays flat" in said, said)

    def test_growth_per_step(self):
        seconds = [1.3e-9 * fit.PHI ** n for n in EXPONENTIAL_SIZES]
        self.assertAlmostEqual(fit.PHI, fit.growth_per_step(EXPONENTIAL_SIZES, seconds))


if __name__ == "__main__":
    unittest.main()
