"""The profile report's readers, its accounting and its outputs, on small
fixtures: a gprof report, gmon.out histograms laid out as glibc lays them
out, Google Benchmark's JSON, and figures of runs."""

import json
import re
import struct
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
from report.core import declarations
from report.core import names
from report.jobs.change import account as change_account
from report.jobs.change import words as change_words
from report.jobs.instructions import words as instructions_words
from report.jobs.lesson import account as lesson_account
from report.jobs.lesson import words
from report.jobs.profile import account
from report.jobs.profile import dot
from report.jobs.profile import terminal
from report.jobs.profile import words as profile_words
from report.jobs.shared import counts
from report.jobs.shared import sentences
from report.measure import benchmarks
from report.measure import calls
from report.page import heat
from report.page import page
from report.stats import sampling
from report.tools import benchmark_json
from report.tools import callgraph
from report.tools import gmon
from report.tools import gprof_text
from report.measure.runs import Run

FIXTURE = (HERE / "fixture_gprof.txt").read_text()
EXPECTED = json.loads((HERE / "fixture_expected.json").read_text())


class ReadingTheReport(unittest.TestCase):
    def test_routines_calls_times_and_callers(self):
        self.assertEqual(EXPECTED["routines"], gprof_text.parse_call_graph(FIXTURE))

    def test_overloads_are_named_with_their_parameters_other_routines_bare(self):
        saved = set(names._overloaded)
        try:
            names.learn(["sum(int)", "sum(int, int)", "main", "mean(int*, int)",
                         "sum(int) [clone .part.0]"])
            for printed, named in [("sum(int)", "sum(int)"),
                                   ("sum(int, int) <cycle 2>", "sum(int, int)"),
                                   ("sum(int) [clone .constprop.0]", "sum(int)"),
                                   ("mean(int*, int)", "mean"), ("main", "main")]:
                with self.subTest(printed=printed):
                    self.assertEqual(named, names.key(printed))
            self.assertEqual("sum(int, int)", names.of_declaration("sum", "int, int"))
            self.assertEqual("mean", names.of_declaration("mean", "int*, int"))
            report = """Call graph

index % time    self  children    called     name
                             20000             sum(int) [2]
                0.00    0.00       1/1           main [1]
[2]      0.0    0.00    0.00       1+20000   sum(int) [2]
                             20000             sum(int) [2]
-----------------------------------------------
                             20000             sum(int, int) [3]
                0.00    0.00       1/1           main [1]
[3]      0.0    0.00    0.00       1+20000   sum(int, int) [3]
                             20000             sum(int, int) [3]
-----------------------------------------------
"""
            parsed = gprof_text.parse_call_graph(report)
            self.assertEqual({"sum(int)": {"main": 1, "sum(int)": 20000},
                              "sum(int, int)": {"main": 1, "sum(int, int)": 20000}},
                             {name: r["callers"] for name, r in parsed.items()})
        finally:
            names._overloaded.clear()
            names._overloaded.update(saved)

    def test_sampled_seconds(self):
        self.assertEqual(EXPECTED["sampled_seconds"], gprof_text.sampled_seconds(FIXTURE))

    def test_a_report_without_samples_has_no_sampled_time(self):
        self.assertEqual(0.0, gprof_text.sampled_seconds(
            "granularity: each sample hit covers 2 byte(s) no time propagated\n"))

    def test_bare_names(self):
        for printed, bare in [("bubbleSort(int*, int)", "bubbleSort"), ("main", "main"),
                              ("fib(int) <cycle 1>", "fib"),
                              ("ns::f(std::function<void (int)>) const", "ns::f"),
                              ("Timer::operator()(int)", "Timer::operator()")]:
            with self.subTest(printed=printed):
                self.assertEqual(bare, names.bare_name(printed))


# ---------------------------------------------------------------------------
# gmon.out histograms. The layout is that of fibonaci as glibc profiles it:
# code from 0 to 0x13c8 in 1268 bins, frame_dummy (no size in the symbol
# table) just before the first routine.

def gmon_bytes(counts, low=0x0, high=0x13c8, bins=1268, arcs=1):
    data = b"gmon" + struct.pack("<I", 1) + bytes(12)
    data += bytes([0]) + struct.pack("<QQII15sc", low, high, bins, 100, b"seconds", b"s")
    histogram = [0] * bins
    for index, count in counts.items():
        histogram[index] = count
    data += struct.pack(f"<{bins}H", *histogram)
    for _ in range(arcs):
        data += bytes([1]) + struct.pack("<QQI", 0x1230, 0x1207, 165580140)
    return data


