"""The calls a gmon.out counted, read from its call arcs with the program's
own symbol table.

gprof reads the same arcs, but it knows only the symbols of whole
functions, and a copy that an optimising compiler makes of a routine
(GCC's ".part", ".isra", ".cold" clones) is not one: gprof counts the calls
into such a copy for whatever symbol precedes it. Here every arc is given
to the symbol whose code holds its address, and a copy to the routine it
was made from."""

from bisect import bisect_right

from . import gmon


def _ranges(symbols):
    """[(start, end, bare name)] sorted by start; a symbol without a size
    runs to the next one."""
    ordered = sorted({s.start: s for s in sorted(symbols, key=lambda s: (s.start, s.name))}
                     .values(), key=lambda s: s.start)
    ranges = []
    for index, symbol in enumerate(ordered):
        end = symbol.start + symbol.size if symbol.size else (
            ordered[index + 1].start if index + 1 < len(ordered) else symbol.start + 1)
        ranges.append((symbol.start, end, symbol.name))
    return ranges


def _naming(symbols):
    ranges = _ranges(symbols)
    starts = [r[0] for r in ranges]

    def name_of(pc):
        index = bisect_right(starts, pc) - 1
        if index >= 0 and ranges[index][0] <= pc < ranges[index][1]:
            return ranges[index][2]
        return None
    return name_of


def calls(arcs, symbols, routines):
    """{routine: {"calls", "callers", "callees"}} of the routines named,
    from the arcs (gmon.Arc) and the binary's symbols (gmon.Symbol, bare
    names): every entry (its own calls included), the calls from each
    caller (None for code outside any symbol) and to each callee."""
    name_of = _naming(symbols)
    found = {name: {"calls": 0, "callers": {}, "callees": {}} for name in routines}
    for arc in arcs:
        callee, caller = name_of(arc.self_pc), name_of(arc.from_pc)
        if callee in found:
            entry = found[callee]
            entry["calls"] += arc.count
            entry["callers"][caller] = entry["callers"].get(caller, 0) + arc.count
        if caller in found and callee is not None:
            found[caller]["callees"][callee] = found[caller]["callees"].get(callee, 0) + arc.count
    return found


def read(path, symbols, routines):
    """calls() of the gmon.out at path."""
    return calls(gmon.read_arcs(path.read_bytes()), symbols, routines)
