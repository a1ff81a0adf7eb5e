"""The growth job on the terminal: per routine the sizes swept, the class
expected and the class fitted, and for the recursions the calls beside
the time."""

from report.jobs.growth import words
from report.jobs.shared import sentences
from report.page.numbers import count, duration, growth_class
from report.page.table import table


_BASE_TEXT = {"phi^n": "φ = 1.618", "2^n": "2ⁿ: 2"}


def _model(row):
    if row.fitted is None:
        return "-"
    return sentences.time_model(row)


def verdict(row):
    """The growth job's verdict (phrases.growth_verdict), and where the
    series cannot be fitted, why."""
    said = words.growth_verdict(row)
    if row.fitted is None:
        return f"CANNOT BE FITTED: {row.problem or ''}"
    return said


def fit_table(summary):
    rows = []
    for r in summary.routines:
        sizes = f"{count(r.n[0])}..{count(r.n[-1])} ({len(r.n)})" if r.n else "-"
        rows.append([r.program, r.routine, r.input, sizes, growth_class(r.expected),
                     growth_class(r.fitted) if r.fitted else "-", _model(r),
                     words.fit_error(r), verdict(r)])
        left = sentences.left_out_words(r.left_out)
        if left:
            rows.append(f"    {r.routine} ({r.input}): {left}")
    rows = ["How each routine's cost grows (Google Benchmark without profiling; each class "
            "fitted as c × g(n) + d on\nthe times relative to each, the best one kept; it "
            "agrees only where every size lies within the tolerance)"] + table(
        ("program", "routine", "input", "sizes", "expected", "fitted", "fit", "error", ""),
        rows, "<<<<<<<><")
    differing = [r for r in summary.routines if not r.agrees]
    if differing:
        rows.append(f"{len(differing)} of {len(summary.routines)} routines do not grow as "
                    "expected at every size: " + ", ".join(
                        f"{r.routine} ({r.input}): "
                        + (f"{growth_class(r.fitted)}, not {growth_class(r.expected)}"
                           if r.fits and r.fitted else
                           sentences.holds_from_words(r.holds_from) if r.holds_from
                           else "no class fits")
                        for r in differing))
    elif len(summary.routines) == 1:
        rows.append("The fitted class is the expected one.")
    else:
        rows.append(f"All {len(summary.routines)} fitted classes are the expected ones.")
    return "\n".join(rows)


def calls_table(row):
    """One counted sweep: its calls beside its times, and what its times
    per activation do, said of these rows."""
    helpers = row.helper_calls or [{} for _ in row.calls]
    activations = row.activations or row.calls
    per = "per activation" if any(helpers) else "per call"
    cells = [(count(n), sentences.sweep_calls(calls, h), duration(seconds),
              duration(seconds / a) if a else "-")
             for n, calls, h, seconds, a in zip(row.n, row.calls, helpers, row.seconds,
                                                activations) if calls]
    header = ("n", "calls", "time", per)
    widths = [max(len(c[k]) for c in cells + [header]) for k in range(4)]
    said = words.per_activation_words(row)
    rows = [f"  {row.routine} ({row.input})" + (f": {said}" if said else "")]
    if row.growth_per_step is not None:
        rows.append(f"    the time grows {row.growth_per_step:.3f}x with each step of n "
                    f"({_BASE_TEXT.get(row.expected, '')})")
    rows.append("    " + "  ".join(h.rjust(w) for h, w in zip(header, widths)))
    for cell in cells:
        rows.append("    " + "  ".join(c.rjust(w) for c, w in zip(cell, widths)))
    return "\n".join(rows)


def render(summary, instructions=None):
    """The job's terminal; instructions: the instructions job's summary,
    whose counts of the same sweeps tell the time per instruction."""
    sections = [fit_table(summary)]
    counted = [r for r in summary.routines if r.calls]
    if counted:
        sections.append("\n".join(["Calls beside time (exact, counted at every size, with the "
                                   "calls each makes of other routines)"]
                                  + [calls_table(r) for r in counted]))
    per = [(r, words.per_instruction_words(r, words.counted_sweep(r, summary, instructions)))
           for r in summary.routines]
    per = [f"  {r.routine} ({r.input}): {said}" for r, said in per if said]
    if per:
        sections.append("\n".join(["Why the time is not the count (the times over the "
                                   "instructions job's exact counts)"] + per))
    return "\n\n".join(sections)
