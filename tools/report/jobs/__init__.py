"""The jobs, each a folder of the same files: run.py (its body),
account.py (its figures from what it measured), words.py, terminal.py,
page.py and its template, plot.py where it has a picture; and shared/,
what two jobs share.

JOBS is the registry (registry.txt beside this file, which the build reads
too): each job's kind, in the order the page shows its sections. Adding a
job is its folder and one line there."""

import importlib
from pathlib import Path

from report.core import results


def _registered():
    lines = (Path(__file__).resolve().parent / "registry.txt").read_text().splitlines()
    return tuple(line.strip() for line in lines if line.strip() and not line.startswith("#"))


JOBS = _registered()


def figures(kind):
    """The records of a job's summary (jobs.<kind>.figures.Summary): the one
    way another job, the lesson or the page reads its figures."""
    return importlib.import_module(f"report.jobs.{kind}.figures").Summary


def command_of(kind):
    """The command that runs a job of this kind."""
    return f"cmake --workflow --preset {kind}"


def read(folder, kind):
    """A job's summary in folder, as results.Read: its records, or why
    there are none."""
    return results.read_summary(folder, figures(kind).read, command_of(kind))


def read_summary(folder, kind):
    """A job's summary in folder as its records, or None where it has not
    run or cannot be read (read() says which)."""
    return read(folder, kind).document
