"""Every count the instructions job makes of a program under valgrind, as
work for the pool (pool.Runs): its twin under callgrind, gprof's calls of
its profiled run, its lines' executions, each computation at each level
under cachegrind, its stacks, each sweep."""

import functools
import math
import os
import resource
import shutil
from pathlib import Path

from report.core import job, processes
from report.core.console import say
from report.measure import cores, runs, stack
from report.stats import fit
from report.tools import callgrind_format, callgrind_names, gcov, gprof, symbols, valgrind
from report.tools.valgrind import is_driver, routine_name


LEVELS = ("O0", "O2")

# A sweep point is counted while it executes at most this many
# instructions (callgrind runs them at about 0.1-0.3 per nanosecond)...
POINT_BUDGET = 5e8

# ... and the smallest four are counted in any case while each costs at
# most this many (a few seconds each): three to fit the prediction on and
# one larger to check it at.
MIN_POINTS = 4

MIN_POINT_CAP = 4e9


def same_file(file, source_path):
    """Whether a file name in the profile (as the compiler was given it,
    or relative) is the source. Absolute names are compared as the files
    they name, so that a build reached through a symbolic link, or on
    another disk, finds its source the same."""
    if file == source_path:
        return True
    if file.startswith("/"):
        return _real(file) == _real(source_path)
    return source_path.endswith("/" + file.lstrip("./"))


@functools.lru_cache(maxsize=4096)
def _real(path):
    return os.path.realpath(path)


# ---------------------------------------------------------------------------
# Computations.

def computation_instructions(full, prepared):
    """A computation's instructions from two cachegrind profiles of its
    driver: one that built its input and made it, one that only built its
    input. Everything but the driver's own functions (its main, the one that
    makes the call and the routine's invoker) ran in both, but the computation: the routine and all it
    called, the library included."""
    functions = set(full.functions) | set(prepared.functions)
    return sum(full.functions.get(f, 0) - prepared.functions.get(f, 0)
               for f in functions if not is_driver(f))


def computation_events(full, prepared):
    """A computation's simulated events ({event: count}: cache misses,
    branches and their mispredictions, as computation_instructions counts
    its instructions), from two simulating cachegrind profiles of its
    driver; {} where they simulated nothing."""
    found = {}
    for function in set(full.function_events) | set(prepared.function_events):
        if is_driver(function):
            continue
        mine, theirs = full.function_events.get(function, {}), prepared.function_events.get(
            function, {})
        for event in set(mine) | set(theirs):
            found[event] = found.get(event, 0) + mine.get(event, 0) - theirs.get(event, 0)
    return found


def computation_counts(full, prepared, routines, source_path):
    """Everything the two profiles of a computation's driver (as
    computation_instructions takes them) say of that one computation:
    {"instructions": all of it, "routines": {routine: its own instructions
    in it}, "lines": {(line, routine): instructions} of the program's
    source, "off_source": {routine: its own instructions on no line of the
    source}}. The same differences, taken function by function and line by
    line, are the computation's alone: the counts of a run of the program,
    whose main may call the same routines on other inputs too, are not."""
    own, lines, off, line_events = {}, {}, {}, {}
    for function in set(full.functions) | set(prepared.functions):
        name = routine_name(function)
        cost = full.functions.get(function, 0) - prepared.functions.get(function, 0)
        if cost and not is_driver(function) and name in routines:
            own[name] = own.get(name, 0) + cost
    for key in set(full.lines) | set(prepared.lines):
        function, file, line = key
        name = routine_name(function)
        cost = full.lines.get(key, 0) - prepared.lines.get(key, 0)
        if not cost or is_driver(function) or name not in routines:
            continue
        if file and same_file(file, source_path) and line > 0:
            lines[(line, name)] = lines.get((line, name), 0) + cost
            mine, theirs = full.line_events.get(key, {}), prepared.line_events.get(key, {})
            if mine or theirs:
                counted = line_events.setdefault((line, name), {})
                for event in set(mine) | set(theirs):
                    counted[event] = (counted.get(event, 0) + mine.get(event, 0)
                                      - theirs.get(event, 0))
        else:
            off[name] = off.get(name, 0) + cost
    return {"instructions": computation_instructions(full, prepared),
            "routines": dict(sorted(own.items(), key=lambda item: (-item[1], item[0]))),
            "lines": lines, "off_source": off, "line_events": line_events,
            "events": computation_events(full, prepared),
            "caches": list(full.descriptions)}


