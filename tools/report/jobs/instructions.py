"""The instructions job: counts with valgrind what each formulation executes,
the same on every run and on any core, whatever else the machine does.

usage: instructions_report.py --config programs.json --out DIR --gprof GPROF --nm NM
                              [--gcov GCOV] [--page FILE --results KIND=DIR ...]
                              [--only PROGRAM ...]

For each program, on the uncounted builds (no -pg: the profiler's counting
is no part of a formulation's cost):
- its uncounted twin run under callgrind: each routine's own and inclusive
  instructions and calls (held against gprof's count of the profiled
  program's run) and each source line's instructions; its coverage build's
  run gives how often each line ran (gcov);
- each declared computation made once by the driver at -O0 and at -O2,
  under cachegrind, less a run that only builds its input;
- each sweep at the sizes affordable to count, under callgrind, one profile
  part per size; each class fitted to the counts, the largest size
  predicted from the others and checked, and the size the declaration
  names predicted;
- the profiled program and its twin under cachegrind: the instructions of
  the counting per counted call.
DIR receives summary.json and, per program, DIR/<program>/ the profiles and
valgrind's logs; the page is written from every job's results.
"""

import math
import resource
import shutil
from pathlib import Path

from ..measure import cores, runs, valgrind
from ..measure import stack as stack_measure
from ..read import declarations, frames, gcov, profiles, symbols
from ..account import instructions, side_by_side, stack
from . import skeleton as job
from .. import page, processes
from ..measure.runs import say
from ..export import instructions_terminal, phrases, viewers

LEVELS = ("O0", "O2")


