"""The optimised job: what a release build does to each compared
computation. Builds of the same sources at -O2 (inlining and sibling calls
allowed) beside the programs' own -O0 builds: the programs themselves, run
and counted; each compared computation made once by a driver and counted,
at both levels; each timed by the harness at both levels, in turns on one
core, each time confirmed by a second measurement on another core as the
main job's are (report.measure.measuring); and the recursions' sweeps
fitted at both levels.

usage: optimised_report.py --config programs.json --out DIR --gprof GPROF --nm NM
                           [--page FILE --results KIND=DIR ...]

DIR/<program>/ receives the -O2 program's stdout.txt (which must be the
profiled program's, byte for byte), gmon.out and gprof.txt, and O0/ the
same of the profiled program; DIR/summary.json every figure; with
matplotlib, DIR/optimised.svg and .png.
"""

import subprocess
import tempfile
import time
from pathlib import Path

from report.core import declarations, job, processes
from report.core.console import say
from report import jobs
from report.jobs import launch
from report.jobs.optimised import account as optimised_account, terminal
from report.jobs.shared import confirmations, timed_sweeps
from report.measure import benchmarks, cores, measuring, runs
from report.tools import gmon, gprof, symbols
from report.jobs.optimised.figures import Program, Summary


LEVELS = ("O0", "O2")

DURATIONS = {}      # each job's seconds, for the next run's time limits


def timed(key, limit):
    """The job held to its time limit, its duration kept under key."""
    def wrap(work):
        def job():
            begun = time.monotonic()
            with processes.limited(limit, key):
                result = work()
            DURATIONS[key] = round(time.monotonic() - begun, 2)
            return result
        return job
    return wrap


def counting_job(program, declaration, out, options, limit):
    """The program at both levels, for its bytes and its calls, and every
    computation made once by the driver of each level, for its calls."""
    name = program.name
    routines = symbols.own_routines(options.nm, program.objects)

    @timed(f"{name}/counting", limit)
    def job():
        found = {}
        for level, binary, folder in (("O0", program.binary, out / name / "O0"),
                                      ("O2", program.optimised.binary, out / name)):
            folder.mkdir(parents=True, exist_ok=True)
            for stale in ("gmon.out", "stdout.txt", "gprof.txt"):
                (folder / stale).unlink(missing_ok=True)
            run = runs.run_program(binary, folder, declaration.stdin,
                                   what=f"{name} (-{level})")
            if run.status != 0:
                raise processes.ProgramFault(
                    {name: processes.status_text(f"{name} (-{level})", run.status)})
            gprof.write_gprof_text(options.gprof, binary, folder)
            binary_symbols = symbols.code_symbols(options.nm, binary)
            found[level] = {
                "run": run, "stdout": (folder / "stdout.txt").read_bytes(),
                "calls": gmon.read_arcs_of(folder / "gmon.out", binary_symbols, routines),
                "present": {s.name for s in binary_symbols} & routines,
            }
        counted = {}
        for level in LEVELS:
            driver = getattr(program.optimised, f"driver_{level}")
            driver_symbols = symbols.code_symbols(options.nm, driver)
            for index, computation in enumerate(declaration.computations):
                made = drive(driver, index, driver_symbols, routines)
                baseline = drive(driver, index, driver_symbols, routines, prepare_only=True) \
                    if computation.prepared else None
                counted.setdefault(computation.call, {})[level] = (made, baseline)
        # The copies g++ made of the routines at -O2, which say what it did.
        found["clones"] = symbols.clones(options.nm, program.optimised.driver_O2)
        say(f"[{name}] counted at -O0 and -O2 on core {runs.current_core()}")
        return found, counted
    return job


def drive(driver, index, driver_symbols, routines, prepare_only=False):
    with tempfile.TemporaryDirectory(prefix="driver-") as scratch:
        command = [driver, str(index)] + (["--prepare-only"] if prepare_only else [])
        processes.run(command, cwd=scratch, check=True, stdout=subprocess.DEVNULL)
        return gmon.read_arcs_of(Path(scratch) / "gmon.out", driver_symbols, routines)


def sweeps_job(program, sweeps, limit):
    """The recursions' sweeps at both levels, one after the other on one
    core."""
    harness = {"O0": program.harness, "O2": program.optimised.harness}

    @timed(f"{program.name}/sweeps", limit)
    def job():
        fitted = {}
        for level in LEVELS:
            document, _ = benchmarks.run_harness(harness[level], benchmarks.filter_for_all(sweeps),
                                                 "--benchmark_enable_random_interleaving=true")
            fitted[level] = [timed_sweeps.analyse(s, benchmarks.read_points(document, s.family))
                             for s in sweeps]
        say(f"[{program.name}] {len(sweeps)} sweeps fitted at -O0 and -O2 on core "
            f"{runs.current_core()}")
        return fitted
    return job


