"""Confirming a timed figure before it is printed.

A load only slows: a figure earns trust when two measurements, at different
moments and on different fast cores, agree, and the faster of the two is
then the closer to the machine's own speed. So every unit of measurement
(a program run with its twin, a program's computations timed by the
harness) is made twice at first (a unit whose figures are single readings,
a program's runs, three times, side by side), on as many cores of the
fastest group, each made between two probes of its core. A measurement
made on a core that slowed during it (its probe took longer after than
before) does not count, unless each of its figures is the median of
several rounds, which a slowdown over fewer than half of them leaves as it
was. The
machines these programs are measured on also switch a core between its
speed and one about half as slow for seconds at a time, so where a
measurement's core was not at speed (a probe took longer than the fastest
any core of the group has given), or the two differ beyond their errors, the
unit is measured again as soon as its last measurement ends, as many
times more as the budget allows, side by side on the first free cores that
have not measured it yet (one after another would make a long unit's
confirmation the job's longest path), and kept where two made at their
cores' speed agree. A measurement asked for because those made were
slower, while two that count agree, is made only where its core is at
speed when it begins: a core as slow would only give another slow figure,
and a host that slows every core at once for minutes would have every unit
measured to the end of the budget for nothing. Once the budget is spent,
or no core was at speed, the faster pair that agrees among those that
count is kept, and said to be slower than the group's fastest. A pair is
never kept where another measurement was faster beyond their errors, for
a load only slows: a figure that no pair confirms is said to be
unconfirmed, with its values, and its fastest measurement kept.

Nothing here runs or formats anything: measure() does the measuring."""

import math
import threading
from dataclasses import dataclass, field
from itertools import combinations


# Two cores of the fastest group may differ by up to a tenth, and one
# program's two runs by a few per cent: two measurements agree when they
# differ by no more than twice their combined relative error, and never
# less than FLOOR, never more than CAP.
FLOOR = 0.06

CAP = 0.10

# A figure below a microsecond is a few hundred instructions, which the
# cores' caches and branch predictors move by more.
SHORT = 1e-6

SHORT_FLOOR = 0.10

SHORT_CAP = 0.15

# A core whose probe took this much longer than the group's fastest, or after a
# measurement than before it, was not at its speed during the measurement.
SLOWED = 0.10

# The measurements a unit may take beyond its first two.
EXTRA = 2


def tolerance(*relative_errors, floor=FLOOR, cap=CAP):
    return min(cap, max(floor, 2 * math.hypot(*relative_errors)))


def agree(a, b, error_a=0.0, error_b=0.0):
    """Whether two measurements of one figure agree."""
    if not a or not b or a <= 0 or b <= 0:
        return False
    short = max(a, b) < SHORT
    limit = tolerance(error_a, error_b, floor=SHORT_FLOOR if short else FLOOR,
                      cap=SHORT_CAP if short else CAP)
    return abs(math.log(a / b)) <= math.log1p(limit)


@dataclass
class Measurement:
    """One making of a unit: on which core, the core's probe before and
    after it (seconds), its figures {name: (value, relative error)} and
    whatever the caller keeps of it; `fastest`, where known, the fastest
    probe the group of cores has given."""
    unit: str
    core: int
    before: float
    after: float
    figures: dict
    kept: object = None
    moment: int = 0             # 0 for those made first, 1 for the next made, ...
    fastest: float = None
    of_rounds: bool = False     # each figure is the median of several rounds
    took: float = None          # how long it took, wall-clock seconds
    shared: bool = False        # its wall time exceeded its CPU time beyond the allowance

    @property
    def slowed(self):
        """The core slowed during the measurement, or was shared with
        another process for part of it."""
        return self.shared or self.after > self.before * (1 + SLOWED)

    @property
    def counts(self):
        """Whether it may confirm a figure: its core did not slow during it,
        or its figures are each the median of its rounds."""
        return self.of_rounds or not self.slowed

    @property
    def slowdown(self):
        """How much slower than its speed the core was at the slower of its
        two probes: against the group's fastest probe, or else against the one
        before."""
        own = min(self.before, self.after, self.fastest or self.before)
        return max(self.before, self.after) / own - 1

    @property
    def at_speed(self):
        return self.slowdown <= SLOWED


@dataclass
class Passed:
    """A further measurement not made: its core was not at speed when it
    was to begin (its probe, seconds, against the group's fastest)."""
    unit: str
    core: int
    probe: float
    fastest: float

    @property
    def slowdown(self):
        return self.probe / self.fastest - 1

    @property
    def at_speed(self):
        return self.slowdown <= SLOWED


