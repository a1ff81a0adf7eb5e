"""The main job's account, words, terminal, call graph and page section, on
small fixtures: where each profiled run's CPU time went (work, counting,
other, and their errors), a recursion through several routines, the
summary built from the figures of two programs, the DOT text of a
program's call graph, a comparison's ratio and its interval, the verdict
and confirmation it allows, and the check that the twin's samples and a
benchmark agree on a computation."""

import re
import unittest

from report.core import declarations
from report.jobs.profile import account
from report.jobs.profile import dot
from report.jobs.profile import terminal
from report.jobs.profile import words as profile_words
from report.jobs.profile.figures import (Comparison, Computation, CoreRow, Cycle, Parts,
                                         Program, RoundsMeasured, Routine, SpeedChange,
                                         Summary as ProfileSummary)
from report.jobs.profile.words import agreement
from report.jobs.shared import sentences
from report.jobs.shared.sentences import confirmation, verdict
from report.measure import calls
from report.measure.runs import Run
from report.page import heat
from report.jobs import publish
from report.jobs.instructions.figures import Summary as InstructionsSummary
from report.jobs.shared.figures import RoutineCount
from report.stats import sampling
from report.tools import benchmark_json
from report.tools import callgraph
from report.tools import gmon
from report.tools import gprof_text


# ---------------------------------------------------------------------------
# Accounting.

