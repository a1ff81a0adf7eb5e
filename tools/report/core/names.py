"""How the reports name a routine: by its bare name, as the program's source
writes it, unless the name is overloaded among the program's own
routines; then with its parameter list as the compiler writes it,
sum(int) and sum(int, int), so that two overloads stay two routines.

gprof, nm and callgrind print C++ routines with their parameter lists;
everything that reads them turns what they print into the routine's name
with key(). Which names are overloaded is learned from the programs' own
object files (learn()) before any profile is read."""

import re


_overloaded = set()

_CYCLE = re.compile(r" <cycle \d+>$")

# A copy that the compiler made of a routine (specialised, split or moved):
# "f(int) [clone .part.0]", "f(int) [clone .constprop.0] [clone .cold]".
_CLONE = re.compile(r"( \[clone \.[\w.]+\])+$")


def full_name(name):
    """The routine as the compiler names it, with its parameter list:
    "sort(int*, int) [clone .part.0] <cycle 1>" -> "sort(int*, int)"."""
    name = _CLONE.sub("", _CYCLE.sub("", name.strip()))
    if name.endswith(" const"):
        name = name[: -len(" const")]
    return name


def bare_name(name):
    """``sort(int*, int)`` -> ``sort``; ``main`` stays ``main``; a copy the
    compiler made, ``sort(int*, int) [clone .part.0]``, is ``sort`` too."""
    name = full_name(name)
    if not name.endswith(")"):
        return name
    depth = 0
    for pos in range(len(name) - 1, -1, -1):
        if name[pos] == ")":
            depth += 1
        elif name[pos] == "(":
            depth -= 1
            if depth == 0:
                return name[:pos] if pos > 0 else name
    return name


def learn(printed_names):
    """Notes the bare names that several of a program's own functions
    share (printed_names: as nm -C prints them)."""
    seen = {}
    for printed in printed_names:
        full = full_name(printed)
        seen.setdefault(bare_name(full), set()).add(full)
    _overloaded.update(name for name, fulls in seen.items() if len(fulls) > 1)


def overloaded(bare):
    return bare in _overloaded


def key(printed):
    """The routine's name in every report: "sum" or, overloaded, "sum(int)"."""
    full = full_name(printed)
    bare = bare_name(full)
    return full if bare in _overloaded else bare


def of_declaration(routine, parameters):
    """The name of the routine a declaration calls (its bare name as
    written, and the parameter list of the overload its arguments pick)."""
    return f"{routine}({parameters})" if routine in _overloaded and parameters else routine
