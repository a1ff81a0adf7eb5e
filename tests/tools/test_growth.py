"""The growth job's fit, its reading of Google Benchmark's JSON and its
summary, on synthetic data."""

import json
import math
import unittest

from report.core import declarations
from report.core import results
from report.jobs.growth import terminal
from report.jobs.shared import timed_sweeps
from report.measure import benchmarks
from report.stats import fit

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

    def test_what_no_class_fits_or_nothing_can_be_fitted_to_is_said_so(self):
        zigzag = [1e-9 * (1 if i % 2 else 3) * n for i, n in enumerate(LINEAR_SIZES)]
        sweep = declarations.Sweep("growth/p/f", "p", "f", "n", "n", False)
        row = timed_sweeps.analyse(sweep, [benchmarks.Point(n, n, s, 0.01)
                                     for n, s in zip(LINEAR_SIZES, zigzag)])
        self.assertEqual((False, False), (row["fits"], row["agrees"]))
        self.assertIn("no class fits every size", terminal.render({"routines": [row]}))
        one = timed_sweeps.analyse(sweep, [benchmarks.Point(8, 8, 1e-9, 0.01)])
        self.assertEqual((None, False), (one["fitted"], one["agrees"]))
        self.assertIn("p: f (n) at 1 sizes cannot be fitted", one["problem"])
        self.assertIn("CANNOT BE FITTED", terminal.render({"routines": [one]}))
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
        sweep = declarations.Sweep("growth/p/quicksort", "p", "quicksort", "random n", "n log n",
                             False)
        row = timed_sweeps.analyse(sweep, [benchmarks.Point(n, n, t, 0.01) for n, t in zip(sizes, seconds)])
        self.assertFalse(row["agrees"])
        self.assertGreater(row["worst"], row["tolerance"])
        self.assertEqual(16384, row["holds_from"]["from_n"])
        self.assertEqual([0.35, 0.69], [round(p["of_curve"], 2) for p in row["holds_from"]["off"]])
        self.assertIn("n log n from n = 16,384; at 1,024 and 4,096 the time is 0.35 and 0.69 of "
                      "the curve", terminal.render({"routines": [row]}))
        # The same times on the curve everywhere agree.
        on = timed_sweeps.analyse(sweep, [benchmarks.Point(n, n, t, 0.01) for n, t in zip(sizes, curve)])
        self.assertTrue(on["agrees"])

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
            self.assertEqual(flat, row["per_activation"]["flat"], per_call)
            said = terminal.render({"routines": [row]})
            self.assertEqual(flat, "stays flat" in said, said)

    def test_growth_per_step(self):
        seconds = [1.3e-9 * fit.PHI ** n for n in EXPONENTIAL_SIZES]
        self.assertAlmostEqual(fit.PHI, fit.growth_per_step(EXPONENTIAL_SIZES, seconds))


def document(family, points, counter=None):
    """Google Benchmark's JSON of a sweep, with its repetitions interleaved
    and its aggregates: {argument: [seconds of each repetition]}."""
    entries = []
    for repetition in range(3):
        for argument, seconds in points.items():
            entry = {"name": f"{family}/{argument}/min_time:0.020/repeats:3",
                     "run_type": "iteration", "iterations": 100, "time_unit": "us",
                     "cpu_time": seconds[repetition] * 1e6, "real_time": 0.0}
            if counter:
                entry["n"] = float(counter(argument))
            entries.append(entry)
    entries.append({"name": f"{family}/8/min_time:0.020/repeats:3_mean", "run_type": "aggregate",
                    "iterations": 3, "time_unit": "us", "cpu_time": 1.0, "real_time": 1.0})
    return {"context": {}, "benchmarks": entries}


SWEEP = declarations.Sweep("growth/vypocty/gcd", "vypocty", "gcd", "consecutive Fibonacci numbers",
                     "log n", True)


