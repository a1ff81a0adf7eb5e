"""The main job's account, words, terminal, call graph and page section, on
small fixtures: where each profiled run's CPU time went (work, counting,
other, and their errors), a recursion through several routines, the
summary built from the figures of two programs, the DOT text of a
program's call graph, the profile in callgrind's format and the times as
Google Benchmark's JSON, a comparison's ratio and its interval, the
verdict and confirmation it allows, and the check that the twin's samples
and a benchmark agree on a computation."""

import json
import re
import statistics
import unittest

from report.core import declarations
from report.jobs.profile import account
from report.jobs.profile import benchmark_file
from report.jobs.profile import callgrind_file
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


# ---------------------------------------------------------------------------
# The profile in callgrind's format.

def read_callgrind(text):
    """What the format says a profile holds: (the header's "key: value"
    lines in order, {(function, file, line): [costs]}, {(caller, callee):
    [calls, the callee's line, the line of the call, [costs]]}), names
    through their compression, each cost line in the file named last."""
    header, own, arcs = [], {}, {}
    names = {"file": {}, "fn": {}}
    fn = file = callee = callee_file = calls = None

    def name(kind, value):
        found = re.match(r"^\((\d+)\)(?: (.*))?$", value)
        if not found:
            return value
        if found.group(2):
            names[kind][found.group(1)] = found.group(2)
        return names[kind][found.group(1)]
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        key, sep, value = line.partition("=")
        if sep and key.isalpha():
            if key in ("fl", "fi", "fe"):
                file = name("file", value)
            elif key == "fn":
                fn = name("fn", value)
            elif key == "cfi":
                callee_file = name("file", value)
            elif key == "cfn":
                callee = name("fn", value)
            elif key == "calls":
                calls = [int(v) for v in value.split()]
            continue
        if re.match(r"^[a-z]+:", line):
            header.append(line)
            continue
        line_number, *costs = (int(v) for v in line.split())
        if calls:
            arcs[(fn, callee)] = [calls[0], calls[1], line_number, costs, callee_file]
            calls = callee_file = None
            continue
        own[(fn, file, line_number)] = costs
    return header, own, arcs


PROGRAM_SOURCE = "/src/prog/main.cpp"
HELPER = "/src/prog/helper.h"


def profiled(sampled=True):
    """A program whose main calls fib once and show twice, fib calling
    itself 8 times: with samples, 3 in fib, the time gprof's rule carries
    all to main; and gprof's profile by line, fib's samples on two of its
    lines and one inlined from a header."""
    program = Program(resolution_seconds=0.01, routines=[
        Routine(name="main", calls=0, self_seconds=0.0),
        Routine(name="fib", calls=9, self_seconds=0.03 if sampled else 0.0,
                callers={"main": 1, "fib": 8},
                caller_seconds={"main": 0.03 if sampled else 0.0, "fib": 0.0}),
        Routine(name="show", calls=2, self_seconds=0.0, callers={"main": 2},
                caller_seconds={"main": 0.0})])
    lines = gprof_text.Lines(
        samples={("fib", PROGRAM_SOURCE, 21): 40.0, ("fib", PROGRAM_SOURCE, 22): 30.0,
                 ("fib", HELPER, 3): 30.0} if sampled else {},
        entries={"main": (PROGRAM_SOURCE, 30), "fib": (PROGRAM_SOURCE, 19),
                 "show": ("/src/prog/show.cpp", 4)})
    return program, lines


