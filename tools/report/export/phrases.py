"""The reports' sentences, derived from the figures: verdicts, comparisons,
cores, confirmations, cycles, calls, -O2 changes, instructions against time
and the lesson, shared by the terminal and the page."""

import math

from .numbers import (count, duration, duration_span, growth_class, interval_texts,
                      long_duration, percent, percent_plain, ratio, share_percent,
                      signed_percent)


# The phrases the terminal and the page share.

def below_resolution(error):
    """What a part that the measurements cannot tell from zero is shown as:
    below twice its error, and never finer than two 10 ms samples."""
    return f"below resolution (< {duration(max(2 * error, 0.02))})"


def share_text(routine, resolution_seconds, by_instructions=None):
    """A routine's share of its program's cost: "42 %", or for one that ran
    but the samples could not resolve, "below resolution (< 10 ms of the
    run)", with its share of the instructions where that is known: "below
    resolution (< 10 ms of the run); 69 % of the instructions (callgrind)"."""
    inside = routine.get("cost_inside")
    if inside:
        said = (f"in the time of {_and(inside)}, which nothing measured divides among its "
                "routines" if len(inside) == 1 else
                f"in the times of {_and(inside)}, which nothing measured divides among their "
                "routines")
        if by_instructions is not None:
            said += (f"; its own code executes {percent_plain(by_instructions)} of the "
                     f"instructions of {inside[0]} (cachegrind)")
        return said
    if not routine.get("cost_below_resolution"):
        return share_percent(routine["cost_share"] or 0.0)
    said = f"below resolution (< {duration(resolution_seconds or 0.01)} of the run)"
    if by_instructions is not None:
        said += f"; {percent_plain(by_instructions)} of the instructions (callgrind)"
    return said


def _and(items):
    """"a", "a and b", "a, b and c"."""
    items = list(items)
    return items[0] if len(items) == 1 else ", ".join(items[:-1]) + " and " + items[-1]


def counting_estimate(seconds, calls):
    """"about 26 ns at 6.5 ns each": the counting of a program whose cost
    per call was borrowed; None when there is nothing to say."""
    if not calls or not seconds:
        return None
    return f"about {duration(seconds)} at {duration(seconds / calls)} each"


def twin_work_cut(program):
    """Whether the twin's work exceeded what the profiled run took, so that
    the accounting cut it."""
    return program["uncounted_work_seconds"] > program["accounting"]["work_seconds"] + 0.005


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
    text = verdict(comparison["time_ratio"], comparison.get("time_ratio_low"),
                   comparison.get("time_ratio_high"))
    rounds = comparison.get("time_ratio_rounds")
    return f"{text} over {rounds} rounds timing both" if rounds else text


def restore_text(summary):
    """How the computations restored before every call were timed, or None
    where none is: "f(90) has its input restored before every call:
    the restore is timed with the call, and alone beside it in the same
    loop, and its own time is taken off (the restore of f(90) alone:
    12 ns). ..."."""
    restored = [c for c in (summary or {}).get("computations", []) if c.get("restore_seconds")]
    if not restored:
        return None
    each = ", ".join(f"{c['call']}'s {duration(c['restore_seconds'])}" for c in restored)
    has = "has its input" if len(restored) == 1 else "have their inputs"
    return (f"{', '.join(c['call'] for c in restored)} {has} restored before every call: the "
            "restore is timed with the call, with a barrier on each side of the call so that "
            "neither runs under the other, and alone beside it in the same loop with the same "
            f"barriers, and its own time is taken off (the restore alone: {each}). The timer "
            "is never paused around a restore, which would add its own cost.")


def left_out_words(row):
    """The sizes of a restored sweep that its fit leaves out, each for the
    reason its figures give: "n = 10 is left out of the fit: its call
    (3.0 ns) cannot be told from its restore (76 ns)", or where the call is
    the larger but the two timings' repetitions spread by more than half
    the difference, "... is not told from its restore within twice the
    spread of their repetitions (31 µs)"; None where none is."""
    left = (row or {}).get("left_out") or []
    if not left:
        return None

    def why(p):
        noise = p.get("noise_seconds")
        if noise is not None and p["seconds"] > p["restore_seconds"]:
            return (f"n = {count(p['n'])}: its call ({duration(p['seconds'])}) and its restore "
                    f"alone ({duration(p['restore_seconds'])}) differ by less than twice the "
                    f"spread of their repetitions ({duration(noise)})")
        return (f"n = {count(p['n'])}: its call ({duration(p['seconds'])}) cannot be told "
                f"from its restore alone ({duration(p['restore_seconds'])})")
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
    off = found["off"]
    return (f"{growth_class(found['class'])} from n = {count(found['from_n'])}; at "
            f"{_sizes([p['n'] for p in off])} the time is "
            f"{_shares([p['of_curve'] for p in off])} of the curve")


def fit_error(row, rms="rms", worst="worst"):
    """A time fit's error: its largest relative residual beside their rms,
    "12 % at worst, rms 5.1 %"."""
    if row.get(worst) is None:
        return "–"
    return f"{percent(row[worst])} at worst, rms {percent(row[rms])}"


