"""The instructions job's reading, attribution, fits and words, on small
fixtures: valgrind's profile format (compressed names, relative positions,
inlined files, recursion), the computation taken as the difference of two
cachegrind runs, each routine's lines against its own instructions, the
calls against gprof's, the fit on exact counts with its prediction check,
and the page when this job is the only one that has run."""

import dataclasses
import math
import resource
import sys
import tempfile
import unittest
from pathlib import Path

from report.jobs.instructions import page as instructions_page
from report.jobs.instructions import terminal
from report.jobs.instructions import words
from report.jobs.shared import alignment
from report.jobs.shared import counts
from report.jobs.shared import sentences
from report.measure import counting
from report.measure import stack
from report.page import numbers
from report.page import page
from report.stats import fit
from report.tools import callgraph
from report.tools import callgrind_format
from report.tools import stack_usage
from report.tools import valgrind
from report.core.declarations import Computation, Sweep

SOURCE = "/src/prog/main.cpp"

# main calls fib once; fib (lines 20-21 of the source, plus 40 instructions
# of an inlined header) calls itself 8 times; nodebug has no line
# information; names are compressed and positions partly relative.
CALLGRIND = """# callgrind format
version: 1
creator: callgrind-3.19.0
cmd: ./prog
positions: line
events: Ir
summary: 1007

ob=(1) /bin/prog
fl=(1) /src/prog/main.cpp
fn=(1) main
10 5
cfn=(2) fib(int)
calls=1 20
11 300
+1 2

fn=(2)
20 100
fi=(2) /src/prog/helper.h
3 40
fe=(1)
21 60
cfn=(2)
calls=5 20
21 170
cfn=(3) fib(int)'2
calls=3 20
+0 90
* 100

fl=(3) ???
fn=(4) nodebug()
0 7
"""

# The same shape as cachegrind writes it: own instructions only.
CACHEGRIND_FULL = """desc: I1 cache: none
cmd: ./driver 0
events: Ir
fl=./driver.cpp
fn=main
1 50
fn=costs_made_computation
0 18
fl=/src/prog/main.cpp
fn=fib(int)
20 300
fl=???
fn=_dl_start
0 1000
summary: 1368
"""
CACHEGRIND_PREPARED = """cmd: ./driver 0 --prepare-only
events: Ir
fl=./driver.cpp
fn=main
1 61
fn=costs_made_computation
0 3
fl=???
fn=_dl_start
0 1000
summary: 1064
"""

ROUTINES = {"main", "fib", "nodebug", "never"}
GPROF = {"fib": {"calls": 9, "callers": {"main": 1, "fib": 8}},
         "main": {"calls": 0, "callers": {}}}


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

    def test_computation_is_the_difference_outside_the_driver(self):
        full, prepared = callgrind_format.read(CACHEGRIND_FULL), callgrind_format.read(CACHEGRIND_PREPARED)
        self.assertEqual(300, counting.computation_instructions(full, prepared))

    def test_a_computation_s_lines_are_its_own(self):
        # The input is built by gen (line 5) in both runs; the call of fib
        # runs lines 20 and 22, and 30 instructions of a header, and calls
        # add (line 9). In a run of the program, fib's line 21 ran too, for
        # another input: the computation shows it, at 0.
        made = """events: Ir
fl=./driver.cpp
fn=main
1 50
fl=/src/prog/main.cpp
fn=gen(int)
5 40
fn=fib(int)
20 200
22 70
fi=/src/prog/helper.h
3 30
fe=/src/prog/main.cpp
fn=add(int, int)
9 12
"""
        prepared = """events: Ir
fl=./driver.cpp
fn=main
1 61
fl=/src/prog/main.cpp
fn=gen(int)
5 40
"""
        found = counting.computation_counts(callgrind_format.read(made), callgrind_format.read(prepared),
                                                 {"gen", "fib", "add", "main"}, SOURCE)
        self.assertEqual(312, found["instructions"])
        self.assertEqual({"fib": 300, "add": 12}, found["routines"])
        self.assertEqual({(20, "fib"): 200, (22, "fib"): 70, (9, "add"): 12}, found["lines"])
        self.assertEqual({"fib": 30}, found["off_source"])
        run = [{"file": SOURCE, "line": n, "routine": "fib", "source": f"line {n}",
                "executions": 99, "instructions": 999} for n in (20, 21, 22)]
        rows = counts.computation_line_rows("fib", found, {21: 0, 22: 3}, run)
        self.assertEqual([(20, None, 200), (21, 0, 0), (22, 3, 70)],
                         [(r["line"], r["executions"], r["instructions"]) for r in rows])
        totals = counts.line_totals("fib", found)
        self.assertEqual({"lines": 270, "off_source": 30, "callees": 12, "total": 312}, totals)
        c = {"routine": "fib", "against": "loop", "call": "fib(4)", "against_call": "loop(4)",
             "line_totals": [totals, {"lines": 50, "off_source": 0, "callees": 0, "total": 50}]}
        self.assertEqual("the lines of fib hold 270 of the 312 instructions of fib(4); 30 more "
                         "of its own stand on no line of the source and the other 12 run in the "
                         "routines it calls", words.lines_total_words(c))


