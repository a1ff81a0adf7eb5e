"""The records that several jobs' summaries hold: every measurement a job
made and why a unit was measured again; a timed sweep and its fit; two
routines' lines side by side; and the instructions job's counts of a
program, which the change job makes of both versions."""

from typing import Any, Optional

from report.core.records import dataclass, figure, Record


# ---------------------------------------------------------------------------
# Measurements, confirmed by a second.

@dataclass
class Measurement(Record):
    core: int = figure("the core it was made on")
    probe_before: float = figure("the core's probe before it", "s")
    probe_after: float = figure("the core's probe after it", "s")
    slowed: bool = figure("whether the core slowed during it (its probes)")
    at_speed: bool = figure("whether both probes were within a tenth of the group's fastest")
    moment: int = figure("0 for the measurements made first, then 1, 2 for each further one")
    figures: dict[str, float] = figure("each figure it gave, by name (\"f(40)\", \"f(40) at "
                                       "-O2\", \"the twin's CPU time\")", "s", factory=dict)
    kept: bool = figure("whether the figures reported come from it")
    took: Optional[float] = figure("its wall-clock time; the next run starts the longest "
                                   "first", "s")


@dataclass
class Reason(Record):
    """Why a unit was measured again: one of these is given."""
    slowed: Optional[int] = figure("the core that slowed while it measured", optional=True)
    slowdown: Optional[float] = figure("how much slower than the group's fastest that core "
                                       "was, or the next free one", "share", optional=True)
    passed: Optional[int] = figure("the next free core, not used: slower than the group's "
                                   "fastest at its start", optional=True)
    alone: Optional[bool] = figure("one measurement, which no other confirms", optional=True)
    cores: Optional[list[int]] = figure("the two cores whose measurements differ",
                                        optional=True)
    differ: Optional[list[list[Any]]] = figure(
        "[figure, one measurement's value, the other's] of each figure that differs beyond "
        "its errors", optional=True)


@dataclass
class Again(Record):
    unit: str = figure("what was measured again: \"<program>/runs\", "
                       "\"<program>/computations\", \"<program>/timing\"")
    reasons: list[Reason] = figure("why, one reason for each further measurement",
                                   factory=list)
    confirmed: bool = figure("whether two measurements agree in the end")
    at_speed: Optional[bool] = figure("whether the two that agree were both made at speed")


# ---------------------------------------------------------------------------
# A timed sweep (the growth job's row; the optimised job fits the
# recursions' at both levels).

@dataclass
class OffCurve(Record):
    n: int = figure("the size")
    of_curve: float = figure("its time over the curve's time at that size", "share")


@dataclass
class HoldsFrom(Record):
    """Where a class that fits not every size holds from."""
    class_: str = figure("the class (the expected one)", key="class")
    from_n: int = figure("the smallest size from which every size lies within the tolerance "
                         "of its curve")
    coefficient: float = figure("c of c × g(n) + d, fitted from that size on", "s")
    constant: float = figure("d, the fixed cost of one call", "s")
    off: list[OffCurve] = figure("each smaller size, and how far off the curve it lies",
                                 factory=list)


@dataclass
class LeftOut(Record):
    n: int = figure("the size left out of the fit")
    seconds: float = figure("its call's time, less its restore's", "s")
    restore_seconds: float = figure("its restore's time alone", "s")
    noise_seconds: Optional[float] = figure("the two timings' repetitions' ranges together",
                                            "s")


@dataclass
class PerActivation(Record):
    """What a counted sweep's time per activation does."""
    seconds: list[float] = figure("the time per activation at each size", "s", factory=list)
    low: float = figure("the smallest of them", "s")
    high: float = figure("the largest of them", "s")
    flat: bool = figure("whether the largest lies within the tolerance of the smallest")
    class_: Optional[str] = figure("the class that fits them at every size, rising, or null",
                                   key="class")
    direction: str = figure("\"rises\" or \"falls\", from the smallest size's to the largest's")
    activations_class: Optional[str] = figure("the class of the activations' counts")
    time_class: Optional[str] = figure("the class of the times, where one fits")