ROUTINES = {"Fibonacci_rekurzivne", "Fibonacci_iteraci", "main"}


def fibonaci_symbols(gap):
    """frame_dummy, then the three routines, each after gap bytes of no-ops."""
    first = 0x11f9 + gap
    return [gmon.Symbol("register_tm_clones", 0x1170, None),
            gmon.Symbol("frame_dummy", 0x11f0, None),
            gmon.Symbol("Fibonacci_rekurzivne", first, 0x5c),
            gmon.Symbol("Fibonacci_iteraci", first + 0x5c + gap, 0x7e),
            gmon.Symbol("main", first + 0x5c + 0x7e + 2 * gap, 0xc8),
            gmon.Symbol("atexit", 0x13b0, 0xe)]


def bin_of(pc, histogram):
    """The bin glibc counts pc in."""
    return next(i for i, r in enumerate(gmon.bin_ranges(histogram)) if r and r[0] <= pc <= r[1])


class ReadingTheHistogram(unittest.TestCase):
    def test_reads_the_histogram_and_skips_the_arcs(self):
        histogram = gmon.read_histogram(gmon_bytes({1151: 4, 1164: 6}, arcs=3))
        self.assertEqual((0x0, 0x13c8, 1268, 100), (histogram.low_pc, histogram.high_pc,
                                                     len(histogram.counts), histogram.rate))
        self.assertEqual(10, histogram.total)
        self.assertEqual(0.01, histogram.sample_seconds)

    def test_refuses_what_is_not_a_profile(self):
        for data in [b"", b"GMON" + bytes(30), gmon_bytes({})[:-3], gmon_bytes({}, arcs=0)
                     + bytes([7])]:
            with self.subTest(data=data[:8]), self.assertRaises(gmon.FormatError):
                gmon.read_histogram(data)

    def test_maps_each_bin_to_the_addresses_glibc_counts_in_it(self):
        histogram = gmon.read_histogram(gmon_bytes({}))
        self.assertEqual(32819, gmon.glibc_scale(histogram))
        ranges = gmon.bin_ranges(histogram)
        # A bin holds at most four bytes, and each address is in one bin.
        self.assertTrue(all(r is None or r[1] - r[0] <= 3 for r in ranges))
        covered = [pc for r in ranges if r for pc in range(r[0], r[1] + 1)]
        self.assertEqual(list(range(0, 0x13c8)), covered)
        # glibc counts the first byte of Fibonacci_rekurzivne (0x11f9) in
        # bin 1151, which gprof reads as lying wholly inside frame_dummy.
        self.assertEqual((0x11f6, 0x11f9), ranges[1151])

    def test_gives_samples_beside_a_routine_to_the_routine(self):
        # With the gap of no-ops before each entry, the bin that holds the
        # recursion's first instruction holds no other code. Without it, that
        # bin also holds frame_dummy's last bytes: its samples are reported
        # as uncertain, and never given to frame_dummy.
        histogram = gmon.read_histogram(gmon_bytes({}))
        for gap, routines, shared in [(4, {"Fibonacci_rekurzivne": 10}, {}),
                                      (0, {"Fibonacci_rekurzivne": 6},
                                       {"Fibonacci_rekurzivne": 4})]:
            with self.subTest(gap=gap):
                symbols = fibonaci_symbols(gap)
                entry = symbols[2].start
                counts = {bin_of(entry, histogram): 4, bin_of(entry + 0x30, histogram): 6}
                found = gmon.attribute(gmon.read_histogram(gmon_bytes(counts)), symbols,
                                       ROUTINES, gap)
                self.assertEqual(routines, found.routines)
                self.assertEqual(shared, found.shared)
                self.assertEqual((0, 10), (found.outside, found.total))

    def test_a_bin_holding_two_routines_goes_to_neither(self):
        # Without the gap the end of the recursion and the start of the
        # loop share a bin: its samples are reported, not guessed.
        histogram = gmon.read_histogram(gmon_bytes({}))
        symbols = fibonaci_symbols(0)
        boundary = bin_of(symbols[3].start, histogram)
        found = gmon.attribute(gmon.read_histogram(gmon_bytes({boundary: 7, 1164: 6})), symbols,
                               ROUTINES, 0)
        self.assertEqual({"Fibonacci_rekurzivne": 6}, found.routines)
        self.assertEqual({"Fibonacci_rekurzivne": 7, "Fibonacci_iteraci": 7}, found.shared)

    def test_runtime_code_is_outside_the_routines(self):
        histogram = gmon.read_histogram(gmon_bytes({}))
        counts = {bin_of(0x1180, histogram): 2, bin_of(0x13b4, histogram): 1}
        found = gmon.attribute(gmon.read_histogram(gmon_bytes(counts)), fibonaci_symbols(4),
                               ROUTINES, 4)
        self.assertEqual(({}, 3), (found.routines, found.outside))

    def test_another_layout_is_read_as_gprof_reads_it(self):
        histogram = gmon.read_histogram(gmon_bytes({}, bins=1000))
        self.assertIsNone(gmon.glibc_scale(histogram))
        found = gmon.attribute(histogram, fibonaci_symbols(4), ROUTINES, 4)
        self.assertFalse(found.exact)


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
        self.assertEqual([["even", "odd"]], callgraph.cycles(routines))
        # Timed, the computation's time stands with its routine: nothing
        # measured divides it between the cycle's members, and neither is
        # given a time per call that no measurement makes.
        rows = [{**r, "uncounted_self_seconds": 0.0} for r in routines.values()]
        basis, costs, inside = account.routine_costs(
            rows, [{"routine": "even", "call": "even(30000)", "seconds": 210e-6, "per_run": 1,
                    "calls": 30001, "helper_calls": {}},
                   {"routine": "rest", "call": "rest(7)", "seconds": 3e-9, "per_run": 1,
                    "calls": 1, "helper_calls": {}}], 0.01)
        self.assertEqual("computations", basis)
        self.assertEqual((210e-6, None), costs["even"])
        self.assertEqual((0.0, None), costs["odd"])
        self.assertEqual({"odd": ["even(30000)"]}, inside)
        # A routine alone in its computation: its time over its own calls.
        self.assertEqual((3e-9, 3e-9), costs["rest"])
        self.assertEqual("even and odd call each other: 30,001 activations in one computation "
                         "even(30000)", profile_words.cycle_text(
                             {"members": ["even", "odd"], "computations": {"even(30000)": 30001}}))

    def test_the_calls_a_computation_makes_of_other_routines(self):
        self.assertEqual("179 calls (and 89 of secti) against 1 (and 90 of secti)",
                         sentences.calls_against({"calls": 179, "against_calls": 1,
                                                "helper_calls": {"secti": 89},
                                                "against_helper_calls": {"secti": 90}}))
        self.assertEqual("91 calls against 1", sentences.calls_against(
            {"calls": 91, "against_calls": 1, "helper_calls": {}}))


