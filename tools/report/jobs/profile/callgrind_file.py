"""A program's profile in callgrind's file format, as valgrind's manual
lays it out, so that the field's viewers open it: KCachegrind
and QCachegrind (`kcachegrind FILE`), `callgrind_annotate FILE`, and
speedscope, which imports it. It holds the main job's figures of the
profiled run: each routine's sampled self time, each call arc with gprof's
exact calls, and the time gprof propagates to the caller through that arc,
its inclusive time. The one event is "ms", the sampled time in whole
milliseconds (the samples come every 10 ms), so that a viewer shows
milliseconds."""


EVENT = "ms"


def _ms(seconds):
    return int(round((seconds or 0.0) * 1000))


def render(program_name, program, command):
    """The file's text for one program of the main job's summary."""
    routines = program.routines
    ids = {r.name: k for k, r in enumerate(routines, 1)}
    source = f"{program_name}/main.cpp"
    lines = ["# callgrind format", "version: 1", "creator: the main job (gprof's calls, sampled "
             "times)", f"cmd: {command}", "positions: line", f"events: {EVENT}",
             f"event: {EVENT} : sampled time (milliseconds)",
             f"summary: {sum(_ms(r.self_seconds) for r in routines)}", "",
             f"fl=(1) {source}"]
    named = set()

    def name(routine):
        if routine in named:
            return f"({ids[routine]})"
        named.add(routine)
        return f"({ids[routine]}) {routine}"
    for r in routines:
        lines += [f"fn={name(r.name)}", f"0 {_ms(r.self_seconds)}"]
        # The calls this routine makes: each callee's arc from it.
        for callee in routines:
            calls = (callee.callers or {}).get(r.name)
            if not calls:
                continue
            inclusive = (callee.caller_seconds or {}).get(r.name, 0.0)
            lines += [f"cfn={name(callee.name)}", f"calls={calls} 0", f"0 {_ms(inclusive)}"]
        lines.append("")
    return "\n".join(lines) + "\n"
