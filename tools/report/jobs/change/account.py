"""What a change did: every figure of a program before and after, each with
its difference, from counts and times already made. The routines whose
source changed are found from their lines; each changed routine's lines
stand side by side (the comparisons' alignment, report.account.side_by_side);
the time's ratio comes from the rounds that timed both versions together,
as a comparison's does. Nothing here runs or formats."""

from report.jobs.change.figures import (ComputationChange, Difference, LinesView, RoutineChange,
    SideMeasurement, SweepChange)
from report.jobs.shared import alignment
from report.stats import intervals


def first_difference(before, after):
    """(line number, the line before, the line after) of the first line two
    outputs differ in, from 1; None where they are the same bytes. A line
    that one output lacks is None."""
    if before == after:
        return None
    old, new = before.split(b"\n"), after.split(b"\n")
    for number, (a, b) in enumerate(zip(old, new), 1):
        if a != b:
            return number, a.decode(errors="replace"), b.decode(errors="replace")
    number = min(len(old), len(new)) + 1
    pick = (lambda lines: lines[number - 1].decode(errors="replace")
            if number <= len(lines) else None)
    return number, pick(old), pick(new)


def _by_routine(lines):
    found = {}
    for line in lines:
        if line.routine:
            found.setdefault(line.routine, []).append(line)
    return found


def changed_routines(before_lines, after_lines):
    """{"changed": [...], "added": [...], "removed": [...], "same": [...]}
    of the program's routines, from the text of their lines (LineCount;
    blank space set aside): a routine is changed where any of its lines
    is."""
    old, new = _by_routine(before_lines), _by_routine(after_lines)

    def text(rows):
        return [" ".join(r.source.split()) for r in rows if r.source.strip()]
    return {"changed": sorted(r for r in old.keys() & new.keys() if text(old[r]) != text(new[r])),
            "same": sorted(r for r in old.keys() & new.keys() if text(old[r]) == text(new[r])),
            "added": sorted(new.keys() - old.keys()),
            "removed": sorted(old.keys() - new.keys())}


def difference(before, after):
    """after - before and after / before (None where either is missing or
    the ratio has no meaning)."""
    if before is None or after is None:
        return Difference(None, None)
    return Difference(after - before, after / before if before else None)


def routine_rows(before, after):
    """Each routine of either version (RoutineChange) with its calls and
    instructions before and after (None where it is not in that version).
    before, after: the versions' routine rows (RoutineCount)."""
    old = {r.name: r for r in before}
    new = {r.name: r for r in after}
    rows = []
    for name in list(dict.fromkeys([*old, *new])):
        a, b = old.get(name), new.get(name)
        row = RoutineChange(name=name, state=("added" if a is None else "removed" if b is None
                                              else "same"))
        for attribute in ("calls", "self_instructions", "inclusive_instructions"):
            setattr(row, f"{attribute}_before", getattr(a, attribute) if a and a.seen else None)
            setattr(row, f"{attribute}_after", getattr(b, attribute) if b and b.seen else None)
        if row.state == "same" and (row.calls_before != row.calls_after
                                    or row.self_instructions_before
                                    != row.self_instructions_after):
            row.state = "counts changed"
        rows.append(row)
    return rows


