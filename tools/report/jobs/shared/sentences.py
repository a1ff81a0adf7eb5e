"""The sentences that two jobs or more say, derived from the figures:
verdicts of ratios, confirmations, the calls of a comparison, the
instructions against the time, two routines line by line."""

import math

from report.jobs.shared.figures import LineOfSide
from report.page.numbers import count, duration, growth_class, interval_texts, percent_plain, ratio


def _and(items):
    """"a", "a and b", "a, b and c"."""
    items = list(items)
    return items[0] if len(items) == 1 else ", ".join(items[:-1]) + " and " + items[-1]


def verdict(time_ratio, low=None, high=None):
    """"9.7 million times as long", "1.11 times as fast", with the
    interval of the ratio where there is one: "1.17 times as long
    (1.12-1.21)". "as long" or "as fast" only where the interval excludes
    1, else "about as long". The ratio and its bounds are printed to the
    figures that keep each bound on its side of 1 and of the ratio
    (numbers.interval_texts)."""
    if time_ratio is None:
        return "no ratio without both times"
    if not (low and high):
        if time_ratio >= 1:
            return f"{ratio(time_ratio)} times as long"
        return f"{ratio(1 / time_ratio)} times as fast"
    if low <= 1 <= high:
        estimate, shown_low, shown_high = interval_texts(time_ratio, low, high)
        return f"about as long ({shown_low}–{shown_high})"
    if time_ratio >= 1:
        estimate, shown_low, shown_high = interval_texts(time_ratio, low, high)
        return f"{estimate} times as long ({shown_low}–{shown_high})"
    estimate, shown_low, shown_high = interval_texts(1 / time_ratio, 1 / high, 1 / low)
    return f"{estimate} times as fast ({shown_low}–{shown_high})"


def comparison_verdict(comparison):
    """The verdict of a comparison's times, with how its ratio was taken
    where both were timed round by round: "1.45 times as long (1.2–1.52)
    over 8 rounds timing both"."""
    text = verdict(comparison.time_ratio, comparison.time_ratio_low,
                   comparison.time_ratio_high)
    rounds = comparison.time_ratio_rounds
    return f"{text} over {rounds} rounds timing both" if rounds else text


def measured_again(summary):
    """One line per unit measured again, e.g. "<program>'s computations,
    measured 3 times: core 5 was 14 % slower than the group's fastest while it measured
    (its probes before and after); confirmed"."""
    lines = []
    for entry in (summary.measured_again or []):
        program, kind = entry.unit.split("/")
        made = len((summary.measurements or {}).get(entry.unit, []))
        what = "runs" if kind == "runs" else "computations"
        lines.append(f"{program}'s {what}, measured {made} times: " + "; then ".join(
            why(reason) for reason in entry.reasons)
            + ("; confirmed" if (entry.confirmed if entry.at_speed is None else entry.at_speed)
               else "; confirmed only by two measurements slower than the group's fastest"
               if entry.confirmed else "; NOT CONFIRMED within the budget"))
    return lines


def why(reason):
    """Why a unit was measured again, in words."""
    if reason.slowed is not None:
        return (f"core {reason.slowed} was {percent_plain(reason.slowdown)} slower than "
                "the group's fastest while it measured (its probes before and after)")
    if reason.passed is not None:
        return (f"not measured again: core {reason.passed}, the next free, was "
                f"{percent_plain(reason.slowdown)} slower than the group's fastest as it "
                "was to begin (its probe)")
    if reason.alone:
        return "one measurement is not confirmed by another"
    first, second = reason.cores
    return (f"its measurements on cores {first} and {second} differ beyond their errors: "
            + ", ".join(f"{name} {duration(a)} against {duration(b)}"
                        for name, a, b in reason.differ[:3]))


def unconfirmed_times(comparison):
    """" (of times not confirmed)" where a comparison rests on a time that
    no second measurement confirmed, else ""."""
    return " (of times not confirmed)" if comparison.confirmed is False else ""


