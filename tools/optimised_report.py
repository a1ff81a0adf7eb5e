"""Runs the optimised job, report.jobs.optimised.run (its docstring gives its usage);
the same as `python3 -m report optimised` with tools/ on the path."""

from report.jobs.optimised import run

run.main()
