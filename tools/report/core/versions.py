"""Which version of each program, and of the tools, a job's figures are
of: a digest of every file of the program's folder, and one of the tools
that measured it (tools/, cmake/ and the build's description), recorded in
every summary ("versions"). A sentence that joins figures of two jobs joins
them only where both are of the same version of the program; where one is
not, its place says so and names the command that makes it anew. Nothing
here measures or formats."""

import hashlib
from pathlib import Path

from report.core.records import Version
from report.core.results import moment


# What the tools' digest covers, under the project's root.
TOOLS = ("tools", "cmake", "CMakeLists.txt", "CMakePresets.json")

_SKIPPED = ("__pycache__",)


def _files(root):
    root = Path(root)
    if root.is_file():
        yield root.name, root
        return
    if not root.is_dir():
        return
    for path in sorted(root.rglob("*")):
        if path.is_file() and not any(part in _SKIPPED for part in path.parts):
            yield str(path.relative_to(root)), path


def digest(*roots):
    """A short digest of every file under the roots (each a file or a
    folder), their names within them and their bytes."""
    found = hashlib.sha256()
    for root in roots:
        for name, path in _files(root):
            found.update(name.encode() + b"\0")
            found.update(path.read_bytes() + b"\0")
        found.update(b"\1")
    return found.hexdigest()[:16]


def program_folder(program):
    """The folder of a program's entry of the build's programs.json."""
    return Path(program.source).resolve().parent


def of_programs(programs, project):
    """The versions a job's figures are of (records.Version): each
    program's digest of its folder, and the tools'. programs: the entries
    of the build's programs.json that it measured."""
    return Version(programs={p.name: digest(program_folder(p)) for p in programs},
                   tools=digest(*(Path(project) / entry for entry in TOOLS)))


def version(summary, program):
    """The digest of the program's version a summary's figures are of;
    None where the summary records none (one made before versions were
    recorded) or does not hold the program."""
    found = summary.versions if summary else None
    return found.programs.get(program) if found else None


def same(program, *summaries):
    """Whether every summary's figures of the program are of one version:
    the same digest in each (or none in any, as in summaries made before
    versions were recorded, which cannot be told apart)."""
    return len({version(s, program) for s in summaries}) == 1


def newest(summaries, program):
    """The version of the program in the summary made last of those that
    hold it (summaries: {kind: summary}), which every other's figures of it
    are held to; None where none records one."""
    dated = [(moment(s.made.at if s.made else None), version(s, program))
             for s in summaries.values() if s and version(s, program)]
    return max(dated, key=lambda made: made[0])[1] if dated else None
