"""How the main job measures, on fixtures: the survey of the cores and the
choice of the fastest group, the check of the group's speed at the end,
the pairing of a program with its twin on one core, the confirmation of
every measurement by a second (the redo where a core slowed or two differ,
the budget, the unconfirmed figure, what agrees, the interval), the
interval of a ratio from the repetitions and the verdict it allows, and
the check that the twin's samples and a benchmark agree on a
computation."""

import json
import os
import stat
import sys
import tempfile
import time
import unittest
from pathlib import Path

from report.core import declarations
from report.jobs.profile import account
from report.jobs.profile import terminal
from report.measure import confirm
from report.measure import cores
from report.measure import measuring
from report.measure import runs
from report.stats import intervals
from report.tools import benchmark_json
from report.jobs.profile.words import agreement, machine_text, survey_text
from report.jobs.shared.sentences import confirmation, verdict, why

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
    program = {"name": "p",
               "binary": script(folder, "profiled", STAND_IN.replace("LOG", str(log))),
               "uncounted": script(folder, "twin", STAND_IN.replace("LOG", str(log)))}
    for binary in (program["binary"], program["uncounted"]):
        Path(binary + ".seconds").write_text(str(seconds))
    return program, log


def speeds(*times):
    return [cores.CoreSpeed(core, t / 2, t / 2) for core, t in enumerate(times)]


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
                Path(program["binary"]).write_text(Path(program["binary"]).read_text().replace(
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
        text = survey_text({"cores": [{"core": s.core, "slowdown": found.slowdown(s.core),
                                       "used": s.core in found.group} for s in found.speeds]})
        self.assertIn(f"left out {available[0]} (50 % slower)", text)
        # Where a job takes every core, the survey still says which were slower.
        for rows, words in [
            ([(0, 0.0), (1, 0.05)], "All 2 cores ran the probes within 10 % of the fastest"),
            ([(0, 0.0), (1, 0.66)], "Everything was timed on all 2 cores; at the survey 1 was "
                                    "66 % slower than the fastest."),
        ]:
            with self.subTest(rows=rows):
                self.assertIn(words, survey_text({"cores": [
                    {"core": core, "slowdown": slowdown, "used": True}
                    for core, slowdown in rows]}))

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
                text = machine_text({"machine_speed": account.machine_row(
                    cores.MachineSpeed(probe, record))})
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
            [passed] = runs.spread_over_cores([("p/runs", lambda c: job(c, only_at_speed_of=0.004))],
                                              [core])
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
        self.assertIn("core 1 was 20 % slower than the group's fastest", why(outcomes["u"].again[0]))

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


class RatioInterval(unittest.TestCase):
    def test_the_bounds_of_a_median(self):
        # Five rounds: the extremes, at 93.75 %; ten: the 2nd and 9th, at 97.9 %.
        for n, k, confidence in [(5, 1, 0.9375), (10, 2, 0.9785), (20, 6, 0.9586)]:
            with self.subTest(n=n):
                self.assertEqual(k, intervals.median_rank(n))
                self.assertAlmostEqual(confidence, intervals.coverage(n, k), places=4)
                self.assertLess(intervals.coverage(n, k + 1), 0.93)
        self.assertEqual((1, 5), intervals.median_interval([5, 1, 3, 2, 4]))
        self.assertEqual((5, 14), intervals.median_interval(list(range(20))))

    def test_the_ratio_is_taken_round_by_round(self):
        # Both computations slowed together in the last rounds: the ratio of
        # each round stays, where the ratio of the medians would not.
        a = [1.0, 1.02, 0.99, 1.5, 1.52]
        b = [0.5, 0.51, 0.5, 0.75, 0.76]
        ratio, low, high = intervals.paired_ratio(a, b)
        rounds = sorted(x / y for x, y in zip(a, b))
        self.assertEqual((rounds[2], rounds[0], rounds[-1]), (ratio, low, high))
        self.assertAlmostEqual(2.0, ratio, places=1)
        back, back_low, back_high = intervals.paired_ratio(b, a)
        self.assertAlmostEqual(1 / ratio, back)
        self.assertAlmostEqual((1 / high, 1 / low), (back_low, back_high))
        self.assertEqual((2.0, 2.0, 2.0), intervals.paired_ratio([2.0] * 4, [1.0] * 4))
        # A computation that takes long is timed in the first rounds alone:
        # the ratio rests on the rounds that timed both.
        self.assertEqual((2.0, 2.0, 2.0), intervals.paired_ratio([2.0, 2.0], [1.0] * 15))
        self.assertIsNone(intervals.paired_ratio([], [1.0]), "no round of one")

    def test_measurements_apart_widen_the_interval_of_their_ratio(self):
        # Each measurement's rounds agree to the last digit, but the two
        # measurements lie 5 % apart: the next run may find either, or
        # beyond, and the interval widens by as much on each side.
        ratio, low, high = intervals.side_by_side([[1.0] * 3, [2.1] * 3], [[0.5] * 3, [1.0] * 3])
        self.assertAlmostEqual(2.05, ratio)
        self.assertAlmostEqual((2.0 / 1.05, 2.1 * 1.05), (low, high))
        self.assertEqual((2.0, 2.0, 2.0), intervals.side_by_side([[1.0] * 3, [2.0] * 3],
                                                                 [[0.5] * 3, [1.0] * 3]))

    def test_the_verdict_says_as_long_only_where_the_interval_excludes_one(self):
        for ratio, low, high, text in [
            (1.17, 1.12, 1.21, "1.17 times as long (1.12–1.21)"),
            (0.8, 0.75, 0.85, "1.25 times as fast (1.18–1.33)"),
            (1.04, 0.97, 1.08, "about as long (0.97–1.08)"),
            (0.98, 0.9, 1.01, "about as long (0.9–1.01)"),
            (9.7e6, 9.1e6, 1.0e7, "9.7 million times as long (9.1 million–10 million)"),
            (1.02e7, 1.013e7, 1.038e7, "10.2 million times as long (10.1 million–10.4 million)"),
            (1.11, None, None, "1.11 times as long"),
        ]:
            with self.subTest(text):
                self.assertEqual(text, verdict(ratio, low, high))

    def test_a_comparison_carries_its_interval(self):
        # Each time the faster of its two measurements' figures: the ratio
        # spans every pairing of one's figures with the other's.
        rows = {"f(1)": {"seconds": 2.0, "seconds_low": 2.0, "seconds_high": 2.1},
                "g(1)": {"seconds": 1.0, "seconds_low": 1.0, "seconds_high": 1.02}}
        found = account.compare("p", "f(1)", "g(1)", rows)
        self.assertAlmostEqual(2.0, found["time_ratio"])
        self.assertAlmostEqual(2.0 / 1.02, found["time_ratio_low"])
        self.assertAlmostEqual(2.1, found["time_ratio_high"])
        back = account.compare("p", "g(1)", "f(1)", rows)
        self.assertAlmostEqual((1 / 2.1, 1.02 / 2.0),
                               (back["time_ratio_low"], back["time_ratio_high"]))

    def test_a_comparison_timed_together_takes_its_ratio_round_by_round(self):
        # Two measurements, the second on a core half as slow again. f's time
        # is confirmed by the first, g's by the second: the two times shown
        # make 1.33, while every round that timed both says 2. The interval
        # spans both measurements' intervals of their median.
        first = {"f(1)": [1.0, 1.02, 0.98], "g(1)": [0.5, 0.5, 0.5]}
        second = {"f(1)": [1.5, 1.56, 1.47], "g(1)": [0.75, 0.75, 0.75]}
        rows = {call: {"seconds": seconds, "seconds_low": seconds, "seconds_high": seconds,
                       "measurements": [{"core": 1, "rounds": first[call]},
                                        {"core": 2, "rounds": second[call]}]}
                for call, seconds in (("f(1)", 1.0), ("g(1)", 0.75))}
        found = account.compare("p", "f(1)", "g(1)", rows)
        self.assertAlmostEqual(2.0, found["time_ratio"], places=2)
        self.assertAlmostEqual((1.96, 2.08), (found["time_ratio_low"],
                                              found["time_ratio_high"]))
        self.assertEqual(6, found["time_ratio_rounds"])
        self.assertIn("2.0 times as long (1.96–2.08) over 6 rounds timing both",
                      terminal.comparison_line(found))
        back = account.compare("p", "g(1)", "f(1)", rows)
        self.assertAlmostEqual(0.5, back["time_ratio"], places=2)
        self.assertAlmostEqual((1 / 2.08, 1 / 1.96), (back["time_ratio_low"],
                                                      back["time_ratio_high"]))
        # Without the rounds of both in every measurement: the two times.
        del rows["g(1)"]["measurements"][1]
        found = account.compare("p", "f(1)", "g(1)", rows)
        self.assertAlmostEqual(1.0 / 0.75, found["time_ratio"])
        self.assertIsNone(found["time_ratio_rounds"])
        self.assertNotIn("rounds", terminal.comparison_line(found))

    def test_a_comparison_of_a_time_not_confirmed_says_so(self):
        for f, g, confirmed in [(True, True, True), (False, True, False), (None, None, None)]:
            rows = {"f(1)": {"seconds": 2.0, "confirmed": f}, "g(1)": {"seconds": 1.0,
                                                                     "confirmed": g}}
            found = account.compare("p", "f(1)", "g(1)", rows)
            with self.subTest(f=f, g=g):
                self.assertEqual(confirmed, found["confirmed"])
                self.assertEqual(confirmed is False, "(of times not confirmed)" in
                                 terminal.comparison_line(found))


    def test_a_time_confirmed_only_slower_than_the_group_says_so_with_every_value(self):
        made = [{"core": 1, "seconds": 38e-9, "at_speed": False},
                {"core": 5, "seconds": 22e-9, "at_speed": True},
                {"core": 7, "seconds": 37e-9, "at_speed": False}]
        for confirmed, at_speed, words in [
            (True, True, None),
            (True, False, "confirmed only slower than the group's fastest: 38 ns on core 1 "
                          "(slower than the group's fastest), 22 ns on core 5, 37 ns"),
            (False, False, "UNCONFIRMED: 38 ns on core 1"),
            (None, None, None),
        ]:
            with self.subTest(confirmed=confirmed, at_speed=at_speed):
                text = confirmation({"confirmed": confirmed, "at_speed": at_speed,
                                     "measurements": made})
                if words is None:
                    self.assertEqual("", text)
                else:
                    self.assertIn(words, text)


def routine(name, uncounted, error, callers):
    return {"name": name, "uncounted_self_seconds": uncounted,
            "uncounted_self_seconds_error": error, "callers": callers}


def computation(routine_name, seconds, low, high, per_run=1):
    return {"program": "p", "routine": routine_name, "call": routine_name + "()",
            "seconds": seconds, "seconds_low": low, "seconds_high": high, "per_run": per_run,
            "core": 3}


class OneComputationOneTime(unittest.TestCase):
    ROUTINES = {
        "recursion": routine("recursion", 0.51, 0.014, {"main": 1, "recursion": 100}),
        "generator": routine("generator", 0.32, 0.02, {"main": 2}),
        "caller": routine("caller", 0.3, 0.02, {"main": 1}),
        "callee": routine("callee", 0.3, 0.02, {"caller": 5}),
        "short": routine("short", 0.05, 0.02, {"main": 1}),
    }

    def check(self, row, allowance=0.1):
        return account.twin_agreement(row, self.ROUTINES, 0.01, allowance)

    def test_agreeing_and_disagreeing(self):
        for name, row, agrees in [
            ("the same", computation("recursion", 0.50, 0.49, 0.52), True),
            ("within the cores' spread", computation("recursion", 0.56, 0.55, 0.57), True),
            ("twice as long", computation("recursion", 1.0, 0.98, 1.02), False),
            ("per computation of two a run", computation("generator", 0.16, 0.155, 0.165, 2),
             True),
        ]:
            with self.subTest(name):
                self.assertEqual(agrees, self.check(row)["agrees"])
        found = self.check(computation("generator", 0.16, 0.155, 0.165, 2))
        self.assertEqual((0.16, 0.01), (found["uncounted_seconds"],
                                         found["uncounted_seconds_error"]))

    def test_where_the_samples_do_not_measure_the_computation(self):
        for name, row in [
            ("its routine calls another", computation("caller", 0.3, 0.29, 0.31)),
            ("too few samples", computation("short", 0.05, 0.049, 0.051)),
            ("a run makes it more often", computation("generator", 0.16, 0.155, 0.165, 1)),
            ("no benchmark", computation("recursion", None, None, None)),
        ]:
            with self.subTest(name):
                self.assertIsNone(self.check(row)["agrees"])

    def test_a_disagreement_is_said_with_its_likely_cause(self):
        row = {**computation("recursion", 1.0, 0.98, 1.02), **self.check(
            computation("recursion", 1.0, 0.98, 1.02))}
        summary = {"programs": {"p": {"core": 3}},
                   "cores": [{"core": 3, "slowdown": 0.0, "used": True}],
                   "speed_change": {"change": 0.01, "spread": 0.05, "significant": False}}
        self.assertIn("DISAGREES with the twin's samples, 0.51 s ± 14 ms; likely cause: the "
                      "program and the harness place the same code", agreement(row, summary))
        summary["speed_change"]["significant"] = True
        self.assertIn("likely cause: the cores' speed changed", agreement(row, summary))
        # One core slowed during the run, though the group as a whole did not.
        summary["speed_change"]["significant"] = False
        summary["cores"][0]["change"] = 0.19
        self.assertIn("likely cause: core 3, where the twin ran, was 19 % slower at the end of "
                      "the run than at its start", agreement(row, summary))


if __name__ == "__main__":
    unittest.main()