def time_model(row, level=""):
    """A time fit's curve: "1.3 ns × φⁿ", "6.1 ns × n log n + 40 ns"."""
    suffix = f"_{level}" if level else ""
    text = f"{duration(row['coefficient' + suffix])} × {growth_class(row['fitted' + suffix])}"
    constant = row.get("constant" + suffix)
    if constant and row["fitted" + suffix] != "1":
        text += f" + {duration(constant)}"
    return text


def growth_verdict(row):
    """A timed series against its expected class, in the growth job's
    words, the terminal's and the page's: "agrees"; "DIFFERS from the
    expected n²"; where no class holds at every size, where the expected
    one holds from (holds_from_words), or that none fits; "cannot be
    fitted"."""
    if row["fitted"] is None:
        return "cannot be fitted"
    if not row.get("fits", True):
        found = row.get("holds_from")
        if found:
            return f"no class fits every size: {holds_from_words(found)}"
        return (f"no class fits every size within {percent_plain(row['tolerance'])} (the "
                f"closest, {growth_class(row['fitted'])}, is {percent_plain(row['worst'])} "
                "off at worst)")
    if row["agrees"]:
        return "agrees"
    return f"DIFFERS from the expected {growth_class(row['expected'])}"


def survey_text(summary):
    """What the survey of the cores found, in one or two sentences: which
    were used and which left out, and how much slower those were."""
    cores = summary.get("cores")
    if not cores:
        return None
    used = [c for c in cores if c["used"]]
    left = [c for c in cores if not c["used"]]
    slower = [c for c in cores if c["slowdown"] > 0.10]
    if not left and not slower:
        text = (f"All {len(cores)} cores ran the probes within 10 % of the fastest: "
                "everything was timed on them.")
    elif not left:
        text = (f"Everything was timed on all {len(cores)} cores; at the survey "
                + ", ".join(f"{c['core']} was {percent_plain(c['slowdown'])} slower"
                            for c in slower) + " than the fastest.")
    else:
        text = (f"Everything was timed on the fastest {len(used)} of {len(cores)} cores "
                f"({', '.join(str(c['core']) for c in used)}); left out "
                + ", ".join(f"{c['core']} ({percent_plain(c['slowdown'])} slower)" for c in left)
                + ".")
    change = summary.get("speed_change")
    if change:
        if change["significant"]:
            text += (f" By the end their speed had changed by {signed_percent(change['change'])},"
                     f" more than their spread of {percent_plain(change['spread'])}: each "
                     "measurement was checked against its own core's probes, before and "
                     "after it.")
        else:
            text += (f" By the end their speed had changed by {signed_percent(change['change'])},"
                     f" within their spread of {percent_plain(change['spread'])}.")
    machine = machine_text(summary)
    return f"{text} {machine}" if machine else text


def machine_text(summary):
    """The probes around this run's measurements against the fastest the
    machine has given in earlier runs, in a sentence, or None before there
    is a record."""
    speed = summary.get("machine_speed")
    if not speed or speed.get("fastest_recorded") is None:
        return None
    seen = (f"the fastest this machine has given ({_ms(speed['fastest_recorded'])}, "
            f"{speed['recorded_at'].replace('T', ' ')})")
    if speed["slow"]:
        return (f"Around this run's measurements the probe took {_ms(speed['probe_seconds'])}"
                f" (median), {percent_plain(speed['slower_by'])} longer than {seen}: the host "
                "was busier, so the times here are likely longer than the machine's own, and a "
                "run at a quieter moment may find them shorter by as much.")
    return (f"Around this run's measurements the probe took {_ms(speed['probe_seconds'])} "
            f"(median), within 10 % of {seen}.")


def _ms(seconds):
    return f"{1e3 * seconds:.1f} ms"


def measured_again(summary):
    """One line per unit measured again, e.g. "<program>'s computations,
    measured 3 times: core 5 was 14 % slower than the group's fastest while it measured
    (its probes before and after); confirmed"."""
    lines = []
    for entry in summary.get("measured_again", []):
        program, kind = entry["unit"].split("/")
        made = len(summary.get("measurements", {}).get(entry["unit"], []))
        what = "runs" if kind == "runs" else "computations"
        lines.append(f"{program}'s {what}, measured {made} times: " + "; then ".join(
            why(reason) for reason in entry["reasons"])
            + ("; confirmed" if entry.get("at_speed", entry["confirmed"]) else
               "; confirmed only by two measurements slower than the group's fastest"
               if entry["confirmed"] else "; NOT CONFIRMED within the budget"))
    return lines


def why(reason):
    """Why a unit was measured again, in words."""
    if "slowed" in reason:
        return (f"core {reason['slowed']} was {percent_plain(reason['slowdown'])} slower than "
                "the group's fastest while it measured (its probes before and after)")
    if "passed" in reason:
        return (f"not measured again: core {reason['passed']}, the next free, was "
                f"{percent_plain(reason['slowdown'])} slower than the group's fastest as it "
                "was to begin (its probe)")
    if reason.get("alone"):
        return "one measurement is not confirmed by another"
    first, second = reason["cores"]
    return (f"its measurements on cores {first} and {second} differ beyond their errors: "
            + ", ".join(f"{name} {duration(a)} against {duration(b)}"
                        for name, a, b in reason["differ"][:3]))


