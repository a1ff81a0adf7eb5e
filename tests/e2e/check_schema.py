"""The files the jobs really wrote, checked against their documentation:
each job's summary.json against its JSON Schema (report.jobs.schema, made
from the same records as docs/json.md) and read back by its own records,
and its status.json against status.json's schema. A key that a job writes
and its records do not hold, one they hold and it leaves out, a null where
none may be or a value of another type is named with where it is. Without
Debian's python3-jsonschema the check is skipped (exit status 77).

usage: check_schema.py --results KIND=DIR [--results KIND=DIR ...]
       check_schema.py --build BUILD    (every registered job's BUILD/<kind>/)
"""

import argparse
import json
import sys
from pathlib import Path

import harness

from report import jobs
from report.core.records import FormatError
from report.jobs import schema

SKIPPED = 77
# Enough of a file's errors to see what is wrong, not a screenful of each.
SHOWN = 10


def folders_of(options):
    found = []
    for item in options.results:
        kind, sep, folder = item.partition("=")
        if not sep or kind not in jobs.JOBS:
            sys.exit(f"--results {item}: expected KIND=DIR, KIND one of {', '.join(jobs.JOBS)}")
        found.append((kind, Path(folder)))
    if options.build:
        found += [(kind, Path(options.build) / kind) for kind in jobs.JOBS]
    if not found:
        sys.exit("nothing to check: give --results KIND=DIR or --build BUILD")
    return found


def check_file(failures, validator, path, what):
    """The JSON of path against a schema: each error with its place."""
    if not failures.check(path.is_file(), f"{what}: {path} is missing"):
        return None
    try:
        document = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, UnicodeDecodeError, ValueError) as error:
        failures.check(False, f"{what}: {path} cannot be read: {error}")
        return None
    errors = sorted(validator.iter_errors(document), key=lambda e: list(map(str, e.path)))
    for error in errors[:SHOWN]:
        where = "/".join(map(str, error.absolute_path)) or "the top"
        failures.check(False, f"{what}: {path} at {where}: {error.message[:300]}")
    if len(errors) > SHOWN:
        failures.check(False, f"{what}: {path}: {len(errors) - SHOWN} errors more")
    return document if not errors else None


def main():
    made = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    made.add_argument("--results", action="append", default=[], metavar="KIND=DIR",
                      help="a job's results folder (repeatable)")
    made.add_argument("--build", help="the build folder, each job's results in BUILD/<kind>")
    options = made.parse_args()
    checked = folders_of(options)
    try:
        import jsonschema
    except ImportError:
        print("skipped: the JSON Schema validator is missing (apt-get install "
              "python3-jsonschema)")
        sys.exit(SKIPPED)
    failures = harness.Failures()
    status = jsonschema.Draft202012Validator(schema.status_schema())
    for kind, folder in checked:
        validator = jsonschema.Draft202012Validator(schema.summary_schema(kind))
        document = check_file(failures, validator, folder / "summary.json", f"{kind} summary")
        if document is not None:
            # The job's own reader takes what the schema takes.
            try:
                jobs.figures(kind).read(document)
            except FormatError as error:
                failures.check(False, f"{kind} summary: its records refuse it: {error}")
        check_file(failures, status, folder / "status.json", f"{kind} status")
    print(f"checked {len(checked)} job(s): " + ", ".join(f"{kind} ({folder})"
                                                     for kind, folder in checked))
    failures.exit()


if __name__ == "__main__":
    main()
