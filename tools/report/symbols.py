"""The symbol tables of the built programs, read with nm."""

import re

from . import gmon
from .gprofparse import bare_name
from . import processes

# POSIX format "<name> <type> <value> [<size>]"; a C++ name holds spaces.
_NM_LINE = re.compile(r"^(?P<name>.*) (?P<type>[A-Za-z]) (?P<value>[0-9a-fA-F]+)"
                      r"(?: (?P<size>[0-9a-fA-F]+))?$")
_CODE_TYPES = set("TtWw")


def _listing(nm, path):
    return processes.run([nm, "--defined-only", "-C", "-P", "-S", path],
                         capture_output=True, text=True, check=True).stdout


def code_symbols(nm, path):
    """Every code symbol of an object file or program, with its bare name,
    address and size."""
    symbols = []
    for line in _listing(nm, path).splitlines():
        match = _NM_LINE.match(line)
        if match and match.group("type") in _CODE_TYPES:
            size = int(match.group("size"), 16) if match.group("size") else None
            symbols.append(gmon.Symbol(bare_name(match.group("name")),
                                       int(match.group("value"), 16), size))
    return symbols


def own_routines(nm, objects):
    """Bare names of the functions defined in the program's object files:
    the routines of the program, as against the runtime's symbols."""
    return {symbol.name for obj in objects for symbol in code_symbols(nm, obj)}