def unconfirmed_times(comparison):
    """" (of times not confirmed)" where a comparison rests on a time that
    no second measurement confirmed, else ""."""
    return " (of times not confirmed)" if comparison.get("confirmed") is False else ""


def confirmation(computation):
    """"" for a computation whose two measurements agree, made at speed;
    else what its measurements gave: "UNCONFIRMED: 0.34 s on core 2, 0.41 s
    on core 5", or, where the two that agree were slower than the group's
    fastest, "confirmed only slower than the group's fastest: ..."."""
    confirmed = computation.get("confirmed")
    if confirmed is not False and computation.get("at_speed") is not False:
        return ""
    made = ", ".join(f"{duration(m['seconds'])} on core {m['core']}"
                     + ("" if m.get("at_speed", True) else " (slower than the group's fastest)")
                     for m in computation.get("measurements", []))
    if confirmed is None:
        return ""
    if confirmed:
        return f"confirmed only slower than the group's fastest: {made}"
    return f"UNCONFIRMED: {made}"


def agreement(computation, summary):
    """What the twin's samples say of a computation that the benchmark
    also measured: "" where they do not measure it, else whether the two
    agree, and where they do not, the likely cause."""
    if computation.get("agrees") is None:
        return ""
    twin = f"{duration(computation['uncounted_seconds'])} ± " \
           f"{duration(computation['uncounted_seconds_error'])}"
    if computation["agrees"]:
        return f"the twin's samples agree: {twin}"
    change = summary.get("speed_change") or {}
    program = summary["programs"][computation["program"]]
    cores = {c["core"]: c for c in summary.get("cores", [])}
    changed = [cores[core] for core in dict.fromkeys([program.get("core"), computation.get("core")])
               if core in cores and abs(cores[core].get("change") or 0.0)
               > change.get("spread", 0.05)]
    if changed:
        cause = "; ".join(f"core {c['core']}, where the "
                          f"{'twin' if c['core'] == program.get('core') else 'benchmark'} ran, "
                          f"was {percent_plain(abs(c['change']))} "
                          f"{'slower' if c['change'] > 0 else 'faster'} at the end of the run "
                          "than at its start" for c in changed)
    elif change.get("significant"):
        cause = "the cores' speed changed during the run"
    elif (program.get("core") in cores and computation.get("core") in cores
          and abs(cores[program["core"]]["slowdown"] - cores[computation["core"]]["slowdown"])
          > 0.05):
        cause = (f"the twin ran on core {program['core']} and the benchmark on core "
                 f"{computation['core']}, whose speeds differ")
    else:
        cause = ("the program and the harness place the same code at different addresses, "
                 "which alone can change a loop's speed by a fifth")
    return f"DISAGREES with the twin's samples, {twin}; likely cause: {cause}"


def cycle_text(cycle):
    """"even and odd call each other: 30,001 activations in one
    computation even(30000)"."""
    members = cycle["members"]
    names = (" and ".join(members) if len(members) == 2
             else ", ".join(members[:-1]) + " and " + members[-1])
    verb = "call each other" if len(members) == 2 else "call one another"
    made = [f"{count(round(n))} activations in one computation {call}"
            for call, n in cycle.get("computations", {}).items() if n]
    return f"{names} {verb}" + (": " + "; ".join(made) if made else
                                ": one recursion, its activations counted together")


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


def per_activation_words(row):
    """What the row's times per activation do, as its figures show: "the
    time per call stays flat (2.9-3.1 ns)", "the time per call grows as
    log n: calls grow as n, time as n log n", or "the time per call rises
    from 3.5 ns to 7.0 ns (no class fits it)"; None without counts."""
    found = row.get("per_activation")
    if not found:
        return None
    what = "the time per activation" if any(row.get("helper_calls") or []) else \
        "the time per call"
    span = duration_span(found["low"], found["high"])
    if found["flat"]:
        return f"{what} stays flat ({span}): the cost is the count"
    if found["class"]:
        said = f"{what} grows as {growth_class(found['class'])}"
        if found["activations_class"] and found["time_class"]:
            said += (f": {'activations' if 'activation' in what else 'calls'} grow as "
                     f"{growth_class(found['activations_class'])}, time as "
                     f"{growth_class(found['time_class'])}")
        return said + f" ({span})"
    first, last = found["seconds"][0], found["seconds"][-1]
    return (f"{what} {found['direction']} from {duration(first)} to {duration(last)}, "
            "following no class")


def calls_against(comparison):
    """"331,160,281 calls against 1", each count the named routine's
    activations, with the calls it makes of the program's other routines
    beside it: "179 calls (and 89 of helper) against 1 (and 90 of helper)";
    None without both counts."""
    calls, against = comparison["calls"], comparison["against_calls"]
    if calls is None or against is None:
        return None
    return (f"{count(calls)} {'call' if calls == 1 else 'calls'}"
            f"{_helpers(comparison.get('helper_calls'))} against {count(against)}"
            f"{_helpers(comparison.get('against_helper_calls'))}")


# The optimised job's phrases, shared by the terminal and the page.