def confirmation(computation):
    """"" for a computation whose two measurements agree, made at speed;
    else what its measurements gave: "UNCONFIRMED: 0.34 s on core 2, 0.41 s
    on core 5", or, where the two that agree were slower than the group's
    fastest, "confirmed only slower than the group's fastest: ..."."""
    confirmed = computation.confirmed
    if confirmed is not False and computation.at_speed is not False:
        return ""
    made = ", ".join(f"{duration(m.seconds)} on core {m.core}"
                     + ("" if m.at_speed is not False else " (slower than the group's fastest)")
                     for m in (computation.measurements or []))
    if confirmed is None:
        return ""
    if confirmed:
        return f"confirmed only slower than the group's fastest: {made}"
    return f"UNCONFIRMED: {made}"


def _of_helpers(helpers):
    """"89 of helper, 3 of other": the calls made of other routines."""
    return ", ".join(f"{count(n)} of {name}" for name, n in helpers.items())


def _helpers(helpers):
    """" (and 89 of helper)", or "" where the computation calls no other
    routine of the program."""
    return f" (and {_of_helpers(helpers)})" if helpers else ""


def sweep_calls(calls, helpers):
    """"1 call and 5,000,000 of g": a sweep point's own calls with
    those of the routines it called."""
    own = f"{count(calls)} call" + ("" if calls == 1 else "s")
    if not helpers:
        return own
    return f"{own} and {_of_helpers(helpers)}"


def calls_against(comparison):
    """"331,160,281 calls against 1", each count the named routine's
    activations, with the calls it makes of the program's other routines
    beside it: "179 calls (and 89 of helper) against 1 (and 90 of helper)";
    None without both counts."""
    calls, against = comparison.calls, comparison.against_calls
    if calls is None or against is None:
        return None
    return (f"{count(calls)} {'call' if calls == 1 else 'calls'}"
            f"{_helpers(comparison.helper_calls)} against {count(against)}"
            f"{_helpers(comparison.against_helper_calls)}")


def left_out_words(left):
    """The sizes of a restored sweep that its fit leaves out, each for the
    reason its figures give: "n = 10 is left out of the fit: its call
    (3.0 ns) cannot be told from its restore (76 ns)", or where the call is
    the larger but the two timings' repetitions spread by more than half
    the difference, "... is not told from its restore within twice the
    spread of their repetitions (31 µs)"; None where none is."""
    if not left:
        return None

    def why(p):
        noise = p.noise_seconds
        if noise is not None and p.seconds > p.restore_seconds:
            return (f"n = {count(p.n)}: its call ({duration(p.seconds)}) and its restore "
                    f"alone ({duration(p.restore_seconds)}) differ by less than twice the "
                    f"spread of their repetitions ({duration(noise)})")
        return (f"n = {count(p.n)}: its call ({duration(p.seconds)}) cannot be told "
                f"from its restore alone ({duration(p.restore_seconds)})")
    sizes = "this size is" if len(left) == 1 else "these sizes are"
    return f"{sizes} left out of the fit ({'; '.join(why(p) for p in left)})"


def _sizes(values):
    """"1,024", "1,024 and 4,096", "64, 256 and 1,024"."""
    shown = [count(v) for v in values]
    return shown[0] if len(shown) == 1 else ", ".join(shown[:-1]) + " and " + shown[-1]


def _shares(values):
    shown = [f"{v:.2g}" for v in values]
    return shown[0] if len(shown) == 1 else ", ".join(shown[:-1]) + " and " + shown[-1]


def holds_from_words(found):
    """Where a class that fits not every size holds from, and how far the
    smaller sizes are off its curve: "n log n from n = 16,384; at 1,024
    and 4,096 the time is 0.35 and 0.69 of the curve"."""
    off = found.off
    return (f"{growth_class(found.class_)} from n = {count(found.from_n)}; at "
            f"{_sizes([p.n for p in off])} the time is "
            f"{_shares([p.of_curve for p in off])} of the curve")


def time_model(row, level=""):
    """A time fit's curve: "1.3 ns × φⁿ", "6.1 ns × n log n + 40 ns"."""
    suffix = f"_{level}" if level else ""
    fitted = getattr(row, "fitted" + suffix)
    text = f"{duration(getattr(row, 'coefficient' + suffix))} × {growth_class(fitted)}"
    constant = getattr(row, "constant" + suffix)
    if constant and fitted != "1":
        text += f" + {duration(constant)}"
    return text


