"""The lesson's section of the page: the comparisons first."""

from report.jobs.lesson.words import COLUMNS, further_columns, lesson_cells, lesson_sentence
from report.page import templates


def lesson_section(rows, more=None):
    """The page's first section: one row per comparison with every figure
    the jobs have for it, and the sentence they make; more: beside each
    row, the cells [(label, text)] of the further jobs that say something
    of it."""
    more = more or [[] for _ in rows or []]
    further = further_columns(more)
    shown = []
    for row, cells_more in zip(rows or [], more):
        cells = lesson_cells(row)
        given = dict(cells_more)
        shown.append({"program": row.program, "call": row.call,
                      "against_call": row.against_call,
                      "cells": [cells[k] for k, _ in COLUMNS]
                               + [given.get(label, "–") for label in further],
                      "sentence": lesson_sentence(row)})
    return templates.render("lesson.html.j2", rows=shown,
                            heads=[label for _, label in COLUMNS] + further)
