"""The commands that open the jobs' files in the field's own tools, in one
place for the terminal and the page: KCachegrind and callgrind_annotate for
the profiles in callgrind's format, Google Benchmark's compare.py for the
measured times."""


COMPARE = "/usr/share/benchmark/compare.py"


def commands(out, programs):
    """[(what, command)] for the main job's files of each program in out."""
    found = []
    for name in programs:
        profile = f"{out}/{name}/callgrind.out"
        found.append((f"{name}'s profile", f"kcachegrind {profile}"))
        found.append((f"{name}'s profile, on the terminal",
                      f"callgrind_annotate --tree=caller {profile}"))
        found.append((f"{name}'s times against another run's",
                      f"{COMPARE} benchmarks {out}/{name}/benchmark.json OTHER/benchmark.json"))
    return found


def instructions_commands(out, programs):
    """[(what, command)] for the instructions job's callgrind files."""
    return [(f"{name}'s instructions, every routine and line",
             f"kcachegrind {out}/{name}/uncounted/callgrind.out") for name in programs]


def lines(out, programs):
    return "Open them with: " + "; ".join(f"{command}" for _, command in
                                          commands(out, programs)[:3]) + (
        " (and the same for the other programs)" if len(programs) > 1 else "")
