"""The growth plot: one panel per program, time against size on log
scales, each routine's measured points with their spread and its fitted
curve, labelled.

usage: python3 -m report.jobs.growth.plot SUMMARY_JSON OUT_DIR
       (writes OUT_DIR/growth.svg and growth.png)

Runs under a Python that has matplotlib, which may not be the one that
runs the report; it needs nothing else of the report.
"""

import json
import math
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from report.jobs.growth.figures import Summary  # noqa: E402
from report.page import plots  # noqa: E402


PHI = (1 + math.sqrt(5)) / 2

CLASSES = {
    "1": lambda n: 1.0, "log n": math.log, "n": lambda n: n, "n log n": lambda n: n * math.log(n),
    "n^2": lambda n: n ** 2, "n^3": lambda n: n ** 3, "phi^n": lambda n: PHI ** n,
    "2^n": lambda n: 2.0 ** n,
}

CLASS_TEXT = {"1": "constant", "phi^n": "φⁿ", "2^n": "2ⁿ", "n^2": "n²", "n^3": "n³"}

# Markers and dashes as well as colours, so that the curves read in grey.
MARKERS = ["o", "s", "^", "D", "v", "P", "X"]

DASHES = ["-", "--", "-.", ":"]


def curve(row, points=60):
    low, high = row.n[0], row.n[-1]
    if row.fitted in ("phi^n", "2^n"):
        sizes = [low + (high - low) * i / (points - 1) for i in range(points)]
    else:
        sizes = [low * (high / low) ** (i / (points - 1)) for i in range(points)]
    g = CLASSES[row.fitted]
    return sizes, [row.coefficient * g(n) + (row.constant or 0.0) for n in sizes]


def draw(summary, out):
    plt.rcParams["svg.fonttype"] = "none"       # text stays text in the SVG
    # One panel per program, in the order the summary lists them.
    programs = list(dict.fromkeys(r.program for r in summary.routines))
    figure, axes = plt.subplots(1, len(programs), figsize=(5 * len(programs), 6.2),
                                squeeze=False)
    for axis, program in zip(axes[0], programs):
        rows = [r for r in summary.routines if r.program == program]
        for index, row in enumerate(rows):
            colour = f"C{index % 10}"
            fitted = row.fitted if row.fits else None
            label = (f"{row.routine} ({row.input}): "
                     + (CLASS_TEXT.get(fitted, fitted) if fitted else "no class fits")
                     + ("" if row.agrees else
                        f", expected {CLASS_TEXT.get(row.expected, row.expected)}"))
            # One standard deviation each way; below, at most down to a tenth
            # of the value, which a log scale can show.
            spread = [s * cv for s, cv in zip(row.seconds, row.cv)]
            below = [min(d, 0.9 * s) for d, s in zip(spread, row.seconds)]
            axis.errorbar(row.n, row.seconds, yerr=[below, spread],
                          fmt=MARKERS[index % len(MARKERS)], color=colour, markersize=4,
                          capsize=2, linestyle="none")
            if fitted:      # a curve only where a class fits the points
                sizes, times = curve(row)
                axis.plot(sizes, times, DASHES[index % len(DASHES)], color=colour,
                          linewidth=1.2)
            axis.plot([], [], DASHES[index % len(DASHES)], color=colour, linewidth=1.2,
                      marker=MARKERS[index % len(MARKERS)], markersize=4, label=label)
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_title(program)
        axis.set_xlabel("size n")
        axis.set_ylabel("time of one call (s)")
        axis.grid(True, which="major", linewidth=0.4, alpha=0.5)
        axis.legend(fontsize=8.5, loc="upper center", bbox_to_anchor=(0.5, -0.14), frameon=False)
    title = "How each routine's cost grows: measured points (± spread) and the fitted class"
    figure.suptitle(title, fontsize=11)
    figure.tight_layout()
    plots.save(figure, out, "growth", f"{title}, for {', '.join(programs)}", tight=False)


def main():
    summary = Summary.from_json(json.loads(Path(sys.argv[1]).read_text()))
    draw(summary, Path(sys.argv[2]))


if __name__ == "__main__":
    main()
