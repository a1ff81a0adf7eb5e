"""A callgrind profile with its routines named as every report names them
(names.key): "sum" where valgrind writes "sum(int*, int)", "total<int>"
for "int total<int>(int const*, int)", the parameter list kept only where
the name is overloaded among the program's routines; so that a routine
has one name in KCachegrind, on the page and in every summary. Only the
functions' names change (fn=, cfn=, jfn=, through the file's name
compression: a name is rewritten where it is defined, "(7) name", and
"(7)" refers to it after); objects and files (ob=, cob=, fl=, fi=, fe=,
cfi=, cfl=) and every cost stay as they are. Two functions that the
reports take for one routine (a copy the compiler made, "f(int) [clone
.part.0]", beside f) keep their two ids, and a viewer shows them as one.
Nothing here runs or measures."""

import re

from pathlib import Path

from report.core import names
from report.core.results import write_atomic


# The file valgrind wrote, kept beside the renamed one for its own names.
VALGRIND_NAMES = "valgrind.callgrind.out"

_FUNCTION = re.compile(r"^(?P<key>c?fn|jfn)=(?P<value>.*)$")

_COMPRESSED = re.compile(r"^\((?P<id>\d+)\)(?:\s+(?P<name>.*))?$")

# callgrind's "'2" after a name: the recursion level of a function
# (--separate-recs), kept as it is.
_LEVEL = re.compile(r"^(?P<name>.+?)(?P<level>'\d+)$")


def report_name(function):
    """The name every report gives the function valgrind names so."""
    level = _LEVEL.match(function)
    if level:
        return names.key(level.group("name")) + level.group("level")
    return names.key(function)


def rename(text):
    """The profile's text with each function named by report_name()."""
    out = []
    for line in text.splitlines(keepends=True):
        found = _FUNCTION.match(line.rstrip("\r\n"))
        if found:
            value = found.group("value")
            compressed = _COMPRESSED.match(value.strip())
            if compressed and compressed.group("name") is None:
                out.append(line)         # "(7)": a name given before
                continue
            ending = line[len(line.rstrip("\r\n")):]
            if compressed:
                value = f"({compressed.group('id')}) {report_name(compressed.group('name'))}"
            else:
                value = report_name(value)
            out.append(f"{found.group('key')}={value}{ending}")
            continue
        out.append(line)
    return "".join(out)


def rename_file(path):
    """Renames the functions of the profile at path in place, valgrind's
    own file kept beside it as VALGRIND_NAMES (for its full names); each
    written whole or not at all."""
    path = Path(path)
    text = path.read_text(errors="replace")
    write_atomic(path.parent / VALGRIND_NAMES, text)
    write_atomic(path, rename(text))
