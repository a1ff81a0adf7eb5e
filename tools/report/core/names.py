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


def _top_level(text, sought):
    """The positions of the characters of sought in text outside any
    <...> or (...)."""
    depth, found = 0, []
    for pos, c in enumerate(text):
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0 and c in sought:
            found.append(pos)
    return found


def _parameters_at(name):
    """Where the parameter list of a printed routine opens: at the "("
    that matches its last ")" (a result type may hold parentheses of its
    own, "decltype (...) f<int>(int)"); the name's end without one."""
    if not name.endswith(")"):
        return len(name)
    depth = 0
    for pos in range(len(name) - 1, -1, -1):
        if name[pos] == ")":
            depth += 1
        elif name[pos] == "(":
            depth -= 1
            if depth == 0:
                return pos
    return len(name)


def _without_result(name):
    """A function template's instance without the result type that the
    demangler writes before it: "int total<int>(int const*, int)" ->
    "total<int>(int const*, int)"; "std::ostream& operator<< <int>(...)"
    -> "operator<< <int>(...)". Any other name is as it is."""
    params = _parameters_at(name)
    head = name[:params]
    if not head.endswith(">"):
        return name
    spaces = _top_level(head, " ")
    if not spaces:
        return name
    cut = spaces[-1]
    # "operator<< <int>": the space before the template's arguments is the
    # operator's own.
    before = head[:cut].rsplit(" ", 1)[-1]
    if before.split("::")[-1].startswith("operator") and len(spaces) > 1:
        cut = spaces[-2]
    elif before.split("::")[-1].startswith("operator"):
        return name
    return name[cut + 1:]


def full_name(name):
    """The routine as the compiler names it, with its parameter list:
    "sort(int*, int) [clone .part.0] <cycle 1>" -> "sort(int*, int)"; a
    function template's instance by its template arguments, without the
    result type the demangler writes before it: "total<int>(int const*,
    int)"."""
    name = _CLONE.sub("", _CYCLE.sub("", name.strip()))
    if name.endswith(" const"):
        name = name[: -len(" const")]
    return _without_result(name)


# The libraries' namespaces, and what the compiler or the runtime adds to
# a program's object files (a global's constructor, an inline operator new
# of the headers): code that a program's source calls or makes, but not a
# routine of the program.
_LIBRARY = re.compile(r"^(std|__gnu_cxx|__gnu_debug|__cxxabiv1|__cxx11|__detail|boost)::"
                      r"|^operator (new|delete)\b|^_GLOBAL__|^__static_initialization_and_"
                      r"destruction_|^__cxx_global_var_init|^_GLOBAL__sub_I_")


def is_library(printed):
    """Whether a routine is a library's or the compiler's, not the
    program's own: std::vector<int>::push_back, operator new, a global's
    constructor."""
    return bool(_LIBRARY.search(full_name(printed)))


def bare_name(name):
    """``sort(int*, int)`` -> ``sort``; ``main`` stays ``main``; a copy the
    compiler made, ``sort(int*, int) [clone .part.0]``, is ``sort`` too."""
    name = full_name(name)
    pos = _parameters_at(name)
    return name[:pos] if pos > 0 else name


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
