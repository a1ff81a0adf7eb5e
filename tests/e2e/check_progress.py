"""The opening messages of a long run are on a terminal while the program
still computes: runs the program to its end with its standard output on a
pseudo-terminal, and checks its exact output and status, and that the
output up to the end of the opening text came in reads before the one that
brought the last message.

usage: check_progress.py --program P [--emulator E --windows] --golden G
                         --opening TEXT --closing TEXT
"""

import argparse
from pathlib import Path

import harness


def main():
    parser = argparse.ArgumentParser()
    harness.add_target_options(parser)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--opening", required=True)
    parser.add_argument("--closing", required=True)
    options = parser.parse_args()
    harness.use_target(options)

    golden = harness.golden(options.golden)
    failures = harness.Failures()
    name = Path(options.program).name
    with harness.fresh_directory() as cwd:
        result = harness.run_watched(options.program, cwd, via="terminal")
        harness.check_status(failures, result, name)
        harness.check_bytes(failures, golden, result.stdout, f"{name} on a terminal")
        harness.check_order(failures, result.chunks, golden, harness.golden_text(options.opening),
                            harness.golden_text(options.closing), f"{name} on a terminal")
    failures.exit()


if __name__ == "__main__":
    main()
