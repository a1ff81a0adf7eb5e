"""The growth job: times each swept routine of the programs over its sizes
with the programs' benchmark harnesses, counts the calls of the sweeps that
count them at each size, finds each routine's growth class from the data
and shows it.

usage: growth_report.py --config programs.json --out DIR [--page FILE --results KIND=DIR ...]

The config (written by the build) lists the programs with their harnesses;
each harness lists its program's sweeps. DIR receives summary.json,
benchmarks.json (Google Benchmark's own JSON of every sweep) and, with
matplotlib (in any Python 3 on the machine), growth.svg and growth.png.
"""

import json
import time

from report.core import declarations, job, processes
from report.core.console import say
from report import jobs
from report.jobs import launch
from report.jobs.growth import terminal
from report.jobs.shared import timed_sweeps
from report.measure import benchmarks, calls, cores, runs
from report.jobs.growth.figures import Summary


def program_job(harness, name, sweeps, limit):
    def job():
        # All the sweeps of one program, drawn in one panel, in one process
        # on one core, the repetitions of all their sizes in random order:
        # a passing load spreads over the sizes and the sweeps instead of
        # bending one curve or lifting one against another.
        begun = time.monotonic()
        with processes.limited(limit, f"{name}/sweeps"):
            document, _ = benchmarks.run_harness(harness, benchmarks.filter_for_all(sweeps),
                                                 "--benchmark_enable_random_interleaving=true")
        say(f"[{name}] {len(sweeps)} sweeps timed")
        return document, round(time.monotonic() - begun, 2)
    return job


def count_calls(binary, sweep, points, nm):
    """The calls of the sweep's recursion at each point, and {routine:
    entries} of the other routines each point's call entered (its
    helpers), as the call counter counted them."""
    counted = calls.sweep(binary, sweep.family, [p.argument for p in points], nm)
    found = [counted[p.argument] for p in points]
    return [c.calls for c in found], [c.helpers for c in found]


def measure_and_report(context):
    options, out, staging = context.options, context.out, context.staging
    config, declared = declarations.load(options.config, options.only, sweeps=True)
    swept = [p for p in config.programs if declared[p.name].sweeps]

    # Measure: each program's sweeps on a core of its own, of the fastest
    # group of cores.
    survey = cores.survey(config.probe, runs.available_cores())
    say(f"Timing the sweeps of {len(swept)} programs on the fastest cores, {survey.group}")
    made = runs.on_cores([program_job(p.harness, p.name, declared[p.name].sweeps,
                                      context.limits(p.name)) for p in swept],
                         survey.group)
    documents = [document for document, _ in made]
    merged = {"context": documents[0].get("context", {}) if documents else {},
              "benchmarks": [entry for d in documents for entry in d.get("benchmarks", [])]}
    staging.write("benchmarks.json", json.dumps(merged, indent=1) + "\n")

    # Read, count and fit.
    rows = []
    for program, document in zip(swept, documents):
        for sweep in declared[program.name].sweeps:
            points = benchmarks.read_points(document, sweep.family)
            calls, helpers = (count_calls(program.calls, sweep, points,
                                          getattr(options, "nm", "nm"))
                              if sweep.counted else (None, None))
            rows.append(timed_sweeps.analyse(sweep, points, calls, helpers))
    summary = Summary(routines=rows,
                      job_seconds={p.name: took for p, (_, took) in zip(swept, made)},
                      versions=context.versions)

    # Every output from the same figures: the pictures from the summary
    # as it will be written.
    files = job.summary_and_pictures(staging, out, summary, "report.jobs.growth.plot",
                                     ["growth.svg", "growth.png"])
    files.append(out / "benchmarks.json")
    # The instructions job's counts of the same sweeps, of the same version,
    # tell the time per instruction.
    instructions = jobs.read_summary((context.folders or {}).get("instructions"), "instructions")
    printed = terminal.render(summary, instructions) + "\n\nFiles: " + ", ".join(
        str(f) for f in files)
    return job.Outcome(summary, printed)


def main():
    launch.run("growth", measure_and_report, __doc__.split("\n\n")[0], gprof=False)
