"""One whole run of a program in a fresh directory: exact standard output
against a golden file, status 0, a gmon.out, and the exact calls gprof reads
from it.

usage: check_run.py --program P [--emulator E --windows] --golden G [--calls C]
                    [--stdin TEXT] [--gprof GPROF | --no-profile] [-- ARGS...]
"""

import argparse
from pathlib import Path

import harness


def main():
    parser = argparse.ArgumentParser()
    harness.add_target_options(parser)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--calls", help="file of 'caller callee count' lines; every counted call")
    parser.add_argument("--stdin", default="", help="text fed to standard input")
    harness.add_profile_options(parser)
    parser.add_argument("args", nargs="*", help="command-line arguments for the program")
    options = parser.parse_args()
    harness.use_target(options)

    failures = harness.Failures()
    golden = harness.golden(options.golden)
    with harness.fresh_directory() as cwd:
        result = harness.run(options.program, cwd, options.stdin.encode(), options.args)
        harness.check_normal_run(failures, result, cwd, golden, Path(options.program).name,
                                 profile=not options.no_profile)
        if options.calls and not options.no_profile and (Path(cwd) / "gmon.out").is_file():
            harness.check_calls(failures, harness.read_expected_calls(options.calls),
                                harness.counted_calls(options.gprof, options.program, cwd),
                                "profile")
    failures.exit()


if __name__ == "__main__":
    main()
