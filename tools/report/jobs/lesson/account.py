"""The lesson: one row per comparison with every figure the jobs have for
it, from their summaries: the time ratio with its interval (main job),
the instruction ratio (instructions job), the calls against the calls,
each side's growth class (the instructions job's exact counts where it
counted the sweep, else the growth job's times) and what -O2 does to each
side (optimised job). A figure whose job has not run is None, its row
naming the job. Nothing here formats."""

from report.core import versions
from report.jobs.lesson.figures import AtO2, Class, Has, LessonRow


def _classes(routine, program, growth, counted):
    """The routine's classes, one per sweep: fitted to exact instruction
    counts where the instructions job counted them, else to the growth
    job's times where the fit holds at every size."""
    exact = [Class(s.input, s.class_, True) for s in (counted.sweeps if counted else [])
             if s.program == program and s.routine == routine and s.class_]
    if exact:
        return exact
    return [Class(r.input, r.fitted, False) for r in (growth.routines if growth else [])
            if r.program == program and r.routine == routine and r.fitted and r.fits]


def _at_o2(call, program, optimised):
    for c in optimised.computations:
        if (c.program, c.call) == (program, call):
            return AtO2(c.seconds_O0, c.seconds_O2, c.speedup, c.speedup_low, c.speedup_high,
                        c.calls_O0, c.calls_O2)
    return None


def _first(rows, name):
    """The figure of the first row that has it."""
    return next((getattr(row, name) for row in rows
                 if row is not None and getattr(row, name) is not None), None)


def rows(profile=None, growth=None, optimised=None, counted=None):
    """The lesson's rows (LessonRow), in the order the programs declare
    their comparisons. Each row joins the figures of one version of its
    program: that of the summary made last of those that hold it; a job
    whose figures are of another is left out of the row and named in
    stale."""
    jobs = {"profile": profile, "growth": growth, "optimised": optimised,
            "instructions": counted}
    timed = {(c.program, c.call, c.against_call): c
             for c in (profile.comparisons if profile else [])}
    instructions = {(c.program, c.call, c.against_call): c
                    for c in (counted.comparisons if counted else [])}
    keys = list(timed) + [k for k in instructions if k not in timed]
    found = []
    for key in keys:
        program, call, against = key
        current = versions.newest(jobs, program)
        held = {kind: document for kind, document in jobs.items()
                if document and versions.version(document, program) == current}
        stale = sorted(kind for kind, document in jobs.items()
                       if document and kind not in held and _holds(kind, document, program))
        time = timed.get(key) if "profile" in held else None
        count = instructions.get(key) if "instructions" in held else None
        growth_now, counted_now = held.get("growth"), held.get("instructions")
        optimised_now = held.get("optimised")
        # The names are the declaration's, whichever version gave them.
        named = (time, count, timed.get(key), instructions.get(key))
        routine, other = _first(named, "routine"), _first(named, "against")
        sides = (time, count)
        classes_known = bool(growth_now or counted_now)
        found.append(LessonRow(
            program=program, call=call, against_call=against, routine=routine, against=other,
            time_ratio=time.time_ratio if time else None,
            time_ratio_low=time.time_ratio_low if time else None,
            time_ratio_high=time.time_ratio_high if time else None,
            time_ratio_rounds=time.time_ratio_rounds if time else None,
            confirmed=time.confirmed if time else None,
            instruction_ratio=_first((count, time), "instruction_ratio"),
            calls=_first(sides, "calls"), against_calls=_first(sides, "against_calls"),
            helper_calls=_first(sides, "helper_calls"),
            against_helper_calls=_first(sides, "against_helper_calls"),
            classes=(_classes(routine, program, growth_now, counted_now)
                     if classes_known else None),
            against_classes=(_classes(other, program, growth_now, counted_now)
                             if classes_known else None),
            o2=_at_o2(call, program, optimised_now) if optimised_now else None,
            against_o2=_at_o2(against, program, optimised_now) if optimised_now else None,
            has=Has(profile=time is not None, instructions=count is not None,
                    growth=classes_known, optimised=bool(optimised_now)),
            calls_differ=list(count.calls_differ) if count else [],
            simulated=count.simulated if count else None,
            against_simulated=count.against_simulated if count else None,
            stale=stale))
    return found


def _holds(kind, document, program):
    """Whether a job's summary holds figures of the program."""
    rows = [*(document.routines if kind == "growth" else document.computations),
            *(getattr(document, "comparisons", None) or [])]
    return any(r.program == program for r in rows) or program in (
        getattr(document, "programs", None) or {})
