"""The lesson on the terminal, every job's last screen: each comparison with
every figure the jobs give for it, and the sentence they make."""

from report.jobs.lesson.words import lesson_cells, lesson_sentence


LABELS = (("time", "time"), ("instructions", "instructions"), ("calls", "calls"),
          ("growth", "growth"), ("o2", "at -O2"))


def render(rows):
    if not rows:
        return ""
    lines = ["The comparisons (every job's last good results)"]
    for row in rows:
        cells = lesson_cells(row)
        lines.append(f"  {row.program}: {row.call} against {row.against_call}")
        lines += [f"    {label + ':':<14}{cells[key]}" for key, label in LABELS]
        lines.append(f"    {lesson_sentence(row)}")
    return "\n".join(lines)