def instructions_times(value, of=None):
    """A comparison's instructions ratio, read the same in every output:
    "1.59 times the instructions" (of g), and below 1 by its inverse, "140
    times fewer instructions" (than g): 0.0071 shown as 0.01 would be 40 %
    off."""
    if value >= 0.995:
        return f"{ratio(value)} times the instructions" + (f" of {of}" if of else "")
    return f"{ratio(1 / value)} times fewer instructions" + (f" than {of}" if of else "")


def instructions_against_time(instruction_ratio, time_ratio, low=None, high=None,
                              subject="it"):
    """What the two ratios of a comparison say together, in words: which
    formulation executes more instructions, which takes longer, and where
    the two disagree, that each instruction costs more in the one. None
    without both ratios."""
    if not instruction_ratio or not time_ratio:
        return None
    if abs(instruction_ratio - 1) < 0.005:
        executes = "executes as many instructions (within 0.5 %)"
    elif instruction_ratio > 1:
        executes = f"executes {ratio(instruction_ratio)} times as many instructions"
    else:
        executes = f"executes {ratio(1 / instruction_ratio)} times fewer instructions"
    if low and high and low <= 1 <= high:
        return f"{subject} {executes} and takes about as long"
    # The time's ratio as the verdict beside it prints it: one figure.
    if low and high:
        shown = (interval_texts(time_ratio, low, high)[0] if time_ratio >= 1 else
                 interval_texts(1 / time_ratio, 1 / high, 1 / low)[0])
    else:
        shown = ratio(time_ratio if time_ratio >= 1 else 1 / time_ratio)
    takes = (f"takes {shown} times as long" if time_ratio >= 1 else
             f"is {shown} times as fast")
    each = time_ratio / instruction_ratio
    per = (f"each of its instructions takes {ratio(each)} times as long" if each >= 1 else
           f"each of its instructions takes {ratio(1 / each)} times less time")
    if (instruction_ratio < 1) != (time_ratio < 1) and abs(instruction_ratio - 1) >= 0.005:
        return f"{subject} {executes} yet {takes}: {per}"
    return f"{subject} {executes} and {takes}; {per}"


def size_in_bytes(value):
    """8388608 -> "8 MiB", 1904 -> "1,904 bytes"."""
    if value is None:
        return "n/a"
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if value >= scale and value % scale == 0:
            return f"{value // scale:,} {unit}"
    return f"{count(value)} {'byte' if value == 1 else 'bytes'}"


# Two formulations line by line.

def _times(side, by):
    return _runs(side.executions, side.instructions, by)


def _runs(executions, instructions, by):
    if by == "executions" and executions is not None:
        return f"{count(executions)} {'time' if executions == 1 else 'times'}"
    return f"in {count(instructions)} instructions"


def _lines_of(side, bracketed=True):
    lines = side.lines
    if len(lines) == 1:
        return ""
    text = f"lines {', '.join(map(str, lines[:-1]))} and {lines[-1]}"
    return f" ({text})" if bracketed else f" in {text}"


def _each(side):
    """The lines a side folds, each with its own text and counts, or the one
    line it is: [(line, source, executions, instructions)]."""
    return [(x.line, x.source, x.executions, x.instructions)
            for x in side.each or [LineOfSide(side.line, side.source, side.executions,
                                              side.instructions)]]


def _what_runs(side, by):
    """A side's statement and how often it runs: "`x = y;` 15 times", or
    where it folds lines of other texts, each of them: "`low = middle;`
    15 times (line 31) and `high = middle;` 16 times (line 33)"; lines of
    one text say their sum, "(lines 93 and 96)"."""
    each = _each(side)
    if len({source for _, source, _, _ in each}) == 1:
        return f"`{each[0][1]}` {_times(side, by)}{_lines_of(side)}"
    # The row's total is the comparison: said after its lines.
    return " and ".join(
        f"`{source}` {_runs(runs, ins, by)} (line {line})"
        for line, source, runs, ins in each) + f", {_times(side, by)} together"


