"""Runs the growth job, report.jobs.growth.run (its docstring gives its usage);
the same as `python3 -m report growth` with tools/ on the path."""

from report.jobs.growth import run

run.main()
