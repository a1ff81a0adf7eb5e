"""The growth job's summary and terminal, on synthetic sweeps: a routine's
row of the summary and its JSON, a routine that grows by another class
than the expected one, and the calls table beside the time, whose words
must be true of its rows."""

import json
import math
import unittest

from report.core import declarations
from report.core import results
from report.jobs.growth import terminal
from report.jobs.growth.figures import Summary
from report.jobs.shared import timed_sweeps
from report.measure import benchmarks

GCD_SIZES = [13, 55, 233, 987, 4181, 17711, 75025, 317811, 1346269, 5702887]

SWEEP = declarations.Sweep("growth/vypocty/gcd", "vypocty", "gcd", "consecutive Fibonacci numbers",
                           "log n", True)


def shown(*rows):
    """The terminal's text of a growth summary of these rows."""
    return terminal.render(Summary(routines=list(rows)))


class Sweeps(unittest.TestCase):
    def test_the_summary_row(self):
        points = [benchmarks.Point(k, n, 2e-9 * math.log(n), 0.01) for k, n in
                  zip(range(6, 36, 3), GCD_SIZES)]
        row = timed_sweeps.analyse(SWEEP, points, calls=list(range(6, 36, 3)))
        # A counted sweep that is neither restored nor exponential: its
        # optional figures are those of the calls alone.
        self.assertEqual({"program", "routine", "input", "n", "seconds", "cv", "calls", "expected",
                          "fitted", "coefficient", "constant", "rms", "worst", "fits",
                          "tolerance", "agrees", "residuals", "holds_from", "helper_calls",
                          "activations", "per_activation"},
                         set(row.to_json()))
        self.assertEqual(("vypocty", "gcd", "consecutive Fibonacci numbers", "log n", "log n",
                          True), (row.program, row.routine, row.input, row.expected,
                                  row.fitted, row.agrees))
        self.assertEqual(GCD_SIZES, row.n)
        # The summary as the job writes it reads back as the same rows.
        written = json.loads(results.render(Summary(routines=[row]).stamped()))
        self.assertEqual(row.to_json(), written["routines"][0])
        self.assertEqual(row, Summary.read(written).routines[0])

    def test_a_routine_that_grows_by_another_class_is_shown_as_such(self):
        mislabelled = declarations.Sweep("growth/x/y", "rekurze", "bubbleSort", "sorted", "n", False)
        sizes = [625 * 2 ** k for k in range(6)]
        row = timed_sweeps.analyse(mislabelled, [benchmarks.Point(n, n, 1e-9 * n * n, 0.01) for n in sizes])
        self.assertEqual(("n^2", False), (row.fitted, row.agrees))
        text = shown(row)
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
                text = shown(self.row(expected, calls, helpers, seconds))
                self.assertIn(said, text)
                self.assertNotIn("stays flat" if "flat" not in said else "grows as log", text)

    def test_a_helpers_calls_stand_beside_the_routines(self):
        row = self.row("n", lambda n: 1, lambda n: {"clenRady": 8 * n}, lambda n: 2e-9 * n)
        text = shown(row)
        self.assertIn("1 call and 40,000 of clenRady", text)
        self.assertIn("per activation", text)

    def test_long_names_never_touch_the_next_column(self):
        long_name = "pocetSamohlasekRekurzivne"
        long_label = "last character changed (told at once)"
        row = self.row("n", lambda n: n, lambda n: {}, lambda n: 3e-9 * n, long_name, long_label)
        text = shown(row)
        line = next(line for line in text.splitlines() if long_name in line)
        self.assertIn(f"{long_name}  {long_label}  ", line)


if __name__ == "__main__":
    unittest.main()
