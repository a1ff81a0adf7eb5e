"""The callgrind profile format, which callgrind and cachegrind write
and valgrind's manual describes in its chapter on the format: "key: value"
header lines, then position lines (ob=, fl=, fi=, fe=, fn=, cob=, cfi=,
cfl=, cfn=, calls=) and cost lines, names possibly compressed to "(id)
name" the first time and "(id)" after, and positions possibly relative
("+n", "-n", "*") to the position given just before. read() reads one
profile part into the call graph model (callgraph.Profile)."""

from pathlib import Path

from report.tools.callgraph import Arc, FormatError, Profile


class _Names:
    """Compressed names: "(7) name" defines id 7, "(7)" refers to it."""

    def __init__(self):
        self.by_id = {}

    def read(self, value):
        value = value.strip()
        if value.startswith("("):
            end = value.find(")")
            if end > 0 and value[1:end].isdigit():
                key, rest = value[1:end], value[end + 1:].strip()
                if rest:
                    self.by_id[key] = rest
                    return rest
                if key not in self.by_id:
                    raise FormatError(f"name ({key}) used before it is defined")
                return self.by_id[key]
        return value


def _position(token, last):
    if token == "*":
        return last
    if token[0] in "+-":
        return last + int(token)
    return int(token, 16) if token.startswith("0x") else int(token)


def read(text):
    """The Profile of one profile part's text."""
    profile = Profile()
    files, functions, objects = _Names(), _Names(), _Names()
    positions = 1
    fn = None
    function_file = None    # the file of the function's own code (fl=)
    file = None             # where the next cost line's code is (fl=, or fi=/fe= in a function)
    obj = None
    callee = callee_object = None
    call_count = None
    last = [0]
    in_header = True
    events = ["Ir"]

    def add(into, key, values):
        counted = into.setdefault(key, {})
        for event, value in zip(events, values):
            counted[event] = counted.get(event, 0) + value
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        key, sep, value = line.partition("=")
        if sep and key.isalpha() and key.islower():
            in_header = False
            if key == "ob":
                obj = objects.read(value)
            elif key == "fl":
                file = function_file = files.read(value)
            elif key in ("fi", "fe"):
                file = files.read(value)
            elif key == "fn":
                fn = functions.read(value)
                file = function_file
                profile.objects.setdefault(fn, obj)
                profile.functions.setdefault(fn, 0)
            elif key == "cob":
                callee_object = objects.read(value)
            elif key in ("cfi", "cfl"):
                files.read(value)
            elif key == "cfn":
                callee = functions.read(value)
                profile.objects.setdefault(callee, callee_object or obj)
                profile.functions.setdefault(callee, 0)
            elif key == "calls":
                parts = value.split()
                call_count = int(parts[0])
                target = parts[1:1 + positions]
                last = [_position(t, l) for t, l in zip(target, last)] + last[len(target):]
            elif key in ("jump", "jcnd"):
                pass
            continue
        head, colon, rest = line.partition(":")
        if colon and (in_header or head in ("summary", "totals")) and " " not in head:
            rest = rest.strip()
            if head == "positions":
                positions = len(rest.split())
                last = [0] * positions
            elif head == "events":
                events = rest.split()
                if events[0] != "Ir":
                    raise FormatError(f"the first event is {events[0]}, not Ir")
                profile.events = list(events)
            elif head == "desc":
                profile.descriptions.append(rest)
            elif head == "cmd":
                profile.command = rest
            elif head in ("summary", "totals"):
                values = [int(v) for v in rest.split()]
                profile.total = values[0]
                profile.total_events = dict(zip(events, values))
            continue
        tokens = line.split()
        if len(tokens) < positions:
            raise FormatError(f"not a cost line: {raw!r}")
        last = [_position(t, l) for t, l in zip(tokens[:positions], last)]
        values = [int(v) for v in tokens[positions:]]
        cost = values[0] if values else 0
        if fn is None:
            raise FormatError(f"a cost before any function: {raw!r}")
        if call_count is not None:
            arc = profile.arcs.setdefault((fn, callee), Arc())
            arc.calls += call_count
            arc.inclusive += cost
            if len(events) > 1:
                for event, value in zip(events, values):
                    arc.inclusive_events[event] = arc.inclusive_events.get(event, 0) + value
            call_count = None
            callee = callee_object = None
            continue
        profile.functions[fn] += cost
        key = (fn, file, last[-1])
        profile.lines[key] = profile.lines.get(key, 0) + cost
        if len(events) > 1:
            add(profile.function_events, fn, values)
            add(profile.line_events, key, values)
    return profile


def read_file(path):
    return read(Path(path).read_text(errors="replace"))


def parts(out_file):
    """The profile parts that a run with each_call_options() wrote, in
    order: out_file.1, out_file.2, ..."""
    out_file = Path(out_file)
    found = []
    for candidate in out_file.parent.glob(out_file.name + ".*"):
        suffix = candidate.name[len(out_file.name) + 1:]
        if suffix.isdigit():
            found.append((int(suffix), candidate))
    return [path for _, path in sorted(found)]
