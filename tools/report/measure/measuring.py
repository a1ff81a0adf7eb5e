"""The main job's measurements, each confirmed before it is printed
(report.measure.confirm): per program, its runs (the uncounted twin, then the
profiled program, on one core) and its computations (timed by the harness
in rounds, in one process on one core) are each made twice, on two cores of
the fastest group, each between two probes of its core; again where the
core slowed or the two differ. Nothing here formats; runs.say prints what
is measured."""

import itertools
import shutil
import statistics
import threading
import time
from dataclasses import dataclass

from report.core import processes
from report.core.console import say
from report.measure import benchmarks, confirm, cores, runs
from report.tools import benchmark_json


# A CPU time shorter than this is too short to be measured twice alike
# (the programs that run for milliseconds are timed by their computations).
MIN_CONFIRMED_SECONDS = 0.05

# Each measurement of a program's computations times each of them in this
# many rounds (each round once): two measurements give twice as many. A
# round of short computations takes about a tenth of a second, so fifteen
# of them, whose median is the figure and bound a 96 % interval of it,
# take a second and a half, shorter than one measurement of the long
# computations; a long one is timed once in each of two rounds.
LONG_ROUNDS = 2

SHORT_ROUNDS = 15

# A program's runs are measured this many times at first (see measure_all).
RUNS_FIRST = 3

# A run whose wall time exceeds its CPU time by more than this share (and
# a few hundredths of a second for starting and writing gmon.out) waited
# for its core: another process, a job in another build folder say,
# shared it, and the run is measured again as on a core that slowed.
SHARED_ALLOWANCE = 0.10

SHARED_SECONDS = 0.05

MEASUREMENTS = "measurements"

TWIN = "the twin's CPU time"

PROFILED = "the profiled run's CPU time"


def rounds_for(computations):
    """How many rounds one measurement times a program's computations in,
    in every job that times them (each round times each once): as many as
    a short computation gets, where there is one; a computation that takes
    long is timed in the first LONG_ROUNDS of them alone (rounds_of)."""
    return SHORT_ROUNDS if any(not c.takes_long for c in computations) else LONG_ROUNDS


def rounds_of(computation):
    """How many rounds a computation is timed in: its own option's, not its
    neighbours'."""
    return LONG_ROUNDS if computation.takes_long else SHORT_ROUNDS


