"""What the optimiser does to each compared computation: its calls and its
time as the programs build it (-O0, every call kept) and as a release build
would (-O2), and what the calls show changed, said from the data. Nothing
here runs or formats."""

import statistics

from report.page.numbers import interval_texts
from report.tools.callgraph import cycle_of


# Below this a computation's -O2 time is the timing loop alone: the
# compiler folded the computation.
FOLDED_SECONDS = 0.5e-9


def self_calls(found, routine):
    return found["callers"].get(routine, 0)


def inlined_callees(before, after, routine):
    """{callee: calls} of the program's routines that the routine called at
    -O0 and no longer calls at -O2."""
    return {name: calls for name, calls in sorted(before["callees"].items())
            if name != routine and name is not None and not after["callees"].get(name)}


# What each kind of copy g++ makes of a routine at -O2 does, said of the
# copy: the suffix of its name ("f [clone .part.0]") and the words.
CLONE_WORDS = {
    "part": "g++ split {name} and made its body past its first test {copy}: each caller makes "
            "that test itself, so the calls it would end at once are not made",
    "isra": "g++ made {copy}, which takes its arguments in another form (some passed as their "
            "values, some dropped)",
    "constprop": "g++ made {copy}, specialised for the constant arguments it is called with",
    "cold": "g++ moved the code of {name} that rarely runs to {copy}",
}


def clone_words(routine, clones):
    """What g++'s copies of the routine at -O2 (clones: the suffixes of
    their names, ".part.0", ".isra.0", ".constprop.0", ".cold") say it did,
    one phrase per kind; [] where it made none."""
    said = []
    for kind, words in CLONE_WORDS.items():
        found = [c for c in clones if c.split(".")[1] == kind]
        if found:
            copies = " and ".join(f"{routine}{c}" for c in found)
            said.append(words.format(name=routine, copy=copies))
    return said


def change(calls_O0, calls_O2, self_O0, self_O2, inlined, cycle=None, clones=(), routine=None):
    """What the calls show changed, in words: from the counts, the routine's
    calls of itself (of the routines it calls each other with: cycle) at
    both levels and the callees whose calls are gone; and what the copies
    g++ made of it at -O2 (clones, the suffixes of their names) say it did."""
    recursion = (f"the recursion of {' and '.join(cycle)}" if cycle else "the recursion")
    itself = "call between them" if cycle else "call of itself"
    copies = clone_words(routine or "it", clones)
    if calls_O2 == calls_O0:
        what = "the same calls"
    elif calls_O2 == 0:
        what = "no call left: inlined or computed at compile time"
    elif self_O0 and not self_O2 and calls_O2 == 1:
        # One entry and no call of itself, on arguments the compiler cannot
        # see: the repeated work runs without calls.
        what = f"{recursion} became a loop: no {itself} is left"
    elif calls_O2 < calls_O0:
        what = f"{_times(calls_O0 / calls_O2)} fewer"
        if self_O0 and self_O2 and not copies:
            # No copy of it in the -O2 build, yet fewer of its calls of
            # itself: the calls left out run inside its own code.
            what += (f": g++ made no copy of it, so the calls left out of {recursion} run "
                     "inside its own code (inlined into it)")
    else:
        what = f"{_times(calls_O2 / calls_O0)} more"
    if copies:
        what += "; " + "; ".join(copies)
    if inlined:
        what += "; " + ", ".join(f"its {_count(n)} {'call' if n == 1 else 'calls'} of {name}"
                                 for name, n in inlined.items()) + " inlined into it"
    return what


# An interval of the speed-up that holds 1 says "about as fast" only where
# it lies within this factor of 1 on both sides; a wider one cannot tell
# the two levels apart, and says so with its bounds.
ABOUT_AS_FAST = 1.25


def speed(seconds_O0, seconds_O2, low, high):
    """"6.9× faster", "1.5× slower", "about as fast" (when the interval of
    the speed-up holds 1 and lies within ABOUT_AS_FAST of it) or "not told
    apart by the measurements: 0.75–7.7×" (when it holds 1 but is wider).
    The speed-up is the ratio of the two times."""
    if not seconds_O0 or not seconds_O2:
        return "not measured"
    speedup = seconds_O0 / seconds_O2
    if low is not None and low <= 1 <= high:
        if 1 / ABOUT_AS_FAST <= low and high <= ABOUT_AS_FAST:
            return "about as fast"
        return f"not told apart by the measurements: {bounds(low, high, speedup)}×"
    # Printed to the figures that keep it off 1 where its interval is:
    # 0.991 (0.961-0.995) is "1.01× slower", never "1× slower".
    if speedup >= 1:
        shown = interval_texts(speedup, low, high)[0] if low else _times(speedup)
        return f"{shown}× faster"
    shown = interval_texts(1 / speedup, 1 / high, 1 / low)[0] if low else _times(1 / speedup)
    return f"{shown}× slower"


