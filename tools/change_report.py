"""Runs the change job, report.jobs.change.run (its docstring gives its usage);
the same as `python3 -m report change` with tools/ on the path."""

from report.jobs.change import run

run.main()
