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

from report.core import declarations, job, processes
from report.core.console import say
from report.jobs.instructions import terminal
from report.jobs.shared import counts, viewers
from report.jobs.shared.program_counts import program_counts, sweep_rows
from report.measure import pool, stack
from report.measure.counting import add_counts, count_cores, stack_limit, valgrind_program
from report.page import page


def check_stack_limits(summary, config, failures, per_instruction_of):
    """Checks each predicted stack limit whose size is affordable to run:
    it must hold at 0.9 n and run out at 1.1 n. One that is not affordable
    gets the instructions and the time it would take (per_instruction_of:
    family -> (seconds per instruction, whence) or None)."""
    drivers = {p["name"]: p["instructions"]["driver_O0"] for p in config["programs"]}
    sweeps = {s["family"]: s for s in summary["sweeps"]}
    for limit in summary["stack_limits"]:
        sweep = sweeps[limit["family"]]
        limit["checked"] = counts.affordable(sweep, limit["predicted_n"])
        if not limit["checked"]:
            # In powers of ten: an exponential count there overflows a float.
            exponent = counts.log10_instructions_at(sweep, limit["predicted_n"])
            per_instruction = per_instruction_of.get(limit["family"])
            limit["log10_instructions"] = exponent
            limit["log10_seconds"] = (exponent + math.log10(per_instruction[0])
                                      if per_instruction and exponent is not None else None)
            continue
        try:
            limit.update(stack.check_limit(drivers[limit["program"]], limit["family"],
                                                   limit["predicted_n"], limit["limit_bytes"]))
        except processes.TimedOut as why:
            failures.append(f"{limit['family']}: {why}")
        other = limit.get("not_the_stack")
        say(f"[{limit['program']}] the stack of {limit['routine']} checked at "
            f"{limit['predicted_n']:,}: survived {limit.get('survived_n')}, failed "
            f"{limit.get('failed_n')} ({limit.get('signal')})"
            + (f"; at {other['n']:,} killed by {other['signal']} with "
               f"{other['stack_bytes']:,} bytes of stack too" if other else ""))


def measure_and_report(context):
    options, out, staging = context.options, context.out, context.staging
    work = staging.folder
    folders = job.results_folders(options, "instructions", out)

    tool = valgrind_program()
    if not options.gcov:
        say("No coverage build (it needs g++ and gcov): the source lines show their "
            "instructions without how often they ran")

    config, declared = declarations.load(options.config, options.only, sweeps=True, nm=options.nm)
    previous = (context.previous or {}).get("job_seconds", {})
    jobs = pool.Runs(tool, previous, context.limits)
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
    profile_summary = job.read_summary(folders.get("profile"), "profile")
    growth_summary = job.read_summary(folders.get("growth"), "growth")
    optimised_summary = job.read_summary(folders.get("optimised"), "optimised")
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
    counts.join_times(summary, profile_summary, optimised_summary)
    per_instruction_of = {}
    for program in config["programs"]:
        rows, per = sweep_rows(found, program, declared[program["name"]], growth_summary,
                               summary["computations"], own=context.versions)
        summary["sweeps"] += rows
        per_instruction_of.update(per)
    summary["stack_limits"] = counts.stack_limits(summary["sweeps"], stack_limit())
    check_stack_limits(summary, config, jobs.failures, per_instruction_of)
    counts.beyond_the_stack(summary["sweeps"], summary["stack_limits"])
    summary["failures"] = jobs.failures
    summary["job_seconds"] = jobs.durations

    # Every output from the same figures.
    opened = viewers.instructions_commands(out, list(summary["routines"]))
    printed = (terminal.render(summary) + "\n\n"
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
                "--gcov", default="", help="gcov, for the lines' execution counts"),
            publish=page.publish)
