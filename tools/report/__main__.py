"""python3 -m report profile|growth|optimised|instructions|change [options]: runs
one job, as tools/<job>_report.py does (tools/ on the path)."""

import sys

from .jobs import change, growth, instructions, optimised, profile

JOBS = {"profile": profile, "growth": growth, "optimised": optimised,
        "instructions": instructions, "change": change}

if len(sys.argv) < 2 or sys.argv[1] not in JOBS:
    sys.exit(f"usage: python3 -m report {{{'|'.join(JOBS)}}} [options]")
job = JOBS[sys.argv.pop(1)]
job.main()
