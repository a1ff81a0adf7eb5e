"""The report on the terminal: per program its routines, where each
profiled run's CPU time went, the measured time of every compared
computation, and the comparisons with their real ratios."""

from report.jobs.profile import words
from report.jobs.profile.words import (agreement, below_resolution, counting_estimate,
    cycle_text, share_text, survey_text, twin_work_cut)
from report.jobs.shared.sentences import (calls_against, comparison_verdict, confirmation,
                                          instructions_times, measured_again, not_alike_time,
                                          unconfirmed_times)
from report.page.numbers import count, duration, percent, with_error
from report.page.table import table


LEGEND = ("  work: measured, the uncounted twin's samples in the program's routines;\n"
          "  counting: derived, the profiled run's CPU time less the twin's;\n"
          "  other: derived, the rest (start-up, output, samples outside the routines, and\n"
          "  what the two builds' different code layout changes)")


def routine_table(name, program):
    twin = program.uncounted
    rows = [f"{name}: CPU {program.cpu_seconds:.2f} s (wall {program.wall_seconds:.2f} s), "
            f"{program.sampled_seconds:.2f} s sampled; uncounted twin: CPU "
            f"{twin.cpu_seconds:.2f} s, {twin.sampled_seconds:.2f} s sampled",
            ]
    cells = []
    for r in program.routines:
        # The one figure of a routine's time per call, the page's too.
        per_call = (duration(r.cost_per_call_seconds) if r.cost_per_call_seconds
                    else "-")
        cells.append([r.name, count(r.calls),
                      with_error(r.self_seconds, r.self_seconds_error),
                      with_error(r.uncounted_self_seconds, r.uncounted_self_seconds_error),
                      per_call, share_text(r, program.resolution_seconds)])
    rows += table(("routine", "calls", "profiled self", "uncounted self", "per call",
                   "share of the cost"), cells, "<>>>><")
    rows += [f"  {cycle_text(c)}" for c in (program.cycles or [])]
    library = words.library_text(program)
    if library:
        rows.append(f"  {library[0].upper()}{library[1:]}")
    return "\n".join(rows)


def accounting_line(name, program):
    parts = program.accounting
    errors = program.accounting_error
    resolved = program.accounting_resolved

    def part(key, label):
        seconds = getattr(parts, f"{key}_seconds")
        if getattr(resolved, key):
            return f"{duration(seconds)} {label}"
        return f"{label} {below_resolution(getattr(errors, key + '_seconds'))}"

    calls = program.counted_calls
    if resolved.counting:
        counting = (f"{duration(parts.counting_seconds)} counting {count(calls)} calls "
                    f"({duration(program.counting_seconds_per_call)} each)")
    else:
        counting = f"counting of {count(calls)} calls below resolution"
        estimate = counting_estimate(parts.counting_seconds, calls)
        if estimate:
            counting += f" ({estimate})"
    line = (f"  {name}: {program.cpu_seconds:.2f} s CPU = {part('work', 'work')} + "
            f"{counting} + {part('other', 'other')}")
    if twin_work_cut(program):
        line += (f"\n    (the twin's work, {duration(program.uncounted_work_seconds)}, exceeds "
                 "what the profiled run took: the runs differ by more than the counting)")
    return line


def computations_table(summary):
    rows = ["Measured times (Google Benchmark on the routines without profiling; the faster "
            "of two measurements that agree, each the median of its rounds, cv = spread of "
            "their rounds)"]
    cells = []
    for c in summary.computations:
        time = duration(c.seconds) if c.seconds is not None else "not measured"
        spread = f"cv {percent(c.cv)}" if c.cv is not None else ""
        notes = "  ".join(note for note in (confirmation(c), agreement(c, summary)) if note)
        cells.append([c.program, c.call, time, spread, notes])
    rows += table(("program", "computation", "time", "spread", ""), cells, "<<><<")
    rows += [f"  {not_alike_time(c.call, c.made_twice)}" for c in summary.computations
             if c.made_twice]
    again = measured_again(summary)
    if again:
        rows.append("Measured again (every figure is confirmed by a second measurement on "
                    "another core):")
        rows += [f"  {line}" for line in again]
    else:
        rows.append("Every figure confirmed by a second measurement on another core.")
    return "\n".join(rows)


def comparison_line(c, summary=None):
    text = (f"  {c.program}: {c.call} {duration(c.seconds)} against "
            f"{c.against_call} {duration(c.against_seconds)}: "
            f"{comparison_verdict(c)}"
            f"{unconfirmed_times(c)}{words.not_alike_note(c, summary) if summary else ''}")
    if calls_against(c):
        text += f"; {calls_against(c)}"
    if c.instruction_ratio:
        text += f"; {instructions_times(c.instruction_ratio)}"
    return text


def render(summary, files_line):
    """The whole report as text."""
    programs = summary.programs
    sections = [survey_text(summary)] if survey_text(summary) else []
    sections += [routine_table(name, program) for name, program in programs.items()]
    sections.append("\n".join(
        ["Where each profiled run's CPU time went", LEGEND]
        + [accounting_line(name, program) for name, program in programs.items()]))
    if summary.benchmark_notice:
        sections.append("Note: " + summary.benchmark_notice)
    sections.append(computations_table(summary))
    sections.append("\n".join(["Comparisons"] + [comparison_line(c, summary)
                                                 for c in summary.comparisons]))
    sections.append(files_line)
    return "\n\n".join(sections)
