"""The change job's sentences: what changed, by how much, and what is not
compared."""

from report.jobs.shared.sentences import _and, _of_helpers, size_in_bytes, verdict
from report.page.numbers import count, duration, growth_class, ratio
from report.jobs.shared.sentences import difference_words


# What a change did.

def view_difference(routine, view):
    """Which rows make the difference between a changed routine's lines
    before and after, in words (sentences.difference_words)."""
    return difference_words(f"{routine} before", f"{routine} after", view.lines,
                            view.difference_rows)


def nothing_words(summary):
    """What is said where no program changed: "the working tree is HEAD's:
    nothing to compare" only where nothing at all differs."""
    baseline = summary.baseline
    whose = ("HEAD's" if baseline.name == "HEAD" else
             f"{baseline.name} ({baseline.commit[:7]})'s" if baseline.commit else
             f"{baseline.folder}'s")
    states = {name: p.state for name, p in summary.programs.items()}
    same = all(s == "unchanged" for s in states.values())
    if same and not summary.outside and not summary.golden:
        return f"the working tree is {whose}: nothing to compare"
    return "no program changed" + (": " + ", ".join(f"{n} {s}" for n, s in states.items()
                                                   if s != "unchanged") if not same else "")


def lines_source(view):
    """Whose lines a changed routine's side-by-side view shows: "in one
    computation, f(30), in each version" or "in a run of the program"."""
    if view.lines_from:
        return f"in one computation, {view.lines_from}, in each version"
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
    if not c.seconds_before or not c.seconds_after:
        return None
    text = f"{duration(c.seconds_before)} → {duration(c.seconds_after)}"
    if c.time_ratio:
        text += f": {verdict(c.time_ratio, c.time_ratio_low, c.time_ratio_high)}"
        if c.time_ratio_rounds:
            text += f" over {c.time_ratio_rounds} rounds timing both"
    if c.confirmed is False:
        made = ", ".join(f"{duration(m.seconds_before)} → {duration(m.seconds_after)} on "
                         f"core {m.core}" for m in (c.measurements or []))
        text += f" (UNCONFIRMED: {made})"
    elif c.confirmed and c.at_speed is False:
        text += " (confirmed only slower than the group's fastest)"
    return text


def change_line(c):
    """One computation before and after: "f(a, n): 1 call → 1
    (the same); 6,914,247,875 → 3,457,123,937 instructions (2 times
    fewer); 0.25 s → 0.13 s: 1.9 times as fast (1.85–1.95)"."""
    if c.state != "same":
        return f"{c.call}: {c.state} by the change"
    calls = _change_of(c.calls_before, c.calls_after,
                       " calls" if c.calls_after != 1 else " call")
    for side in ("before", "after"):
        helpers = getattr(c, f"helper_calls_{side}")
        if helpers:
            calls += f"; {side} also {_of_helpers(helpers)}"
    parts = [calls,
             _change_of(c.instructions_before, c.instructions_after, " instructions")]
    if c.depth_before is not None or c.depth_after is not None:
        parts.append("depth " + _change_of(c.depth_before, c.depth_after))
    if c.stack_bytes_before is not None and c.stack_bytes_after is not None:
        parts.append(f"stack {size_in_bytes(c.stack_bytes_before)} → "
                     f"{size_in_bytes(c.stack_bytes_after)}")
    timed = change_time(c)
    if timed:
        parts.append(timed)
        if same_work_note(c):
            parts.append(same_work_note(c))
    return f"{c.call}: " + "; ".join(parts)


def same_work_note(c):
    """Where a computation's work did not change, instruction for
    instruction, and its times still differ: that the difference is not the
    change's; None elsewhere."""
    if (c.state == "same" and c.instructions_before == c.instructions_after
            and c.calls_before == c.calls_after and c.time_ratio_low
            and not c.time_ratio_low <= 1 <= c.time_ratio_high):
        return ("its work is the same, instruction for instruction: the time moved with the "
                "two builds' code layout or the machine, not with the change")
    return None


def outside_words(summary):
    """What the change job does not compare, and how to: "tools/ and
    CMakeLists.txt differ from the baseline's: both versions are built and
    counted with the working tree's, so what they change is not measured
    ..."; None where nothing outside the programs differs."""
    outside = summary.outside or []
    golden = summary.golden or []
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
    for name, program in summary.programs.items():
        first = program.first_difference
        if program.stdout_same is False and first:
            number, old, new = first

            def shown(text):
                return repr(text) if text is not None else f"(no line {number})"
            said.append(f"{name} prints other bytes after the change: line {number}, "
                        f"{shown(old)} before, {shown(new)} after")
    for s in summary.sweeps:
        if s.class_changed:
            said.append(f"{s.routine} ({s.input}): {growth_class(s.class_before)} → "
                        f"{growth_class(s.class_after)}")
    for name, program in summary.programs.items():
        if program.added_routines:
            said.append(f"{name}: added {', '.join(program.added_routines)}")
        if program.removed_routines:
            said.append(f"{name}: removed {', '.join(program.removed_routines)}")
        for routine in program.changed_routines or []:
            calls = next((r for r in program.routines or [] if r.name == routine), None)
            if calls and calls.calls_before != calls.calls_after:
                made = _change_of(calls.calls_before, calls.calls_after,
                                  " call" if calls.calls_after == 1 else " calls")
                said.append(f"{routine}: {made} in a run of {name}")
    for c in summary.computations:
        if c.state == "same" and c.instructions_before != c.instructions_after:
            said.append(change_line(c))
    return said
