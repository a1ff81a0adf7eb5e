"""How the outputs write numbers: times with their unit, counts with
thousands separators, ratios in words."""

_SMALL_UNITS = [(1e-3, "ms"), (1e-6, "µs"), (1e-9, "ns")]


def duration(seconds):
    """A time with its unit: 2.931 -> "2.93 s", 0.4731 -> "0.47 s",
    0.0012 -> "1.2 ms", 4.8e-08 -> "48 ns" (at least two significant
    figures below a tenth of a second)."""
    if seconds is None:
        return "n/a"
    if seconds == 0 or abs(seconds) >= 0.1:
        return f"{seconds:,.2f} s"
    for scale, unit in _SMALL_UNITS:
        if abs(seconds) >= scale or unit == "ns":
            value = seconds / scale
            decimals = 1 if abs(value) < 10 else 0
            return f"{value:,.{decimals}f} {unit}"
    return f"{seconds} s"


def with_error(seconds, error):
    """A sampled time and its error, to the hundredth of a second that the
    10 ms samples resolve: "0.43 ± 0.07 s"."""
    return f"{seconds:.2f} ± {error:.2f} s"


def count(value):
    """331160281 -> "331,160,281"; a fraction keeps one decimal."""
    if value is None:
        return "n/a"
    if float(value).is_integer():
        return f"{int(value):,}"
    return f"{value:,.1f}"


def ratio(value):
    """How many times: 9.8e6 -> "9.8 million", 1234 -> "1,234", 2.345 -> "2.3",
    1.04 -> "1.04"."""
    if value is None:
        return "n/a"
    for scale, word in [(1e12, "trillion"), (1e9, "billion"), (1e6, "million")]:
        if value >= scale:
            return f"{value / scale:.2g} {word}" if value / scale < 10 else \
                f"{value / scale:,.0f} {word}"
    if value >= 10:
        return f"{value:,.0f}"
    return f"{value:.2f}" if value < 2 else f"{value:.1f}"


def percent(fraction):
    return "n/a" if fraction is None else f"{100 * fraction:.1f} %"


_CLASS_TEXT = {"phi^n": "φⁿ", "2^n": "2ⁿ", "n^2": "n²", "n^3": "n³"}


def growth_class(name):
    """A class as written for a reader: "phi^n" -> "φⁿ", "n^2" -> "n²"."""
    return _CLASS_TEXT.get(name, name)


# The phrases the terminal and the page share.

def below_resolution(error):
    """What a part that the measurements cannot tell from zero is shown as:
    below twice its error, and never finer than two 10 ms samples."""
    return f"below resolution (< {duration(max(2 * error, 0.02))})"


def counting_estimate(seconds, calls):
    """"about 26 ns at 6.5 ns each": the counting of a program whose cost
    per call was borrowed; None when there is nothing to say."""
    if not calls or not seconds:
        return None
    return f"about {duration(seconds)} at {duration(seconds / calls)} each"


def twin_work_cut(program):
    """Whether the twin's work exceeded what the profiled run took, so that
    the accounting cut it."""
    return program["uncounted_work_seconds"] > program["accounting"]["work_seconds"] + 0.005


def verdict(time_ratio):
    """"9.7 million times as long", "1.11 times as fast"."""
    if time_ratio is None:
        return "no ratio without both times"
    if time_ratio >= 1:
        return f"{ratio(time_ratio)} times as long"
    return f"{ratio(1 / time_ratio)} times as fast"


def calls_against(comparison):
    """"331,160,281 calls against 1", or None without both counts."""
    calls, against = comparison["calls"], comparison["against_calls"]
    if calls is None or against is None:
        return None
    return f"{count(calls)} {'call' if calls == 1 else 'calls'} against {count(against)}"
