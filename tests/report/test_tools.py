"""The readers of the tools' outputs, on small fixtures: gprof's call graph
and sampled time and the names it prints, its line-by-line profile,
gmon.out's histogram (laid out as glibc lays it out) and its arcs, each
bin's samples given to the routine whose code it holds, a compiler's copy
of a routine counted as the routine, Google Benchmark's JSON, and
valgrind's profile format (compressed names, relative positions, inlined
files, recursion), its functions renamed as the reports name them."""

import json
import struct
import tempfile
import unittest
from pathlib import Path

from report.core import names
from report.measure import benchmarks
from report.tools import benchmark_json
from report.tools import callgraph
from report.tools import callgrind_format
from report.tools import callgrind_names
from report.tools import gmon
from report.tools import gprof
from report.tools import gprof_text
from report.tools import valgrind

FIXTURES = Path(__file__).resolve().parent / "fixtures"
FIXTURE = (FIXTURES / "gprof.txt").read_text()
EXPECTED = json.loads((FIXTURES / "expected.json").read_text())


# ---------------------------------------------------------------------------
# gprof's report.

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


# `gprof -b -l -L -z` of a small program: fib's samples on three of its
# lines (and one of frame_dummy's, which has no line), the calls on the
# line at its entry; main and show took none, show's lines printed out of
# address order (a loop's test placed after its body); a template's
# instance in a header.
LINE_PROFILE = """Flat profile:

Each sample counts as 0.01 seconds.
  %   cumulative   self              self     total
 time   seconds   seconds    calls  ps/call  ps/call  name
 50.00      0.05     0.05                             fib(int) (/src/prog/main.cpp:21 @ 1150)
 30.00      0.08     0.03                             fib(int) (/src/prog/main.cpp:22 @ 1170)
 10.00      0.09     0.01      109    91.74    91.74  fib(int) (/src/prog/main.cpp:19 @ 1130)
 10.00      0.10     0.01                             frame_dummy
  0.00      0.10     0.00        1     0.00     0.00  main (/src/prog/main.cpp:31 @ 1210)
  0.00      0.10     0.00                             main (/src/prog/main.cpp:30 @ 1200)
  0.00      0.10     0.00                             show(int*) (/src/prog/main.cpp:41 @ 1260)
  0.00      0.10     0.00                             show(int*) (/src/prog/main.cpp:40 @ 1240)
  0.00      0.10     0.00                             int soucet<int>(int const*, int) (/src/prog/sum.h:5 @ 1300)

			Call graph


granularity: each sample hit covers 2 byte(s) for 10.00% of 0.10 seconds

index % time    self  children    called     name
                0.00    0.00      54/109         fib(int) (/src/prog/main.cpp:21 @ 1150) [3]
                0.00    0.00      54/109         fib(int) (/src/prog/main.cpp:22 @ 1170) [4]
                0.00    0.00       1/109         main (/src/prog/main.cpp:31 @ 1210) [7]
[1]     10.0    0.01    0.00     109         fib(int) (/src/prog/main.cpp:19 @ 1130) [1]
-----------------------------------------------
"""

MAIN_CPP = "/src/prog/main.cpp"


class ReadingTheProfileByLine(unittest.TestCase):
    def setUp(self):
        self.lines = gprof_text.parse_line_profile(LINE_PROFILE)

    def test_each_line_s_share_of_the_samples_and_none_of_code_without_lines(self):
        self.assertEqual({("fib", MAIN_CPP, 21): 50.0, ("fib", MAIN_CPP, 22): 30.0,
                          ("fib", MAIN_CPP, 19): 10.0}, self.lines.samples)

    def test_each_routine_is_entered_at_its_lowest_address(self):
        # show: the line printed second; main: not the line its calls
        # column is on; every routine, sampled or not, by its report name.
        self.assertEqual({"fib": (MAIN_CPP, 19), "main": (MAIN_CPP, 30),
                          "show": (MAIN_CPP, 40), "soucet<int>": ("/src/prog/sum.h", 5)},
                         self.lines.entries)

    def test_a_report_without_line_information_has_no_lines(self):
        lines = gprof_text.parse_line_profile(FIXTURE)
        self.assertEqual(({}, {}), (lines.samples, lines.entries))

    def test_gprof_asked_by_line_and_a_failure_costs_only_the_lines(self):
        # A stand-in for gprof: prints the profile where it is asked for
        # every line by its full path, fails otherwise.
        with tempfile.TemporaryDirectory() as folder:
            tool = Path(folder) / "gprof"
            (Path(folder) / "lines.txt").write_text(LINE_PROFILE)
            tool.write_text('#!/bin/sh\ncase "$*" in *"-b -l -L -z "*) cat "$(dirname "$0")/'
                            'lines.txt";; *) echo "gprof: not by line" >&2; exit 1;; esac\n')
            tool.chmod(0o755)
            found = gprof.line_profile(str(tool), "/bin/prog", folder)
            self.assertEqual(self.lines, found)
            tool.write_text('#!/bin/sh\necho "gprof: file format not recognized" >&2\nexit 1\n')
            self.assertEqual(gprof_text.Lines(), gprof.line_profile(str(tool), "/bin/prog",
                                                                    folder))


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
# gmon.out's arcs.