class Accounting(unittest.TestCase):
    CASES = [
        # name, cpu, twin cpu, work samples, calls, reference per call,
        # expected (work, counting, other), resolved (work, counting, other), per call
        ("many calls", 2.93, 0.49, 47, 331160282, None,
         (0.47, 2.44, 0.02), (True, True, False), 2.44 / 331160282),
        ("few calls, runs alike", 1.05, 1.00, 99, 4, 7.4e-9,
         (0.99, 4 * 7.4e-9, 0.06 - 4 * 7.4e-9), (True, False, False), None),
        ("few calls, profiled run slower by layout", 1.25, 1.00, 99, 4, 7.4e-9,
         (0.99, 4 * 7.4e-9, 0.26 - 4 * 7.4e-9), (True, False, True), None),
        ("twin slower than the profiled run", 0.90, 1.00, 99, 4, None,
         (0.90, 0.0, 0.0), (True, False, False), None),
        # The work cut to what is left, where cpu - (cpu - counting) -
        # counting rounds to a hair below zero.
        ("twin's samples exceed the run, a few calls", 1.1732244562225902,
         1.1307986594075052, 118, 4, 2e-8, (1.1732244562225902 - 8e-8, 8e-8, 0.0),
         (True, False, False), None),
        ("too short to sample", 0.001, 0.001, 0, 395, 7.4e-9,
         (0.0, 395 * 7.4e-9, 0.001 - 395 * 7.4e-9), (False, False, False), None),
        # The borrowed cost stands where the twin happened to take longer.
        ("too short to sample, many calls", 0.001, 0.0012, 0, 40018, 5e-9,
         (0.0, 40018 * 5e-9, 0.001 - 40018 * 5e-9), (False, False, False), None),
    ]

    def test_parts_add_up_to_the_cpu_time_and_none_is_negative(self):
        for name, cpu, twin, samples, made, reference, parts, resolved, per_call in self.CASES:
            with self.subTest(name):
                found = account.account(cpu, twin, samples, 0.01, made, reference)
                values = (found["work_seconds"], found["counting_seconds"],
                          found["other_seconds"])
                for value, expected in zip(values, parts):
                    self.assertAlmostEqual(expected, value, places=9)
                self.assertAlmostEqual(cpu, sum(values), places=9)
                self.assertTrue(all(value >= 0 for value in values))
                self.assertEqual(resolved, (found["resolved"]["work"],
                                            found["resolved"]["counting"],
                                            found["resolved"]["other"]))
                if per_call is None:
                    self.assertIsNone(found["counting_seconds_per_call"])
                else:
                    self.assertAlmostEqual(per_call, found["counting_seconds_per_call"])

    def test_errors(self):
        found = account.account(2.93, 0.49, 47, 0.01, 331160282)
        # 47 of the twin's 49 ticks: binomial, far below sqrt(47) ticks.
        p = 48 / 51
        self.assertAlmostEqual(0.01 * (49 * p * (1 - p)) ** 0.5, found["errors"]["work_seconds"])
        self.assertLess(found["errors"]["work_seconds"], 0.01 * 47 ** 0.5 / 3)
        self.assertAlmostEqual(0.01 * 2 ** 0.5, found["errors"]["other_seconds"])
        self.assertGreater(found["errors"]["counting_seconds"], 0)
        # A histogram with more samples than the CPU time has ticks (a core
        # shared with another process): the excess is the routine's error
        # too; fewer (samples outside the program's code) change nothing.
        self.assertAlmostEqual(sampling.tick_error(76, 73, 0.01) + 0.03,
                               sampling.tick_error(76, 73, 0.01, total=76))
        self.assertAlmostEqual(sampling.tick_error(38, 73, 0.01) + 0.015,
                               sampling.tick_error(38, 73, 0.01, total=76))
        self.assertEqual(sampling.tick_error(47, 49, 0.01),
                         sampling.tick_error(47, 49, 0.01, total=48))

    def test_routines_that_call_each_other_are_one_recursion(self):
        # gprof's call graph of even(30000) calling odd, which calls even...
        # and a remainder beside them, called once: a cycle.
        report = """Call graph

index % time    self  children    called     name
[1]    100.0    0.04    0.00       1+30000   <cycle 1 as a whole> [1]
                0.04    0.00   15001             even(int) <cycle 1> [3]
                0.00    0.00   15000             odd(int) <cycle 1> [4]
-----------------------------------------------
                                                 <spontaneous>
[2]    100.0    0.00    0.04                 main [2]
                0.04    0.00       1/1           even(int) <cycle 1> [3]
                0.00    0.00       1/1           rest(int) [5]
-----------------------------------------------
                             15000             odd(int) <cycle 1> [4]
                0.04    0.00       1/1           main [2]
[3]    100.0    0.04    0.00   15001         even(int) <cycle 1> [3]
                             15000             odd(int) <cycle 1> [4]
-----------------------------------------------
                             15000             even(int) <cycle 1> [3]
[4]      0.0    0.00    0.00   15000         odd(int) <cycle 1> [4]
                             15000             even(int) <cycle 1> [3]
-----------------------------------------------
                0.00    0.00       1/1           main [2]
[5]      0.0    0.00    0.00       1         rest(int) [5]
-----------------------------------------------
"""
        parsed = gprof_text.parse_call_graph(report)
        routines = {name: {"name": name, **r} for name, r in parsed.items()}
        self.assertEqual((15001, 15000), (routines["even"]["calls"], routines["odd"]["calls"]))
        self.assertEqual([["even", "odd"]], callgraph.cycles(
            {name: r["callers"] for name, r in routines.items()}))
        # Timed, the computation's time stands with its routine: nothing
        # measured divides it between the cycle's members, and neither is
        # given a time per call that no measurement makes.
        rows = [Routine(name=name, calls=r["calls"], callers=dict(r["callers"]),
                        uncounted_self_seconds=0.0) for name, r in routines.items()]
        basis, costs, inside = account.routine_costs(
            rows, [Computation(program="p", routine="even", call="even(30000)",
                               seconds=210e-6, per_run=1, calls=30001, helper_calls={}),
                   Computation(program="p", routine="rest", call="rest(7)", seconds=3e-9,
                               per_run=1, calls=1, helper_calls={})], 0.01)
        self.assertEqual("computations", basis)
        self.assertEqual((210e-6, None), costs["even"])
        self.assertEqual((0.0, None), costs["odd"])
        self.assertEqual({"odd": ["even(30000)"]}, inside)
        # A routine alone in its computation: its time over its own calls.
        self.assertEqual((3e-9, 3e-9), costs["rest"])
        self.assertEqual("even and odd call each other: 30,001 activations in one computation "
                         "even(30000)", profile_words.cycle_text(
                             Cycle(members=["even", "odd"],
                                   computations={"even(30000)": 30001})))

    def test_the_calls_a_computation_makes_of_other_routines(self):
        self.assertEqual("179 calls (and 89 of secti) against 1 (and 90 of secti)",
                         sentences.calls_against(Comparison(
                             calls=179, against_calls=1, helper_calls={"secti": 89},
                             against_helper_calls={"secti": 90})))
        self.assertEqual("91 calls against 1", sentences.calls_against(
            Comparison(calls=91, against_calls=1, helper_calls={})))


