"""The main job's summary: each program's profiled run and its twin's,
where its CPU time went, its routines; every compared computation's time
and calls; the comparisons; the cores and every measurement made."""

from typing import Optional

from report.core.records import dataclass, figure, Record, Summary as Base
from report.jobs.shared.figures import Again, ComparedPair, DeclaredComputation, Measurement


@dataclass
class Parts(Record):
    work_seconds: float = figure("the routines' own work: the twin's samples in them", "s")
    counting_seconds: float = figure("the counting of the calls: the profiled run's CPU time "
                                     "less the twin's", "s")
    other_seconds: float = figure("the rest: start-up, output, samples outside the routines, "
                                  "the builds' layout", "s")


@dataclass
class Resolved(Record):
    work: bool = figure("whether the work is told from zero")
    counting: bool = figure("whether the counting is measured")
    other: bool = figure("whether the rest is told from zero")


@dataclass
class TwinRun(Record):
    cpu_seconds: float = figure("the twin's CPU time, its faster run", "s")
    wall_seconds: float = figure("its wall-clock time", "s")
    sampled_seconds: float = figure("the time its samples cover", "s")
    status: int = figure("its exit status")
    cpu_seconds_of_runs: list[float] = figure("the CPU time of each of its runs", "s",
                                              factory=list)


@dataclass
class Routine(Record):
    name: str = figure("the routine, bare or with its parameters where overloaded")
    calls: int = figure("its entries in a run of the program (gprof), recursive ones included; "
                        "main's is 0, for the profiler does not count the call that enters it")
    self_seconds: float = figure("the profiled run's samples in it", "s")
    self_seconds_error: float = figure("the statistical error of the profiled run's samples "
                                       "in it", "s")
    uncounted_self_seconds: float = figure("the twin's samples in it", "s")
    uncounted_self_seconds_error: float = figure("the statistical error of the twin's samples in "
                                                 "it", "s")
    callers: dict[str, int] = figure("caller -> calls", factory=dict)
    caller_seconds: dict[str, float] = figure(
        "caller -> the time the arc carries to it, gprof's rule on the self times (what "
        "callgrind.out holds as the arc's inclusive time)", "s",
        factory=dict)
    cost_seconds: float = figure("its real cost in a run, as the program's cost_basis says",
                                 "s", default=0.0)
    cost_per_call_seconds: Optional[float] = figure("that over its calls; null where nothing "
                                                    "measured it", "s")
    cost_inside: Optional[list[str]] = figure(
        "the computations whose times hold its cost, which nothing divides among their "
        "routines; null for a routine with a cost of its own")
    cost_below_resolution: bool = figure("whether it ran and neither basis resolves it (no "
                                         "sample, no measured computation of its own): its "
                                         "cost_share is then null, never 0",
                                         default=False)
    cost_share: Optional[float] = figure("its share of the program's cost; null where not "
                                         "known", "share")


@dataclass
class Cycle(Record):
    members: list[str] = figure("the routines that call one another", factory=list)
    computations: dict[str, Optional[int]] = figure(
        "call -> the activations of all of them in that one computation", factory=dict)


@dataclass
class LibraryCall(Record):
    """A library's routine that the program's own routines call: counted,
    but not the program's."""
    name: str = figure("the routine, as the library names it")
    calls: int = figure("its calls in the profiled run")
    callers: dict[str, int] = figure("the program's routines that call it -> calls",
                                     factory=dict)


@dataclass
class Program(Record):
    cpu_seconds: float = figure("the profiled run's CPU time", "s")
    wall_seconds: float = figure("its wall-clock time", "s")
    sampled_seconds: float = figure("the time its samples cover", "s")
    status: int = figure("its exit status")
    core: Optional[int] = figure("the core it and its twin ran on")
    uncounted: TwinRun = figure("the twin's run")
    counted_calls: int = figure("the calls the profiled run counted")
    accounting: Parts = figure("where its CPU time went")
    accounting_error: Parts = figure("each part's error")
    accounting_resolved: Resolved = figure("which parts are told from zero")
    uncounted_work_seconds: float = figure("the twin's work before it is cut to what the profiled "
                                           "run took, where the two runs differ by more than the "
                                           "counting", "s")
    counting_seconds_per_call: Optional[float] = figure(
        "the counting over the calls; null where the program counts too few to measure it",
        "s")
    routines: list[Routine] = figure("its routines, most own time first", factory=list)
    cycles: list[Cycle] = figure("the routines that call one another", factory=list)
    library: list[LibraryCall] = figure(
        "the libraries' routines the program's own call, most calls first (their samples are "
        "in the accounting's other part)", factory=list)
    cost_basis: str = figure("\"uncounted\": each routine's own time in the twin's run; "
                             "\"computations\": the measured computations", default="uncounted")
    resolution_seconds: float = figure("the sampling period", "s", default=0.01)
    description: Optional[str] = figure("what the program computes", optional=True)
    confirmed: Optional[bool] = figure("whether its runs were confirmed", optional=True)


