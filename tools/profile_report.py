"""The main job: runs the profiled programs and their uncounted twins, times
the compared computations with Google Benchmark, reads the profiles, and
reports what each formulation costs.

usage: profile_report.py --config programs.json --out DIR --gprof GPROF --nm NM
                         [--page FILE] [--results KIND=DIR ...] [--only PROGRAM ...]

The config (written by the build) lists the programs, each with its
uncounted twin, its object files and its benchmark harness, which lists
what the program computes, reads, compares and sweeps (report.declarations).
For each program DIR/<name>/ receives stdout.txt, gmon.out,
gprof.txt, callgraph.dot and, with Graphviz, callgraph.svg, and
DIR/<name>/uncounted/ the twin's stdout.txt, gmon.out and gprof.txt;
DIR/summary.json holds every figure, DIR/benchmarks.json and
benchmarks.log what the benchmark harness wrote, and DIR/report.html (or
--page) shows it all on one page, with the other jobs' results where they
have run (--results KIND=DIR).

The pipeline: run, every measurement confirmed by a second (report.measuring,
report.confirm, report.runs, report.benchmarks), read (report.profiles),
account (report.summary, report.accounting), then every output from the
same summary (report.export).
"""

import json
import shutil
import sys
from datetime import datetime
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import (benchmarks, cores, declarations, job, measuring, page, profiles,  # noqa: E402
                    runs, summary, symbols)
from report.runs import say  # noqa: E402
from report.export import dot, summary_json, terminal  # noqa: E402


def main():
    parser = job.parser(__doc__.split("\n\n")[0])
    options = parser.parse_args()

    config, declared = declarations.load(options.config, options.only)
    out = Path(options.out)
    out.mkdir(parents=True, exist_ok=True)
    results = page.results_folders(options, "profile", out)
    computations = [c for d in declared.values() for c in d.computations]
    comparisons = [c for d in declared.values() for c in d.comparisons]
    dot_program = shutil.which("dot")
    if not dot_program:
        say("Graphviz (dot) is not installed: writing callgraph.dot without callgraph.svg "
            "(apt-get install graphviz)")
    timed = config.get("timed", True)
    if not timed:
        say("The benchmark harness was not built (BUILD_BENCHMARKS is off): no measured times")

    # Run: survey the cores, measure everything on the fastest group, each
    # measurement confirmed by a second on another core, survey them again.
    available = runs.available_cores()
    share = cores.half(available)
    start = cores.survey(config["probe"], available, at_least=share, at_most=share)
    say(f"Cores surveyed: {len(available)} available, the fastest group is {start.group}")
    previous = job.read_summary(out)
    outcomes = measuring.measure_all(config, declared, out, timed, start, config["probe"],
                                     previous)
    end = cores.measure(config["probe"], available)
    change = cores.speed_change(start, end)
    machine = cores.machine_speed(
        out, [probe for outcome in outcomes.values() for m in outcome.measurements
              for probe in (m.before, m.after)], start,
        datetime.now().isoformat(timespec="seconds"))

    # Read.
    figures, measurements, measured_on, spans, each, confirmed, at_speed = ({}, {}, {}, {},
                                                                           {}, {}, {})
    documents = []
    for program in config["programs"]:
        name = program["name"]
        kept = measuring.kept_runs(outcomes[f"{name}/runs"], out, name)
        routines = symbols.own_routines(options.nm, program["objects"])
        folder, twin_folder = out / name, out / name / "uncounted"
        report_text = profiles.write_gprof_text(options.gprof, program["binary"], folder)
        profiles.write_gprof_text(options.gprof, program["uncounted"], twin_folder, counted=False)
        gap = config.get("entry_gap_bytes", 0)
        figures[name] = summary.ProgramFigures(
            run=kept.run, twin=kept.twin, core=kept.core, twin_runs=kept.twin_runs,
            calls=profiles.calls(report_text, routines),
            samples=profiles.samples(options.nm, program["binary"], folder, routines, gap),
            twin_samples=profiles.samples(options.nm, program["uncounted"], twin_folder,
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
    (out / "benchmarks.json").write_text(json.dumps(documents, indent=1) + "\n")
    notice = benchmarks.library_notice(documents[0]) if documents else None

    # Account.
    report = summary.build(figures, measurements, computations, comparisons, notice,
                           {name: d.description for name, d in declared.items()},
                           survey=(start, end, change), measured_on=measured_on,
                           spans=spans, confirmation=(outcomes, each, confirmed, at_speed),
                           machine=machine)
    summary.add_instruction_ratios(report, job.read_summary(results.get("instructions")))

    # Every output from the same figures.
    (out / "summary.json").write_text(summary_json.render(report))
    for name, program in report["programs"].items():
        dot_path = out / name / "callgraph.dot"
        dot_path.write_text(dot.render(name, program))
        if dot_program:
            dot.draw(dot_program, dot_path, out / name / "callgraph.svg")
    written = page.write_page(options.page or out / "report.html", results)
    files = (f"Files: {out}/<program>/ (stdout.txt, gmon.out, gprof.txt, callgraph.dot"
             f"{', callgraph.svg' if dot_program else ''}, uncounted/), {out / 'summary.json'}, "
             f"{out / 'benchmarks.json'}\nThe page: {written}")
    say()
    say(terminal.render(report, files))

    failed = [f"{m.unit.split('/')[0]} ({kind})" for outcome in outcomes.values()
              for m in outcome.measurements if m.unit.endswith("/runs")
              for kind, result in (("uncounted", m.kept[0]), ("profiled", m.kept[1]))
              if result.status != 0]
    missing = [c["program"] + "/" + c["call"] for c in report["computations"]
               if c["seconds"] is None and timed]
    if failed:
        say("A program did not exit with status 0: " + ", ".join(failed))
    if missing:
        say("No measured time for: " + ", ".join(missing))
    if failed or missing:
        sys.exit(1)


if __name__ == "__main__":
    main()