def fresh(folder):
    """An empty folder."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def twin_under_callgrind(tool, program, declaration, folder):
    """The twin's code, linked without the profiling runtime, under
    callgrind."""
    def work():
        out = fresh(folder / "uncounted")
        valgrind.run(tool, valgrind.callgrind_options(out / "callgrind.out"),
                     [program["instructions"]["uncounted"]], out / "callgrind.log", cwd=out,
                     stdin_text=declaration.stdin, what=f"{program['name']}'s uncounted twin")
        say(f"[{program['name']}] twin counted by callgrind on core {runs.current_core()}")
        return valgrind.read_file(out / "callgrind.out")
    return work


def under_cachegrind(tool, binary, declaration, out, what):
    def work():
        fresh(out)
        valgrind.run(tool, valgrind.cachegrind_options(out / "cachegrind.out"), [binary],
                     out / "cachegrind.log", cwd=out, stdin_text=declaration.stdin, what=what)
        return valgrind.read_file(out / "cachegrind.out")
    return work


def profiled_calls(gprof, binary, declaration, folder, routines):
    """gprof's count of the profiled program's own run."""
    def work():
        out = fresh(folder / "profiled")
        name = Path(binary).name
        run = runs.run_program(binary, out, declaration.stdin, what=f"{name} (profiled)")
        if run.status != 0:
            raise processes.ProgramFault(
                {name: processes.status_text(f"{name} (profiled)", run.status)})
        return profiles.calls(profiles.write_gprof_text(gprof, binary, out), routines)
    return work


def line_executions(gcov_program, program, declaration):
    def work():
        coverage = program["instructions"]["coverage"]
        counted = gcov.line_counts(gcov_program, coverage,
                                   program["instructions"]["coverage_objects"],
                                   stdin_text=declaration.stdin)
        source = str(Path(program["source"]).resolve())
        return {line: n for (file, line), n in counted.items()
                if str(Path(file).resolve()) == source}
    return work


def computation_count(tool, driver, index, out, what, routines, source):
    """Everything that one computation executes (instructions.computation_counts):
    the driver that builds its input and makes it, less the driver that
    only builds it, function by function and line by line."""
    def work():
        fresh(out)
        found = {}
        for kind, extra in (("full", ["--prepare-make"]), ("prepared", ["--prepare-only"])):
            profile = out / f"{kind}.cachegrind.out"
            valgrind.run(tool, valgrind.cachegrind_options(profile), [driver, index, *extra],
                         out / f"{kind}.log", cwd=out, what=what)
            found[kind] = valgrind.read_file(profile)
        return instructions.computation_counts(found["full"], found["prepared"], routines,
                                               source)
    return work


def computation_executions(gcov_program, program, index):
    """How often each line of the program's source ran in one computation:
    gcov's line counts of the coverage build of its driver that builds the
    input and makes it, less those of the one that only builds it."""
    def work():
        built = program["instructions"]
        source = str(Path(program["source"]).resolve())
        counted = {}
        for kind in ("--prepare-make", "--prepare-only"):
            lines = gcov.line_counts(gcov_program, built["driver_coverage"],
                                     built["driver_coverage_objects"], [str(index), kind])
            counted[kind] = {line: n for (file, line), n in lines.items()
                             if str(Path(file).resolve()) == source}
        full, prepared = counted["--prepare-make"], counted["--prepare-only"]
        # Every line gcov counts, 0 where the computation does not run it; a
        # line it has no count for (one that only opens a routine) is left
        # out, to be shown without one.
        return {line: full[line] - prepared.get(line, 0) for line in full}
    return work


def sweep_count(tool, driver, sweep, out):
    """The sweep's points at the sizes affordable to count: the two
    smallest first, then those that the expected class, fitted through
    them, puts within the budget."""
    def count(sizes, folder):
        fresh(folder)
        profile = folder / "callgrind.out"
        valgrind.run(tool, valgrind.each_call_options(profile),
                     [driver, "--sweep", sweep.family, *sizes], folder / "callgrind.log",
                     cwd=folder, what=f"{sweep.family} at {', '.join(map(str, sizes))}")
        found = [valgrind.read_file(part) for part in valgrind.parts(profile)]
        if len(found) != len(sizes):
            raise valgrind.RunFailed(f"{sweep.family}: {len(found)} profiles for "
                                     f"{len(sizes)} sizes", folder / "callgrind.log")
        points = []
        for n, part in zip(sizes, found):
            made = valgrind.made_instructions(part)
            calls = part.calls_into(*[f for f in part.functions
                                      if valgrind.routine_name(f) == sweep.routine])
            point = {"n": n, "instructions": made}
            if sweep.counted:
                point["calls"] = calls
            points.append(point)
        return points

    def work():
        sizes = sorted(sweep.sizes)
        first = count(sizes[:2], out / "first")
        chosen = instructions.affordable_sizes(sizes, [p["instructions"] for p in first],
                                               sweep.expected)
        rest = [n for n in chosen if n not in sizes[:2]]
        return first + (count(rest, out / "rest") if rest else [])
    return work


def stack_limit():
    """The soft stack limit that this job's processes, and the programs run
    from the same shell, get (ulimit -s), in bytes; None where unlimited."""
    soft, _ = resource.getrlimit(resource.RLIMIT_STACK)
    return None if soft == resource.RLIM_INFINITY else soft


def check_stack_limits(summary, config, failures, per_instruction_of):
    """Checks each predicted stack limit whose size is affordable to run:
    it must hold at 0.9 n and run out at 1.1 n. One that is not affordable
    gets the instructions and the time it would take (per_instruction_of:
    family -> (seconds per instruction, whence) or None)."""
    drivers = {p["name"]: p["instructions"]["driver_O0"] for p in config["programs"]}
    sweeps = {s["family"]: s for s in summary["sweeps"]}
    for limit in summary["stack_limits"]:
        sweep = sweeps[limit["family"]]
        limit["checked"] = stack.affordable(sweep, limit["predicted_n"])
        if not limit["checked"]:
            # In powers of ten: an exponential count there overflows a float.
            exponent = stack.log10_instructions_at(sweep, limit["predicted_n"])
            per_instruction = per_instruction_of.get(limit["family"])
            limit["log10_instructions"] = exponent
            limit["log10_seconds"] = (exponent + math.log10(per_instruction[0])
                                      if per_instruction and exponent is not None else None)
            continue
        try:
            limit.update(stack_measure.check_limit(drivers[limit["program"]], limit["family"],
                                                   limit["predicted_n"], limit["limit_bytes"]))
        except processes.TimedOut as why:
            failures.append(f"{limit['family']}: {why}")
        other = limit.get("not_the_stack")
        say(f"[{limit['program']}] the stack of {limit['routine']} checked at "
            f"{limit['predicted_n']:,}: survived {limit.get('survived_n')}, failed "
            f"{limit.get('failed_n')} ({limit.get('signal')})"
            + (f"; at {other['n']:,} killed by {other['signal']} with "
               f"{other['stack_bytes']:,} bytes of stack too" if other else ""))


def add_counts(jobs, tool, options, program, declaration, folder, levels=LEVELS,
               counting=True, key=None):
    """Adds to jobs (valgrind.Runs) every count of one program: its twin
    under callgrind, gprof's calls of its profiled run, its lines'
    executions, each computation at each of the levels, its stacks, each
    sweep; and, with counting, the profiled run and its twin under
    cachegrind (the instructions of the counting). Each count is known in
    jobs as "<key>/..." (key: the program's name unless given)."""
    name = key or program["name"]
    folder.mkdir(parents=True, exist_ok=True)
    own = symbols.own_routines(options.nm, program["objects"])
    jobs.add(f"{name}/twin", 0, twin_under_callgrind(tool, program, declaration, folder))
    if counting:
        jobs.add(f"{name}/counting/profiled", 1, under_cachegrind(
            tool, program["binary"], declaration, folder / "counting" / "profiled",
            f"{name} (profiled)"))
        jobs.add(f"{name}/counting/uncounted", 3, under_cachegrind(
            tool, program["uncounted"], declaration, folder / "counting" / "uncounted",
            f"{name}'s uncounted twin"))
    jobs.add(f"{name}/gprof", 5, profiled_calls(options.gprof, program["binary"],
                                                declaration, folder, own))
    if options.gcov and program["instructions"].get("coverage"):
        jobs.add(f"{name}/lines", 5, line_executions(options.gcov, program, declaration))
    source = str(Path(program["source"]).resolve())
    covered = options.gcov and program["instructions"].get("driver_coverage")
    for index, computation in enumerate(declaration.computations):
        for level in levels:
            jobs.add(f"{name}/computation/{index}/{level}",
                     2 if computation.takes_long else 4,
                     computation_count(tool, program["instructions"][f"driver_{level}"],
                                       str(index), folder / "computations" / f"{index}-{level}",
                                       f"{computation.call} at -{level}", own, source))
        if covered:
            jobs.add(f"{name}/computation/{index}/executions", 5,
                     computation_executions(options.gcov, program, index))
    jobs.add(f"{name}/stack", 2, lambda: stack_measure.program_stack(program, declaration))
    for sweep in declaration.sweeps:
        jobs.add(f"{name}/sweep/{sweep.family}", 3, sweep_count(
            tool, program["instructions"]["driver_O0"], sweep,
            folder / "sweeps" / sweep.family.replace("/", "_")))
    return own


def program_counts(found, program, declaration, own, levels=LEVELS, key=None):
    """One program's part of the summary from what its counts found (under
    key, as add_counts put them): {"routines", "lines", "unattributed",
    "line_sums", "computations", "comparisons", "counting" (or None),
    "differences"}; None where its twin has no profile."""
    name = key or program["name"]
    twin = found.get(f"{name}/twin")
    if twin is None:
        return None
    gprof_calls = found.get(f"{name}/gprof") or {}
    rows, differences = instructions.routine_rows(twin, own, gprof_calls)
    for level, field in (("O0", "frame_bytes"), ("O2", "frame_bytes_O2")):
        sizes = frames.frame_sizes(program["instructions"].get(f"frames_{level}", []),
                                   program["source"])
        for row in rows:
            row[field] = sizes.get(row["name"])
    source = Path(program["source"])
    lines, unattributed = instructions.line_rows(
        twin, own, str(source.resolve()), source.read_text(), found.get(f"{name}/lines"))
    counted = {computation.call: {level: found.get(f"{name}/computation/{index}/{level}")
                                  for level in levels}
               for index, computation in enumerate(declaration.computations)}
    taken = (found.get(f"{name}/stack") or {}).get("computations", [])
    own_calls = {c.call: (measured.get("counter_calls"), measured.get("counter_helper_calls"))
                 for c, measured in zip(declaration.computations, taken)}
    computations = instructions.computation_rows(declaration.computations, counted, rows,
                                                 twin, own, own_calls)
    for row, measured in zip(computations, taken):
        row.update({k: v for k, v in measured.items() if not k.startswith("counter_")})
    # Each computation's own lines: those of its routine, counted in that
    # one computation.
    computation_lines = {}
    for index, computation in enumerate(declaration.computations):
        made = counted[computation.call].get("O0")
        if made:
            computation_lines[computation.call] = {
                "routine": computation.routine,
                "rows": instructions.computation_line_rows(
                    computation.routine, made,
                    found.get(f"{name}/computation/{index}/executions"), lines),
                "totals": instructions.line_totals(computation.routine, made)}
    compared = instructions.comparison_rows(declaration.comparisons, computations)
    for c in compared:
        sides = [computation_lines.get(call) for call in (c["call"], c["against_call"])]
        if not all(sides):
            continue
        c["lines"] = side_by_side.align(sides[0]["rows"], sides[1]["rows"])
        c["line_totals"] = [side["totals"] for side in sides]
        c["difference_rows"] = side_by_side.difference(c["lines"])
        c["difference"] = phrases.difference_words(c)
    profiled = found.get(f"{name}/counting/profiled")
    uncounted = found.get(f"{name}/counting/uncounted")
    counting = None
    if profiled and uncounted:
        calls = sum(r["calls"] for r in gprof_calls.values())
        counting = instructions.counting_row(profiled, uncounted, own, calls)
    return {"routines": rows, "lines": lines, "unattributed": unattributed,
            "line_sums": {routine: {"lines": a, "self": b} for routine, (a, b) in
                          instructions.lines_match_self(rows, lines, unattributed).items()},
            "computations": computations, "comparisons": compared, "counting": counting,
            "computation_lines": computation_lines,
            "differences": [f"{program['name']}: {d}" for d in differences]}


def sweep_rows(found, program, declaration, growth_summary, computations, key=None, own=None):
    """The program's sweeps' rows, with their stacks; and {family: (seconds
    per instruction, whence) or None}. own: the versions these counts are
    of, which the growth job's times must be of too."""
    name = key or program["name"]
    rows, per_instruction_of = [], {}
    taken = (found.get(f"{name}/stack") or {}).get("sweeps", {})
    for sweep in declaration.sweeps:
        points = found.get(f"{name}/sweep/{sweep.family}")
        if points is None:
            continue
        per_instruction = instructions.sweep_time_per_instruction(
            sweep, points, growth_summary, computations, own)
        per_instruction_of[sweep.family] = per_instruction
        row = instructions.sweep_row(sweep, points, per_instruction)
        if sweep.family in taken:
            row["stack"] = stack.sweep_stack(taken[sweep.family])
        rows.append(row)
    return rows, per_instruction_of


def valgrind_program():
    """valgrind's path; the job fails in one line without it."""
    tool = shutil.which("valgrind")
    if not tool:
        raise job.JobError("valgrind is not installed: no instruction counts "
                           "(apt-get install valgrind)")
    return tool


def count_cores(config):
    """The cores to count on, fastest first: a count does not depend on the
    core that made it, so every core counts, the fastest taking the
    longest runs first."""
    survey = cores.survey(config["probe"], runs.available_cores())
    return [s.core for s in sorted(survey.speeds, key=lambda s: s.probe_seconds)]


def measure_and_report(context):
    options, out, staging = context.options, context.out, context.staging
    work = staging.folder
    results = page.results_folders(options, "instructions", out)

    tool = valgrind_program()
    if not options.gcov:
        say("No coverage build (it needs g++ and gcov): the source lines show their "
            "instructions without how often they ran")

    config, declared = declarations.load(options.config, options.only, sweeps=True, nm=options.nm)
    previous = (context.previous or {}).get("job_seconds", {})
    jobs = valgrind.Runs(tool, previous, context.limits)
    own = {}
    for program in config["programs"]:
        name = program["name"]
        staging.keep(name)
        own[name] = add_counts(jobs, tool, options, program, declared[name], work / name)

    ordered = count_cores(config)
    say(f"Counting with valgrind on {len(ordered)} cores, fastest first {ordered}: "
        f"{len(jobs.entries)} runs")
    found = jobs.run(ordered)

    # Account.
    profile_summary = job.read_summary(results.get("profile"), "profile")
    growth_summary = job.read_summary(results.get("growth"), "growth")
    optimised_summary = job.read_summary(results.get("optimised"), "optimised")
    summary = {"computations": [], "routines": {}, "lines": {}, "unattributed": {},
               "comparisons": [], "sweeps": [], "counting": {}, "differences": [],
               "line_sums": {}, "line_counts_from": "gcov" if options.gcov else None,
               # (Recorded first: the other jobs' figures join these only
               # where they are of the same version of each program.)
               "versions": context.versions}
    for program in config["programs"]:
        name = program["name"]
        counted = program_counts(found, program, declared[name], own[name])
        if counted is None:
            summary["differences"].append(f"{name}: no callgrind profile of its twin")
            continue
        for key in ("routines", "lines", "unattributed", "line_sums"):
            summary[key][name] = counted[key]
        summary["computations"] += counted["computations"]
        summary["comparisons"] += counted["comparisons"]
        summary["differences"] += counted["differences"]
        if counted["counting"]:
            summary["counting"][name] = counted["counting"]
    instructions.join_times(summary, profile_summary, optimised_summary)
    per_instruction_of = {}
    for program in config["programs"]:
        rows, per = sweep_rows(found, program, declared[program["name"]], growth_summary,
                               summary["computations"], own=context.versions)
        summary["sweeps"] += rows
        per_instruction_of.update(per)
    summary["stack_limits"] = stack.stack_limits(summary["sweeps"], stack_limit())
    check_stack_limits(summary, config, jobs.failures, per_instruction_of)
    stack.beyond_the_stack(summary["sweeps"], summary["stack_limits"])
    summary["failures"] = jobs.failures
    summary["job_seconds"] = jobs.durations

    # Every output from the same figures.
    opened = viewers.instructions_commands(out, list(summary["routines"]))
    printed = (instructions_terminal.render(summary) + "\n\n"
               f"Files: {out}/<program>/ (the twin's callgrind.out, the runs' logs), "
               f"{out / 'summary.json'}\n"
               + ("Open them with: " + "; ".join(command for _, command in opened[:1])
                  + (" (and the same for the other programs)" if len(opened) > 1 else "")
                  + "; callgrind_annotate reads them on the terminal" if opened else ""))
    failure = None
    if jobs.failures or summary["differences"]:
        failure = ("Counting failed or disagreed with gprof: "
                   + "; ".join(jobs.failures + summary["differences"]))
    return job.Outcome(summary, printed, failure)


def main():
    job.run("instructions", measure_and_report, __doc__.split("\n\n")[0],
            extra_arguments=lambda parser: parser.add_argument(
                "--gcov", default="", help="gcov, for the lines' execution counts"))

