"""Reads the time histogram of a glibc gmon.out and gives every sample to
the routine whose code it landed in.

glibc's profiler counts the sampled program counters in bins: the counter
is halved, then scaled by a factor it derives from the histogram's size,
so that one bin holds up to four bytes of code. gprof reads the bins back
as equal slices of the address range and splits a bin that straddles two
symbols between them by address; as its slices and glibc's bins do not
line up exactly, a routine's samples can show on its neighbour (frame_dummy,
just before a program's first routine, is the usual one). Here each bin is
mapped back to exactly the addresses glibc counts in it, and a bin is given
to a symbol only when that symbol's code is the only code in it.

The programs are built with a gap of never-executed no-ops before each
routine's entry, so that no bin holds code of a routine and of the symbol
before it; a bin that still holds code of two symbols is reported as shared,
and its samples are given to neither.
"""

import struct
from bisect import bisect_right
from dataclasses import dataclass, field


_MAGIC = b"gmon"

_HEADER_BYTES = 20          # magic, version, spare

_TAG_HISTOGRAM = 0

_TAG_ARC = 1

_HISTOGRAM_HEADER = struct.Struct("<QQII15sc")   # low_pc, high_pc, bins, rate, unit

_ARC = struct.Struct("<QQI")                     # from_pc, self_pc, count


class FormatError(ValueError):
    """The file is not a gmon.out of a 64-bit glibc program."""


@dataclass
class Histogram:
    low_pc: int
    high_pc: int
    counts: list
    rate: int                   # samples per second

    @property
    def sample_seconds(self):
        return 1.0 / self.rate

    @property
    def total(self):
        return sum(self.counts)


def read_histogram(data):
    """The histogram of a gmon.out's bytes (glibc, 64-bit addresses)."""
    return read(data)[0]


@dataclass(frozen=True)
class Arc:
    from_pc: int            # where the call was made
    self_pc: int            # the entry of the routine called
    count: int


def read_arcs(data):
    """The call arcs of a gmon.out's bytes: every (caller's address, callee's
    entry, calls) that the profiling runtime counted."""
    return read(data)[1]


def read(data):
    """(Histogram, [Arc]) of a gmon.out's bytes."""
    if data[:4] != _MAGIC:
        raise FormatError("not a gmon.out file")
    position = _HEADER_BYTES
    histogram = None
    arcs = []
    while position < len(data):
        tag = data[position]
        position += 1
        if tag == _TAG_HISTOGRAM:
            low, high, size, rate, _, _ = _HISTOGRAM_HEADER.unpack_from(data, position)
            position += _HISTOGRAM_HEADER.size
            counts = list(struct.unpack_from(f"<{size}H", data, position))
            position += 2 * size
            if histogram is not None:
                raise FormatError("more than one histogram")
            histogram = Histogram(low, high, counts, rate)
        elif tag == _TAG_ARC:
            if position + _ARC.size > len(data):
                raise FormatError("truncated record")
            arcs.append(Arc(*_ARC.unpack_from(data, position)))
            position += _ARC.size
        else:
            raise FormatError(f"unknown record tag {tag}")
    if position != len(data):
        raise FormatError("truncated record")
    if histogram is None:
        raise FormatError("no histogram")
    return histogram, arcs


