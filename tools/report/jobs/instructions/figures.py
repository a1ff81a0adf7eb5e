"""The instructions job's summary: what each computation, routine, line and
sweep point executes, counted by valgrind; the stack each takes and where
it runs out."""

from typing import Optional

from report.core.records import dataclass, figure, Record, Summary as Base
from report.jobs.shared.figures import (CountedComparison, CountedComputation, Counting,
    CountSweep, LineCount, LineSum, RoutineCount, Unattributed)


@dataclass
class NotTheStack(Record):
    n: int = figure("the size checked")
    signal: str = figure("the signal that ended it with ample stack too")
    stack_bytes: int = figure("the ample stack it was run with", "bytes")


@dataclass
class StackLimit(Record):
    program: str = figure("the program")
    routine: str = figure("the routine")
    family: str = figure("the sweep's name")
    limit_bytes: int = figure("the soft stack limit (ulimit -s)", "bytes")
    predicted_n: int = figure("the size at which the stack is predicted to reach it")
    checked: Optional[bool] = figure("whether the routine was run at 0.9 and 1.1 times it",
                                     )
    survived_n: Optional[int] = figure("the smaller size, where it survived")
    failed_n: Optional[int] = figure("the larger, where a signal ended it")
    signal: Optional[str] = figure("the signal that ended it at the larger size")
    not_the_stack: Optional[NotTheStack] = figure("what stops it first where not the stack",
                                                  )
    log10_instructions: Optional[float] = figure("not checked: the instructions to get there, "
                                                 "in powers of ten")
    log10_seconds: Optional[float] = figure("not checked: the time to get there, in powers of ten "
                                            "of seconds",
                                            )


@dataclass
class Simulation(Record):
    """What the simulation of the caches and the branch predictor was (it
    is valgrind's model, not this processor: the caches' sizes are this
    machine's as valgrind reads them, the predictor a simple one)."""
    caches: list[str] = figure("the caches simulated, as cachegrind describes them (\"D1 "
                               "cache: 49152 B, 64 B, 12-way associative\")", factory=list)
    warnings: list[str] = figure("what valgrind warned of them (a cache it could not model "
                                 "as it is)", factory=list)
    no_counters: Optional[str] = figure("why this machine gives no hardware counters (the "
                                        "kernel's answer to perf_event_open); null where it "
                                        "does")
    perf: Optional[bool] = figure("where it does, whether Linux's perf is installed to read "
                                  "them")


@dataclass
class Summary(Base):
    JOB = "instructions"
    VERSION = 1

    computations: list[CountedComputation] = figure("every declared computation",
                                                    factory=list)
    routines: dict[str, list[RoutineCount]] = figure("each program's routines in a run of its "
                                                     "twin", factory=dict)
    lines: dict[str, list[LineCount]] = figure("each program's source lines in that run",
                                               factory=dict)
    unattributed: dict[str, list[Unattributed]] = figure("what no line of the source holds",
                                                         factory=dict)
    line_sums: dict[str, dict[str, LineSum]] = figure(
        "each routine's lines against its own instructions", factory=dict)
    line_counts_from: Optional[str] = figure("\"gcov\" where the lines' executions are "
                                             "counted, else null")
    comparisons: list[CountedComparison] = figure("every comparison", factory=list)
    sweeps: list[CountSweep] = figure("every sweep, counted at its affordable sizes",
                                      factory=list)
    stack_limits: list[StackLimit] = figure("where each growing stack runs out",
                                            factory=list)
    counting: dict[str, Counting] = figure("each program's counting of its calls",
                                           factory=dict)
    differences: list[str] = figure("where callgrind and gprof, or two counts, disagree",
                                    factory=list)
    failures: list[str] = figure("the runs that failed", factory=list)
    simulation: Optional[Simulation] = figure("what the cache and branch simulation was: the "
                                              "caches valgrind modelled, and its warnings")
    job_seconds: dict[str, float] = figure("how long each run took", "s", factory=dict)