# ---------------------------------------------------------------------------
# Sweeps: the fit on exact counts, the prediction and its check.

def affordable_sizes(sizes, first_counts, expected, budget=POINT_BUDGET, cap=MIN_POINT_CAP):
    """The sizes of a sweep worth counting: the two smallest (counted
    first, first_counts) and every larger one that the expected class,
    fitted through those two, puts within the budget; and up to the
    fourth smallest, every one it puts within the cap."""
    ordered = sorted(sizes)
    if len(ordered) <= 2 or len(first_counts) < 2:
        return ordered
    model = fit.fit_counts(ordered[:2], first_counts, expected)
    if model is None or model[0] <= 0:
        # The two counts do not grow as expected: scale by the size alone.
        grow = first_counts[1] / max(first_counts[0], 1)
        step = ordered[1] / ordered[0]
        exponent = math.log(grow) / math.log(step) if grow > 1 and step > 1 else 1.0
        estimate = [first_counts[1] * (n / ordered[1]) ** exponent for n in ordered]
    else:
        estimate = [fit.predict_count(expected, model, n) for n in ordered]
    return ordered[:2] + [n for k, (n, e) in enumerate(zip(ordered[2:], estimate[2:]), 2)
                          if e <= budget or (k < MIN_POINTS and e <= cap)]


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
                     [program.instructions.uncounted], out / "callgrind.log", cwd=out,
                     stdin_text=declaration.stdin, what=f"{program.name}'s uncounted twin")
        say(f"[{program.name}] twin counted by callgrind on core {runs.current_core()}")
        profile = callgrind_format.read_file(out / "callgrind.out")
        # The kept file names each routine as the reports do (valgrind's
        # own names kept beside it).
        callgrind_names.rename_file(out / "callgrind.out")
        return profile
    return work


def under_cachegrind(tool, binary, declaration, out, what):
    def work():
        fresh(out)
        valgrind.run(tool, valgrind.cachegrind_options(out / "cachegrind.out"), [binary],
                     out / "cachegrind.log", cwd=out, stdin_text=declaration.stdin, what=what)
        return callgrind_format.read_file(out / "cachegrind.out")
    return work


def profiled_calls(gprof_program, binary, declaration, folder, routines):
    """gprof's count of the profiled program's own run."""
    def work():
        out = fresh(folder / "profiled")
        name = Path(binary).name
        run = runs.run_program(binary, out, declaration.stdin, what=f"{name} (profiled)")
        if run.status != 0:
            raise processes.ProgramFault(
                {name: processes.status_text(f"{name} (profiled)", run.status)})
        return gprof.calls(gprof.write_gprof_text(gprof_program, binary, out), routines)
    return work


def line_executions(gcov_program, program, declaration):
    def work():
        coverage = program.instructions.coverage
        counted = gcov.line_counts(gcov_program, coverage,
                                   program.instructions.coverage_objects,
                                   stdin_text=declaration.stdin)
        source = str(Path(program.source).resolve())
        return {line: n for (file, line), n in counted.items()
                if str(Path(file).resolve()) == source}
    return work


def computation_count(tool, driver, index, out, what, routines, source, twice=False):
    """Everything that one computation executes (instructions.computation_counts):
    the driver that builds its input and makes it, less the driver that
    only builds it, function by function and line by line. With twice, and
    where the call is affordable to make again (ALIKE_BUDGET), also
    "calls": (the first call's instructions, the second's) made one after
    the other on the same prepared input (calls_alike); None where it is
    not."""
    out = Path(out).absolute()      # its runs are made from another folder

    def work():
        fresh(out)
        found = {}
        for kind, extra in (("full", ["--prepare-make"]), ("prepared", ["--prepare-only"])):
            profile = out / f"{kind}.cachegrind.out"
            valgrind.run_simulated(tool, valgrind.cachegrind_options(profile, simulated=True),
                                   [driver, index, *extra], out / f"{kind}.log", what=what,
                                   outputs=[profile])
            found[kind] = callgrind_format.read_file(profile)
        counted = computation_counts(found["full"], found["prepared"], routines, source)
        counted["warnings"] = valgrind.warnings(out / "full.log")
        # The computation alone, as cachegrind's own files: cg_diff of the
        # two runs, which cg_annotate and KCachegrind read.
        counted["file"] = _difference_file(tool, out)
        if twice:
            counted["calls"] = (calls_alike(tool, [driver, index, "--twice"], out / "twice",
                                            f"{what}, made twice")
                                if counted["instructions"] <= ALIKE_BUDGET else None)
        return counted
    return work


