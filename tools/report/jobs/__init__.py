"""The jobs, each a folder of the same files: run.py (its body),
account.py (its figures from what it measured), words.py, terminal.py,
page.py and its template, plot.py where it has a picture; and shared/,
what two jobs share.

JOBS is the registry: each job's kind, in the order the page shows its
section."""


JOBS = ("profile", "growth", "optimised", "instructions", "change")