@dataclass
class TimedSweep(Record):
    """One routine timed over its sizes, its class fitted to the times."""
    program: str = figure("the program")
    routine: str = figure("the routine, bare or with its parameters where overloaded")
    input: str = figure("what the routine is fed, as the declaration says")
    n: list[int] = figure("the sizes", factory=list)
    seconds: list[float] = figure("one call's time at each size, the fastest repetition, its "
                                  "restore's taken off", "s", factory=list)
    cv: list[float] = figure("the repetitions' spread at each size", "share", factory=list)
    calls: Optional[list[int]] = figure("the recursion's calls at each size (counted sweeps)")
    expected: str = figure("the class the declaration expects: 1, log n, n, n log n, n^2, "
                           "n^3, phi^n, 2^n")
    fitted: Optional[str] = figure("the class that fits best; null where none can be fitted")
    coefficient: Optional[float] = figure("c of c × g(n) + d", "s")
    constant: Optional[float] = figure("d, what one call costs whatever its size", "s")
    rms: Optional[float] = figure("the root mean square of the relative residuals", "share")
    worst: Optional[float] = figure("the largest relative residual: the fit's error", "share")
    fits: bool = figure("whether every size lies within the tolerance of the fitted curve")
    agrees: bool = figure("whether it fits and the class is the expected one")
    tolerance: float = figure("the relative residual a size may leave: 10 %, or twice the "
                              "points' median spread where that is more", "share")
    residuals: Optional[list[OffCurve]] = figure("each size's time against the curve's")
    holds_from: Optional[HoldsFrom] = figure("where no class fits every size: where the "
                                             "expected one holds from")
    restore_seconds: Optional[list[float]] = figure(
        "a restored sweep's restore alone at each size", "s", optional=True)
    left_out: Optional[list[LeftOut]] = figure(
        "a restored sweep's sizes whose call cannot be told from its restore, left out of the "
        "fit", optional=True)
    helper_calls: Optional[list[dict[str, int]]] = figure(
        "a counted sweep's calls of the program's other routines at each size", optional=True)
    activations: Optional[list[int]] = figure(
        "a counted sweep's activations at each size: its calls and its helpers'",
        optional=True)
    per_activation: Optional[PerActivation] = figure(
        "what a counted sweep's time per activation does", optional=True)
    growth_per_step: Optional[float] = figure(
        "an exponential class's factor of the time per step of n", optional=True)
    problem: Optional[str] = figure("why it cannot be fitted", optional=True)


# ---------------------------------------------------------------------------
# Two routines' lines side by side.

@dataclass
class Simulated(Record):
    """What valgrind's cachegrind simulates of one call: this machine's
    caches as valgrind models them (a first level for instructions and one
    for data, and a last level) and a simple branch predictor, not this
    processor's own; exact, and the same on every run."""
    instructions: int = figure("the instructions executed", "instructions")
    data_reads: int = figure("the reads of memory", "reads")
    data_writes: int = figure("the writes", "writes")
    l1_instruction_misses: int = figure("first-level instruction cache misses", "misses")
    l1_data_misses: int = figure("first-level data cache misses, reads and writes", "misses")
    l1_read_misses: int = figure("of them, reads", "misses")
    ll_instruction_misses: int = figure("last-level cache misses of instructions", "misses")
    ll_data_misses: int = figure("last-level cache misses of data, reads and writes",
                                 "misses")
    branches: int = figure("conditional branches", "branches")
    branch_misses: int = figure("of them, mispredicted", "branches")
    indirect_branches: int = figure("indirect branches (a call through a pointer, a "
                                    "return's jump)", "branches")
    indirect_misses: int = figure("of them, mispredicted", "branches")

    @classmethod
    def of_events(cls, events):
        """From cachegrind's events ({"Ir": ..., "D1mr": ...}); None where
        nothing was simulated."""
        if not events or "Bc" not in events:
            return None
        get = events.get
        return cls(instructions=get("Ir", 0), data_reads=get("Dr", 0),
                   data_writes=get("Dw", 0), l1_instruction_misses=get("I1mr", 0),
                   l1_data_misses=get("D1mr", 0) + get("D1mw", 0),
                   l1_read_misses=get("D1mr", 0), ll_instruction_misses=get("ILmr", 0),
                   ll_data_misses=get("DLmr", 0) + get("DLmw", 0), branches=get("Bc", 0),
                   branch_misses=get("Bcm", 0), indirect_branches=get("Bi", 0),
                   indirect_misses=get("Bim", 0))