def disagreeing(a, b, names=None):
    """The figures of two measurements of a unit (of names, where given)
    that do not agree."""
    return [name for name, (value, error) in a.figures.items() if name in b.figures
            and (names is None or name in names)
            and not agree(value, b.figures[name][0], error, b.figures[name][1])]


def _speed(measurement, names=None):
    """How long a measurement's figures (of names, where given) took, taken
    together."""
    return sum(math.log(value) for name, (value, _) in measurement.figures.items()
               if value > 0 and (names is None or name in names))


def refuted(pair, measurements, names=None):
    """Whether another measurement was faster than the pair on a figure (of
    names, where given), beyond their errors. A load only slows: whatever
    its core did, a faster reading shows that both of the pair were slower
    than the machine, however well they agree. Not so two medians of
    rounds made at their cores' speed: each is the speed its core gave
    most of the time, and a faster median is a state that held a core for
    most of one measurement and neither of theirs (a computation of a
    hundred nanoseconds a sixth faster for a second on one core, as its
    probes saw nothing), which the next run will likely not meet either."""
    if all(m.of_rounds and m.at_speed for m in pair):
        return False
    for name in pair[0].figures:
        if (names is not None and name not in names) or name not in pair[1].figures:
            continue
        value, error = min(m.figures[name] for m in pair)
        if any(m not in pair and name in m.figures and 0 < m.figures[name][0] < value
               and not agree(m.figures[name][0], value, m.figures[name][1], error)
               for m in measurements):
            return True
    return False


def best_pair(measurements, at_speed=False, names=None):
    """The two measurements that count (with at_speed, made at their
    cores' speed) and agree on every figure (of names, where given), and
    that no other measurement refutes, the faster pair of any such (the
    faster of the two first), or None."""
    counting = [m for m in measurements if (m.at_speed if at_speed else m.counts)]
    pairs = [(a, b) for a, b in combinations(counting, 2) if not disagreeing(a, b, names)
             and not refuted((a, b), measurements, names)]
    if not pairs:
        return None
    a, b = min(pairs, key=lambda pair: sum(
        math.log(max(pair[0].figures[n][0], pair[1].figures[n][0]))
        for n in pair[0].figures if n in pair[1].figures and (names is None or n in names)))
    return (a, b) if _speed(a, names) <= _speed(b, names) else (b, a)


def figure_pairs(measurements, at_speed=False):
    """{figure: best_pair for that figure alone} over every figure measured."""
    names = dict.fromkeys(name for m in measurements for name in m.figures)
    return {name: best_pair(measurements, at_speed, {name}) for name in names}


@dataclass
class Outcome:
    unit: str
    measurements: list = field(default_factory=list)   # in the order made
    pair: tuple = None          # the two that agree, the faster first; None: unconfirmed
    again: list = field(default_factory=list)         # why each further measurement was made
    # Each figure confirmed on its own, by whichever two measurements agree
    # on it (the computations one process times together), or all by one
    # pair (a program's runs, whose figures are compared with each other).
    separately: bool = False
    pairs: dict = field(default_factory=dict)         # figure -> its pair, where separately

    @property
    def confirmed(self):
        if self.separately and self.pairs:
            return all(self.pairs.values())
        return self.pair is not None

    @property
    def at_speed(self):
        """Confirmed by measurements made at their cores' speed."""
        chosen = list(self.pairs.values()) if self.separately and self.pairs else [self.pair]
        return self.confirmed and all(m.at_speed for pair in chosen for m in pair)

    def kept(self, name=None):
        """The two measurements reported (of the figure name, where each is
        confirmed on its own): the pair that confirms it or, where none does,
        the fastest and the one closest to it."""
        if name is not None and self.separately and name in self.pairs:
            return self.pairs[name] or self.closest({name})
        return self.pair or self.closest()

    def counted(self, measurement):
        """Whether a measurement is one of those reported."""
        return any(pair and measurement in pair
                   for pair in [self.pair, *self.pairs.values()])

    def closest(self, names=None):
        """Where no pair confirms: the fastest measurement, the nearest the
        machine's speed since a load only slows, and the one closest to it."""
        if not self.measurements:
            return ()
        first = min(self.measurements, key=lambda m: _speed(m, names))
        others = [m for m in self.measurements if m is not first]
        if not others:
            return (first,)
        return (first, min(others, key=lambda m: _speed(m, names) - _speed(first, names)))

    def confirmed_figure(self, name):
        """Whether the figure name is confirmed (by its own pair, where each
        figure is confirmed on its own)."""
        if self.separately and name in self.pairs:
            return self.pairs[name] is not None
        return self.pair is not None