# A driver built at -O2: the computation's routine f, its split-off copy
# right after it (which gprof would count for f's neighbour), a helper g
# that f calls, and the driver's own function that makes the computation.
SYMBOLS = [gmon.Symbol(names.bare_name(name), start, size) for name, start, size in [
    ("make(costs::Call const&)", 0x1000, 0x40),
    ("f(int)", 0x1100, 0x80),
    ("f(int) [clone .part.0]", 0x1180, 0x60),
    ("g(int, int)", 0x1200, 0x30),
    ("setup()", 0x1300, None),
    ("atexit", 0x1400, 0x10),
]]


def arc(caller, callee, count):
    return gmon.Arc(caller, callee, count)


class CallsFromArcs(unittest.TestCase):
    def test_a_copy_counts_as_its_routine_and_its_calls_as_its_own(self):
        found = gmon.calls([
            arc(0x1010, 0x1108, 1),        # make -> f
            arc(0x1120, 0x1188, 40),       # f -> its copy
            arc(0x11a0, 0x1188, 60),       # the copy -> itself
            arc(0x11b0, 0x1204, 7),        # the copy -> g
            arc(0x1310, 0x1204, 2),        # setup (no size: up to atexit) -> g
            arc(0x9000, 0x1108, 3),        # from code outside any symbol
        ], SYMBOLS, {"f", "g"})
        self.assertEqual({"calls": 104, "callers": {"make": 1, "f": 100, None: 3},
                          "callees": {"f": 100, "g": 7}}, found["f"])
        self.assertEqual({"calls": 9, "callers": {"f": 7, "setup": 2}, "callees": {}},
                         found["g"])

    def test_the_arcs_are_read_from_a_gmon_out(self):
        histogram = b"gmon" + (1).to_bytes(4, "little") + bytes(12) + bytes([0]) + \
            (0x1000).to_bytes(8, "little") + (0x1008).to_bytes(8, "little") + \
            (4).to_bytes(4, "little") + (100).to_bytes(4, "little") + b"seconds".ljust(15, b"\0") \
            + b"s" + bytes(8)
        one_arc = bytes([1]) + (0x1010).to_bytes(8, "little") + (0x1108).to_bytes(8, "little") + \
            (5).to_bytes(4, "little")
        self.assertEqual([gmon.Arc(0x1010, 0x1108, 5)], gmon.read_arcs(histogram + one_arc))

    def test_bare_names_of_copies(self):
        for printed, bare in [("f(int) [clone .part.0]", "f"),
                              ("f(int) [clone .constprop.0] [clone .cold]", "f"),
                              ("ns::g(int*, int) [clone .isra.0]", "ns::g")]:
            with self.subTest(printed):
                self.assertEqual(bare, names.bare_name(printed))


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
        # The middle one of the five, to a femtosecond (at the default
        # seven places any time of nanoseconds would pass, the mean too).
        self.assertAlmostEqual(5.5e-9, found.seconds, delta=1e-15)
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
        self.assertEqual(r"^vypocty/gcd\(9, 21\)(/|$)",
                         benchmarks.exact_filter("vypocty/gcd(9, 21)"))
        self.assertEqual(r"^rekurze/generujpole\(\)(/|$)",
                         benchmarks.exact_filter("rekurze/generujpole()"))

    def test_the_library_notices_are_explained(self):
        self.assertIn("DEBUG", benchmark_json.library_notice(
            {"context": {"library_build_type": "debug"}}))
        self.assertIsNone(benchmark_json.library_notice(
            {"context": {"library_build_type": "release"}}))


# ---------------------------------------------------------------------------
# valgrind's profile format.

SOURCE = "/src/prog/main.cpp"

# main calls fib once; fib (lines 20-21 of the source, plus 40 instructions
# of an inlined header) calls itself 8 times; nodebug has no line
# information; names are compressed and positions partly relative.
CALLGRIND = (FIXTURES / "callgrind_fib.txt").read_text()