# ---------------------------------------------------------------------------
# The summary and its outputs, from the figures of two programs.

def attribution(routines, total=None, shared=None):
    return gmon.Attribution(routines=routines, shared=shared or {},
                            total=total if total is not None else sum(routines.values()))


FIBONACI = account.ProgramFigures(
    run=Run(0, 2.93, 2.93), twin=Run(0, 0.49, 0.49),
    calls={"Fibonacci_rekurzivne": {"calls": 331160281,
                                    "callers": {"main": 1, "Fibonacci_rekurzivne": 331160280}},
           "Fibonacci_iteraci": {"calls": 1, "callers": {"main": 1}},
           "main": {"calls": 0, "callers": {}}},
    samples=attribution({"Fibonacci_rekurzivne": 21}),
    twin_samples=attribution({"Fibonacci_rekurzivne": 47}, total=48),
    routines={"Fibonacci_rekurzivne", "Fibonacci_iteraci", "main"})

REKURZE = account.ProgramFigures(
    run=Run(0, 1.05, 1.05), twin=Run(0, 1.0, 1.0),
    calls={"generujpole": {"calls": 2, "callers": {"main": 2}},
           "bubbleSort": {"calls": 1, "callers": {"main": 1}},
           "main": {"calls": 0, "callers": {}}},
    samples=attribution({"generujpole": 30, "bubbleSort": 74}),
    twin_samples=attribution({"generujpole": 28, "bubbleSort": 71}),
    routines={"generujpole", "bubbleSort", "main"})

# Each computation's own calls, as the call counter counts its one call:
# the fixtures' mains call each routine once, but the summary must take
# these, not the run's (Summary.test_a_computation_s_calls_are_its_own).
COUNTED = {
    "fibonaci/Fibonacci_rekurzivne(40)": calls.Counted(331160281, 40, 2560),
    "fibonaci/Fibonacci_iteraci(40)": calls.Counted(1, 1, 64),
    "rekurze/bubbleSort(a, pocet)": calls.Counted(1, 1, 64),
    "rekurze/generujpole()": calls.Counted(1, 1, 64),
}

MEASURED = {m.name: m for m in [
    benchmark_json.Measurement("fibonaci/Fibonacci_rekurzivne(40)", 0.47, 0.012, 5, 1),
    benchmark_json.Measurement("fibonaci/Fibonacci_iteraci(40)", 48e-9, 0.02, 5, 1000000),
    benchmark_json.Measurement("rekurze/bubbleSort(a, pocet)", 0.28, 0.01, 5, 1),
]}

COMPUTATIONS = [declarations.Computation("fibonaci", "Fibonacci_rekurzivne", "Fibonacci_rekurzivne(40)"),
                declarations.Computation("fibonaci", "Fibonacci_iteraci", "Fibonacci_iteraci(40)"),
                declarations.Computation("rekurze", "bubbleSort", "bubbleSort(a, pocet)"),
                declarations.Computation("rekurze", "generujpole", "generujpole()", per_run=2)]
COMPARISONS = [declarations.Comparison("fibonaci", "Fibonacci_rekurzivne(40)",
                                       "Fibonacci_iteraci(40)"),
               declarations.Comparison("rekurze", "bubbleSort(a, pocet)", "generujpole()")]


