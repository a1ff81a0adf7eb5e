"""The lesson's rows: one per comparison, every figure the jobs have for
it, each from the summary of the job that measured it. The rows are made
anew from the summaries each time (they are never written), so they carry
no version of their own."""

from typing import Optional

from report.core.records import dataclass, figure, Record
from report.jobs.shared.figures import Simulated


@dataclass
class Class(Record):
    input: str = figure("what the sweep feeds the routine")
    fitted: Optional[str] = figure("the class fitted")
    exact: bool = figure("whether it is fitted to exact instruction counts (else to times)")


@dataclass
class AtO2(Record):
    seconds_O0: Optional[float] = figure("the computation's time at -O0", "s")
    seconds_O2: Optional[float] = figure("at -O2", "s")
    speedup: Optional[float] = figure("-O0 over -O2")
    speedup_low: Optional[float] = figure("its low end")
    speedup_high: Optional[float] = figure("its high end")
    calls_O0: Optional[int] = figure("the routine's calls at -O0")
    calls_O2: Optional[int] = figure("at -O2")


@dataclass
class Has(Record):
    profile: bool = figure("whether the main job has figures of the row")
    instructions: bool = figure("whether the instructions job has")
    growth: bool = figure("whether a class of either side is known")
    optimised: bool = figure("whether the optimised job has")


@dataclass
class LessonRow(Record):
    program: str = figure("the program")
    call: str = figure("the computation")
    against_call: str = figure("the one it is set against")
    routine: Optional[str] = figure("the computation's routine")
    against: Optional[str] = figure("the other's")
    time_ratio: Optional[float] = figure("the call's time over the other's (main job)")
    time_ratio_low: Optional[float] = figure("its low end")
    time_ratio_high: Optional[float] = figure("its high end")
    time_ratio_rounds: Optional[int] = figure("the rounds that timed both")
    confirmed: Optional[bool] = figure("whether both times were confirmed")
    instruction_ratio: Optional[float] = figure("the call's instructions over the other's")
    calls: Optional[int] = figure("the computation's own calls of its routine")
    against_calls: Optional[int] = figure("the other's")
    helper_calls: Optional[dict[str, int]] = figure("its calls of other routines")
    against_helper_calls: Optional[dict[str, int]] = figure("the other's")
    classes: Optional[list[Class]] = figure("the routine's classes, one per sweep; null where "
                                            "no job fitted any")
    against_classes: Optional[list[Class]] = figure("the other routine's")
    o2: Optional[AtO2] = figure("what -O2 does to the computation")
    against_o2: Optional[AtO2] = figure("to the other")
    has: Has = figure("which jobs have figures of the row")
    simulated: Optional[Simulated] = figure("the call's simulated caches and branches (the "
                                            "instructions job)")
    against_simulated: Optional[Simulated] = figure("the other's")
    calls_differ: list[str] = figure("the computations of the two whose calls are not alike "
                                     "(the instructions job's finding)", factory=list)
    stale: list[str] = figure("the jobs whose last figures of the program are of another "
                              "version of it", factory=list)