class Reader(unittest.TestCase):
    def test_callgrind_profile(self):
        profile = callgrind_format.read(CALLGRIND)
        self.assertEqual(1007, profile.total)
        self.assertEqual(7, profile.functions["main"])
        self.assertEqual(300, profile.functions["fib(int)"])
        self.assertEqual(9, profile.calls_into("fib(int)", "fib(int)'2"))
        self.assertEqual(300, profile.inclusive("fib(int)", "fib(int)'2"), "from main alone")
        self.assertEqual(307, profile.inclusive("main"), "nothing calls main: own and calls")
        self.assertEqual(200, profile.lines[("fib(int)", SOURCE, 20)], "* after a call's +0")
        self.assertEqual(40, profile.lines[("fib(int)", "/src/prog/helper.h", 3)])
        self.assertEqual(60, profile.lines[("fib(int)", SOURCE, 21)], "fe= returns to the source")
        self.assertEqual(2, profile.lines[("main", SOURCE, 12)], "+1 after line 11")

    def test_names_of_routines(self):
        for function in ("fib(int)", "fib(int)'2", "fib(int) [clone .part.0]", "fib"):
            self.assertEqual("fib", valgrind.routine_name(function))
        self.assertEqual("(below main)", valgrind.routine_name("(below main)"))

    def test_a_name_used_before_it_is_defined(self):
        with self.assertRaises(callgraph.FormatError):
            callgrind_format.read("events: Ir\nfn=(9)\n1 2\n")


class RenamingTheFunctions(unittest.TestCase):
    """valgrind's names, rewritten to the reports' through the name
    compression, and nothing else."""

    def setUp(self):
        self.saved = set(names._overloaded)
        names.learn(["sum(int)", "sum(int, int)"])

    def tearDown(self):
        names._overloaded.clear()
        names._overloaded.update(self.saved)

    def test_compressed_names_where_they_are_defined(self):
        renamed = callgrind_names.rename(CALLGRIND)
        before, after = CALLGRIND.splitlines(), renamed.splitlines()
        self.assertEqual(len(before), len(after))
        changed = {(old, new) for old, new in zip(before, after) if old != new}
        self.assertEqual({("cfn=(2) fib(int)", "cfn=(2) fib"),
                          ("cfn=(3) fib(int)'2", "cfn=(3) fib'2"),
                          ("fn=(4) nodebug()", "fn=(4) nodebug")}, changed)
        # The same costs, under the new names.
        old, new = callgrind_format.read(CALLGRIND), callgrind_format.read(renamed)
        named = {"main": "main", "fib(int)": "fib", "fib(int)'2": "fib'2",
                 "nodebug()": "nodebug"}
        self.assertEqual({named[f]: cost for f, cost in old.functions.items()}, new.functions)
        self.assertEqual({(named[a], named[b]): arc for (a, b), arc in old.arcs.items()},
                         new.arcs)
        self.assertEqual({(named[f], file, line): cost for (f, file, line), cost
                          in old.lines.items()}, new.lines)
        self.assertEqual(old.total, new.total)

    def test_uncompressed_names_as_the_job_s_valgrind_writes_them(self):
        profile = ("events: Ir\nob=/usr/lib/libc.so.6\nfl=???\nfn=(below main)\n0 3\n"
                   "cob=/bin/prog\ncfl=/src/prog/main.cpp\ncfn=main\ncalls=1 0\n0 2\n"
                   "ob=/bin/prog\nfl=/src/prog/main.cpp\nfn=int soucet<int>(int const*, int)\n"
                   "5 4\njump=2 6\njfn=show(int*)\nfn=sum(int)\r\n7 1\n"
                   "fn=mean(int*, int) [clone .part.0]\n9 1\n")
        renamed = callgrind_names.rename(profile)
        for line in ("fn=(below main)", "cfn=main", "fn=soucet<int>", "jfn=show",
                     "fn=sum(int)\r", "fn=mean", "cfl=/src/prog/main.cpp",
                     "cob=/bin/prog", "fl=???"):
            with self.subTest(line=line):
                self.assertIn(line + "\n", renamed)
        self.assertEqual(profile.count("\n"), renamed.count("\n"))

    def test_the_file_is_renamed_in_place_and_valgrind_s_kept_beside_it(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "callgrind.out"
            path.write_text(CALLGRIND)
            callgrind_names.rename_file(path)
            self.assertEqual(CALLGRIND, (Path(folder) / "valgrind.callgrind.out").read_text())
            self.assertEqual(callgrind_names.rename(CALLGRIND), path.read_text())
            self.assertIn("cfn=(2) fib\n", path.read_text())
            self.assertEqual({"callgrind.out", "valgrind.callgrind.out"},
                             {p.name for p in Path(folder).iterdir()})


if __name__ == "__main__":
    unittest.main()
