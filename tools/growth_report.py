"""The growth job: times each routine of the programs over a range of sizes
with the Google Benchmark harness, counts the recursions' calls at each
size, finds each routine's growth class from the data and shows it.

usage: growth_report.py --benchmarks routine_benchmarks --calls growth_calls --out DIR
                        [--plot-python PYTHON]

DIR receives summary.json, benchmarks.json (Google Benchmark's own JSON of
every sweep) and, with matplotlib (run by PYTHON), growth.svg and
growth.png.
"""

import argparse
import json
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from report import benchmarks, growth, runs  # noqa: E402
from report.runs import say  # noqa: E402
from report.export import growth_terminal, summary_json  # noqa: E402

TOOLS = Path(__file__).resolve().parent

def sweep_job(binary, sweep):
    def job():
        # The repetitions of all sizes in random order, so that a passing
        # load spreads over the sizes instead of bending the curve.
        document, _ = benchmarks.run_harness(binary, growth.filter_for(sweep),
                                             "--benchmark_enable_random_interleaving=true")
        say(f"[{sweep.routine}, {sweep.input}] {len(growth.read_points(document, sweep.family))} "
            "sizes timed")
        return document
    return job


def count_calls(binary, sweep, points):
    output = subprocess.run([binary, sweep.routine, *[str(p.argument) for p in points]],
                            capture_output=True, text=True, check=True).stdout
    counted = dict(line.split() for line in output.splitlines())
    return [int(counted[str(p.argument)]) for p in points]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--benchmarks", required=True)
    parser.add_argument("--calls", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--plot-python", default="",
                        help="a Python with matplotlib; none: no plot")
    options = parser.parse_args()
    out = Path(options.out)
    out.mkdir(parents=True, exist_ok=True)

    # Measure: every sweep on a core of its own.
    cores = runs.available_cores()
    say(f"Timing {len(growth.SWEEPS)} sweeps on cores {cores}")
    documents = runs.on_cores([sweep_job(options.benchmarks, s) for s in growth.SWEEPS], cores)
    merged = {"context": documents[0].get("context", {}),
              "benchmarks": [entry for d in documents for entry in d.get("benchmarks", [])]}
    (out / "benchmarks.json").write_text(json.dumps(merged, indent=1) + "\n")

    # Read, count and fit.
    rows = []
    for sweep, document in zip(growth.SWEEPS, documents):
        points = growth.read_points(document, sweep.family)
        calls = count_calls(options.calls, sweep, points) if sweep.counted else None
        rows.append(growth.analyse(sweep, points, calls))
    summary = {"routines": rows}

    # Every output from the same figures.
    (out / "summary.json").write_text(summary_json.render(summary))
    say()
    say(growth_terminal.render(summary))
    files = [out / "summary.json", out / "benchmarks.json"]
    if options.plot_python:
        # As a module of the report's package, which this Python may not
        # have on its path.
        subprocess.run([options.plot_python, "-m", "report.export.plot", str(out / "summary.json"),
                        str(out)], check=True, env={**os.environ, "PYTHONPATH": str(TOOLS)})
        files += [out / "growth.svg", out / "growth.png"]
    else:
        say("matplotlib is not installed: no growth.svg or growth.png "
            "(apt-get install python3-matplotlib)")
    say()
    say("Files: " + ", ".join(str(f) for f in files))


if __name__ == "__main__":
    main()
