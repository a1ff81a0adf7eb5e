"""The report's core, on small fixtures: a write that fails leaves the old
file, a job's files replace the old ones only when committed, a summary
that cannot be read is named (never taken for a job not run) on the page
too, a run past its time limit is ended with its whole group, a
declaration the jobs cannot measure is refused naming the program and
what is wrong; the typed records a summary is made of, written to JSON
and read back strictly; and the versions of the programs each summary's
figures are of."""

import json
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from report import jobs
from report.core import config
from report.core import declarations
from report.core import names
from report.core import processes
from report.core import records
from report.core import results
from report.core import versions
from report.core.records import FormatError, Made, Record, Version, figure
from report.jobs.optimised import figures as optimised
from report.jobs.shared.figures import Again, HoldsFrom, LeftOut, OffCurve, Reason
from report.jobs import publish


class Names(unittest.TestCase):
    """A routine's name is one in every report, as its source writes it,
    whatever the tool that printed it; the libraries' routines are told
    from the program's."""

    def test_each_printed_name_its_routine(self):
        for printed, full, bare, library in [
            ("int soucet<int>(int const*, int)", "soucet<int>(int const*, int)",
             "soucet<int>", False),
            ("long long add<long, int>(long, int) [clone .part.0]",
             "add<long, int>(long, int)", "add<long, int>", False),
            ("std::ostream& operator<< <int>(std::ostream&, Box<int> const&)",
             "operator<< <int>(std::ostream&, Box<int> const&)", "operator<< <int>", False),
            ("decltype (::new ((void*)(0)) int((declval<int const&>)())) "
             "std::construct_at<int, int const&>(int*, int const&)",
             "std::construct_at<int, int const&>(int*, int const&)",
             "std::construct_at<int, int const&>", True),
            ("Citac::pricti(int) const", "Citac::pricti(int)", "Citac::pricti", False),
            ("Box<int>::get() const", "Box<int>::get()", "Box<int>::get", False),
            ("sort(int*, int) <cycle 1>", "sort(int*, int)", "sort", False),
            ("std::vector<int, std::allocator<int> >::push_back(int const&)",
             "std::vector<int, std::allocator<int> >::push_back(int const&)",
             "std::vector<int, std::allocator<int> >::push_back", True),
            ("operator new(unsigned long, void*)", "operator new(unsigned long, void*)",
             "operator new", True),
            ("operator==(Bod const&, Bod const&)", "operator==(Bod const&, Bod const&)",
             "operator==", False),
            ("_GLOBAL__sub_I_pole", "_GLOBAL__sub_I_pole", "_GLOBAL__sub_I_pole", True),
            ("(anonymous namespace)::pomoc(int)", "(anonymous namespace)::pomoc(int)",
             "(anonymous namespace)::pomoc", False),
        ]:
            with self.subTest(printed):
                self.assertEqual((full, bare, library),
                                 (names.full_name(printed), names.bare_name(printed),
                                  names.is_library(printed)))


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


def summary_json(kind, **figures):
    """A job's summary as JSON text, whole as its job writes it (an empty
    one, stamped with its format), with the figures given in place of its
    own."""
    return json.dumps({**jobs.figures(kind)().stamped().to_json(), **figures})


