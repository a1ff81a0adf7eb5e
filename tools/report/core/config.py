"""The build's description of what the jobs run (programs.json, which the
build writes with CMake's string(JSON); CMakeLists.txt, write_program_list):
each program's builds and the probe that surveys the cores, as typed
records. Every key is written by the build; one missing is a programs.json
of another build of the tools, refused in one line."""

import json
from pathlib import Path
from typing import Optional

from report.core.records import dataclass, figure, FormatError, Record


@dataclass
class OptimisedBuilds(Record):
    """The program as a release build would make it (-O2), for the
    optimised job."""
    binary: str = figure("the program built at -O2, profiled")
    harness: str = figure("its declaration's harness at -O2")
    driver_O0: str = figure("the driver that makes one computation, profiled, at -O0")
    driver_O2: str = figure("the same at -O2")


@dataclass
class InstructionBuilds(Record):
    """What the instructions job counts: the uncounted builds."""
    uncounted: str = figure("the program built without any profiling")
    driver_O0: str = figure("the driver that makes one computation, at -O0")
    driver_O2: str = figure("the same at -O2")
    frames_O0: list[str] = figure("the -O0 driver's object files, whose stack usage the "
                                  "compiler wrote", factory=list)
    frames_O2: list[str] = figure("the -O2 driver's", factory=list)
    coverage: Optional[str] = figure("the program built with --coverage, for its lines' "
                                     "executions; null without one")
    coverage_objects: list[str] = figure("its object files", factory=list)
    driver_coverage: Optional[str] = figure("the driver built with --coverage, for one "
                                            "computation's lines; null without one")
    driver_coverage_objects: list[str] = figure("its object files", factory=list)


@dataclass
class Program(Record):
    """One program and every build of it the jobs run."""
    name: str = figure("the program's name, its folder's")
    binary: Optional[str] = figure("the profiled program (-pg)")
    uncounted: Optional[str] = figure("its twin, built without -pg")
    objects: list[str] = figure("the object files that hold its own routines", factory=list)
    source: Optional[str] = figure("its main.cpp")
    harness: Optional[str] = figure("its declaration's benchmark harness")
    calls: Optional[str] = figure("the call counter's build of its declaration")
    optimised: Optional[OptimisedBuilds] = figure("its builds for the optimised job")
    instructions: Optional[InstructionBuilds] = figure("its builds for the instructions job")


@dataclass
class Config(Record):
    entry_gap_bytes: int = figure("the bytes the profiled build leaves before each routine's "
                                  "entry", "bytes")
    timed: bool = figure("whether the build has the benchmark harnesses")
    probe: str = figure("the program that measures a core's speed")
    programs: list[Program] = figure("every program, in the build's order", factory=list)


def read(path):
    """The build's programs.json at path, as a Config (FormatError where it
    is not one)."""
    try:
        document = json.loads(Path(path).read_text())
    except ValueError as error:
        raise FormatError(f"{path} is not JSON: {error}") from None
    return Config.from_json(document)
