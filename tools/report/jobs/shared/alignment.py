"""Two formulations line by line: the source lines of the two routines of a
comparison, each with how often it ran and the instructions it executed,
aligned so that lines that do the same thing stand on one row: the same
statement once the names, the direction of a comparison and of a step
(< or >, + or -) are set aside. Several lines of one routine can share a
row (the shaker sort's two tests against the bubble sort's one); a line
found in one routine alone stands alone. Nothing here runs or formats."""

import re

from report.jobs.shared.figures import DifferenceRows, LineOfSide, Row, Side


_WORD = re.compile(r"\b[A-Za-z_]\w*\b")

# Words that say what a statement does, kept as they are.
_KEPT = {"if", "else", "for", "while", "do", "return", "break", "continue", "switch", "case",
         "default", "goto", "true", "false", "nullptr", "bool", "char", "short", "int", "long",
         "signed", "unsigned", "float", "double", "void", "auto", "const", "static", "sizeof"}


def statement(source):
    """The line's statement with names, comparison and step directions set
    aside: "if (arr[i] > arr[i + 1]) {" -> "if (x[x] <> x[x ± 1]) {"."""
    text = " ".join(source.split())
    text = _WORD.sub(lambda m: m.group(0) if m.group(0) in _KEPT else "x", text)
    text = re.sub(r"<=|>=", "<>=", text)
    text = re.sub(r"(?<![<>-])[<>](?![<>=])", "<>", text)
    text = re.sub(r"\+\+|--", "±±", text)
    return re.sub(r"(?<=[\w\]) ]) [+-] ", " ± ", text)


def _side(lines):
    """One side of a row (Side): its lines, their source, and their
    executions (None where a line has none) and instructions, summed; and
    each line it folds with its own text and counts (each). lines: the
    summary's line rows (LineCount)."""
    executions = [line.executions for line in lines]

    def simulated(name):
        """The lines' simulated event together, where every line has it."""
        found = [getattr(line, name) for line in lines]
        return sum(found) if all(v is not None for v in found) else None
    return Side(line=lines[0].line, lines=[line.line for line in lines],
                source=lines[0].source.strip(),
                executions=(sum(executions) if all(e is not None for e in executions)
                            else None),
                each_executions=executions if len(lines) > 1 else None,
                each=[LineOfSide(line.line, line.source.strip(), line.executions,
                                 line.instructions or 0, line.branch_misses, line.data_misses)
                      for line in lines],
                instructions=sum(line.instructions or 0 for line in lines),
                branch_misses=simulated("branch_misses"), data_misses=simulated("data_misses"))


def align(left_lines, right_lines):
    """[Row(left: side or None, right: side or None)] in the left routine's
    order, each of the right routine's lines alone placed after the row of
    the right line before it. left_lines, right_lines: the routines' rows
    of the instructions summary's lines (LineCount), in source order."""
    keyed = {}
    for line in right_lines:
        keyed.setdefault(statement(line.source), []).append(line)
    rows, placed, by_left_key = [], set(), {}
    for line in left_lines:
        key = statement(line.source)
        if key in by_left_key:
            by_left_key[key].append(line)
            continue
        by_left_key[key] = [line]
        rows.append(key)
    built = []
    for key in rows:
        right = keyed.get(key)
        if right:
            placed.update(id(line) for line in right)
        built.append(Row(_side(by_left_key[key]), _side(right) if right else None))
    for index, line in enumerate(right_lines):
        if id(line) in placed:
            continue
        # After the row of the nearest right line above it.
        at = 0
        for before in reversed(right_lines[:index]):
            found = [k for k, row in enumerate(built)
                     if row.right and before.line in row.right.lines]
            if found:
                at = found[0] + 1
                break
        while (at < len(built) and built[at].left is None
               and built[at].right.line < line.line):
            at += 1
        built.insert(at, Row(None, _side([line])))
        placed.add(id(line))
    return built


# Rows whose counts lie within this share of each other run about as often.
ABOUT_AS_OFTEN = 0.02

# A row is named only where it holds at least this share of the
# instructions of the routine that executes more.
NAMED_SHARE = 0.05


def _measure(side):
    return side.executions if side.executions is not None else side.instructions


def difference(rows):
    """The rows that make the difference (DifferenceRows), each holding at
    least NAMED_SHARE of the larger routine's instructions: the shared row
    whose two sides' instructions differ the most, the shared row of the
    most instructions whose two sides run about as often (within
    ABOUT_AS_OFTEN), each routine's row of the most instructions that the
    other has not, each an index into rows or None; and whether they are
    told by executions (where the lines have their counts) or by
    instructions."""
    total = max(sum(getattr(r, s).instructions for r in rows if getattr(r, s))
                for s in ("left", "right"))
    floor = NAMED_SHARE * total
    shared = [k for k, r in enumerate(rows) if r.left and r.right]
    # (gcov counts no execution of a line that only opens a routine.)
    by = ("executions" if any(getattr(r, s).executions is not None for r in rows
                              for s in ("left", "right") if getattr(r, s)) else "instructions")

    def gap(k):
        return abs(rows[k].left.instructions - rows[k].right.instructions)
    most = max(shared, key=gap, default=None)
    if most is not None and (gap(most) == 0 or gap(most) < floor):
        most = None
    alike = [k for k in shared if k != most
             and abs(_measure(rows[k].left) - _measure(rows[k].right))
             <= ABOUT_AS_OFTEN * max(_measure(rows[k].left), _measure(rows[k].right), 1)
             and max(rows[k].left.instructions, rows[k].right.instructions) >= floor]
    found = DifferenceRows(most=most, by=by,
                           alike=max(alike, key=lambda k: rows[k].left.instructions,
                                     default=None))
    for side, other in (("left", "right"), ("right", "left")):
        alone = [k for k, r in enumerate(rows) if getattr(r, side) and not getattr(r, other)
                 and getattr(r, side).instructions >= floor and getattr(r, side).instructions > 0]
        setattr(found, f"alone_{side}",
                max(alone, key=lambda k: getattr(rows[k], side).instructions, default=None))
    return found
