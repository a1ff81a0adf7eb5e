"""Two routines' lines side by side on the page, each row the same
statement: the view shared by the instructions job's comparisons and the
change job's changed routines (lines.html.j2)."""

from report.jobs.shared.figures import LineOfSide
from report.page import templates
from report.page.numbers import count


def side_view(side):
    """One side of a line-by-line row: each line it holds with its own text,
    executions and instructions."""
    if not side:
        return None
    each = side.each or [LineOfSide(side.line, side.source, side.executions,
                                    side.instructions, side.branch_misses, side.data_misses)]

    def shown(value):
        return count(value) if value is not None else "–"
    return {"each": [{"line": x.line, "source": x.source, "runs": shown(x.executions),
                      "spent": count(x.instructions), "mispredicted": shown(x.branch_misses),
                      "missed": shown(x.data_misses)} for x in each]}


def lines_table(rows, difference_rows, summary_text, left_head, right_head, words=None,
                left_out=None, totals=None, opened=False):
    """Two routines' lines side by side (lines.html.j2)."""
    named = ({difference_rows.most, difference_rows.alike, difference_rows.alone_left,
              difference_rows.alone_right} - {None} if difference_rows else set())
    # The simulated mispredictions and misses, where the lines have them.
    simulated = any(side is not None and side.branch_misses is not None
                    for r in rows for side in (r.left, r.right))
    return templates.render("lines.html.j2", open=opened, summary_text=summary_text,
                            words=words, left_out=left_out, left_head=left_head,
                            right_head=right_head, totals=totals, simulated=simulated,
                            rows=[{"named": k in named, "left": side_view(r.left),
                                   "right": side_view(r.right)}
                                  for k, r in enumerate(rows)])
