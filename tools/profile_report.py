"""The main job: runs the profiled programs and their uncounted twins, times
the compared computations with Google Benchmark, reads the profiles, and
reports what each formulation costs.

usage: profile_report.py --config programs.json --out DIR --gprof GPROF --nm NM

The config (written by the build) lists the programs, each with its
uncounted twin, its object files and its benchmark harness, which lists
what the program computes, reads, compares and sweeps (report.declarations). For each program DIR/<name>/ receives stdout.txt, gmon.out,
gprof.txt, callgraph.dot and, with Graphviz, callgraph.svg, and
DIR/<name>/uncounted/ the twin's stdout.txt, gmon.out and gprof.txt;
DIR/summary.json holds every figure, DIR/benchmarks.json and
benchmarks.log what the benchmark harness wrote, and DIR/report.html shows
it all on one page (with the growth job's results from --growth DIR, when
that job has run).

The pipeline: run (report.runs, report.benchmarks), read (report.profiles),
account (report.summary, report.accounting), then every output from the
same summary (report.export).
"""

import argparse
import json
import shutil
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import benchmarks, declarations, profiles, runs, summary, symbols  # noqa: E402
from report.runs import say  # noqa: E402
from report.export import dot, html, summary_json, terminal  # noqa: E402

def fresh_folder(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for stale in ("gmon.out", "stdout.txt", "gprof.txt", "callgraph.dot", "callgraph.svg"):
        (folder / stale).unlink(missing_ok=True)


def run_job(label, binary, folder, stdin_text):
    def job():
        fresh_folder(folder)
        say(f"[{label}] started")
        result = runs.run_program(binary, folder, stdin_text)
        say(f"[{label}] finished in {result.wall_seconds:.2f} s (CPU {result.cpu_seconds:.2f} s), "
            f"exit status {result.status}")
        return result
    return job


def benchmark_job(binary, name, log):
    def job():
        measurement, document = benchmarks.measure(binary, name, log)
        say(f"[benchmark] {name}: {measurement.seconds:.3g} s, cv {100 * measurement.cv:.1f} %"
            + (f" ({measurement.attempts} attempts)" if measurement.attempts > 1 else ""))
        return measurement, document
    return job


def measure_all(config, declared, out, wanted):
    """Runs every program and twin, and times the wanted computations, each
    on cores of its own; returns ({(program, kind): Run}, [measurement])."""
    programs = config["programs"]
    # Each program next to its twin, so that the two, started together on
    # neighbouring cores, run under the same load.
    run_jobs, run_keys = [], []
    for program in programs:
        for kind in ("profiled", "uncounted"):
            binary = program["binary"] if kind == "profiled" else program["uncounted"]
            folder = out / program["name"] if kind == "profiled" \
                else out / program["name"] / "uncounted"
            label = program["name"] if kind == "profiled" else f"{program['name']}, uncounted"
            run_jobs.append(run_job(label, binary, folder, declared[program["name"]].stdin))
            run_keys.append((program["name"], kind))

    log = out / "benchmarks.log"
    log.write_text("")
    harnesses = {p["name"]: p["harness"] for p in programs}
    bench_jobs = [benchmark_job(harnesses[c.program], c.benchmark, log) for c in wanted]

    plan = runs.plan_cores(runs.available_cores(), run_cores=len(programs))
    say(f"Cores: runs on {plan.runs}, benchmarks on {plan.benchmarks}"
        + ("" if plan.concurrent else " after the runs"))
    results = {}

    def do_runs():
        results["runs"] = runs.on_cores(run_jobs, plan.runs)

    def do_benchmarks():
        results["benchmarks"] = runs.on_cores(bench_jobs, plan.benchmarks) if bench_jobs else []

    if plan.concurrent:
        side = threading.Thread(target=do_benchmarks)
        side.start()
        do_runs()
        side.join()
    else:
        do_runs()
        do_benchmarks()
    if "benchmarks" not in results:
        raise RuntimeError("the benchmarks failed; see " + str(log))
    return dict(zip(run_keys, results["runs"])), results["benchmarks"]


def read_growth(folder):
    """The growth job's summary and plot, where it has run."""
    source = folder / "summary.json"
    if not source.is_file():
        return None, None
    plot = folder / "growth.svg"
    return json.loads(source.read_text()), plot.read_text() if plot.is_file() else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--gprof", default="gprof")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--growth", default="",
                        help="the growth job's folder, whose results the page shows")
    parser.add_argument("--only", action="append", default=[],
                        help="report only this program (repeatable)")
    options = parser.parse_args()

    config = json.loads(Path(options.config).read_text())
    if options.only:
        config["programs"] = [p for p in config["programs"] if p["name"] in options.only]
    out = Path(options.out)
    out.mkdir(parents=True, exist_ok=True)
    declared = declarations.read_all(config)
    computations = [c for d in declared.values() for c in d.computations]
    comparisons = [c for d in declared.values() for c in d.comparisons]
    dot_program = shutil.which("dot")
    if not dot_program:
        say("Graphviz (dot) is not installed: writing callgraph.dot without callgraph.svg "
            "(apt-get install graphviz)")
    # The longest first, so that they start first.
    wanted = sorted(computations, key=lambda c: not c.takes_long)
    if not config.get("timed", True):
        say("The benchmark harness was not built (BUILD_BENCHMARKS is off): no measured times")
        wanted = []

    # Run.
    run_results, measured = measure_all(config, declared, out, wanted)

    # Read.
    figures = {}
    for program in config["programs"]:
        name = program["name"]
        routines = symbols.own_routines(options.nm, program["objects"])
        folder, twin_folder = out / name, out / name / "uncounted"
        report_text = profiles.write_gprof_text(options.gprof, program["binary"], folder)
        profiles.write_gprof_text(options.gprof, program["uncounted"], twin_folder, counted=False)
        gap = config.get("entry_gap_bytes", 0)
        figures[name] = summary.ProgramFigures(
            run=run_results[(name, "profiled")], twin=run_results[(name, "uncounted")],
            calls=profiles.calls(report_text, routines),
            samples=profiles.samples(options.nm, program["binary"], folder, routines, gap),
            twin_samples=profiles.samples(options.nm, program["uncounted"], twin_folder,
                                          routines, gap),
            routines=routines)
    measurements = {m.name: m for m, _ in measured}
    documents = [document for _, document in measured]
    (out / "benchmarks.json").write_text(json.dumps(documents, indent=1) + "\n")
    notice = benchmarks.library_notice(documents[0]) if documents else None

    # Account.
    report = summary.build(figures, measurements, computations, comparisons, notice,
                           {name: d.description for name, d in declared.items()})

    # Every output from the same figures.
    (out / "summary.json").write_text(summary_json.render(report))
    for name, program in report["programs"].items():
        dot_path = out / name / "callgraph.dot"
        dot_path.write_text(dot.render(name, program))
        if dot_program:
            dot.draw(dot_program, dot_path, out / name / "callgraph.svg")
    graphs = {name: (out / name / "callgraph.svg").read_text() if dot_program else None
              for name in report["programs"]}
    growth, growth_svg = read_growth(Path(options.growth)) if options.growth else (None, None)
    page = out / "report.html"
    page.write_text(html.render(report, graphs, dot_missing=not dot_program, growth=growth,
                                growth_svg=growth_svg))
    files = (f"Files: {out}/<program>/ (stdout.txt, gmon.out, gprof.txt, callgraph.dot"
             f"{', callgraph.svg' if dot_program else ''}, uncounted/), {out / 'summary.json'}, "
             f"{out / 'benchmarks.json'}\nThe page: {page}")
    say()
    say(terminal.render(report, files))

    failed = [f"{name} ({kind})" for (name, kind), run in run_results.items() if run.status != 0]
    missing = [c["program"] + "/" + c["call"] for c in report["computations"]
               if c["seconds"] is None and wanted]
    if failed:
        say("A program did not exit with status 0: " + ", ".join(failed))
    if missing:
        say("No measured time for: " + ", ".join(missing))
    if failed or missing:
        sys.exit(1)


if __name__ == "__main__":
    main()
