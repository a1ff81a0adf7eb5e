"""The page's section "What the change did": the baseline, what became of
each program, the sentences that say what the change did, each computation
before and after, each changed routine's lines side by side with their
counts, and the picture of the times and instructions; figures and phrases
for its template (change.html.j2)."""

from report.jobs.change import words
from report.jobs.shared import lines_page, sentences
from report.page import templates
from report.page.sections import inline_svg
from report.page.numbers import count, duration, growth_class, instructions_count


def computation_view(c):
    if c.state != "same":
        return {"program": c.program, "call": c.call, "state": c.state}
    return {"program": c.program, "call": c.call, "state": None,
            "calls": f"{count(c.calls_before)} → {count(c.calls_after)}",
            "instructions": (f"{instructions_count(c.instructions_before)} → "
                             f"{instructions_count(c.instructions_after)}"),
            "time": (f"{duration(c.seconds_before) if c.seconds_before else '–'} → "
                     f"{duration(c.seconds_after) if c.seconds_after else '–'}"),
            "ratio": (sentences.verdict(c.time_ratio, c.time_ratio_low,
                                      c.time_ratio_high) if c.time_ratio else "–"),
            "check": ("UNCONFIRMED" if c.confirmed is False else
                      "confirmed" if c.confirmed else "–"),
            "note": words.same_work_note(c)}


def section(change, svg, hint, state=None):
    """The section; where the job has not run, what runs it."""
    if not change:
        return templates.render("change.html.j2", change=None, hint=hint, state=state, svg=None)
    b = change.baseline
    nothing = words.nothing_words(change) if change.nothing else None
    view = {
        "folder": b.folder if b.kind == "folder" else None, "name": b.name,
        "commit": (b.commit or "")[:7],
        "states": [{"name": name, "state": p.state} for name, p in change.programs.items()],
        "nothing": nothing[0].upper() + nothing[1:] if nothing else None,
        "outside": words.outside_words(change),
        "headlines": words.change_headlines(change),
        "computations": [computation_view(c) for c in (change.computations or [])],
        "classes": [{"routine": s.routine, "input": s.input, "changed": s.class_changed,
                     "said": (f"{growth_class(s.class_before)} → "
                              f"{growth_class(s.class_after)}" if s.class_changed else
                              f"{growth_class(s.class_after)}, as before")}
                    for s in (change.sweeps or []) if s.state == "same"],
        "programs": [{"name": name, "changed": (p.changed_routines or []),
                      "more": [(word, names) for names, word in ((p.added_routines, "added"),
                                                                 (p.removed_routines, "removed"))
                               if names],
                      "views": [lines_page.lines_table(
                          view.lines, view.difference_rows,
                          f"{routine} before and after, line by line, "
                          f"{words.lines_source(view)}", "before", "after",
                          words.view_difference(routine, view), opened=True)
                          for routine, view in (p.lines or {}).items()]}
                     for name, p in change.programs.items() if p.state == "changed"],
        "again": sentences.measured_again(change),
    }
    return templates.render("change.html.j2", change=view, hint=hint, state=state, svg=svg)


# The page's part (jobs.publish).

def sections(shown):
    svg = (inline_svg(shown.text("change.svg"), "change",
                      label="Each computation's time and instructions before and after the "
                            "change") if shown.summary else None)
    return [section(shown.summary, svg, shown.command, shown.state_view)]


def nav(shown):
    return [("change", "what the change did")]