class Summary(unittest.TestCase):
    def setUp(self):
        self.summary = account.build({"fibonaci": FIBONACI, "rekurze": REKURZE}, MEASURED,
                                     COMPUTATIONS, COMPARISONS, counted=COUNTED)

    def test_program_fields(self):
        fibonaci = self.summary.programs["fibonaci"]
        self.assertEqual({"cpu_seconds": 0.49, "wall_seconds": 0.49, "sampled_seconds": 0.48,
                          "status": 0}, {key: getattr(fibonaci.uncounted, key) for key in
                                         ("cpu_seconds", "wall_seconds", "sampled_seconds",
                                          "status")})
        self.assertEqual(331160282, fibonaci.counted_calls)
        self.assertEqual(Parts(work_seconds=0.47, counting_seconds=2.44, other_seconds=0.02),
                         fibonaci.accounting)
        self.assertAlmostEqual(2.44 / 331160282, fibonaci.counting_seconds_per_call)
        self.assertEqual((2.93, 2.93, 0.21), (fibonaci.cpu_seconds, fibonaci.wall_seconds,
                                              fibonaci.sampled_seconds))

    def test_a_program_with_few_calls_borrows_the_cost_per_call(self):
        rekurze = self.summary.programs["rekurze"]
        self.assertIsNone(rekurze.counting_seconds_per_call)
        # To the nanosecond the summary rounds its parts to: 22 ns, which the
        # default seven places would not tell from none borrowed.
        self.assertAlmostEqual(3 * 2.44 / 331160282, rekurze.accounting.counting_seconds,
                               places=9)
        self.assertFalse(rekurze.accounting_resolved.counting)

    def test_routine_fields(self):
        routines = {r.name: r for r in self.summary.programs["fibonaci"].routines}
        recursion = routines["Fibonacci_rekurzivne"]
        self.assertEqual((331160281, 0.21, 0.47), (recursion.calls, recursion.self_seconds,
                                                   recursion.uncounted_self_seconds))
        # 21 of the profiled run's 293 ticks: about sqrt(21) ticks, as a
        # small share; 47 of the twin's 49: far less.
        self.assertAlmostEqual(0.01 * 21 ** 0.5, recursion.self_seconds_error, places=2)
        self.assertAlmostEqual(sampling.tick_error(47, 49, 0.01),
                               recursion.uncounted_self_seconds_error, places=5)
        self.assertEqual({"main": 1, "Fibonacci_rekurzivne": 331160280}, recursion.callers)
        self.assertEqual("Fibonacci_rekurzivne",
                         self.summary.programs["fibonaci"].routines[0].name)

    def test_computations_and_comparisons(self):
        expected = {"program": "fibonaci", "routine": "Fibonacci_iteraci",
                    "call": "Fibonacci_iteraci(40)", "per_run": 1, "seconds": 48e-9, "cv": 0.02,
                    "repetitions": 5, "iterations": 1000000}
        self.assertEqual(expected, {key: getattr(self.summary.computations[1], key)
                                    for key in expected})
        self.assertIsNone(self.summary.computations[3].seconds, "generujpole() not measured")
        recursion, sort = self.summary.comparisons
        self.assertEqual(("fibonaci", "Fibonacci_rekurzivne", "Fibonacci_iteraci"),
                         (recursion.program, recursion.routine, recursion.against))
        self.assertEqual(331160281, recursion.calls_ratio)
        self.assertAlmostEqual(0.47 / 48e-9, recursion.time_ratio)
        self.assertEqual(1, sort.calls_ratio, "one sort against one generation")
        self.assertIsNone(sort.time_ratio)

    def test_a_computation_s_calls_are_its_own(self):
        # A main that calls the recursion on two inputs: the run's profile
        # holds both calls' activations, and the computation is the
        # declared one alone, counted on its own.
        twice = account.ProgramFigures(
            run=FIBONACI.run, twin=FIBONACI.twin,
            calls={"Fibonacci_rekurzivne": {"calls": 146, "callers": {
                "main": 2, "Fibonacci_rekurzivne": 144}},
                "Fibonacci_iteraci": {"calls": 1, "callers": {"main": 1}},
                "main": {"calls": 0, "callers": {}}},
            samples=FIBONACI.samples, twin_samples=FIBONACI.twin_samples,
            routines=FIBONACI.routines)
        counted = {**COUNTED, "fibonaci/Fibonacci_rekurzivne(40)": calls.Counted(
            43, 9, 600, {"helper": 14})}
        made = account.build({"fibonaci": twice}, MEASURED, COMPUTATIONS, COMPARISONS,
                             counted=counted)
        [comparison] = made.comparisons
        self.assertEqual((43, {"helper": 14}, 1), (comparison.calls, comparison.helper_calls,
                                                   comparison.against_calls))
        self.assertIsInstance(comparison.calls, int)
        self.assertEqual(146, next(r.calls for r in made.programs["fibonaci"].routines
                                   if r.name == "Fibonacci_rekurzivne"),
                         "the routine table keeps the run's calls")
        # Not counted, a computation's calls are not known, never guessed.
        unknown = account.build({"fibonaci": twice}, MEASURED, COMPUTATIONS, COMPARISONS)
        self.assertIsNone(unknown.comparisons[0].calls)

    def test_terminal_lines(self):
        text = terminal.render(self.summary, "Files: here")
        self.assertIn("  fibonaci: 2.93 s CPU = 0.47 s work + 2.44 s counting 331,160,282 calls "
                      "(7.4 ns each) + other below resolution", text)
        self.assertIn("  rekurze: 1.05 s CPU = 0.99 s work + counting of 3 calls below resolution",
                      text)
        self.assertIn("  fibonaci: Fibonacci_rekurzivne(40) 0.47 s against Fibonacci_iteraci(40) "
                      "48 ns: 9.8 million times as long; 331,160,281 calls against 1", text)
        self.assertRegex(text, r"generujpole\(\) +not measured")


