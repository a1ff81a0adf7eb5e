"""Keeping results and ending processes: a write that fails leaves the old
file, a job's files replace the old ones only when committed, a summary
that cannot be read is named (never taken for a job not run) on the page
too, a run past its time limit is ended with its whole group, and a
declaration the jobs cannot measure is refused naming the program and
what is wrong."""

import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from report.core import declarations
from report.core import processes
from report.core import results
from report.page import page, templates


class Writing(unittest.TestCase):
    def test_a_write_past_the_file_size_limit_keeps_the_old_file_and_names_it(self):
        # In a child process, as `ulimit -f` would limit the job.
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "summary.json"
            path.write_text('{"old": true}\n')
            script = ("import sys\n"
                      "from report.core import results\n"
                      "try:\n results.write_atomic(sys.argv[1], 'x' * 200000)\n"
                      "except results.WriteError as error:\n print(error)\n")

            def limit():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (102400, 102400))
            said = subprocess.run([sys.executable, "-c", script, str(path)],
                                  capture_output=True, text=True, preexec_fn=limit)
            self.assertEqual(f"cannot write {path}: the file is larger than the limit allows "
                             "(ulimit -f)", said.stdout.strip(), said.stderr)
            self.assertEqual('{"old": true}\n', path.read_text())
            self.assertEqual(["summary.json"], os.listdir(folder))

    def test_staged_files_replace_the_old_only_when_committed_summary_last(self):
        with tempfile.TemporaryDirectory() as folder:
            out = Path(folder)
            (out / "p").mkdir()
            for name, text in (("summary.json", "old"), ("p/callgraph.svg", "old"),
                               ("p/gprof.txt", "old"), ("p/notes.txt", "the user's")):
                (out / name).write_text(text)
            (out / "p" / "sub").mkdir()
            staging = results.Staging(out)
            staging.write("summary.json", "new")
            results.write_atomic(staging.path("p/gprof.txt"), "new")
            staging.keep("p")
            self.assertEqual("old", (out / "summary.json").read_text())
            self.assertEqual("old", (out / "p" / "gprof.txt").read_text())
            moved = []
            real_replace = os.replace

            def replace(source, target):
                moved.append(Path(target).name)
                real_replace(source, target)
            results.os.replace = replace
            try:
                staging.commit()
            finally:
                results.os.replace = real_replace
            self.assertEqual("summary.json", moved[-1])
            self.assertEqual("new", (out / "summary.json").read_text())
            self.assertEqual("new", (out / "p" / "gprof.txt").read_text())
            # Not made again, so gone: no old call graph beside new results.
            self.assertFalse((out / "p" / "callgraph.svg").exists())
            self.assertFalse((out / "p" / "notes.txt").exists())
            self.assertTrue((out / "p" / "sub").is_dir())
            self.assertEqual([], [p.name for p in out.iterdir() if p.name.startswith(".new-")])

    def test_a_discarded_staging_and_a_killed_runs_leftovers_leave_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            out = Path(folder)
            (out / "summary.json").write_text("old")
            staging = results.Staging(out)
            staging.write("summary.json", "new")
            staging.discard()
            (out / ".new-99999").mkdir()
            (out / ".summary.json.abc.tmp").write_text("half")
            results.clear_leftovers(out)
            self.assertEqual(["summary.json"], sorted(os.listdir(out)))
            self.assertEqual("old", (out / "summary.json").read_text())


class ReadingSummaries(unittest.TestCase):
    CASES = [
        ("missing", None, ""),
        ("cut short", '{"programs": {"a": [1, 2', "truncated at byte 24"),
        ("cut in a string", '{"programs": {"ab', "truncated at byte 17"),
        ("garbage", "not json at all", "not JSON"),
        ("a list", "[]", "not a summary (a JSON list)"),
        ("empty", "", "(empty)"),
        ("another job's", '{"routines": []}', "not a summary of this job (no programs, "
                                              "computations, comparisons)"),
        ("not UTF-8", b"\xff\xfe{", "not UTF-8 text"),
    ]

    def test_each_fault_is_named_with_its_file_and_the_command(self):
        for case, content, words in self.CASES:
            with self.subTest(case=case), tempfile.TemporaryDirectory() as folder:
                path = Path(folder) / "summary.json"
                if isinstance(content, bytes):
                    path.write_bytes(content)
                elif content is not None:
                    path.write_text(content)
                read = results.read_summary(folder, "profile", "cmake --workflow --preset profile")
                self.assertIsNone(read.document)
                if not words:
                    self.assertEqual("", read.problem)
                    continue
                self.assertIn(f"{path} cannot be read (", read.problem)
                self.assertIn(words, read.problem)
                self.assertTrue(read.problem.endswith(
                    ": run `cmake --workflow --preset profile` again"), read.problem)

    def test_the_page_names_an_unreadable_summary_instead_of_a_job_not_run(self):
        with tempfile.TemporaryDirectory() as folder:
            growth, optimised = Path(folder) / "growth", Path(folder) / "optimised"
            growth.mkdir()
            optimised.mkdir()
            (growth / "summary.json").write_text('{"routines": [')
            # The right keys, the wrong shape inside.
            (optimised / "summary.json").write_text(
                '{"computations": [{"program": 1}], "programs": {}, "sweeps": []}')
            written, problems = page.write_page(Path(folder) / "report.html",
                                                {"growth": growth, "optimised": optimised})
            shown = written.read_text()
        self.assertEqual({"growth", "optimised"}, set(problems))
        self.assertIn("truncated at byte", problems["growth"])
        self.assertIn("not a summary this page can show", problems["optimised"])
        for kind in ("growth", "optimised"):
            self.assertNotIn(f"No results yet: <code>cmake --workflow --preset {kind}", shown)
            self.assertIn(f"{kind}/summary.json cannot be read", shown)
        self.assertIn("No results yet: <code>cmake --workflow --preset instructions", shown)
        self.assertTrue(shown.rstrip().endswith("</html>"))