class Attribution(unittest.TestCase):
    def setUp(self):
        self.profile = callgrind_format.read(CALLGRIND)

    def test_routines_held_against_gprof(self):
        rows, differences = counts.routine_rows(self.profile, ROUTINES, GPROF)
        by_name = {r["name"]: r for r in rows}
        self.assertEqual((9, 300, 300), (by_name["fib"]["calls"],
                                         by_name["fib"]["self_instructions"],
                                         by_name["fib"]["inclusive_instructions"]))
        self.assertEqual([], differences)
        never = by_name["never"]
        self.assertFalse(never["seen"])
        self.assertIsNone(never["self_instructions"], "a routine never run has no count, not 0")

        miscounted = {**GPROF, "fib": {"calls": 8, "callers": {"main": 1, "fib": 7}}}
        _, differences = counts.routine_rows(self.profile, ROUTINES, miscounted)
        self.assertEqual(1, len(differences))
        self.assertIn("fib", differences[0])

    def test_lines_add_up_to_each_routines_own_instructions(self):
        rows, _ = counts.routine_rows(self.profile, ROUTINES, GPROF)
        text = "\n".join(f"line {n}" for n in range(1, 25))
        lines, unattributed = counts.line_rows(self.profile, ROUTINES, SOURCE, text,
                                                     {20: 9, 21: 9})
        self.assertEqual(24, len(lines), "every line, each holding one routine's code")
        fib_lines = {row["line"]: row for row in lines if row["routine"] == "fib"}
        self.assertEqual({20: 200, 21: 60}, {n: r["instructions"] for n, r in fib_lines.items()})
        self.assertEqual(9, fib_lines[21]["executions"])
        reasons = {item["routine"]: item for item in unattributed}
        self.assertEqual(40, reasons["fib"]["instructions"])
        self.assertIn("helper.h", reasons["fib"]["why"])
        self.assertEqual("no debug information", reasons["nodebug"]["why"])
        sums = counts.lines_match_self(rows, lines, unattributed)
        for routine, (on_lines, own) in sums.items():
            self.assertEqual(own, on_lines, routine)