class WritingTheCallGraph(unittest.TestCase):
    """Nodes and edges of the DOT text of a program of the summary."""

    def setUp(self):
        report = account.build({"fibonaci": FIBONACI}, MEASURED, COMPUTATIONS, COMPARISONS)
        self.dot = dot.render("fibonaci", report.programs["fibonaci"])
        self.nodes = {name: dict(re.findall(r'(\w+)="([^"]*)"', attributes)) for name, attributes
                      in re.findall(r'^  "(\w+)" \[(.*)\];$', self.dot, re.M)}

    def test_one_node_per_routine_with_calls_time_per_call_and_share(self):
        self.assertEqual({
            "Fibonacci_rekurzivne": r"Fibonacci_rekurzivne\ncalls: 331,160,281\nper call: 1.4 ns"
                                    r"\n100 % of the cost",
            # It ran, and no sample landed in it: its share is not known,
            # never 0, and it is not shaded as none.
            "Fibonacci_iteraci": r"Fibonacci_iteraci\ncalls: 1\nper call: -\nbelow resolution",
            "main": r"main\ncalls: 0\nper call: -\n0 % of the cost",
        }, {name: node["label"] for name, node in self.nodes.items()})

    def test_a_routine_below_resolution_is_never_none(self):
        self.assertEqual(heat.UNKNOWN, self.nodes["Fibonacci_iteraci"]["fillcolor"])
        report = account.build({"fibonaci": FIBONACI}, MEASURED, COMPUTATIONS, COMPARISONS)
        program = report.programs["fibonaci"]
        row = next(r for r in program.routines if r.name == "Fibonacci_iteraci")
        self.assertIsNone(row.cost_share)
        self.assertTrue(row.cost_below_resolution)
        text = terminal.render(report, "Files: here")
        self.assertRegex(text, r"Fibonacci_iteraci .*below resolution \(< 10 ms of the run\)")
        # Its share of the instructions the program's own routines executed
        # (the instructions job's count): 20 of 100.
        counted = InstructionsSummary(routines={"fibonaci": [
            RoutineCount(name="Fibonacci_iteraci", self_instructions=20, gprof_calls=1,
                         seen=True),
            RoutineCount(name="Fibonacci_rekurzivne", self_instructions=80, gprof_calls=1,
                         seen=True)]})
        shown = publish.render(publish.shown_of({"profile": report, "instructions": counted}))
        self.assertIn("below resolution (&lt; 10 ms of the run); 20 % of the instructions "
                      "(callgrind)", shown)
        self.assertNotRegex(shown, r"(?s)Fibonacci_iteraci</code>(?:(?!</tr>).)*<td>0 %</td>")

    def test_a_small_share_is_shown_as_itself_in_the_graph_and_the_tables(self):
        # 87 ns of 21 µs: 0.4 %, which whole percent would print as none.
        for share, shown in ((0.0041, "0.4 %"), (0.0, "0 %"), (0.006, "1 %"), (0.42, "42 %")):
            with self.subTest(share=share):
                routine = Routine(name="f", calls=14, cost_per_call_seconds=6.2e-9,
                                  cost_share=share)
                self.assertTrue(dot.node_label(routine).endswith(rf"\n{shown} of the cost"))
                self.assertEqual(shown, profile_words.share_text(routine, 0.01))

    def test_shaded_from_cool_to_hot_by_share_and_readable_in_grey(self):
        hot = self.nodes["Fibonacci_rekurzivne"]
        cool = self.nodes["main"]
        self.assertEqual((heat.colour(1.0), heat.colour(0.0)), (hot["fillcolor"], cool["fillcolor"]))
        shades = [heat.lightness(heat.colour(share / 10)) for share in range(11)]
        self.assertEqual(sorted(shades, reverse=True), shades, "lightness falls with the share")
        self.assertGreater(shades[0] - shades[-1], 0.7)
        for share in (0.0, 0.3, 0.6, 0.7, 1.0):
            text, fill = heat.lightness(heat.text_colour(share)), heat.lightness(heat.colour(share))
            self.assertGreater((max(text, fill) + 0.05) / (min(text, fill) + 0.05), 4.5,
                               f"text contrast at share {share}")

    def test_one_labelled_edge_per_caller_and_a_self_loop(self):
        edges = re.findall(r'^  "(\w+)" -> "(\w+)" \[label="([\d,]+)"', self.dot, re.M)
        self.assertEqual(sorted([("main", "Fibonacci_rekurzivne", "1"),
                                 ("Fibonacci_rekurzivne", "Fibonacci_rekurzivne", "331,160,280"),
                                 ("main", "Fibonacci_iteraci", "1")]), sorted(edges))

    def test_is_a_directed_graph(self):
        self.assertTrue(self.dot.startswith('digraph "fibonaci" {\n'))
        self.assertTrue(self.dot.endswith("}\n"))


