"""Each routine's stack frame as the compiler lays it out: the .su files
that -fstack-usage writes beside each object (its name less .o), one
"file:line:column:declaration<TAB>bytes<TAB>kind" line per function. The
bytes hold the frame whole: its return address, saved registers and
locals."""

from pathlib import Path

from report.core.names import key


def su_path(object_path):
    """".../costs.cpp.o" -> ".../costs.cpp.su", where g++ and clang++ write it."""
    path = Path(object_path)
    return path.with_suffix(".su")


def routine_of(declaration):
    """"long long f(int)" -> "f(int)": the declaration less its result
    type."""
    open_at = declaration.find("(")
    if open_at < 0:
        return declaration
    head = declaration[:open_at].rstrip()
    return head.rsplit(" ", 1)[-1] + declaration[open_at:]


def frame_sizes(objects, source):
    """{routine: bytes} of the functions defined in the source file (the
    program's main.cpp), as the reports name them (names.key), from the
    objects' .su files; {} where there are none."""
    source = str(Path(source).resolve())
    frames = {}
    for object_path in objects:
        path = su_path(object_path)
        if not path.is_file():
            continue
        for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
            fields = line.split("\t")
            if len(fields) < 3 or not fields[1].strip().isdigit():
                continue
            place, bytes_ = fields[0], int(fields[1])
            parts = place.split(":", 3)
            if len(parts) < 4 or str(Path(parts[0]).resolve()) != source:
                continue
            routine = routine_of(parts[3])
            # A declaration builds the program's main as program_main.
            if routine.startswith("program_main("):
                routine = "main" + routine[len("program_main"):]
            frames[key(routine)] = bytes_
    return frames
