"""The main job: runs the profiled programs and their uncounted twins, times
the compared computations with Google Benchmark, reads the profiles, and
reports what each formulation costs.

usage: profile_report.py --config programs.json --out DIR --gprof GPROF --nm NM
                         [--page FILE] [--results KIND=DIR ...] [--only PROGRAM ...]

The config (written by the build) lists the programs, each with its
uncounted twin, its object files and its benchmark harness, which lists
what the program computes, reads, compares and sweeps (report.core.declarations).
For each program DIR/<name>/ receives stdout.txt, gmon.out,
gprof.txt, callgraph.dot and, with Graphviz, callgraph.svg, callgrind.out
(the profile in callgrind's format, for KCachegrind and
callgrind_annotate), benchmark.json (Google Benchmark's JSON of every kept
measurement, for compare.py), and
DIR/<name>/uncounted/ the twin's stdout.txt, gmon.out and gprof.txt;
DIR/summary.json holds every figure, DIR/benchmarks.json and
benchmarks.log what the benchmark harness wrote, and DIR/report.html (or
--page) shows it all on one page, with the other jobs' results where they
have run (--results KIND=DIR).

The pipeline: measure, every measurement confirmed by a second
(report.measure: measuring, confirm, runs, benchmarks, calls), read
(report.tools: gprof, gmon, symbols), account (account.py), then every
output from the same figures (terminal.py, page.py, dot.py,
callgrind_file.py, benchmark_file.py).
"""

import json
import shutil
from datetime import datetime
from pathlib import Path

from report import jobs
from report.core import declarations, job, processes, results
from report.core.console import say
from report.jobs import launch
from report.jobs.profile import account, benchmark_file, callgrind_file, dot, terminal
from report.jobs.shared import viewers
from report.measure import calls, cores, measuring, runs
from report.tools import benchmark_json, gprof, graphviz, symbols


def own_calls(program, declaration, nm, limit):
    """The work that counts each of the program's computations' own calls:
    {benchmark name: calls.Counted}."""
    def work(core):
        with processes.limited(limit, f"{program.name}/calls"):
            found = {c.benchmark: calls.computation(program.calls, index, nm,
                                                    what=f"{program.name}'s call counter")
                     for index, c in enumerate(declaration.computations)}
        say(f"[{program.name}] the calls of {len(found)} computations counted on core {core}")
        return found
    return work


