"""The growth job's sentences: its verdicts, its errors, what a sweep's
time per activation does."""

from report.jobs.shared.sentences import holds_from_words
from report.page.numbers import duration, duration_span, growth_class, percent, percent_plain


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