def folded_rows(c):
    """Every row of a comparison's side-by-side view that folds several
    lines of one routine, each line with its text and its counts: "lines 31
    and 33 of g stand on one row: 31 `low = middle;` 15 times, 45
    instructions; 33 `high = middle;` 16 times, 32 instructions"."""
    said = []
    for row in c.lines or []:
        for side, name in (("left", c.routine), ("right", c.against)):
            part = getattr(row, side)
            if part and len(part.lines) > 1:
                each = "; ".join(
                    f"{line} `{source}` "
                    + (f"{count(runs)} {'time' if runs == 1 else 'times'}, "
                       if runs is not None else "")
                    + f"{count(ins)} instructions"
                    for line, source, runs, ins in _each(part))
                said.append(f"{_lines_of(part, False)[4:]} of {name} stand on one row: {each}")
    return said


def difference_words(left, right, rows, which):
    """Which rows of two routines' lines make the difference, from their
    counts: "f runs `if (a[i] > a[i + 1]) {` 199,989,405 times, g
    149,614,297 times (lines 100 and 108); both run `a[i] = a[i + 1];`
    about as often (100,491,728 against 99,413,693); only f has `for (...)`
    (19,965 times, 1,000,066,815 instructions)"; None without rows. left,
    right: the two routines' names; rows: their lines side by side
    (figures.Row); which: the rows that make the difference
    (figures.DifferenceRows)."""
    if not rows or not which:
        return None
    by = which.by
    said = []
    if which.most is not None:
        row = rows[which.most]
        if _each(row.left)[0][1] == _each(row.right)[0][1] and \
                len({x[1] for x in _each(row.right)}) == 1:
            said.append(f"{left} runs {_what_runs(row.left, by)}, {right} "
                        f"{_times(row.right, by)}{_lines_of(row.right)}")
        else:
            said.append(f"{left} runs {_what_runs(row.left, by)}, {right} runs "
                        f"{_what_runs(row.right, by)}")
    if which.alike is not None:
        row = rows[which.alike]
        key = "executions" if by == "executions" else "instructions"
        sources = {x[1] for x in _each(row.left) + _each(row.right)}
        mine, theirs = getattr(row.left, key), getattr(row.right, key)
        # Counts that are equal are said to be: "as often (201 times each)".
        often = (f"as often ({count(mine)} {'time' if mine == 1 else 'times'} each)"
                 if key == "executions" and mine == theirs else
                 f"about as often ({count(mine)} against {count(theirs)})")
        if len(sources) == 1:
            said.append(f"both run `{row.left.source}` {often}")
        else:
            texts = [" and ".join(f"`{src}`" for src in dict.fromkeys(
                x[1] for x in _each(getattr(row, s)))) for s in ("left", "right")]
            said.append(f"{left}'s {texts[0]} and {right}'s {texts[1]} run {often}")
    for side, name in (("left", left), ("right", right)):
        at = getattr(which, f"alone_{side}")
        if at is not None:
            alone = getattr(rows[at], side)
            runs = (f"{_times(alone, by)}, "
                    if by == "executions" and alone.executions is not None else "")
            texts = " and ".join(f"`{src}`" for src in dict.fromkeys(x[1] for x in _each(alone)))
            said.append(f"only {name} has {texts}{_lines_of(alone, False)} "
                        f"({runs}{count(alone.instructions)} instructions)")
    return "; ".join(said) if said else None


# The speed-up of one build over another, as the optimised job and the lesson say it.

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
        shown = interval_texts(speedup, low, high)[0] if low else _factor(speedup)
        return f"{shown}× faster"
    shown = interval_texts(1 / speedup, 1 / high, 1 / low)[0] if low else _factor(1 / speedup)
    return f"{shown}× slower"


def bounds(low, high, estimate):
    """"0.75–7.7": the bounds to the fewest figures (two at least) that keep
    each on its side of the estimate and of 1."""
    return "–".join(interval_texts(estimate, low, high)[1:])