class ExactFit(unittest.TestCase):
    # (class, sizes, count at n, a size to predict)
    CASES = [
        ("log n", [13, 55, 233, 987, 4181, 17711, 75025], lambda n: 35 * math.log(n) + 5, 10 ** 18),
        ("n", [64 * 2 ** k for k in range(8)], lambda n: 19 * n + 10, 10 ** 6),
        ("n^2", [625 * 2 ** k for k in range(4)], lambda n: 8.6 * n * n + 40 * n + 900, 10 ** 6),
        ("phi^n", list(range(12, 33, 2)), lambda n: 16.6 * fit.PHI ** n - 26, 50),
        ("2^n", list(range(4, 21, 2)), lambda n: 9 * 2.0 ** n - 7, 30),
    ]

    def test_each_class_found_and_its_largest_size_predicted(self):
        for expected, sizes, model, named in self.CASES:
            with self.subTest(expected):
                counted = [round(model(n)) for n in sizes]
                sweep = Sweep("growth/p/r", "p", "r", "n", expected, False, tuple(sizes), named)
                row = counts.sweep_row(sweep, [{"n": n, "instructions": c}
                                                     for n, c in zip(sizes, counted)],
                                             (1e-10, "the growth job's time"))
                self.assertEqual(expected, row["class"])
                self.assertTrue(row["agrees"])
                self.assertLess(abs(row["prediction"]["error"]), 0.02)
                self.assertEqual(sizes[-1], row["prediction"]["n"])
                self.assertAlmostEqual(1, row["named"]["instructions"] / model(named), places=2)
                self.assertAlmostEqual(row["named"]["instructions"] * 1e-10,
                                       row["named"]["seconds"])

    def test_a_wrong_model_shows_in_the_check(self):
        sizes = [625 * 2 ** k for k in range(4)]
        counts = [8.6 * n * n for n in sizes]
        model = fit.fit_counts(sizes[:-1], counts[:-1], "n log n")
        predicted = fit.predict_count("n log n", model, sizes[-1])
        self.assertGreater(abs(predicted / counts[-1] - 1), 0.02)

    def test_too_few_sizes_are_said_so(self):
        sweep = Sweep("growth/p/r", "p", "r", "n", "n", False, (1, 2))
        row = counts.sweep_row(sweep, [{"n": 1, "instructions": 10},
                                             {"n": 2, "instructions": 20}])
        self.assertIsNone(row["class"])
        self.assertIn("three", row["why"])

    def test_affordable_sizes_stop_at_the_budget(self):
        sizes = [625 * 2 ** k for k in range(6)]          # 625 .. 20000
        first = [17 * n * n for n in sizes[:2]]
        chosen = counting.affordable_sizes(sizes, first, "n^2", budget=5e8)
        self.assertEqual(sizes[:4], chosen, "17 n^2 passes 5e8 between 5000 and 10000")
        self.assertEqual(sizes[:5], counting.affordable_sizes(sizes, first, "n", budget=5e8),
                         "expected to grow as n, it would count 10000 too")


class Words(unittest.TestCase):
    def test_fewer_instructions_yet_longer(self):
        said = sentences.instructions_against_time(0.5, 1.9, 1.8, 2.0, subject="at -O2 it")
        self.assertIn("fewer instructions yet takes 1.90 times as long", said)
        self.assertIn("3.8 times as long", said)
        said = sentences.instructions_against_time(1.177, 1.16, 1.12, 1.2, subject="it")
        self.assertNotIn("yet", said)
        self.assertIn("about as long", sentences.instructions_against_time(1.18, 1.05, 0.99, 1.1))

    def test_counts_and_predictions(self):
        self.assertEqual("6,165,553,360", numbers.instructions_count(6165553360))
        self.assertEqual("8.65 × 10¹²", numbers.predicted_count(8.65e12))
        self.assertEqual("14 minutes", numbers.long_duration(850))


