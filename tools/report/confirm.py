"""Confirming a timed figure before it is printed.

A load only slows: a figure earns trust when two measurements, at different
moments and on different fast cores, agree, and the faster of the two is
then the closer to the machine's own speed. So every unit of measurement
(a program run with its twin, a program's computations timed by the
harness) is made twice, on two cores of the fastest group, each made
between two probes of its core. A measurement made on a core that slowed
during it (its probe took longer after than before) does not count. The
machines these programs are measured on also switch a core between its
speed and one about half as slow for seconds at a time, so where a
measurement's core was not at its own speed (a probe took longer than the
fastest the core has given), or the two differ beyond their errors, the
unit is measured again as soon as its last measurement ends, on the first
free core that has not measured it yet, within a budget, until two made at
their cores' speed agree. Once the budget is spent, the faster pair that
agrees among those that count is kept, and said to be slower than the
cores' fastest. A figure that no pair confirms is said to be unconfirmed,
with its values.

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
# A core whose probe took this much longer than its fastest, or after a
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
    probe the core has given."""
    unit: str
    core: int
    before: float
    after: float
    figures: dict
    kept: object = None
    moment: int = 0             # 0 for the first two, 1 for the third, ...
    fastest: float = None

    @property
    def slowed(self):
        """The core slowed during the measurement."""
        return self.after > self.before * (1 + SLOWED)

    @property
    def slowdown(self):
        """How much slower than its speed the core was at the slower of its
        two probes: against its fastest probe, or else against the one
        before."""
        own = min(self.before, self.after, self.fastest or self.before)
        return max(self.before, self.after) / own - 1

    @property
    def at_speed(self):
        return self.slowdown <= SLOWED


def disagreeing(a, b):
    """The figures of two measurements of a unit that do not agree."""
    return [name for name, (value, error) in a.figures.items() if name in b.figures
            and not agree(value, b.figures[name][0], error, b.figures[name][1])]


def _speed(measurement):
    """How long a measurement's figures took, taken together."""
    return sum(math.log(value) for value, _ in measurement.figures.values() if value > 0)


def best_pair(measurements, at_speed=False):
    """The two measurements that count (with at_speed, made at their
    cores' speed) and agree on every figure, the faster pair of any such
    (the faster of the two first), or None."""
    counting = [m for m in measurements if (m.at_speed if at_speed else not m.slowed)]
    pairs = [(a, b) for a, b in combinations(counting, 2) if not disagreeing(a, b)]
    if not pairs:
        return None
    a, b = min(pairs, key=lambda pair: sum(
        math.log(max(pair[0].figures[n][0], pair[1].figures[n][0]))
        for n in pair[0].figures if n in pair[1].figures))
    return (a, b) if _speed(a) <= _speed(b) else (b, a)


@dataclass
class Outcome:
    unit: str
    measurements: list = field(default_factory=list)   # in the order made
    pair: tuple = None          # the two that agree, the faster first; None: unconfirmed
    again: list = field(default_factory=list)         # why each further measurement was made

    @property
    def confirmed(self):
        return self.pair is not None

    @property
    def at_speed(self):
        """Confirmed by two measurements made at their cores' speed."""
        return self.confirmed and all(m.at_speed for m in self.pair)

    def kept(self):
        """The two measurements reported: the pair that agrees or, where
        none does, the two closest."""
        return self.pair or self.closest()

    def closest(self):
        """Where no pair agrees: the two measurements that count (or any)
        closest to each other, the faster first."""
        usable = [m for m in self.measurements if not m.slowed] or self.measurements
        if len(usable) < 2:
            return tuple(usable)
        a, b = min(combinations(usable, 2), key=lambda pair: abs(_speed(pair[0]) -
                                                                 _speed(pair[1])))
        return (a, b) if _speed(a) <= _speed(b) else (b, a)


def why_again(outcome):
    """Why a unit must be measured again, or None: {"slowed": core,
    "slowdown": share} where the measurements at their cores' speed are
    too few because a core was slower, {"alone": True} where one is not
    confirmed by another, {"cores": [a, b], "differ": [(figure, value,
    value)]} where the two closest differ."""
    if best_pair(outcome.measurements, at_speed=True):
        return None
    fast = [m for m in outcome.measurements if m.at_speed]
    slow = [m for m in outcome.measurements if not m.at_speed]
    if len(fast) < 2 and slow:
        return {"slowed": slow[-1].core, "slowdown": round(slow[-1].slowdown, 4)}
    closest = outcome.closest()
    if len(closest) < 2:
        return {"alone": True}
    first, second = closest
    return {"cores": [first.core, second.core],
            "differ": [(name, first.figures[name][0], second.figures[name][0])
                       for name in disagreeing(first, second)]}


def confirm(units, measure, extra=EXTRA):
    """Measures each unit twice, then again where needed, at most extra
    times more, each further measurement asked for as soon as the unit's
    last one ends. measure(units, then) makes one measurement of each unit
    given (the same unit twice is measured on two cores where it can be),
    calls then(measurement) as each one ends and makes one more of each
    unit then returns. Returns {unit: Outcome}."""
    outcomes = {unit: Outcome(unit) for unit in units}
    running = {unit: 2 for unit in units}
    lock = threading.Lock()

    def then(measurement):
        unit = measurement.unit
        with lock:
            outcome = outcomes[unit]
            measurement.moment = max(0, len(outcome.measurements) - 1)
            outcome.measurements.append(measurement)
            running[unit] -= 1
            if running[unit]:
                return []
            reason = why_again(outcome)
            if reason is None:
                outcome.pair = best_pair(outcome.measurements, at_speed=True)
                return []
            if len(outcome.measurements) < 2 + extra:
                outcome.again.append(reason)
                running[unit] += 1
                return [unit]
            outcome.pair = best_pair(outcome.measurements)
            return []

    measure([unit for unit in units for _ in range(2)], then)
    return outcomes
