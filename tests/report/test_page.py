"""The page on small fixtures: without Jinja2 no page is written and one
line names the package; the line above a job's results says when they
were made, from which commit and whose results follow, from what the
job's folder holds."""

import json
import tempfile
import unittest
from pathlib import Path

from report import jobs
from report.jobs import publish
from report.page import templates
from report.page.sections import state_note

GROWTH = jobs.figures("growth")


class WithoutJinja(unittest.TestCase):
    def test_no_page_is_written_and_one_line_names_the_package(self):
        saved = templates.jinja2
        templates.jinja2 = None
        try:
            with tempfile.TemporaryDirectory() as folder:
                path = Path(folder) / "report.html"
                written, problems = publish.write_page(path, {"profile": Path(folder)})
                self.assertIsNone(written)
                self.assertFalse(path.exists())
                self.assertEqual(["Jinja2 is not installed: no page is written (apt-get install "
                                  "python3-jinja2)"], [problems.get("page")])
        finally:
            templates.jinja2 = saved


class StateLine(unittest.TestCase):
    def test_the_state_line_says_whose_results_follow(self):
        made = {"at": "2027-01-02T10:00:00+00:00", "commit": "abc1234"}
        for whose, error, said, never in [
            ("this run's", "the -O2 build writes other bytes",
             "What follows are that run's own results, with this finding.", "earlier run"),
            ("an earlier run's", "rekurze was killed by SIGSEGV",
             "What follows are the results of an earlier run.", "own results"),
        ]:
            with self.subTest(whose):
                line = state_note({"problem": None, "made": made, "failed": {
                    "state": "failed", "error": error, "log": "job.log", "results": whose}})
                self.assertIn(said, line)
                self.assertIn(error, line)
                self.assertNotIn(never, line)

    def test_a_failure_after_the_summary_was_made_is_said_above_it(self):
        # The summary's made record and the job's status.json as a job
        # leaves them: a run that failed after the summary was made is said
        # above it, one that failed before it was made is not.
        made = {"at": "2027-01-02T10:00:00+00:00", "commit": "abc1234"}
        for case, failed_at, said in [("after", "2027-01-02T11:00:00+00:00", True),
                                      ("before", "2027-01-02T09:00:00+00:00", False)]:
            with self.subTest(case), tempfile.TemporaryDirectory() as folder:
                growth = Path(folder)
                (growth / "summary.json").write_text(json.dumps(
                    {**GROWTH().stamped().to_json(), "made": made}))
                (growth / "status.json").write_text(json.dumps(
                    {"state": "failed", "error": "p was killed by SIGSEGV", "log": "job.log",
                     "results": "an earlier run's", "at": failed_at, "commit": "abc1234"}))
                shown, problems = publish.gather({"growth": growth})
                line = state_note(shown["growth"].state)
                self.assertEqual({}, problems)
                self.assertIn("Made on 2027-01-02 at 10:00:00 (+00:00) from commit abc1234.",
                              line)
                self.assertEqual(said, "The last run of this job failed: p was killed by "
                                       "SIGSEGV" in line, line)
                self.assertEqual(said, "What follows are the results of an earlier run."
                                 in line, line)


if __name__ == "__main__":
    unittest.main()