class Page(unittest.TestCase):
    def test_the_page_when_only_this_job_has_run(self):
        profile = callgrind_format.read(CALLGRIND)
        rows, _ = counts.routine_rows(profile, ROUTINES, GPROF)
        lines, unattributed = counts.line_rows(profile, ROUTINES, SOURCE,
                                                     "int main()\n" * 24, {20: 9})
        computation = Computation("prog", "fib", "fib(4)")
        summary = {
            "computations": counts.computation_rows(
                [computation], {"fib(4)": {"O0": {"instructions": 300, "routines": {"fib": 300}},
                                           "O2": {"instructions": 60}}},
                rows, profile, ROUTINES, {"fib(4)": (9, {})}),
            "routines": {"prog": rows}, "lines": {"prog": lines},
            "unattributed": {"prog": unattributed}, "comparisons": [], "counting": {},
            "differences": [], "failures": [], "line_counts_from": "gcov",
            "sweeps": [counts.sweep_row(
                Sweep("growth/prog/fib", "prog", "fib", "member n", "phi^n", True,
                      tuple(range(12, 20)), 50),
                [{"n": n, "instructions": round(16.6 * fit.PHI ** n)} for n in range(12, 20)],
                None)],
        }
        counts.join_times(summary)
        shown = page.render(None, {}, instructions=summary)
        self.assertIn("cmake --workflow --preset profile", shown, "the main job's command")
        self.assertIn('<details class="source" data-program="prog"', shown)
        self.assertIn("fib(4)", shown)
        self.assertIn("n = 50", shown)
        self.assertIn("no debug information", shown)
        self.assertIn("300", terminal.render(summary))


    def test_code_in_a_sentence_is_set_as_code(self):
        from report.page import templates
        self.assertEqual("f runs <code>if (a &lt; b &amp;&amp; c) {</code> 3 times, g "
                         "<code>x = &#39;*&#39;;</code>",
                         str(templates.code_spans("f runs `if (a < b && c) {` 3 times, g "
                                                  "`x = '*';`")))
        self.assertEqual("a ` alone", str(templates.code_spans("a ` alone")))


class Memory(unittest.TestCase):
    def test_frames_of_the_programs_own_routines_from_the_compilers_report(self):
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder) / "main.cpp"
            source.write_text("")
            (Path(folder) / "costs.cpp.su").write_text(
                f"{source}:31:5:int Fibonacci_rekurzivne(int)\t48\tstatic\n"
                f"{source}:45:5:unsigned long long soucet(long long, int)\t32\tstatic\n"
                f"{source}:67:5:int program_main(int, char**)\t16\tstatic\n"
                f"{Path(folder) / 'costs.h'}:9:1:void costs::make(const costs::Call&)\t16\t"
                "static\n"
                f"{source}:80:5:int varies(int)\t24\tdynamic,bounded\n")
            found = stack_usage.frame_sizes([str(Path(folder) / "costs.cpp.o")], str(source))
        self.assertEqual({"Fibonacci_rekurzivne": 48, "soucet": 32, "main": 16, "varies": 24},
                         found)

    def test_the_stacks_class_and_where_it_reaches_the_limit(self):
        def points(bytes_at):
            return [{"n": n, "depth": n, "stack_bytes": bytes_at(n)} for n in (10, 20, 40, 80)]
        linear = counts.sweep_stack(points(lambda n: 48 * n - 16))
        self.assertEqual("n", linear["class"])
        self.assertAlmostEqual(48, linear["fit"]["coefficient"])
        # The first n at which 48 n - 16 reaches 8 MiB.
        limit = 8 << 20
        n = counts.predicted_limit(linear, limit)
        self.assertEqual(math.ceil((limit + 16) / 48), n)
        self.assertTrue(48 * n - 16 >= limit > 48 * (n - 1) - 16)
        flat = counts.sweep_stack(points(lambda n: 32))
        self.assertEqual("1", flat["class"])
        self.assertIsNone(counts.predicted_limit(flat, limit))
        self.assertIsNone(counts.sweep_stack(points(lambda n: 32)[:2])["class"])
        rows = [{"program": "p", "routine": r, "family": r, "stack": st}
                for r, st in (("f", linear), ("g", flat))]
        self.assertEqual([("f", n)], [(x["routine"], x["predicted_n"])
                                      for x in counts.stack_limits(rows, limit)])
        self.assertEqual([], counts.stack_limits(rows, None))

    def test_the_words_of_memory(self):
        self.assertEqual("Fibonacci_rekurzivne(40): 40 deep, 1,904 bytes of stack (536 bytes at "
                         "-O2)", words.memory_line({"call": "Fibonacci_rekurzivne(40)",
                                                      "depth": 40, "stack_bytes": 1904,
                                                      "stack_bytes_O2": 536}))
        checked = {"limit_bytes": 8 << 20, "predicted_n": 262144, "checked": True,
                   "survived_n": 235930, "failed_n": 288358, "signal": "SIGSEGV"}
        self.assertEqual("reaches the 8 MiB stack limit at n ≈ 262,144: checked, it survives "
                         "n = 235,930 and is killed by SIGSEGV at n = 288,358",
                         words.limit_text(checked))
        self.assertIn("the prediction is off: it survives n = 235,930 and still runs at 1.1 n",
                      words.limit_text({**checked, "failed_n": None}))
        self.assertEqual("reaches the 8 MiB stack limit at n ≈ 262,144, not confirmed: at n = "
                         "235,930 it is killed by SIGSEGV with a 32 MiB stack too, so something "
                         "other than the stack stops it first",
                         words.limit_text({**checked, "survived_n": None, "failed_n": None,
                                             "not_the_stack": {"n": 235930, "signal": "SIGSEGV",
                                                               "stack_bytes": 32 << 20}}))
        self.assertIn("which would take 10^36,498 years to get to first (not run)",
                      words.limit_text({"limit_bytes": 8 << 20, "predicted_n": 174764,
                                          "checked": False, "log10_seconds": 36505.5}))
        phi = {"class": "phi^n", "fit": {"coefficient": 48.1, "constant": -35.0}}
        self.assertAlmostEqual(math.log10(48.1) + 174764 * math.log10(fit.PHI),
                               counts.log10_instructions_at(phi, 174764))
        self.assertAlmostEqual(math.log10(48.1 * fit.PHI ** 30 - 35),
                               counts.log10_instructions_at(phi, 30))
        self.assertEqual("grows as n, 48 bytes more per n", words.stack_growth(
            {"stack": {"class": "n", "fit": {"coefficient": 48.0}}}))
        self.assertEqual("stays at 32 bytes", words.stack_growth(
            {"stack": {"class": "1", "fit": {"coefficient": 32.0}}}))