class ReadingSummaries(unittest.TestCase):
    PROFILE = jobs.figures("profile")
    CASES = [
        ("missing", None, ""),
        ("cut short", '{"programs": {"a": [1, 2', "truncated at byte 24"),
        ("cut in a string", '{"programs": {"ab', "truncated at byte 17"),
        ("garbage", "not json at all", "not JSON"),
        ("a list", "[]", "not a summary (a JSON list)"),
        ("empty", "", "(empty)"),
        # A summary says whose it is and the version of its layout; one
        # that does not, or says another, is never read as this job's.
        ("another job's", '{"routines": []}', "not a summary of the profile job"),
        ("another job's, stamped", summary_json("growth", routines=[]),
         "not a summary of the profile job"),
        ("another layout", json.dumps({"format": {"job": "profile",
                                                  "version": PROFILE.VERSION + 1}}),
         f"its layout is version {PROFILE.VERSION + 1}, and these tools read version "
         f"{PROFILE.VERSION}"),
        ("a key no layout has", summary_json("profile", speed="4× faster"),
         "Summary: unknown key 'speed'"),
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
                read = results.read_summary(folder, self.PROFILE.read,
                                            "cmake --workflow --preset profile")
                self.assertIsNone(read.document)
                if not words:
                    self.assertEqual("", read.problem)
                    continue
                self.assertIn(f"{path} cannot be read (", read.problem)
                self.assertIn(words, read.problem)
                self.assertTrue(read.problem.endswith(
                    ": run `cmake --workflow --preset profile` again"), read.problem)

    def test_a_summary_of_the_job_is_read_as_its_records(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "summary.json").write_text(summary_json(
                "profile", made={"at": "2027-01-02T10:00:00+00:00", "commit": None}))
            read = results.read_summary(folder, self.PROFILE.read, "cmake")
        self.assertIsNone(read.problem)
        self.assertIsInstance(read.document, self.PROFILE)
        self.assertEqual(Made(at="2027-01-02T10:00:00+00:00", commit=None), read.document.made)

    def test_the_page_names_an_unreadable_summary_instead_of_a_job_not_run(self):
        with tempfile.TemporaryDirectory() as folder:
            folders = {kind: Path(folder) / kind for kind in ("growth", "optimised", "profile")}
            for kind, content in [
                    ("growth", '{"routines": ['),
                    # The right layout, a figure of the wrong type inside:
                    # read, and refused by the page alone.
                    ("optimised", summary_json("optimised", programs={"p": {
                        **optimised.Program(stdout_same=True, status_O2=0).to_json(),
                        "routines": [{**optimised.RoutineCalls(name="f", calls_O2=1).to_json(),
                                      "calls_O0": "many"}]}})),
                    # The wrong shape: refused as it is read.
                    ("profile", summary_json("profile", computations={"f(1)": {}}))]:
                folders[kind].mkdir()
                (folders[kind] / "summary.json").write_text(content)
            written, problems = publish.write_page(Path(folder) / "report.html", folders,
                                                handout=False)
            shown = written.read_text()
        self.assertEqual({"growth", "optimised", "profile"}, set(problems))
        self.assertIn("truncated at byte", problems["growth"])
        self.assertIn("not a summary this page can show", problems["optimised"])
        self.assertIn("(Summary.computations: not a list)", problems["profile"])
        for kind in ("growth", "optimised", "profile"):
            self.assertNotIn(f"No results yet: <code>cmake --workflow --preset {kind}", shown)
            self.assertIn(f"{kind}/summary.json cannot be read", shown)
        self.assertIn("No results yet: <code>cmake --workflow --preset instructions", shown)
        self.assertTrue(shown.rstrip().endswith("</html>"))

    def test_a_summary_without_its_figures_is_named_not_shown(self):
        # The job's own layout, yet a computation without its call, its
        # calls or its times, and a program that is no name: no job writes
        # it (every figure but an optional one is written, as null where
        # not known), and the page names it rather than showing it.
        with tempfile.TemporaryDirectory() as folder:
            optimised_folder = Path(folder) / "optimised"
            optimised_folder.mkdir()
            (optimised_folder / "summary.json").write_text(summary_json(
                "optimised", computations=[{"program": 1}], programs={}, sweeps=[]))
            written, problems = publish.write_page(Path(folder) / "report.html",
                                                {"optimised": optimised_folder}, handout=False)
            shown = written.read_text()
        self.assertIn("optimised/summary.json cannot be read", problems.get("optimised", ""))
        self.assertIn("optimised/summary.json cannot be read", shown)
        self.assertNotIn("<code>None</code>", shown)


def alive(pid):
    """Whether the process runs (a zombie no one has reaped yet does not)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != "Z"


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
        saved = os.environ.get(processes.ENVIRONMENT)
        os.environ[processes.ENVIRONMENT] = "soon"
        try:
            with self.assertRaisesRegex(ValueError, "COSTS_TIME_LIMIT='soon'"):
                processes.TimeLimits()
        finally:
            del os.environ[processes.ENVIRONMENT]
            if saved is not None:
                os.environ[processes.ENVIRONMENT] = saved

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


# ---------------------------------------------------------------------------
# Records.

@dataclass
class Pair(Record):
    """A record with a figure every JSON of it must hold, and an optional one."""
    first: int
    second: Optional[int] = figure("the second, where there is one", optional=True)


def nested_summary():
    """An optimised job's summary that holds every kind of field: records
    in lists, in dicts and in lists of lists, a field whose key is no Python
    name, optional fields given and left out, and the versions' baseline."""
    return optimised.Summary(
        made=Made(at="2027-01-02T10:00:00+00:00", commit="abc1234 (with changes)"),
        versions=Version(programs={"p": "0123abcd"}, tools="4567ef01",
                         baseline=records.BaselineVersion(programs={"p": "89ab"})),
        computations=[optimised.Computation(
            program="p", routine="f", call="f(10)", calls_O0=177, calls_O2=89,
            self_calls_O0=176, self_calls_O2=88, inlined_callees={"g": 7},
            seconds_O0=4e-3, seconds_O2=1e-3, confirmed=True, speedup=4.0,
            measurements=[optimised.LevelMeasurement(core=2, seconds_O0=4e-3, seconds_O2=1e-3,
                                                     at_speed=True)],
            groups={"O2": [[optimised.GroupMember(core=2, seconds=1e-3)],
                           [optimised.GroupMember(core=3, seconds=1.3e-3),
                            optimised.GroupMember(core=5, seconds=1.31e-3)]]},
            rounds_O2=[1e-3, 1.1e-3], folded=False, clones=[".part.0"])],
        programs={"p": optimised.Program(stdout_same=True, status_O2=0, routines=[
            optimised.RoutineCalls(name="f", calls_O0=177, calls_O2=89, gone=False)])},
        sweeps=[optimised.Sweep(
            program="p", routine="f", input="n", expected="phi^n", n=[10, 20],
            fitted_O0="phi^n", fits_O0=False,
            holds_from_O0=HoldsFrom(class_="phi^n", from_n=20, coefficient=1e-9, constant=0.0,
                                    off=[OffCurve(n=10, of_curve=1.4)]),
            left_out_O2=[LeftOut(n=10, seconds=2e-7, restore_seconds=1e-8)])],
        measured_again=[Again(unit="p/timing", confirmed=True,
                              reasons=[Reason(slowed=3, slowdown=0.25), Reason(alone=True)])],
    ).stamped()


class Records(unittest.TestCase):
    def test_a_nested_summary_read_back_from_its_json_is_itself(self):
        summary = nested_summary()
        text = json.dumps(summary.to_json())
        back = optimised.Summary.read(json.loads(text))
        # Equal records are of the same types all the way down: a dict
        # never equals the record it was read from.
        self.assertEqual(summary, back)
        self.assertIsInstance(back.computations[0].groups["O2"][1][0], optimised.GroupMember)
        self.assertIsInstance(back.versions.baseline, records.BaselineVersion)
        written = json.loads(text)
        self.assertEqual({"job": "optimised", "version": optimised.Summary.VERSION},
                         written["format"])
        self.assertEqual("phi^n", written["sweeps"][0]["holds_from_O0"]["class"])
        self.assertNotIn("class_", written["sweeps"][0]["holds_from_O0"])

    def test_json_that_is_not_the_record_is_refused_naming_where(self):
        # Each a whole summary with one fault in it.
        def spoilt(spoil):
            data = nested_summary().to_json()
            spoil(data)
            return data

        def put(place, key, value):
            return lambda data: place(data).__setitem__(key, value)
        for case, data, words in [
                ("an unknown key", spoilt(put(lambda d: d["computations"][0], "speed",
                                              "4× faster")),
                 "Summary.computations[0]: unknown key 'speed'"),
                ("an unknown key deep inside",
                 spoilt(put(lambda d: d["sweeps"][0]["holds_from_O0"], "klass", "n")),
                 "Summary.sweeps[0].holds_from_O0: unknown key 'klass'"),
                ("a list for the summary", [], "Summary: not an object"),
                ("an object for a list",
                 spoilt(lambda d: d.update(computations={"f(10)": d["computations"][0]})),
                 "Summary.computations: not a list"),
                ("a list for a dict", spoilt(put(lambda d: d, "programs", [])),
                 "Summary.programs: not an object"),
                ("a list for a record in a dict", spoilt(put(lambda d: d["programs"], "p", [])),
                 "Summary.programs.p: not an object"),
                ("a number for a record",
                 spoilt(put(lambda d: d["sweeps"][0], "holds_from_O0", 5)),
                 "Summary.sweeps[0].holds_from_O0: not an object"),
                ("a record in a list of lists",
                 spoilt(put(lambda d: d["computations"][0]["groups"]["O2"][1][0], "cores", 2)),
                 "Summary.computations[0].groups.O2[1][0]: unknown key 'cores'")]:
            with self.subTest(case):
                with self.assertRaises(FormatError) as raised:
                    optimised.Summary.from_json(data)
                self.assertEqual(words, str(raised.exception))
        with self.assertRaises(FormatError) as raised:
            Pair.from_json({"second": 2})
        self.assertEqual("Pair: no 'first'", str(raised.exception))

    def test_a_summary_of_another_job_or_layout_is_refused(self):
        own = optimised.Summary().stamped().to_json()
        profile = jobs.figures("profile")().stamped().to_json()
        later = {**own, "format": {"job": "optimised", "version": optimised.Summary.VERSION + 1}}
        for case, data, words in [
                ("another job's", profile, "not a summary of the optimised job"),
                ("no format", {"computations": []}, "not a summary of the optimised job"),
                ("not an object", [], "not a summary of the optimised job"),
                ("another layout", later,
                 f"its layout is version {optimised.Summary.VERSION + 1}, and these tools "
                 f"read version {optimised.Summary.VERSION}")]:
            with self.subTest(case):
                with self.assertRaises(FormatError) as raised:
                    optimised.Summary.read(data)
                self.assertEqual(words, str(raised.exception))
        self.assertEqual(optimised.Summary().stamped(), optimised.Summary.read(own))

    def test_an_optional_field_is_left_out_where_none_any_other_written_as_null(self):
        for case, record, written in [
                ("optional", Reason(alone=True), {"alone": True}),
                ("optional left out, required null", Pair(first=1), {"first": 1}),
                ("optional given", Pair(first=1, second=2), {"first": 1, "second": 2}),
                ("not optional", Made(at="2027-01-02T10:00:00+00:00", commit=None),
                 {"at": "2027-01-02T10:00:00+00:00", "commit": None}),
                ("no baseline", Version(programs={"p": "ab"}, tools=None),
                 {"programs": {"p": "ab"}, "tools": None})]:
            with self.subTest(case):
                self.assertEqual(written, record.to_json())
                self.assertEqual(record, type(record).from_json(written))
        # A summary not stamped writes no format, yet its made and versions
        # stand, as null, where they are not known.
        unstamped = optimised.Summary().to_json()
        self.assertNotIn("format", unstamped)
        self.assertEqual((None, None), (unstamped["made"], unstamped["versions"]))


# ---------------------------------------------------------------------------
# Versions.

def made_at(at, programs):
    """A summary made at `at` of the programs' versions (None: it records none)."""
    return records.Summary(made=Made(at=at, commit=None),
                           versions=None if programs is None else Version(programs=programs,
                                                                          tools="t"))


class Versions(unittest.TestCase):
    OLD = made_at("2027-01-03T10:00:00+00:00", {"p": "old", "q": "q1"})
    NEW = made_at("2027-01-03T11:00:00+00:00", {"p": "new"})
    UNRECORDED = made_at("2027-01-03T12:00:00+00:00", None)

    def test_the_same_version_of_a_program_in_every_summary(self):
        again = made_at("2027-01-03T13:00:00+00:00", {"p": "old"})
        for case, program, summaries, same in [
                ("one digest", "p", (self.OLD, again), True),
                ("two digests", "p", (self.OLD, self.NEW), False),
                ("another program's change", "q", (self.OLD, made_at("x", {"q": "q1",
                                                                          "p": "new"})), True),
                ("held by one only", "q", (self.OLD, self.NEW), False),
                ("none recorded in any", "p", (self.UNRECORDED, self.UNRECORDED), True),
                ("recorded in one only", "p", (self.OLD, self.UNRECORDED), False)]:
            with self.subTest(case):
                self.assertEqual(same, versions.same(program, *summaries))

    def test_the_newest_version_is_of_the_summary_made_last_that_holds_it(self):
        summaries = {"a": self.NEW, "b": self.OLD, "c": self.UNRECORDED, "d": None}
        self.assertEqual("new", versions.newest(summaries, "p"))
        self.assertEqual("q1", versions.newest(summaries, "q"))
        self.assertIsNone(versions.newest({"c": self.UNRECORDED, "d": None}, "p"))
        self.assertIsNone(versions.newest(summaries, "r"))

    def test_made_last_is_told_by_the_moment_not_by_the_clock_s_offset(self):
        # The night the clocks go back: 02:50 at +02:00 is 00:50 UTC, twenty
        # minutes before 02:10 at +01:00, which the clock reads as earlier.
        before = made_at("2027-10-31T02:50:00+02:00", {"p": "earlier"})
        after = made_at("2027-10-31T02:10:00+01:00", {"p": "later"})
        self.assertEqual("later", versions.newest({"a": before, "b": after}, "p"))

    def test_a_programs_digest_is_of_its_own_folder_and_the_tools_of_theirs(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for path in ("a/main.cpp", "b/main.cpp", "tools/run.py", "CMakeLists.txt"):
                (root / path).parent.mkdir(parents=True, exist_ok=True)
                (root / path).write_text(path)
            programs = [config.Program(name=name, source=str(root / name / "main.cpp"))
                        for name in ("a", "b")]
            first = versions.of_programs(programs, root)
            self.assertIsInstance(first, Version)
            (root / "b" / "data.txt").write_text("1 2 3")
            (root / "b" / "__pycache__").mkdir()
            (root / "a" / "__pycache__").mkdir()
            (root / "a" / "__pycache__" / "x.pyc").write_text("compiled")
            second = versions.of_programs(programs, root)
            (root / "tools" / "run.py").write_text("changed")
            third = versions.of_programs(programs, root)
        self.assertEqual(first.programs["a"], second.programs["a"], "a's folder is as it was")
        self.assertNotEqual(first.programs["b"], second.programs["b"])
        self.assertEqual(first.tools, second.tools)
        self.assertNotEqual(second.tools, third.tools)
        self.assertEqual(second.programs, third.programs)


if __name__ == "__main__":
    unittest.main()