def alive(pid):
    """Whether the process runs (a zombie no one has reaped yet does not)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != "Z"


class WithoutJinja(unittest.TestCase):
    def test_no_page_is_written_and_one_line_names_the_package(self):
        saved = templates.jinja2
        templates.jinja2 = None
        try:
            with tempfile.TemporaryDirectory() as folder:
                path = Path(folder) / "report.html"
                written, problems = page.write_page(path, {"profile": Path(folder)})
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
                line = page.state_note({"problem": None, "made": made, "failed": {
                    "state": "failed", "error": error, "log": "job.log", "results": whose}})
                self.assertIn(said, line)
                self.assertIn(error, line)
                self.assertNotIn(never, line)


class TimeLimits(unittest.TestCase):
    def test_limits_from_the_last_good_run(self):
        for last, override, key, expected in [
                ({"a/runs": 2.5}, None, "a/runs", 60.0),      # at least a minute
                ({"a/runs": 30.0}, None, "a/runs", 300.0),    # ten times the last
                ({}, None, "a/runs", processes.FIRST_LIMIT),  # no last good run
                ({"a/runs": 30.0}, "7", "a/runs", 7.0)]:      # the variable, for every run
            with self.subTest(last=last, override=override):
                saved = os.environ.pop(processes.ENVIRONMENT, None)
                try:
                    if override:
                        os.environ[processes.ENVIRONMENT] = override
                    self.assertEqual(expected, processes.TimeLimits(last)(key))
                finally:
                    os.environ.pop(processes.ENVIRONMENT, None)
                    if saved is not None:
                        os.environ[processes.ENVIRONMENT] = saved

    def test_a_limit_that_is_no_number_is_refused(self):
        os.environ[processes.ENVIRONMENT] = "soon"
        try:
            with self.assertRaisesRegex(ValueError, "COSTS_TIME_LIMIT='soon'"):
                processes.TimeLimits()
        finally:
            del os.environ[processes.ENVIRONMENT]

    def test_a_run_past_its_limit_is_ended_with_its_whole_group_and_named(self):
        with tempfile.TemporaryDirectory() as folder:
            pid_file = Path(folder) / "child"
            # A grandchild that would outlive its parent.
            command = ["sh", "-c", f"sleep 300 & echo $! > {pid_file}; wait"]
            begun = time.monotonic()
            with processes.limited(0.5, "p/runs"):
                with self.assertRaises(processes.TimedOut) as raised:
                    processes.run(command, what="p (profiled)")
            self.assertLess(time.monotonic() - begun, 5)
            grandchild = int(pid_file.read_text())
        time.sleep(0.1)
        self.assertFalse(alive(grandchild), "the run's own child outlived it")
        self.assertIn("p (profiled) ran past its time limit of 0 s (while measuring p/runs)",
                      str(raised.exception))
        self.assertEqual({"p": "p (profiled) ran past its time limit of 0 s"},
                         raised.exception.faults)

    def test_how_a_program_ended(self):
        for status, words in [(-11, "p was killed by SIGSEGV"), (3, "p exited with status 3"),
                              (-9, "p was killed by SIGKILL")]:
            with self.subTest(status=status):
                self.assertEqual(words, processes.status_text("p", status))


def listed(computations=(), comparisons=(), sweeps=()):
    return {"program": "p", "description": "", "stdin": "",
            "computations": [{"routine": c.split("(")[0], "call": c, "per_run": 1,
                              "takes_long": False} for c in computations],
            "comparisons": [{"call": a, "against": b} for a, b in comparisons],
            "sweeps": [{"family": f"growth/p/{routine}/{i}", "routine": routine,
                        "input": "n", "expected": "n", "counted": False, "sizes": sizes}
                       for i, (routine, sizes) in enumerate(sweeps)]}


class Declarations(unittest.TestCase):
    def test_computations_declared_twice_or_compared_with_themselves_are_refused(self):
        for case, document, words in [
                ("twice", listed(["f(1)", "f(1)"]), "p: the computation f(1) is declared twice"),
                ("itself", listed(["f(1)", "g(1)"], [("f(1)", "f(1)")]),
                 "p: f(1) is compared with itself"),
                ("unmeasured", listed(["f(1)"], [("f(1)", "g(2)")]),
                 "p: a comparison of what is not measured")]:
            with self.subTest(case=case):
                with self.assertRaisesRegex(declarations.DeclarationError, re.escape(words)):
                    declarations.parse(document)

    def test_a_sweeps_faults_are_named_and_left_to_the_jobs_that_measure_sweeps(self):
        for case, sizes, words in [
                ("one size", [8], "p: the sweep of f (n) needs at least two sizes, it has 1"),
                ("negative", [-4, 8, 16], "p: the sweep of f (n) has sizes below 1 (-4)"),
                ("zero", [0, 8], "has sizes below 1 (0)"),
                ("a size twice", [8, 8, 16], "p: the sweep of f (n) names a size twice")]:
            with self.subTest(case=case):
                declared = declarations.parse(listed(["f(1)"], sweeps=[("f", sizes)]))
                self.assertTrue(any(words in p for p in declared.sweep_problems),
                                declared.sweep_problems)
        self.assertEqual([], declarations.parse(
            listed(["f(1)"], sweeps=[("f", [8, 16])])).sweep_problems)


if __name__ == "__main__":
    unittest.main()