class StackLimitCheck(unittest.TestCase):
    """The check of a predicted stack limit, on stand-in drivers: one whose
    need of stack grows 1,000 bytes per n, and one that crashes past
    n = 500 whatever its stack (an array too small for the size)."""

    DRIVER = """#!{python}
import os, resource, signal, sys
size = int(sys.argv[3])
if {stack} and size * 1000 > resource.getrlimit(resource.RLIMIT_STACK)[0] \\
        or not {stack} and size > 500:
    os.kill(os.getpid(), signal.SIGSEGV)
"""

    def check(self, stack_bound):
        _, hard = resource.getrlimit(resource.RLIMIT_STACK)
        if hard != resource.RLIM_INFINITY and hard < 4 * 10 ** 6:
            self.skipTest(f"the hard stack limit, {hard} bytes, leaves no room to tell")
        with tempfile.TemporaryDirectory() as folder:
            driver = Path(folder) / "driver"
            driver.write_text(self.DRIVER.format(python=sys.executable, stack=stack_bound))
            driver.chmod(0o755)
            return stack.check_limit(str(driver), "f", 1000, 10 ** 6)

    def test_a_stack_that_runs_out_where_predicted(self):
        self.assertEqual({"survived_n": 900, "failed_n": 1100, "signal": "SIGSEGV",
                          "not_the_stack": None}, self.check(stack_bound=True))

    def test_a_crash_with_ample_stack_is_not_the_stacks(self):
        found = self.check(stack_bound=False)
        self.assertEqual({"n": 900, "signal": "SIGSEGV", "stack_bytes": 4 * 10 ** 6},
                         found["not_the_stack"])
        self.assertIsNone(found["failed_n"])


