"""The lesson's words: each cell of a row, and its sentence."""

from report.jobs.shared.sentences import (calls_against, instructions_times, simulated_sides,
                                          speed, verdict)
from report.page.numbers import count, growth_class
from report.jobs import command_of


# The lesson's words, shared by the terminal and the page.

LESSON_COMMANDS = {kind: command_of(kind)
                   for kind in ("profile", "instructions", "growth", "optimised")}

# The lesson's own columns, (key of lesson_cells, label), in their order.
COLUMNS = (("time", "time"), ("instructions", "instructions"), ("calls", "calls"),
           ("simulated", "simulated"), ("growth", "growth"), ("o2", "at -O2"))


def further_columns(more):
    """The labels of the further jobs' cells (more: [[(label, text)]] per
    row), in the order they first come."""
    return list(dict.fromkeys(label for cells in more for label, _ in cells))


def _classes_text(classes):
    if not classes:
        return "no sweep"
    if len(classes) == 1:
        return growth_class(classes[0].fitted)
    return ", ".join(f"{growth_class(c.fitted)} ({c.input})" for c in classes)


def lesson_cells(row):
    """The row's figures as words: {column: text}; a figure whose job has
    not run names the command that gives it."""
    has = row.has
    stale = set(row.stale or [])
    missing = {job: (f"of another version of {row.program}: run {command}" if job in stale
                     else f"run {command}") for job, command in LESSON_COMMANDS.items()}
    time = (verdict(row.time_ratio, row.time_ratio_low, row.time_ratio_high)
            if row.time_ratio else missing["profile"] if not has.profile else "not timed")
    if row.time_ratio and row.confirmed is False:
        time += " (not confirmed)"
    if row.time_ratio and row.calls_differ:
        time += f" (of calls that differ: {' and '.join(row.calls_differ)})"
    instructions = (instructions_times(row.instruction_ratio)
                    if row.instruction_ratio else missing["instructions"])
    calls = (calls_against(row) or (missing["instructions"] if "profile" in stale
                                    and "instructions" not in stale else missing["profile"]))
    growth = (f"{_classes_text(row.classes)} against {_classes_text(row.against_classes)}"
              if has.growth else missing["growth"])
    if has.optimised:
        o2 = " against ".join(_speed(side) for side in
                              (row.o2, row.against_o2))
    else:
        o2 = missing["optimised"]
    a, b = row.simulated, row.against_simulated
    simulated = (f"{count(a.branch_misses)} against {count(b.branch_misses)} mispredicted "
                 f"branches, {count(a.l1_data_misses)} against {count(b.l1_data_misses)} "
                 "first-level data misses" if a and b else missing["instructions"])
    return {"time": time, "instructions": instructions, "calls": calls, "simulated": simulated,
            "growth": growth,
            "o2": o2}


def lesson_sentence(row):
    """"f(30) takes 1.42 times as long as g(30) and executes 1.18 times the
    instructions, in 1 call against 1; f grows as n², g as n; at -O2, 1.5×
    faster against 1.1× faster.", from the figures there are."""
    call, against = row.call, row.against_call
    parts = []
    if row.time_ratio:
        words = verdict(row.time_ratio, row.time_ratio_low, row.time_ratio_high)
        if words.startswith("about as long"):
            parts.append(f"{call} takes about as long as {against}")
        elif "as fast" in words:
            parts.append(f"{call} is {words.split(' (')[0]} {against}".replace(
                "as fast", "as fast as"))
        else:
            parts.append(f"{call} takes {words.split(' (')[0]} as {against}")
    if row.instruction_ratio:
        executes = "executes " + instructions_times(row.instruction_ratio,
                                                    of=None if parts else against)
        parts.append(("and " if parts else f"{call} ") + executes)
    text = " ".join(parts) if parts else f"{call} against {against}"
    calls = calls_against(row)
    if calls:
        text += f", in {calls}"
    if row.calls_differ:
        differ = " and ".join(row.calls_differ)
        text += (f"; the calls of {differ} are not alike: "
                 + ("its time is of calls that differ, its instructions its first call's"
                    if len(row.calls_differ) == 1 else
                    "their times are of calls that differ, their instructions their first "
                    "calls'"))
    simulated = simulated_sides(
        row.simulated, row.against_simulated,
        row.time_ratio if row.time_ratio and not row.calls_differ else None,
        (row.routine or call, row.against or against))
    if simulated:
        text += f"; {simulated}"
    if row.classes and row.against_classes:
        mine, theirs = _classes_text(row.classes), _classes_text(row.against_classes)
        text += (f"; both grow as {mine}" if mine == theirs
                 else f"; {row.routine} grows as {mine}, {row.against} as {theirs}")
    if row.o2 and row.against_o2:
        text += f"; at -O2, {_speed(row.o2)} against {_speed(row.against_o2)}"
    return text + "."


def _speed(side):
    """A side's -O2 speed-up in the optimised job's words, or "not built"."""
    if not side:
        return "not built"
    return speed(side.seconds_O0, side.seconds_O2, side.speedup_low,
                 side.speedup_high)