def figure_of(rounds):
    """A measurement's figure of one computation: the median of its rounds,
    the faster of the middle two where they are even (of two rounds, the
    faster). A core of a shared host moves between speeds for parts of a
    second, and a computation of a hundred nanoseconds can meet a moment
    when it runs a sixth faster than it does most of the time (seen in one
    round of fifteen in one process, in none of the next): the fastest
    round is then a rare moment's figure, which the next run may not meet.
    The median is the speed the core gave it most of the time, and a load
    that slowed fewer than half the rounds leaves it as it was."""
    ordered = sorted(rounds)
    return ordered[(len(ordered) - 1) // 2]


def passed(unit, core, probe, fastest):
    """None where the core's probe is at speed against the group's fastest
    (or none is given), else the further measurement passed, said."""
    found = confirm.Passed(unit, core, probe, fastest) if fastest else None
    if found is None or found.at_speed:
        return None
    say(f"[{unit}] not measured again on core {core}: its probe took {1e3 * probe:.1f} ms, "
        f"{100 * found.slowdown:.0f} % longer than the group's fastest")
    return found


def runs_unit(program, stdin_text, out, probe):
    """One measurement of the program's runs: its uncounted twin, then the
    program itself, on the same core, so that the difference of their CPU
    times, the cost of counting the calls, is not a difference of two
    cores. Each measurement keeps its files in MEASUREMENTS/<program>/<k>/
    under out, the job's working folder."""
    name = program.name
    numbers = itertools.count()

    def job(core, only_at_speed_of=None):
        start = time.monotonic()
        before = cores.probe_here(probe, times=2)
        if skipped := passed(f"{name}/runs", core, before, only_at_speed_of):
            return skipped
        folder = out / MEASUREMENTS / name / str(next(numbers))
        shutil.rmtree(folder, ignore_errors=True)
        twin_folder, run_folder = folder / "uncounted", folder / "profiled"
        twin_folder.mkdir(parents=True)
        run_folder.mkdir()
        twin = runs.run_program(program.uncounted, twin_folder, stdin_text,
                                what=f"{name} (uncounted)")
        run = runs.run_program(program.binary, run_folder, stdin_text,
                               what=f"{name} (profiled)")
        faults = [processes.status_text(f"{name} ({kind})", r.status)
                  for kind, r in (("uncounted", twin), ("profiled", run)) if r.status != 0]
        if faults:
            # Its figures would be a crash's: the job fails, naming it.
            raise processes.ProgramFault({name: "; ".join(faults)})
        after = cores.probe_here(probe)
        figures = {}
        if twin.cpu_seconds >= MIN_CONFIRMED_SECONDS:
            figures[TWIN] = (twin.cpu_seconds, 0.0)
        if run.cpu_seconds >= MIN_CONFIRMED_SECONDS:
            figures[PROFILED] = (run.cpu_seconds, 0.0)
        say(f"[{name}] on core {core}: twin CPU {twin.cpu_seconds:.2f} s, profiled CPU "
            f"{run.cpu_seconds:.2f} s (wall {run.wall_seconds:.2f} s); exit status "
            f"{twin.status}, {run.status}; the core's probe {1e3 * before:.1f} → "
            f"{1e3 * after:.1f} ms")
        shared = [kind for kind, r in (("twin", twin), ("profiled", run))
                  if r.wall_seconds > r.cpu_seconds * (1 + SHARED_ALLOWANCE) + SHARED_SECONDS]
        if shared:
            say(f"[{name}] on core {core}: the {' and '.join(shared)} run waited for its core "
                "(wall time beyond its CPU time): it counts as a slowed measurement")
        return confirm.Measurement(f"{name}/runs", core, before, after, figures,
                                   kept=(twin, run, folder), took=time.monotonic() - start,
                                   shared=bool(shared))
    return job


def between_probes(unit, probe, rounds, time_them):
    """The job of one measurement of a unit timed in rounds: on its core,
    between two probes of it (not made, where only_at_speed_of is given and
    the core's first probe is not at speed against it); time_them(core)
    gives its (figures, what is kept of it, the words for what it timed)."""
    def job(core, only_at_speed_of=None):
        start = time.monotonic()
        before = cores.probe_here(probe, times=2)
        if skipped := passed(unit, core, before, only_at_speed_of):
            return skipped
        figures, kept, words = time_them(core)
        after = cores.probe_here(probe)
        say(f"[{unit.split('/')[0]}] {words}; the core's probe {1e3 * before:.1f} → "
            f"{1e3 * after:.1f} ms")
        return confirm.Measurement(unit, core, before, after, figures, kept=kept,
                                   of_rounds=rounds > 1, took=time.monotonic() - start)
    return job


def computations_unit(harness, name, computations, log, probe):
    """One measurement of the program's computations: all of them in one
    process on one core, in rounds, each round timing every computation
    once in random order, so that each comparison's two times come from the
    same core at the same time."""
    rounds = rounds_for(computations)

    def time_them(core):
        measured, document = benchmarks.measure_program(harness, computations, log,
                                                        rounds=rounds, long_rounds=LONG_ROUNDS)
        figures = {c.call: (figure_of(measured[c.benchmark].values), 0.0)
                   for c in computations}
        return figures, (measured, document), (
            f"{len(measured)} computations timed on core {core}, each the median of its "
            "rounds: " + ", ".join(f"{c.call} {figures[c.call][0]:.3g} s "
                                   f"({len(measured[c.benchmark].values)})"
                                   for c in computations))
    return between_probes(f"{name}/computations", probe, rounds, time_them)


def estimated_seconds(unit, previous):
    """How long one measurement of the unit took the last time (the median
    of its measurements in the last summary.json), or None."""
    took = [m.took for m in (getattr(previous, "measurements", None) or {}).get(unit, [])
            if m.took]
    return statistics.median(took) if took else None


def within_limit(unit, job, limits):
    """The unit's job, every process it starts held to the unit's time
    limit (processes.TimeLimits)."""
    def limited(core, **options):
        with processes.limited(limits(unit), unit):
            return job(core, **options)
    return limited


def measure_all(config, declared, out, timed, survey, probe, previous=None, limits=None,
                alongside=None):
    """Every program's runs and computations, confirmed, and the work
    alongside ({key: job(core)}, made once on the same cores); returns
    ({unit: confirm.Outcome}, {key: what its work returned}), units being
    "<program>/runs" and "<program>/computations". out is where the
    measurements' files go."""
    log = out / "benchmarks.log"
    log.write_text("")
    jobs = {}
    for p in config.programs:
        name = p.name
        jobs[f"{name}/runs"] = runs_unit(p, declared[name].stdin, out, probe)
        if timed and declared[name].computations:
            jobs[f"{name}/computations"] = computations_unit(
                p.harness, name, declared[name].computations, log, probe)
    # Without a last time: the timings of long computations, then the
    # runs, then the short timings.
    def rank(unit):
        name, kind = unit.split("/")
        long = any(c.takes_long for c in declared[name].computations)
        return (0 if kind == "computations" and long else 1 if kind == "runs" else
                2 if kind == "computations" else 3)
    order = runs.longest_first(lambda unit: estimated_seconds(unit, previous), rank)
    # A program's computations are timed together, but each is confirmed on
    # its own: one that a passing load moved does not hold back the others.
    # A run's CPU time is one reading, which the host moves by a tenth
    # where its cores' probes stay as they were (docs/methods.md), not the
    # median of rounds: a third reading side by
    # side makes a pair near its speed more likely than a measurement
    # again, which would come only after both, and doubles the time.
    return measure_confirmed(
        jobs, survey, order, limits,
        separately={unit for unit in jobs if unit.endswith("/computations")},
        first={unit: RUNS_FIRST for unit in jobs if unit.endswith("/runs")},
        alongside=alongside)


def measure_confirmed(jobs, survey, order, limits=None, separately=(), first=None,
                      alongside=None):
    """Every unit of jobs ({unit: job(core, only_at_speed_of=None) ->
    confirm.Measurement}) confirmed as confirm.confirm does (separately,
    first: as there), on the cores of the survey's fastest group, each
    measurement held to its unit's time limit; and the work alongside
    ({key: job(core)}) made once on the same cores, taken in the same
    order (order: the sort key of units and keys alike). Returns ({unit:
    confirm.Outcome}, {key: what its work returned})."""
    limits = limits or processes.TimeLimits()
    jobs = {unit: within_limit(unit, job, limits) for unit, job in jobs.items()}
    measure = Measurer(jobs, {core: survey.speed(core).probe_seconds for core in survey.group},
                       order, alongside)
    outcomes = confirm.confirm(list(jobs), measure, separately=separately, first=first)
    return outcomes, measure.done


def level_figure(call, level):
    """The name of a computation's time at one level of optimisation, or
    in one version of the program, among a measurement's figures: "f(40)
    at -O2", "f(40) before"."""
    return f"{call} at -{level}" if level.startswith("O") else f"{call} {level}"


def levels_unit(harnesses, name, computations, log, probe):
    """One measurement of the program's computations at several levels of
    optimisation (harnesses: level -> its harness, in the order the first
    round takes them): on one core, in rounds, each round timing every
    computation once at each level, the levels taken in turns (the first
    level first in even rounds, last in odd ones), so that what the
    optimiser changes is a ratio of neighbours in time. Its figures are
    each computation's median at each level (level_figure); kept, {level:
    {benchmark name: the rounds' times}}."""
    rounds = rounds_for(computations)
    levels = list(harnesses)

    def time_them(core):
        times = {level: {} for level in levels}
        for turn in range(rounds):
            # A computation that takes long is timed in its own rounds alone.
            timed = [c for c in computations if turn < rounds_of(c)]
            for level in (levels if turn % 2 == 0 else reversed(levels)):
                measured, _ = benchmarks.measure_program(harnesses[level], timed, log,
                                                         rounds=1)
                for benchmark, measurement in measured.items():
                    times[level].setdefault(benchmark, []).extend(measurement.values)
        figures = {level_figure(c.call, level): (figure_of(times[level][c.benchmark]), 0.0)
                   for c in computations for level in levels}
        return figures, times, (
            f"{len(computations)} computations timed at "
            + " and ".join(f"-{level}" if level.startswith("O") else level for level in levels)
            + f", in turns, on core {core}, "
            f"each the median of its rounds: "
            + ", ".join(f"{figure} {value:.3g} s" for figure, (value, _) in figures.items()))
    return between_probes(f"{name}/timing", probe, rounds, time_them)


def kept_levels(outcome, computations, levels):
    """A program's computations as reported at each level: {benchmark
    name: {level: {"seconds": the faster figure of the two measurements
    that agree on it (or, unconfirmed, of the fastest and the one closest
    to it), also the low end of its interval, "high": the other figure,
    "confirmed", "at_speed", "measurements": [(core, seconds, at_speed)] of
    every measurement made}},
    with "rounds": {level: [the rounds' times]} of every measurement, in
    the order made, for the ratios of the levels (as a comparison's in the
    main job: each round timed both levels on one core, one right after
    the other)}."""
    found = {}
    for c in computations:
        row = {}
        for level in levels:
            figure = level_figure(c.call, level)
            pair = outcome.kept(figure)
            values = [m.figures[figure][0] for m in pair]
            row[level] = {
                "seconds": min(values), "high": max(values),
                "confirmed": outcome.confirmed_figure(figure),
                "at_speed": len(pair) == 2 and all(m.at_speed for m in pair),
                "measurements": [(m.core, m.figures[figure][0], m.at_speed)
                                 for m in outcome.measurements]}
        row["rounds"] = [{level: m.kept[level][c.benchmark] for level in levels}
                         for m in outcome.measurements]
        found[c.benchmark] = row
    return found


class Measurer:
    """Makes one measurement of each unit asked (confirm.confirm's
    measure), on the cores of the fastest group, the fastest as the survey
    found them first, and a further one of each unit that confirm asks for
    as a measurement ends, on the first core free then. Each measurement
    learns the fastest probe any core of the group has given so far, the
    survey's included, against which it was at speed or not: the cores of
    the group are alike, and one that stays slow for the whole run (a
    busy neighbour on its host core) is no faster for being consistent."""

    def __init__(self, jobs, speeds, order=None, alongside=None):
        self.jobs = jobs                    # unit -> job(core) -> confirm.Measurement
        self.group = sorted(speeds, key=speeds.get)
        self.fastest = min(speeds.values())  # the group's fastest probe
        self.latest = dict(speeds)          # core -> its latest probe
        self.order = order
        self.lock = threading.Lock()
        # Work made once on the same cores, in the same order, that
        # confirms nothing ({key: job(core)}, keys apart from the units');
        # its results by key once it has run.
        self.alongside = alongside or {}
        self.done = {}

    def __call__(self, units, then):
        ordered = sorted([*units, *self.alongside], key=self.order) if self.order else \
            [*self.alongside, *units]

        def ended(unit, measurement):
            if unit in self.alongside:
                self.done[unit] = measurement
                return []
            with self.lock:
                if isinstance(measurement, confirm.Passed):
                    self.latest[measurement.core] = measurement.probe
                else:
                    self.fastest = min(self.fastest, measurement.before, measurement.after)
                    measurement.fastest = self.fastest
                    self.latest[measurement.core] = measurement.after
            return [(further, self.further(further, only_at_speed))
                    for further, only_at_speed in then(measurement)]
        # A measurement no core is left to make for the first time goes to
        # the core that was fastest at the end of its last one.
        return runs.spread_over_cores([(unit, self.alongside.get(unit) or self.jobs[unit])
                                       for unit in ordered], self.group,
                                      then=ended, prefer=self.latest.get, rank=self.order)

    def further(self, unit, only_at_speed):
        """The job of a further measurement of the unit: with
        only_at_speed, made only where the core's probe at its start is at
        speed against the group's fastest then."""
        if not only_at_speed:
            return self.jobs[unit]
        return lambda core: self.jobs[unit](core, only_at_speed_of=self.fastest)


@dataclass
class RunFigures:
    core: int
    twin: object            # runs.Run
    run: object             # runs.Run
    twin_runs: list         # the CPU seconds of every twin run made


def kept_runs(outcome, out, name):
    """The runs reported for a program: the faster of the pair that agrees
    (or, unconfirmed, the fastest), its files put where the report
    reads them, <program>/ and <program>/uncounted/."""
    chosen = outcome.kept()[0]
    twin, run, folder = chosen.kept
    target, twin_target = out / name, out / name / "uncounted"
    for destination in (target, twin_target):
        destination.mkdir(parents=True, exist_ok=True)
        for stale in ("gmon.out", "stdout.txt", "gprof.txt", "callgraph.dot", "callgraph.svg"):
            (destination / stale).unlink(missing_ok=True)
    for source, destination in ((folder / "profiled", target), (folder / "uncounted",
                                                               twin_target)):
        for produced in source.iterdir():
            shutil.copy(produced, destination / produced.name)
    return RunFigures(chosen.core, twin, run,
                      [m.kept[0].cpu_seconds for m in outcome.measurements])


@dataclass
class ComputationFigures:
    measured: dict          # benchmark name -> benchmarks.Measurement, of both measurements
    intervals: dict         # benchmark name -> (low, high): the two measurements' figures
    cores: dict             # benchmark name -> the cores of its two measurements, the faster first
    documents: list         # the harness's JSON of every measurement made
    each: dict              # benchmark name -> [(core, seconds, at_speed, rounds)] of every
                            # measurement, in the order made (the same for each computation)
    confirmed: dict         # benchmark name -> whether the two reported agree on it
    at_speed: dict          # benchmark name -> whether both were made at speed


def kept_computations(outcome, computations):
    """A program's computations as reported: each time the faster figure
    of the two measurements that agree on it (or, unconfirmed, of the
    fastest and the one closest to it), each the median of its rounds
    (figure_of), with the rounds of both, and as its interval the two
    measurements' figures."""
    measured, spans, confirmed, on, speed = {}, {}, {}, {}, {}
    for c in computations:
        pair = outcome.kept(c.call)
        ones = [m.kept[0][c.benchmark] for m in pair]
        values = tuple(v for one in ones for v in one.values)
        figures = [m.figures[c.call][0] for m in pair]
        measured[c.benchmark] = benchmark_json.Measurement(
            c.benchmark, min(figures), benchmark_json.spread(values),
            len(values), ones[0].iterations, values,
            statistics.median(one.overhead for one in ones))
        spans[c.benchmark] = (min(figures), max(figures))
        on[c.benchmark] = [m.core for m in pair]
        speed[c.benchmark] = len(pair) == 2 and all(m.at_speed for m in pair)
        confirmed[c.benchmark] = outcome.confirmed_figure(c.call)
    each = {c.benchmark: [(m.core, m.figures[c.call][0], m.at_speed,
                           m.kept[0][c.benchmark].values)
                          for m in outcome.measurements] for c in computations}
    return ComputationFigures(measured, spans, on,
                              [m.kept[1] for m in outcome.measurements], each, confirmed,
                              speed)