# ---------------------------------------------------------------------------
# A comparison's ratio, its interval and the verdict it allows.

def timed(call, seconds=None, low=None, high=None, **figures):
    """A computation of the program p, as the summary holds it."""
    return Computation(program="p", routine=call.split("(")[0], call=call, per_run=1,
                       seconds=seconds, seconds_low=low, seconds_high=high, **figures)


class RatioInterval(unittest.TestCase):
    def test_the_verdict_says_as_long_only_where_the_interval_excludes_one(self):
        for ratio, low, high, text in [
            (1.17, 1.12, 1.21, "1.17 times as long (1.12–1.21)"),
            (0.8, 0.75, 0.85, "1.25 times as fast (1.18–1.33)"),
            (1.04, 0.97, 1.08, "about as long (0.97–1.08)"),
            (0.98, 0.9, 1.01, "about as long (0.9–1.01)"),
            (9.7e6, 9.1e6, 1.0e7, "9.7 million times as long (9.1 million–10 million)"),
            (1.02e7, 1.013e7, 1.038e7, "10.2 million times as long (10.1 million–10.4 million)"),
            (1.11, None, None, "1.11 times as long"),
        ]:
            with self.subTest(text):
                self.assertEqual(text, verdict(ratio, low, high))

    def test_a_comparison_carries_its_interval(self):
        # Each time the faster of its two measurements' figures: the ratio
        # spans every pairing of one's figures with the other's.
        rows = {"f(1)": timed("f(1)", 2.0, 2.0, 2.1), "g(1)": timed("g(1)", 1.0, 1.0, 1.02)}
        found = account.compare("p", "f(1)", "g(1)", rows)
        self.assertAlmostEqual(2.0, found.time_ratio)
        self.assertAlmostEqual(2.0 / 1.02, found.time_ratio_low)
        self.assertAlmostEqual(2.1, found.time_ratio_high)
        back = account.compare("p", "g(1)", "f(1)", rows)
        self.assertAlmostEqual((1 / 2.1, 1.02 / 2.0),
                               (back.time_ratio_low, back.time_ratio_high))

    def test_a_comparison_timed_together_takes_its_ratio_round_by_round(self):
        # Two measurements, the second on a core half as slow again. f's time
        # is confirmed by the first, g's by the second: the two times shown
        # make 1.33, while every round that timed both says 2. The interval
        # spans both measurements' intervals of their median.
        first = {"f(1)": [1.0, 1.02, 0.98], "g(1)": [0.5, 0.5, 0.5]}
        second = {"f(1)": [1.5, 1.56, 1.47], "g(1)": [0.75, 0.75, 0.75]}
        rows = {call: timed(call, seconds, seconds, seconds, measurements=[
                    RoundsMeasured(core=1, seconds=sorted(first[call])[1], at_speed=True,
                                   rounds=first[call]),
                    RoundsMeasured(core=2, seconds=sorted(second[call])[1], at_speed=True,
                                   rounds=second[call])])
                for call, seconds in (("f(1)", 1.0), ("g(1)", 0.75))}
        found = account.compare("p", "f(1)", "g(1)", rows)
        self.assertAlmostEqual(2.0, found.time_ratio, places=2)
        self.assertAlmostEqual((1.96, 2.08), (found.time_ratio_low, found.time_ratio_high))
        self.assertEqual(6, found.time_ratio_rounds)
        self.assertIn("2.0 times as long (1.96–2.08) over 6 rounds timing both",
                      terminal.comparison_line(found))
        back = account.compare("p", "g(1)", "f(1)", rows)
        self.assertAlmostEqual(0.5, back.time_ratio, places=2)
        self.assertAlmostEqual((1 / 2.08, 1 / 1.96), (back.time_ratio_low,
                                                      back.time_ratio_high))
        # Without the rounds of both in every measurement: the two times.
        del rows["g(1)"].measurements[1]
        found = account.compare("p", "f(1)", "g(1)", rows)
        self.assertAlmostEqual(1.0 / 0.75, found.time_ratio)
        self.assertIsNone(found.time_ratio_rounds)
        self.assertNotIn("rounds", terminal.comparison_line(found))

    def test_a_comparison_of_a_time_not_confirmed_says_so(self):
        for f, g, confirmed in [(True, True, True), (False, True, False), (None, None, None)]:
            rows = {"f(1)": timed("f(1)", 2.0, confirmed=f),
                    "g(1)": timed("g(1)", 1.0, confirmed=g)}
            found = account.compare("p", "f(1)", "g(1)", rows)
            with self.subTest(f=f, g=g):
                self.assertEqual(confirmed, found.confirmed)
                self.assertEqual(confirmed is False, "(of times not confirmed)" in
                                 terminal.comparison_line(found))

    def test_a_time_confirmed_only_slower_than_the_group_says_so_with_every_value(self):
        made = [RoundsMeasured(core=1, seconds=38e-9, at_speed=False),
                RoundsMeasured(core=5, seconds=22e-9, at_speed=True),
                RoundsMeasured(core=7, seconds=37e-9, at_speed=False)]
        for confirmed, at_speed, words in [
            (True, True, None),
            (True, False, "confirmed only slower than the group's fastest: 38 ns on core 1 "
                          "(slower than the group's fastest), 22 ns on core 5, 37 ns"),
            (False, False, "UNCONFIRMED: 38 ns on core 1"),
            (None, None, None),
        ]:
            with self.subTest(confirmed=confirmed, at_speed=at_speed):
                text = confirmation(timed("f(1)", 22e-9, confirmed=confirmed,
                                          at_speed=at_speed, measurements=made))
                if words is None:
                    self.assertEqual("", text)
                else:
                    self.assertIn(words, text)


