"""The optimised job's words, rows and page section, on fixtures: what the
calls show -O2 changed (said from the copies g++ made of the routine, never
guessed from the counts), the speed, a computation's row and line with its
times confirmed as the main job's, a level of two speeds, a routine with no
call left, and a recursion's class at both levels."""

import unittest

from report.core import declarations
from report.jobs.optimised import account
from report.jobs.optimised import page
from report.jobs.optimised import words
from report.jobs.optimised.figures import Summary
from report.jobs.optimised.words import class_change, optimised_line, routine_change
from report.jobs.shared.figures import LeftOut, TimedSweep
from report.measure import confirm
from report.measure import measuring


def made(computation, core, rounds):
    """One measurement of a computation at both levels on a core at speed:
    rounds, level -> the rounds' times."""
    return confirm.Measurement(
        "p/timing", core, 0.01, 0.01,
        {measuring.level_figure(computation.call, level): (measuring.figure_of(values), 0.0)
         for level, values in rounds.items()},
        kept={level: {computation.benchmark: values} for level, values in rounds.items()},
        of_rounds=True)


def timed(computation, measurements):
    """The computation's times as the job reports them, of the measurements
    confirmed as the job confirms them."""
    outcomes = confirm.confirm(["p/timing"], lambda units, then: [
        then(m) for m in measurements], extra=0, separately={"p/timing"})
    return measuring.kept_levels(outcomes["p/timing"], [computation],
                                 ("O0", "O2"))[computation.benchmark]


def counted(calls, self_calls=0, callees=None):
    return {"f": {"calls": calls, "callers": {"make": 1, "f": self_calls},
                  "callees": dict(callees or {}, **({"f": self_calls} if self_calls else {}))}}


