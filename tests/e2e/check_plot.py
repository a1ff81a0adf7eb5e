"""The growth plot is drawn: the plot writer, run by a Python with
matplotlib on a small summary, writes growth.svg and growth.png, and the
SVG keeps its labels as text. Without matplotlib the test is skipped
(exit status 77), naming the package.

usage: check_plot.py [--python PYTHON_WITH_MATPLOTLIB]   (found as the growth job finds it)
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import harness

TOOLS = Path(__file__).resolve().parents[2] / "tools"
from report.jobs.growth.figures import Summary
from report.jobs.shared.figures import TimedSweep
from report.tools import matplotlib

SKIPPED = 77


def row(program, routine, fitted, sizes, model, agrees=True):
    return TimedSweep(program=program, routine=routine, input="n", n=sizes,
                      seconds=[model(n) for n in sizes], cv=[0.02] * len(sizes),
                      expected=fitted if agrees else "n", fitted=fitted,
                      coefficient=model(1), constant=0.0, rms=0.01, worst=0.02, fits=True,
                      agrees=agrees, tolerance=0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--python", default="")
    options = parser.parse_args()
    options.python = options.python or matplotlib.plotting_python()
    if not options.python:
        print("SKIPPED: no Python with matplotlib (apt-get install python3-matplotlib)")
        sys.exit(SKIPPED)

    phi = (1 + 5 ** 0.5) / 2
    summary = Summary(routines=[
        row("fibonaci", "Fibonacci_rekurzivne", "phi^n", list(range(12, 33, 2)),
            lambda n: 1.3e-9 * phi ** n),
        row("fibonaci", "Fibonacci_iteraci", "n", [64, 256, 1024, 4096], lambda n: 1e-9 * n),
        row("rekurze", "bubbleSort", "n^2", [625, 1250, 2500, 5000], lambda n: 7e-10 * n * n,
            agrees=False),
    ]).stamped()
    failures = harness.Failures()
    with tempfile.TemporaryDirectory(prefix="plot-") as out:
        source = Path(out) / "summary.json"
        source.write_text(json.dumps(summary.to_json()))
        result = subprocess.run([options.python, "-m", "report.jobs.growth.plot", str(source), out],
                                capture_output=True, text=True, check=False,
                                env={**os.environ, "PYTHONPATH": str(TOOLS)})
        failures.check(result.returncode == 0, f"plot.py failed: {result.stderr[-800:]}")
        for name in ("growth.svg", "growth.png"):
            path = Path(out) / name
            failures.check(path.is_file() and path.stat().st_size > 1000,
                           f"{name} is missing or empty")
        svg = Path(out) / "growth.svg"
        if svg.is_file():
            text = svg.read_text()
            for label in ("fibonaci", "rekurze", "Fibonacci_rekurzivne", "expected n"):
                failures.check(label in text, f"growth.svg has no text {label!r}")
    failures.exit()


if __name__ == "__main__":
    main()