def optimised_line(c):
    """"f(40): 331,160,281 calls → 15,538,220 (21× fewer: the recursion is
    inlined into itself); 0.48 s → 0.07 s (6.9× faster)"."""
    calls = (f"{count(c['calls_O0'])} {'call' if c['calls_O0'] == 1 else 'calls'} → "
             f"{count(c['calls_O2'])} ({c['change']})")
    time = f"{duration(c['seconds_O0'])} → {duration(c['seconds_O2'])} ({c['speed']})"
    if c.get("folded"):
        time += "; FOLDED: the -O2 time is the timing loop's alone"
    if confirmed := levels_confirmation(c):
        time += f"; {confirmed}"
    if grouped := level_groups_words(c):
        time += f"; {grouped}"
    return f"{c['call']}: {calls}; {time}"


def level_groups_words(c):
    """A level whose measurements fall into two groups, both shown: "at
    -O2 the measurements fall into two groups, 9.0–9.3 ns (cores 2 and 5)
    and 12.2–12.3 ns (cores 3 and 7): the core or the code's layout
    changes this level's time"; "" where none does."""
    said = []
    for level, groups in sorted((c.get("groups") or {}).items()):
        parts = []
        for group in groups:
            values = [m["seconds"] for m in group]
            span = duration_span(min(values), max(values))
            cores = sorted({m["core"] for m in group})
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
    if c.get("confirmed") is None:
        return "–"
    if not c["confirmed"]:
        return "UNCONFIRMED"
    return "slower cores only" if c.get("at_speed") is False else "confirmed"


def levels_confirmation(c):
    """"" for a computation whose times at both levels two measurements
    confirm, made at speed; else what its measurements gave: "UNCONFIRMED:
    0.48 s → 70 ms on core 2, 0.55 s → 81 ms on core 5", or "confirmed
    only slower than the group's fastest: ..."."""
    confirmed = c.get("confirmed")
    if confirmed is None or (confirmed and c.get("at_speed") is not False):
        return ""
    made = ", ".join(f"{duration(m['seconds_O0'])} → {duration(m['seconds_O2'])} on core "
                     f"{m['core']}" + ("" if m.get("at_speed", True) else
                                       " (slower than the group's fastest)")
                     for m in c.get("measurements", []))
    if confirmed:
        return f"confirmed only slower than the group's fastest: {made}"
    return f"UNCONFIRMED: {made}"


def routine_change(r):
    """"f 109 → 4", "g 1 → 0 (inlined or computed at compile time)"."""
    text = f"{r['name']} {count(r['calls_O0'])} → {count(r['calls_O2'])}"
    return text + (f" ({r['note']})" if r.get("note") else "")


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
    left = [f"at -{level}, {w}" for level, w in
            ((level, left_out_words({"left_out": s.get(f"left_out_{level}")}))
             for level in ("O0", "O2")) if w]
    tail = f"; {'; '.join(left)}" if left else ""
    if s["fitted_O0"] is None or s["fitted_O2"] is None:
        return f"{s['routine']} ({s['input']}): cannot be fitted at both levels{tail}"
    unfit = [level for level in ("O0", "O2") if s.get(f"fits_{level}") is False]
    if unfit:
        said = []
        for level in ("O0", "O2"):
            if level not in unfit:
                said.append(f"-{level}: {growth_class(s[f'fitted_{level}'])}")
            elif s.get(f"holds_from_{level}"):
                said.append(f"-{level}: no class fits every size, "
                            f"{holds_from_words(s[f'holds_from_{level}'])}")
            else:
                worst = s.get(f"worst_{level}")
                said.append(f"-{level}: no class fits every size within "
                            f"{percent_plain(s[f'tolerance_{level}'])} (the closest, "
                            f"{growth_class(s[f'fitted_{level}'])}, is "
                            + (f"{percent_plain(worst)} off at worst)" if worst is not None
                               else "off)"))
        return f"{s['routine']} ({s['input']}): " + "; ".join(said) + tail
    before, after = time_model(s, "O0"), time_model(s, "O2")
    if s["same_class"]:
        how = f"only the constant, {times_words(s['constant_ratio'], 'smaller', 'larger')}"
        return (f"{s['routine']} ({s['input']}): {growth_class(s['fitted_O0'])} at both levels, "
                f"{before} → {after} ({how}){tail}")
    return (f"{s['routine']} ({s['input']}): the class changed, {growth_class(s['fitted_O0'])} → "
            f"{growth_class(s['fitted_O2'])} ({before} → {after}){tail}")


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


def count_verdict(s):
    """A sweep's exact counts against its expected class: "agrees";
    "agrees, loosely: the counts leave 1.2 % about the fit" where the class
    is the expected one but fits the counts no better than that (as random
    input leaves them); "DIFFERS from the expected n²" where the best class
    is another."""
    if s["class"] != s["expected"]:
        return f"DIFFERS from the expected {growth_class(s['expected'])}"
    if s.get("fitted_well") is False:
        return f"agrees, loosely: the counts leave {percent(s['fit']['rms'])} about the fit"
    return "agrees"


def count_model(fitted, class_name):
    """"7.035 × n² + 41,890": a fit on counts, its coefficient to four
    significant figures and its constant to the instruction."""
    constant = round(fitted["constant"])
    text = f"{fitted['coefficient']:.4g} × {growth_class(class_name)}"
    if constant:
        text += f" {'+' if constant > 0 else '−'} {abs(constant):,}"
    return text


