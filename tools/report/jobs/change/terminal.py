"""The change job on the terminal: the baseline and what became of each
program, each changed program's routines and lines that changed, a table
of its computations before and after, and last the sentences that say what
the change did."""

from report.jobs.change import words
from report.jobs.shared import sentences
from report.page.numbers import count, duration, growth_class, instructions_count
from report.page.table import table


def baseline_line(summary):
    b = summary.baseline
    if b.kind == "folder":
        return f"Against the folder {b.folder}"
    return f"Against {b.name} ({(b.commit or '')[:7]})"


def programs_line(summary):
    return "Programs: " + ", ".join(f"{name} {p.state}"
                                    for name, p in summary.programs.items())


def routines_lines(name, program):
    lines = [f"{name}: routines whose source changed: "
             + (", ".join(program.changed_routines or []) or "none")
             + "".join(f"; {word} {', '.join(names)}"
                       for names, word in ((program.added_routines, "added"),
                                           (program.removed_routines, "removed")) if names)]
    cells = []
    for r in program.routines or []:
        if r.state == "same":
            continue
        cells.append([r.name, r.state, f"{count(r.calls_before)} → {count(r.calls_after)}",
                      f"{instructions_count(r.self_instructions_before)} → "
                      f"{instructions_count(r.self_instructions_after)}"])
    if cells:
        lines += table(("routine", "", "calls", "own instructions"), cells, "<<>>")
    for routine, view in (program.lines or {}).items():
        said = words.view_difference(routine, view)
        if said:
            lines.append(f"  {routine} line by line, {words.lines_source(view)}: {said}")
    return lines


def computations_table(summary):
    cells = []
    for c in summary.computations:
        if c.state != "same":
            cells.append([c.program, c.call, c.state, "", "", "", ""])
            continue
        cells.append([c.program, c.call, instructions_count(c.instructions_before),
                      instructions_count(c.instructions_after),
                      duration(c.seconds_before) if c.seconds_before else "-",
                      duration(c.seconds_after) if c.seconds_after else "-",
                      sentences.verdict(c.time_ratio, c.time_ratio_low,
                                      c.time_ratio_high)
                      if c.time_ratio else "not timed"])
        if words.same_work_note(c):
            cells.append(f"    {c.call}: {words.same_work_note(c)}")
    return ["Each computation before and after (instructions at -O0, exact; times in turns on "
            "one core, confirmed on another)"] + table(
        ("program", "computation", "instructions before", "after", "time before", "after",
         "after the change"), cells, "<<>>>><")


def render(summary):
    sections = [baseline_line(summary) + ". " + programs_line(summary)]
    outside = words.outside_words(summary)
    if outside:
        sections.append("Not compared: " + outside + ".")
    if summary.nothing:
        nothing = words.nothing_words(summary)
        sections.append(nothing[0].upper() + nothing[1:] + ".")
        return "\n\n".join(sections)
    for name, program in summary.programs.items():
        if program.state == "changed":
            sections.append("\n".join(routines_lines(name, program)))
    sections.append("\n".join(computations_table(summary)))
    classes = [s for s in summary.sweeps if s.state == "same"]
    if classes:
        sections.append("\n".join(["The sweeps' classes of counts"] + [
            f"  {s.program}: {s.routine} ({s.input}): "
            + (f"{growth_class(s.class_before)} → {growth_class(s.class_after)}"
               if s.class_changed else f"{growth_class(s.class_after)}, as before")
            for s in classes]))
    again = sentences.measured_again(summary)
    if again:
        sections.append("\n".join(["Measured again"] + [f"  {line}" for line in again]))
    sections.append("\n".join(["What the change did"] + [f"  {line}"
                                                        for line in
                                                        words.change_headlines(summary)]))
    return "\n\n".join(sections)