def bounds(low, high, estimate):
    """"0.75–7.7": the bounds to the fewest figures (two at least) that keep
    each on its side of the estimate and of 1."""
    return "–".join(interval_texts(estimate, low, high)[1:])


# Measurements of one level that lie this far apart, between two groups
# of them, are two speeds: the core, or the code's layout in memory (which
# differs from one process to the next), changes that level's time.
GROUPS_APART = 0.15


def level_groups(values):
    """The measurements of one level in two groups, where they fall into
    two: ([the faster], [the slower]), each sorted, split at the widest gap
    between neighbours where that gap exceeds GROUPS_APART; None where they
    are one group."""
    ordered = sorted(v for v in values if v)
    if len(ordered) < 2:
        return None
    gaps = [(ordered[k + 1] / ordered[k] - 1, k) for k in range(len(ordered) - 1)]
    widest, at = max(gaps)
    if widest <= GROUPS_APART:
        return None
    return ordered[:at + 1], ordered[at + 1:]


def _times(value):
    return f"{value:.2g}×" if value < 10 else f"{value:,.0f}×"


def _count(value):
    return f"{int(value):,}"


def computation_row(computation, counted, timed, clones=()):
    """One computation's row of the summary.

    counted: level -> (found, baseline or None), found being arcs.calls()
    of the driver's run for the computation's routine; timed: as
    measuring.kept_levels gives one computation's (each level's time, the
    interval of its two measurements and their confirmation, and the
    rounds of both levels, taken in turns on one core, of each measurement
    kept), or {} where nothing was timed."""
    routine = computation.routine
    # The routines it recurses through at -O0: itself, or the cycle of
    # routines that call one another with it, whose activations all count.
    members = cycle_of(routine, counted["O0"][0])
    found = {level: counted[level][0][routine] for level in ("O0", "O2")}

    def summed(level, of):
        total = 0
        for member in members:
            got = counted[level][0].get(member)
            if got is None:
                continue
            base = counted[level][1][member] if counted[level][1] else None
            total += of(got) - (of(base) if base else 0)
        return total
    calls = {level: summed(level, lambda f: f["calls"]) for level in ("O0", "O2")}
    self = {level: summed(level, lambda f: sum(f["callers"].get(m, 0) for m in members))
            for level in ("O0", "O2")}
    inlined = inlined_callees(found["O0"], found["O2"], routine)
    level_of = {level: timed.get(level) or {} for level in ("O0", "O2")}
    seconds = {level: level_of[level].get("seconds") for level in ("O0", "O2")}
    measured = timed.get("rounds") or []
    rounds = {level: [v for m in measured for v in m[level]] for level in ("O0", "O2")}
    cv = None
    if len(rounds["O2"]) > 1:
        cv = statistics.stdev(rounds["O2"]) / statistics.fmean(rounds["O2"])
    # The speed-up is the ratio of the two times shown; its interval, that
    # of the two measurements kept at each level (both ends of each), so
    # that it holds the speed-up and rests on nothing else.
    high_of = {level: level_of[level].get("high") for level in ("O0", "O2")}
    speedup = low = high = None
    if seconds["O0"] and seconds["O2"]:
        speedup = seconds["O0"] / seconds["O2"]
        low = seconds["O0"] / (high_of["O2"] or seconds["O2"])
        high = (high_of["O0"] or seconds["O0"]) / seconds["O2"]
    confirmed = [level_of[level]["confirmed"] for level in ("O0", "O2") if level_of[level]]
    made = list(zip(*(level_of[level].get("measurements", []) for level in ("O0", "O2"))))
    groups = {level: level_groups([m[1] for m in level_of[level].get("measurements", [])])
              for level in ("O0", "O2")}
    return {
        "program": computation.program, "routine": routine, "call": computation.call,
        "calls_O0": calls["O0"], "calls_O2": calls["O2"],
        "self_calls_O0": self["O0"], "self_calls_O2": self["O2"],
        "inlined_callees": inlined,
        "seconds_O0": seconds["O0"], "seconds_O2": seconds["O2"],
        "seconds_O0_low": seconds["O0"], "seconds_O0_high": level_of["O0"].get("high"),
        "seconds_O2_low": seconds["O2"], "seconds_O2_high": level_of["O2"].get("high"),
        # Each time confirmed by a second measurement, as the main job's:
        # null where nothing was timed.
        "confirmed": all(confirmed) if confirmed else None,
        "at_speed": all(level_of[level]["at_speed"] for level in ("O0", "O2")
                        if level_of[level]) if confirmed else None,
        "measurements": [{"core": o0[0], "seconds_O0": o0[1], "seconds_O2": o2[1],
                          "at_speed": o0[2]} for o0, o2 in made],
        "cv_O2": round(cv, 4) if cv is not None else None,
        "speedup": speedup, "speedup_low": low, "speedup_high": high,
        # A level whose measurements fall into two groups: both, with the
        # cores that gave each.
        "groups": {level: [[{"core": m[0], "seconds": m[1]}
                            for m in level_of[level].get("measurements", []) if m[1] in part]
                           for part in found]
                   for level, found in groups.items() if found},
        "rounds_O0": rounds["O0"], "rounds_O2": rounds["O2"],
        "folded": seconds["O2"] is not None and seconds["O2"] < FOLDED_SECONDS,
        "change": change(calls["O0"], calls["O2"], self["O0"], self["O2"], inlined,
                         members if len(members) > 1 else None, clones, routine),
        "speed": speed(seconds["O0"], seconds["O2"], low, high),
    }


