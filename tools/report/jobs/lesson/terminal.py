"""The lesson on the terminal, every job's last screen: each comparison with
every figure the jobs give for it, and the sentence they make."""

from report.jobs.lesson.words import COLUMNS, further_columns, lesson_cells, lesson_sentence


def render(rows, more=None):
    """The lesson's rows (LessonRow); more: beside each, the cells
    [(label, text)] of the further jobs that say something of it."""
    if not rows:
        return ""
    more = more or [[] for _ in rows]
    width = max(len(label) for label in [label for _, label in COLUMNS]
                + further_columns(more)) + 2
    lines = ["The comparisons (every job's last good results)"]
    for row, cells_more in zip(rows, more):
        cells = lesson_cells(row)
        lines.append(f"  {row.program}: {row.call} against {row.against_call}")
        lines += [f"    {label + ':':<{width}}{cells[key]}" for key, label in COLUMNS]
        lines += [f"    {label + ':':<{width}}{text}" for label, text in cells_more]
        lines.append(f"    {lesson_sentence(row)}")
    return "\n".join(lines)
