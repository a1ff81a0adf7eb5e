"""The instructions job's sentences: its verdicts on exact counts, the
stack, the lines' totals, why a comparison has no time."""

import math

from report.jobs.shared.sentences import (instructions_against_time, per_thousand, simulated_sides,
                                          size_in_bytes)
from report.page.numbers import count, growth_class, long_duration, percent, percent_plain
from report.stats.fit import COUNTS_FIT_WELL


def count_verdict(s):
    """A sweep's exact counts against its expected class, the verdict its
    figures hold (agrees): "agrees"; "does not agree: it fits best, but the
    counts leave 1.2 % about it, beyond the 1 % an exact fit leaves" where
    the class is the expected one but fits the counts no better than that
    (as random input or calls that differ leave them); "DIFFERS from the
    expected n²" where the best class is another."""
    if s.class_ != s.expected:
        return f"DIFFERS from the expected {growth_class(s.expected)}"
    if not s.agrees:
        return (f"does not agree: it fits best, but the counts leave "
                f"{percent(s.fit.rms)} about it, beyond the {percent_plain(COUNTS_FIT_WELL)} "
                "an exact fit leaves")
    return "agrees"


def sweep_alike_words(s):
    """Where a sweep's calls are not alike: "its calls are not alike: at n
    = 16 its first call executes 358 instructions and its second 716 (it
    keeps a state between its calls): each point is its first call,
    counted in a run of its own"; None where they are."""
    if s.calls_alike is not False:
        return None
    first, second = s.made_twice
    return (f"its calls are not alike: at n = {count(s.twice_n)} its first call executes "
            f"{count(first)} instructions and its second {count(second)} (it keeps a state "
            "between its calls): each point is its first call, counted in a run of its own")


def count_model(fitted, class_name):
    """"7.035 × n² + 41,890": a fit on counts, its coefficient to four
    significant figures and its constant to the instruction."""
    constant = round(fitted.constant)
    text = f"{fitted.coefficient:.4g} × {growth_class(class_name)}"
    if constant:
        text += f" {'+' if constant > 0 else '−'} {abs(constant):,}"
    return text


def no_time_words(c):
    """Why a comparison of the instructions job has no time beside its
    counts, and what gives it one."""
    if "profile" in (c.other_versions or []):
        return (f"the main job's times are of another version of {c.program}: run "
                "cmake --workflow --preset profile")
    return "no time yet: run the main job, cmake --workflow --preset profile"


# What a formulation costs in memory.

YEAR = 365.25 * 24 * 3600


def memory_line(c):
    """"f(40): 40 deep, 1,904 bytes of stack (536 bytes at -O2)", or None
    without the figures."""
    if c.depth is None and c.stack_bytes is None:
        return None
    deep = f"{count(c.depth)} deep" if c.depth is not None else "depth n/a"
    text = f"{c.call}: {deep}, {size_in_bytes(c.stack_bytes)} of stack"
    if c.stack_bytes_O2 is not None:
        text += f" ({size_in_bytes(c.stack_bytes_O2)} at -O2)"
    return text


def stack_growth(s):
    """"grows as n, 48 bytes more per n" / "stays at 32 bytes", or None."""
    stack = s.stack
    if not stack or not stack.class_ or not stack.fit:
        return None
    fitted = stack.fit
    if stack.class_ == "1":
        return f"stays at {size_in_bytes(round(fitted.coefficient))}"
    text = f"grows as {growth_class(stack.class_)}"
    if stack.class_ == "n":
        text += f", {size_in_bytes(round(fitted.coefficient))} more per n"
    return text


def beyond_stack_text(named):
    """"n = 10,000,000 lies beyond where its stack runs out (n = 576,716,
    killed by SIGSEGV at the 8 MiB limit): it cannot run there", or None
    where the named size runs."""
    beyond = named.beyond_stack if named else None
    if not beyond:
        return None
    how = (f"killed by {beyond.signal}" if beyond.checked and beyond.signal
           else "predicted")
    return (f"n = {count(named.n)} lies beyond where its stack runs out (n = "
            f"{count(beyond.n)}, {how} at the {size_in_bytes(beyond.limit_bytes)} limit): "
            "it cannot run there")


