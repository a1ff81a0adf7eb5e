"""The optimised job's picture: each compared computation's time at -O0 and
at -O2 as a pair of bars on a log scale, labelled with both times.

usage: python3 -m report.jobs.optimised.plot SUMMARY_JSON OUT_DIR
       (writes OUT_DIR/optimised.svg and optimised.png)

Runs under a Python that has matplotlib; it needs nothing else of the
report but its phrases."""

import json
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from report.jobs.optimised import words  # noqa: E402
from report.jobs.optimised.figures import Summary  # noqa: E402
from report.page import plots  # noqa: E402
from report.page.numbers import duration  # noqa: E402



def draw(summary, out):
    plt.rcParams["svg.fonttype"] = "none"       # text stays text in the SVG
    rows = [c for c in summary.computations if c.seconds_O0 and c.seconds_O2]
    figure, axis = plt.subplots(figsize=(10, 0.62 * len(rows) + 1.6))
    height = 0.38
    for index, c in enumerate(rows):
        y = len(rows) - 1 - index
        axis.barh(y + height / 2, c.seconds_O0, height, color="#24476b",
                  label="-O0, as the programs are built" if index == 0 else None)
        axis.barh(y - height / 2, c.seconds_O2, height, color="#e4572e", hatch="//",
                  edgecolor="white", label="-O2, as a release build" if index == 0 else None)
        axis.text(c.seconds_O0 * 1.15, y + height / 2, duration(c.seconds_O0),
                  va="center", fontsize=8)
        axis.text(c.seconds_O2 * 1.15, y - height / 2,
                  f"{duration(c.seconds_O2)} ({words.speed_of(c)})", va="center", fontsize=8)
    axis.set_yticks(range(len(rows)))
    axis.set_yticklabels([f"{c.program}: {c.call}" for c in reversed(rows)], fontsize=9)
    axis.set_xscale("log")
    low = min(min(c.seconds_O0, c.seconds_O2) for c in rows)
    high = max(max(c.seconds_O0, c.seconds_O2) for c in rows)
    axis.set_xlim(low / 3, high * 40)
    axis.set_xlabel("time of one computation (s, log scale)")
    axis.grid(True, axis="x", which="major", linewidth=0.4, alpha=0.5)
    # A row of its own below the last computation's bars, which no bar or
    # its figure can run under.
    axis.set_ylim(-1.6, len(rows) - 0.4)
    axis.legend(loc="lower right", fontsize=9)
    axis.set_title("Each computation at -O0 and at -O2", fontsize=11)
    figure.tight_layout()
    plots.save(figure, out, "optimised", "Each computation's time at -O0 and at -O2, as a "
               "pair of bars on a log scale")


def main():
    draw(Summary.from_json(json.loads(Path(sys.argv[1]).read_text())), Path(sys.argv[2]))


if __name__ == "__main__":
    main()
