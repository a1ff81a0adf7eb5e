"""One program's part of the instructions job's summary, from the counts
its work under valgrind found (measure.counting): shared by the
instructions job and the change job, which counts both versions of a
program."""

from pathlib import Path

from report.jobs.shared import alignment, counts, sentences
from report.measure.counting import LEVELS
from report.tools import stack_usage


def program_counts(found, program, declaration, own, levels=LEVELS, key=None):
    """One program's part of the summary from what its counts found (under
    key, as add_counts put them): {"routines", "lines", "unattributed",
    "line_sums", "computations", "comparisons", "counting" (or None),
    "differences"}; None where its twin has no profile."""
    name = key or program["name"]
    twin = found.get(f"{name}/twin")
    if twin is None:
        return None
    gprof_calls = found.get(f"{name}/gprof") or {}
    rows, differences = counts.routine_rows(twin, own, gprof_calls)
    for level, field in (("O0", "frame_bytes"), ("O2", "frame_bytes_O2")):
        sizes = stack_usage.frame_sizes(program["instructions"].get(f"frames_{level}", []),
                                   program["source"])
        for row in rows:
            row[field] = sizes.get(row["name"])
    source = Path(program["source"])
    lines, unattributed = counts.line_rows(
        twin, own, str(source.resolve()), source.read_text(), found.get(f"{name}/lines"))
    counted = {computation.call: {level: found.get(f"{name}/computation/{index}/{level}")
                                  for level in levels}
               for index, computation in enumerate(declaration.computations)}
    taken = (found.get(f"{name}/stack") or {}).get("computations", [])
    own_calls = {c.call: (measured.get("counter_calls"), measured.get("counter_helper_calls"))
                 for c, measured in zip(declaration.computations, taken)}
    computations = counts.computation_rows(declaration.computations, counted, rows,
                                                 twin, own, own_calls)
    for row, measured in zip(computations, taken):
        row.update({k: v for k, v in measured.items() if not k.startswith("counter_")})
    # Each computation's own lines: those of its routine, counted in that
    # one computation.
    computation_lines = {}
    for index, computation in enumerate(declaration.computations):
        made = counted[computation.call].get("O0")
        if made:
            computation_lines[computation.call] = {
                "routine": computation.routine,
                "rows": counts.computation_line_rows(
                    computation.routine, made,
                    found.get(f"{name}/computation/{index}/executions"), lines),
                "totals": counts.line_totals(computation.routine, made)}
    compared = counts.comparison_rows(declaration.comparisons, computations)
    for c in compared:
        sides = [computation_lines.get(call) for call in (c["call"], c["against_call"])]
        if not all(sides):
            continue
        c["lines"] = alignment.align(sides[0]["rows"], sides[1]["rows"])
        c["line_totals"] = [side["totals"] for side in sides]
        c["difference_rows"] = alignment.difference(c["lines"])
        c["difference"] = sentences.difference_words(c)
    profiled = found.get(f"{name}/counting/profiled")
    uncounted = found.get(f"{name}/counting/uncounted")
    counting = None
    if profiled and uncounted:
        calls = sum(r["calls"] for r in gprof_calls.values())
        counting = counts.counting_row(profiled, uncounted, own, calls)
    return {"routines": rows, "lines": lines, "unattributed": unattributed,
            "line_sums": {routine: {"lines": a, "self": b} for routine, (a, b) in
                          counts.lines_match_self(rows, lines, unattributed).items()},
            "computations": computations, "comparisons": compared, "counting": counting,
            "computation_lines": computation_lines,
            "differences": [f"{program['name']}: {d}" for d in differences]}


def sweep_rows(found, program, declaration, growth_summary, computations, key=None, own=None):
    """The program's sweeps' rows, with their stacks; and {family: (seconds
    per instruction, whence) or None}. own: the versions these counts are
    of, which the growth job's times must be of too."""
    name = key or program["name"]
    rows, per_instruction_of = [], {}
    taken = (found.get(f"{name}/stack") or {}).get("sweeps", {})
    for sweep in declaration.sweeps:
        points = found.get(f"{name}/sweep/{sweep.family}")
        if points is None:
            continue
        per_instruction = counts.sweep_time_per_instruction(
            sweep, points, growth_summary, computations, own)
        per_instruction_of[sweep.family] = per_instruction
        row = counts.sweep_row(sweep, points, per_instruction)
        if sweep.family in taken:
            row["stack"] = counts.sweep_stack(taken[sweep.family])
        rows.append(row)
    return rows, per_instruction_of
