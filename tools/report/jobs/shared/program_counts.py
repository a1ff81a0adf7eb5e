"""One program's part of the instructions job's summary, from the counts
its work under valgrind found (measure.counting): shared by the
instructions job and the change job, which counts both versions of a
program."""

from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from report.jobs.shared import alignment, counts
from report.jobs.shared.figures import (CountedComparison, CountedComputation, Counting,
                                        LineCount, LinesOfComputation, LineSum, RoutineCount,
                                        Unattributed)
from report.measure.counting import LEVELS
from report.tools import stack_usage


@dataclass
class ProgramCounts:
    """What one program's counts come to (each a record of the summary)."""
    routines: list[RoutineCount] = field(default_factory=list)
    lines: list[LineCount] = field(default_factory=list)
    unattributed: list[Unattributed] = field(default_factory=list)
    line_sums: dict[str, LineSum] = field(default_factory=dict)
    computations: list[CountedComputation] = field(default_factory=list)
    comparisons: list[CountedComparison] = field(default_factory=list)
    counting: Optional[Counting] = None
    # {call: its routine's lines in that computation alone}
    computation_lines: dict[str, LinesOfComputation] = field(default_factory=dict)
    differences: list[str] = field(default_factory=list)


def program_counts(found, program, declaration, own, levels=LEVELS, key=None):
    """One program's ProgramCounts from what its counts found (under key,
    as add_counts put them); None where its twin has no profile."""
    name = key or program.name
    twin = found.get(f"{name}/twin")
    if twin is None:
        return None
    gprof_calls = found.get(f"{name}/gprof") or {}
    rows, differences = counts.routine_rows(twin, own, gprof_calls)
    for level, attribute in (("O0", "frame_bytes"), ("O2", "frame_bytes_O2")):
        sizes = stack_usage.frame_sizes(getattr(program.instructions, f"frames_{level}"),
                                        program.source)
        for row in rows:
            setattr(row, attribute, sizes.get(row.name))
    source = Path(program.source)
    lines, unattributed = counts.line_rows(
        twin, own, str(source.resolve()), source.read_text(), found.get(f"{name}/lines"))
    counted = {computation.call: {level: found.get(f"{name}/computation/{index}/{level}")
                                  for level in levels}
               for index, computation in enumerate(declaration.computations)}
    taken = (found.get(f"{name}/stack") or {}).get("computations", [])
    own_calls = {c.call: (measured.get("counter_calls"), measured.get("counter_helper_calls"))
                 for c, measured in zip(declaration.computations, taken)}
    computations = counts.computation_rows(declaration.computations, counted, rows, twin, own,
                                           own_calls)
    for row, measured in zip(computations, taken):
        row.depth = measured.get("depth")
        row.stack_bytes = measured.get("stack_bytes")
        row.stack_bytes_O2 = measured.get("stack_bytes_O2")
    # Each computation's own lines: those of its routine, counted in that
    # one computation.
    computation_lines = {}
    for index, computation in enumerate(declaration.computations):
        made = counted[computation.call].get("O0")
        if made:
            computation_lines[computation.call] = LinesOfComputation(
                computation.routine,
                counts.computation_line_rows(
                    computation.routine, made,
                    found.get(f"{name}/computation/{index}/executions"), lines),
                counts.line_totals(computation.routine, made))
    compared = counts.comparison_rows(declaration.comparisons, computations)
    for c in compared:
        sides = [computation_lines.get(call) for call in (c.call, c.against_call)]
        if not all(sides):
            continue
        c.lines = alignment.align(sides[0].rows, sides[1].rows)
        c.line_totals = [side.totals for side in sides]
        c.difference_rows = alignment.difference(c.lines)
    profiled = found.get(f"{name}/counting/profiled")
    uncounted = found.get(f"{name}/counting/uncounted")
    counting = None
    if profiled and uncounted:
        calls = sum(r["calls"] for r in gprof_calls.values())
        counting = counts.counting_row(profiled, uncounted, own, calls)
    return ProgramCounts(routines=rows, lines=lines, unattributed=unattributed,
                         line_sums=counts.lines_match_self(rows, lines, unattributed),
                         computations=computations, comparisons=compared, counting=counting,
                         computation_lines=computation_lines,
                         differences=[f"{program.name}: {d}" for d in differences])


def sweep_rows(found, program, declaration, growth_summary, computations, key=None, own=None):
    """The program's sweeps' rows (CountSweep), with their stacks; and
    {family: (seconds per instruction, whence) or None}. own: the versions
    these counts are of, which the growth job's times must be of too."""
    name = key or program.name
    rows, per_instruction_of = [], {}
    taken = (found.get(f"{name}/stack") or {}).get("sweeps", {})
    for sweep in declaration.sweeps:
        counted = found.get(f"{name}/sweep/{sweep.family}")
        if counted is None:
            continue
        points = counted["points"]
        per_instruction = counts.sweep_time_per_instruction(
            sweep, points, growth_summary, computations, own)
        per_instruction_of[sweep.family] = per_instruction
        row = counts.sweep_row(sweep, points, per_instruction)
        row.made_twice, row.twice_n = counted["made_twice"], counted["twice_n"]
        row.calls_alike = row.made_twice[0] == row.made_twice[1]
        if sweep.family in taken:
            row.stack = counts.sweep_stack(taken[sweep.family])
        rows.append(row)
    return rows, per_instruction_of
