"""What every job shares: its command line and reading another job's
summary."""

import argparse
import json

from . import page


def parser(description, gprof=True):
    """The arguments every job takes: the build's program list, where its
    results go, the programs to report (all by default), the binary tools
    where it reads profiles, and the page's."""
    made = argparse.ArgumentParser(description=description)
    made.add_argument("--config", required=True, help="the build's programs.json")
    made.add_argument("--out", required=True, help="where the job's results go")
    if gprof:
        made.add_argument("--gprof", default="gprof")
        made.add_argument("--nm", default="nm")
    made.add_argument("--only", action="append", default=[],
                      help="report only this program (repeatable)")
    page.add_arguments(made)
    return made


def read_summary(folder):
    """A job's summary.json in folder, or None where it has not run (or
    left an unreadable one)."""
    path = folder / "summary.json" if folder else None
    if not path or not path.is_file():
        return None
    try:
        return json.loads(path.read_text())
    except ValueError:
        return None