def _factor(value):
    """A factor without an interval, to two figures: "4.0", "1.1", "31"."""
    return f"{value:.2g}" if value < 10 else f"{value:,.0f}"


# Calls that are not alike.

def not_alike(call, made_twice):
    """"the calls of step(100) are not alike: made twice on the same
    prepared input, its first executes 1,933 instructions and its second
    3,842 (it keeps a state between its calls, such as a static counter)"."""
    first, second = made_twice
    return (f"the calls of {call} are not alike: made twice on the same prepared input, its "
            f"first executes {count(first)} instructions and its second {count(second)} (it "
            "keeps a state between its calls, such as a static counter)")


def not_alike_counts(call, made_twice):
    """What the instructions job gives of a computation whose calls are not
    alike: not_alike, and that its figures are its first call's."""
    return (not_alike(call, made_twice) + ": its counts here are its first call's, and its "
            "time, of many calls that differ, is set against none of them")


def not_alike_time(call, made_twice):
    """What the main job's time of such a computation is."""
    return (not_alike(call, made_twice) + " (the instructions job): its time is the median of "
            "calls that differ, no one call's")


# What the cache and branch simulation says of two sides.

# Two sides' counts of an event differ where the larger is this much the
# smaller or more, and by this many at least (the simulation is exact: a
# difference is the code's, however small); else they are about the same.
SIMULATED_DIFFER = 1.1
SIMULATED_FLOOR = 10

# What the simulation does not model, named where it explains no time.
LEFT_OUT = "the real predictor, the pipeline, store forwarding and alignment"

_QUANTITIES = (("instructions", "instructions", "executes"),
               ("branch_misses", "mispredicted branches", "mispredicts"),
               ("l1_data_misses", "first-level data cache misses", "misses"),
               ("ll_data_misses", "last-level data cache misses", "misses"))


def _times_as(a, b):
    """"300 times as many", "1.2 times fewer", "as many"."""
    if a == b or not a or not b:
        return "as many" if a == b else ("none against some" if not a else "some against none")
    return (f"{ratio(a / b)} times as many" if a > b else f"{ratio(b / a)} times fewer")


def simulated_sides(first, second, time_ratio=None, names=("it", "the other")):
    """What the simulated counts of two sides (Simulated, the first against
    the second) say, and whether they go the way of the time (time_ratio:
    the first's time over the second's, or None): "simulated: f mispredicts
    2,309,406 branches against 7,605 (300 times as many) and misses the
    first-level data cache 1,799 times against 1,795 (about as often); it
    executes as many instructions; the mispredictions go the way of the
    time". Where no differing count goes the way of the time, says that the
    simulation does not explain it and what it leaves out. None without
    both sides' figures."""
    if first is None or second is None:
        return None
    floor = SIMULATED_FLOOR
    differ, alike = [], []
    for field, what, _ in _QUANTITIES:
        a, b = getattr(first, field), getattr(second, field)
        if abs(a - b) >= floor and max(a, b) >= SIMULATED_DIFFER * min(a, b):
            differ.append((field, what, a, b))
        else:
            alike.append(what)
    said = [f"{count(a)} {what} against {count(b)} ({_times_as(a, b)})"
            for _, what, a, b in differ]
    text = f"simulated, {names[0]} against {names[1]}: " + (
        "; ".join(said) if said else "the same instructions, mispredictions and misses, "
                                      "within a tenth")
    if said and alike:
        text += "; about as many " + _and(alike)
    if time_ratio is None or not math.isfinite(time_ratio) or abs(time_ratio - 1) < 0.05:
        return text
    slower = time_ratio > 1
    along = [what for _, what, a, b in differ if (a > b) == slower]
    against = [what for _, what, a, b in differ if (a > b) != slower]
    if along:
        text += (f"; the {_and(along)} go the way of the time"
                 + (f", the {_and(against)} the other way" if against else ""))
    else:
        text += ("; none of them goes the way of the time: the simulation does not explain "
                 f"it (it leaves out {LEFT_OUT})")
    return text


def per_thousand(events, instructions):
    """Events per thousand instructions, to two figures."""
    return 1000 * events / instructions if instructions else None
