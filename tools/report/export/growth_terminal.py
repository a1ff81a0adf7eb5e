"""The growth job on the terminal: per routine the sizes swept, the class
expected and the class fitted, and for the recursions the calls beside
the time."""

from .numbers import count, duration, growth_class, percent


_BASE_TEXT = {"phi^n": "φ = 1.618", "2^n": "2ⁿ: 2"}


def _model(row):
    if row["fitted"] is None:
        return "-"
    return f"{duration(row['coefficient'])} × {growth_class(row['fitted'])}"


def verdict(row):
    """agrees, differs, or fits no class (its error beyond the tolerance),
    or cannot be fitted."""
    if row["fitted"] is None:
        return "CANNOT BE FITTED: " + row.get("problem", "")
    if not row.get("fits", True):
        return f"NO CLASS FITS within {percent(row['tolerance'])} (the closest shown)"
    return "agrees" if row["agrees"] else "DIFFERS from the expected class"


def fit_table(summary):
    header = (f"  {'program':<9}{'routine':<22}{'input':<31}{'sizes':<20}{'expected':<9}"
              f"{'fitted':<9}{'fit':<20}{'error':>7}")
    rows = ["How each routine's cost grows (Google Benchmark without profiling; each class "
            "fitted by least squares,\nthe best one kept)", header]
    for r in summary["routines"]:
        sizes = f"{count(r['n'][0])}..{count(r['n'][-1])} ({len(r['n'])})"
        error = percent(r["rms"]) if r["rms"] is not None else "-"
        rows.append(f"  {r['program']:<9}{r['routine']:<22}{r['input']:<31}{sizes:<20}"
                    f"{r['expected']:<9}{r['fitted'] or '-':<9}{_model(r):<20}{error:>7}"
                    f"  {verdict(r)}")
    differing = [r for r in summary["routines"] if not r["agrees"]]
    if differing:
        rows.append(f"{len(differing)} of {len(summary['routines'])} routines do not grow as "
                    "expected: " + ", ".join(
                        f"{r['routine']} ({r['input']}): "
                        + (f"{r['fitted']}, not {r['expected']}" if r.get("fits", True)
                           and r["fitted"] else "no class fits")
                        for r in differing))
    else:
        rows.append(f"All {len(summary['routines'])} fitted classes are the expected ones.")
    return "\n".join(rows)


def calls_table(row):
    rows = [f"  {row['routine']} ({row['input']})"
            + (f": the time grows {row['growth_per_step']:.3f}x with each step of n "
               f"({_BASE_TEXT.get(row['expected'], '')})" if "growth_per_step" in row else ""),
            f"    {'n':>12}{'calls':>14}{'time':>11}{'per call':>10}"]
    for n, calls, seconds in zip(row["n"], row["calls"], row["seconds"]):
        if not calls:
            continue
        rows.append(f"    {count(n):>12}{count(calls):>14}{duration(seconds):>11}"
                    f"{duration(seconds / calls):>10}")
    return "\n".join(rows)


def render(summary):
    sections = [fit_table(summary)]
    counted = [r for r in summary["routines"] if r["calls"]]
    if counted:
        sections.append("\n".join(["Calls beside time (exact, counted at every size; the time "
                                   "per call stays flat: the cost is the count)"]
                                  + [calls_table(r) for r in counted]))
    return "\n\n".join(sections)
