"""One whole run of a program in a fresh directory: exact standard output
against a golden file, status 0, a gmon.out, and the exact calls gprof reads
from it. With --opening and --closing, the output up to the end of the
opening text must have come through the pipe in reads before the one that
brought the closing (last) message; with --prompt, the standard input is
written only once the output holds the prompt, which must come within
seconds.

usage: check_run.py --program P [--emulator E --windows] --golden G [--calls C]
                    [--stdin TEXT | --stdin-of HARNESS] [--prompt TEXT]
                    [--opening TEXT --closing TEXT]
                    [--gprof GPROF | --no-profile] [--keep DIR] [-- ARGS...]

With --keep, the run's stdout.txt, gmon.out and gprof's report of it
(gprof.txt) are kept in DIR.
"""

import argparse
import shutil
from pathlib import Path

import harness
from report.core import declarations


def keep(options, result, cwd):
    """The run's output, its profile and gprof's report of it, kept."""
    folder = Path(options.keep)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "stdout.txt").write_bytes(result.stdout)
    (folder / "gmon.out").unlink(missing_ok=True)
    if (cwd / "gmon.out").is_file():
        shutil.copy(cwd / "gmon.out", folder / "gmon.out")
        if not options.no_profile:
            (folder / "gprof.txt").write_text(
                harness.gprof.run_gprof(options.gprof, options.program, cwd))


def main():
    parser = argparse.ArgumentParser()
    harness.add_target_options(parser)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--calls", help="file of 'caller callee count' lines; every counted call")
    parser.add_argument("--stdin", default="", help="text fed to standard input")
    parser.add_argument("--stdin-of", help="a program's harness: the standard input that the "
                        "program's declaration gives a run")
    parser.add_argument("--prompt", help="write the standard input only once this is out")
    parser.add_argument("--opening", help="output up to this text comes before the long work")
    parser.add_argument("--closing", help="the last message, written after the long work")
    harness.add_profile_options(parser)
    parser.add_argument("--keep", help="a folder where the run's output and profile are kept")
    parser.add_argument("args", nargs="*", help="command-line arguments for the program")
    options = parser.parse_args()
    harness.use_target(options)

    failures = harness.Failures()
    golden = harness.golden(options.golden)
    if options.stdin_of:
        options.stdin = declarations.read(options.stdin_of).stdin
    name = Path(options.program).name
    with harness.fresh_directory() as cwd:
        prompt = harness.golden_text(options.prompt) if options.prompt else None
        result = harness.run_watched(options.program, cwd, options.stdin.encode(), options.args,
                                     prompt=prompt)
        if prompt is not None:
            failures.check(not result.prompt_missed,
                           f"{name}: the question {options.prompt!r} did not come through the "
                           f"pipe within {harness.prompt_seconds()} s while the program waited for "
                           "its answer: it must be out before the program reads")
        harness.check_normal_run(failures, result, cwd, golden, name,
                                 profile=not options.no_profile)
        if options.opening and options.closing:
            harness.check_order(failures, result.chunks, golden,
                                harness.golden_text(options.opening),
                                harness.golden_text(options.closing), f"{name} through a pipe")
        if options.calls and not options.no_profile and (Path(cwd) / "gmon.out").is_file():
            harness.check_calls(failures, harness.read_expected_calls(options.calls),
                                harness.counted_calls(options.gprof, options.program, cwd),
                                "profile")
        if options.keep:
            keep(options, result, Path(cwd))
    failures.exit()


if __name__ == "__main__":
    main()
