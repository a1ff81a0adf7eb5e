"""The optimised job's summary: each compared computation at -O0 and at -O2,
its calls and its times; each program's routines' calls at both levels;
the recursions' sweeps fitted at both levels."""

from typing import Optional

from report.core.records import dataclass, figure, Record, Summary as Base
from report.jobs.shared.figures import Again, HoldsFrom, LeftOut, Measurement


@dataclass
class LevelMeasurement(Record):
    core: int = figure("the core it was made on")
    seconds_O0: float = figure("its time at -O0, the median of its rounds", "s")
    seconds_O2: float = figure("its time at -O2", "s")
    at_speed: bool = figure("whether it was made at speed")


@dataclass
class GroupMember(Record):
    core: int = figure("the core")
    seconds: float = figure("the measurement's time at that level", "s")


@dataclass
class Computation(Record):
    program: str = figure("the program")
    routine: str = figure("the routine it calls")
    call: str = figure("the call, as the declaration writes it")
    calls_O0: int = figure("its calls of its routine's recursion at -O0 (gprof of its driver)")
    calls_O2: int = figure("its calls of its routine's recursion at -O2")
    self_calls_O0: int = figure("the recursion's calls of itself at -O0")
    self_calls_O2: int = figure("the recursion's calls of itself at -O2")
    inlined_callees: dict[str, int] = figure(
        "the program's routines it called at -O0 and no longer calls at -O2, with their "
        "calls", factory=dict)
    seconds_O0: Optional[float] = figure("its time at -O0, the faster of two measurements "
                                         "that agree", "s")
    seconds_O2: Optional[float] = figure("its time at -O2, the faster of two measurements that "
                                         "agree", "s")
    seconds_O0_low: Optional[float] = figure("the low end of the -O0 time's interval", "s")
    seconds_O0_high: Optional[float] = figure("the high end of the -O0 time's interval", "s")
    seconds_O2_low: Optional[float] = figure("the low end of the -O2 time's interval", "s")
    seconds_O2_high: Optional[float] = figure("the high end of the -O2 time's interval", "s")
    confirmed: Optional[bool] = figure("whether both times were confirmed; null where nothing "
                                       "was timed")
    at_speed: Optional[bool] = figure("whether both were made at speed")
    measurements: list[LevelMeasurement] = figure("every measurement made, each of both levels",
                                                  factory=list)
    cv_O2: Optional[float] = figure("the spread of the -O2 rounds", "share")
    speedup: Optional[float] = figure("seconds_O0 / seconds_O2: the ratio of the two times "
                                      "shown")
    speedup_low: Optional[float] = figure("the speed-up's low end, from the two kept measurements "
                                          "of each level")
    speedup_high: Optional[float] = figure("the speed-up's high end")
    groups: dict[str, list[list[GroupMember]]] = figure(
        "for a level whose measurements fall into two groups: both", factory=dict)
    rounds_O0: list[float] = figure("every round's time at -O0", "s", factory=list)
    rounds_O2: list[float] = figure("every round's time at -O2", "s", factory=list)
    folded: bool = figure("whether the -O2 time is the timing loop's alone: the compiler "
                          "folded the computation")
    clones: list[str] = figure("the copies g++ made of the routine at -O2, by their names' "
                               "suffixes (\".part.0\", \".cold\")", factory=list)
    cycle: list[str] = figure("the routines it recurses through with it, where it calls "
                              "others that call it back", factory=list)


@dataclass
class RoutineCalls(Record):
    name: str = figure("the routine")
    calls_O0: int = figure("its calls in a run of the program at -O0")
    calls_O2: int = figure("its calls in a run of the program at -O2")
    gone: Optional[bool] = figure("whether the -O2 program no longer enters it")
    present_O2: Optional[bool] = figure("whether any code of it is left in the -O2 program",
                                        )


@dataclass
class Program(Record):
    stdout_same: bool = figure("whether the -O2 program writes the profiled program's bytes")
    status_O2: int = figure("the -O2 program's exit status")
    routines: list[RoutineCalls] = figure("each routine's calls at both levels", factory=list)


@dataclass
class Sweep(Record):
    program: str = figure("the program")
    routine: str = figure("the routine")
    input: str = figure("what it is fed")
    expected: str = figure("the class expected")
    n: list[int] = figure("the sizes", factory=list)
    seconds_O0: list[float] = figure("the time at each size at -O0", "s", factory=list)
    seconds_O2: list[float] = figure("the time at each size at -O2", "s", factory=list)
    fitted_O0: Optional[str] = figure("the class fitted at -O0")
    fitted_O2: Optional[str] = figure("the class fitted at -O2")
    coefficient_O0: Optional[float] = figure("c of c × g(n) + d at -O0", "s")
    coefficient_O2: Optional[float] = figure("c of c × g(n) + d at -O2", "s")
    constant_O0: Optional[float] = figure("d of c × g(n) + d at -O0, what one call costs whatever "
                                          "its size", "s")
    constant_O2: Optional[float] = figure("d of c × g(n) + d at -O2", "s")
    rms_O0: Optional[float] = figure("the rms of the relative residuals at -O0", "share")
    rms_O2: Optional[float] = figure("the rms of the relative residuals at -O2", "share")
    worst_O0: Optional[float] = figure("the largest relative residual at -O0", "share")
    worst_O2: Optional[float] = figure("the largest relative residual at -O2", "share")
    fits_O0: bool = figure("whether every size lies within the tolerance at -O0")
    fits_O2: bool = figure("whether every size lies within the tolerance at -O2")
    tolerance_O0: float = figure("the tolerance at -O0", "share")
    tolerance_O2: float = figure("the tolerance at -O2", "share")
    holds_from_O0: Optional[HoldsFrom] = figure("where the expected class holds from at -O0")
    holds_from_O2: Optional[HoldsFrom] = figure("where the expected class holds from at -O2")
    left_out_O0: list[LeftOut] = figure("the sizes left out of the -O0 fit", factory=list)
    left_out_O2: list[LeftOut] = figure("the sizes left out of the -O2 fit", factory=list)
    same_class: bool = figure("whether both levels fit the same class")
    constant_ratio: Optional[float] = figure("coefficient_O0 / coefficient_O2, of the same "
                                             "class")


@dataclass
class Summary(Base):
    JOB = "optimised"
    VERSION = 1

    computations: list[Computation] = figure("every compared computation", factory=list)
    programs: dict[str, Program] = figure("each program's runs at both levels", factory=dict)
    sweeps: list[Sweep] = figure("each counted sweep fitted at both levels", factory=list)
    job_seconds: dict[str, float] = figure("how long each piece of work took", "s",
                                           factory=dict)
    measurements: dict[str, list[Measurement]] = figure(
        "every measurement made, per unit (<program>/timing)", factory=dict)
    measured_again: list[Again] = figure("each unit measured again, and why", factory=list)
