"""The optimised job on the terminal: per computation its calls and time at
-O0 and at -O2 and what changed; per program what its -O2 build still
calls; and whether the optimiser changed a recursion's class or only its
constant."""

from report.jobs.optimised import words
from report.jobs.optimised.words import class_change, optimised_line, routine_change
from report.jobs.shared.sentences import measured_again


def render(summary, instructions=None):
    """The job's terminal; instructions: the instructions job's summary,
    whose simulation of each computation at both levels is said beside
    its times."""
    sections = ["What the optimiser does to each computation (the same sources at -O2, inlining "
                "and sibling calls allowed,\nagainst the programs' -O0; calls counted once each "
                "by gprof's runtime, times by Google Benchmark, each confirmed by a second "
                "measurement)"]
    sections[0] += "\n" + "\n".join(
        f"  {c.program}: {optimised_line(c)}" + (
            f"\n    {said}" if (said := words.simulated_levels(c, summary, instructions))
            else "")
        for c in summary.computations)
    lines = ["The -O2 programs themselves, with their constant calls (calls at -O0 -> -O2)"]
    for name, program in summary.programs.items():
        same = "the same bytes as the profiled program" if program.stdout_same else \
            "OUTPUT DIFFERS from the profiled program's"
        lines.append(f"  {name} ({same}): "
                     + "; ".join(routine_change(r) for r in program.routines))
    sections.append("\n".join(lines))
    if again := measured_again(summary):
        sections.append("\n".join(["Measured again (each time at both levels is confirmed by a "
                                   "second measurement on another core)"]
                                  + [f"  {line}" for line in again]))
    if summary.sweeps:
        sections.append("\n".join(["The classes at -O0 and -O2 of the sweeps that count their calls"]
                                  + [f"  {s.program}: {class_change(s)}"
                                     for s in summary.sweeps]))
    return "\n\n".join(sections)
