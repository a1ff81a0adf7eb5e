"""The lesson: one row per comparison with every figure the jobs have for
it, from their summaries: the time ratio with its interval (main job),
the instruction ratio (instructions job), the calls against the calls,
each side's growth class (the instructions job's exact counts where it
counted the sweep, else the growth job's times) and what -O2 does to each
side (optimised job). A figure whose job has not run is None, its row
naming the job. Nothing here formats."""

from report.core import versions


def _classes(routine, program, growth, counted):
    """[(input, class, exact)] of the routine's sweeps: fitted to exact
    instruction counts where the instructions job counted them, else to
    the growth job's times."""
    exact = [(s["input"], s["class"], True) for s in (counted or {}).get("sweeps", [])
             if s["program"] == program and s["routine"] == routine and s.get("class")]
    if exact:
        return exact
    return [(r["input"], r["fitted"], False) for r in (growth or {}).get("routines", [])
            if r["program"] == program and r["routine"] == routine and r.get("fitted")
            and r.get("fits", True)]


def _at_o2(call, program, optimised):
    for c in (optimised or {}).get("computations", []):
        if (c["program"], c["call"]) == (program, call):
            return {"speed": c["speed"], "speedup": c["speedup"], "change": c["change"],
                    "calls_O0": c["calls_O0"], "calls_O2": c["calls_O2"]}
    return None


def _first(*rows_and_key):
    """The figure of the first row that has it (the key is last)."""
    *rows, key = rows_and_key
    return next((row[key] for row in rows if row.get(key) is not None), None)


def rows(profile=None, growth=None, optimised=None, counted=None):
    """The lesson's rows, in the order the programs declare their
    comparisons. Each row joins the figures of one version of its program:
    that of the summary made last of those that hold it; a job whose
    figures are of another is left out of the row and named in "stale"."""
    jobs = {"profile": profile, "growth": growth, "optimised": optimised,
            "instructions": counted}
    timed = {(c["program"], c["call"], c["against_call"]): c
             for c in (profile or {}).get("comparisons", [])}
    instructions = {(c["program"], c["call"], c["against_call"]): c
                    for c in (counted or {}).get("comparisons", [])}
    keys = list(timed) + [k for k in instructions if k not in timed]
    found = []
    for key in keys:
        program, call, against = key
        current = versions.newest(jobs, program)
        held = {kind: document for kind, document in jobs.items()
                if document and versions.version(document, program) == current}
        stale = sorted(kind for kind, document in jobs.items()
                       if document and kind not in held and _holds(kind, document, program))
        time = timed.get(key, {}) if "profile" in held else {}
        count = instructions.get(key, {}) if "instructions" in held else {}
        growth_now, counted_now = held.get("growth"), held.get("instructions")
        optimised_now = held.get("optimised")
        routine = time.get("routine") or count.get("routine") or timed.get(key, {}).get(
            "routine") or instructions.get(key, {}).get("routine")
        other = time.get("against") or count.get("against") or timed.get(key, {}).get(
            "against") or instructions.get(key, {}).get("against")
        found.append({
            "program": program, "call": call, "against_call": against,
            "routine": routine, "against": other,
            "time_ratio": time.get("time_ratio"), "time_ratio_low": time.get("time_ratio_low"),
            "time_ratio_high": time.get("time_ratio_high"),
            "time_ratio_rounds": time.get("time_ratio_rounds"),
            "confirmed": time.get("confirmed"),
            "instruction_ratio": count.get("instruction_ratio") or time.get("instruction_ratio"),
            "calls": _first(time, count, "calls"),
            "against_calls": _first(time, count, "against_calls"),
            "helper_calls": _first(time, count, "helper_calls"),
            "against_helper_calls": _first(time, count, "against_helper_calls"),
            "classes": (_classes(routine, program, growth_now, counted_now)
                        if growth_now or counted_now else None),
            "against_classes": (_classes(other, program, growth_now, counted_now)
                                if growth_now or counted_now else None),
            "o2": _at_o2(call, program, optimised_now) if optimised_now else None,
            "against_o2": _at_o2(against, program, optimised_now) if optimised_now else None,
            "has": {"profile": bool(time), "instructions": bool(count),
                    "growth": bool(growth_now) or bool(counted_now),
                    "optimised": bool(optimised_now)},
            # The jobs whose last figures of the program are of another
            # version of it.
            "stale": stale,
        })
    return found


def _holds(kind, document, program):
    """Whether a job's summary holds figures of the program."""
    rows = [*(document.get("routines" if kind == "growth" else "computations") or []),
            *(document.get("comparisons") or [])]
    return any(r.get("program") == program for r in rows) or program in (
        document.get("programs") or {})
