"""The code several jobs share (jobs/shared), on small fixtures: each
routine's and line's counts from a callgrind profile held against gprof's
calls and against the routine's own instructions, one computation's lines
counted apart from the rest of a run, the fit on exact counts of a sweep,
two routines' lines aligned statement by statement, the words on which
rows make their difference and a side's view on the page, and the
instructions set against the time."""

import math
import unittest
from pathlib import Path

from report.core.declarations import Sweep
from report.jobs.instructions import words
from report.jobs.shared import alignment, counts, lines_page, sentences
from report.jobs.shared.figures import CountedComparison, LineCount, LineTotals, Side
from report.measure import counting
from report.stats import fit
from report.tools import callgrind_format

SOURCE = "/src/prog/main.cpp"

# main calls fib once; fib (lines 20-21 of the source, plus 40 instructions
# of an inlined header) calls itself 8 times; nodebug has no line
# information; names are compressed and positions partly relative.
CALLGRIND = (Path(__file__).resolve().parent.parent / "fixtures" / "callgrind_fib.txt").read_text()

ROUTINES = {"main", "fib", "nodebug", "never"}
GPROF = {"fib": {"calls": 9, "callers": {"main": 1, "fib": 8}},
         "main": {"calls": 0, "callers": {}}}


def line_count(routine, line, source, executions, instructions, file=SOURCE):
    return LineCount(file=file, line=line, routine=routine, source=source,
                     executions=executions, instructions=instructions)


class ComputationLines(unittest.TestCase):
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
        found = counting.computation_counts(callgrind_format.read(made),
                                            callgrind_format.read(prepared),
                                            {"gen", "fib", "add", "main"}, SOURCE)
        self.assertEqual(312, found["instructions"])
        self.assertEqual({"fib": 300, "add": 12}, found["routines"])
        self.assertEqual({(20, "fib"): 200, (22, "fib"): 70, (9, "add"): 12}, found["lines"])
        self.assertEqual({"fib": 30}, found["off_source"])
        run = [line_count("fib", n, f"line {n}", 99, 999) for n in (20, 21, 22)]
        rows = counts.computation_line_rows("fib", found, {21: 0, 22: 3}, run)
        self.assertEqual([(20, None, 200), (21, 0, 0), (22, 3, 70)],
                         [(r.line, r.executions, r.instructions) for r in rows])
        totals = counts.line_totals("fib", found)
        self.assertEqual(LineTotals(lines=270, off_source=30, callees=12, total=312), totals)
        c = CountedComparison(program="prog", routine="fib", against="loop", call="fib(4)",
                              against_call="loop(4)",
                              line_totals=[totals, LineTotals(lines=50, off_source=0,
                                                              callees=0, total=50)])
        self.assertEqual("the lines of fib hold 270 of the 312 instructions of fib(4); 30 more "
                         "of its own stand on no line of the source and the other 12 run in the "
                         "routines it calls", words.lines_total_words(c))


class Attribution(unittest.TestCase):
    def setUp(self):
        self.profile = callgrind_format.read(CALLGRIND)

    def test_routines_held_against_gprof(self):
        rows, differences = counts.routine_rows(self.profile, ROUTINES, GPROF)
        by_name = {r.name: r for r in rows}
        self.assertEqual((9, 300, 300), (by_name["fib"].calls,
                                         by_name["fib"].self_instructions,
                                         by_name["fib"].inclusive_instructions))
        self.assertEqual([], differences)
        never = by_name["never"]
        self.assertFalse(never.seen)
        self.assertIsNone(never.self_instructions, "a routine never run has no count, not 0")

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
        fib_lines = {row.line: row for row in lines if row.routine == "fib"}
        self.assertEqual({20: 200, 21: 60}, {n: r.instructions for n, r in fib_lines.items()})
        self.assertEqual(9, fib_lines[21].executions)
        reasons = {item.routine: item for item in unattributed}
        self.assertEqual(40, reasons["fib"].instructions)
        self.assertIn("helper.h", reasons["fib"].why)
        self.assertEqual("no debug information", reasons["nodebug"].why)
        sums = counts.lines_match_self(rows, lines, unattributed)
        # Every routine that ran has its sum: main 5 + 2, fib 300, nodebug 7.
        self.assertEqual({"main", "fib", "nodebug"}, set(sums))
        for routine, found in sums.items():
            self.assertEqual(found.own, found.lines, routine)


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
                self.assertEqual(expected, row.class_)
                self.assertTrue(row.agrees)
                self.assertLess(abs(row.prediction.error), 0.02)
                self.assertEqual(sizes[-1], row.prediction.n)
                self.assertAlmostEqual(1, row.named.instructions / model(named), places=2)
                self.assertAlmostEqual(row.named.instructions * 1e-10, row.named.seconds)

    def test_too_few_sizes_are_said_so(self):
        sweep = Sweep("growth/p/r", "p", "r", "n", "n", False, (1, 2))
        row = counts.sweep_row(sweep, [{"n": 1, "instructions": 10},
                                       {"n": 2, "instructions": 20}])
        self.assertIsNone(row.class_)
        self.assertIn("three", row.why)


