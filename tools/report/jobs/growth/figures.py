"""The growth job's summary: each swept routine timed over its sizes, its
class fitted (jobs.shared.figures.TimedSweep)."""

from report.core.records import dataclass, figure, Summary as Base
from report.jobs.shared.figures import TimedSweep


@dataclass
class Summary(Base):
    JOB = "growth"
    VERSION = 1

    routines: list[TimedSweep] = figure("every sweep of every program, in the order declared",
                                        factory=list)
    job_seconds: dict[str, float] = figure(
        "how long each program's sweeps took, from which the next run's time limits are set",
        "s", factory=dict)
