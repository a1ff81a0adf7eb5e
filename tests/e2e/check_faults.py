"""Faults around a run change nothing in it: when gmon.out cannot be created
(a directory stands in its place) the run still writes its whole output and
ends with status 0, with only the profiling runtime's complaint on standard
error; when standard output fails (closed, a full device, a pipe whose
reader has gone) the run still ends with status 0 and writes its profile.
The cases run side by side.

usage: check_faults.py --program P --golden G [--stdin TEXT] [--gprof G | --no-profile]
"""

import argparse
import os
import subprocess
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import harness


def run_with_stdout(program, cwd, stdin, stdout, close_stdout=False):
    command = [os.path.abspath(program)]
    if close_stdout:
        command = ["/bin/sh", "-c", 'exec "$0" >&-', *command]
    return subprocess.run(command, cwd=cwd, input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          timeout=harness.RUN_TIMEOUT_SECONDS, check=False)


def gmon_out_is_a_directory(options, stdin, golden, failures):
    with harness.fresh_directory() as cwd:
        (Path(cwd) / "gmon.out").mkdir()
        result = harness.run(options.program, cwd, stdin)
        what = "gmon.out is a directory"
        harness.check_status(failures, result, what)
        harness.check_bytes(failures, golden, result.stdout, f"{what}: standard output")
        for line in result.stderr.decode(errors="replace").splitlines():
            failures.check("gmon.out" in line,
                           f"{what}: standard error holds more than the runtime's complaint: {line!r}")


def standard_output_fails(options, stdin, failures, what, stdout, close_stdout=False):
    with harness.fresh_directory() as cwd:
        result = run_with_stdout(options.program, cwd, stdin, stdout, close_stdout)
        harness.check_status(failures, result, what)
        failures.check(result.stderr == b"", f"{what}: unexpected standard error {result.stderr!r}")
        if not options.no_profile:
            harness.check_profile_written(failures, cwd, what)


def closed(options, stdin, golden, failures):
    standard_output_fails(options, stdin, failures, "standard output closed", None,
                          close_stdout=True)


def full(options, stdin, golden, failures):
    with open("/dev/full", "wb") as device:
        standard_output_fails(options, stdin, failures, "standard output full (/dev/full)",
                              device)


def reader_gone(options, stdin, golden, failures):
    # The reading end is closed before the program starts, so every write
    # meets a pipe without a reader (EPIPE, and SIGPIPE unless ignored).
    reader, writer = os.pipe()
    os.close(reader)
    try:
        standard_output_fails(options, stdin, failures, "pipe without a reader", writer)
    finally:
        os.close(writer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--stdin", default="")
    harness.add_profile_options(parser)
    options = parser.parse_args()

    golden = Path(options.golden).read_bytes()
    stdin = options.stdin.encode()
    failures = harness.Failures()
    cases = [closed, full, reader_gone]
    if not options.no_profile:
        cases.append(gmon_out_is_a_directory)
    with ThreadPoolExecutor(max_workers=len(cases)) as pool:
        for done in [pool.submit(case, options, stdin, golden, failures) for case in cases]:
            done.result()
    failures.exit()


if __name__ == "__main__":
    main()