def no_time_words(c):
    """Why a comparison of the instructions job has no time beside its
    counts, and what gives it one."""
    if "profile" in (c.get("other_versions") or []):
        return (f"the main job's times are of another version of {c['program']}: run "
                "cmake --workflow --preset profile")
    return "no time yet: run the main job, cmake --workflow --preset profile"


# The lesson's words, shared by the terminal and the page.

LESSON_COMMANDS = {"profile": "cmake --workflow --preset profile",
                   "instructions": "cmake --workflow --preset instructions",
                   "growth": "cmake --workflow --preset growth",
                   "optimised": "cmake --workflow --preset optimised"}


def _classes_text(classes):
    if not classes:
        return "no sweep"
    if len(classes) == 1:
        return growth_class(classes[0][1])
    return ", ".join(f"{growth_class(c)} ({inp})" for inp, c, _ in classes)


def lesson_cells(row):
    """The row's figures as words: {column: text}; a figure whose job has
    not run names the command that gives it."""
    has = row["has"]
    stale = set(row.get("stale") or [])
    missing = {job: (f"of another version of {row['program']}: run {command}" if job in stale
                     else f"run {command}") for job, command in LESSON_COMMANDS.items()}
    time = (verdict(row["time_ratio"], row.get("time_ratio_low"), row.get("time_ratio_high"))
            if row["time_ratio"] else missing["profile"] if not has["profile"] else "not timed")
    if row["time_ratio"] and row.get("confirmed") is False:
        time += " (not confirmed)"
    instructions = (instructions_times(row["instruction_ratio"])
                    if row["instruction_ratio"] else missing["instructions"])
    calls = (calls_against(row) or (missing["instructions"] if "profile" in stale
                                    and "instructions" not in stale else missing["profile"]))
    growth = (f"{_classes_text(row['classes'])} against {_classes_text(row['against_classes'])}"
              if has["growth"] else missing["growth"])
    if has["optimised"]:
        o2 = " against ".join((side or {}).get("speed", "not built") for side in
                              (row["o2"], row["against_o2"]))
    else:
        o2 = missing["optimised"]
    return {"time": time, "instructions": instructions, "calls": calls, "growth": growth,
            "o2": o2}


def lesson_sentence(row):
    """"f(30) takes 1.42 times as long as g(30) and executes 1.18 times the
    instructions, in 1 call against 1; f grows as n², g as n; at -O2, 1.5×
    faster against 1.1× faster.", from the figures there are."""
    call, against = row["call"], row["against_call"]
    parts = []
    if row["time_ratio"]:
        words = verdict(row["time_ratio"], row.get("time_ratio_low"), row.get("time_ratio_high"))
        if words.startswith("about as long"):
            parts.append(f"{call} takes about as long as {against}")
        elif "as fast" in words:
            parts.append(f"{call} is {words.split(' (')[0]} {against}".replace(
                "as fast", "as fast as"))
        else:
            parts.append(f"{call} takes {words.split(' (')[0]} as {against}")
    if row["instruction_ratio"]:
        executes = "executes " + instructions_times(row["instruction_ratio"],
                                                    of=None if parts else against)
        parts.append(("and " if parts else f"{call} ") + executes)
    text = " ".join(parts) if parts else f"{call} against {against}"
    calls = calls_against(row)
    if calls:
        text += f", in {calls}"
    if row["classes"] and row["against_classes"]:
        mine, theirs = _classes_text(row["classes"]), _classes_text(row["against_classes"])
        text += (f"; both grow as {mine}" if mine == theirs
                 else f"; {row['routine']} grows as {mine}, {row['against']} as {theirs}")
    if row["o2"] and row["against_o2"]:
        text += f"; at -O2, {row['o2']['speed']} against {row['against_o2']['speed']}"
    return text + "."


def o2_words(c):
    """What -O2 did to a computation's instructions and time, in words (its
    speed-up the optimised job's), or None without both."""
    if not c.get("instructions_O2") or not c.get("instructions") or not c.get("speedup_O2"):
        return None
    low, high = c.get("speedup_O2_low"), c.get("speedup_O2_high")
    return instructions_against_time(c["instructions_O2"] / c["instructions"],
                                     1 / c["speedup_O2"], 1 / high if high else None,
                                     1 / low if low else None, subject="at -O2 it")


# What a formulation costs in memory.

YEAR = 365.25 * 24 * 3600

def size_in_bytes(value):
    """8388608 -> "8 MiB", 1904 -> "1,904 bytes"."""
    if value is None:
        return "n/a"
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if value >= scale and value % scale == 0:
            return f"{value // scale:,} {unit}"
    return f"{count(value)} {'byte' if value == 1 else 'bytes'}"


def memory_line(c):
    """"f(40): 40 deep, 1,904 bytes of stack (536 bytes at -O2)", or None
    without the figures."""
    if c.get("depth") is None and c.get("stack_bytes") is None:
        return None
    deep = f"{count(c['depth'])} deep" if c.get("depth") is not None else "depth n/a"
    text = f"{c['call']}: {deep}, {size_in_bytes(c.get('stack_bytes'))} of stack"
    if c.get("stack_bytes_O2") is not None:
        text += f" ({size_in_bytes(c['stack_bytes_O2'])} at -O2)"
    return text


