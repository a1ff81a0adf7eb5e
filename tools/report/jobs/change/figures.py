"""The change job's summary: the working tree's programs against a
baseline's, every figure before and after."""

from typing import Any, Optional

from report.core.records import dataclass, figure, Record, Summary as Base
from report.jobs.shared.figures import Again, DifferenceRows, Measurement, Point, Row


@dataclass
class Baseline(Record):
    kind: str = figure("\"revision\" or \"folder\"")
    name: str = figure("as COSTS_BASELINE named it (HEAD by default)")
    commit: Optional[str] = figure("the commit the revision names; null for a folder")
    folder: Optional[str] = figure("the baseline folder's path; null for a revision")


@dataclass
class RoutineChange(Record):
    name: str = figure("the routine")
    state: str = figure("\"same\", \"counts changed\", \"added\" or \"removed\"")
    calls_before: Optional[int] = figure("its calls in a run before")
    calls_after: Optional[int] = figure("its calls in a run after")
    self_instructions_before: Optional[int] = figure("its own instructions before",
                                                     "instructions")
    self_instructions_after: Optional[int] = figure("its own instructions after", "instructions")
    inclusive_instructions_before: Optional[int] = figure("the instructions executed while it "
                                                          "ran, its callees' with its own, before",
                                                          "instructions")
    inclusive_instructions_after: Optional[int] = figure("the instructions executed while it ran, "
                                                         "after", "instructions")


@dataclass
class LinesView(Record):
    lines: list[Row] = figure("the routine's lines before (left) and after (right)",
                              factory=list)
    lines_from: Optional[str] = figure("the computation whose lines these are, in each "
                                       "version; null: a run of the program's")
    difference_rows: Optional[DifferenceRows] = figure("the rows that make the difference")


@dataclass
class Program(Record):
    state: str = figure("\"changed\", \"unchanged\", \"added\" or \"removed\"")
    stdout_same: Optional[bool] = figure("whether it prints the same bytes")
    first_difference: Optional[list[Any]] = figure(
        "[line, before, after] of the first line its output differs in (a line one side lacks "
        "is null)")
    routines: Optional[list[RoutineChange]] = figure("each routine before and after",
                                                     )
    changed_routines: Optional[list[str]] = figure("the routines whose source changed",
                                                   )
    added_routines: Optional[list[str]] = figure("the routines the working tree has and the "
                                                 "baseline has not")
    removed_routines: Optional[list[str]] = figure("the routines the baseline has and the working "
                                                   "tree has not")
    lines: Optional[dict[str, LinesView]] = figure("each changed routine's lines",
                                                   )


@dataclass
class Difference(Record):
    difference: Optional[float] = figure("after − before")
    ratio: Optional[float] = figure("after / before")


@dataclass
class SideMeasurement(Record):
    core: int = figure("the core")
    seconds_before: float = figure("the time before", "s")
    seconds_after: float = figure("the time after", "s")
    at_speed: bool = figure("whether it was made at speed")


@dataclass
class ComputationChange(Record):
    program: str = figure("the program")
    call: str = figure("the computation")
    routine: str = figure("its routine")
    state: str = figure("\"same\", \"added\" or \"removed\"")
    calls_before: Optional[int] = figure("its own calls before")
    calls_after: Optional[int] = figure("its own calls after")
    calls_change: Optional[Difference] = figure("how its own calls changed")
    instructions_before: Optional[int] = figure("its instructions before (-O0)",
                                                "instructions")
    instructions_after: Optional[int] = figure("its instructions after (-O0)", "instructions")
    instructions_change: Optional[Difference] = figure("how its instructions changed")
    depth_before: Optional[int] = figure("the most of the program's routines active at once in "
                                         "it, before")
    depth_after: Optional[int] = figure("that depth after")
    depth_change: Optional[Difference] = figure("how its depth changed")
    stack_bytes_before: Optional[int] = figure("the stack it touched before", "bytes")
    stack_bytes_after: Optional[int] = figure("the stack it touched after", "bytes")
    stack_bytes_change: Optional[Difference] = figure("how its stack changed")
    helper_calls_before: Optional[dict[str, int]] = figure("its calls of other routines "
                                                           "before")
    helper_calls_after: Optional[dict[str, int]] = figure("its calls of other routines after")
    seconds_before: Optional[float] = figure("its time before", "s")
    seconds_after: Optional[float] = figure("its time after", "s")
    seconds_before_high: Optional[float] = figure("the high end of the time before", "s",
                                                  )
    seconds_after_high: Optional[float] = figure("the high end of the time after", "s")
    time_ratio: Optional[float] = figure("after over before, from the rounds that timed both "
                                         "versions in turns on one core")
    time_ratio_low: Optional[float] = figure("the low end of the time ratio's interval")
    time_ratio_high: Optional[float] = figure("the high end of the time ratio's interval")
    time_ratio_rounds: Optional[int] = figure("the rounds that timed both")
    confirmed: Optional[bool] = figure("whether both times were confirmed")
    at_speed: Optional[bool] = figure("whether both were made at speed")
    measurements: Optional[list[SideMeasurement]] = figure("every measurement of both versions' "
                                                           "times, in order",
                                                           )


@dataclass
class SweepChange(Record):
    program: str = figure("the program")
    family: str = figure("the sweep's name, the harness's benchmark name less the size")
    routine: str = figure("its routine")
    input: str = figure("what it is fed")
    state: str = figure("\"same\", \"added\" or \"removed\"")
    class_before: Optional[str] = figure("its class of counts before")
    class_after: Optional[str] = figure("its class of counts after")
    class_changed: bool = figure("whether its class of counts changed")
    points_before: Optional[list[Point]] = figure("its points before")
    points_after: Optional[list[Point]] = figure("its points after")


@dataclass
class Summary(Base):
    JOB = "change"
    VERSION = 1

    baseline: Baseline = figure("what the working tree is compared with")
    programs: dict[str, Program] = figure("what became of each program", factory=dict)
    outside: list[str] = figure("what differs outside the programs: tools, cmake, "
                                "CMakeLists.txt", factory=list)
    golden: list[str] = figure("the programs whose golden files differ", factory=list)
    computations: list[ComputationChange] = figure("each computation before and after",
                                                   factory=list)
    sweeps: list[SweepChange] = figure("each sweep's class before and after", factory=list)
    nothing: Optional[bool] = figure("true where no program changed, and nothing was measured",
                                     optional=True)
    job_seconds: Optional[dict[str, float]] = figure("how long each run took", "s",
                                                     optional=True)
    measurements: Optional[dict[str, list[Measurement]]] = figure(
        "every measurement made, per unit (<program>/timing)", optional=True)
    measured_again: Optional[list[Again]] = figure("each unit measured again, and why",
                                                   optional=True)
