"""The optimised job's sentences: each computation at both levels, its
confirmation, its groups, each routine's calls, each sweep's class."""

from report.core import versions
from report.jobs.shared.sentences import (holds_from_words, left_out_words, simulated_sides,
                                          speed, time_model)
from report.page.numbers import (count, duration, duration_span, growth_class,
                                 percent_plain, ratio)


def optimised_line(c):
    """"f(40): 331,160,281 calls → 15,538,220 (21× fewer: the recursion is
    inlined into itself); 0.48 s → 0.07 s (6.9× faster)"."""
    calls = (f"{count(c.calls_O0)} {'call' if c.calls_O0 == 1 else 'calls'} → "
             f"{count(c.calls_O2)} ({calls_change(c)})")
    time = f"{duration(c.seconds_O0)} → {duration(c.seconds_O2)} ({speed_of(c)})"
    if c.folded:
        time += "; FOLDED: the -O2 time is the timing loop's alone"
    if confirmed := levels_confirmation(c):
        time += f"; {confirmed}"
    if grouped := level_groups_words(c):
        time += f"; {grouped}"
    return f"{c.call}: {calls}; {time}"


def level_groups_words(c):
    """A level whose measurements fall into two groups, both shown: "at
    -O2 the measurements fall into two groups, 9.0–9.3 ns (cores 2 and 5)
    and 12.2–12.3 ns (cores 3 and 7): the core or the code's layout
    changes this level's time"; "" where none does."""
    said = []
    for level, groups in sorted((c.groups or {}).items()):
        parts = []
        for group in groups:
            values = [m.seconds for m in group]
            span = duration_span(min(values), max(values))
            cores = sorted({m.core for m in group})
            which = (f"core {cores[0]}" if len(cores) == 1 else
                     "cores " + ", ".join(map(str, cores[:-1])) + f" and {cores[-1]}")
            parts.append(f"{span} ({which})")
        said.append(f"at -{level} the measurements fall into two groups, {' and '.join(parts)}: "
                    "the core or the code's layout in memory changes this level's time")
    return "; ".join(said)


def levels_check(c):
    """A computation's times at both levels in a word: "confirmed",
    "UNCONFIRMED", "slower cores only" (confirmed by two measurements
    slower than the group's fastest), or "–" where nothing was timed."""
    if c.confirmed is None:
        return "–"
    if not c.confirmed:
        return "UNCONFIRMED"
    return "slower cores only" if c.at_speed is False else "confirmed"


def levels_confirmation(c):
    """"" for a computation whose times at both levels two measurements
    confirm, made at speed; else what its measurements gave: "UNCONFIRMED:
    0.48 s → 70 ms on core 2, 0.55 s → 81 ms on core 5", or "confirmed
    only slower than the group's fastest: ..."."""
    confirmed = c.confirmed
    if confirmed is None or (confirmed and c.at_speed is not False):
        return ""
    made = ", ".join(f"{duration(m.seconds_O0)} → {duration(m.seconds_O2)} on core "
                     f"{m.core}" + ("" if m.at_speed is not False else
                                       " (slower than the group's fastest)")
                     for m in (c.measurements or []))
    if confirmed:
        return f"confirmed only slower than the group's fastest: {made}"
    return f"UNCONFIRMED: {made}"


def simulated_levels(c, summary, counted):
    """What the instructions job's simulation says of a computation at -O2
    against -O0 (counted: that job's Summary, of the same version of the
    program), and whether it goes the way of this job's time; None without
    the simulation."""
    if counted is None or not versions.same(c.program, summary, counted):
        return None
    found = next((k for k in counted.computations
                  if (k.program, k.call) == (c.program, c.call)), None)
    if found is None:
        return None
    time = 1 / c.speedup if c.speedup and found.calls_alike is not False else None
    return simulated_sides(found.simulated_O2, found.simulated, time, ("-O2", "-O0"))


def routine_change(r):
    """"f 109 → 4", "g 1 → 0 (inlined or computed at compile time)": a
    routine that the -O2 program no longer enters is said to be inlined or
    computed at compile time, with whether any code of it is left."""
    text = f"{r.name} {count(r.calls_O0)} → {count(r.calls_O2)}"
    if r.gone:
        text += (" (inlined or computed at compile time)" if r.present_O2 else
                 " (inlined or computed at compile time; no code of it is left)")
    return text


def calls_change(c):
    """What a computation's calls show -O2 changed, in words (change())."""
    return change(c.calls_O0, c.calls_O2, c.self_calls_O0, c.self_calls_O2, c.inlined_callees,
                  c.cycle or None, c.clones, c.routine)


def speed_of(c):
    """A computation's -O2 speed-up in words (speed())."""
    return speed(c.seconds_O0, c.seconds_O2, c.speedup_low, c.speedup_high)


def times_words(value, above, below):
    """"4.2× smaller" for a ratio above 1 (above: the word for it), "1.3×
    larger" for one below (by its inverse); "about the same" where it reads
    as 1."""
    shown = ratio(value if value >= 1 else 1 / value)
    if shown in ("1.00", "1"):
        return "about the same"
    return f"{shown}× {above if value >= 1 else below}"


def class_change(s):
    """"f (member n): φⁿ at both levels, 1.3 ns × φⁿ → 0.31 ns × φⁿ (only the
    constant, 4.2× smaller)"; a level whose times no class fits at every
    size (the growth job's verdict) says so instead of a class; and the
    sizes a fit left out are named, each at its own level."""
    def at(name, level):
        return getattr(s, f"{name}_{level}")
    left = [f"at -{level}, {w}" for level, w in
            ((level, left_out_words(at("left_out", level))) for level in ("O0", "O2")) if w]
    tail = f"; {'; '.join(left)}" if left else ""
    if s.fitted_O0 is None or s.fitted_O2 is None:
        return f"{s.routine} ({s.input}): cannot be fitted at both levels{tail}"
    unfit = [level for level in ("O0", "O2") if at("fits", level) is False]
    if unfit:
        said = []
        for level in ("O0", "O2"):
            if level not in unfit:
                said.append(f"-{level}: {growth_class(at('fitted', level))}")
            elif at("holds_from", level):
                said.append(f"-{level}: no class fits every size, "
                            f"{holds_from_words(at('holds_from', level))}")
            else:
                worst = at("worst", level)
                said.append(f"-{level}: no class fits every size within "
                            f"{percent_plain(at('tolerance', level))} (the closest, "
                            f"{growth_class(at('fitted', level))}, is "
                            + (f"{percent_plain(worst)} off at worst)" if worst is not None
                               else "off)"))
        return f"{s.routine} ({s.input}): " + "; ".join(said) + tail
    before, after = time_model(s, "O0"), time_model(s, "O2")
    if s.same_class:
        how = f"only the constant, {times_words(s.constant_ratio, 'smaller', 'larger')}"
        return (f"{s.routine} ({s.input}): {growth_class(s.fitted_O0)} at both levels, "
                f"{before} → {after} ({how}){tail}")
    return (f"{s.routine} ({s.input}): the class changed, {growth_class(s.fitted_O0)} → "
            f"{growth_class(s.fitted_O2)} ({before} → {after}){tail}")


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
        # Its own loop, or a library routine's that the compiler called
        # instead (a string's length as strlen): the counts do not tell.
        what = f"{recursion} became a loop, its own or a library routine's: no {itself} is left"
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


def _times(value):
    return f"{value:.2g}×" if value < 10 else f"{value:,.0f}×"


def _count(value):
    return f"{int(value):,}"