# ---------------------------------------------------------------------------
# Google Benchmark's JSON.

def benchmark_entry(name, seconds, iterations=1, run_type="iteration", unit="ns"):
    scale = {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1}[unit]
    return {"name": name, "run_type": run_type, "iterations": iterations,
            "cpu_time": seconds * scale, "real_time": seconds * scale, "time_unit": unit}


class ReadingBenchmarks(unittest.TestCase):
    def test_median_and_spread_of_the_repetitions(self):
        name = "vypocty/gcd(9, 21)/min_time:0.050/min_warmup_time:0.020/repeats:5"
        document = {"benchmarks": [benchmark_entry(name, t, 1000) for t in
                                   (5e-9, 6e-9, 5.5e-9, 5.2e-9, 7e-9)]
                    + [benchmark_entry(name + "_mean", 1.0, run_type="aggregate")]}
        found = benchmark_json.read_results(document)["vypocty/gcd(9, 21)"]
        self.assertAlmostEqual(5.5e-9, found.seconds)
        values = [5e-9, 6e-9, 5.5e-9, 5.2e-9, 7e-9]
        mean = sum(values) / 5
        spread = (sum((v - mean) ** 2 for v in values) / 4) ** 0.5 / mean
        self.assertAlmostEqual(spread, found.cv)
        self.assertEqual((5, 1000), (found.repetitions, found.iterations))

    def test_units(self):
        document = {"benchmarks": [benchmark_entry("rekurze/generujpole()/iterations:1", 0.135,
                                                   unit="ms")]}
        self.assertAlmostEqual(0.135, benchmark_json.read_results(document)["rekurze/generujpole()"]
                               .seconds)

    def test_a_filter_matches_its_computation_alone(self):
        self.assertEqual(r"^vypocty/gcd\(9, 21\)(/|$)", benchmarks.exact_filter("vypocty/gcd(9, 21)"))
        self.assertEqual(r"^rekurze/generujpole\(\)(/|$)",
                         benchmarks.exact_filter("rekurze/generujpole()"))

    def test_the_library_notices_are_explained(self):
        self.assertIn("DEBUG", benchmark_json.library_notice(
            {"context": {"library_build_type": "debug"}}))
        self.assertIsNone(benchmark_json.library_notice({"context": {"library_build_type": "release"}}))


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
        fibonaci = self.summary["programs"]["fibonaci"]
        self.assertEqual({"cpu_seconds": 0.49, "wall_seconds": 0.49, "sampled_seconds": 0.48,
                          "status": 0}, {key: fibonaci["uncounted"][key] for key in
                                         ("cpu_seconds", "wall_seconds", "sampled_seconds",
                                          "status")})
        self.assertEqual(331160282, fibonaci["counted_calls"])
        self.assertEqual({"work_seconds": 0.47, "counting_seconds": 2.44, "other_seconds": 0.02},
                         fibonaci["accounting"])
        self.assertAlmostEqual(2.44 / 331160282, fibonaci["counting_seconds_per_call"])
        self.assertEqual((2.93, 2.93, 0.21), (fibonaci["cpu_seconds"], fibonaci["wall_seconds"],
                                              fibonaci["sampled_seconds"]))

    def test_a_program_with_few_calls_borrows_the_cost_per_call(self):
        rekurze = self.summary["programs"]["rekurze"]
        self.assertIsNone(rekurze["counting_seconds_per_call"])
        self.assertAlmostEqual(3 * 2.44 / 331160282, rekurze["accounting"]["counting_seconds"])
        self.assertFalse(rekurze["accounting_resolved"]["counting"])

    def test_routine_fields(self):
        routines = {r["name"]: r for r in self.summary["programs"]["fibonaci"]["routines"]}
        recursion = routines["Fibonacci_rekurzivne"]
        self.assertEqual((331160281, 0.21, 0.47), (recursion["calls"], recursion["self_seconds"],
                                                   recursion["uncounted_self_seconds"]))
        # 21 of the profiled run's 293 ticks: about sqrt(21) ticks, as a
        # small share; 47 of the twin's 49: far less.
        self.assertAlmostEqual(0.01 * 21 ** 0.5, recursion["self_seconds_error"], places=2)
        self.assertAlmostEqual(sampling.tick_error(47, 49, 0.01),
                               recursion["uncounted_self_seconds_error"], places=5)
        self.assertEqual({"main": 1, "Fibonacci_rekurzivne": 331160280}, recursion["callers"])
        self.assertEqual("Fibonacci_rekurzivne", self.summary["programs"]["fibonaci"]
                         ["routines"][0]["name"])

    def test_computations_and_comparisons(self):
        expected = {"program": "fibonaci", "routine": "Fibonacci_iteraci",
                    "call": "Fibonacci_iteraci(40)", "per_run": 1, "seconds": 48e-9, "cv": 0.02,
                    "repetitions": 5, "iterations": 1000000}
        self.assertEqual(expected, {key: self.summary["computations"][1][key]
                                    for key in expected})
        self.assertIsNone(self.summary["computations"][3]["seconds"], "generujpole() not measured")
        recursion, sort = self.summary["comparisons"]
        self.assertEqual(("fibonaci", "Fibonacci_rekurzivne", "Fibonacci_iteraci"),
                         (recursion["program"], recursion["routine"], recursion["against"]))
        self.assertEqual(331160281, recursion["calls_ratio"])
        self.assertAlmostEqual(0.47 / 48e-9, recursion["time_ratio"])
        self.assertEqual(1, sort["calls_ratio"], "one sort against one generation")
        self.assertIsNone(sort["time_ratio"])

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
        [comparison] = made["comparisons"]
        self.assertEqual((43, {"helper": 14}, 1), (comparison["calls"], comparison["helper_calls"],
                                                   comparison["against_calls"]))
        self.assertIsInstance(comparison["calls"], int)
        self.assertEqual(146, next(r["calls"] for r in made["programs"]["fibonaci"]["routines"]
                                   if r["name"] == "Fibonacci_rekurzivne"),
                         "the routine table keeps the run's calls")
        # Not counted, a computation's calls are not known, never guessed.
        unknown = account.build({"fibonaci": twice}, MEASURED, COMPUTATIONS, COMPARISONS)
        self.assertIsNone(unknown["comparisons"][0]["calls"])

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
        self.dot = dot.render("fibonaci", report["programs"]["fibonaci"])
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
        program = report["programs"]["fibonaci"]
        row = next(r for r in program["routines"] if r["name"] == "Fibonacci_iteraci")
        self.assertIsNone(row["cost_share"])
        self.assertTrue(row["cost_below_resolution"])
        text = terminal.render(report, "Files: here")
        self.assertRegex(text, r"Fibonacci_iteraci .*below resolution \(< 10 ms of the run\)")
        shown = page.render(report, {}, instruction_shares={"fibonaci": {"Fibonacci_iteraci": 0.2}})
        self.assertIn("below resolution (&lt; 10 ms of the run); 20 % of the instructions "
                      "(callgrind)", shown)
        self.assertNotRegex(shown, r"Fibonacci_iteraci</code>(?:(?!</tr>).)*<td>0 %</td>")

    def test_a_small_share_is_shown_as_itself_in_the_graph_and_the_tables(self):
        # 87 ns of 21 µs: 0.4 %, which whole percent would print as none.
        for share, shown in ((0.0041, "0.4 %"), (0.0, "0 %"), (0.006, "1 %"), (0.42, "42 %")):
            with self.subTest(share=share):
                routine = {"name": "f", "calls": 14, "cost_per_call_seconds": 6.2e-9,
                           "cost_share": share}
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


