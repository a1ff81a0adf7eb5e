"""Shared steps of the end-to-end checks: run a built program in a fresh
directory, compare its bytes with a golden file, read the profile it left."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from report import gprofparse  # noqa: E402  (found through the path set just above)

# A run that takes longer than this is stuck, not slow.
RUN_TIMEOUT_SECONDS = 600

# How the programs under test run, set by use_target(): directly, or through
# an emulator (Wine, for the Windows build). A Windows console is in text
# mode: each line feed reaches a file or pipe as CR LF.
_emulator = []
_windows = False


def add_target_options(parser):
    parser.add_argument("--program", required=True, help="the built program")
    parser.add_argument("--emulator", default="", help="command that runs the program (Wine)")
    parser.add_argument("--windows", action="store_true",
                        help="a Windows program: its line feeds come out as CR LF")


def use_target(options):
    global _emulator, _windows
    _emulator = [options.emulator] if options.emulator else []
    _windows = options.windows


def on_windows():
    return _windows


def command(program):
    """The command line that starts program."""
    return [*_emulator, os.path.abspath(program)]


def golden(path):
    """A golden output as the program writes it on its platform."""
    data = Path(path).read_bytes()
    return data.replace(b"\n", b"\r\n") if _windows else data


class Failures:
    """Collects every failed check of a script, so one run reports them all."""

    def __init__(self):
        self.messages = []

    def check(self, ok, message):
        if not ok:
            self.messages.append(message)
        return ok

    def exit(self):
        for message in self.messages:
            print("FAIL: " + message)
        if not self.messages:
            print("all checks passed")
        sys.exit(1 if self.messages else 0)


def describe_difference(expected, actual):
    """Where two byte strings first differ, with a little context."""
    at = next((i for i, (x, y) in enumerate(zip(expected, actual)) if x != y),
              min(len(expected), len(actual)))
    return (f"{len(expected)} bytes expected, {len(actual)} got; first difference at byte {at}: "
            f"expected {expected[max(0, at - 20):at + 20]!r}, got {actual[max(0, at - 20):at + 20]!r}")


def check_bytes(failures, expected, actual, what):
    failures.check(expected == actual, f"{what}: " + describe_difference(expected, actual))


def fresh_directory():
    """A new, empty working directory, removed when the context ends."""
    return tempfile.TemporaryDirectory(prefix="e2e-")


def run(program, cwd, stdin=b"", args=(), stdout=subprocess.PIPE, launcher=()):
    """Runs program in cwd with stdin bytes, standard output to stdout and
    standard error captured, started through launcher (a command prefix)
    when given; returns the CompletedProcess."""
    return subprocess.run([*launcher, *command(program), *args], cwd=cwd, input=stdin,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=RUN_TIMEOUT_SECONDS,
                          check=False)


def add_profile_options(parser):
    """--gprof GPROF, or --no-profile for a build that writes no profile."""
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--gprof", default="gprof", help="gprof that reads the programs' profiles")
    group.add_argument("--no-profile", action="store_true",
                       help="the program is built without profiling: expect no gmon.out")


def check_status(failures, result, what):
    failures.check(result.returncode == 0, f"{what}: exit status {result.returncode}, expected 0")


def check_profile_written(failures, cwd, what):
    failures.check((Path(cwd) / "gmon.out").is_file(), f"{what}: no gmon.out in the working directory")


def check_normal_run(failures, result, cwd, golden, what, profile=True):
    """Status 0, exact standard output, nothing on standard error, a profile."""
    check_status(failures, result, what)
    check_bytes(failures, golden, result.stdout, f"{what}: standard output")
    failures.check(result.stderr == b"", f"{what}: unexpected standard error {result.stderr[:200]!r}")
    if profile:
        check_profile_written(failures, cwd, what)


def data_lines(path):
    """The lines of a golden list file, without # comments and empty lines."""
    lines = (line.split("#", 1)[0].strip() for line in Path(path).read_text().splitlines())
    return [line for line in lines if line]


def read_expected_calls(path):
    """Parses a calls file: one 'caller callee count' per line."""
    edges = {}
    for line in data_lines(path):
        caller, callee, count = line.split()
        edges[(caller, callee)] = int(count)
    return edges


def counted_calls(gprof, program, cwd):
    """{(caller, callee): calls} that gprof reads from cwd/gmon.out."""
    report = gprofparse.run_gprof(gprof, program, cwd)
    return gprofparse.counted_edges(gprofparse.parse_call_graph(report))


def check_calls(failures, expected, actual, what):
    """The profile holds exactly the expected counted calls, and no other."""
    for edge in sorted(set(expected) | set(actual)):
        want, got = expected.get(edge), actual.get(edge)
        if want != got:
            failures.check(False, f"{what}: {edge[0]} -> {edge[1]}: expected {want} calls, "
                                  f"profile shows {got}")
