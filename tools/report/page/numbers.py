"""Numbers as the reports write them: durations, counts, ratios, percentages,
growth classes and instruction counts, the same in every output."""

import math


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


def duration_span(low, high):
    """Two times as one span: "9.0–9.3 ns", "12 ns" where they read the
    same, "0.98 ms–1.1 ms" where their units differ."""
    first, last = duration(low), duration(high)
    if first == last:
        return first
    number, _, unit = first.partition(" ")
    other, _, other_unit = last.partition(" ")
    return f"{number}–{other} {unit}" if unit == other_unit else f"{first}–{last}"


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
    """How many times: 9.8e6 -> "9.8 million", 1.02e7 -> "10.2 million",
    1234 -> "1,234", 2.345 -> "2.3", 1.04 -> "1.04"."""
    if value is None:
        return "n/a"
    for scale, word in [(1e12, "trillion"), (1e9, "billion"), (1e6, "million")]:
        if value >= scale:
            return f"{value / scale:.2g} {word}" if value / scale < 10 else \
                f"{value / scale:.3g} {word}" if value / scale < 1000 else \
                f"{value / scale:,.0f} {word}"
    if value >= 10:
        return f"{value:,.0f}"
    return f"{value:.2f}" if value < 2 else f"{value:.1f}"


def _figures(value, digits):
    """A ratio to the given significant figures, in the words ratio() uses
    for millions and more: (its text, the value the text reads as)."""
    scale, word = next(((sc, w) for sc, w in [(1e12, " trillion"), (1e9, " billion"),
                                                (1e6, " million")] if value >= sc), (1, ""))
    shown = float(f"{value / scale:.{digits}g}")
    decimals = max(digits - 1 - math.floor(math.log10(abs(shown))), 0) if shown else 0
    text = f"{shown:,.{decimals}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text + word, shown * scale


def _value_of(text):
    """The value a ratio's text reads as: "10.2 million" -> 10200000.0."""
    number, _, word = text.replace(",", "").partition(" ")
    return float(number) * {"": 1, "million": 1e6, "billion": 1e9, "trillion": 1e12}[word]


def _digits_of(text):
    """The significant figures a ratio's text shows."""
    return max(len(text.split()[0].replace(",", "").replace(".", "").lstrip("0")), 1)


def interval_texts(estimate, low, high):
    """The texts of a ratio and of its interval's bounds, each to the fewest
    figures that keep it true: a bound that lies on one side of 1 is never
    printed on 1 or past it, nor a bound on its estimate or past it; the
    estimate as ratio() writes it unless more figures are needed for that,
    the bounds to three figures at least. (1.0153, 1.0049, 1.021) ->
    ("1.02", "1.005", "1.021")."""
    plain = ratio(estimate)
    digits = {"estimate": _digits_of(plain), "low": 3, "high": 3}
    base = digits["estimate"]
    for _ in range(12):
        texts, values = {}, {}
        for key, value in (("estimate", estimate), ("low", low), ("high", high)):
            if key == "estimate" and digits[key] == base:
                texts[key], values[key] = plain, _value_of(plain)
            else:
                texts[key], values[key] = _figures(value, digits[key])
        wrong = set()
        if low > 1 and values["low"] <= 1:
            wrong.add("low")
        if high < 1 and values["high"] >= 1:
            wrong.add("high")
        # A bound that reads past the estimate: the coarser of the two gets
        # a figure more (both, where they show as many).
        for bound, past in (("low", low < estimate and values["low"] >= values["estimate"]),
                            ("high", high > estimate and values["high"] <= values["estimate"])):
            if past:
                if digits["estimate"] < digits[bound]:
                    wrong.add("estimate")
                elif digits[bound] < digits["estimate"]:
                    wrong.add(bound)
                else:
                    wrong |= {bound, "estimate"}
        if not wrong:
            break
        for key in wrong:
            digits[key] += 1
    return texts["estimate"], texts["low"], texts["high"]


def percent(fraction):
    return "n/a" if fraction is None else f"{100 * fraction:.1f} %"


_CLASS_TEXT = {"1": "constant", "phi^n": "φⁿ", "2^n": "2ⁿ", "n^2": "n²", "n^3": "n³"}


def growth_class(name):
    """A class as written for a reader: "phi^n" -> "φⁿ", "n^2" -> "n²"."""
    return _CLASS_TEXT.get(name, name)


def percent_plain(fraction):
    return f"{100 * fraction:.0f} %"


def share_percent(fraction):
    """A share of a cost in whole percent, but one that is there yet rounds
    to none to its one figure: 0.004 -> "0.4 %", never "0 %"."""
    if 0 < fraction < 0.005:
        return f"{100 * fraction:.1g} %"
    return percent_plain(fraction)


def signed_percent(fraction):
    return f"{100 * fraction:+.1f} %"


# The instructions job's phrases, shared by the terminal and the page.

def instructions_count(value):
    """An exact count as it is read: 6165553360 -> "6,165,553,360"."""
    if value is None:
        return "n/a"
    return f"{round(value):,}"


def predicted_count(value):
    """A predicted count, to the three significant figures a prediction
    has: 8.65e12 -> "8.65 × 10¹²", 123.4 -> "123"."""
    if value is None:
        return "n/a"
    if abs(value) == float("inf"):
        return "beyond any count"
    if abs(value) < 1e6:
        return f"{value:,.0f}"
    exponent = int(f"{value:e}".split("e")[1])
    mantissa = value / 10 ** exponent
    return f"{mantissa:.3g} × 10{_superscript(exponent)}"


_SUPERSCRIPTS = str.maketrans("-0123456789", "⁻⁰¹²³⁴⁵⁶⁷⁸⁹")


def _superscript(number):
    return str(number).translate(_SUPERSCRIPTS)


def per_instruction(seconds_per_instruction):
    """"0.081 ns" per instruction."""
    if seconds_per_instruction is None:
        return "n/a"
    return f"{seconds_per_instruction * 1e9:.3g} ns"


def long_duration(seconds):
    """A predicted time as a reader says it: "14 minutes", "2.3 hours",
    "41 days", "5,300 years"; below a minute to two figures too, "48 s",
    "2.9 s", "74 ms": an extrapolation is no measurement to the hundredth."""
    if seconds is None:
        return "n/a"
    for scale, unit in [(365.25 * 86400, "years"), (86400, "days"), (3600, "hours"),
                        (60, "minutes")]:
        if seconds >= scale:
            value = seconds / scale
            return f"{value:,.2g} {unit}" if value < 10 else f"{value:,.0f} {unit}"
    if seconds >= 0.1:
        return f"{seconds:.2g} s"
    return duration(seconds)