class SideBySide(unittest.TestCase):
    @staticmethod
    def lines(routine, rows):
        return [{"routine": routine, "line": line, "source": source, "executions": runs,
                 "instructions": instructions} for line, source, runs, instructions in rows]

    LEFT = [(70, "{", 1, 4), (71, "    bool swapped = true;", 1, 1),
            (72, "    for (int i = 0; i < n - j; i++) {", 200, 1000),
            (73, "        if (arr[i] > arr[i + 1]) {", 200, 3000),
            (74, "            int tmp = arr[i];", 100, 700),
            (75, "            swapped = true;", 100, 100), (76, "}", 1, 4)]
    RIGHT = [(90, "{", 1, 4), (91, "    bool swapped = false;", 1, 1),
             (92, "    for (int j = i; j < size - i - 1; j++) {", 80, 450),
             (93, "        if (array[j] < array[j + 1]) {", 75, 1120),
             (94, "            int tmp = array[j];", 50, 350),
             (95, "    for (int j = size - 2 - i; j > i; j--) {", 80, 300),
             (96, "        if (array[j] > array[j - 1]) {", 75, 1120),
             (97, "            int tmp = array[j];", 49, 348), (98, "}", 1, 2)]

    def test_the_same_statement_stands_on_one_row_whatever_its_names_and_directions(self):
        rows = alignment.align(self.lines("f", self.LEFT), self.lines("g", self.RIGHT))
        pairs = [((r["left"] or {}).get("lines"), (r["right"] or {}).get("lines")) for r in rows]
        # A line of one routine alone follows the row of the line before it.
        self.assertEqual([([70], [90]), (None, [91]), (None, [92]), ([71], None),
                          ([72], None), ([73], [93, 96]), ([74], [94, 97]), (None, [95]),
                          ([75], None), ([76], [98])], pairs)
        test = rows[5]["right"]
        self.assertEqual((150, 2240, [75, 75]), (test["executions"], test["instructions"],
                                                 test["each_executions"]))

    def test_the_words_name_the_rows_that_make_the_difference(self):
        left = self.lines("f", self.LEFT)
        right = self.lines("g", self.RIGHT)
        # The exchanges run about as often: 100 against 99.
        right[4]["executions"], right[7]["executions"] = 50, 49
        left[4]["executions"] = 100
        rows = alignment.align(left, right)
        which = alignment.difference(rows)
        self.assertEqual((5, 6, "executions"), (which["most"], which["alike"], which["by"]))
        said = sentences.difference_words({"routine": "f", "against": "g", "lines": rows,
                                         "difference_rows": which})
        # Each side says its own text; a row that folds lines of other texts
        # names each of them with its own count.
        self.assertEqual(
            "f runs `if (arr[i] > arr[i + 1]) {` 200 times, g runs "
            "`if (array[j] < array[j + 1]) {` 75 times (line 93) and "
            "`if (array[j] > array[j - 1]) {` 75 times (line 96), 150 times together; "
            "f's `int tmp = arr[i];` and g's `int tmp = array[j];` run about as often "
            "(100 against 99); only f has "
            "`for (int i = 0; i < n - j; i++) {` (200 times, 1,000 instructions); only g has "
            "`for (int j = i; j < size - i - 1; j++) {` (80 times, 450 instructions)", said)
        # Without execution counts, the instructions say it.
        for line in left + right:
            line["executions"] = None
        rows = alignment.align(left, right)
        self.assertEqual("instructions", alignment.difference(rows)["by"])


class FoldedRows(unittest.TestCase):
    """A row that folds two lines of one routine shows each of them: its
    text, its executions and its instructions, in the JSON, on the page
    and in the terminal (bisection against Newton's method: the two
    halvings are one statement once names are set aside)."""

    NEWTON = [(20, "    double x = a;", 1, 4), (21, "    while (fabs(x * x - a) > eps) {", 6, 60),
              (22, "        x = (x + a / x) / 2;", 5, 55), (23, "    return x;", 1, 3)]
    BISECTION = [(28, "        double stred = (dolni + horni) / 2;", 31, 248),
                 (30, "        if (stred * stred > x) {", 31, 186),
                 (31, "            dolni = stred;", 15, 45),
                 (33, "            horni = stred;", 16, 32),
                 (35, "    return dolni;", 1, 3)]

    @staticmethod
    def lines(routine, table):
        return [{"line": n, "routine": routine, "source": text, "executions": runs,
                 "instructions": ins} for n, text, runs, ins in table]

    def test_every_folded_line_keeps_its_text_and_counts(self):
        rows = alignment.align(self.lines("pulenim", self.BISECTION),
                                  self.lines("newton", self.NEWTON))
        [folded] = [r["left"] for r in rows if r["left"] and len(r["left"]["lines"]) > 1]
        self.assertEqual([(31, "dolni = stred;", 15, 45), (33, "horni = stred;", 16, 32)],
                         [(x["line"], x["source"], x["executions"], x["instructions"])
                          for x in folded["each"]])
        c = {"program": "p", "routine": "pulenim", "against": "newton", "call": "pulenim(2)",
             "against_call": "newton(2)", "instruction_ratio": 2.0, "lines": rows,
             "difference_rows": alignment.difference(rows)}
        c["difference"] = sentences.difference_words(c)
        said = terminal.comparison_line(c)
        shown = str(instructions_page.side_by_side_view(c))
        for text in ("dolni = stred;", "horni = stred;"):
            self.assertIn(text, said)
            self.assertIn(text, shown)
        self.assertIn("31 `dolni = stred;` 15 times, 45 instructions; "
                      "33 `horni = stred;` 16 times, 32 instructions", said)
        for figure in ("15", "16", "45", "32"):
            self.assertIn(f"<td>{figure}</td>", shown.replace("<br>", "</td><td>"))