@dataclass
class LineOfSide(Record):
    line: int = figure("the line's number in the source")
    source: str = figure("its text")
    executions: Optional[int] = figure("how often it ran (gcov); null where gcov counts none")
    instructions: int = figure("the instructions it executed", "instructions")
    branch_misses: Optional[int] = figure("its simulated mispredicted branches, where they are "
                                          "known", "branches", optional=True)
    data_misses: Optional[int] = figure("its simulated first-level data cache misses",
                                        "misses", optional=True)


@dataclass
class Side(Record):
    """One side of a row: a line, or several lines of one routine that do
    the same thing."""
    line: int = figure("its first line")
    lines: list[int] = figure("every line it folds", factory=list)
    source: str = figure("the first line's text")
    executions: Optional[int] = figure("how often its lines ran, together; null where one has "
                                       "no count")
    each_executions: Optional[list[Optional[int]]] = figure(
        "each line's executions, where it folds several")
    each: list[LineOfSide] = figure("each line it folds, with its own text and counts",
                                    factory=list)
    instructions: int = figure("its lines' instructions, together", "instructions")
    branch_misses: Optional[int] = figure("its lines' simulated mispredicted branches, "
                                          "together, where known", "branches", optional=True)
    data_misses: Optional[int] = figure("their simulated first-level data cache misses",
                                        "misses", optional=True)


@dataclass
class Row(Record):
    left: Optional[Side] = figure("the first routine's lines, or null where it has none here")
    right: Optional[Side] = figure("the second routine's lines, or null where it has none here")


@dataclass
class DifferenceRows(Record):
    """The rows that make the difference, each an index into the rows."""
    most: Optional[int] = figure("the shared row whose sides' instructions differ the most")
    by: str = figure("\"executions\" where the lines have their counts, else "
                     "\"instructions\"")
    alike: Optional[int] = figure("the shared row of the most instructions whose sides run "
                                  "about as often")
    alone_left: Optional[int] = figure("the first routine's row of the most instructions "
                                       "that the other has not")
    alone_right: Optional[int] = figure("the second routine's row of the most instructions that "
                                        "the first has not")


@dataclass
class LineTotals(Record):
    """What a routine's lines hold of one computation of it."""
    lines: int = figure("the instructions on its source lines", "instructions")
    off_source: int = figure("its own instructions on no line of the source", "instructions")
    callees: int = figure("those of every routine it called", "instructions")
    total: int = figure("the computation's: the three together", "instructions")


# ---------------------------------------------------------------------------
# The instructions job's counts of a program (the change job makes them of
# both versions).

@dataclass
class RoutineCount(Record):
    name: str = figure("the routine")
    calls: Optional[int] = figure("its entries in a run of the twin (callgrind); null where "
                                  "it never ran")
    self_instructions: Optional[int] = figure("its own instructions in that run",
                                              "instructions")
    inclusive_instructions: Optional[int] = figure(
        "the instructions executed while it ran, entered from elsewhere", "instructions")
    gprof_calls: int = figure("its calls in the profiled program's run (gprof)")
    seen: bool = figure("whether callgrind saw it run")
    callers: Optional[dict[str, int]] = figure("caller -> calls, by callgrind", optional=True)
    cycle: Optional[list[str]] = figure("the routines it calls one another with",
                                        optional=True)
    frame_bytes: Optional[int] = figure("its frame as the compiler lays it out at -O0",
                                        "bytes")
    frame_bytes_O2: Optional[int] = figure("its frame at -O2", "bytes")