def stack_growth(s):
    """"grows as n, 48 bytes more per n" / "stays at 32 bytes", or None."""
    stack = s.get("stack") or {}
    fitted = stack.get("fit")
    if not stack.get("class") or not fitted:
        return None
    if stack["class"] == "1":
        return f"stays at {size_in_bytes(round(fitted['coefficient']))}"
    text = f"grows as {growth_class(stack['class'])}"
    if stack["class"] == "n":
        text += f", {size_in_bytes(round(fitted['coefficient']))} more per n"
    return text


def beyond_stack_text(named):
    """"n = 10,000,000 lies beyond where its stack runs out (n = 576,716,
    killed by SIGSEGV at the 8 MiB limit): it cannot run there", or None
    where the named size runs."""
    beyond = (named or {}).get("beyond_stack")
    if not beyond:
        return None
    how = (f"killed by {beyond['signal']}" if beyond.get("checked") and beyond.get("signal")
           else "predicted")
    return (f"n = {count(named['n'])} lies beyond where its stack runs out (n = "
            f"{count(beyond['n'])}, {how} at the {size_in_bytes(beyond['limit_bytes'])} limit): "
            "it cannot run there")


def limit_text(limit):
    """Where the stack runs out, and whether that was checked: "reaches the
    8 MiB stack limit at n ≈ 262,144: checked, it survives n = 235,930 and
    is killed by SIGSEGV at n = 288,358"."""
    text = (f"reaches the {size_in_bytes(limit['limit_bytes'])} stack limit at n ≈ "
            f"{count(limit['predicted_n'])}")
    if not limit.get("checked"):
        seconds = limit.get("log10_seconds")
        if seconds is not None:
            if seconds < 9:
                taken = long_duration(10 ** seconds)
            else:
                taken = f"10^{count(round(seconds - math.log10(YEAR)))} years"
            return text + f", which would take {taken} to get to first (not run)"
        if limit.get("log10_instructions") is not None:
            return text + (f", after 10^{count(round(limit['log10_instructions']))} "
                           "instructions (not run)")
        return text + " (not run)"
    survived, failed = limit.get("survived_n"), limit.get("failed_n")
    other = limit.get("not_the_stack")
    if other:
        return (text + ", not confirmed: "
                + (f"it survives n = {count(survived)}, but " if survived else "")
                + f"at n = {count(other['n'])} it is killed by {other['signal']} with a "
                f"{size_in_bytes(other['stack_bytes'])} stack too, so something other than "
                "the stack stops it first")
    if survived and failed:
        return (text + f": checked, it survives n = {count(survived)} and is killed by "
                f"{limit['signal']} at n = {count(failed)}")
    said = []
    said.append(f"survives n = {count(survived)}" if survived else "does not survive 0.9 n")
    said.append(f"is killed by {limit['signal']} at n = {count(failed)}" if failed
                else "still runs at 1.1 n")
    return text + ": checked, and the prediction is off: it " + " and ".join(said)


def stack_sweeps(summary):
    """One sentence per sweep whose stack was measured: how it grows and,
    where it grows, where it runs out: "the stack of f (n) grows as n, 48
    bytes more per n; it reaches the 8 MiB stack limit at n ≈ ..."."""
    limits = {limit["family"]: limit for limit in summary.get("stack_limits", [])}
    said = []
    for s in summary["sweeps"]:
        growth = stack_growth(s)
        if growth:
            text = f"the stack of {s['routine']} ({s['input']}) {growth}"
            if s["family"] in limits:
                text += f"; it {limit_text(limits[s['family']])}"
            said.append(text)
    return said


# Two formulations line by line.

def _times(side, by):
    if by == "executions" and side["executions"] is not None:
        return f"{count(side['executions'])} {'time' if side['executions'] == 1 else 'times'}"
    return f"in {count(side['instructions'])} instructions"


def _lines_of(side, bracketed=True):
    lines = side["lines"]
    if len(lines) == 1:
        return ""
    text = f"lines {', '.join(map(str, lines[:-1]))} and {lines[-1]}"
    return f" ({text})" if bracketed else f" in {text}"


def _each(side):
    """The lines a side folds, each with its own text and counts, or the one
    line it is: [(line, source, executions, instructions)]."""
    return [(x["line"], x["source"], x["executions"], x["instructions"])
            for x in side.get("each") or [{"line": side["line"], "source": side["source"],
                                           "executions": side["executions"],
                                           "instructions": side["instructions"]}]]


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
        f"`{source}` {_times({'executions': runs, 'instructions': ins}, by)} (line {line})"
        for line, source, runs, ins in each) + f", {_times(side, by)} together"


def lines_total_words(c):
    """What the totals of a comparison's lines leave out, each side counted
    in its own computation: "the lines of f hold 50,000,016 of the
    162,500,016 instructions of f(5000000); the other 112,500,000 run in
    the routines it calls"; with "N more of its own stand on no line of the
    source" where some do; None where the lines hold each computation's
    every instruction (or nothing is known)."""
    said = []
    for routine, call, totals in zip((c["routine"], c["against"]),
                                     (c["call"], c["against_call"]),
                                     c.get("line_totals") or []):
        if not totals or totals["lines"] >= totals["total"]:
            continue
        text = (f"the lines of {routine} hold {count(totals['lines'])} of the "
                f"{count(totals['total'])} instructions of {call}")
        rest = []
        if totals["off_source"]:
            rest.append(f"{count(totals['off_source'])} more of its own stand on no line of "
                        "the source")
        if totals["callees"]:
            rest.append(f"the other {count(totals['callees'])} run in the routines it calls")
        said.append(text + ("; " + " and ".join(rest) if rest else ""))
    return "; ".join(said) if said else None