def measure_and_report(context):
    options, out, staging = context.options, context.out, context.staging
    work = staging.folder
    config, declared = declarations.load(options.config, options.only, sweeps=True, nm=options.nm)
    programs = config.programs
    log = staging.path("benchmarks.log")
    log.write_text("")
    staging.keep("benchmarks.log")

    # Measure, on the fastest cores, the longest first: each program's
    # times at both levels confirmed by a second measurement on another
    # core, as the main job's are; its counts and its sweeps made once
    # beside them.
    probe = config.probe
    available = runs.available_cores()
    survey = cores.survey(probe, available, at_least=cores.half(available))
    say(f"Cores surveyed: the fastest group is {survey.group}")
    timing, alongside = {}, {}
    limit = context.limits
    for program in programs:
        name = program.name
        declaration = declared[name]
        recursions = [s for s in declaration.sweeps if s.counted]
        if declaration.computations:
            timing[f"{name}/timing"] = measuring.levels_unit(
                {"O0": program.harness, "O2": program.optimised.harness}, name,
                declaration.computations, log, probe)
        counting = counting_job(program, declaration, work, options, limit(f"{name}/counting"))
        alongside[f"{name}/counting"] = lambda core, job=counting: job()
        staging.keep(name)
        if recursions:
            fitting = sweeps_job(program, recursions, limit(f"{name}/sweeps"))
            alongside[f"{name}/sweeps"] = lambda core, job=fitting: job()
    previous = context.previous or {}

    def took(key):
        return (measuring.estimated_seconds(key, previous)
                or (getattr(previous, "job_seconds", None) or {}).get(key))
    order = runs.longest_first(took, lambda key: ("timing", "counting", "sweeps").index(
        key.split("/")[1]))
    outcomes, done = measuring.measure_confirmed(timing, survey, order, limit,
                                                 separately=set(timing), alongside=alongside)

    # Account.
    summary = Summary()
    for program in programs:
        name = program.name
        declaration = declared[name]
        runs_found, counted = done[f"{name}/counting"]
        timed = (measuring.kept_levels(outcomes[f"{name}/timing"], declaration.computations,
                                       LEVELS) if declaration.computations else {})
        for computation in declaration.computations:
            summary.computations.append(optimised_account.computation_row(
                computation, counted[computation.call], timed[computation.benchmark],
                runs_found["clones"].get(computation.routine, ())))
        summary.programs[name] = Program(
            stdout_same=runs_found["O0"]["stdout"] == runs_found["O2"]["stdout"],
            status_O2=runs_found["O2"]["run"].status,
            routines=optimised_account.routine_rows(runs_found["O0"]["calls"],
                                                    runs_found["O2"]["calls"],
                                                    runs_found["O2"]["present"]))
        if f"{name}/sweeps" in done:
            fitted = done[f"{name}/sweeps"]
            recursions = [s for s in declaration.sweeps if s.counted]
            summary.sweeps += [optimised_account.sweep_row(s, a, b) for s, a, b in
                               zip(recursions, fitted["O0"], fitted["O2"])]

    summary.job_seconds = dict(DURATIONS)
    summary.measurements, summary.measured_again = confirmations.confirmation_rows(outcomes)

    # Every output from the same figures: the pictures from the summary
    # as it will be written.
    files = job.summary_and_pictures(staging, out, summary, "report.jobs.optimised.plot",
                                     ["optimised.svg", "optimised.png"])
    # The instructions job's simulation of the same computations, of the
    # same version, said beside the times.
    summary.versions = context.versions
    instructions = jobs.read_summary((context.folders or {}).get("instructions"), "instructions")
    printed = (terminal.render(summary, instructions) + "\n\n"
               f"Files: {out}/<program>/ (the -O2 program's stdout.txt, gmon.out, gprof.txt; O0/ "
               "the profiled program's), " + ", ".join(str(f) for f in files))
    different = [n for n, p in summary.programs.items()
                 if not p.stdout_same or p.status_O2 != 0]
    failure = ("The -O2 build of these programs does not write the profiled program's bytes "
               "or exit with 0: " + ", ".join(different)) if different else None
    return job.Outcome(summary, printed, failure)


def main():
    launch.run("optimised", measure_and_report, __doc__.split("\n\n")[0])
