"""The optimised job's sentences: each computation at both levels, its
confirmation, its groups, each routine's calls, each sweep's class."""

from report.jobs.shared.sentences import holds_from_words, left_out_words, time_model
from report.page.numbers import count, duration, duration_span, growth_class, percent_plain, ratio


def optimised_line(c):
    """"f(40): 331,160,281 calls → 15,538,220 (21× fewer: the recursion is
    inlined into itself); 0.48 s → 0.07 s (6.9× faster)"."""
    calls = (f"{count(c['calls_O0'])} {'call' if c['calls_O0'] == 1 else 'calls'} → "
             f"{count(c['calls_O2'])} ({c['change']})")
    time = f"{duration(c['seconds_O0'])} → {duration(c['seconds_O2'])} ({c['speed']})"
    if c.get("folded"):
        time += "; FOLDED: the -O2 time is the timing loop's alone"
    if confirmed := levels_confirmation(c):
        time += f"; {confirmed}"
    if grouped := level_groups_words(c):
        time += f"; {grouped}"
    return f"{c['call']}: {calls}; {time}"


def level_groups_words(c):
    """A level whose measurements fall into two groups, both shown: "at
    -O2 the measurements fall into two groups, 9.0–9.3 ns (cores 2 and 5)
    and 12.2–12.3 ns (cores 3 and 7): the core or the code's layout
    changes this level's time"; "" where none does."""
    said = []
    for level, groups in sorted((c.get("groups") or {}).items()):
        parts = []
        for group in groups:
            values = [m["seconds"] for m in group]
            span = duration_span(min(values), max(values))
            cores = sorted({m["core"] for m in group})
            which = (f"core {cores[0]}" if len(cores) == 1 else
                     "cores " + ", ".join(map(str, cores[:-1])) + f" and {cores[-1]}")
            parts.append(f"{span} ({which})")
        said.append(f"at -{level} the measurements fall into two groups, {' and '.join(parts)}: "
                    "the core or the code's layout in memory changes this level's time")
    return "; ".join(said)


def levels_check(c):
    """A computation's times at both levels in a word: "confirmed",
    "UNCONFIRMED", "slower cores only" (confirmed by two measurements
    slower than the group's fastest), or "–" where nothing was timed."""
    if c.get("confirmed") is None:
        return "–"
    if not c["confirmed"]:
        return "UNCONFIRMED"
    return "slower cores only" if c.get("at_speed") is False else "confirmed"


def levels_confirmation(c):
    """"" for a computation whose times at both levels two measurements
    confirm, made at speed; else what its measurements gave: "UNCONFIRMED:
    0.48 s → 70 ms on core 2, 0.55 s → 81 ms on core 5", or "confirmed
    only slower than the group's fastest: ..."."""
    confirmed = c.get("confirmed")
    if confirmed is None or (confirmed and c.get("at_speed") is not False):
        return ""
    made = ", ".join(f"{duration(m['seconds_O0'])} → {duration(m['seconds_O2'])} on core "
                     f"{m['core']}" + ("" if m.get("at_speed", True) else
                                       " (slower than the group's fastest)")
                     for m in c.get("measurements", []))
    if confirmed:
        return f"confirmed only slower than the group's fastest: {made}"
    return f"UNCONFIRMED: {made}"


def routine_change(r):
    """"f 109 → 4", "g 1 → 0 (inlined or computed at compile time)"."""
    text = f"{r['name']} {count(r['calls_O0'])} → {count(r['calls_O2'])}"
    return text + (f" ({r['note']})" if r.get("note") else "")


def times_words(value, above, below):
    """"4.2× smaller" for a ratio above 1 (above: the word for it), "1.3×
    larger" for one below (by its inverse); "about the same" where it reads
    as 1."""
    shown = ratio(value if value >= 1 else 1 / value)
    if shown in ("1.00", "1"):
        return "about the same"
    return f"{shown}× {above if value >= 1 else below}"


def class_change(s):
    """"f (member n): φⁿ at both levels, 1.3 ns × φⁿ → 0.31 ns × φⁿ (only the
    constant, 4.2× smaller)"; a level whose times no class fits at every
    size (the growth job's verdict) says so instead of a class; and the
    sizes a fit left out are named, each at its own level."""
    left = [f"at -{level}, {w}" for level, w in
            ((level, left_out_words({"left_out": s.get(f"left_out_{level}")}))
             for level in ("O0", "O2")) if w]
    tail = f"; {'; '.join(left)}" if left else ""
    if s["fitted_O0"] is None or s["fitted_O2"] is None:
        return f"{s['routine']} ({s['input']}): cannot be fitted at both levels{tail}"
    unfit = [level for level in ("O0", "O2") if s.get(f"fits_{level}") is False]
    if unfit:
        said = []
        for level in ("O0", "O2"):
            if level not in unfit:
                said.append(f"-{level}: {growth_class(s[f'fitted_{level}'])}")
            elif s.get(f"holds_from_{level}"):
                said.append(f"-{level}: no class fits every size, "
                            f"{holds_from_words(s[f'holds_from_{level}'])}")
            else:
                worst = s.get(f"worst_{level}")
                said.append(f"-{level}: no class fits every size within "
                            f"{percent_plain(s[f'tolerance_{level}'])} (the closest, "
                            f"{growth_class(s[f'fitted_{level}'])}, is "
                            + (f"{percent_plain(worst)} off at worst)" if worst is not None
                               else "off)"))
        return f"{s['routine']} ({s['input']}): " + "; ".join(said) + tail
    before, after = time_model(s, "O0"), time_model(s, "O2")
    if s["same_class"]:
        how = f"only the constant, {times_words(s['constant_ratio'], 'smaller', 'larger')}"
        return (f"{s['routine']} ({s['input']}): {growth_class(s['fitted_O0'])} at both levels, "
                f"{before} → {after} ({how}){tail}")
    return (f"{s['routine']} ({s['input']}): the class changed, {growth_class(s['fitted_O0'])} → "
            f"{growth_class(s['fitted_O2'])} ({before} → {after}){tail}")