def limit_text(limit):
    """Where the stack runs out, and whether that was checked: "reaches the
    8 MiB stack limit at n ≈ 262,144: checked, it survives n = 235,930 and
    is killed by SIGSEGV at n = 288,358"."""
    text = (f"reaches the {size_in_bytes(limit.limit_bytes)} stack limit at n ≈ "
            f"{count(limit.predicted_n)}")
    if not limit.checked:
        seconds = limit.log10_seconds
        if seconds is not None:
            if seconds < 9:
                taken = long_duration(10 ** seconds)
            else:
                taken = f"10^{count(round(seconds - math.log10(YEAR)))} years"
            return text + f", which would take {taken} to get to first (not run)"
        if limit.log10_instructions is not None:
            return text + (f", after 10^{count(round(limit.log10_instructions))} "
                           "instructions (not run)")
        return text + " (not run)"
    survived, failed = limit.survived_n, limit.failed_n
    other = limit.not_the_stack
    if other:
        return (text + ", not confirmed: "
                + (f"it survives n = {count(survived)}, but " if survived else "")
                + f"at n = {count(other.n)} it is killed by {other.signal} with a "
                f"{size_in_bytes(other.stack_bytes)} stack too, so something other than "
                "the stack stops it first (its input's preparation, say, which is made at "
                "that size too and may not hold it)")
    if survived and failed:
        return (text + f": checked, it survives n = {count(survived)} and is killed by "
                f"{limit.signal} at n = {count(failed)}")
    said = []
    said.append(f"survives n = {count(survived)}" if survived else "does not survive 0.9 n")
    said.append(f"is killed by {limit.signal} at n = {count(failed)}" if failed
                else "still runs at 1.1 n")
    return text + ": checked, and the prediction is off: it " + " and ".join(said)


def stack_sweeps(summary):
    """One sentence per sweep whose stack was measured: how it grows and,
    where it grows, where it runs out: "the stack of f (n) grows as n, 48
    bytes more per n; it reaches the 8 MiB stack limit at n ≈ ..."."""
    limits = {limit.family: limit for limit in (summary.stack_limits or [])}
    said = []
    for s in summary.sweeps:
        growth = stack_growth(s)
        if growth:
            text = f"the stack of {s.routine} ({s.input}) {growth}"
            if s.family in limits:
                text += f"; it {limit_text(limits[s.family])}"
            said.append(text)
    return said


def lines_total_words(c):
    """What the totals of a comparison's lines leave out, each side counted
    in its own computation: "the lines of f hold 50,000,016 of the
    162,500,016 instructions of f(5000000); the other 112,500,000 run in
    the routines it calls"; with "N more of its own stand on no line of the
    source" where some do; None where the lines hold each computation's
    every instruction (or nothing is known)."""
    said = []
    for routine, call, totals in zip((c.routine, c.against),
                                     (c.call, c.against_call),
                                     c.line_totals or []):
        if not totals or totals.lines >= totals.total:
            continue
        text = (f"the lines of {routine} hold {count(totals.lines)} of the "
                f"{count(totals.total)} instructions of {call}")
        rest = []
        if totals.off_source:
            rest.append(f"{count(totals.off_source)} more of its own stand on no line of "
                        "the source")
        if totals.callees:
            rest.append(f"the other {count(totals.callees)} run in the routines it calls")
        said.append(text + ("; " + " and ".join(rest) if rest else ""))
    return "; ".join(said) if said else None