@dataclass
class LineCount(Record):
    file: str = figure("the source file")
    line: int = figure("the line")
    routine: Optional[str] = figure("the routine whose code it holds; null for none")
    source: str = figure("its text")
    executions: Optional[int] = figure("how often it ran in a run of the program (gcov); null "
                                       "without a count")
    instructions: Optional[int] = figure("the instructions it executed in a run of the twin",
                                         "instructions")
    branch_misses: Optional[int] = figure("its simulated mispredicted branches, in a "
                                          "computation's lines", "branches", optional=True)
    data_misses: Optional[int] = figure("its simulated first-level data cache misses, in a "
                                        "computation's lines", "misses", optional=True)


@dataclass
class Unattributed(Record):
    routine: str = figure("the routine")
    instructions: int = figure("its instructions given no line of the source",
                               "instructions")
    why: str = figure("why: no debug information, or code from another file")


@dataclass
class LineSum(Record):
    lines: int = figure("the instructions its lines hold, with those given no line",
                        "instructions")
    own: Optional[int] = figure("its own instructions", "instructions", key="self")


@dataclass
class Point(Record):
    n: int = figure("the size")
    instructions: int = figure("one call's instructions at that size", "instructions")
    calls: Optional[int] = figure("its recursion's calls (counted sweeps)", optional=True)
    simulated: Optional[Simulated] = figure("the simulated caches and branches of that call",
                                            optional=True)


@dataclass
class DeclaredComputation(Record):
    """One computation as a program's declaration makes it, with its own
    calls: what every job's computation holds."""
    program: str = figure("the program")
    routine: str = figure("the routine it calls")
    call: str = figure("the call, as the declaration writes it")
    per_run: int = figure("how many of them a run of the program makes")
    calls: Optional[int] = figure("its own calls of its routine's recursion, counted on the one "
                                  "call by the call counter")
    helper_calls: dict[str, int] = figure("the calls it makes of the program's other routines (of "
                                          "a helper shared with other routines, its own calls "
                                          "alone)",
                                          factory=dict)


@dataclass
class CountedComputation(DeclaredComputation):
    instructions: Optional[int] = figure("its instructions at -O0 (cachegrind)", "instructions")
    instructions_O2: Optional[int] = figure("its instructions at -O2 (cachegrind)", "instructions")
    routine_instructions: dict[str, int] = figure(
        "each of the program's routines' own instructions in it at -O0", "instructions",
        factory=dict)
    twin_instructions: Optional[float] = figure(
        "what main's calls of the routine execute each in a run of the twin, where main "
        "makes them as often as a run makes the computation", "instructions")
    agrees_with_twin: Optional[bool] = figure("whether that is this computation's count")
    simulated: Optional[Simulated] = figure("its simulated caches and branches at -O0")
    simulated_O2: Optional[Simulated] = figure("at -O2")
    hardware: Optional[dict[str, int]] = figure(
        "the processor's own counters of it at -O0 (perf stat: cycles, instructions, "
        "branch_misses, cache_misses), where the machine gives them", optional=True)
    made_twice: Optional[list[int]] = figure(
        "its call made twice on the same prepared input (restored between, as every timed "
        "call is): the first call's instructions and the second's, each with its invoker's "
        "few; null where it is too long to make again", "instructions")
    calls_alike: Optional[bool] = figure(
        "whether the two are the same: false for a routine that keeps a state between its "
        "calls (a static counter), whose figures are then its first call's and whose time, "
        "of many calls, is set against none of them; null where not told")
    stack_bytes: Optional[int] = figure("the stack it touched at -O0", "bytes")
    stack_bytes_O2: Optional[int] = figure("at -O2", "bytes")
    depth: Optional[int] = figure("the most of the program's routines active at once",
                                  )
    seconds: Optional[float] = figure("the main job's time of it, of this version", "s",
                                      )
    ns_per_instruction: Optional[float] = figure("that time over its instructions", "ns",
                                                 )
    seconds_O2: Optional[float] = figure("the optimised job's time at -O2", "s")
    speedup_O2: Optional[float] = figure("the optimised job's speed-up")
    speedup_O2_low: Optional[float] = figure("the low end of the speed-up's interval")
    speedup_O2_high: Optional[float] = figure("the high end of the speed-up's interval")
    ns_per_instruction_O2: Optional[float] = figure("the -O2 time over the -O2 instructions",
                                                    "ns")
    other_versions: Optional[list[str]] = figure(
        "the jobs whose figures of it are of another version of the program")