class WritingTheCallgrindProfile(unittest.TestCase):
    def setUp(self):
        program, lines = profiled()
        self.text = callgrind_file.render("prog", program, "/bin/prog", lines, PROGRAM_SOURCE)
        self.header, self.own, self.arcs = read_callgrind(self.text)

    def test_the_header_as_the_viewers_read_it(self):
        keys = [line.split(":")[0] for line in self.header]
        events = keys.index("events")
        # callgrind_annotate reads the header up to "events:" alone.
        for key in ("version", "creator", "cmd", "desc", "positions", "event"):
            with self.subTest(key=key):
                self.assertIn(key, keys[:events])
                self.assertNotIn(key, keys[events + 1:])
        self.assertEqual(["summary"], keys[events + 1:])
        self.assertIn("events: ms calls", self.header)
        self.assertIn("cmd: /bin/prog", self.header)
        # Each event described, for KCachegrind (event:) and for both (desc:).
        for event in ("ms", "calls"):
            with self.subTest(event=event):
                self.assertEqual(1, sum(line.startswith(f"event: {event} : ")
                                        for line in self.header))
                self.assertEqual(1, sum(line.startswith(f"desc: Event {event}: ")
                                        for line in self.header))

    def test_each_routine_s_time_on_its_lines_and_its_entries_where_it_is_entered(self):
        self.assertEqual({
            ("main", PROGRAM_SOURCE, 30): [0, 0],
            # 30 ms, three samples of 10, shared 40 : 30 : 30 in whole
            # samples: 1.2, 0.9 and 0.9, the two largest remainders up.
            ("fib", PROGRAM_SOURCE, 19): [0, 9],
            ("fib", PROGRAM_SOURCE, 21): [10, 0],
            ("fib", PROGRAM_SOURCE, 22): [10, 0],
            ("fib", HELPER, 3): [10, 0],
            ("show", "/src/prog/show.cpp", 4): [0, 2]}, self.own)
        self.assertIn("summary: 30 11", self.header)

    def test_every_file_is_named_by_its_full_path(self):
        for line in self.text.splitlines():
            if re.match(r"^(fl|fi|fe|cfi|cfl|ob)=\(\d+\) ", line) or line.startswith("ob="):
                with self.subTest(line=line):
                    self.assertRegex(line, r"=(\(\d+\) )?/")

    def test_each_arc_s_calls_time_and_the_entries_it_carries(self):
        self.assertEqual({
            # From the caller's entry line, to the callee's; fib's 9
            # entries all made inside main's one call of it, and show's 2.
            ("main", "fib"): [1, 19, 30, [30, 9], None],
            ("main", "show"): [2, 4, 30, [0, 2], "/src/prog/show.cpp"],
            # Inside the recursion: its calls, and no cost of its own.
            ("fib", "fib"): [8, 19, 19, [0, 0], None]}, self.arcs)

    def test_a_run_without_samples_opens_on_its_calls(self):
        program, lines = profiled(sampled=False)
        header, own, arcs = read_callgrind(
            callgrind_file.render("prog", program, "/bin/prog", lines, PROGRAM_SOURCE))
        self.assertIn("events: calls ms", header)
        self.assertIn("summary: 11 0", header)
        self.assertEqual([9, 0], own[("fib", PROGRAM_SOURCE, 19)])
        self.assertEqual([9, 0], arcs[("main", "fib")][3])

    def test_without_a_profile_by_line_each_routine_is_in_the_source(self):
        program, _ = profiled()
        _, own, _ = read_callgrind(callgrind_file.render("prog", program, "/bin/prog",
                                                         None, PROGRAM_SOURCE))
        self.assertEqual({("main", PROGRAM_SOURCE, 0): [0, 0],
                          ("fib", PROGRAM_SOURCE, 0): [30, 9],
                          ("show", PROGRAM_SOURCE, 0): [0, 2]}, own)

    def test_shares_in_whole_units_that_add_up(self):
        for total, weights, unit, expected in [
            (30, {"a": 40, "b": 30, "c": 30}, 10, {"a": 10, "b": 10, "c": 10}),
            (30, {"a": 60, "b": 30, "c": 10}, 10, {"a": 20, "b": 10}),
            # Not a whole number of units: in ones.
            (7, {"a": 1, "b": 1}, 10, {"a": 4, "b": 3}),
            (5, {}, 1, {}),
            (0, {"a": 1}, 1, {}),
            (3, {"a": 0, "b": 2}, 1, {"b": 3}),
        ]:
            with self.subTest(total=total, weights=weights):
                found = callgrind_file.shares(total, weights, unit)
                self.assertEqual(expected, found)
                self.assertEqual(total if weights and any(weights.values()) else 0,
                                 sum(found.values()))


# ---------------------------------------------------------------------------
# The times as Google Benchmark's JSON.

# The keys of Google Benchmark 1.7's JSON, as its JSONReporter writes a
# repetition and an aggregate.
ITERATION_KEYS = {"name", "family_index", "per_family_instance_index", "run_name",
                  "run_type", "repetitions", "repetition_index", "threads", "iterations",
                  "real_time", "cpu_time", "time_unit"}
AGGREGATE_KEYS = ITERATION_KEYS - {"repetition_index"} | {"aggregate_name", "aggregate_unit"}


def harness_round(*entries):
    """One round's Google Benchmark document: (name, iterations, real ns,
    cpu ns) of each benchmark it ran."""
    return {"context": {"num_cpus": 2},
            "benchmarks": [{"name": name + "/min_time:0.005/repeats:1", "run_type": "iteration",
                            "iterations": iterations, "real_time": real, "cpu_time": cpu,
                            "time_unit": "ns"} for name, iterations, real, cpu in entries]}


