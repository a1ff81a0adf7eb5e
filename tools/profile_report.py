"""Runs the main job, report.jobs.profile.run (its docstring gives its usage);
the same as `python3 -m report profile` with tools/ on the path."""

from report.jobs.profile import run

run.main()
