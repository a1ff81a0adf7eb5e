"""The instructions job on small fixtures: the sizes of a sweep worth
counting and the check of a fit's prediction, the stack each routine's
frame and each sweep takes and where it runs out, the job's words true of
their figures (verdicts, memory, the lines' totals, a named size past the
stack limit), the rows that fold several lines on the terminal and the
page, and the page when this job is the only one that has run."""

import dataclasses
import math
import tempfile
import unittest
from pathlib import Path

from report.core import declarations
from report.core.declarations import Computation, Sweep
from report.jobs.instructions import account, terminal, words
from report.jobs import publish
from report.jobs.instructions import page as instructions_page
from report.jobs.instructions.figures import NotTheStack, StackLimit, Summary
from report.jobs.profile.figures import (Comparison as ProfileComparison,
                                         Computation as ProfileComputation,
                                         Summary as ProfileSummary)
from report.jobs.shared import alignment, counts
from report.jobs.shared.figures import (CountedComparison, CountedComputation, CountSweep,
                                        LineCount, LineTotals, ModelFit, StackFit, SweepStack)
from report.measure import counting
from report.page import numbers, templates
from report.stats import fit
from report.tools import callgrind_format, stack_usage

SOURCE = "/src/prog/main.cpp"

# main calls fib once; fib (lines 20-21 of the source, plus 40 instructions
# of an inlined header) calls itself 8 times; nodebug has no line
# information.
CALLGRIND = (Path(__file__).resolve().parent.parent / "fixtures" / "callgrind_fib.txt").read_text()

ROUTINES = {"main", "fib", "nodebug", "never"}
GPROF = {"fib": {"calls": 9, "callers": {"main": 1, "fib": 8}},
         "main": {"calls": 0, "callers": {}}}


def sweep_of(class_name, **fields):
    """A counted sweep's row with only the figures a test reads."""
    return CountSweep(program="p", routine="r", input="n", family="growth/p/r",
                      expected=class_name, **fields)


class ExactFit(unittest.TestCase):
    def test_a_wrong_model_shows_in_the_check(self):
        sizes = [625 * 2 ** k for k in range(4)]
        counted = [8.6 * n * n for n in sizes]
        model = fit.fit_counts(sizes[:-1], counted[:-1], "n log n")
        predicted = fit.predict_count("n log n", model, sizes[-1])
        self.assertGreater(abs(predicted / counted[-1] - 1), 0.02)

    def test_affordable_sizes_stop_at_the_budget(self):
        sizes = [625 * 2 ** k for k in range(6)]          # 625 .. 20000
        first = [17 * n * n for n in sizes[:2]]
        chosen = counting.affordable_sizes(sizes, first, "n^2", budget=5e8)
        self.assertEqual(sizes[:4], chosen, "17 n^2 passes 5e8 between 5000 and 10000")
        self.assertEqual(sizes[:5], counting.affordable_sizes(sizes, first, "n", budget=5e8),
                         "expected to grow as n, it would count 10000 too")


class Words(unittest.TestCase):
    def test_counts_and_predictions(self):
        self.assertEqual("6,165,553,360", numbers.instructions_count(6165553360))
        self.assertEqual("8.65 × 10¹²", numbers.predicted_count(8.65e12))
        for seconds, said in ((850, "14 minutes"), (48.11, "48 s"), (30.004, "30 s"),
                              (2.931, "2.9 s"), (0.0743, "74 ms"), (9.9e-08, "99 ns")):
            self.assertEqual(said, numbers.long_duration(seconds))