class WritingTheBenchmarkDocument(unittest.TestCase):
    def setUp(self):
        # f(1) measured three times in two rounds each, its time resting on
        # the first two; g(2)'s restore (3 ns) taken off its CPU time; the
        # other program's computation left out.
        f = Computation(program="prog", routine="f", call="f(1)", seconds=2e-9,
                        seconds_high=3e-9, iterations=999, measurements=[
                            RoundsMeasured(core=1, seconds=2e-9, rounds=[2e-9, 4e-9]),
                            RoundsMeasured(core=2, seconds=3e-9, rounds=[3e-9, 5e-9]),
                            RoundsMeasured(core=3, seconds=9e-9, rounds=[9e-9, 9e-9])])
        g = Computation(program="prog", routine="g", call="g(2)", seconds=7e-9,
                        seconds_high=7e-9, measurements=[
                            RoundsMeasured(core=1, seconds=7e-9, rounds=[7e-9])])
        other = Computation(program="other", routine="h", call="h()", seconds=1e-9,
                            seconds_high=1e-9, measurements=[
                                RoundsMeasured(core=1, seconds=1e-9, rounds=[1e-9, 1e-9])])
        documents = [
            {"rounds": [harness_round(("prog/f(1)", 100, 2.5, 2.0), ("prog/g(2)", 10, 12.0, 10.0)),
                        harness_round(("prog/f(1)", 200, 4.5, 4.0))]},
            {"rounds": [harness_round(("prog/f(1)", 300, 3.5, 3.0)),
                        harness_round(("prog/f(1)", 400, 5.5, 5.0))]},
            {"rounds": [harness_round(("prog/f(1)", 500, 9.5, 9.0)),
                        harness_round(("prog/f(1)", 600, 9.5, 9.0))]},
            {"rounds": [harness_round(("other/h()", 7, 1.0, 1.0)),
                        harness_round(("other/h()", 7, 1.0, 1.0))]}]
        summary = ProfileSummary(computations=[f, other, g])
        self.document = json.loads(benchmark_file.render("prog", summary, documents))
        self.entries = self.document["benchmarks"]

    def test_the_kept_rounds_with_the_harness_s_iterations_and_wall_clock_times(self):
        rounds = [e for e in self.entries if e["run_type"] == "iteration" and e["name"] == "f(1)"]
        self.assertEqual([100, 200, 300, 400], [e["iterations"] for e in rounds])
        self.assertEqual([0, 1, 2, 3], [e["repetition_index"] for e in rounds])
        self.assertEqual({4}, {e["repetitions"] for e in rounds})
        for entry, (real, cpu) in zip(rounds, [(2.5, 2.0), (4.5, 4.0), (3.5, 3.0), (5.5, 5.0)]):
            self.assertAlmostEqual(real, entry["real_time"])
            self.assertAlmostEqual(cpu, entry["cpu_time"])
        [restored] = [e for e in self.entries if e["name"] == "g(2)"]
        # The report's 7 ns, and the 12 ns of the wall clock less the 3 ns
        # taken off the CPU time.
        self.assertAlmostEqual(7.0, restored["cpu_time"])
        self.assertAlmostEqual(9.0, restored["real_time"])
        self.assertEqual(10, restored["iterations"])

    def test_the_aggregates_of_the_repetitions(self):
        cpu, real = [2.0, 4.0, 3.0, 5.0], [2.5, 4.5, 3.5, 5.5]
        aggregates = {e["aggregate_name"]: e for e in self.entries
                      if e["run_type"] == "aggregate" and e["run_name"] == "f(1)"}
        self.assertEqual(["mean", "median", "stddev", "cv"], list(aggregates))
        stddev = (sum((v - 3.5) ** 2 for v in cpu) / 3) ** 0.5
        for kind, expected_cpu, expected_real in [
                ("mean", 3.5, 4.0), ("median", 3.5, 4.0), ("stddev", stddev, stddev),
                ("cv", stddev / 3.5, stddev / 4.0)]:
            with self.subTest(kind=kind):
                self.assertAlmostEqual(expected_cpu, aggregates[kind]["cpu_time"])
                self.assertAlmostEqual(expected_real, aggregates[kind]["real_time"])
                self.assertEqual(f"f(1)_{kind}", aggregates[kind]["name"])
                self.assertEqual(4, aggregates[kind]["iterations"])
        self.assertEqual("percentage", aggregates["cv"]["aggregate_unit"])
        self.assertEqual({"time"}, {aggregates[k]["aggregate_unit"]
                                    for k in ("mean", "median", "stddev")})
        self.assertAlmostEqual(statistics.median(real), aggregates["median"]["real_time"])
        self.assertFalse([e for e in self.entries if e["run_name"] == "g(2)"
                          and e["run_type"] == "aggregate"],
                         "Google Benchmark adds none to a single repetition")

    def test_the_families_and_keys_of_google_benchmark(self):
        self.assertEqual([("f(1)", 0), ("g(2)", 1)],
                         sorted({(e["run_name"], e["family_index"]) for e in self.entries}))
        self.assertEqual({0}, {e["per_family_instance_index"] for e in self.entries})
        for entry in self.entries:
            with self.subTest(name=entry["name"], kind=entry["run_type"]):
                self.assertEqual(ITERATION_KEYS if entry["run_type"] == "iteration"
                                 else AGGREGATE_KEYS, set(entry))
                self.assertEqual("ns", entry["time_unit"])
        self.assertEqual({"num_cpus": 2}, self.document["context"])


if __name__ == "__main__":
    unittest.main()