@dataclass
class RoundsMeasured(Record):
    core: int = figure("the core")
    seconds: float = figure("the measurement's figure, the median of its rounds", "s")
    at_speed: bool = figure("whether it was made at speed")
    rounds: list[float] = figure("its time in each round", "s", factory=list)


@dataclass
class Computation(DeclaredComputation):
    seconds: Optional[float] = figure("its time, the faster of two measurements that agree; "
                                      "null where it could not be measured", "s")
    seconds_low: Optional[float] = figure("the low end of its interval", "s")
    seconds_high: Optional[float] = figure("the high end of its interval", "s")
    measurements: list[RoundsMeasured] = figure("every measurement made, in order",
                                                factory=list)
    confirmed: Optional[bool] = figure("whether two measurements agree")
    at_speed: Optional[bool] = figure("whether both were made at speed")
    cv: Optional[float] = figure("the spread of the rounds of both", "share")
    repetitions: Optional[int] = figure("how many rounds timed it")
    iterations: Optional[int] = figure("Google Benchmark's iterations in a round")
    repetition_seconds: Optional[list[float]] = figure("its time in each round of both", "s")
    restore_seconds: Optional[float] = figure("its restore alone, timed beside it and taken "
                                              "off; null where nothing is restored", "s")
    core: Optional[int] = figure("where the faster was timed")
    uncounted_seconds: Optional[float] = figure("what the twin's samples say of one of it; "
                                                "null where they do not measure it", "s")
    uncounted_seconds_error: Optional[float] = figure("the statistical error of the twin's "
                                                      "samples of it", "s")
    agrees: Optional[bool] = figure("whether the twin's samples and the time agree")
    made_twice: Optional[list[int]] = figure(
        "where the instructions job found its calls not alike, the instructions of its first "
        "call and its second on the same prepared input: its time is then of calls that "
        "differ; null otherwise", "instructions")


@dataclass
class Comparison(ComparedPair):
    seconds: Optional[float] = figure("the first's time", "s")
    against_seconds: Optional[float] = figure("the second's time", "s")
    calls_ratio: Optional[float] = figure("calls / against_calls")
    time_ratio: Optional[float] = figure("the median of the ratios of the rounds that timed "
                                         "both, or the ratio of the two times")
    time_ratio_low: Optional[float] = figure("the low end of the time ratio's interval")
    time_ratio_high: Optional[float] = figure("the high end of the time ratio's interval")
    time_ratio_rounds: Optional[int] = figure("how many rounds timed both; null where it is "
                                              "the ratio of the two times")
    confirmed: Optional[bool] = figure("false where either time was not confirmed")
    instruction_ratio: Optional[float] = figure("the instructions job's ratio, of the same "
                                                "version")


@dataclass
class CoreRow(Record):
    core: int = figure("the core")
    probe_seconds: float = figure("its probe at the start", "s")
    slowdown: float = figure("how much longer it took than the fastest core's", "share")
    used: bool = figure("whether it was of the fastest group, which timed everything")
    change: Optional[float] = figure("how much longer its probe took at the end", "share")


@dataclass
class CoreEnd(Record):
    core: int = figure("the core")
    probe_seconds: float = figure("its probe at the end", "s")


@dataclass
class SpeedChange(Record):
    change: float = figure("how much longer the group's probes took at the end than at the "
                           "start", "share")
    spread: float = figure("the group's spread", "share")
    significant: bool = figure("whether the change exceeds the spread")


@dataclass
class MachineSpeed(Record):
    probe_seconds: float = figure("the median probe around the measurements", "s")
    fastest_recorded: Optional[float] = figure("the fastest the machine gave in earlier runs",
                                               "s")
    recorded_at: Optional[str] = figure("when the machine gave that fastest probe")
    slower_by: float = figure("how much longer this run's probe took", "share")
    slow: bool = figure("whether that is more than a tenth")


@dataclass
class Summary(Base):
    JOB = "profile"
    VERSION = 1

    programs: dict[str, Program] = figure("each program's runs and routines", factory=dict)
    computations: list[Computation] = figure("every compared computation", factory=list)
    comparisons: list[Comparison] = figure("every comparison", factory=list)
    measurements: dict[str, list[Measurement]] = figure(
        "every measurement made, per unit (<program>/runs, <program>/computations)",
        factory=dict)
    measured_again: list[Again] = figure("each unit measured again, and why", factory=list)
    cores: list[CoreRow] = figure("every core the survey found, at the start", factory=list)
    cores_end: list[CoreEnd] = figure("the survey at the end", factory=list)
    speed_change: Optional[SpeedChange] = figure("how the group's speed changed")
    machine_speed: Optional[MachineSpeed] = figure("this run's probe against the machine's "
                                                   "fastest", optional=True)
    benchmark_notice: Optional[str] = figure("the one line that explains the library's "
                                             "notices", optional=True)
