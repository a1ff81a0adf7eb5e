"""The programs' declarations of what the reports measure in them, as each
program's harness lists its own (`harness --list`, JSON): what the program
computes and reads, the computations it compares and how often a run makes
each, the comparisons, and the growth sweeps. Nothing here is written per
program: the declarations live beside the programs' sources."""

import json
from dataclasses import dataclass, field

from report.core import config as configuration, names, processes
from report.core.records import FormatError
from report.tools import symbols


CLASSES = ("1", "log n", "n", "n log n", "n^2", "n^3", "phi^n", "2^n")


@dataclass(frozen=True)
class Computation:
    program: str
    routine: str            # "power"
    call: str               # "power(2, x)", as the driver writes it
    per_run: int = 1        # how many of them one run of the program makes
    takes_long: bool = False
    prepared: bool = False  # its input is built by routines of the program too
    restored: bool = False  # its input is put back before every timed call

    @property
    def benchmark(self):
        """The harness's name for it."""
        return f"{self.program}/{self.call}"


@dataclass(frozen=True)
class Comparison:
    program: str
    call: str
    against: str


@dataclass(frozen=True)
class Sweep:
    family: str             # the harness's benchmark name, without the size
    program: str
    routine: str            # "sum", or an overload "sum(int, int)"
    input: str              # what the routine was fed
    expected: str           # the class its cost should grow by
    counted: bool           # its calls are counted at every size
    sizes: tuple = ()
    predict: int = None     # a size beyond the sweep to predict its cost at
    call: str = ""          # "power(3, size)", as the declaration writes it
    restored: bool = False  # its input is put back before every timed call


@dataclass
class Declaration:
    program: str
    description: str = ""
    stdin: str = ""
    computations: list = field(default_factory=list)
    comparisons: list = field(default_factory=list)
    sweeps: list = field(default_factory=list)
    sweep_problems: list = field(default_factory=list)  # why its sweeps cannot be measured


class DeclarationError(ValueError):
    """A harness's list that the reports cannot use."""


def sweep_problems(name, sweeps):
    """What is wrong with a program's sweeps, each in words naming the
    program and the sweep: fewer than two sizes, a size below 1 (a sweep's
    n is a count), a size twice, two sweeps of one overload with one label
    (which share their name)."""
    problems = []
    for s in sweeps:
        what = f"{name}: the sweep of {s.routine} ({s.input})"
        if len(set(s.sizes)) < 2:
            problems.append(f"{what} needs at least two sizes, it has {len(set(s.sizes))}")
        below = [n for n in s.sizes if n < 1]
        if below:
            problems.append(f"{what} has sizes below 1 ({', '.join(map(str, below))}): "
                            "its n is a count, 1 or more")
        if len(set(s.sizes)) != len(s.sizes):
            problems.append(f"{what} names a size twice")
        twins = [t for t in sweeps if t.family == s.family]
        if len(twins) > 1:
            problems.append(f"{name}: two sweeps of {s.routine} are both labelled "
                            f"{s.input!r} ({' and '.join(t.call or t.routine for t in twins)}): "
                            "give them different labels")
    return list(dict.fromkeys(problems))


def parse(document):
    """A Declaration from the harness's JSON list."""
    name = document["program"]
    # A routine as the reports name it: the overload its arguments pick,
    # where its name is overloaded (names).
    computations = [Computation(name, names.of_declaration(c["routine"], c.get("parameters")),
                                c["call"], c["per_run"], c["takes_long"],
                                c.get("prepared", False), c.get("restored", False))
                    for c in document["computations"]]
    calls = {c.call for c in computations}
    twice = sorted({c.call for c in computations if
                    sum(other.call == c.call for other in computations) > 1})
    if twice:
        raise DeclarationError(f"{name}: the computation {twice[0]} is declared twice")
    comparisons = [Comparison(name, c["call"], c["against"]) for c in document["comparisons"]]
    for c in comparisons:
        if c.call not in calls or c.against not in calls:
            raise DeclarationError(f"{name}: a comparison of what is not measured: {c}")
        if c.call == c.against:
            raise DeclarationError(f"{name}: {c.call} is compared with itself")
    sweeps = [Sweep(s["family"], name, names.of_declaration(s["routine"], s.get("parameters")),
                    s["input"], s["expected"], s["counted"], tuple(s["sizes"]), s.get("predict"),
                    s.get("call", ""), s.get("restored", False))
              for s in document["sweeps"]]
    for s in sweeps:
        if s.expected not in CLASSES:
            raise DeclarationError(f"{name}: {s.family} expects an unknown class {s.expected!r}")
    return Declaration(name, document["description"], document["stdin"], computations,
                       comparisons, sweeps, sweep_problems(name, sweeps))


def read(harness):
    """The declaration that a harness lists."""
    listed = processes.run([harness, "--list"], capture_output=True, text=True, check=False)
    if listed.returncode != 0:
        raise DeclarationError(f"{harness} --list failed (status {listed.returncode}): "
                               f"{listed.stderr.strip()[-500:]}")
    return parse(json.loads(listed.stdout))


def load(config_path, only=(), sweeps=False, nm="nm"):
    """The build's programs.json (config.Config), its programs cut to those
    named in only (all when it is empty), and {program: Declaration} of
    them, in its order. With sweeps (a job that measures them), a fault of
    a sweep is refused too; without, the sweeps are left as they are."""
    try:
        config = configuration.read(config_path)
    except FormatError as error:
        raise DeclarationError(f"{config_path} is no programs.json of this build ({error}): "
                               "configure the build again") from None
    if only:
        config.programs = [p for p in config.programs if p.name in only]
    for program in config.programs:
        # Which of its routines' names are overloaded, before they are read:
        # from its harness, which holds the program's code in every build
        # (a job may build no object of the program itself).
        symbols.learn_overloads(nm, program.harness)
    declared = {p.name: read(p.harness) for p in config.programs}
    problems = [problem for d in declared.values() for problem in d.sweep_problems]
    if sweeps and problems:
        raise DeclarationError(problems[0] + (f" (and {len(problems) - 1} more)"
                                              if len(problems) > 1 else ""))
    return config, declared
