"""The lesson's rows and words, on small summaries of the jobs: every job's
figure of a comparison joined into one sentence and its cells, only figures
of one version of the program joined (the instructions job's own rows
included), a figure whose job has not run naming its command, and fewer
instructions read by the inverse ratio."""

import unittest

from report.core.records import Made, Version
from report.jobs.instructions import words as instructions_words
from report.jobs.instructions.figures import Summary as InstructionsSummary
from report.jobs.lesson import account as lesson_account
from report.jobs.lesson import words
from report.jobs.optimised.figures import Computation as OptimisedComputation
from report.jobs.optimised.figures import Summary as OptimisedSummary
from report.jobs.profile.figures import Comparison, Computation
from report.jobs.profile.figures import Summary as ProfileSummary
from report.jobs.shared import counts
from report.jobs.shared.figures import CountedComparison, CountedComputation, CountSweep


def profile():
    """The main job's comparison of f(9) against g(9) in the program p."""
    return ProfileSummary(comparisons=[Comparison(
        program="p", routine="f", against="g", call="f(9)", against_call="g(9)",
        time_ratio=1.42, time_ratio_low=1.23, time_ratio_high=1.65, confirmed=True,
        calls=55, against_calls=1, instruction_ratio=None)])


def counted(instruction_ratio=1.18):
    """The instructions job's comparison of the same two, and a sweep of
    each routine."""
    return InstructionsSummary(
        comparisons=[CountedComparison(program="p", routine="f", against="g", call="f(9)",
                                       against_call="g(9)",
                                       instruction_ratio=instruction_ratio)],
        sweeps=[CountSweep(program="p", routine="f", input="n", class_="phi^n"),
                CountSweep(program="p", routine="g", input="n", class_="n")])


def optimised():
    """The optimised job's times of both at -O0 and -O2: f 4.0 times as fast
    at -O2 (3.8 to 4.2), g 1.1 times as slow (its speed-up 1/1.1, between
    0.85 and 0.95)."""
    return OptimisedSummary(computations=[
        OptimisedComputation(program="p", routine=call[0], call=call, calls_O0=1, calls_O2=1,
                             seconds_O0=o0, seconds_O2=o2, speedup=o0 / o2, speedup_low=low,
                             speedup_high=high)
        for call, o0, o2, low, high in (("f(9)", 4.0, 1.0, 3.8, 4.2),
                                        ("g(9)", 1.0, 1.1, 0.85, 0.95))])


class Lesson(unittest.TestCase):
    def test_calls_that_are_not_alike_are_said_beside_the_time(self):
        summary = counted()
        summary.comparisons[0].calls_differ = ["f(9)"]
        [row] = lesson_account.rows(profile(), None, None, summary)
        said = words.lesson_sentence(row)
        self.assertIn("; the calls of f(9) are not alike: its time is of calls that differ, "
                      "its instructions its first call's", said)
        self.assertIn("(of calls that differ: f(9))", words.lesson_cells(row)["time"])
        [alike] = lesson_account.rows(profile(), None, None, counted())
        self.assertNotIn("not alike", words.lesson_sentence(alike))

    def test_every_jobs_figure_and_the_sentence_they_make(self):
        [row] = lesson_account.rows(profile(), None, optimised(), counted())
        # The speed-ups said as the optimised job says them: to the figures
        # that keep each on its side of 1 within its interval, 4.0 and 1.10.
        self.assertEqual("f(9) takes 1.42 times as long as g(9) and executes 1.18 times the "
                         "instructions, in 55 calls against 1; f grows as φⁿ, g as n; at -O2, "
                         "4.0× faster against 1.10× slower.", words.lesson_sentence(row))
        cells = words.lesson_cells(row)
        self.assertEqual("1.42 times as long (1.23–1.65)", cells["time"])
        self.assertEqual("φⁿ against n", cells["growth"])

    def test_one_version_of_a_program_per_sentence(self):
        # The program edited, then the instructions job run again: its
        # counts are of the new version, the main job's and the optimised
        # job's times of the old one. No sentence joins the two.
        def of(document, version, at):
            document.versions = Version(programs={"p": version})
            document.made = Made(at=at)
            return document
        timed_old = of(profile(), "old", "2027-01-03T10:00:00+00:00")
        optimised_old = of(optimised(), "old", "2027-01-03T10:05:00+00:00")
        counted_new = of(counted(), "new", "2027-01-03T11:00:00+00:00")
        [row] = lesson_account.rows(timed_old, None, optimised_old, counted_new)
        self.assertEqual(["optimised", "profile"], row.stale)
        self.assertIsNone(row.time_ratio)
        self.assertIsNone(row.o2)
        cells = words.lesson_cells(row)
        self.assertEqual("of another version of p: run cmake --workflow --preset profile",
                         cells["time"])
        self.assertEqual("of another version of p: run cmake --workflow --preset optimised",
                         cells["o2"])
        self.assertEqual("f(9) executes 1.18 times the instructions of g(9); f grows as φⁿ, "
                         "g as n.", words.lesson_sentence(row))
        # The instructions job's own rows take no time of the old version.
        summary = InstructionsSummary(
            versions=Version(programs={"p": "new"}), counting={},
            computations=[CountedComputation(program="p", call="f(9)", instructions=100,
                                             instructions_O2=50)],
            comparisons=[CountedComparison(program="p", call="f(9)", against_call="g(9)",
                                           instruction_ratio=1.18)])
        timed_old.computations = [Computation(program="p", call="f(9)", seconds=1e-6)]
        counts.join_times(summary, timed_old, optimised_old)
        self.assertIsNone(summary.computations[0].seconds)
        self.assertEqual(["profile", "optimised"], summary.computations[0].other_versions)
        self.assertIsNone(summary.comparisons[0].time_ratio)
        self.assertIn("of another version of p", instructions_words.no_time_words(
            summary.comparisons[0]))
        # Of one version, they join.
        timed_old.versions = summary.versions
        counts.join_times(summary, timed_old, None)
        self.assertEqual(1e-6, summary.computations[0].seconds)

    def test_a_figure_whose_job_has_not_run_names_its_command(self):
        [row] = lesson_account.rows(None, None, None, counted())
        cells = words.lesson_cells(row)
        self.assertEqual("run cmake --workflow --preset profile", cells["time"])
        self.assertEqual("run cmake --workflow --preset optimised", cells["o2"])
        self.assertEqual("1.18 times the instructions", cells["instructions"])
        self.assertEqual("f(9) executes 1.18 times the instructions of g(9); f grows as φⁿ, "
                         "g as n.", words.lesson_sentence(row))

    def test_fewer_instructions_read_by_the_inverse_ratio(self):
        # 613 against 86,033: 0.0071, which two decimals would show as 0.01.
        fewer = counted(613 / 86033)
        [row] = lesson_account.rows(None, None, None, fewer)
        self.assertEqual("140 times fewer instructions", words.lesson_cells(row)["instructions"])
        self.assertTrue(words.lesson_sentence(row).startswith(
            "f(9) executes 140 times fewer instructions than g(9);"))
        [row] = lesson_account.rows(profile(), None, None, fewer)
        self.assertIn("and executes 140 times fewer instructions, in 55 calls",
                      words.lesson_sentence(row))


if __name__ == "__main__":
    unittest.main()
