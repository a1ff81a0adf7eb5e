"""Faults around a run change nothing in it.

  gmon-dir     gmon.out cannot be created (a directory stands in its place):
               the whole output and status 0, and on standard error only the
               profiling runtime's complaint;
  closed       standard output is closed,
  full         standard output is a full device (/dev/full),
  reader-gone  standard output is a pipe whose reader has gone:
               status 0, nothing on standard error, and the profile written.

A case that has no meaning for the target (a full device or SIGPIPE for a
Windows program) is reported as skipped, with exit status 77.

usage: check_faults.py --case CASE --program P [--emulator E --windows] --golden G
                       [--stdin TEXT] [--gprof G | --no-profile]
"""

import argparse
import os
import sys
from pathlib import Path

import harness

SKIPPED = 77


# Starts a command with its standard output closed.
CLOSING_STDOUT = ("/bin/sh", "-c", 'exec "$0" "$@" >&-')


def gmon_out_is_a_directory(options, stdin, failures):
    with harness.fresh_directory() as cwd:
        (Path(cwd) / "gmon.out").mkdir()
        result = harness.run(options.program, cwd, stdin)
        what = "gmon.out is a directory"
        harness.check_status(failures, result, what)
        harness.check_bytes(failures, harness.golden(options.golden), result.stdout,
                            f"{what}: standard output")
        for line in result.stderr.decode(errors="replace").splitlines():
            failures.check("gmon.out" in line,
                           f"{what}: standard error holds more than the runtime's complaint: {line!r}")


def standard_output_fails(options, stdin, failures, what, stdout, launcher=()):
    with harness.fresh_directory() as cwd:
        result = harness.run(options.program, cwd, stdin, stdout=stdout, launcher=launcher)
        harness.check_status(failures, result, what)
        failures.check(result.stderr == b"", f"{what}: unexpected standard error {result.stderr!r}")
        if not options.no_profile:
            harness.check_profile_written(failures, cwd, what)


def closed(options, stdin, failures):
    standard_output_fails(options, stdin, failures, "standard output closed", None,
                          launcher=CLOSING_STDOUT)


def full(options, stdin, failures):
    with open("/dev/full", "wb") as device:
        standard_output_fails(options, stdin, failures, "standard output full (/dev/full)",
                              device)


def reader_gone(options, stdin, failures):
    # The reading end is closed before the program starts, so every write
    # meets a pipe without a reader (EPIPE, and SIGPIPE unless ignored).
    reader, writer = os.pipe()
    os.close(reader)
    try:
        standard_output_fails(options, stdin, failures, "pipe without a reader", writer)
    finally:
        os.close(writer)


# case -> (check, whether it has a meaning for the target, what it needs)
CASES = {
    "gmon-dir": (gmon_out_is_a_directory, lambda o: not o.no_profile, "a profiling build"),
    "closed": (closed, lambda o: True, ""),
    "full": (full, lambda o: True, ""),
    "reader-gone": (reader_gone, lambda o: True, ""),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    harness.add_target_options(parser)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--stdin", default="")
    harness.add_profile_options(parser)
    options = parser.parse_args()
    harness.use_target(options)

    check, applies, needs = CASES[options.case]
    if not applies(options):
        print(f"SKIPPED: {options.case} needs {needs}")
        sys.exit(SKIPPED)
    failures = harness.Failures()
    check(options, options.stdin.encode(), failures)
    failures.exit()


if __name__ == "__main__":
    main()
