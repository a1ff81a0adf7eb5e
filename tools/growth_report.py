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
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import benchmarks, cores, declarations, growth, job, page, runs  # noqa: E402
from report.runs import say  # noqa: E402
from report.export import drawing, growth_terminal, summary_json  # noqa: E402


def program_job(harness, name, sweeps):
    def job():
        # All the sweeps of one program, drawn in one panel, in one process
        # on one core, the repetitions of all their sizes in random order:
        # a passing load spreads over the sizes and the sweeps instead of
        # bending one curve or lifting one against another.
        document, _ = benchmarks.run_harness(harness, growth.filter_for_all(sweeps),
                                             "--benchmark_enable_random_interleaving=true")
        say(f"[{name}] {len(sweeps)} sweeps timed")
        return document
    return job


def count_calls(binary, sweep, points):
    output = subprocess.run([binary, sweep.family, *[str(p.argument) for p in points]],
                            capture_output=True, text=True, check=True).stdout
    counted = dict(line.split() for line in output.splitlines())
    return [int(counted[str(p.argument)]) for p in points]


def main():
    parser = job.parser(__doc__.split("\n\n")[0], gprof=False)
    options = parser.parse_args()
    out = Path(options.out)
    out.mkdir(parents=True, exist_ok=True)
    config, declared = declarations.load(options.config, options.only)
    swept = [p for p in config["programs"] if declared[p["name"]].sweeps]

    # Measure: each program's sweeps on a core of its own, of the fastest
    # group of cores.
    survey = cores.survey(config["probe"], runs.available_cores())
    say(f"Timing the sweeps of {len(swept)} programs on the fastest cores, {survey.group}")
    documents = runs.on_cores([program_job(p["harness"], p["name"], declared[p["name"]].sweeps)
                               for p in swept], survey.group)
    merged = {"context": documents[0].get("context", {}) if documents else {},
              "benchmarks": [entry for d in documents for entry in d.get("benchmarks", [])]}
    (out / "benchmarks.json").write_text(json.dumps(merged, indent=1) + "\n")

    # Read, count and fit.
    rows = []
    for program, document in zip(swept, documents):
        for sweep in declared[program["name"]].sweeps:
            points = growth.read_points(document, sweep.family)
            calls = count_calls(program["calls"], sweep, points) if sweep.counted else None
            rows.append(growth.analyse(sweep, points, calls))
    summary = {"routines": rows}

    # Every output from the same figures.
    (out / "summary.json").write_text(summary_json.render(summary))
    say()
    say(growth_terminal.render(summary))
    files = [out / "summary.json", out / "benchmarks.json"]
    drawn = drawing.draw("plot", out / "summary.json", out, ["growth.svg", "growth.png"])
    if drawn:
        files += drawn
    else:
        say("matplotlib is not installed: no growth.svg or growth.png "
            "(apt-get install python3-matplotlib)")
    written = page.write_page(options.page, page.results_folders(options, "growth", out))
    say()
    say("Files: " + ", ".join(str(f) for f in files) + (f"\nThe page: {written}" if written else ""))


if __name__ == "__main__":
    main()