@dataclass
class LinesOfComputation(Record):
    """One computation's lines of its routine, counted in it alone."""
    routine: str = figure("the routine")
    rows: list[LineCount] = figure("its lines with that computation's counts", factory=list)
    totals: LineTotals = figure("what they hold of the computation")


@dataclass
class CountFit(Record):
    coefficient: float = figure("c of c × g(n) + d", "instructions")
    constant: float = figure("d of c × g(n) + d", "instructions")
    rms: float = figure("the root mean square of the relative residuals", "share")


@dataclass
class ModelFit(Record):
    class_: str = figure("the class", key="class")
    coefficient: float = figure("c of c × g(n) + d", "instructions")
    constant: float = figure("d of c × g(n) + d", "instructions")
    rms: float = figure("the root mean square of the relative residuals", "share")
    sizes: list[int] = figure("the sizes it is fitted on (all but the largest, which it "
                              "predicts)", factory=list)


@dataclass
class Prediction(Record):
    n: int = figure("the largest size counted")
    instructions: float = figure("the count predicted there from the smaller sizes",
                                 "instructions")
    checked_instructions: int = figure("the count made at that size", "instructions")
    error: Optional[float] = figure("predicted / counted − 1", "share")


@dataclass
class BeyondStack(Record):
    n: int = figure("the size at which the stack runs out")
    limit_bytes: int = figure("the stack limit", "bytes")
    signal: Optional[str] = figure("the signal that ended the run there, where checked")
    checked: bool = figure("whether a run checked it")


@dataclass
class Named(Record):
    n: int = figure("the size the declaration names (.predicting(n))")
    instructions: Optional[float] = figure("the instructions predicted there", "instructions")
    seconds: Optional[float] = figure("the time that takes at the time per instruction of "
                                      "time_from", "s")
    ns_per_instruction: Optional[float] = figure("that time per instruction", "ns")
    time_from: Optional[str] = figure("where the time per instruction comes from")
    beyond_stack: Optional[BeyondStack] = figure("where the stack runs out before that size",
                                                 optional=True)


@dataclass
class StackPoint(Record):
    n: int = figure("the size")
    depth: Optional[int] = figure("the most of the program's routines active at once")
    stack_bytes: Optional[int] = figure("the stack one call touched", "bytes")


@dataclass
class StackFit(Record):
    coefficient: float = figure("c of c × g(n) + d", "bytes")
    constant: float = figure("d of c × g(n) + d", "bytes")
    rms: float = figure("the root mean square of the relative residuals", "share")
    fitted_well: bool = figure("whether the class fits within 1 %")


@dataclass
class SweepStack(Record):
    points: list[StackPoint] = figure("the stack at each size", factory=list)
    class_: Optional[str] = figure("the class of the stack's growth", key="class")
    fit: Optional[StackFit] = figure("the fit of that class to the stack's bytes")