def _float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def glibc_scale(histogram):
    """glibc's bin scale for this histogram, or None when the histogram is
    not laid out as glibc lays it out (two bytes of code per bin byte,
    rounded up to whole 8-byte words)."""
    text = histogram.high_pc - histogram.low_pc
    bin_bytes = 2 * len(histogram.counts)
    if text <= 0 or text % 4 or bin_bytes != (text // 2 + 7) // 8 * 8:
        return None
    if bin_bytes >= text:
        return 0x10000
    # As glibc computes it: the ratio in single precision, truncated.
    return int(_float32(_float32(_float32(bin_bytes) / _float32(text)) * 65536.0))


def bin_ranges(histogram):
    """[(first_pc, last_pc)] of the code that each bin counts, or None for a
    bin that no address maps to."""
    scale = glibc_scale(histogram)
    ranges = [None] * len(histogram.counts)
    if scale is None:
        # Not glibc's layout: equal slices, as gprof reads them.
        width = (histogram.high_pc - histogram.low_pc) / len(histogram.counts)
        for i in range(len(histogram.counts)):
            first = histogram.low_pc + int(i * width)
            ranges[i] = (first, histogram.low_pc + int((i + 1) * width) - 1)
        return ranges
    # glibc: bin = ((pc - low_pc) / 2) * scale / 65536, in integers.
    for pc in range(histogram.low_pc, histogram.high_pc, 2):
        half = (pc - histogram.low_pc) // 2
        i = half // 65536 * scale + half % 65536 * scale // 65536
        if i >= len(ranges):
            break
        first, _ = ranges[i] or (pc, pc)
        ranges[i] = (first, pc + 1)
    return ranges


@dataclass
class Symbol:
    name: str
    start: int
    size: int | None            # None where the symbol table gives none


@dataclass
class Attribution:
    """Samples of one run, by where they landed."""
    routines: dict = field(default_factory=dict)    # routine -> samples in its code alone
    shared: dict = field(default_factory=dict)      # routine -> samples in bins it shares
    outside: int = 0            # samples in no routine of the program's (runtime code)
    total: int = 0
    sample_seconds: float = 0.01
    exact: bool = True          # False: not glibc's layout, bins read as gprof reads them


def code_ranges(symbols, routines, entry_gap):
    """[(start, end, name, is_routine)] sorted by start: each symbol's code.

    A routine's code is its symbol's size; a symbol without a size runs to
    the next symbol, or to the gap of no-ops before the next routine."""
    by_start = {}
    for symbol in sorted(symbols, key=lambda s: (s.start, s.name)):
        by_start.setdefault(symbol.start, symbol)     # one name for each address
    ordered = list(by_start.values())
    result = []
    for index, symbol in enumerate(ordered):
        following = ordered[index + 1] if index + 1 < len(ordered) else None
        if symbol.size:
            end = symbol.start + symbol.size
        elif following is not None:
            end = following.start
            if following.name in routines:
                end -= entry_gap
        else:
            continue
        if end > symbol.start:
            result.append((symbol.start, end, symbol.name, symbol.name in routines))
    return result


def attribute(histogram, symbols, routines, entry_gap=0):
    """Gives each bin's samples to the one symbol whose code fills it.

    symbols: every text symbol of the binary, with bare names; routines:
    the names of the program's own routines; entry_gap: bytes of no-ops
    before each routine's entry."""
    ranges = code_ranges(symbols, routines, entry_gap)
    starts = [r[0] for r in ranges]
    result = Attribution(total=histogram.total, sample_seconds=histogram.sample_seconds,
                         exact=glibc_scale(histogram) is not None)
    for count, pcs in zip(histogram.counts, bin_ranges(histogram)):
        if not count:
            continue
        if pcs is None:
            result.outside += count
            continue
        first, last = pcs
        found = []
        index = max(0, bisect_right(starts, first) - 1)
        while index < len(ranges) and ranges[index][0] <= last:
            start, end, name, is_routine = ranges[index]
            if end > first:
                found.append((name, is_routine))
            index += 1
        own = [name for name, is_routine in found if is_routine]
        if len(found) == 1 and own:
            result.routines[own[0]] = result.routines.get(own[0], 0) + count
        elif own:
            for name in own:
                result.shared[name] = result.shared.get(name, 0) + count
        else:
            result.outside += count
    return result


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


def read_arcs_of(path, symbols, routines):
    """calls() of the gmon.out at path."""
    return calls(read_arcs(path.read_bytes()), symbols, routines)
