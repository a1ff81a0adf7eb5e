"""python3 -m report profile|growth|optimised|instructions|change [options]: runs
one job, as tools/<job>_report.py does (tools/ on the path)."""

import importlib
import sys
from .jobs import JOBS


if len(sys.argv) < 2 or sys.argv[1] not in JOBS:
    sys.exit(f"usage: python3 -m report {{{'|'.join(JOBS)}}} [options]")

importlib.import_module(f"report.jobs.{sys.argv.pop(1)}.run").main()