def time_row(timed):
    """A computation's times before and after, each the faster of the two
    measurements that agree on it, and the ratio after / before from the
    rounds that timed both on one core, in turns, with its interval (as a
    comparison's ratio: intervals.side_by_side); timed: as
    measuring.kept_levels gives one computation's, levels "before" and
    "after"; {} where nothing was timed. The keys are those of a
    ComputationChange."""
    if not timed:
        return {}
    rounds = timed.get("rounds") or []
    together = intervals.side_by_side([m["after"] for m in rounds],
                                      [m["before"] for m in rounds])
    ratio, low, high = together if together else (None, None, None)
    level = {side: timed.get(side) or {} for side in ("before", "after")}
    confirmed = [level[side]["confirmed"] for side in ("before", "after") if level[side]]
    return {
        "seconds_before": level["before"].get("seconds"),
        "seconds_after": level["after"].get("seconds"),
        "seconds_before_high": level["before"].get("high"),
        "seconds_after_high": level["after"].get("high"),
        "time_ratio": ratio, "time_ratio_low": low, "time_ratio_high": high,
        "time_ratio_rounds": sum(min(len(m["before"]), len(m["after"])) for m in rounds),
        "confirmed": all(confirmed) if confirmed else None,
        "at_speed": (all(level[side]["at_speed"] for side in ("before", "after")
                         if level[side]) if confirmed else None),
        "measurements": [SideMeasurement(b[0], b[1], a[1], b[2])
                         for b, a in zip(level["before"].get("measurements", []),
                                         level["after"].get("measurements", []))],
    }


def computation_rows(program, before, after, times):
    """Each computation of either version (matched by its call) with its
    calls, the calls it makes of other routines, instructions, depth and
    stack before and after, each that one computation's own (the
    instructions job's rows of the two versions, CountedComputation), its
    times (times: {call: time_row}) and its state: "same", "added" or
    "removed" (ComputationChange)."""
    old = {c.call: c for c in before}
    new = {c.call: c for c in after}
    rows = []
    for call in list(dict.fromkeys([*old, *new])):
        a, b = old.get(call), new.get(call)
        row = ComputationChange(program=program, call=call, routine=(b or a).routine,
                                state="added" if a is None else "removed" if b is None
                                else "same", **times.get(call, {}))
        for attribute in ("calls", "instructions", "depth", "stack_bytes"):
            setattr(row, f"{attribute}_before", getattr(a, attribute) if a else None)
            setattr(row, f"{attribute}_after", getattr(b, attribute) if b else None)
            setattr(row, f"{attribute}_change", difference(getattr(row, f"{attribute}_before"),
                                                           getattr(row, f"{attribute}_after")))
        row.helper_calls_before = dict(a.helper_calls) if a else None
        row.helper_calls_after = dict(b.helper_calls) if b else None
        rows.append(row)
    return rows


def sweep_rows(program, before, after):
    """Each sweep of either version (by its name) with its class of counts
    before and after, and whether the class changed (SweepChange). before,
    after: the versions' sweep rows (CountSweep)."""
    old = {s.family: s for s in before}
    new = {s.family: s for s in after}
    rows = []
    for family in list(dict.fromkeys([*old, *new])):
        a, b = old.get(family), new.get(family)
        either = b or a
        rows.append(SweepChange(program=program, family=family, routine=either.routine,
                                input=either.input,
                                state="added" if a is None else "removed" if b is None
                                else "same",
                                class_before=a.class_ if a else None,
                                class_after=b.class_ if b else None,
                                class_changed=bool(a and b and a.class_ != b.class_),
                                points_before=a.points if a else None,
                                points_after=b.points if b else None))
    return rows


def line_views(routines, before_lines, after_lines, computation_lines=None):
    """{routine: LinesView} of each routine whose source changed: its lines
    before and after side by side, the same statement on one row. Where
    both versions declare a computation of the routine (computation_lines:
    for each version, {call: LinesOfComputation}, as the instructions job
    counted each computation alone), its lines are that computation's, the
    first one both declare, and lines_from names it; else they are a whole
    run's of the program, and lines_from is None."""
    old, new = _by_routine(before_lines), _by_routine(after_lines)
    own_before, own_after = computation_lines or ({}, {})
    views = {}
    for routine in routines:
        call = next((call for call, view in own_after.items()
                     if view.routine == routine and call in own_before), None)
        left, right = ((own_before[call].rows, own_after[call].rows) if call else
                       (old.get(routine, []), new.get(routine, [])))
        rows = alignment.align(left, right)
        views[routine] = LinesView(rows, call,
                                   alignment.difference(rows)
                                   if any(r.left for r in rows) and any(r.right for r in rows)
                                   else None)
    return views
