"""Runs the instructions job, report.jobs.instructions.run (its docstring gives its usage);
the same as `python3 -m report instructions` with tools/ on the path."""

from report.jobs.instructions import run

run.main()
