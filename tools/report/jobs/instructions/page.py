"""The page's section of the instructions job: each computation's
instructions beside its time, the comparisons by both, each program's
routines and its source line by line, shaded by the instructions each line
executed, the sweeps' exact fits and predictions, and what each costs in
memory; figures and phrases for its template (instructions.html.j2)."""

from report.jobs.instructions import words
from report.jobs.instructions.words import count_model, o2_words, stack_sweeps
from report.jobs.shared import counts
from report.jobs.shared.lines_page import lines_table
from report.jobs.shared.viewers import instructions_commands
from report.jobs.shared.sentences import (_and, difference_words, instructions_against_time,
                                          instructions_times, not_alike_counts, size_in_bytes,
                                          unconfirmed_times, verdict)
from report.page import heat, templates
from report.page.numbers import (count, duration, growth_class, instructions_count,
    long_duration, per_instruction, percent, predicted_count)


def _ns(value):
    return f"{value:.3g} ns" if value else "–"


def side_by_side_view(c):
    """The two routines' lines side by side, the same statement on one row,
    with the words on which rows make the difference, and what the lines'
    totals leave out."""
    if not c.lines:
        return ""
    totals = [sum(getattr(r, s).instructions for r in c.lines if getattr(r, s))
              for s in ("left", "right")]
    return lines_table(c.lines, c.difference_rows,
                       f"{c.routine} and {c.against} line by line",
                       c.routine, c.against,
                       difference_words(c.routine, c.against, c.lines, c.difference_rows),
                       words.lines_total_words(c), [count(t) for t in totals])


def source_lines(name, summary):
    """The program's source, line by line, each line with how often it ran
    and the instructions it executed, shaded by its share of them."""
    by_line = {}
    for row in summary.lines.get(name, []):
        entry = by_line.setdefault(row.line, {"source": row.source, "executions":
                                                 row.executions, "instructions": 0,
                                                 "routines": []})
        if row.instructions:
            entry["instructions"] += row.instructions
        if row.routine:
            entry["routines"].append(row.routine)
    total = sum(entry["instructions"] for entry in by_line.values())
    shown = []
    for number in sorted(by_line):
        entry = by_line[number]
        share = entry["instructions"] / total if total else 0.0
        shown.append({"number": number, "source": entry["source"],
                      "colour": heat.colour(share) if entry["instructions"] else None,
                      "text_colour": heat.text_colour(share),
                      "ran": count(entry["executions"]) if entry["executions"] is not None else "",
                      "spent": (instructions_count(entry["instructions"])
                                if entry["instructions"] else ""),
                      "routines": ", ".join(entry["routines"])})
    return shown


def sweep_view(s):
    sizes = [p.n for p in s.points]
    view = {"routine": s.routine, "input": s.input,
            "sizes": f"{count(sizes[0])} to {count(sizes[-1])} ({len(sizes)})",
            "expected": growth_class(s.expected), "fitted": None, "why": (s.why or "")}
    if not s.class_:
        return view
    said_verdict = words.count_verdict(s)
    p = s.prediction
    checked = (f"Checked beyond the fit: n = {count(p.n)} predicted "
               f"{predicted_count(p.instructions)}, counted "
               f"{instructions_count(p.checked_instructions)} ({100 * p.error:+.2f} %)."
               if p else (s.prediction_why or "") + ".")
    for said in (words.sweep_alike_words(s), words.sweep_simulated_words(s)):
        if said:
            checked += f" {said[0].upper()}{said[1:]}."
    named = s.named
    view.update(fitted=growth_class(s.class_), verdict=said_verdict,
                differs=not said_verdict.startswith("agrees"),
                model=count_model(s.fit, s.class_), error=percent(s.fit.rms),
                checked=checked, beyond=words.beyond_stack_text(named) if named else None,
                named=(f"n = {count(named.n)}: {predicted_count(named.instructions)} "
                       "instructions" if named else None),
                named_time=(long_duration(named.seconds) if named and
                            named.seconds is not None else None),
                per_instruction=(per_instruction(named.ns_per_instruction * 1e-9)
                                 if named and named.seconds is not None else None),
                time_from=named.time_from if named else None)
    return view


