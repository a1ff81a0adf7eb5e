"""How the report measures, on fixtures and stand-ins: the survey of the
cores and the choice of the fastest group, the check of the group's speed
at the end and of the machine's against the fastest it has given, a run
that waited for its core, the pairing of a program with its twin on one
core, the confirmation of every measurement by a second (the redo where a
core slowed or two differ, the budget, the unconfirmed figure, what
agrees, the interval), the points of a sweep read from Google Benchmark's
JSON, a computation's instructions as the difference of two runs of its
driver, and the check of a predicted stack limit."""

import json
import os
import resource
import stat
import sys
import tempfile
import time
import unittest
from pathlib import Path

from report.core import config
from report.core import declarations
from report.jobs.profile import account
from report.jobs.profile.figures import CoreRow, Summary
from report.jobs.profile.words import machine_text, survey_text
from report.jobs.shared import sentences
from report.jobs.shared.figures import Reason
from report.measure import benchmarks
from report.measure import confirm
from report.measure import cores
from report.measure import counting
from report.measure import measuring
from report.measure import runs
from report.measure import stack
from report.tools import benchmark_json
from report.tools import callgrind_format

# A stand-in for a built program: notes in LOG which it is, the cores it
# may run on and its standard input, and takes as much CPU time as it is
# told in its name's file.
STAND_IN = """#!PYTHON
import json, os, sys, time
name = os.path.basename(sys.argv[0])
with open("LOG", "a") as log:
    log.write(json.dumps([name, sorted(os.sched_getaffinity(0)), sys.stdin.read()]) + "\\n")
seconds = float(open(sys.argv[0] + ".seconds").read())
# CPU time since the process began, start-up included: a busy machine
# slows the interpreter's start, which must not make two runs differ.
while time.process_time() < seconds:
    pass
print(name)
"""

# A stand-in for the probe: as fast as its core's number says (the higher,
# the slower), so that the survey's choice is known.
PROBE = """#!PYTHON
import json, os
core = min(os.sched_getaffinity(0))
slow = SLOW
print(json.dumps({"calls": 0.002 * slow.get(core, 1.0), "loop": 0.003 * slow.get(core, 1.0)}))
"""


# The stand-ins run beside other tests pinned to the same cores, and so
# wait for their cores: a run's wall time beyond its CPU time, which the
# job takes for a shared core, is tested on its own (Sharing) and left out
# of the other tests here.
measuring.SHARED_ALLOWANCE = float("inf")


def script(folder, name, text):
    path = Path(folder) / name
    path.write_text(text.replace("PYTHON", sys.executable))
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return str(path)


def stand_in_program(folder, seconds):
    """A profiled program and its twin, both stand-ins that run for `seconds`
    of CPU time and log the cores they may run on to the file returned."""
    log = Path(folder) / "log"
    program = config.Program(
        name="p", binary=script(folder, "profiled", STAND_IN.replace("LOG", str(log))),
        uncounted=script(folder, "twin", STAND_IN.replace("LOG", str(log))))
    for binary in (program.binary, program.uncounted):
        Path(binary + ".seconds").write_text(str(seconds))
    return program, log


def speeds(*times):
    return [cores.CoreSpeed(core, t / 2, t / 2) for core, t in enumerate(times)]


def why(reason):
    """The words of a reason the confirmation gave for measuring again,
    read as a summary holds it (strictly: a key the summary's reason does
    not know is refused)."""
    return sentences.why(Reason.from_json(reason))


class Sharing(unittest.TestCase):
    def test_a_run_that_waited_for_its_core_counts_as_slowed(self):
        core = max(os.sched_getaffinity(0))
        saved = measuring.SHARED_ALLOWANCE
        # (A run that did not wait is given a wide allowance: a busy
        # machine running the tests side by side makes it wait a little.)
        for sleeps, allowance, shared in ((0.0, 10.0, False), (0.6, 0.10, True)):
            with self.subTest(sleeps=sleeps), tempfile.TemporaryDirectory() as folder:
                program, _ = stand_in_program(folder, 0.06)
                # Its wall time beyond its CPU time, as a core shared would give.
                Path(program.binary).write_text(Path(program.binary).read_text().replace(
                    "print(name)", f"time.sleep({sleeps})\nprint(name)"))
                probe = script(folder, "probe", PROBE.replace("SLOW", "{}"))
                measuring.SHARED_ALLOWANCE = allowance
                try:
                    [made] = runs.spread_over_cores(
                        [("p/runs", measuring.runs_unit(program, "", Path(folder), probe))],
                        [core])
                finally:
                    measuring.SHARED_ALLOWANCE = saved
                self.assertEqual(shared, made.shared)
                self.assertEqual(shared, made.slowed)


