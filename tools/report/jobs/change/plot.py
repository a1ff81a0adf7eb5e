"""The change job's picture: each computation's time and instructions before
and after the change, as pairs of bars on log scales.

usage: python3 -m report.jobs.change.plot SUMMARY_JSON OUT_DIR
       (writes OUT_DIR/change.svg and change.png)

Runs under a Python that has matplotlib; it needs nothing else of the
report but its numbers and the records they are read into."""

import json
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from report.jobs.change.figures import Summary  # noqa: E402
from report.page import plots  # noqa: E402
from report.page.numbers import duration, instructions_count  # noqa: E402


def draw(summary, out):
    plt.rcParams["svg.fonttype"] = "none"
    rows = [c for c in summary.computations if c.state == "same"]
    figure, axes = plt.subplots(1, 2, figsize=(12, 0.62 * max(len(rows), 1) + 1.8))
    height = 0.38
    for axis, (field, label, text) in zip(axes, (
            ("seconds", "time of one computation (s, log scale)", duration),
            ("instructions", "instructions at -O0 (log scale)", instructions_count))):
        shown = [c for c in rows if getattr(c, f"{field}_before") and getattr(c, f"{field}_after")]
        for index, c in enumerate(shown):
            y = len(shown) - 1 - index
            axis.barh(y + height / 2, getattr(c, f"{field}_before"), height, color="#9aa5b1",
                      label="before" if index == 0 else None)
            axis.barh(y - height / 2, getattr(c, f"{field}_after"), height, color="#24476b",
                      label="after" if index == 0 else None)
            for offset, value in ((height / 2, getattr(c, f"{field}_before")),
                                  (-height / 2, getattr(c, f"{field}_after"))):
                axis.text(value * 1.15, y + offset, text(value), va="center", fontsize=8)
        axis.set_yticks(range(len(shown)))
        axis.set_yticklabels([f"{c.program}: {c.call}" for c in reversed(shown)],
                             fontsize=9)
        if shown:
            low = min(min(getattr(c, f"{field}_before"), getattr(c, f"{field}_after")) for c in shown)
            high = max(max(getattr(c, f"{field}_before"), getattr(c, f"{field}_after")) for c in shown)
            axis.set_xscale("log")
            axis.set_xlim(low / 3, high * 40)
            # Above the bars, where no bar or its figure can run under it.
            axis.legend(loc="lower right", bbox_to_anchor=(1.0, 1.0), ncol=2, fontsize=9,
                        frameon=False)
        axis.set_xlabel(label)
        axis.grid(True, axis="x", which="major", linewidth=0.4, alpha=0.5)
    figure.suptitle("Each computation before and after the change", fontsize=11)
    figure.tight_layout()
    plots.save(figure, out, "change", "Each computation's time and instructions before and "
               "after the change, as pairs of bars on log scales")


def main():
    draw(Summary.from_json(json.loads(Path(sys.argv[1]).read_text())), Path(sys.argv[2]))


if __name__ == "__main__":
    main()