def section(summary, hint, state=None, viewers=None):
    if not summary:
        return templates.render("instructions.html.j2", counted=None, hint=hint, state=state)
    computations = [{"program": c.program, "call": c.call, "calls": count(c.calls),
                     "instructions": instructions_count(c.instructions),
                     "ns": _ns(c.ns_per_instruction),
                     "instructions_O2": instructions_count(c.instructions_O2),
                     "ns_O2": _ns(c.ns_per_instruction_O2),
                     "branch_misses": count(c.simulated.branch_misses) if c.simulated else "–",
                     "data_misses": count(c.simulated.l1_data_misses) if c.simulated else "–",
                     "words": "; ".join(w for w in (
                         not_alike_counts(c.call, c.made_twice) if c.calls_alike is False
                         else o2_words(c), words.levels_simulated(c)) if w) or None}
                    for c in summary.computations]
    comparisons = []
    for c in summary.comparisons:
        timed = c.time_ratio
        comparisons.append({
            "call": c.call, "against_call": c.against_call,
            "instructions": instructions_times(c.instruction_ratio),
            "time": (verdict(c.time_ratio, c.time_ratio_low, c.time_ratio_high)
                     if timed else None),
            "unconfirmed": unconfirmed_times(c), "no_time": words.no_time_words(c),
            "so": (instructions_against_time(c.instruction_ratio, c.time_ratio,
                                             c.time_ratio_low, c.time_ratio_high,
                                             subject=c.routine) if timed and not c.calls_differ
                   else f"the calls of {_and(c.calls_differ)} are not alike: its time is set "
                        "against no count" if timed else None),
            "lines": side_by_side_view(c), "simulated": words.comparison_simulated(c)})
    programs = []
    for name in summary.routines:
        counting = (summary.counting or {}).get(name)
        programs.append({
            "name": name,
            "routines": [{"name": r.name, "seen": r.seen, "calls": count(r.calls),
                          "gprof_calls": count(r.gprof_calls),
                          "self": instructions_count(r.self_instructions),
                          "inclusive": instructions_count(r.inclusive_instructions)}
                         for r in summary.routines[name]],
            "counting": ({"instructions": instructions_count(counting.counting_instructions),
                          "calls": count(counting.counted_calls),
                          "each": f"{counting.per_call:,.1f}",
                          "seconds": (duration(counting.seconds_per_call)
                                      if counting.seconds_per_call else None)}
                         if counting and counting.per_call is not None else None),
            "source": source_lines(name, summary),
            "ran_from": ("how often it ran (gcov's line counts of the coverage build)"
                         if summary.line_counts_from == "gcov" else
                         "how often it ran: not counted without a coverage build (g++ and gcov)"),
            "unattributed": [{"routine": item.routine,
                              "instructions": instructions_count(item.instructions),
                              "why": item.why}
                             for item in (summary.unattributed or {}).get(name, [])]})
    memory = [{"call": c.call, "depth": count(c.depth),
               "stack": size_in_bytes(c.stack_bytes),
               "stack_O2": size_in_bytes(c.stack_bytes_O2),
               "instructions": instructions_count(c.instructions)}
              for c in summary.computations
              if c.depth is not None or c.stack_bytes is not None]
    return templates.render(
        "instructions.html.j2", counted=summary, hint=hint, state=state,
        simulation=words.simulation_words(summary.simulation),
        problems=(summary.differences or []) + (summary.failures or []),
        computations=computations, comparisons=comparisons, programs=programs,
        sweeps=[sweep_view(s) for s in summary.sweeps], memory=memory,
        stacks=[text[0].upper() + text[1:] for text in stack_sweeps(summary)],
        viewers=viewers or [])


# The page's part (jobs.publish).

def sections(shown):
    summary = shown.summary
    if summary:
        # The times are the other jobs' latest, of the same version of
        # each program.
        counts.join_times(summary, shown.summaries.get("profile"),
                          shown.summaries.get("optimised"))
    viewers = (instructions_commands(shown.folder, list(summary.routines))
               if summary and shown.folder else [])
    return [section(summary, shown.command, shown.state_view, viewers)]


def nav(shown):
    return [("instructions", "instructions")]
