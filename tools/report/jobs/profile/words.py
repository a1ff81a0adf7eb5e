"""The main job's sentences, from its figures: shares, the accounting's
parts, the cores' survey, what the twin's samples say, the cycles, how a
restored computation was timed."""

from report.jobs.shared.sentences import _and
from report.page.numbers import count, duration, percent_plain, share_percent, signed_percent


# The phrases the terminal and the page share.

def below_resolution(error):
    """What a part that the measurements cannot tell from zero is shown as:
    below twice its error, and never finer than two 10 ms samples."""
    return f"below resolution (< {duration(max(2 * error, 0.02))})"


def share_text(routine, resolution_seconds, by_instructions=None):
    """A routine's share of its program's cost: "42 %", or for one that ran
    but the samples could not resolve, "below resolution (< 10 ms of the
    run)", with its share of the instructions where that is known: "below
    resolution (< 10 ms of the run); 69 % of the instructions (callgrind)"."""
    inside = routine.cost_inside
    if inside:
        said = (f"in the time of {_and(inside)}, which nothing measured divides among its "
                "routines" if len(inside) == 1 else
                f"in the times of {_and(inside)}, which nothing measured divides among their "
                "routines")
        if by_instructions is not None:
            said += (f"; its own code executes {percent_plain(by_instructions)} of the "
                     f"instructions of {inside[0]} (cachegrind)")
        return said
    if not routine.cost_below_resolution:
        return share_percent(routine.cost_share or 0.0)
    said = f"below resolution (< {duration(resolution_seconds or 0.01)} of the run)"
    if by_instructions is not None:
        said += f"; {share_percent(by_instructions)} of the instructions (callgrind)"
    return said


def counting_estimate(seconds, calls):
    """"about 26 ns at 6.5 ns each": the counting of a program whose cost
    per call was borrowed; None when there is nothing to say."""
    if not calls or not seconds:
        return None
    return f"about {duration(seconds)} at {duration(seconds / calls)} each"


def twin_work_cut(program):
    """Whether the twin's work exceeded what the profiled run took, so that
    the accounting cut it."""
    return program.uncounted_work_seconds > program.accounting.work_seconds + 0.005


def restore_text(summary):
    """How the computations restored before every call were timed, or None
    where none is: "f(90) has its input restored before every call:
    the restore is timed with the call, and alone beside it in the same
    loop, and its own time is taken off (the restore of f(90) alone:
    12 ns). ..."."""
    restored = [c for c in (summary.computations if summary else []) if c.restore_seconds]
    if not restored:
        return None
    each = ", ".join(f"{c.call}'s {duration(c.restore_seconds)}" for c in restored)
    has = "has its input" if len(restored) == 1 else "have their inputs"
    return (f"{', '.join(c.call for c in restored)} {has} restored before every call: the "
            "restore is timed with the call, with a barrier on each side of the call so that "
            "neither runs under the other, and alone beside it in the same loop with the same "
            f"barriers, and its own time is taken off (the restore alone: {each}). The timer "
            "is never paused around a restore, which would add its own cost.")


def survey_text(summary):
    """What the survey of the cores found, in one or two sentences: which
    were used and which left out, and how much slower those were."""
    cores = summary.cores
    if not cores:
        return None
    used = [c for c in cores if c.used]
    left = [c for c in cores if not c.used]
    slower = [c for c in cores if c.slowdown > 0.10]
    if not left and not slower:
        text = (f"All {len(cores)} cores ran the probes within 10 % of the fastest: "
                "everything was timed on them.")
    elif not left:
        text = (f"Everything was timed on all {len(cores)} cores; at the survey "
                + ", ".join(f"{c.core} was {percent_plain(c.slowdown)} slower"
                            for c in slower) + " than the fastest.")
    else:
        text = (f"Everything was timed on the fastest {len(used)} of {len(cores)} cores "
                f"({', '.join(str(c.core) for c in used)}); left out "
                + ", ".join(f"{c.core} ({percent_plain(c.slowdown)} slower)" for c in left)
                + ".")
    change = summary.speed_change
    if change:
        if change.significant:
            text += (f" By the end their speed had changed by {signed_percent(change.change)},"
                     f" more than their spread of {percent_plain(change.spread)}: each "
                     "measurement was checked against its own core's probes, before and "
                     "after it.")
        else:
            text += (f" By the end their speed had changed by {signed_percent(change.change)},"
                     f" within their spread of {percent_plain(change.spread)}.")
    machine = machine_text(summary)
    return f"{text} {machine}" if machine else text