class Page(unittest.TestCase):
    def test_the_page_when_only_this_job_has_run(self):
        profile = callgrind_format.read(CALLGRIND)
        rows, _ = counts.routine_rows(profile, ROUTINES, GPROF)
        lines, unattributed = counts.line_rows(profile, ROUTINES, SOURCE,
                                               "int main()\n" * 24, {20: 9})
        computation = Computation("prog", "fib", "fib(4)")
        summary = Summary(
            computations=counts.computation_rows(
                [computation], {"fib(4)": {"O0": {"instructions": 300, "routines": {"fib": 300}},
                                           "O2": {"instructions": 60}}},
                rows, profile, ROUTINES, {"fib(4)": (9, {})}),
            routines={"prog": rows}, lines={"prog": lines},
            unattributed={"prog": unattributed}, comparisons=[], counting={},
            differences=[], failures=[], line_counts_from="gcov",
            sweeps=[counts.sweep_row(
                Sweep("growth/prog/fib", "prog", "fib", "member n", "phi^n", True,
                      tuple(range(12, 20)), 50),
                [{"n": n, "instructions": round(16.6 * fit.PHI ** n)} for n in range(12, 20)],
                None)])
        counts.join_times(summary)
        shown = publish.render(publish.shown_of({"instructions": summary}))
        self.assertIn("cmake --workflow --preset profile", shown, "the main job's command")
        self.assertIn('<details class="source" data-program="prog"', shown)
        self.assertIn("fib(4)", shown)
        self.assertIn("n = 50", shown)
        self.assertIn("no debug information", shown)
        self.assertIn("300", terminal.render(summary))

    def test_code_in_a_sentence_is_set_as_code(self):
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
        self.assertEqual("n", linear.class_)
        self.assertAlmostEqual(48, linear.fit.coefficient)
        # The first n at which 48 n - 16 reaches 8 MiB.
        limit = 8 << 20
        n = account.predicted_limit(linear, limit)
        self.assertEqual(math.ceil((limit + 16) / 48), n)
        self.assertTrue(48 * n - 16 >= limit > 48 * (n - 1) - 16)
        flat = counts.sweep_stack(points(lambda n: 32))
        self.assertEqual("1", flat.class_)
        self.assertIsNone(account.predicted_limit(flat, limit))
        self.assertIsNone(counts.sweep_stack(points(lambda n: 32)[:2]).class_)
        rows = [CountSweep(program="p", routine=r, input="n", family=r, expected="n",
                           stack=st) for r, st in (("f", linear), ("g", flat))]
        self.assertEqual([("f", n)], [(x.routine, x.predicted_n)
                                      for x in account.stack_limits(rows, limit)])
        self.assertEqual([], account.stack_limits(rows, None))

    def test_the_words_of_memory(self):
        self.assertEqual("Fibonacci_rekurzivne(40): 40 deep, 1,904 bytes of stack (536 bytes at "
                         "-O2)", words.memory_line(CountedComputation(
                             program="p", routine="Fibonacci_rekurzivne",
                             call="Fibonacci_rekurzivne(40)", per_run=1, depth=40,
                             stack_bytes=1904, stack_bytes_O2=536)))
        checked = StackLimit(program="p", routine="r", family="growth/p/r",
                             limit_bytes=8 << 20, predicted_n=262144, checked=True,
                             survived_n=235930, failed_n=288358, signal="SIGSEGV")
        self.assertEqual("reaches the 8 MiB stack limit at n ≈ 262,144: checked, it survives "
                         "n = 235,930 and is killed by SIGSEGV at n = 288,358",
                         words.limit_text(checked))
        self.assertIn("the prediction is off: it survives n = 235,930 and still runs at 1.1 n",
                      words.limit_text(checked.replace(failed_n=None)))
        self.assertEqual("reaches the 8 MiB stack limit at n ≈ 262,144, not confirmed: at n = "
                         "235,930 it is killed by SIGSEGV with a 32 MiB stack too, so something "
                         "other than the stack stops it first (its input's preparation, say, "
                         "which is made at that size too and may not hold it)",
                         words.limit_text(checked.replace(
                             survived_n=None, failed_n=None,
                             not_the_stack=NotTheStack(n=235930, signal="SIGSEGV",
                                                       stack_bytes=32 << 20))))
        self.assertIn("which would take 10^36,498 years to get to first (not run)",
                      words.limit_text(StackLimit(program="p", routine="r",
                                                  family="growth/p/r", limit_bytes=8 << 20,
                                                  predicted_n=174764, checked=False,
                                                  log10_seconds=36505.5)))
        phi = sweep_of("phi^n", class_="phi^n",
                       fit=ModelFit("phi^n", coefficient=48.1, constant=-35.0, rms=0.0))
        self.assertAlmostEqual(math.log10(48.1) + 174764 * math.log10(fit.PHI),
                               account.log10_instructions_at(phi, 174764))
        self.assertAlmostEqual(math.log10(48.1 * fit.PHI ** 30 - 35),
                               account.log10_instructions_at(phi, 30))
        self.assertEqual("grows as n, 48 bytes more per n", words.stack_growth(
            sweep_of("n", stack=SweepStack(class_="n", fit=StackFit(coefficient=48.0)))))
        self.assertEqual("stays at 32 bytes", words.stack_growth(
            sweep_of("1", stack=SweepStack(class_="1", fit=StackFit(coefficient=32.0)))))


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
        return [LineCount(file=SOURCE, line=n, routine=routine, source=text, executions=runs,
                          instructions=ins) for n, text, runs, ins in table]

    def test_every_folded_line_keeps_its_text_and_counts(self):
        rows = alignment.align(self.lines("pulenim", self.BISECTION),
                               self.lines("newton", self.NEWTON))
        [folded] = [r.left for r in rows if r.left and len(r.left.lines) > 1]
        self.assertEqual([(31, "dolni = stred;", 15, 45), (33, "horni = stred;", 16, 32)],
                         [(x.line, x.source, x.executions, x.instructions)
                          for x in folded.each])
        c = CountedComparison(program="p", routine="pulenim", against="newton",
                              call="pulenim(2)", against_call="newton(2)",
                              instruction_ratio=2.0, lines=rows,
                              difference_rows=alignment.difference(rows))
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
        row.stack = SweepStack(class_="n")
        limits = [StackLimit(program="p", routine="r", family="growth/p/r",
                             limit_bytes=8 << 20, predicted_n=576716, checked=True,
                             survived_n=519044, failed_n=634388, signal="SIGSEGV")]
        account.beyond_the_stack([row], limits)
        text = terminal.render(Summary(computations=[], comparisons=[], routines={},
                                       sweeps=[row]))
        self.assertIn("n = 10,000,000 lies beyond where its stack runs out (n = 634,388, "
                      "killed by SIGSEGV at the 8 MiB limit): it cannot run there", text)
        self.assertNotIn("about", text.split("10,000,000")[1].splitlines()[0])
        within = counts.sweep_row(dataclasses.replace(sweep, predict=100000),
                                  [{"n": n, "instructions": 15 * n + 10}
                                   for n in sweep.sizes], (1e-9, "the growth job"))
        account.beyond_the_stack([within], limits)
        self.assertNotIn("beyond_stack", within.named.to_json())

    def test_a_sweeps_verdict_is_that_of_its_class_and_its_error(self):
        for found, expected, well, said in [
            ("n^2", "n^2", True, "agrees"),
            ("n^2", "n^2", False, "does not agree: it fits best, but the counts leave 1.2 % "
                                  "about it, beyond the 1 % an exact fit leaves"),
            ("n", "n^2", True, "DIFFERS from the expected n²"),
            ("n", "n^2", False, "DIFFERS from the expected n²"),
        ]:
            with self.subTest(found=found, well=well):
                sweep = sweep_of(expected, class_=found, fitted_well=well,
                                 agrees=well and found == expected,
                                 fit=ModelFit(found, coefficient=1.0, constant=0.0, rms=0.012))
                self.assertEqual(said, words.count_verdict(sweep))
                # The words and the figure are one verdict.
                self.assertEqual(sweep.agrees, said == "agrees")

    def test_a_lines_total_names_what_it_leaves_out(self):
        c = CountedComparison(
            program="p", routine="piRadou", against="piPrimo", call="piRadou(5000000)",
            against_call="piPrimo(5000000)",
            line_totals=[LineTotals(lines=50000016, off_source=0, callees=112500000,
                                    total=162500016),
                         LineTotals(lines=97500015, off_source=0, callees=0,
                                    total=97500015)])
        said = words.lines_total_words(c)
        self.assertEqual("the lines of piRadou hold 50,000,016 of the 162,500,016 instructions "
                         "of piRadou(5000000); the other 112,500,000 run in the routines it "
                         "calls", said)
        c.line_totals[0] = c.line_totals[1]
        self.assertIsNone(words.lines_total_words(c))



