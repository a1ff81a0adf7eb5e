"""The symbol tables of the built programs, read with nm."""

import re

from report.core import names, processes
from report.tools import gmon


# POSIX format "<name> <type> <value> [<size>]"; a C++ name holds spaces.
_NM_LINE = re.compile(r"^(?P<name>.*) (?P<type>[A-Za-z]) (?P<value>[0-9a-fA-F]+)"
                      r"(?: (?P<size>[0-9a-fA-F]+))?$")

_CODE_TYPES = set("TtWw")


def _listing(nm, path):
    return processes.run([nm, "--defined-only", "-C", "-P", "-S", path],
                         capture_output=True, text=True, check=True).stdout


def _code_lines(nm, path):
    """(printed name, address, size) of every code symbol."""
    for line in _listing(nm, path).splitlines():
        match = _NM_LINE.match(line)
        if match and match.group("type") in _CODE_TYPES:
            size = int(match.group("size"), 16) if match.group("size") else None
            yield match.group("name"), int(match.group("value"), 16), size


def code_symbols(nm, path):
    """Every code symbol of an object file or program, with its routine's
    name (names.key), address and size."""
    return [gmon.Symbol(names.key(name), address, size)
            for name, address, size in _code_lines(nm, path)]


def learn_overloads(nm, path):
    """Notes which names of the program at path are overloaded (names.learn)."""
    names.learn([name for name, _, _ in _code_lines(nm, path)])


def own_routines(nm, objects):
    """The names of the functions defined in the program's object files:
    the routines of the program, as against the runtime's symbols and the
    libraries' code that the program's source instantiates there
    (std::vector<int>::push_back, an inline operator new: names.is_library).
    Learns first which of their names are overloaded (names.learn)."""
    printed = [name for obj in objects for name, _, _ in _code_lines(nm, obj)]
    names.learn(printed)
    return {names.key(name) for name in printed if not names.is_library(name)}


def routine_at(nm, path, anchor):
    """{offset from the anchor's address: routine name} of every code symbol
    of the program at path, so that an address its run printed as an offset
    from the anchor (a function of its own) names its routine wherever the
    program was loaded."""
    lines = list(_code_lines(nm, path))
    base = next((address for name, address, _ in lines if name == anchor), None)
    if base is None:
        return {}
    return {address - base: names.key(name) for name, address, _ in lines}


_CLONE_SUFFIX = re.compile(r"\[clone (\.[\w.]+)\]")


def clones(nm, path):
    """{routine: the suffixes of the copies the compiler made of it}, from
    the names of the program's code: "f(int) [clone .part.0]" gives f
    ".part.0", "g() [clone .cold]" g ".cold"."""
    found = {}
    for name, _, _ in _code_lines(nm, path):
        suffixes = _CLONE_SUFFIX.findall(name)
        if suffixes:
            found.setdefault(names.key(name), []).append("".join(suffixes))
    return {routine: sorted(set(each)) for routine, each in found.items()}