# ---------------------------------------------------------------------------
# The twin's samples against a benchmark.

def routine(name, uncounted, error, callers):
    return Routine(name=name, uncounted_self_seconds=uncounted,
                   uncounted_self_seconds_error=error, callers=callers)


def computation(routine_name, seconds, low, high, per_run=1):
    return Computation(program="p", routine=routine_name, call=routine_name + "()",
                       seconds=seconds, seconds_low=low, seconds_high=high, per_run=per_run,
                       core=3)


class OneComputationOneTime(unittest.TestCase):
    ROUTINES = {
        "recursion": routine("recursion", 0.51, 0.014, {"main": 1, "recursion": 100}),
        "generator": routine("generator", 0.32, 0.02, {"main": 2}),
        "caller": routine("caller", 0.3, 0.02, {"main": 1}),
        "callee": routine("callee", 0.3, 0.02, {"caller": 5}),
        "short": routine("short", 0.05, 0.02, {"main": 1}),
    }

    def check(self, row, allowance=0.1):
        return account.twin_agreement(row, self.ROUTINES, 0.01, allowance)

    def test_agreeing_and_disagreeing(self):
        for name, row, agrees in [
            ("the same", computation("recursion", 0.50, 0.49, 0.52), True),
            ("within the cores' spread", computation("recursion", 0.56, 0.55, 0.57), True),
            ("twice as long", computation("recursion", 1.0, 0.98, 1.02), False),
            ("per computation of two a run", computation("generator", 0.16, 0.155, 0.165, 2),
             True),
        ]:
            with self.subTest(name):
                self.assertEqual(agrees, self.check(row)["agrees"])
        found = self.check(computation("generator", 0.16, 0.155, 0.165, 2))
        self.assertEqual((0.16, 0.01), (found["uncounted_seconds"],
                                         found["uncounted_seconds_error"]))

    def test_where_the_samples_do_not_measure_the_computation(self):
        for name, row in [
            ("its routine calls another", computation("caller", 0.3, 0.29, 0.31)),
            ("too few samples", computation("short", 0.05, 0.049, 0.051)),
            ("a run makes it more often", computation("generator", 0.16, 0.155, 0.165, 1)),
            ("no benchmark", computation("recursion", None, None, None)),
        ]:
            with self.subTest(name):
                self.assertIsNone(self.check(row)["agrees"])

    def test_a_disagreement_is_said_with_its_likely_cause(self):
        row = computation("recursion", 1.0, 0.98, 1.02)
        row = row.replace(**self.check(row))
        summary = ProfileSummary(programs={"p": Program(core=3)},
                                 cores=[CoreRow(core=3, slowdown=0.0, used=True)],
                                 speed_change=SpeedChange(change=0.01, spread=0.05,
                                                          significant=False))
        self.assertIn("DISAGREES with the twin's samples, 0.51 s ± 14 ms; likely cause: the "
                      "program and the harness place the same code", agreement(row, summary))
        summary.speed_change.significant = True
        self.assertIn("likely cause: the cores' speed changed", agreement(row, summary))
        # One core slowed during the run, though the group as a whole did not.
        summary.speed_change.significant = False
        summary.cores[0].change = 0.19
        self.assertIn("likely cause: core 3, where the twin ran, was 19 % slower at the end of "
                      "the run than at its start", agreement(row, summary))
        # No survey of the cores' speed at the end: the cause left is the
        # code's placement, never a change of speed nothing measured.
        unsurveyed = ProfileSummary(programs={"p": Program(core=3)},
                                    cores=[CoreRow(core=3, slowdown=0.0, used=True)])
        self.assertIn("likely cause: the program and the harness place the same code",
                      agreement(row, unsurveyed))


if __name__ == "__main__":
    unittest.main()