class Words(unittest.TestCase):
    def test_fewer_instructions_yet_longer(self):
        said = sentences.instructions_against_time(0.5, 1.9, 1.8, 2.0, subject="at -O2 it")
        self.assertIn("fewer instructions yet takes 1.90 times as long", said)
        self.assertIn("3.8 times as long", said)
        said = sentences.instructions_against_time(1.177, 1.16, 1.12, 1.2, subject="it")
        self.assertNotIn("yet", said)
        self.assertIn("about as long", sentences.instructions_against_time(1.18, 1.05, 0.99, 1.1))


class SideBySide(unittest.TestCase):
    @staticmethod
    def lines(routine, rows):
        return [line_count(routine, line, source, runs, instructions)
                for line, source, runs, instructions in rows]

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
        pairs = [(r.left.lines if r.left else None, r.right.lines if r.right else None)
                 for r in rows]
        # A line of one routine alone follows the row of the line before it.
        self.assertEqual([([70], [90]), (None, [91]), (None, [92]), ([71], None),
                          ([72], None), ([73], [93, 96]), ([74], [94, 97]), (None, [95]),
                          ([75], None), ([76], [98])], pairs)
        test = rows[5].right
        self.assertEqual((150, 2240, [75, 75]), (test.executions, test.instructions,
                                                 test.each_executions))

    def test_the_words_name_the_rows_that_make_the_difference(self):
        left = self.lines("f", self.LEFT)
        right = self.lines("g", self.RIGHT)
        # The exchanges run about as often: 100 against 99.
        right[4].executions, right[7].executions = 50, 49
        left[4].executions = 100
        rows = alignment.align(left, right)
        which = alignment.difference(rows)
        self.assertEqual((5, 6, "executions"), (which.most, which.alike, which.by))
        said = sentences.difference_words("f", "g", rows, which)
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
        # Counts that are equal are said to be, not "about" equal.
        right[7].executions = 50
        rows = alignment.align(left, right)
        self.assertIn("run as often (100 times each); only f has",
                      sentences.difference_words("f", "g", rows, alignment.difference(rows)))
        # Without execution counts, the instructions say it.
        for line in left + right:
            line.executions = None
        rows = alignment.align(left, right)
        self.assertEqual("instructions", alignment.difference(rows).by)

    def test_a_side_of_one_line_shows_the_one_line_it_is(self):
        # A side that folds no lines holds none of its own ("each" is
        # empty): it is then the one line it names.
        side = Side.from_json({"line": 73, "lines": [73], "source": "if (a[i] > a[i + 1]) {",
                               "executions": None, "each_executions": None, "each": [],
                               "instructions": 3000})
        self.assertEqual({"each": [{"line": 73, "source": "if (a[i] > a[i + 1]) {",
                                    "runs": "–", "spent": "3,000", "mispredicted": "–",
                                    "missed": "–"}]},
                         lines_page.side_view(side))


if __name__ == "__main__":
    unittest.main()
