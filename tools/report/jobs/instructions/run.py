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
import shutil

from report import jobs
from report.core import declarations, job, processes
from report.core.console import say
from report.jobs import launch
from report.jobs.instructions import account, terminal, words
from report.jobs.instructions.figures import NotTheStack, Simulation, Summary
from report.jobs.shared import counts, viewers
from report.jobs.shared.program_counts import program_counts, sweep_rows
from report.measure import pool, stack
from report.measure.counting import add_counts, count_cores, stack_limit, valgrind_program
from report.tools import perf


def check_stack_limits(summary, config, failures, per_instruction_of):
    """Checks each predicted stack limit whose size is affordable to run:
    it must hold at 0.9 n and run out at 1.1 n. One that is not affordable
    gets the instructions and the time it would take (per_instruction_of:
    family -> (seconds per instruction, whence) or None)."""
    drivers = {p.name: p.instructions.driver_O0 for p in config.programs}
    sweeps = {s.family: s for s in summary.sweeps}
    for limit in summary.stack_limits:
        sweep = sweeps[limit.family]
        limit.checked = account.affordable(sweep, limit.predicted_n)
        if not limit.checked:
            # In powers of ten: an exponential count there overflows a float.
            exponent = account.log10_instructions_at(sweep, limit.predicted_n)
            per_instruction = per_instruction_of.get(limit.family)
            limit.log10_instructions = exponent
            limit.log10_seconds = (exponent + math.log10(per_instruction[0])
                                   if per_instruction and exponent is not None else None)
            continue
        try:
            found = stack.check_limit(drivers[limit.program], limit.family, limit.predicted_n,
                                      limit.limit_bytes)
        except processes.TimedOut as why:
            failures.append(f"{limit.family}: {why}")
            continue
        limit.survived_n, limit.failed_n = found["survived_n"], found["failed_n"]
        limit.signal = found["signal"]
        limit.not_the_stack = (NotTheStack.from_json(found["not_the_stack"])
                               if found["not_the_stack"] else None)
        say(f"[{limit.program}] the stack of {limit.routine} {words.limit_text(limit)}")


def measure_and_report(context):
    options, out, staging = context.options, context.out, context.staging
    work = staging.folder
    folders = context.folders

    tool = valgrind_program()
    if not options.gcov:
        say("No coverage build (it needs g++ and gcov): the source lines show their "
            "instructions without how often they ran")

    config, declared = declarations.load(options.config, options.only, sweeps=True, nm=options.nm)
    previous = getattr(context.previous, "job_seconds", None) or {}
    valgrind_runs = pool.Runs(tool, previous, context.limits)
    own = {}
    for program in config.programs:
        name = program.name
        staging.keep(name)
        own[name] = add_counts(valgrind_runs, tool, options, program, declared[name], work / name)

    ordered = count_cores(config)
    say(f"Counting with valgrind on {len(ordered)} cores, fastest first {ordered}: "
        f"{len(valgrind_runs.entries)} runs")
    found = valgrind_runs.run(ordered)

    # Account.
    profile_summary = jobs.read_summary(folders.get("profile"), "profile")
    growth_summary = jobs.read_summary(folders.get("growth"), "growth")
    optimised_summary = jobs.read_summary(folders.get("optimised"), "optimised")
    summary = Summary(line_counts_from="gcov" if options.gcov else None,
                      # (Recorded first: the other jobs' figures join these
                      # only where they are of the same version of each
                      # program.)
                      versions=context.versions)
    for program in config.programs:
        name = program.name
        counted = program_counts(found, program, declared[name], own[name])
        if counted is None:
            summary.differences.append(f"{name}: no callgrind profile of its twin")
            continue
        summary.routines[name] = counted.routines
        summary.lines[name] = counted.lines
        summary.unattributed[name] = counted.unattributed
        summary.line_sums[name] = counted.line_sums
        summary.computations += counted.computations
        summary.comparisons += counted.comparisons
        summary.differences += counted.differences
        if counted.counting:
            summary.counting[name] = counted.counting
    counts.join_times(summary, profile_summary, optimised_summary)
    per_instruction_of = {}
    for program in config.programs:
        rows, per = sweep_rows(found, program, declared[program.name], growth_summary,
                               summary.computations, own=context.versions)
        summary.sweeps += rows
        per_instruction_of.update(per)
    summary.stack_limits = account.stack_limits(summary.sweeps, stack_limit())
    check_stack_limits(summary, config, valgrind_runs.failures, per_instruction_of)
    account.beyond_the_stack(summary.sweeps, summary.stack_limits)
    summary.failures = valgrind_runs.failures
    summary.job_seconds = valgrind_runs.durations
    summary.simulation = simulation(found, perf.open_cycles(), shutil.which("perf") is not None)
    read_hardware_counters(summary, config, declared)

    # Every output from the same figures.
    opened = viewers.instructions_commands(out, list(summary.routines))
    printed = (terminal.render(summary) + "\n\n"
               f"Files: {out}/<program>/ (the twin's callgrind.out in the reports' names, "
               "valgrind.callgrind.out in valgrind's, each computation's "
               "computations/<index>-O0/cachegrind.out.computation, the runs' logs), "
               f"{out / 'summary.json'}\n"
               + ("Open them with: " + "; ".join(command for _, command in opened[:1])
                  + (" (and the same for the other programs)" if len(opened) > 1 else "")
                  + "; callgrind_annotate reads them on the terminal" if opened else ""))
    failure = None
    if valgrind_runs.failures or summary.differences:
        failure = ("Counting failed or disagreed with gprof: "
                   + "; ".join(valgrind_runs.failures + summary.differences))
    return job.Outcome(summary, printed, failure)


def read_hardware_counters(summary, config, declared):
    """Each computation's counters from the processor itself, where the
    machine gives them and perf is installed (tools.perf)."""
    tool = shutil.which("perf")
    if perf.open_cycles() is not None or not tool:
        return
    for program in config.programs:
        rows = {c.call: c for c in summary.computations if c.program == program.name}
        for index, computation in enumerate(declared[program.name].computations):
            row = rows.get(computation.call)
            if row is not None:
                row.hardware = perf.computation(tool, program.instructions.driver_O0,
                                                str(index),
                                                what=f"perf stat of {computation.call}")


def simulation(found, no_counters, perf_installed):
    """What the computations' cache and branch simulation modelled, from
    the first computation counted (every one runs on the same machine with
    the same options), and whether the machine gives hardware counters."""
    made = next((counted for key, counted in found.items()
                 if "/computation/" in key and isinstance(counted, dict)
                 and counted.get("caches")), None)
    return Simulation(caches=[c.strip() for c in (made or {}).get("caches", [])],
                      warnings=(made or {}).get("warnings", []), no_counters=no_counters,
                      perf=None if no_counters else perf_installed)


def main():
    launch.run("instructions", measure_and_report, __doc__.split("\n\n")[0],
            extra_arguments=lambda parser: parser.add_argument(
                "--gcov", default="", help="gcov, for the lines' execution counts"))