class Lesson(unittest.TestCase):
    PROFILE = {"comparisons": [{"program": "p", "routine": "f", "against": "g", "call": "f(9)",
                                "against_call": "g(9)", "time_ratio": 1.42,
                                "time_ratio_low": 1.23, "time_ratio_high": 1.65,
                                "confirmed": True, "calls": 55, "against_calls": 1,
                                "instruction_ratio": None}]}
    COUNTED = {"comparisons": [{"program": "p", "routine": "f", "against": "g", "call": "f(9)",
                                "against_call": "g(9)", "instruction_ratio": 1.18}],
               "sweeps": [{"program": "p", "routine": "f", "input": "n", "class": "phi^n"},
                          {"program": "p", "routine": "g", "input": "n", "class": "n"}]}
    OPTIMISED = {"computations": [
        {"program": "p", "call": call, "speed": speed, "speedup": 2.0, "change": "",
         "calls_O0": 1, "calls_O2": 1} for call, speed in (("f(9)", "4× faster"),
                                                           ("g(9)", "1.1× slower"))]}

    def test_every_jobs_figure_and_the_sentence_they_make(self):
        [row] = lesson_account.rows(self.PROFILE, None, self.OPTIMISED, self.COUNTED)
        self.assertEqual("f(9) takes 1.42 times as long as g(9) and executes 1.18 times the "
                         "instructions, in 55 calls against 1; f grows as φⁿ, g as n; at -O2, "
                         "4× faster against 1.1× slower.", words.lesson_sentence(row))
        cells = words.lesson_cells(row)
        self.assertEqual("1.42 times as long (1.23–1.65)", cells["time"])
        self.assertEqual("φⁿ against n", cells["growth"])

    def test_one_version_of_a_program_per_sentence(self):
        # The program edited, then the instructions job run again: its
        # counts are of the new version, the main job's and the optimised
        # job's times of the old one. No sentence joins the two.
        def of(document, version, at):
            return {**document, "versions": {"programs": {"p": version}},
                    "made": {"at": at}}
        profile = of(self.PROFILE, "old", "2027-01-03T10:00:00+00:00")
        optimised = of(self.OPTIMISED, "old", "2027-01-03T10:05:00+00:00")
        counted = of(self.COUNTED, "new", "2027-01-03T11:00:00+00:00")
        [row] = lesson_account.rows(profile, None, optimised, counted)
        self.assertEqual(["optimised", "profile"], row["stale"])
        self.assertIsNone(row["time_ratio"])
        self.assertIsNone(row["o2"])
        cells = words.lesson_cells(row)
        self.assertEqual("of another version of p: run cmake --workflow --preset profile",
                         cells["time"])
        self.assertEqual("of another version of p: run cmake --workflow --preset optimised",
                         cells["o2"])
        self.assertEqual("f(9) executes 1.18 times the instructions of g(9); f grows as φⁿ, "
                         "g as n.", words.lesson_sentence(row))
        # The instructions job's own rows take no time of the old version.
        summary = {"versions": {"programs": {"p": "new"}}, "counting": {},
                   "computations": [{"program": "p", "call": "f(9)", "instructions": 100,
                                     "instructions_O2": 50}],
                   "comparisons": [{"program": "p", "call": "f(9)", "against_call": "g(9)",
                                    "instruction_ratio": 1.18}]}
        timed = {**profile, "computations": [{"program": "p", "call": "f(9)",
                                              "seconds": 1e-6}]}
        counts.join_times(summary, timed, optimised)
        self.assertIsNone(summary["computations"][0]["seconds"])
        self.assertEqual(["profile", "optimised"], summary["computations"][0]["other_versions"])
        self.assertIsNone(summary["comparisons"][0]["time_ratio"])
        self.assertIn("of another version of p", instructions_words.no_time_words(
            {**summary["comparisons"][0], "program": "p"}))
        # Of one version, they join.
        timed["versions"] = summary["versions"]
        counts.join_times(summary, timed, None)
        self.assertEqual(1e-6, summary["computations"][0]["seconds"])

    def test_a_figure_whose_job_has_not_run_names_its_command(self):
        [row] = lesson_account.rows(None, None, None, self.COUNTED)
        cells = words.lesson_cells(row)
        self.assertEqual("run cmake --workflow --preset profile", cells["time"])
        self.assertEqual("run cmake --workflow --preset optimised", cells["o2"])
        self.assertEqual("1.18 times the instructions", cells["instructions"])
        self.assertEqual("f(9) executes 1.18 times the instructions of g(9); f grows as φⁿ, "
                         "g as n.", words.lesson_sentence(row))

    def test_fewer_instructions_read_by_the_inverse_ratio(self):
        # 613 against 86,033: 0.0071, which two decimals would show as 0.01.
        counted = {**self.COUNTED, "comparisons": [
            {**self.COUNTED["comparisons"][0], "instruction_ratio": 613 / 86033}]}
        [row] = lesson_account.rows(None, None, None, counted)
        self.assertEqual("140 times fewer instructions", words.lesson_cells(row)["instructions"])
        self.assertTrue(words.lesson_sentence(row).startswith(
            "f(9) executes 140 times fewer instructions than g(9);"))
        [row] = lesson_account.rows(self.PROFILE, None, None, counted)
        self.assertIn("and executes 140 times fewer instructions, in 55 calls",
                      words.lesson_sentence(row))


