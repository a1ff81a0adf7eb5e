"""The instructions job on the terminal: each computation's instructions at
-O0 and -O2 with its time per instruction, the comparisons' two ratios,
each program's routines and the lines that cost the most, the counting's
instructions per call, and the sweeps' fits and predictions."""

from report.jobs.instructions.words import (beyond_stack_text, count_model, count_verdict,
    comparison_simulated, levels_simulated, lines_total_words, memory_line, no_time_words, o2_words, simulation_words,
    stack_sweeps, sweep_alike_words, sweep_simulated_words)
from report.jobs.shared.sentences import (_and, difference_words, folded_rows,
                                          instructions_against_time, instructions_times,
                                          not_alike_counts, unconfirmed_times, verdict)
from report.page.numbers import (count, duration, growth_class, instructions_count,
    long_duration, per_instruction, percent, predicted_count)
from report.page.table import table


HOTTEST_LINES = 3


def computations_table(summary):
    rows = ["Instructions of each computation, made once (cachegrind; -O0 as the programs are "
            "built, -O2 as a release build)",
            ]
    cells = []
    for c in summary.computations:
        simulated = c.simulated
        cells.append([c.program, c.call, count(c.calls),
                      instructions_count(c.instructions), _ns(c.ns_per_instruction),
                      count(simulated.branch_misses) if simulated else "-",
                      count(simulated.l1_data_misses) if simulated else "-",
                      instructions_count(c.instructions_O2),
                      _ns(c.ns_per_instruction_O2)])
        if c.agrees_with_twin is False:
            # main makes its calls of the routine on inputs of its own: the
            # declared call is not one of them.
            cells.append(f"    in a run of the program, main's calls of {c.routine} execute "
                         f"{instructions_count(c.twin_instructions)} each: it makes them "
                         "on other inputs than this call's")
        if c.calls_alike is False:
            cells.append(f"    {not_alike_counts(c.call, c.made_twice)}")
        said = o2_words(c)
        if said:
            cells.append(f"    {said}")
        said = levels_simulated(c)
        if said:
            cells.append(f"    {said}")
    rows += table(("program", "computation", "calls", "instructions", "ns each",
                   "mispredicted", "D1 misses", "at -O2", "ns each"), cells, "<<>>>>>>>")
    said = simulation_words(summary.simulation)
    if said:
        rows.append(said)
    return "\n".join(rows)


def _ns(value):
    return f"{value:.3g}" if value else "-"


def comparison_line(c):
    text = (f"  {c.program}: {c.call} against {c.against_call}: "
            f"{instructions_times(c.instruction_ratio)}")
    if c.time_ratio:
        text += (f"; time: {verdict(c.time_ratio, c.time_ratio_low, c.time_ratio_high)}"
                 f"{unconfirmed_times(c)}")
        said = (instructions_against_time(c.instruction_ratio, c.time_ratio,
                                          c.time_ratio_low, c.time_ratio_high,
                                          subject=c.routine)
                if not c.calls_differ else
                f"the calls of {_and(c.calls_differ)} are not alike: its time is set against "
                "no count")
        if said:
            text += f"\n    {said}"
    else:
        text += f" ({no_time_words(c)})"
    said = difference_words(c.routine, c.against, c.lines, c.difference_rows)
    if said:
        text += f"\n    line by line: {said}"
    for folded in folded_rows(c):
        text += f"\n    {folded}"
    if left_out := lines_total_words(c):
        text += f"\n    {left_out}"
    if simulated := comparison_simulated(c):
        text += f"\n    {simulated}"
    return text