class Survey(unittest.TestCase):
    def test_the_fastest_group_is_within_the_tolerance_of_the_fastest(self):
        for name, times, group in [
            ("equal", (1.0, 1.02, 1.01, 1.0), [0, 3, 2, 1]),
            ("one slow", (1.0, 1.8, 1.05, 1.0), [0, 3, 2]),
            ("at the edge", (1.0, 1.10, 1.1001), [0, 1]),
            ("the fastest alone", (1.5, 1.0, 1.6), [1]),
        ]:
            with self.subTest(name):
                self.assertEqual(group, cores.fastest_group(speeds(*times)))
        for at_least, group in ((2, [1, 0]), (3, [1, 0, 2]), (1, [1])):
            with self.subTest(at_least=at_least):
                self.assertEqual(group, cores.fastest_group(speeds(1.5, 1.0, 1.6),
                                                            at_least=at_least))
        self.assertEqual([0, 3, 2], cores.fastest_group(speeds(1.0, 1.8, 1.05, 1.0),
                                                        at_least=2), "more where they are")
        self.assertEqual([0, 3], cores.fastest_group(speeds(1.0, 1.8, 1.05, 1.0),
                                                     at_most=2), "no more than at_most")
        for available, count in (([0], 1), ([0, 1], 2), ([0, 1, 2], 2), (list(range(8)), 4),
                                 (list(range(9)), 5)):
            with self.subTest(available=len(available)):
                self.assertEqual(count, cores.half(available))

    def test_each_core_is_probed_pinned_to_itself(self):
        available = sorted(os.sched_getaffinity(0))
        if len(available) < 2:
            self.skipTest("needs two cores")
        slow = {available[0]: 1.5}
        with tempfile.TemporaryDirectory() as folder:
            probe = script(folder, "probe", PROBE.replace("SLOW", repr(slow)))
            found = cores.survey(probe, available)
        self.assertEqual(available, [s.core for s in found.speeds])
        self.assertEqual(available[1:], sorted(found.group))
        self.assertAlmostEqual(0.5, found.slowdown(available[0]))
        self.assertFalse(found.equal)
        text = survey_text(Summary(cores=[CoreRow(core=s.core, slowdown=found.slowdown(s.core),
                                                  used=s.core in found.group)
                                          for s in found.speeds]))
        self.assertIn(f"left out {available[0]} (50 % slower)", text)
        # Where a job takes every core, the survey still says which were slower.
        for rows, words in [
            ([(0, 0.0), (1, 0.05)], "All 2 cores ran the probes within 10 % of the fastest"),
            ([(0, 0.0), (1, 0.66)], "Everything was timed on all 2 cores; at the survey 1 was "
                                    "66 % slower than the fastest."),
        ]:
            with self.subTest(rows=rows):
                self.assertIn(words, survey_text(Summary(cores=[
                    CoreRow(core=core, slowdown=slowdown, used=True)
                    for core, slowdown in rows])))

    def test_the_change_of_speed_by_the_end(self):
        start = cores.Survey(speeds(1.0, 1.04, 2.0), [0, 1])
        for name, end, significant in [
            ("the same", speeds(1.01, 1.03, 1.0), False),
            ("within the spread", speeds(1.04, 1.06, 1.0), False),
            ("slower", speeds(1.3, 1.3, 2.0), True),
            ("faster", speeds(0.8, 0.85, 2.0), True),
        ]:
            with self.subTest(name):
                change = cores.speed_change(start, end)
                self.assertEqual(significant, change.significant)
        self.assertAlmostEqual(0.25, cores.speed_change(start, speeds(1.25, 1.3, 9.0)).change,
                               places=3)


# A stand-in for the probe on a core that slows on purpose: as fast as its
# core's number says, but slower (by SLOW_AFTER) from its CALLS-th call on;
# SLOW_AFTER's key "first" stands for the core that called it first,
# whichever that was (on a loaded machine any core may start first).
SLOWING_PROBE = """#!PYTHON
import json, os
core = min(os.sched_getaffinity(0))
count = "COUNTS" + "/" + str(core)
calls = int(open(count).read()) + 1 if os.path.exists(count) else 1
open(count, "w").write(str(calls))
try:
    descriptor = os.open("COUNTS" + "/first", os.O_CREAT | os.O_EXCL | os.O_WRONLY)
    os.write(descriptor, str(core).encode())
    os.close(descriptor)
except FileExistsError:
    pass
first = int(open("COUNTS" + "/first").read())
slow = SLOW_AFTER
factor = slow.get(core, slow.get("first", 1.0) if core == first else 1.0)
factor = factor if calls >= CALLS else 1.0
print(json.dumps({"calls": 0.002 * factor, "loop": 0.003 * factor}))
"""