class Sweeps(unittest.TestCase):
    def test_points_by_size_from_the_repetitions(self):
        points = benchmarks.read_points(
            document(SWEEP.family, {9: [2e-8, 3e-8, 2.5e-8], 6: [1e-8, 1.2e-8, 1.1e-8]},
                     counter=lambda k: {6: 13, 9: 55}[k]),
            SWEEP.family)
        self.assertEqual([(6, 13), (9, 55)], [(p.argument, p.n) for p in points])
        self.assertAlmostEqual(1e-8, points[0].seconds, msg="the fastest repetition")
        self.assertAlmostEqual(0.1 / 1.1, points[0].cv, places=6)

    def test_another_sweep_of_the_same_routine_is_not_read(self):
        sorted_input = document("growth/rekurze/bubbleSort/sorted", {1024: [1e-6] * 3})
        self.assertEqual([], benchmarks.read_points(sorted_input, "growth/rekurze/bubbleSort/random"))
        self.assertEqual(1, len(benchmarks.read_points(sorted_input,
                                                   "growth/rekurze/bubbleSort/sorted")))

    def test_the_summary_row(self):
        points = [benchmarks.Point(k, n, 2e-9 * math.log(n), 0.01) for k, n in
                  zip(range(6, 36, 3), GCD_SIZES)]
        row = timed_sweeps.analyse(SWEEP, points, calls=list(range(6, 36, 3)))
        self.assertEqual({"program", "routine", "input", "n", "seconds", "cv", "calls", "expected",
                          "fitted", "coefficient", "constant", "rms", "worst", "fits",
                          "tolerance", "agrees", "residuals", "holds_from", "helper_calls",
                          "activations", "per_activation"},
                         set(row))
        self.assertEqual(("vypocty", "gcd", "consecutive Fibonacci numbers", "log n", "log n",
                          True), (row["program"], row["routine"], row["input"], row["expected"],
                                  row["fitted"], row["agrees"]))
        self.assertEqual(GCD_SIZES, row["n"])
        self.assertEqual(json.loads(results.render({"routines": [row]}))["routines"][0], row)

    def test_a_routine_that_grows_by_another_class_is_shown_as_such(self):
        mislabelled = declarations.Sweep("growth/x/y", "rekurze", "bubbleSort", "sorted", "n", False)
        sizes = [625 * 2 ** k for k in range(6)]
        row = timed_sweeps.analyse(mislabelled, [benchmarks.Point(n, n, 1e-9 * n * n, 0.01) for n in sizes])
        self.assertEqual(("n^2", False), (row["fitted"], row["agrees"]))
        text = terminal.render({"routines": [row]})
        self.assertIn("DIFFERS from the expected n", text)
        self.assertIn("bubbleSort (sorted): n², not n", text)


class CallsBesideTime(unittest.TestCase):
    """What the calls table says of its rows is true of them, row by row."""

    SIZES = [625 * 2 ** k for k in range(6)]

    def row(self, expected, calls, helpers, seconds, routine="r", label="n"):
        sweep = declarations.Sweep(f"growth/p/{routine}", "p", routine, label, expected, True)
        points = [benchmarks.Point(n, n, seconds(n), 0.01) for n in self.SIZES]
        return timed_sweeps.analyse(sweep, points, [calls(n) for n in self.SIZES],
                              [helpers(n) for n in self.SIZES])

    def test_what_the_time_per_call_does(self):
        cases = [
            # a recursion whose time is its calls: flat
            ("n", lambda n: n + 1, lambda n: {}, lambda n: 3e-9 * (n + 1),
             "the time per call stays flat"),
            # a merge sort: calls and its helper's grow as n, time as n log n
            ("n log n", lambda n: 2 * n - 1, lambda n: {"slevani": n - 1},
             lambda n: 4e-9 * n * math.log(n),
             "the time per activation grows as log n: activations grow as n, time as n log n"),
            # a loop counted as one call that calls a helper n times: its
            # time per activation, helper's calls included, is flat
            ("n", lambda n: 1, lambda n: {"clenRady": n}, lambda n: 2e-9 * n,
             "the time per activation stays flat"),
            # a time that rises, following no class
            ("n", lambda n: n, lambda n: {}, lambda n: 3e-9 * n * (1 + (n > 5000)),
             "the time per call rises from"),
        ]
        for expected, calls, helpers, seconds, said in cases:
            with self.subTest(said):
                row = self.row(expected, calls, helpers, seconds)
                text = terminal.render({"routines": [row]})
                self.assertIn(said, text)
                self.assertNotIn("stays flat" if "flat" not in said else "grows as log", text)

    def test_a_helpers_calls_stand_beside_the_routines(self):
        row = self.row("n", lambda n: 1, lambda n: {"clenRady": 8 * n}, lambda n: 2e-9 * n)
        text = terminal.render({"routines": [row]})
        self.assertIn("1 call and 40,000 of clenRady", text)
        self.assertIn("per activation", text)

    def test_long_names_never_touch_the_next_column(self):
        long_name = "pocetSamohlasekRekurzivne"
        long_label = "last character changed (told at once)"
        row = self.row("n", lambda n: n, lambda n: {}, lambda n: 3e-9 * n, long_name, long_label)
        text = terminal.render({"routines": [row]})
        line = next(line for line in text.splitlines() if long_name in line)
        self.assertIn(f"{long_name}  {long_label}  ", line)


if __name__ == "__main__":
    unittest.main()