def routine_rows(calls_O0, calls_O2, present_O2):
    """A program's routines with their calls at both levels, in the runs of
    the program itself; a routine that the -O2 program no longer enters is
    said to be inlined or computed at compile time (present_O2: whether its
    code is still in the -O2 program at all)."""
    rows = []
    for name in sorted(calls_O0, key=lambda n: (-calls_O0[n]["calls"], n)):
        before = calls_O0[name]["calls"]
        after = calls_O2.get(name, {"calls": 0})["calls"]
        row = {"name": name, "calls_O0": before, "calls_O2": after}
        if after == 0 and before > 0:
            row["note"] = ("inlined or computed at compile time" if name in present_O2 else
                           "inlined or computed at compile time; no code of it is left")
        rows.append(row)
    return rows


def sweep_row(sweep, fitted_O0, fitted_O2):
    """A sweep fitted at both levels (growth.analyse's rows): whether the
    optimiser changed the class or only the constant."""
    same = fitted_O0["fitted"] == fitted_O2["fitted"]
    return {
        # One verdict per series, as the growth job holds it: a class fits
        # only within the series' tolerance.
        "fits_O0": fitted_O0["fits"], "fits_O2": fitted_O2["fits"],
        "tolerance_O0": fitted_O0["tolerance"], "tolerance_O2": fitted_O2["tolerance"],
        "left_out_O0": fitted_O0.get("left_out") or [],
        "left_out_O2": fitted_O2.get("left_out") or [],
        "program": sweep.program, "routine": sweep.routine, "input": sweep.input,
        "expected": sweep.expected, "n": fitted_O0["n"],
        "seconds_O0": fitted_O0["seconds"], "seconds_O2": fitted_O2["seconds"],
        "fitted_O0": fitted_O0["fitted"], "fitted_O2": fitted_O2["fitted"],
        "coefficient_O0": fitted_O0["coefficient"], "coefficient_O2": fitted_O2["coefficient"],
        "rms_O0": fitted_O0["rms"], "rms_O2": fitted_O2["rms"],
        "worst_O0": fitted_O0.get("worst"), "worst_O2": fitted_O2.get("worst"),
        "constant_O0": fitted_O0.get("constant"), "constant_O2": fitted_O2.get("constant"),
        "holds_from_O0": fitted_O0.get("holds_from"),
        "holds_from_O2": fitted_O2.get("holds_from"),
        "same_class": same,
        "constant_ratio": (fitted_O0["coefficient"] / fitted_O2["coefficient"]
                           if same and fitted_O2["coefficient"] else None),
    }