def folded_rows(c):
    """Every row of a comparison's side-by-side view that folds several
    lines of one routine, each line with its text and its counts: "lines 31
    and 33 of g stand on one row: 31 `low = middle;` 15 times, 45
    instructions; 33 `high = middle;` 16 times, 32 instructions"."""
    said = []
    for row in c.get("lines") or []:
        for side, name in (("left", c["routine"]), ("right", c["against"])):
            part = row[side]
            if part and len(part["lines"]) > 1:
                each = "; ".join(
                    f"{line} `{source}` "
                    + (f"{count(runs)} {'time' if runs == 1 else 'times'}, "
                       if runs is not None else "")
                    + f"{count(ins)} instructions"
                    for line, source, runs, ins in _each(part))
                said.append(f"{_lines_of(part, False)[4:]} of {name} stand on one row: {each}")
    return said


def difference_words(c):
    """Which rows of two routines' lines make the difference, from their
    counts: "f runs `if (a[i] > a[i + 1]) {` 199,989,405 times, g
    149,614,297 times (lines 100 and 108); both run `a[i] = a[i + 1];`
    about as often (100,491,728 against 99,413,693); only f has `for (...)`
    (19,965 times, 1,000,066,815 instructions)"; None without rows."""
    rows, which = c.get("lines"), c.get("difference_rows")
    if not rows or not which:
        return None
    by, left, right = which["by"], c["routine"], c["against"]
    said = []
    if which["most"] is not None:
        row = rows[which["most"]]
        if _each(row["left"])[0][1] == _each(row["right"])[0][1] and \
                len({x[1] for x in _each(row["right"])}) == 1:
            said.append(f"{left} runs {_what_runs(row['left'], by)}, {right} "
                        f"{_times(row['right'], by)}{_lines_of(row['right'])}")
        else:
            said.append(f"{left} runs {_what_runs(row['left'], by)}, {right} runs "
                        f"{_what_runs(row['right'], by)}")
    if which["alike"] is not None:
        row = rows[which["alike"]]
        key = "executions" if by == "executions" else "instructions"
        sources = {x[1] for x in _each(row["left"]) + _each(row["right"])}
        if len(sources) == 1:
            said.append(f"both run `{row['left']['source']}` about as often "
                        f"({count(row['left'][key])} against {count(row['right'][key])})")
        else:
            texts = [" and ".join(f"`{src}`" for src in dict.fromkeys(x[1] for x in _each(row[s])))
                     for s in ("left", "right")]
            said.append(f"{left}'s {texts[0]} and {right}'s {texts[1]} run about as often "
                        f"({count(row['left'][key])} against {count(row['right'][key])})")
    for side, name in (("left", left), ("right", right)):
        if which.get(f"alone_{side}") is not None:
            alone = rows[which[f"alone_{side}"]][side]
            runs = (f"{_times(alone, by)}, "
                    if by == "executions" and alone["executions"] is not None else "")
            texts = " and ".join(f"`{src}`" for src in dict.fromkeys(x[1] for x in _each(alone)))
            said.append(f"only {name} has {texts}{_lines_of(alone, False)} "
                        f"({runs}{count(alone['instructions'])} instructions)")
    return "; ".join(said) if said else None


# What a change did.

def lines_source(view):
    """Whose lines a changed routine's side-by-side view shows: "in one
    computation, f(30), in each version" or "in a run of the program"."""
    if view.get("lines_from"):
        return f"in one computation, {view['lines_from']}, in each version"
    return "in a run of the program (no computation of it is declared in both versions)"


def _change_of(before, after, unit=""):
    """"6,914,247,875 → 3,457,123,937 (2.0 times fewer)", "1 → 1 (the
    same)"."""
    if before is None or after is None:
        return f"{count(before) if before is not None else '–'} → " \
               f"{count(after) if after is not None else '–'}{unit}"
    text = f"{count(before)} → {count(after)}{unit}"
    if before == after:
        return text + " (the same)"
    if not before or not after:
        return text
    return text + f" ({how_many(before, after)})"


def how_many(before, after):
    """How a count changed, to the digits that show it: "2.0 times fewer",
    "1.18 times as many"; below half a percent, as a percentage of the
    count before, "0.02 % fewer", never "1.00 times fewer"."""
    larger, smaller = max(before, after), min(before, after)
    if larger / smaller >= 1.005:
        return (f"{ratio(before / after)} times fewer" if after < before else
                f"{ratio(after / before)} times as many")
    share = abs(after - before) / before * 100
    shown = f"{share:.2g}" if share >= 1e-4 else f"{share:.1e}"
    return f"{shown} % {'fewer' if after < before else 'more'}"