@dataclass
class CountSweep(Record):
    program: str = figure("the program")
    routine: str = figure("the routine")
    input: str = figure("what it is fed")
    family: str = figure("the sweep's name, the harness's benchmark name less the size")
    expected: str = figure("the class expected")
    points: list[Point] = figure("each size counted", factory=list)
    class_: Optional[str] = figure("the class that fits the counts best", key="class")
    agrees: Optional[bool] = figure("whether it is the expected one, fitted within 1 %")
    fit: Optional[ModelFit] = figure("the fit of the best class, without the largest size")
    fits: dict[str, CountFit] = figure("every class's fit on all the sizes", factory=dict)
    prediction: Optional[Prediction] = figure("the largest size predicted from the others")
    named: Optional[Named] = figure("the size the declaration names, predicted")
    fitted_well: Optional[bool] = figure("whether the best class leaves at most 1 %",
                                         optional=True)
    why: Optional[str] = figure("why nothing could be fitted", optional=True)
    prediction_why: Optional[str] = figure("why nothing is predicted", optional=True)
    made_twice: Optional[list[int]] = figure(
        "its call at the smallest size made twice on the same prepared input: the first "
        "call's instructions and the second's", "instructions")
    twice_n: Optional[int] = figure("the size at which made_twice was counted")
    calls_alike: Optional[bool] = figure(
        "whether the two are the same; where not, each point is its first call, counted in a "
        "run of its own")
    stack: Optional[SweepStack] = figure("the stack at each size, and its class",
                                         optional=True)


@dataclass
class Counting(Record):
    counted_calls: int = figure("the calls the profiled run counted")
    counting_instructions: int = figure("the instructions the profiled run executed beyond "
                                        "its twin", "instructions")
    per_call: Optional[float] = figure("the counting's instructions over the calls",
                                       "instructions")
    seconds_per_call: Optional[float] = figure("the main job's time per counted call, of the "
                                               "same version", "s")


@dataclass
class ComparedPair(Record):
    """Two computations a program's declaration compares, each with its own
    calls: what every job's comparison holds."""
    program: str = figure("the program")
    routine: Optional[str] = figure("the routine of the first computation")
    against: Optional[str] = figure("the routine of the second computation")
    call: str = figure("the first computation")
    against_call: str = figure("the second computation")
    calls: Optional[int] = figure("the first's own calls of its recursion")
    against_calls: Optional[int] = figure("the second's own calls of its recursion")
    helper_calls: dict[str, int] = figure("the first's calls of other routines", factory=dict)
    against_helper_calls: dict[str, int] = figure("the second's calls of other routines",
                                                  factory=dict)


@dataclass
class CountedComparison(ComparedPair):
    instructions: Optional[int] = figure("the first's instructions", "instructions")
    against_instructions: Optional[int] = figure("the second's instructions", "instructions")
    instruction_ratio: Optional[float] = figure("instructions / against_instructions")
    calls_differ: list[str] = figure("those of the two whose calls are not alike "
                                     "(CountedComputation.calls_alike)", factory=list)
    simulated: Optional[Simulated] = figure("the first's simulated caches and branches")
    against_simulated: Optional[Simulated] = figure("the second's")
    lines: Optional[list[Row]] = figure("the two routines' lines side by side, each in its own "
                                        "computation")
    line_totals: Optional[list[LineTotals]] = figure("what each side's lines hold of its "
                                                     "computation")
    difference_rows: Optional[DifferenceRows] = figure("the rows that make the difference",
                                                       )
    time_ratio: Optional[float] = figure("the main job's time ratio, of the same version",
                                         )
    time_ratio_low: Optional[float] = figure("the low end of the time ratio's interval")
    time_ratio_high: Optional[float] = figure("the high end of the time ratio's interval")
    confirmed: Optional[bool] = figure("whether both times were confirmed")
    other_versions: Optional[list[str]] = figure(
        "the jobs whose figures of it are of another version")
