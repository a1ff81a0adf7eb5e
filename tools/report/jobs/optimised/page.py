"""The optimised job's section of the page."""

from report.jobs.optimised import words
from report.jobs.optimised.words import (class_change, levels_check, levels_confirmation,
    routine_change)
from report.jobs.shared.sentences import measured_again
from report.page import templates
from report.page.numbers import count, duration
from report.page.sections import inline_svg, state_view


def optimised_section(optimised, svg, hint, state=None, instructions=None):
    if not optimised:
        return templates.render("optimised.html.j2", optimised=None, hint=hint,
                                state=state_view(state))
    rows = [{"program": c.program, "call": c.call, "calls_O0": count(c.calls_O0),
             "calls_O2": count(c.calls_O2), "change": words.calls_change(c),
             "seconds_O0": duration(c.seconds_O0), "seconds_O2": duration(c.seconds_O2),
             "speed": words.speed_of(c), "folded": bool(c.folded),
             "unconfirmed": c.confirmed is False, "check": levels_check(c)}
            for c in optimised.computations]
    # Each time's measurements where two at speed do not confirm it, and
    # a level's two groups, then why units were measured again.
    details = [{"call": c.call, "said": said} for c in optimised.computations
               if (said := "; ".join(w for w in (
                   levels_confirmation(c), words.level_groups_words(c),
                   words.simulated_levels(c, optimised, instructions)) if w))]
    programs = [{"name": name, "differs": not p.stdout_same,
                 "routines": "; ".join(routine_change(r) for r in p.routines)}
                for name, p in optimised.programs.items()]
    classes = [{"program": s.program, "said": class_change(s)} for s in optimised.sweeps]
    return templates.render("optimised.html.j2", optimised=optimised, rows=rows,
                            details=details, again=measured_again(optimised),
                            programs=programs, classes=classes,
                            svg=inline_svg(svg, "optimised",
                                           label="Each computation's time at -O0 and at -O2"),
                            hint=hint,
                            state=state_view(state))


# The page's part (jobs.publish).

def sections(shown):
    svg = shown.text("optimised.svg") if shown.summary else None
    return [optimised_section(shown.summary, svg, shown.command, shown.state,
                              shown.summaries.get("instructions"))]


def nav(shown):
    return [("optimised", "optimised")]
