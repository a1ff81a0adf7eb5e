"""The growth job's sentences: its verdicts, its errors, what a sweep's
time per activation does."""

from report.core import versions
from report.jobs.shared.sentences import LEFT_OUT, holds_from_words, per_thousand
from report.page.numbers import (count, duration, duration_span, growth_class, percent,
                                 percent_plain)


def fit_error(row, rms="rms", worst="worst"):
    """A time fit's error: its largest relative residual beside their rms,
    "12 % at worst, rms 5.1 %"."""
    if getattr(row, worst) is None:
        return "–"
    return f"{percent(getattr(row, worst))} at worst, rms {percent(getattr(row, rms))}"


def growth_verdict(row):
    """A timed series against its expected class, in the growth job's
    words, the terminal's and the page's: "agrees"; "DIFFERS from the
    expected n²"; where no class holds at every size, where the expected
    one holds from (holds_from_words), or that none fits; "cannot be
    fitted"."""
    if row.fitted is None:
        return "cannot be fitted"
    if not row.fits:
        found = row.holds_from
        if found:
            return f"no class fits every size: {holds_from_words(found)}"
        return (f"no class fits every size within {percent_plain(row.tolerance)} (the "
                f"closest, {growth_class(row.fitted)}, is {percent_plain(row.worst)} "
                "off at worst)")
    if row.agrees:
        return "agrees"
    return f"DIFFERS from the expected {growth_class(row.expected)}"


def per_activation_words(row):
    """What the row's times per activation do, as its figures show: "the
    time per call stays flat (2.9-3.1 ns)", "the time per call grows as
    log n: calls grow as n, time as n log n", or "the time per call rises
    from 3.5 ns to 7.0 ns (no class fits it)"; None without counts."""
    found = row.per_activation
    if not found:
        return None
    what = "the time per activation" if any(row.helper_calls or []) else \
        "the time per call"
    span = duration_span(found.low, found.high)
    if found.flat:
        return f"{what} stays flat ({span}): the cost is the count"
    if found.class_:
        said = f"{what} grows as {growth_class(found.class_)}"
        if found.activations_class and found.time_class:
            said += (f": {'activations' if 'activation' in what else 'calls'} grow as "
                     f"{growth_class(found.activations_class)}, time as "
                     f"{growth_class(found.time_class)}")
        return said + f" ({span})"
    first, last = found.seconds[0], found.seconds[-1]
    return (f"{what} {found.direction} from {duration(first)} to {duration(last)}, "
            "following no class")


# Why the time is not the count: the time per instruction, beside the
# instructions job's simulated misses and mispredictions of the same sweep.

# A time per instruction rises where its last size's is this much its
# first's, or more (beyond what a load's spread makes of it).
RISES = 1.25


def per_instruction_words(row, counted):
    """Where a timed sweep's time per instruction rises with n (its times
    over the instructions job's exact counts of the same sweep, at the
    sizes both have; counted: that job's CountSweep, of the same version,
    or None), whether its simulated misses or mispredictions per thousand
    instructions rise with it: "the time per instruction rises from 0.043
    ns to 0.12 ns as n grows from 1,024 to 262,144; its simulated
    first-level data misses per 1,000 instructions rise from 0.1 to 9 with
    it (past n ≈ 12,000)", or that they do not and the simulation does
    not explain it. None where it does not rise or there is no count."""
    if counted is None:
        return None
    points = {p.n: p for p in counted.points if p.instructions}
    common = [(n, t, points[n]) for n, t in zip(row.n, row.seconds) if n in points]
    if len(common) < 2:
        return None
    (n0, t0, p0), (n1, t1, p1) = common[0], common[-1]
    first, last = t0 / p0.instructions, t1 / p1.instructions
    if last < RISES * first:
        return None
    text = (f"the time per instruction rises from {_ns(first)} to {_ns(last)} as n grows from "
            f"{count(n0)} to {count(n1)}")
    if p0.simulated is None or p1.simulated is None:
        return text + " (no simulation of its caches: run the instructions job)"
    rising, flat = [], []
    for field, what in (("l1_data_misses", "first-level data misses"),
                        ("ll_data_misses", "last-level data misses"),
                        ("branch_misses", "mispredicted branches")):
        a, b = (per_thousand(getattr(p.simulated, field), p.instructions) for p in (p0, p1))
        shown = f"{_rate(a)} to {_rate(b)}"
        if b > max(2 * a, a + 1):
            past = next((n for n, _, p in common if p.simulated is not None and per_thousand(
                getattr(p.simulated, field), p.instructions) > max(2 * a, a + 1)), None)
            rising.append(f"{what} per 1,000 instructions rise from {shown} with it"
                          + (f" (past n ≈ {count(past)})" if past and past != n0 else ""))
        else:
            flat.append(f"{what} {shown}")
    if rising:
        return text + "; its simulated " + "; its ".join(rising)
    return (text + "; its simulated misses and mispredictions per 1,000 instructions do not "
            f"rise with it ({', '.join(flat)}): the simulation does not explain it (it leaves "
            f"out {LEFT_OUT})")


def _ns(seconds):
    return f"{seconds * 1e9:.2g} ns"


def _rate(value):
    return f"{value:.2g}" if value < 100 else f"{value:,.0f}"


def counted_sweep(row, growth, counted):
    """The instructions job's count (its Summary: counted) of the same
    sweep as a timed row of the growth job's summary, where both are of one
    version of the program; None otherwise."""
    if counted is None or not versions.same(row.program, growth, counted):
        return None
    return next((s for s in counted.sweeps
                 if (s.program, s.routine, s.input) == (row.program, row.routine, row.input)),
                None)
