"""A program's profile in callgrind's file format, as valgrind's manual
lays it out, so that the field's viewers open it without a complaint:
KCachegrind and QCachegrind (`kcachegrind FILE`), `callgrind_annotate
FILE` from any folder, and speedscope, which imports it. It holds the main
job's figures of the profiled run, routines named as every report names
them (names.key), in two events:

- "ms", the run's samples in whole milliseconds (a sample every 10 ms): a
  routine's own time, spread over the source lines its samples fell on as
  gprof's line-by-line profile shares them out (`gprof -l`), on the line
  where it is entered where that profile has none; and a call arc's time,
  what gprof's rule carries to the caller through it, its inclusive time;
- "calls", gprof's exact count of the entries: a routine's own cost is
  how often it was entered, on the line where it is entered; a call arc's
  cost, the entries that gprof's rule carries to the caller through it
  (the callee's own and those it carries from its callees, shared among
  its callers outside its cycle as their calls are, as the time is), so
  that a routine's inclusive calls are the entries made while it ran
  (shared out, where it is called from several places); its "calls=" line
  holds the arc's exact calls. A run too short to take a sample still
  shows its whole call graph, with weights, in this event.

A call arc is written from the line where its caller is entered: glibc's
profiler records where a call is made only to within 16 bytes of code,
which often names the line before the call's.

The viewers open a profile on its first event: "ms" where the run took
samples, "calls" where it took none, so that every viewer opens on a view
with costs. Every file is named by its absolute path, so that the source
views find it wherever the viewer runs. The header is in the order
callgrind_annotate reads it: everything it reads, each event's
description among them, before the "events:" line."""

from types import SimpleNamespace

from report.jobs.profile.account import propagated_seconds
from report.jobs.profile.figures import Program


EVENTS = ("ms", "calls")

# Each event's long name (the "event:" line, which KCachegrind shows) and
# what it means (a "desc:" line, which both viewers print).
MEANINGS = {
    "ms": ("sampled time (ms)",
           "the profiling timer's samples of the run, in milliseconds: a routine's own on the "
           "lines they fell on, a call arc's the time gprof's rule carries to its caller"),
    "calls": ("calls (gprof, exact)",
              "gprof's exact count of the entries: a routine's own cost is its entries, on "
              "the line where it is entered, a call arc's the entries gprof's rule carries to "
              "its caller, as it carries the time (the arc's calls= line: its exact calls)"),
}


def _ms(seconds):
    return int(round((seconds or 0.0) * 1000))


def shares(total, weights, unit=1):
    """total split in whole units as the weights ({key: weight > 0}) share
    it, largest remainders first, so that the parts add up to total
    exactly; {} where there are no weights. A total that is not a whole
    number of units is split in ones."""
    weights = {k: w for k, w in weights.items() if w > 0}
    if not weights or not total:
        return {}
    if total % unit:
        unit = 1
    units, whole = total // unit, sum(weights.values())
    exact = {k: units * w / whole for k, w in weights.items()}
    parts = {k: int(v) for k, v in exact.items()}
    left = units - sum(parts.values())
    for k in sorted(exact, key=lambda k: (parts[k] - exact[k], str(k)))[:left]:
        parts[k] += 1
    return {k: n * unit for k, n in parts.items() if n}


class _Names:
    """Callgrind's name compression: "(id) name" where a name is first
    written, "(id)" after."""

    def __init__(self):
        self.ids = {}

    def __call__(self, name):
        if name in self.ids:
            return f"({self.ids[name]})"
        self.ids[name] = len(self.ids) + 1
        return f"({self.ids[name]}) {name}"


def render(program_name, program: Program, command, lines=None, source=None):
    """The file's text for one program of the main job's summary. command:
    the profiled binary; lines: gprof_text.Lines of the run, where the
    profile by line was read; source: the program's source file, the
    routines' file where that profile has no line of them."""
    routines = program.routines
    lines = lines or _NoLines()
    fallback = source or f"{program_name}/main.cpp"
    entered = {r.name: lines.entries.get(r.name, (fallback, 0)) for r in routines}
    unit = max(_ms(program.resolution_seconds), 1)
    own, total_ms = {}, 0
    for r in routines:
        ms = _ms(r.self_seconds)
        total_ms += ms
        sampled = {(file, line): weight for (name, file, line), weight in lines.samples.items()
                   if name == r.name}
        spread = shares(ms, sampled, unit) or ({entered[r.name]: ms} if ms else {})
        placed = {place: [ms_here, 0] for place, ms_here in spread.items()}
        placed.setdefault(entered[r.name], [0, 0])[1] = r.calls
        own[r.name] = placed

    header = ["# callgrind format", "version: 1",
              "creator: profile_report.py, the main job: gprof's exact calls and the "
              "profiling timer's samples of one run",
              f"cmd: {command}"]
    events = EVENTS if total_ms else EVENTS[::-1]
    order = [EVENTS.index(event) for event in events]

    def costs(*values):
        return " ".join(str(values[k]) for k in order)
    header += [f"desc: Event {event}: {MEANINGS[event][1]}" for event in events]
    header += ["positions: line"]
    header += [f"event: {event} : {MEANINGS[event][0]}" for event in events]
    header += [f"events: {' '.join(events)}",
               f"summary: {costs(total_ms, sum(r.calls for r in routines))}", ""]
    # The entries each arc carries: gprof's rule, as for the time, on
    # the entries.
    carried_calls = propagated_seconds({
        r.name: SimpleNamespace(self_seconds=r.calls, callers=r.callers or {})
        for r in routines})
    files, functions = _Names(), _Names()
    body = [f"ob={command}"]
    for r in routines:
        home, entry = entered[r.name]
        body += [f"fl={files(home)}", f"fn={functions(r.name)}"]
        # Its lines, its own file's first: a cost line belongs to the file
        # named last.
        current = home
        for file, line in sorted(own[r.name], key=lambda p: (p[0] != home, p)):
            if file != current:
                body.append(f"{'fe' if file == home else 'fi'}={files(file)}")
                current = file
            ms, calls = own[r.name][(file, line)]
            body.append(f"{line} {costs(ms, calls)}")
        if current != home:
            body.append(f"fe={files(home)}")
        # The calls it makes, from the line where it is entered: glibc's
        # profiler records where a call is made only to within 16 bytes of
        # code, too coarse for its line.
        for callee in routines:
            calls = (callee.callers or {}).get(r.name)
            if not calls:
                continue
            target_file, target_line = entered[callee.name]
            if target_file != home:
                body.append(f"cfi={files(target_file)}")
            carried = _ms((callee.caller_seconds or {}).get(r.name, 0.0))
            entries = round(carried_calls[callee.name].get(r.name, 0.0))
            body += [f"cfn={functions(callee.name)}", f"calls={calls} {target_line}",
                     f"{entry} {costs(carried, entries)}"]
        body.append("")
    return "\n".join(header + body) + "\n"


class _NoLines:
    samples, entries = {}, {}