class WordsTrueOfTheirFigures(unittest.TestCase):
    def test_a_named_size_past_the_stack_limit_says_it_cannot_run(self):
        sweep = Sweep("growth/p/r", "p", "r", "n", "n", True, (64, 128, 256, 512, 1024), 10000000)
        row = counts.sweep_row(sweep, [{"n": n, "instructions": 15 * n + 10}
                                             for n in sweep.sizes], (1e-9, "the growth job"))
        row["stack"] = {"class": "n"}
        limits = [{"program": "p", "routine": "r", "family": "growth/p/r", "limit_bytes": 8 << 20,
                   "predicted_n": 576716, "checked": True, "survived_n": 519044,
                   "failed_n": 634388, "signal": "SIGSEGV"}]
        counts.beyond_the_stack([row], limits)
        text = terminal.render({"computations": [], "comparisons": [],
                                             "routines": {}, "sweeps": [row]})
        self.assertIn("n = 10,000,000 lies beyond where its stack runs out (n = 634,388, "
                      "killed by SIGSEGV at the 8 MiB limit): it cannot run there", text)
        self.assertNotIn("about", text.split("10,000,000")[1].splitlines()[0])
        within = counts.sweep_row(dataclasses.replace(sweep, predict=100000),
                                        [{"n": n, "instructions": 15 * n + 10}
                                         for n in sweep.sizes], (1e-9, "the growth job"))
        counts.beyond_the_stack([within], limits)
        self.assertNotIn("beyond_stack", within["named"])

    def test_a_sweeps_verdict_is_that_of_its_class_and_its_error(self):
        for found, expected, well, said in [
            ("n^2", "n^2", True, "agrees"),
            ("n^2", "n^2", False, "agrees, loosely: the counts leave 1.2 % about the fit"),
            ("n", "n^2", True, "DIFFERS from the expected n²"),
            ("n", "n^2", False, "DIFFERS from the expected n²"),
        ]:
            with self.subTest(found=found, well=well):
                self.assertEqual(said, words.count_verdict(
                    {"class": found, "expected": expected, "fitted_well": well,
                     "fit": {"rms": 0.012}}))

    def test_a_lines_total_names_what_it_leaves_out(self):
        c = {"routine": "piRadou", "against": "piPrimo", "call": "piRadou(5000000)",
             "against_call": "piPrimo(5000000)",
             "line_totals": [{"lines": 50000016, "off_source": 0, "callees": 112500000,
                              "total": 162500016},
                             {"lines": 97500015, "off_source": 0, "callees": 0,
                              "total": 97500015}]}
        said = words.lines_total_words(c)
        self.assertEqual("the lines of piRadou hold 50,000,016 of the 162,500,016 instructions "
                         "of piRadou(5000000); the other 112,500,000 run in the routines it "
                         "calls", said)
        c["line_totals"][0] = c["line_totals"][1]
        self.assertIsNone(words.lines_total_words(c))


if __name__ == "__main__":
    unittest.main()
