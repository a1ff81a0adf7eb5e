"""The main job: runs the profiled programs and their uncounted twins, times
the compared computations with Google Benchmark, reads the profiles, and
reports what each formulation costs.

usage: profile_report.py --config programs.json --out DIR --gprof GPROF --nm NM
                         [--page FILE] [--results KIND=DIR ...] [--only PROGRAM ...]

The config (written by the build) lists the programs, each with its
uncounted twin, its object files and its benchmark harness, which lists
what the program computes, reads, compares and sweeps (report.declarations). For each program DIR/<name>/ receives stdout.txt, gmon.out,
gprof.txt, callgraph.dot and, with Graphviz, callgraph.svg, and
DIR/<name>/uncounted/ the twin's stdout.txt, gmon.out and gprof.txt;
DIR/summary.json holds every figure, DIR/benchmarks.json and
benchmarks.log what the benchmark harness wrote, and DIR/report.html (or
--page) shows it all on one page, with the other jobs' results where they
have run (--results KIND=DIR).

The pipeline: run (report.runs, report.benchmarks), read (report.profiles),
account (report.summary, report.accounting), then every output from the
same summary (report.export).
"""

import json
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import (benchmarks, cores, declarations, job, page, profiles, runs,  # noqa: E402
                    summary, symbols)
from report.runs import say  # noqa: E402
from report.export import dot, summary_json, terminal  # noqa: E402

def fresh_folder(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for stale in ("gmon.out", "stdout.txt", "gprof.txt", "callgraph.dot", "callgraph.svg"):
        (folder / stale).unlink(missing_ok=True)


def pair_job(program, stdin_text, out):
    """The program's uncounted twin, the program itself and the twin again,
    on the same core one after the other: the difference of the program's
    CPU time and the twin's, the cost of counting the calls, is then not a
    difference of two cores. Of the twin's two runs the faster is kept (a
    passing load only ever slows a run down), its files in uncounted/."""
    name = program["name"]

    def job():
        core = runs.current_core()
        twin_folder, folder = out / name / "uncounted", out / name
        again = out / name / "uncounted-again"
        for each in (twin_folder, folder, again):
            fresh_folder(each)
        first = runs.run_program(program["uncounted"], twin_folder, stdin_text)
        run = runs.run_program(program["binary"], folder, stdin_text)
        second = runs.run_program(program["uncounted"], again, stdin_text)
        twin = first
        if second.status == 0 and second.cpu_seconds < first.cpu_seconds:
            for produced in again.iterdir():
                produced.replace(twin_folder / produced.name)
            twin = second
        shutil.rmtree(again)
        say(f"[{name}] on core {core}: twin CPU {first.cpu_seconds:.2f} s, profiled CPU "
            f"{run.cpu_seconds:.2f} s (wall {run.wall_seconds:.2f} s), twin again "
            f"{second.cpu_seconds:.2f} s; exit status {first.status}, {run.status}, "
            f"{second.status}")
        return core, twin, run, [first.cpu_seconds, second.cpu_seconds]
    return job


def computations_job(harness, name, computations, log):
    """All the program's compared computations in one process on one core,
    their repetitions interleaved: each comparison's two times come from the
    same core at the same time."""
    def job():
        core = runs.current_core()
        measured, document = benchmarks.measure_program(harness, computations, log)
        say(f"[{name}] {len(measured)} computations timed on core {core}: " + ", ".join(
            f"{c.call} {m.seconds:.3g} s (cv {100 * m.cv:.1f} %)"
            for c, m in zip(computations, measured.values())))
        return core, measured, document
    return job


def estimated_seconds(kind, name, declaration, previous):
    """How long a job took the last time (from the last summary.json), or
    None."""
    if not previous or name not in previous.get("programs", {}):
        return None
    if kind == "runs":
        program = previous["programs"][name]
        return program["cpu_seconds"] + 2 * program["uncounted"]["cpu_seconds"]
    rows = {c["call"]: c for c in previous.get("computations", []) if c["program"] == name}
    total = 0.0
    for c in declaration.computations:
        row = rows.get(c.call)
        if row is None or row.get("seconds") is None:
            return None
        total += (row["repetitions"] or 1) * row["seconds"] if c.takes_long else 0.2
    return total


def measure_all(config, declared, out, timed, group, previous=None):
    """Runs every program between two runs of its twin and times every
    program's computations, each such job on one core of the group; returns
    ({program: (core, the faster twin's Run, Run, [the twin's CPU seconds])},
    {program: (core, {name: Measurement}, document)})."""
    log = out / "benchmarks.log"
    log.write_text("")
    jobs = [("runs", p["name"], pair_job(p, declared[p["name"]].stdin, out))
            for p in config["programs"]]
    jobs += [("timing", p["name"], computations_job(p["harness"], p["name"],
                                                    declared[p["name"]].computations, log))
             for p in config["programs"] if timed and declared[p["name"]].computations]
    # The longest first, so that they start first: as long as they took the
    # last time, or else the timings of long computations, then the runs,
    # then the short timings.
    def order(job):
        kind, name, _ = job
        estimate = estimated_seconds(kind, name, declared[name], previous)
        long = any(c.takes_long for c in declared[name].computations)
        rank = 0 if kind == "timing" and long else 1 if kind == "runs" else 2
        return (-estimate if estimate is not None else 0.0, rank)
    jobs.sort(key=order)
    results = runs.on_cores([job for _, _, job in jobs], group)
    found = {"runs": {}, "timing": {}}
    for (kind, name, _), result in zip(jobs, results):
        found[kind][name] = result
    return found["runs"], found["timing"]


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

    # Run: survey the cores, run and time everything on the fastest group,
    # survey them again.
    available = runs.available_cores()
    start = cores.survey(config["probe"], available)
    say(f"Cores surveyed: {len(available)} available, the fastest group is {start.group}")
    previous = job.read_summary(out)
    pairs, timings = measure_all(config, declared, out, timed, start.group, previous)
    end = cores.measure(config["probe"], available)
    change = cores.speed_change(start, end)

    # Read.
    figures = {}
    for program in config["programs"]:
        name = program["name"]
        routines = symbols.own_routines(options.nm, program["objects"])
        folder, twin_folder = out / name, out / name / "uncounted"
        report_text = profiles.write_gprof_text(options.gprof, program["binary"], folder)
        profiles.write_gprof_text(options.gprof, program["uncounted"], twin_folder, counted=False)
        gap = config.get("entry_gap_bytes", 0)
        core, twin, run, twin_runs = pairs[name]
        figures[name] = summary.ProgramFigures(
            run=run, twin=twin, core=core, twin_runs=twin_runs,
            calls=profiles.calls(report_text, routines),
            samples=profiles.samples(options.nm, program["binary"], folder, routines, gap),
            twin_samples=profiles.samples(options.nm, program["uncounted"], twin_folder,
                                          routines, gap),
            routines=routines)
    measurements = {name: measurement for core, measured, _ in timings.values()
                    for name, measurement in measured.items()}
    measured_on = {name: core for core, measured, _ in timings.values() for name in measured}
    documents = [document for _, _, document in timings.values()]
    (out / "benchmarks.json").write_text(json.dumps(documents, indent=1) + "\n")
    notice = benchmarks.library_notice(documents[0]) if documents else None

    # Account.
    report = summary.build(figures, measurements, computations, comparisons, notice,
                           {name: d.description for name, d in declared.items()},
                           survey=(start, end, change), measured_on=measured_on)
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

    failed = [f"{name} ({kind})" for name, (_, twin, run, _) in pairs.items()
              for kind, result in (("uncounted", twin), ("profiled", run)) if result.status != 0]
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
