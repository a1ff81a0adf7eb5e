"""Which processor cores to time on.

The cores of a shared machine (or of a laptop with performance and
efficiency cores) differ in speed, and which ones are slow changes within
minutes. Everything the reports time runs on the fastest group of cores,
found by a short survey at the start: each available core runs a probe of
the kind of code about to be timed (a call-heavy and a loop-heavy one,
built as the programs are), all cores at once, so that each is measured
under the load the job itself puts on the machine. A core is in the group
when its probes take at most GROUP_TOLERANCE longer than the fastest
core's; a job that checks each measurement against its core's probes
takes the fastest half of the cores instead, every time: a snapshot of
cores that each switch between two speeds every second or so finds few
of them fast at once, and on a shared host the more of them are busy, the
slower each one runs, so the same share of them busy in every run keeps
its figures comparable. At the end the group is surveyed again, and the report says by
how much its speed changed; each measurement itself is checked against
its own core's probes, before and after it (report.measure.confirm).

Nothing here formats; runs.say prints what is measured."""

import json
import os
import statistics
import subprocess
import threading
from dataclasses import dataclass
from pathlib import Path

from report.core import processes, results


# A core within this share of the fastest belongs to the fastest group.
GROUP_TOLERANCE = 0.10

# Each core runs the probe this many times, the fastest of each kind kept.
ROUNDS = 2


@dataclass
class CoreSpeed:
    core: int
    calls_seconds: float
    loop_seconds: float

    @property
    def probe_seconds(self):
        return self.calls_seconds + self.loop_seconds


@dataclass
class Survey:
    speeds: list            # [CoreSpeed], by core
    group: list             # the cores of the fastest group, fastest first

    def speed(self, core):
        return next(s for s in self.speeds if s.core == core)

    @property
    def fastest_seconds(self):
        return min(s.probe_seconds for s in self.speeds)

    def slowdown(self, core):
        """How much longer the core's probes took than the fastest core's."""
        return self.speed(core).probe_seconds / self.fastest_seconds - 1

    @property
    def group_spread(self):
        """How much longer the slowest core of the group took than the
        fastest."""
        return max(self.slowdown(core) for core in self.group)

    @property
    def equal(self):
        return len(self.group) == len(self.speeds)


def fastest_group(speeds, tolerance=GROUP_TOLERANCE, at_least=1, at_most=None):
    """The cores whose probes took at most tolerance longer than the
    fastest core's, but at least the at_least fastest cores and at most the
    at_most fastest, fastest first."""
    ranked = sorted(speeds, key=lambda s: (s.probe_seconds, s.core))
    fastest = ranked[0].probe_seconds
    group = [s for s in ranked if s.probe_seconds <= fastest * (1 + tolerance)]
    size = min(max(len(group), at_least), at_most or len(ranked))
    return [s.core for s in ranked[:size]]


def _probe_once(probe):
    """(calls, loop) seconds of one run of the probe, on this thread's core."""
    timed = json.loads(processes.run([probe], capture_output=True, text=True,
                                     check=True).stdout)
    return timed["calls"], timed["loop"]


def measure(probe, cores):
    """[CoreSpeed] of each core, all probed at once."""
    results = {}
    errors = []

    def work(core):
        try:
            os.sched_setaffinity(0, {core})     # this thread, and the probe it starts
            best = None
            for _ in range(ROUNDS):
                found = CoreSpeed(core, *_probe_once(probe))
                if best is not None:
                    found = CoreSpeed(core, min(best.calls_seconds, found.calls_seconds),
                                      min(best.loop_seconds, found.loop_seconds))
                best = found
            results[core] = best
        except (OSError, subprocess.CalledProcessError, ValueError, KeyError) as error:
            errors.append(f"the probe {probe} failed on core {core}: {error}")

    threads = [threading.Thread(target=work, args=(core,)) for core in cores]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise RuntimeError(errors[0])
    return [results[core] for core in sorted(results)]


def survey(probe, cores, tolerance=GROUP_TOLERANCE, at_least=1, at_most=None):
    speeds = measure(probe, cores)
    return Survey(speeds, fastest_group(speeds, tolerance, at_least, at_most))


def half(cores):
    """How many cores a job that checks each measurement against its core's
    probes runs on: half of them, and two where there are two, so that a
    second measurement can be made on another core."""
    return min(len(cores), max(2, (len(cores) + 1) // 2))


@dataclass
class SpeedChange:
    change: float           # how much longer the group's probes took at the end (negative: faster)
    spread: float           # the group's own spread at the start
    significant: bool       # the change exceeds the spread


# Two surveys of the same core, a few seconds apart on a quiet machine,
# differ by a few per cent.
MIN_SPREAD = 0.05


def speed_change(start, end_speeds):
    """How the group's speed changed between the start's survey and a
    survey of the group's cores at the end: the change of the group's
    total probe time, against the group's spread at the start (at least
    what two surveys of one core differ by)."""
    group = set(start.group)
    before = sum(start.speed(core).probe_seconds for core in group)
    after = sum(s.probe_seconds for s in end_speeds if s.core in group)
    change = after / before - 1
    spread = max(start.group_spread, MIN_SPREAD)
    return SpeedChange(change, spread, abs(change) > spread)


def probe_here(probe, times=1):
    """The probe's time on the core this thread runs on, now: calls and
    loop together, each the fastest of the probe's own repetitions; with
    times, the fastest of that many probes one after another (a core that
    has just woken from idle runs its first few milliseconds slower)."""
    return min(sum(_probe_once(probe)) for _ in range(times))


# The fastest probe this machine has given, kept from run to run beside the
# job's results: a host that lends its cores to others can slow every core
# at once for minutes, and no comparison within one run shows that.
RECORD = "cores.json"


def machine():
    """What names this machine in the record: its host name and processor."""
    model = ""
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{os.uname().nodename} {model}".strip()


@dataclass
class Record:
    probe_seconds: float    # the fastest probe seen on this machine
    when: str               # when it was seen (ISO 8601)


def read_record(folder, name=None):
    """The machine's record kept in folder, or None (none yet, unreadable,
    or another machine's)."""
    try:
        kept = json.loads((Path(folder) / RECORD).read_text())
        if kept.get("machine") != (name or machine()):
            return None
        return Record(float(kept["probe_seconds"]), str(kept["when"]))
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        return None


def keep_record(folder, record, fastest, when, name=None):
    """Writes the record, updated with this run's fastest probe; returns it."""
    if record is None or fastest < record.probe_seconds:
        record = Record(fastest, when)
    results.write_atomic(Path(folder) / RECORD, json.dumps(
        {"machine": name or machine(), "probe_seconds": record.probe_seconds,
         "when": record.when}, indent=1) + "\n")
    return record


@dataclass
class MachineSpeed:
    probe_seconds: float    # the median probe around this run's measurements
    record: Record          # the fastest seen before this run, or None

    @property
    def slower_by(self):
        """How much longer this run's probes took, most of the time, than
        the machine's fastest before it (0 without a record)."""
        if self.record is None:
            return 0.0
        return self.probe_seconds / self.record.probe_seconds - 1


def machine_speed(folder, around, survey, when):
    """This run's speed against the machine's record kept in folder: the
    median of the probes around its measurements against the fastest probe
    of earlier runs; the record is then updated with this run's fastest,
    the survey's (a Survey) included."""
    record = read_record(folder)
    keep_record(folder, record, min([survey.fastest_seconds, *around]), when)
    return MachineSpeed(statistics.median(around), record)