def routine_table(name, summary):
    rows = [f"{name}: its uncounted twin's run, counted by callgrind (the calls held against "
            "gprof's)",
            ]
    cells = []
    for r in summary.routines[name]:
        if not r.seen:
            cells.append([r.name, "never ran: no count", "", ""])
            continue
        cells.append([r.name, count(r.calls), instructions_count(r.self_instructions),
                      instructions_count(r.inclusive_instructions)])
    rows += table(("routine", "calls", "own instructions", "inclusive"), cells, "<>>>")
    counting = (summary.counting or {}).get(name)
    if counting and counting.per_call is not None:
        line = (f"  counting: {instructions_count(counting.counting_instructions)} "
                f"instructions for {count(counting.counted_calls)} counted calls, "
                f"{counting.per_call:,.1f} each (profiled less uncounted)")
        if counting.seconds_per_call:
            line += f", {duration(counting.seconds_per_call)} each by the main job's clock"
        rows.append(line)
    hottest = sorted((row for row in summary.lines.get(name, []) if row.instructions),
                     key=lambda row: -row.instructions)[:HOTTEST_LINES]
    for row in hottest:
        ran = f"ran {count(row.executions)} times, " if row.executions is not None else ""
        rows.append(f"  line {row.line:>4} ({row.routine}): {ran}"
                    f"{instructions_count(row.instructions)} instructions: "
                    f"{row.source.strip()}")
    for item in (summary.unattributed or {}).get(name, []):
        rows.append(f"  {item.routine}: {instructions_count(item.instructions)} "
                    f"instructions on no line of the source ({item.why})")
    return "\n".join(rows)


def sweep_rows(s):
    """A sweep's row of cells (program, routine, input, sizes, its fit),
    and the line under it (the prediction and the size named)."""
    sizes = [p.n for p in s.points]
    head = [s.program, s.routine, s.input,
            f"{count(sizes[0])}..{count(sizes[-1])} ({len(sizes)})" if sizes else "-"]
    if not s.class_:
        return [head + [s.why or "not fitted"]]
    fitted = s.fit
    verdict_text = count_verdict(s)
    fitted_text = (f"{growth_class(s.class_)}, {verdict_text}; "
                   f"{count_model(fitted, s.class_)}, error {percent(fitted.rms)}")
    p = s.prediction
    if p:
        text = (f"      n = {count(p.n)} predicted {predicted_count(p.instructions)}, "
                f"counted {instructions_count(p.checked_instructions)} "
                f"({100 * p.error:+.2f} %)")
    else:
        text = f"      {s.prediction_why or ''}"
    alike = sweep_alike_words(s)
    if alike:
        text += f"; {alike}"
    simulated = sweep_simulated_words(s)
    if simulated:
        text += f"\n      {simulated}"
    named = s.named
    if named and beyond_stack_text(named):
        text += f"; {beyond_stack_text(named)}"
    elif named:
        text += f"; n = {count(named.n)}: {predicted_count(named.instructions)} instructions"
        if named.seconds is not None:
            text += (f", about {long_duration(named.seconds)} at "
                     f"{per_instruction(named.ns_per_instruction * 1e-9)} each "
                     f"({named.time_from})")
        else:
            text += " (no time per instruction: run the growth job)"
    return [head + [fitted_text], text]


def render(summary):
    sections = [computations_table(summary)]
    if summary.comparisons:
        sections.append("\n".join(["Comparisons, by instructions and by time"]
                                  + [comparison_line(c) for c in summary.comparisons]))
    sections += [routine_table(name, summary) for name in summary.routines]
    if summary.sweeps:
        sections.append("\n".join(
            ["How the instructions grow (callgrind at every size affordable to count; each "
             "class fitted as c × g(n) + d,\nthe best kept; the largest size predicted from "
             "the others, and the size the declaration names)"]
            + table(("program", "routine", "input", "sizes", ""),
                    [row for sweep in summary.sweeps for row in sweep_rows(sweep)], "<<<<<")))
    memory = memory_lines(summary)
    if memory:
        sections.append(memory)
    problems = (summary.differences or []) + (summary.failures or [])
    if problems:
        sections.append("\n".join(["ERRORS"] + [f"  {p}" for p in problems]))
    return "\n\n".join(sections)


def memory_lines(summary):
    """What each computation costs in memory: its depth and stack, each
    sweep's stack growth and where it runs out; "" without the figures."""
    lines = [line for line in (memory_line(c) for c in summary.computations) if line]
    lines += stack_sweeps(summary)
    if not lines:
        return ""
    return "\n".join(["What it costs in memory (the stack each call touched, measured at -O0 "
                      "and -O2; the depth, the most of the program's routines active at once)"]
                     + [f"  {line}" for line in lines])