def _difference_file(tool, out):
    """The computation alone as a cachegrind file (computation.cachegrind.out
    in out): cg_diff of the run that only built its input against the run
    that also made it, the driver's own functions left out, as the job's
    counts leave them; None where cg_diff is missing."""
    cg_diff = shutil.which("cg_diff") or str(Path(tool).with_name("cg_diff"))
    if not Path(cg_diff).exists():
        return None
    done = processes.run([cg_diff, out / "prepared.cachegrind.out", out / "full.cachegrind.out"],
                         capture_output=True, text=True, check=False,
                         what="cg_diff of the computation's two runs")
    if done.returncode != 0:
        return None
    header, functions, totals = [], [], []
    fl = fn = None
    for line in done.stdout.splitlines():
        if line.startswith("fl="):
            fl = line
        elif line.startswith("fn="):
            fn = [fl, line, []]
            if not is_driver(line[3:]):
                functions.append(fn)
        elif line[:1].isdigit() and fn is not None:
            costs = [int(v) for v in line.split()[1:]]
            if any(costs) and not is_driver(fn[1][3:]):
                fn[2].append(line)
                totals = [a + b for a, b in zip(totals, costs)] if totals else costs
        elif not line.startswith("summary:") and fn is None:
            header.append(line)         # desc:, cmd:, events:
    # Only the functions with a cost left, each under its file; the
    # summary made anew, of what is kept.
    # What was simulated: the caches' sizes, from the run itself.
    simulated = [line for line in (out / "full.cachegrind.out").read_text(
        errors="replace").splitlines()[:8] if line.startswith("desc:")]
    kept, last_file = simulated + header, None
    for fl, fn, costs in functions:
        if not costs:
            continue
        if fl != last_file:
            kept.append(fl)
            last_file = fl
        kept += [fn, *costs]
    kept.append("summary: " + " ".join(str(v) for v in totals))
    path = out / "cachegrind.out.computation"
    path.write_text("\n".join(kept) + "\n")
    return path


# A call is made a second time, to tell whether its calls are alike, where
# it executes no more than this (a few seconds under callgrind).
ALIKE_BUDGET = 5e8


def calls_alike(tool, command, out, what):
    """(the first call's instructions, the second's) of a driver's run that
    makes one call twice on the same prepared input (--twice,
    --sweep-twice): equal where the routine's calls are alike; a routine
    that keeps a state between its calls (a static counter) makes them
    differ."""
    fresh(out)
    profile = out / "callgrind.out"
    valgrind.run(tool, valgrind.each_call_options(profile), command, out / "callgrind.log",
                 cwd=out, what=what)
    made = [valgrind.made_instructions(callgrind_format.read_file(part))
            for part in callgrind_format.parts(profile)]
    if len(made) != 2:
        raise valgrind.RunFailed(f"{what}: {len(made)} profiles for two calls",
                                 out / "callgrind.log")
    return tuple(made)


