"""The opening messages of a long run are out while the program still
computes: runs the program with its standard output on a pseudo-terminal or
a pipe, waits for the golden output up to the end of the given text, checks
that the program is still running, then stops it.

usage: check_progress.py --program P [--emulator E --windows] --golden G --until TEXT
                         [--via terminal|pipe]
"""

import argparse
import os
import pty
import select
import subprocess
import termios
import time

import harness

# The opening messages are written within milliseconds of the start.
WAIT_SECONDS = 10


def read_at_least(fd, size, deadline):
    """Reads from fd until size bytes have come, the deadline passes or the
    other side closes."""
    data = b""
    while len(data) < size and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # EIO: the terminal's other side is closed
            break
        if not chunk:
            break
        data += chunk
    return data


def terminal():
    """A pseudo-terminal as (master, slave), without output processing, so
    that it shows the program's own bytes (a line feed stays one byte)."""
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    return master, slave


def main():
    parser = argparse.ArgumentParser()
    harness.add_target_options(parser)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--until", required=True,
                        help="the expected output up to the end of this text comes before the long work")
    parser.add_argument("--via", choices=("terminal", "pipe"), default="terminal")
    options = parser.parse_args()
    harness.use_target(options)

    golden = harness.golden(options.golden)
    expected = golden[: golden.index(options.until.encode()) + len(options.until)]
    failures = harness.Failures()

    with harness.fresh_directory() as cwd:
        if options.via == "terminal":
            reader, writer = terminal()
        else:
            reader, writer = os.pipe()
        process = subprocess.Popen(harness.command(options.program), cwd=cwd,
                                   stdin=subprocess.DEVNULL, stdout=writer,
                                   stderr=subprocess.DEVNULL)
        os.close(writer)
        try:
            shown = read_at_least(reader, len(expected), time.monotonic() + WAIT_SECONDS)
            running = process.poll() is None
            harness.check_bytes(failures, expected, shown[: len(expected)],
                                f"output on a {options.via} before the long work")
            failures.check(running, "the program had ended before its opening messages could be "
                                    "checked; they must be out while it runs")
        finally:
            process.kill()
            process.wait()
            os.close(reader)
    failures.exit()


if __name__ == "__main__":
    main()