def measure_and_report(context):
    options, out, staging = context.options, context.out, context.staging
    work = staging.folder
    config, declared = declarations.load(options.config, options.only, nm=options.nm)
    computations = [c for d in declared.values() for c in d.computations]
    comparisons = [c for d in declared.values() for c in d.comparisons]
    folders = context.folders
    dot_program = shutil.which("dot")
    if not dot_program:
        say("Graphviz (dot) is not installed: writing callgraph.dot without callgraph.svg "
            "(apt-get install graphviz)")
    timed = config.timed
    if not timed:
        say("The benchmark harness was not built (BUILD_BENCHMARKS is off): no measured times")

    # Run: survey the cores, measure everything on the fastest group, each
    # measurement confirmed by a second on another core, survey them again.
    # Every core within the probes' noise of the fastest, at least half of
    # them: a core left out at speed only lengthens the job.
    available = runs.available_cores()
    start = cores.survey(config.probe, available, at_least=cores.half(available))
    say(f"Cores surveyed: {len(available)} available, the fastest group is {start.group}")
    # Beside them, each computation's own calls, counted by the call
    # counter on its one call.
    alongside = {f"{p.name}/calls": own_calls(p, declared[p.name], options.nm,
                                                 context.limits(f"{p.name}/calls"))
                 for p in config.programs if declared[p.name].computations}
    outcomes, counted = measuring.measure_all(config, declared, work, timed, start,
                                              config.probe, context.previous,
                                              limits=context.limits, alongside=alongside)
    end = cores.measure(config.probe, available)
    change = cores.speed_change(start, end)
    machine = cores.machine_speed(
        out, [probe for outcome in outcomes.values() for m in outcome.measurements
              for probe in (m.before, m.after)], start,
        datetime.now().isoformat(timespec="seconds"))

    # Read.
    figures, measurements, measured_on, spans, each, confirmed, at_speed = ({}, {}, {}, {},
                                                                           {}, {}, {})
    documents, by_line = [], {}
    for program in config.programs:
        name = program.name
        kept = measuring.kept_runs(outcomes[f"{name}/runs"], work, name)
        staging.keep(name)
        routines = symbols.own_routines(options.nm, program.objects)
        folder, twin_folder = work / name, work / name / "uncounted"
        report_text = gprof.write_gprof_text(options.gprof, program.binary, folder)
        # The same run by source line, for the profile in callgrind's format.
        by_line[name] = gprof.line_profile(options.gprof, program.binary, folder)
        gprof.write_gprof_text(options.gprof, program.uncounted, twin_folder, counted=False)
        gap = config.entry_gap_bytes
        figures[name] = account.ProgramFigures(
            run=kept.run, twin=kept.twin, core=kept.core, twin_runs=kept.twin_runs,
            calls=gprof.calls(report_text, routines),
            library=gprof.library_calls(report_text, routines),
            samples=gprof.samples(options.nm, program.binary, folder, routines, gap),
            twin_samples=gprof.samples(options.nm, program.uncounted, twin_folder,
                                          routines, gap),
            routines=routines)
        timing = outcomes.get(f"{name}/computations")
        if timing:
            found = measuring.kept_computations(timing, declared[name].computations)
            measurements.update(found.measured)
            spans.update(found.intervals)
            each.update(found.each)
            confirmed.update(found.confirmed)
            at_speed.update(found.at_speed)
            measured_on.update({n: on[0] for n, on in found.cores.items()})
            documents += found.documents
    staging.write("benchmarks.json", json.dumps(documents, indent=1) + "\n")
    staging.keep("benchmarks.log")
    notice = benchmark_json.library_notice(documents[0]) if documents else None

    # Account.
    report = account.build(figures, measurements, computations, comparisons, notice,
                           {name: d.description for name, d in declared.items()},
                           survey=(start, end, change), measured_on=measured_on,
                           spans=spans, confirmation=(outcomes, each, confirmed, at_speed),
                           machine=machine,
                           counted={key: found for program in counted.values()
                                    for key, found in program.items()})
    report.versions = context.versions
    account.add_instruction_ratios(report, jobs.read_summary(folders.get("instructions"),
                                                            "instructions"))

    # Every output from the same figures.
    binaries = {p.name: p.binary for p in config.programs}
    sources = {p.name: str(Path(p.source).resolve()) if p.source else None
               for p in config.programs}
    for name, program in report.programs.items():
        dot_path = staging.path(f"{name}/callgraph.dot")
        results.write_atomic(dot_path, dot.render(name, program))
        if dot_program:
            graphviz.draw(dot_program, dot_path, work / name / "callgraph.svg")
        results.write_atomic(staging.path(f"{name}/callgrind.out"),
                             callgrind_file.render(name, program, binaries[name],
                                                   by_line.get(name), sources[name]))
        results.write_atomic(staging.path(f"{name}/benchmark.json"),
                                    benchmark_file.render(name, report, documents))
    files = (f"Files: {out}/<program>/ (stdout.txt, gmon.out, gprof.txt, callgraph.dot"
             f"{', callgraph.svg' if dot_program else ''}, callgrind.out, benchmark.json, "
             f"uncounted/), {out / 'summary.json'}, {out / 'benchmarks.json'}\n"
             + viewers.lines(out, list(report.programs)))
    missing = [c.program + "/" + c.call for c in report.computations
               if c.seconds is None and timed]
    return job.Outcome(report, terminal.render(report, files),
                       failure="No measured time for: " + ", ".join(missing) if missing
                       else None)


def main():
    launch.run("profile", measure_and_report, __doc__.split("\n\n")[0], default_page=True)