def computation_executions(gcov_program, program, index):
    """How often each line of the program's source ran in one computation:
    gcov's line counts of the coverage build of its driver that builds the
    input and makes it, less those of the one that only builds it."""
    def work():
        built = program.instructions
        source = str(Path(program.source).resolve())
        counted = {}
        for kind in ("--prepare-make", "--prepare-only"):
            lines = gcov.line_counts(gcov_program, built.driver_coverage,
                                     built.driver_coverage_objects, [str(index), kind])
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
    them, puts within the budget: {"points": [{n, instructions, calls?}],
    "made_twice": the instructions of two calls one after the other at the
    smallest size (calls_alike), "twice_n": that size}. Where the two
    differ, the routine keeps a state between its calls, and each point is
    counted in a run of its own, its first call."""
    def count(sizes, folder):
        folder = fresh(Path(folder).absolute())     # its run is made from elsewhere
        profile = folder / "callgrind.out"
        valgrind.run_simulated(tool, valgrind.each_call_options(profile, simulated=True),
                               [driver, "--sweep", sweep.family, *sizes],
                               folder / "callgrind.log",
                               what=f"{sweep.family} at {', '.join(map(str, sizes))}",
                               outputs=lambda: [profile, *callgrind_format.parts(profile)])
        found = [callgrind_format.read_file(part) for part in callgrind_format.parts(profile)]
        if len(found) != len(sizes):
            raise valgrind.RunFailed(f"{sweep.family}: {len(found)} profiles for "
                                     f"{len(sizes)} sizes", folder / "callgrind.log")
        points = []
        for n, part in zip(sizes, found):
            made = valgrind.made_instructions(part)
            calls = part.calls_into(*[f for f in part.functions
                                      if valgrind.routine_name(f) == sweep.routine])
            point = {"n": n, "instructions": made, "events": valgrind.made_events(part)}
            if sweep.counted:
                point["calls"] = calls
            points.append(point)
        return points

    def each_alone(sizes, folder):
        return [point for k, n in enumerate(sizes)
                for point in count([n], folder / str(k))]

    def work():
        sizes = sorted(sweep.sizes)
        twice = calls_alike(tool, [driver, "--sweep-twice", sweep.family, str(sizes[0])],
                            out / "twice", f"{sweep.family} at {sizes[0]}, made twice")
        measure = count if twice[0] == twice[1] else each_alone
        first = measure(sizes[:2], out / "first")
        chosen = affordable_sizes(sizes, [p["instructions"] for p in first],
                                               sweep.expected)
        rest = [n for n in chosen if n not in sizes[:2]]
        points = first + (measure(rest, out / "rest") if rest else [])
        return {"points": points, "made_twice": list(twice), "twice_n": sizes[0]}
    return work


def stack_limit():
    """The soft stack limit that this job's processes, and the programs run
    from the same shell, get (ulimit -s), in bytes; None where unlimited."""
    soft, _ = resource.getrlimit(resource.RLIMIT_STACK)
    return None if soft == resource.RLIM_INFINITY else soft


def add_counts(jobs, tool, options, program, declaration, folder, levels=LEVELS,
               counting=True, key=None):
    """Adds to jobs (valgrind.Runs) every count of one program: its twin
    under callgrind, gprof's calls of its profiled run, its lines'
    executions, each computation at each of the levels, its stacks, each
    sweep; and, with counting, the profiled run and its twin under
    cachegrind (the instructions of the counting). Each count is known in
    jobs as "<key>/..." (key: the program's name unless given)."""
    name = key or program.name
    folder.mkdir(parents=True, exist_ok=True)
    own = symbols.own_routines(options.nm, program.objects)
    jobs.add(f"{name}/twin", 0, twin_under_callgrind(tool, program, declaration, folder))
    if counting:
        jobs.add(f"{name}/counting/profiled", 1, under_cachegrind(
            tool, program.binary, declaration, folder / "counting" / "profiled",
            f"{name} (profiled)"))
        jobs.add(f"{name}/counting/uncounted", 3, under_cachegrind(
            tool, program.uncounted, declaration, folder / "counting" / "uncounted",
            f"{name}'s uncounted twin"))
    jobs.add(f"{name}/gprof", 5, profiled_calls(options.gprof, program.binary,
                                                declaration, folder, own))
    if options.gcov and program.instructions.coverage:
        jobs.add(f"{name}/lines", 5, line_executions(options.gcov, program, declaration))
    source = str(Path(program.source).resolve())
    covered = options.gcov and program.instructions.driver_coverage
    for index, computation in enumerate(declaration.computations):
        for level in levels:
            jobs.add(f"{name}/computation/{index}/{level}",
                     2 if computation.takes_long else 4,
                     computation_count(tool, getattr(program.instructions, f"driver_{level}"),
                                       str(index), folder / "computations" / f"{index}-{level}",
                                       f"{computation.call} at -{level}", own, source,
                                       twice=level == "O0"))
        if covered:
            jobs.add(f"{name}/computation/{index}/executions", 5,
                     computation_executions(options.gcov, program, index))
    jobs.add(f"{name}/stack", 2, lambda: stack.program_stack(program, declaration))
    for sweep in declaration.sweeps:
        jobs.add(f"{name}/sweep/{sweep.family}", 3, sweep_count(
            tool, program.instructions.driver_O0, sweep,
            folder / "sweeps" / sweep.family.replace("/", "_")))
    return own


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
    survey = cores.survey(config.probe, runs.available_cores())
    return [s.core for s in sorted(survey.speeds, key=lambda s: s.probe_seconds)]
