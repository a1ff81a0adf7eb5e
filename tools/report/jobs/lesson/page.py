"""The lesson's section of the page: the comparisons first."""

from report.jobs.lesson.words import lesson_cells, lesson_sentence
from report.page import templates


def lesson_section(rows):
    """The page's first section: one row per comparison with every figure
    the jobs have for it, and the sentence they make."""
    shown = []
    for row in rows or []:
        cells = lesson_cells(row)
        shown.append({"program": row.program, "call": row.call,
                      "against_call": row.against_call,
                      "cells": [cells[k] for k in ("time", "instructions", "calls", "growth", "o2")],
                      "sentence": lesson_sentence(row)})
    return templates.render("lesson.html.j2", rows=shown)