def machine_text(summary):
    """The probes around this run's measurements against the fastest the
    machine has given in earlier runs, in a sentence, or None before there
    is a record."""
    speed = summary.machine_speed
    if not speed or speed.fastest_recorded is None:
        return None
    seen = (f"the fastest this machine has given ({_ms(speed.fastest_recorded)}, "
            f"{speed.recorded_at.replace('T', ' ')})")
    if speed.slow:
        return (f"Around this run's measurements the probe took {_ms(speed.probe_seconds)}"
                f" (median), {percent_plain(speed.slower_by)} longer than {seen}: the host "
                "was busier, so the times here are likely longer than the machine's own, and a "
                "run at a quieter moment may find them shorter by as much.")
    return (f"Around this run's measurements the probe took {_ms(speed.probe_seconds)} "
            f"(median), within 10 % of {seen}.")


def _ms(seconds):
    return f"{1e3 * seconds:.1f} ms"


def agreement(computation, summary):
    """What the twin's samples say of a computation that the benchmark
    also measured: "" where they do not measure it, else whether the two
    agree, and where they do not, the likely cause."""
    if computation.agrees is None:
        return ""
    twin = f"{duration(computation.uncounted_seconds)} ± " \
           f"{duration(computation.uncounted_seconds_error)}"
    if computation.agrees:
        return f"the twin's samples agree: {twin}"
    change = summary.speed_change
    program = summary.programs[computation.program]
    cores = {c.core: c for c in (summary.cores or [])}
    changed = [cores[core] for core in dict.fromkeys([program.core, computation.core])
               if core in cores and abs(cores[core].change or 0.0)
               > (change.spread if change else 0.05)]
    if changed:
        cause = "; ".join(f"core {c.core}, where the "
                          f"{'twin' if c.core == program.core else 'benchmark'} ran, "
                          f"was {percent_plain(abs(c.change))} "
                          f"{'slower' if c.change > 0 else 'faster'} at the end of the run "
                          "than at its start" for c in changed)
    elif change and change.significant:
        cause = "the cores' speed changed during the run"
    elif (program.core in cores and computation.core in cores
          and abs(cores[program.core].slowdown - cores[computation.core].slowdown)
          > 0.05):
        cause = (f"the twin ran on core {program.core} and the benchmark on core "
                 f"{computation.core}, whose speeds differ")
    else:
        cause = ("the program and the harness place the same code at different addresses, "
                 "which alone can change a loop's speed by a fifth")
    return f"DISAGREES with the twin's samples, {twin}; likely cause: {cause}"


def cycle_text(cycle):
    """"even and odd call each other: 30,001 activations in one
    computation even(30000)"."""
    members = cycle.members
    names = (" and ".join(members) if len(members) == 2
             else ", ".join(members[:-1]) + " and " + members[-1])
    verb = "call each other" if len(members) == 2 else "call one another"
    made = [f"{count(round(n))} activations in one computation {call}"
            for call, n in (cycle.computations or {}).items() if n]
    return f"{names} {verb}" + (": " + "; ".join(made) if made else
                                ": one recursion, its activations counted together")


def differing(summary, comparison):
    """The computations of a comparison whose calls are not alike (as the
    instructions job found them), their times being of calls that differ."""
    made = {(c.program, c.call): c for c in summary.computations}
    return [call for call in (comparison.call, comparison.against_call)
            if (found := made.get((comparison.program, call))) and found.made_twice]


def not_alike_note(comparison, summary):
    """" (the calls of step(100) are not alike: its time is of calls that
    differ)", or ""."""
    calls = differing(summary, comparison)
    if not calls:
        return ""
    return (f" (the calls of {' and '.join(calls)} are not alike: "
            f"{'its time is' if len(calls) == 1 else 'their times are'} of calls that differ)")


def library_text(program):
    """The libraries' routines that the program's own call, said apart from
    them: "the library's routines its code calls, counted but not its own
    (their time is in other): std::vector<int>::push_back 1,000 calls from
    main; operator new[] ..."; None where it calls none."""
    if not program.library:
        return None
    shown = [f"{r.name} {count(r.calls)} {'call' if r.calls == 1 else 'calls'} from "
             + ", ".join(f"{caller}" + (f" ({count(n)})" if len(r.callers) > 1 else "")
                         for caller, n in r.callers.items())
             for r in program.library]
    return ("the library's routines its code calls, counted but not its own (their time is "
            "in other): " + "; ".join(shown))