class MachineRecord(unittest.TestCase):
    def test_the_fastest_probe_is_kept_from_run_to_run_per_machine(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertIsNone(cores.read_record(folder, "m"), "none yet")
            first = cores.keep_record(folder, None, 0.0124, "t1", "m")
            self.assertEqual(first, cores.read_record(folder, "m"))
            self.assertIsNone(cores.read_record(folder, "another"), "another machine's")
            cores.keep_record(folder, first, 0.018, "t2", "m")
            self.assertEqual(cores.Record(0.0124, "t1"), cores.read_record(folder, "m"),
                             "a slower run keeps it")
            cores.keep_record(folder, first, 0.012, "t3", "m")
            self.assertEqual(cores.Record(0.012, "t3"), cores.read_record(folder, "m"))
            (Path(folder) / cores.RECORD).write_text('{"machine": "m"')
            self.assertIsNone(cores.read_record(folder, "m"), "unreadable")

    def test_a_run_slower_than_the_machine_has_been_says_so(self):
        seen = cores.Record(0.0124, "2026-12-18T08:25:27")
        for probe, record, words in [
            (0.018, seen, "took 18.0 ms (median), 45 % longer than the fastest this "
                          "machine has given (12.4 ms, 2026-12-18 08:25:27)"),
            (0.0135, seen, "within 10 % of the fastest"),
            (0.018, None, None),
        ]:
            with self.subTest(probe=probe, record=record):
                text = machine_text(Summary(machine_speed=account.machine_row(
                    cores.MachineSpeed(probe, record))))
                if words is None:
                    self.assertIsNone(text)
                else:
                    self.assertIn(words, text)


class Pairing(unittest.TestCase):
    def test_a_program_runs_after_its_twin_on_the_same_core_between_two_probes(self):
        core = max(os.sched_getaffinity(0))
        with tempfile.TemporaryDirectory() as folder:
            program, log = stand_in_program(folder, 0.06)
            probe = script(folder, "probe", PROBE.replace("SLOW", "{}"))
            [made] = runs.spread_over_cores(
                [("p/runs", measuring.runs_unit(program, "a\n", Path(folder), probe))], [core])
            ran = [json.loads(line) for line in log.read_text().splitlines()]
            kept = measuring.kept_runs(confirm.Outcome("p/runs", [made], (made, made)),
                                       Path(folder), "p")
            files = sorted(p.name for p in (Path(folder) / "p").iterdir())
        self.assertEqual(core, made.core)
        self.assertEqual([["twin", [core], "a\n"], ["profiled", [core], "a\n"]], ran)
        self.assertAlmostEqual(0.005, made.before)
        self.assertEqual({measuring.TWIN, measuring.PROFILED}, set(made.figures))
        self.assertEqual((0, 0), (kept.twin.status, kept.run.status))
        self.assertEqual(["stdout.txt", "uncounted"], files)

    def test_a_measurement_asked_for_at_speed_alone_is_passed_on_a_slower_core(self):
        core = max(os.sched_getaffinity(0))
        with tempfile.TemporaryDirectory() as folder:
            program, log = stand_in_program(folder, 0.06)
            probe = script(folder, "probe", PROBE.replace("SLOW", "{}"))
            job = measuring.runs_unit(program, "", Path(folder), probe)
            [passed] = runs.spread_over_cores(
                [("p/runs", lambda c: job(c, only_at_speed_of=0.004))], [core])
            self.assertIsInstance(passed, confirm.Passed)
            self.assertEqual((core, 0.005), (passed.core, passed.probe))
            self.assertFalse(log.exists() and log.read_text(), "nothing run")
            [made] = runs.spread_over_cores([("p/runs", lambda c: job(c, only_at_speed_of=0.005))],
                                            [core])
            self.assertIsInstance(made, confirm.Measurement)


def measurement(unit, core, figures, before=1.0, after=1.0, fastest=None):
    return confirm.Measurement(unit, core, before, after,
                               {name: (value, 0.0) for name, value in figures.items()},
                               fastest=fastest)


class Confirming(unittest.TestCase):
    def test_what_agrees(self):
        for a, b, errors, agrees in [
            (1.0, 1.05, (0.0, 0.0), True),       # within the floor
            (1.0, 1.08, (0.0, 0.0), False),      # beyond it, with no error
            (1.0, 1.08, (0.03, 0.03), True),     # within twice the combined error
            (1.0, 1.12, (0.2, 0.2), False),      # never beyond the cap
            (1.0, 1.3, (1.0, 1.0), False),       # a quarter apart: never
            (2e-8, 2.25e-8, (0.1, 0.1), True),   # below a microsecond, within its own cap
            (2e-8, 2.18e-8, (0.0, 0.0), True),   # ... and its own floor
            (2e-8, 2.22e-8, (0.0, 0.0), False),
            (2e-8, 2.4e-8, (0.2, 0.2), False),
            (1.0, None, (0.0, 0.0), False),
        ]:
            with self.subTest(a=a, b=b, errors=errors):
                self.assertEqual(agrees, confirm.agree(a, b, *errors))

    def test_what_slowed_and_what_ran_at_speed(self):
        # A core switched to a slower state before the measurement and
        # still in it after is caught by its fastest probe, not by the two
        # probes around the measurement, which agree.
        for before, after, fastest, slowed, at_speed in [
            (1.0, 1.05, 1.0, False, True),
            (1.0, 1.2, 1.0, True, False),   # slowed during it
            (1.5, 1.5, 1.0, False, False),  # slow all along
            (1.5, 1.0, 1.0, False, False),  # slow at the start
            (1.5, 1.5, None, False, True),  # no fastest known: the two alone
            (1.0, 1.2, None, True, False),
        ]:
            with self.subTest(before=before, after=after, fastest=fastest):
                made = measurement("u", 1, {}, before, after, fastest)
                self.assertEqual((slowed, at_speed), (made.slowed, made.at_speed))

    def run_confirm(self, script_of_values, extra=confirm.EXTRA, first=None):
        """confirm() with a measure() that gives, for each unit, the next
        of its scripted (core, value, state) in turn, state being "" (at
        speed), "slowed" (during it) or "slow" (all along, so that a
        measurement asked for only at speed is passed), one after another;
        returns the outcomes and the units measured, in order."""
        given = {unit: iter(values) for unit, values in script_of_values.items()}
        asked = []

        def measure(units, then):
            waiting = [(unit, False) for unit in units]
            while waiting:
                unit, only_at_speed = waiting.pop(0)
                core, value, state = next(given[unit])
                if only_at_speed and state == "slow":
                    waiting += then(confirm.Passed(unit, core, 1.5, 1.0))
                    continue
                asked.append(unit)
                probes = {"": (1.0, 1.0), "slowed": (1.0, 1.2), "slow": (1.5, 1.5)}[state]
                waiting += then(measurement(unit, core, {"t": value}, *probes, fastest=1.0))
        return confirm.confirm(list(script_of_values), measure, extra, first=first), asked

    def test_two_that_agree_are_enough_and_the_faster_is_kept(self):
        outcomes, asked = self.run_confirm({"u": [(1, 1.03, ""), (2, 1.0, "")]})
        self.assertEqual(["u", "u"], asked)
        pair = outcomes["u"].pair
        self.assertEqual([2, 1], [m.core for m in pair])
        self.assertEqual([], outcomes["u"].again)

    def test_a_unit_measured_three_times_at_first(self):
        # The faster pair of the three that agree, with nothing more; where
        # no two agree, the budget's two more, the faster agreeing pair kept.
        for made, measured, kept in [
            ([(1, 1.1, ""), (2, 1.0, ""), (3, 1.03, "")], 3, [2, 3]),
            ([(1, 1.0, ""), (2, 1.3, ""), (3, 1.6, ""), (4, 1.02, ""), (5, 1.9, "")], 5, [1, 4]),
        ]:
            with self.subTest(made=made):
                outcomes, asked = self.run_confirm({"u": made}, first={"u": 3})
                self.assertEqual(measured, len(asked))
                self.assertEqual(kept, [m.core for m in outcomes["u"].pair])
                self.assertEqual([0, 0, 0, 1, 2][:measured],
                                 [m.moment for m in outcomes["u"].measurements])

    def test_a_unit_with_nothing_timed_long_enough_is_measured_twice_alone(self):
        made = []

        def measure(units, then):
            for unit in units:
                made.append(measurement(unit, len(made), {}, 1.5, 1.5, fastest=1.0))
                self.assertEqual([], then(made[-1]))
        outcome = confirm.confirm(["u"], measure)["u"]
        self.assertEqual(2, len(made))
        self.assertTrue(outcome.confirmed)
        self.assertEqual([], outcome.again)

    def test_a_core_that_slowed_is_measured_again(self):
        outcomes, asked = self.run_confirm({"u": [(1, 1.6, "slowed"), (2, 1.0, ""),
                                                  (3, 1.02, ""), (4, 1.3, "")]})
        self.assertEqual(["u"] * 4, asked, "the budget's two more at once")
        self.assertEqual([2, 3], sorted(m.core for m in outcomes["u"].pair))
        self.assertIn("core 1 was 20 % slower than the group's fastest",
                      why(outcomes["u"].again[0]))

    def test_two_that_differ_are_measured_again_and_the_faster_agreeing_pair_kept(self):
        outcomes, asked = self.run_confirm({"u": [(1, 1.0, ""), (2, 1.4, ""),
                                                  (3, 1.02, ""), (4, 1.9, "")]})
        self.assertEqual(4, len(asked))
        self.assertIn("cores 1 and 2 differ beyond their errors: t 1.00 s against 1.40 s",
                      why(outcomes["u"].again[0]))
        self.assertEqual([1, 3], [m.core for m in outcomes["u"].pair])

    def test_once_the_budget_is_spent_the_faster_pair_slower_than_the_cores_is_kept(self):
        outcomes, asked = self.run_confirm({"u": [(1, 1.4, ""), (2, 1.9, ""),
                                                  (3, 1.5, "slow"), (4, 1.45, "slow")]})
        self.assertEqual(4, len(asked), "two that differ: measured again, on slow cores too")
        outcome = outcomes["u"]
        self.assertEqual([1, 4], [m.core for m in outcome.pair], "the faster pair that agrees")
        self.assertTrue(outcome.confirmed)
        self.assertFalse(outcome.at_speed)

    def test_one_too_slow_is_measured_again_only_where_it_can_do_better(self):
        # A measurement on a core slow all along and one at speed. Where the
        # two agree, a further one is passed where its core is slow as it
        # begins, and the unit decided on what it has; where they differ,
        # a slow core measures again, since it may yet confirm one of them;
        # two slow ones that agree do not, where a faster one refutes them.
        for first, third, measured, confirmed, at_speed, passed in [
            (1.05, (3, 1.45, "slow"), 2, True, False, True),
            (1.05, (3, 1.02, ""), 3, True, True, True),
            (1.05, (3, 1.3, "slowed"), 3, True, False, True),
            (1.5, (3, 1.45, "slow"), 4, False, False, False),
        ]:
            with self.subTest(first=first, third=third):
                outcomes, asked = self.run_confirm(
                    {"u": [(1, first, "slow"), (2, 1.0, ""), third, (4, 1.45, "slow")]})
                outcome = outcomes["u"]
                self.assertEqual(measured, len(asked))
                self.assertEqual(confirmed, outcome.confirmed)
                self.assertEqual(at_speed, outcome.at_speed)
                self.assertIn("core 1 was", why(outcome.again[0]))
                said = "; ".join(why(reason) for reason in outcome.again)
                self.assertEqual(passed, "not measured again: core" in said)

    def test_a_pair_that_agrees_is_refuted_by_a_faster_measurement(self):
        # Two measurements on cores slow throughout agree; later ones, on
        # a core that slowed during it and on one at speed, are faster.
        # A load only slows: the pair is not the machine's speed, and the
        # figure kept is the fastest, said unconfirmed beside the nearest.
        outcomes, asked = self.run_confirm({"u": [(6, 2.26, "slow"), (0, 2.25, "slow"),
                                                  (7, 1.65, "slowed"), (1, 1.36, "")]})
        outcome = outcomes["u"]
        self.assertEqual(4, len(asked))
        self.assertFalse(outcome.confirmed)
        self.assertFalse(outcome.confirmed_figure("t"))
        self.assertEqual([1, 7], [m.core for m in outcome.kept()])
        # Within the errors, a faster one does not refute: the pair stands.
        outcomes, _ = self.run_confirm({"u": [(6, 2.26, "slow"), (0, 2.25, "slow"),
                                              (7, 2.2, "slowed"), (1, 2.3, "slow")]})
        self.assertEqual([0, 6], [m.core for m in outcomes["u"].pair])

    def test_a_faster_median_does_not_refute_two_made_at_speed(self):
        # Four medians of fifteen rounds, one of them from a core that met a
        # state a sixth faster for most of its rounds. The three others
        # agree at speed: their faster pair stands, where single readings
        # would be refuted; at a slower speed, medians are refuted too.
        def made(of_rounds, probe):
            found = [measurement("u", core, {"t": value}, probe, probe, fastest=1.0)
                     for core, value in ((9, 116e-9), (14, 140.9e-9), (7, 141.5e-9),
                                         (11, 138.2e-9))]
            for m in found:
                m.of_rounds = of_rounds
            found[0].before = found[0].after = 1.0
            return found
        for of_rounds, probe, kept in ((True, 1.0, [11, 14]), (False, 1.0, None),
                                       (True, 1.5, None)):
            with self.subTest(of_rounds=of_rounds, probe=probe):
                pair = confirm.best_pair(made(of_rounds, probe), at_speed=probe == 1.0) \
                    or confirm.best_pair(made(of_rounds, probe))
                self.assertEqual(kept, pair and [m.core for m in pair])

    def test_measurements_that_slowed_confirm_only_the_medians_of_rounds(self):
        # Every core slowed during its measurement; the first two agree.
        # The median of several rounds is as fast as the part at speed
        # left it where that was most of them, so they confirm it (though
        # not at speed); one run's total took the slowdown in, so they do
        # not.
        for of_rounds, confirmed in ((True, True), (False, False)):
            made = iter([(1, 1.0), (2, 1.02), (3, 1.5), (4, 1.6)])

            def measure(units, then):
                waiting = list(units)
                while waiting:
                    unit = waiting.pop(0)
                    core, value = next(made)
                    m = measurement(unit, core, {"t": value}, 1.0, 1.2, fastest=1.0)
                    m.of_rounds = of_rounds
                    waiting += [further for further, _ in then(m)]
            with self.subTest(of_rounds=of_rounds):
                outcome = confirm.confirm(["u"], measure)["u"]
                self.assertEqual(confirmed, outcome.confirmed)
                self.assertFalse(outcome.at_speed)
                if confirmed:
                    self.assertEqual([1, 2], [m.core for m in outcome.pair])

    def test_the_budget_ends_it_and_the_figure_stays_unconfirmed(self):
        outcomes, asked = self.run_confirm({"u": [(1, 1.0, ""), (2, 1.4, ""),
                                                  (3, 1.9, ""), (4, 2.6, "")]})
        self.assertEqual(["u"] * 4, asked, "two more at the most")
        self.assertFalse(outcomes["u"].confirmed)
        self.assertEqual(2, len(outcomes["u"].closest()))

    def test_computations_timed_together_are_each_confirmed_on_their_own(self):
        # f agrees between the first two, g between the first and the third:
        # confirmed together, no pair agrees on both within the budget.
        made = [({"f": 1.0, "g": 1.0}, 1), ({"f": 1.02, "g": 1.3}, 2),
                ({"f": 1.5, "g": 1.02}, 3), ({"f": 1.9, "g": 1.6}, 4)]
        for separately, measured, confirmed in (({"u"}, 4, True), ((), 4, False)):
            given = iter(made)

            def measure(units, then):
                waiting = list(units)
                while waiting:
                    figures, core = next(given)
                    waiting.pop(0)
                    waiting += then(measurement("u", core, figures, fastest=1.0))
            with self.subTest(separately=bool(separately)):
                outcome = confirm.confirm(["u"], measure, separately=separately)["u"]
                self.assertEqual(measured, len(outcome.measurements))
                self.assertEqual(confirmed, outcome.confirmed)
                if separately:
                    self.assertEqual({"f": [1, 2], "g": [1, 3]},
                                     {name: [m.core for m in outcome.kept(name)]
                                      for name in ("f", "g")})
                    self.assertIn("differ beyond their errors: g", why(outcome.again[0]))
                    self.assertFalse(outcome.counted(outcome.measurements[3])
                                     if len(outcome.measurements) > 3 else False)

    def test_a_slowing_core_is_found_by_its_probes_and_left(self):
        # The first core to probe slows by 40 % from its second probe on:
        # the measurement it makes between its first and second probe
        # slowed (whichever core the machine's load lets start first).
        available = sorted(os.sched_getaffinity(0))
        if len(available) < 3:
            self.skipTest("needs three cores")
        a, b, c = available[:3]
        with tempfile.TemporaryDirectory() as folder:
            counts = Path(folder) / "counts"
            counts.mkdir()
            probe = script(folder, "probe", SLOWING_PROBE.replace("COUNTS", str(counts))
                           .replace("SLOW_AFTER", repr({"first": 1.4})).replace("CALLS", "2"))
            program, log = stand_in_program(folder, 0.5)
            measure = measuring.Measurer(
                {"p/runs": measuring.runs_unit(program, "", Path(folder), probe)},
                {a: 0.005, b: 0.005, c: 0.005})
            outcome = confirm.confirm(["p/runs"], measure)["p/runs"]
            first = int((counts / "first").read_text())
        slowed = [m.core for m in outcome.measurements if m.slowed and not m.shared]
        self.assertEqual([first], slowed)
        self.assertTrue(outcome.confirmed)
        self.assertNotIn(first, [m.core for m in outcome.pair], "confirmed by two others")

    def test_a_core_slower_than_the_group_all_along_is_not_at_speed(self):
        # Core A's probes agree before and after, and with its survey, yet
        # take 15 % longer than core B's: what it measures is made again
        # and the figure confirmed on B.
        available = sorted(os.sched_getaffinity(0))
        if len(available) < 2:
            self.skipTest("needs two cores")
        a, b = available[:2]

        def job(core, only_at_speed_of=None):
            # Each core gives the same figure; only its probes differ.
            probe = 0.00575 if core == a else 0.005
            if only_at_speed_of and not confirm.Passed("p/runs", core, probe,
                                                       only_at_speed_of).at_speed:
                return confirm.Passed("p/runs", core, probe, only_at_speed_of)
            return confirm.Measurement("p/runs", core, probe, probe, {"t": (1.0, 0.0)})
        measure = measuring.Measurer({"p/runs": job}, {a: 0.0054, b: 0.005})
        outcome = confirm.confirm(["p/runs"], measure)["p/runs"]
        on_a = [m for m in outcome.measurements if m.core == a]
        self.assertTrue(on_a)
        self.assertFalse(any(m.slowed or m.at_speed for m in on_a))
        self.assertTrue(outcome.at_speed)
        self.assertEqual([b, b], [m.core for m in outcome.pair])

    def test_the_two_measurements_of_a_unit_go_to_two_cores(self):
        available = sorted(os.sched_getaffinity(0))
        if len(available) < 2:
            self.skipTest("needs two cores")
        found = runs.spread_over_cores([("u", lambda core: core), ("u", lambda core: core),
                                        ("v", lambda core: core)], available[:2])
        self.assertNotEqual(found[0], found[1])
        self.assertEqual([7], runs.spread_over_cores([("u", lambda core: core)], [7])
                         if 7 in available else [7])

    def test_a_measurement_asked_for_as_one_ends_goes_to_a_core_that_has_not_made_one(self):
        available = sorted(os.sched_getaffinity(0))
        if len(available) < 3:
            self.skipTest("needs three cores")
        ended = []

        def then(key, core):
            ended.append(core)
            return [("u", lambda core: core)] if len(ended) == 2 else []
        found = runs.spread_over_cores([("u", lambda core: core), ("u", lambda core: core)],
                                       available[:3], then=then)
        self.assertEqual(3, len(found))
        self.assertEqual(set(available[:3]), set(found), "each on its own core")

    def test_a_long_measurement_asked_for_late_goes_before_short_ones_waiting(self):
        core = sorted(os.sched_getaffinity(0))[0]
        # One core, so that the order they run in is the order taken.
        for rank, expected in ((None, ["long", "short", "tiny", "later"]),
                               ({"long": 0, "later": 0, "short": 1, "tiny": 2}.get,
                                ["long", "later", "short", "tiny"])):
            made = []

            def then(key, _):
                made.append(key)
                return [("later", lambda c: c)] if len(made) == 1 else []
            runs.spread_over_cores([("long", lambda c: c), ("short", lambda c: c),
                                    ("tiny", lambda c: c)], [core], then=then, rank=rank)
            with self.subTest(rank=bool(rank)):
                self.assertEqual(expected, made)

    def test_a_measurement_every_core_has_made_goes_to_the_one_preferred(self):
        available = sorted(os.sched_getaffinity(0))
        if len(available) < 2:
            self.skipTest("needs two cores")
        a, b = available[:2]
        ended = []

        def job(core):
            time.sleep(0.3 if core == a else 0.05)     # a ends last
            return core

        def then(key, core):
            ended.append(core)
            return [("u", job)] if len(ended) == 2 else []
        for prefer, expected in (({a: 1.0, b: 0.5}.get, b), ({a: 0.5, b: 1.0}.get, a)):
            ended.clear()
            found = runs.spread_over_cores([("u", job), ("u", job)], [a, b], then=then,
                                           prefer=prefer)
            self.assertEqual(expected, found[2])

    def test_a_measurement_gives_the_median_of_its_rounds(self):
        # One round of fifteen met a moment a sixth faster than the rest:
        # the median holds, where the fastest would follow that moment.
        for rounds, figure in [((140, 141, 116, 139, 142), 140),
                               ((1.2, 1.0), 1.0),          # of two, the faster
                               ((3, 1, 4, 2), 2),          # of an even number, the lower middle
                               ((0.7,), 0.7)]:
            with self.subTest(rounds=rounds):
                self.assertEqual(figure, measuring.figure_of(rounds))

    def test_the_faster_figure_is_kept_and_the_interval_spans_both_measurements(self):
        made = []
        for core, values in ((1, (1.0, 1.02, 0.95)), (2, (1.05, 1.06, 1.04))):
            timed = benchmark_json.Measurement("p/f()", sorted(values)[1], 0.01, 3, 1, values)
            m = measurement("p/computations", core, {"f()": measuring.figure_of(values)})
            m.kept = ({"p/f()": timed}, {})
            made.append(m)
        computation = declarations.Computation("p", "f", "f()", takes_long=True)
        found = measuring.kept_computations(confirm.Outcome("p/computations", made,
                                                            tuple(made)), [computation])
        self.assertEqual(1.0, found.measured["p/f()"].seconds, "the faster median")
        self.assertEqual((1.0, 1.05), found.intervals["p/f()"], "each one's median")
        self.assertEqual(6, len(found.measured["p/f()"].values), "the rounds of both")
        self.assertEqual([1.0, 1.05], [seconds for _, seconds, _, _ in found.each["p/f()"]])
        self.assertTrue(found.at_speed["p/f()"])
        made[1].before, made[1].after, made[1].fastest = 1.5, 1.5, 1.0
        found = measuring.kept_computations(confirm.Outcome("p/computations", made,
                                                            tuple(made)), [computation])
        self.assertFalse(found.at_speed["p/f()"], "one of the two slower than the group")


def document(family, points, counter=None):
    """Google Benchmark's JSON of a sweep, with its repetitions interleaved
    and its aggregates: {argument: [seconds of each repetition]}."""
    entries = []
    for repetition in range(3):
        for argument, seconds in points.items():
            entry = {"name": f"{family}/{argument}/min_time:0.020/repeats:3",
                     "run_type": "iteration", "iterations": 100, "time_unit": "us",
                     "cpu_time": seconds[repetition] * 1e6, "real_time": 0.0}
            if counter:
                entry["n"] = float(counter(argument))
            entries.append(entry)
    entries.append({"name": f"{family}/8/min_time:0.020/repeats:3_mean", "run_type": "aggregate",
                    "iterations": 3, "time_unit": "us", "cpu_time": 1.0, "real_time": 1.0})
    return {"context": {}, "benchmarks": entries}


class Sweeps(unittest.TestCase):
    """A sweep's points, read from the harness's JSON."""

    def test_points_by_size_from_the_repetitions(self):
        family = "growth/p/gcd"
        points = benchmarks.read_points(
            document(family, {9: [2e-8, 3e-8, 2.5e-8], 6: [1e-8, 1.2e-8, 1.1e-8]},
                     counter=lambda k: {6: 13, 9: 55}[k]),
            family)
        self.assertEqual([(6, 13), (9, 55)], [(p.argument, p.n) for p in points])
        # (A delta: at seven places any two of these times are equal.)
        self.assertAlmostEqual(1e-8, points[0].seconds, delta=1e-13,
                               msg="the fastest repetition")
        self.assertAlmostEqual(0.1 / 1.1, points[0].cv, places=6)

    def test_another_sweep_of_the_same_routine_is_not_read(self):
        sorted_input = document("growth/p/bubbleSort/sorted", {1024: [1e-6] * 3})
        self.assertEqual([], benchmarks.read_points(sorted_input, "growth/p/bubbleSort/random"))
        self.assertEqual(1, len(benchmarks.read_points(sorted_input,
                                                       "growth/p/bubbleSort/sorted")))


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


class Counting(unittest.TestCase):
    """A computation's instructions, from two runs of its driver."""

    def test_computation_is_the_difference_outside_the_driver(self):
        full = callgrind_format.read(CACHEGRIND_FULL)
        prepared = callgrind_format.read(CACHEGRIND_PREPARED)
        self.assertEqual(300, counting.computation_instructions(full, prepared))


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


if __name__ == "__main__":
    unittest.main()