class Wording(unittest.TestCase):
    def test_what_the_calls_show(self):
        # What g++ did is said from the copies it made of the routine (the
        # suffixes of their names at -O2), never guessed from the counts.
        for name, before, after, clones, text, never in [
            ("the same", counted(1), counted(1), (), "the same calls", "g++"),
            ("fewer, no copy", counted(331160281, 331160280), counted(15538220, 15538219), (),
             "21× fewer: g++ made no copy of it, so the calls left out of the recursion run "
             "inside its own code", "split"),
            ("split", counted(39999, 39998), counted(20000, 19999), (".part.0",),
             "2× fewer; g++ split f and made its body past its first test f.part.0: each "
             "caller makes that test itself, so the calls it would end at once are not made",
             "inside its own code"),
            ("specialised and cold", counted(12), counted(3), (".constprop.0", ".cold"),
             "4× fewer; g++ made f.constprop.0, specialised for the constant arguments it is "
             "called with; g++ moved the code of f that rarely runs to f.cold", "split"),
            ("a loop", counted(36, 35), counted(1), (), "the recursion became a loop", "g++"),
            ("fewer, no recursion", counted(12), counted(3), (), "4× fewer", "inlined"),
            ("a callee inlined", counted(1, callees={"g": 100}), counted(1), (),
             "the same calls; its 100 calls of g inlined into it", "g++"),
        ]:
            with self.subTest(name):
                found = {"O0": before["f"], "O2": after["f"]}
                inlined = account.inlined_callees(found["O0"], found["O2"], "f")
                said = words.change(
                    before["f"]["calls"], after["f"]["calls"],
                    account.self_calls(found["O0"], "f"), account.self_calls(found["O2"], "f"),
                    inlined, clones=clones, routine="f")
                self.assertIn(text, said)
                self.assertNotIn(never, said)

    def test_a_slow_down_is_said_plainly(self):
        for seconds, low, high, text in [((0.48, 0.07), 6.5, 7.2, "6.9× faster"),
                                         ((0.34, 0.65), 0.5, 0.55, "1.91× slower"),
                                         # Off 1 within its interval: said to the
                                         # figures that show it, never "1× slower".
                                         ((0.991, 1.0), 0.961, 0.995, "1.009× slower"),
                                         ((1.0, 0.98), 0.97, 1.05, "about as fast"),
                                         ((0.58, 0.18), 0.75, 7.7,
                                          "not told apart by the measurements: 0.75–7.7×")]:
            with self.subTest(text):
                self.assertEqual(text, words.speed(*seconds, low, high))

    def test_a_computation_s_row_and_line(self):
        computation = declarations.Computation("p", "f", "f(40)", prepared=True)
        counts = {"O0": (counted(331160281 + 2, 331160280), counted(2)),
                  "O2": (counted(15538220 + 2, 15538219), counted(2))}
        rounds = {"O0": [0.48, 0.49, 0.47, 0.48, 0.5], "O2": [0.07, 0.071, 0.069, 0.07, 0.07]}
        row = account.computation_row(computation, counts, timed(
            computation, [made(computation, 2, rounds), made(computation, 5, rounds)]))
        self.assertEqual((331160281, 15538220), (row.calls_O0, row.calls_O2),
                         "the calls of building the input are taken off")
        self.assertFalse(row.folded)
        self.assertTrue(row.confirmed)
        self.assertEqual(10, len(row.rounds_O0), "the rounds of both measurements")
        # One figure, one number: the speed-up is the ratio of the two
        # times shown, within its interval.
        self.assertAlmostEqual(row.seconds_O0 / row.seconds_O2, row.speedup)
        self.assertLessEqual(row.speedup_low, row.speedup)
        self.assertGreaterEqual(row.speedup_high, row.speedup)
        self.assertEqual("f(40): 331,160,281 calls → 15,538,220 (21× fewer: g++ made no copy of "
                         "it, so the calls left out of the recursion run inside its own code "
                         "(inlined into it)); 0.48 s → 70 ms (6.9× faster)", optimised_line(row))
        folded = account.computation_row(
            computation, {"O0": (counted(3), None), "O2": (counted(3), None)},
            timed(computation, [made(computation, c, {"O0": [5e-9] * 5, "O2": [3e-10] * 5})
                                for c in (2, 5)]))
        self.assertTrue(folded.folded)
        self.assertIn("FOLDED", optimised_line(folded))

    def test_times_are_confirmed_as_the_main_job_s(self):
        """Two measurements on two cores give each level's time: where the
        -O2 times of the two differ beyond their errors, the row says so
        with every measurement's times, and the faster is kept."""
        computation = declarations.Computation("p", "f", "f(40)", prepared=True)
        counts = {"O0": (counted(3), None), "O2": (counted(1), None)}
        slow = made(computation, 5, {"O0": [0.48] * 5, "O2": [0.1] * 5})
        fast = made(computation, 2, {"O0": [0.48] * 5, "O2": [0.07] * 5})
        row = account.computation_row(computation, counts, timed(computation, [fast, slow]))
        self.assertFalse(row.confirmed)
        self.assertEqual(0.07, row.seconds_O2)
        self.assertEqual((0.07, 0.1), (row.seconds_O2_low, row.seconds_O2_high))
        self.assertIn("UNCONFIRMED: 0.48 s → 70 ms on core 2, 0.48 s → 0.10 s on core 5",
                      optimised_line(row))
        agreeing = account.computation_row(computation, counts, timed(
            computation, [fast, made(computation, 5, {"O0": [0.49] * 5, "O2": [0.071] * 5})]))
        self.assertTrue(agreeing.confirmed)
        self.assertNotIn("CONFIRMED", optimised_line(agreeing))
        # The page marks the unconfirmed row and lists its measurements.
        shown = page.optimised_section(Summary(computations=[row, agreeing]), None, "")
        self.assertIn('<td class="text differs">UNCONFIRMED</td>', shown)
        self.assertIn("<code>f(40)</code>: UNCONFIRMED: 0.48 s → 70 ms on core 2", shown)
        self.assertEqual(1, shown.count("UNCONFIRMED:"), "the confirmed row lists nothing")

    def test_a_level_of_two_speeds_shows_both(self):
        """-O2 measurements of 8.99, 9.33, 12.2 and 12.3 ns on four cores are
        two speeds: both are shown, with their cores; the speed-up stays
        the ratio of the two times shown, its interval holding it."""
        computation = declarations.Computation("p", "f", "faktorial(35)")
        counts = {"O0": (counted(36, 35), None), "O2": (counted(1), None)}
        measurements = [made(computation, core, {"O0": [v0] * 5, "O2": [v2] * 5})
                        for core, v0, v2 in ((2, 67e-9, 8.99e-9), (3, 67.5e-9, 12.2e-9),
                                             (5, 66.8e-9, 9.33e-9), (7, 67.2e-9, 12.3e-9))]
        row = account.computation_row(computation, counts, timed(computation, measurements))
        line = optimised_line(row)
        self.assertIn("at -O2 the measurements fall into two groups, 9.0–9.3 ns (cores 2 and 5) "
                      "and 12 ns (cores 3 and 7)", line)
        self.assertNotIn("at -O0 the measurements", line)
        self.assertAlmostEqual(row.seconds_O0 / row.seconds_O2, row.speedup)
        self.assertTrue(row.speedup_low <= row.speedup <= row.speedup_high)

    def test_a_routine_with_no_call_left(self):
        rows = account.routine_rows({"f": {"calls": 1}, "g": {"calls": 101}, "main": {"calls": 0}},
                                      {"g": {"calls": 0}, "f": {"calls": 1}}, {"f", "main"})
        self.assertEqual(["g", "f", "main"], [r.name for r in rows])
        self.assertEqual("g 101 → 0 (inlined or computed at compile time; no code of it is left)",
                         routine_change(rows[0]))
        self.assertEqual("f 1 → 1", routine_change(rows[1]))

    def test_the_class_or_the_constant(self):
        sweep = declarations.Sweep("growth/p/f", "p", "f", "member n", "phi^n", True)
        def fitted(name, coefficient, worst, tolerance=0.1, left_out=None):
            return TimedSweep(n=[1], seconds=[1], fitted=name, coefficient=coefficient,
                              rms=worst / 2, worst=worst, fits=worst <= tolerance,
                              tolerance=tolerance, left_out=left_out)
        same = account.sweep_row(sweep, fitted("phi^n", 1.3e-9, 0.02),
                                   fitted("phi^n", 0.26e-9, 0.03))
        self.assertIn("φⁿ at both levels, 1.3 ns × φⁿ → 0.3 ns × φⁿ (only the constant, 5.0× "
                      "smaller)", class_change(same))
        changed = account.sweep_row(sweep, fitted("n", 3e-9, 0.02), fitted("log n", 1e-9, 0.03))
        self.assertIn("the class changed, n → log n", class_change(changed))
        # The growth job's verdict: a series no class fits within its
        # tolerance is said so at that level, whatever came closest.
        unfit = account.sweep_row(sweep, fitted("log n", 1e-9, 0.111),
                                    fitted("log n", 1e-9, 0.159))
        said = class_change(unfit)
        self.assertIn("-O0: no class fits every size within 10 % (the closest, log n, is 11 % "
                      "off at worst)", said)
        self.assertIn("-O2: no class fits every size within 10 %", said)
        self.assertNotIn("at both levels", said)
        # A size left out at one level is said of that level alone.
        left = [LeftOut(n=4096, seconds=26e-6, restore_seconds=147e-9, noise_seconds=30e-6)]
        one = account.sweep_row(sweep, fitted("phi^n", 1.3e-9, 0.02),
                                  fitted("phi^n", 0.26e-9, 0.03, left_out=left))
        said = class_change(one)
        self.assertIn("at -O2, this size is left out of the fit (n = 4,096: its call (26 µs) "
                      "and its restore alone (147 ns) differ by less than twice the spread of "
                      "their repetitions (30 µs))", said)
        self.assertNotIn("-O0 and", said)


if __name__ == "__main__":
    unittest.main()