class CallsNotAlike(unittest.TestCase):
    """A computation whose second call on the same prepared input executes
    other instructions than its first (a routine that keeps a state between
    its calls) is said so wherever it is shown, its counts are its first
    call's, and its time, of many such calls, is set against none of them."""

    def summary(self, twice):
        computations = [Computation("p", "prace", "prace(100)"),
                        Computation("p", "soucet", "soucet(a, 10)")]
        counted = {"prace(100)": {"O0": {"instructions": 1924, "routines": {},
                                         "calls": twice},
                                  "O2": {"instructions": 1617}},
                   "soucet(a, 10)": {"O0": {"instructions": 962, "routines": {},
                                            "calls": (962, 962)},
                                     "O2": {"instructions": 800}}}
        profile = callgrind_format.read(CALLGRIND)
        rows = counts.computation_rows(computations, counted, [], profile, ROUTINES)
        summary = Summary(computations=rows, comparisons=counts.comparison_rows(
            [declarations.Comparison("p", "prace(100)", "soucet(a, 10)")], rows))
        times = ProfileSummary(
            computations=[ProfileComputation(program="p", routine=c.routine, call=c.call,
                                             per_run=1, seconds=s)
                          for c, s in zip(computations, (1.5e-4, 4e-7))],
            comparisons=[ProfileComparison(program="p", routine="prace", against="soucet",
                                           call="prace(100)", against_call="soucet(a, 10)",
                                           time_ratio=375.0, time_ratio_low=370.0,
                                           time_ratio_high=380.0)])
        return counts.join_times(summary, times)

    def test_said_everywhere_and_no_time_set_against_a_count(self):
        summary = self.summary((1924, 3833))
        prace, soucet = summary.computations
        self.assertEqual((False, [1924, 3833]), (prace.calls_alike, prace.made_twice))
        self.assertEqual(["prace(100)"], summary.comparisons[0].calls_differ)
        self.assertIsNone(prace.ns_per_instruction)
        self.assertAlmostEqual(4e-7 / 962 * 1e9, soucet.ns_per_instruction)
        shown = terminal.render(summary)
        page = publish.render(publish.shown_of({"instructions": summary}))
        for text in (shown, page):
            self.assertIn("the calls of prace(100) are not alike: made twice on the same "
                          "prepared input, its first executes 1,924 instructions and its "
                          "second 3,833", text)
            self.assertNotIn("each of its instructions", text)
        self.assertIn("the calls of prace(100) are not alike: its time is set against no "
                      "count", shown)

    def test_calls_that_are_alike_are_said_nothing_of(self):
        summary = self.summary((1924, 1924))
        self.assertTrue(summary.computations[0].calls_alike)
        self.assertEqual([], summary.comparisons[0].calls_differ)
        shown = terminal.render(summary)
        self.assertNotIn("not alike", shown)
        self.assertIn("each of its instructions", shown)


if __name__ == "__main__":
    unittest.main()