def o2_words(c):
    """What -O2 did to a computation's instructions and time, in words (its
    speed-up the optimised job's), or None without both."""
    if not c.instructions_O2 or not c.instructions or not c.speedup_O2:
        return None
    if c.calls_alike is False:
        return None             # no one call's time to set against its counts
    low, high = c.speedup_O2_low, c.speedup_O2_high
    return instructions_against_time(c.instructions_O2 / c.instructions,
                                     1 / c.speedup_O2, 1 / high if high else None,
                                     1 / low if low else None, subject="at -O2 it")


# The simulation of the caches and the branch predictor.

def simulation_words(simulation):
    """What was simulated, and the machine's counters: "simulated by
    cachegrind: this machine's caches as valgrind models them (I1 32 KiB,
    D1 48 KiB, LL 512 MiB) and a simple branch predictor, not this
    processor's own; exact, the same on every run. This machine gives no
    hardware counters (...)"."""
    if simulation is None:
        return None
    sizes = []
    for described in simulation.caches:
        name, _, rest = described.partition(" cache:")
        size = rest.strip().split(" B,")[0].replace(",", "")
        if size.isdigit():
            sizes.append(f"{name.strip()} {size_in_bytes(int(size))}")
    text = ("The misses and mispredictions are simulated by valgrind's cachegrind: this "
            "machine's caches as valgrind models them"
            + (f" ({', '.join(sizes)})" if sizes else "")
            + " and a simple branch predictor, not this processor's own; exact, and the same "
            "on every run")
    if simulation.warnings:
        text += f" (valgrind warned: {'; '.join(w.rstrip('.') for w in simulation.warnings)})"
    text += ". "
    if simulation.no_counters:
        text += (f"This machine gives no hardware counters ({simulation.no_counters}): "
                 "nothing here is counted by the processor itself")
    elif not simulation.perf:
        text += ("This machine gives hardware counters, but Linux's perf is not installed to "
                 "read them (apt-get install linux-perf)")
    else:
        text += ("This machine gives hardware counters: each computation's cycles, "
                 "instructions, branch misses and cache misses are read by perf beside the "
                 "simulation's")
    return text


def comparison_simulated(c):
    """What the simulation says of a comparison's two sides, against the
    main job's time where it is one call's; None without both."""
    time = c.time_ratio if not c.calls_differ else None
    return simulated_sides(c.simulated, c.against_simulated, time,
                           (c.routine or c.call, c.against or c.against_call))


def levels_simulated(c):
    """What the simulation says of a computation at -O2 against -O0, and
    whether it goes the way of the optimised job's time; None without both."""
    time = (1 / c.speedup_O2 if c.speedup_O2 and c.calls_alike is not False else None)
    return simulated_sides(c.simulated_O2, c.simulated, time, ("-O2", "-O0"))


def sweep_simulated_words(s):
    """How a sweep's simulated misses and mispredictions go with n, per
    thousand instructions: "simulated first-level data misses per 1,000
    instructions: 0.12 at n = 16, 9.1 at n = 4,096, rising past n ≈ 1,024;
    mispredicted branches: 1.5 to 1.5"; None without the simulation."""
    points = [p for p in s.points if p.simulated is not None and p.instructions]
    if len(points) < 2:
        return None

    def rates(field):
        return [per_thousand(getattr(p.simulated, field), p.instructions) for p in points]
    said = []
    for field, what in (("l1_data_misses", "first-level data misses"),
                        ("branch_misses", "mispredicted branches")):
        values = rates(field)
        first, last = values[0], values[-1]
        text = (f"{what} per 1,000 instructions {_rate(first)} at n = {count(points[0].n)}, "
                f"{_rate(last)} at n = {count(points[-1].n)}")
        rising = next((p.n for p, v in zip(points, values)
                       if v > max(2 * first, first + 1)), None)
        if rising is not None and rising != points[0].n:
            text += f", rising past n ≈ {count(rising)}"
        said.append(text)
    return "simulated " + "; ".join(said)


def _rate(value):
    return f"{value:.2g}" if value < 100 else f"{value:,.0f}"
