"""The lesson: one row per comparison with every figure the jobs have for
it, from their summaries: the time ratio with its interval (main job),
the instruction ratio (instructions job), the calls against the calls,
each side's growth class (the instructions job's exact counts where it
counted the sweep, else the growth job's times) and what -O2 does to each
side (optimised job). A figure whose job has not run is None, its row
naming the job. Nothing here formats."""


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


def rows(profile=None, growth=None, optimised=None, counted=None):
    """The lesson's rows, in the order the programs declare their
    comparisons."""
    timed = {(c["program"], c["call"], c["against_call"]): c
             for c in (profile or {}).get("comparisons", [])}
    instructions = {(c["program"], c["call"], c["against_call"]): c
                    for c in (counted or {}).get("comparisons", [])}
    keys = list(timed) + [k for k in instructions if k not in timed]
    found = []
    for key in keys:
        program, call, against = key
        time, count = timed.get(key, {}), instructions.get(key, {})
        routine = time.get("routine") or count.get("routine")
        other = time.get("against") or count.get("against")
        found.append({
            "program": program, "call": call, "against_call": against,
            "routine": routine, "against": other,
            "time_ratio": time.get("time_ratio"), "time_ratio_low": time.get("time_ratio_low"),
            "time_ratio_high": time.get("time_ratio_high"),
            "time_ratio_rounds": time.get("time_ratio_rounds"),
            "confirmed": time.get("confirmed"),
            "instruction_ratio": count.get("instruction_ratio") or time.get("instruction_ratio"),
            "calls": time.get("calls", count.get("calls")),
            "against_calls": time.get("against_calls", count.get("against_calls")),
            "helper_calls": time.get("helper_calls"),
            "against_helper_calls": time.get("against_helper_calls"),
            "classes": _classes(routine, program, growth, counted) if growth or counted else None,
            "against_classes": (_classes(other, program, growth, counted)
                                if growth or counted else None),
            "o2": _at_o2(call, program, optimised) if optimised else None,
            "against_o2": _at_o2(against, program, optimised) if optimised else None,
            "has": {"profile": bool(time), "instructions": bool(count),
                    "growth": bool(growth) or bool(counted), "optimised": bool(optimised)},
        })
    return found