def change_time(c):
    """"0.25 s → 0.13 s: 1.9 times as fast (1.85–1.95) over 30 rounds timing
    both", with "UNCONFIRMED" where the two measurements do not agree; None
    without both times."""
    if not c.get("seconds_before") or not c.get("seconds_after"):
        return None
    text = f"{duration(c['seconds_before'])} → {duration(c['seconds_after'])}"
    if c.get("time_ratio"):
        text += f": {verdict(c['time_ratio'], c.get('time_ratio_low'), c.get('time_ratio_high'))}"
        if c.get("time_ratio_rounds"):
            text += f" over {c['time_ratio_rounds']} rounds timing both"
    if c.get("confirmed") is False:
        made = ", ".join(f"{duration(m['seconds_before'])} → {duration(m['seconds_after'])} on "
                         f"core {m['core']}" for m in c.get("measurements", []))
        text += f" (UNCONFIRMED: {made})"
    elif c.get("confirmed") and c.get("at_speed") is False:
        text += " (confirmed only slower than the group's fastest)"
    return text


def change_line(c):
    """One computation before and after: "f(a, n): 1 call → 1
    (the same); 6,914,247,875 → 3,457,123,937 instructions (2 times
    fewer); 0.25 s → 0.13 s: 1.9 times as fast (1.85–1.95)"."""
    if c["state"] != "same":
        return f"{c['call']}: {c['state']} by the change"
    calls = _change_of(c["calls_before"], c["calls_after"],
                       " calls" if c["calls_after"] != 1 else " call")
    for side in ("before", "after"):
        helpers = c.get(f"helper_calls_{side}")
        if helpers:
            calls += f"; {side} also {_of_helpers(helpers)}"
    parts = [calls,
             _change_of(c["instructions_before"], c["instructions_after"], " instructions")]
    if c.get("depth_before") is not None or c.get("depth_after") is not None:
        parts.append("depth " + _change_of(c["depth_before"], c["depth_after"]))
    if c.get("stack_bytes_before") is not None and c.get("stack_bytes_after") is not None:
        parts.append(f"stack {size_in_bytes(c['stack_bytes_before'])} → "
                     f"{size_in_bytes(c['stack_bytes_after'])}")
    timed = change_time(c)
    if timed:
        parts.append(timed)
        if same_work_note(c):
            parts.append(same_work_note(c))
    return f"{c['call']}: " + "; ".join(parts)


def same_work_note(c):
    """Where a computation's work did not change, instruction for
    instruction, and its times still differ: that the difference is not the
    change's; None elsewhere."""
    if (c["state"] == "same" and c["instructions_before"] == c["instructions_after"]
            and c["calls_before"] == c["calls_after"] and c.get("time_ratio_low")
            and not c["time_ratio_low"] <= 1 <= c["time_ratio_high"]):
        return ("its work is the same, instruction for instruction: the time moved with the "
                "two builds' code layout or the machine, not with the change")
    return None


def outside_words(summary):
    """What the change job does not compare, and how to: "tools/ and
    CMakeLists.txt differ from the baseline's: both versions are built and
    counted with the working tree's, so what they change is not measured
    ..."; None where nothing outside the programs differs."""
    outside = summary.get("outside") or []
    golden = summary.get("golden") or []
    said = []
    if outside:
        named = _and([f"{entry}/" if "." not in entry else entry for entry in outside])
        said.append(f"{named} {'differs' if len(outside) == 1 else 'differ'} from the "
                    "baseline's: both versions are built and counted with the working tree's, "
                    "so what the difference does is not measured (to measure it, run the jobs "
                    "in a copy of the baseline, with its own tools, and set the two side by "
                    "side)")
    if golden:
        said.append(f"the golden files of {_and(golden)} differ from the baseline's: the "
                    "tests compare against them; the change job does not")
    return "; ".join(said) if said else None


def change_headlines(summary):
    """The sentences that say what the change did, the most telling first:
    a program that prints other bytes; a sweep whose class of counts
    changed; the routines added and removed; each computation's calls,
    instructions and time."""
    said = []
    for name, program in summary["programs"].items():
        first = program.get("first_difference")
        if program.get("stdout_same") is False and first:
            number, old, new = first

            def shown(text):
                return repr(text) if text is not None else f"(no line {number})"
            said.append(f"{name} prints other bytes after the change: line {number}, "
                        f"{shown(old)} before, {shown(new)} after")
    for s in summary["sweeps"]:
        if s["class_changed"]:
            said.append(f"{s['routine']} ({s['input']}): {growth_class(s['class_before'])} → "
                        f"{growth_class(s['class_after'])}")
    for name, program in summary["programs"].items():
        if program.get("added_routines"):
            said.append(f"{name}: added {', '.join(program['added_routines'])}")
        if program.get("removed_routines"):
            said.append(f"{name}: removed {', '.join(program['removed_routines'])}")
        for routine in program.get("changed_routines") or []:
            calls = next((r for r in program.get("routines") or [] if r["name"] == routine), None)
            if calls and calls["calls_before"] != calls["calls_after"]:
                made = _change_of(calls["calls_before"], calls["calls_after"],
                                  " call" if calls["calls_after"] == 1 else " calls")
                said.append(f"{routine}: {made} in a run of {name}")
    for c in summary["computations"]:
        if c["state"] == "same" and c["instructions_before"] != c["instructions_after"]:
            said.append(change_line(c))
    return said