def _unconfirmed(outcome):
    """The figures of a unit that no two measurements at speed confirm yet
    (None for all of them, where they are confirmed together), or []."""
    if outcome.separately:
        return [name for name, pair in figure_pairs(outcome.measurements, True).items()
                if pair is None]
    return [] if best_pair(outcome.measurements, at_speed=True) else None


def _agreeing(outcome):
    """Whether two measurements that count agree on each figure."""
    if outcome.separately:
        return all(figure_pairs(outcome.measurements).values())
    return best_pair(outcome.measurements) is not None


def why_again(outcome):
    """Why a unit must be measured again, or None: {"slowed": core,
    "slowdown": share} where the measurements at their cores' speed are
    too few because a core was slower, {"alone": True} where one is not
    confirmed by another, {"cores": [a, b], "differ": [(figure, value,
    value)]} where the two closest differ."""
    if not any(m.figures for m in outcome.measurements):
        return None                         # nothing timed long enough to confirm
    names = _unconfirmed(outcome)
    if names == []:
        return None
    fast = [m for m in outcome.measurements if m.at_speed]
    slow = [m for m in outcome.measurements if not m.at_speed]
    if len(fast) < 2 and slow:
        return {"slowed": slow[-1].core, "slowdown": round(slow[-1].slowdown, 4)}
    closest = outcome.closest(names)
    if len(closest) < 2:
        return {"alone": True}
    first, second = closest
    return {"cores": [first.core, second.core],
            "differ": [(name, first.figures[name][0], second.figures[name][0])
                       for name in disagreeing(first, second, names)]}


def confirm(units, measure, extra=EXTRA, separately=(), first=None):
    """Measures each unit twice (or as often as first gives it: {unit: n}),
    then again where needed, extra times more, all asked for at once as
    soon as the unit's last measurement ends, so that they run side by
    side on as many cores. measure(units, then) makes
    one measurement of each unit given (the same unit twice is measured on
    two cores where it can be), calls then(measurement) as each one ends
    and makes one more of each (unit, only_at_speed) then returns: with
    only_at_speed, only where the core is at speed when it begins, else it
    gives then() a Passed. The units in separately have each figure
    confirmed on its own. Returns {unit: Outcome}."""
    outcomes = {unit: Outcome(unit, separately=unit in separately) for unit in units}
    made_first = {unit: max(2, (first or {}).get(unit, 2)) for unit in units}
    running = dict(made_first)
    lock = threading.Lock()

    def then(measurement):
        unit = measurement.unit
        with lock:
            outcome = outcomes[unit]
            running[unit] -= 1
            if isinstance(measurement, Passed):
                outcome.again.append({"passed": measurement.core,
                                      "slowdown": round(measurement.slowdown, 4)})
                _decide(outcome, at_speed=False)
                return []
            measurement.moment = max(0, len(outcome.measurements) - made_first[unit] + 1)
            outcome.measurements.append(measurement)
            if running[unit]:
                return []
            reason = why_again(outcome)
            if reason is None:
                _decide(outcome, at_speed=True)
                return []
            left = made_first[unit] + extra - len(outcome.measurements)
            if left > 0:
                outcome.again.append(reason)
                running[unit] += left
                # Where two that count agree, only a core at speed can do
                # better; where none do, another slow one may yet confirm.
                return [(unit, "slowed" in reason and _agreeing(outcome))] * left
            _decide(outcome, at_speed=False)
            return []

    measure([unit for unit in units for _ in range(made_first[unit])], then)
    return outcomes


def _decide(outcome, at_speed):
    """The pairs kept: those at speed where there are, else (the budget
    spent) the faster that agree among those that count. A unit without
    figures has nothing to confirm: its first two are kept."""
    if not any(m.figures for m in outcome.measurements):
        outcome.pair = tuple(outcome.measurements[:2])
        return
    outcome.pair = best_pair(outcome.measurements, at_speed=True) or (
        None if at_speed else best_pair(outcome.measurements))
    if outcome.separately:
        fast = figure_pairs(outcome.measurements, at_speed=True)
        counting = figure_pairs(outcome.measurements)
        outcome.pairs = {name: fast[name] or counting[name] for name in counting}