class WhatTheChangeDid(unittest.TestCase):
    def test_the_first_line_two_outputs_differ_in(self):
        for before, after, found in [
            (b"a\nb\n", b"a\nb\n", None),
            (b"a\nb\n", b"a\nc\n", (2, "b", "c")),
            (b"a\n", b"a\nb\n", (2, "", "b")),
            (b"a", b"a\n", (2, None, "")),
            (b"x\n", b"", (1, "x", "")),
        ]:
            with self.subTest(before=before, after=after):
                self.assertEqual(found, change_account.first_difference(before, after))

    def test_words_that_say_their_numbers(self):
        # A line one side lacks is said to be missing, never None.
        summary = {"programs": {"p": {"stdout_same": False,
                                      "first_difference": [7, "Hotovo.", None]}},
                   "sweeps": [], "computations": []}
        self.assertEqual(["p prints other bytes after the change: line 7, 'Hotovo.' before, "
                          "(no line 7) after"], change_words.change_headlines(summary))
        # A change smaller than a ratio's digits is said to the digits
        # that show it.
        for before, after, said in [(1000000, 999800, "0.02 % fewer"),
                                    (1000, 1003, "0.3 % more"),
                                    (6914247875, 3457123937, "2.0 times fewer"),
                                    (100, 118, "1.18 times as many")]:
            with self.subTest(said):
                self.assertEqual(said, change_words.how_many(before, after))
        self.assertEqual("5 → 5 (the same)", change_words._change_of(5, 5))

    def test_what_is_not_compared_is_said(self):
        said = change_words.outside_words({"outside": ["tools", "CMakeLists.txt"], "golden": ["p"]})
        self.assertIn("tools/ and CMakeLists.txt differ from the baseline's: both versions are "
                      "built and counted with the working tree's, so what the difference does "
                      "is not measured", said)
        self.assertIn("the golden files of p differ", said)
        self.assertIsNone(change_words.outside_words({"outside": [], "golden": []}))


if __name__ == "__main__":
    unittest.main()
