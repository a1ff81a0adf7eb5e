"""Shared steps of the end-to-end checks: run a built program in a fresh
directory, compare its bytes with a golden file, read the profile it left."""

import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import termios
import threading
import time
from pathlib import Path

from report.core import names
from report.tools import gprof
from report.tools import gprof_text

# A run that takes longer than this is stuck, not slow (in an emulated
# machine, where a run takes some 20 times as long, the test's own time
# limit ends it).
RUN_TIMEOUT_SECONDS = 2000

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


def golden_text(text):
    """A piece of expected output, given on the command line, as bytes the
    program writes on its platform."""
    data = text.encode()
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


# A program writes its question within milliseconds of its start; started
# by an emulator, within the seconds the emulator takes to start it.
PROMPT_SECONDS = 10
EMULATED_PROMPT_SECONDS = 180


def prompt_seconds():
    return EMULATED_PROMPT_SECONDS if _emulator else PROMPT_SECONDS


class Watched:
    """What a watched run gave: status, standard output (and the reads it
    arrived in, in order), standard error, and whether the prompt that the
    input waited for ever came."""

    def __init__(self, returncode, stdout, chunks, stderr, prompt_missed):
        self.returncode = returncode
        self.stdout = stdout
        self.chunks = chunks
        self.stderr = stderr
        self.prompt_missed = prompt_missed


def terminal():
    """A pseudo-terminal as (master, slave), without output processing, so
    that it shows the program's own bytes (a line feed stays one byte)."""
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    return master, slave


def run_watched(program, cwd, stdin=b"", args=(), prompt=None, via="pipe"):
    """Runs program in cwd to its end with its standard output on a pipe or
    a terminal, keeping each read of that output as it came. With a
    prompt, stdin is written only once the output holds the prompt; if it
    does not come within prompt_seconds(), the program is stopped."""
    if via == "terminal":
        reader, writer = terminal()
    else:
        reader, writer = os.pipe()
    process = subprocess.Popen([*command(program), *args], cwd=cwd, stdin=subprocess.PIPE,
                               stdout=writer, stderr=subprocess.PIPE)
    os.close(writer)
    errors = []
    drain = threading.Thread(target=lambda: errors.append(process.stderr.read()))
    drain.start()

    def answer():
        process.stdin.write(stdin)
        process.stdin.close()

    if prompt is None:
        answer()
    chunks, output, waiting = [], b"", prompt is not None
    start = time.monotonic()
    deadline = start + RUN_TIMEOUT_SECONDS
    prompt_missed = False
    while True:
        limit = start + prompt_seconds() if waiting else deadline
        ready, _, _ = select.select([reader], [], [], max(0.0, limit - time.monotonic()))
        if not ready:
            if waiting:
                prompt_missed = True
            process.kill()
            break
        try:
            chunk = os.read(reader, 65536)
        except OSError:     # EIO: the terminal's other side is closed
            chunk = b""
        if not chunk:
            break
        chunks.append(chunk)
        output += chunk
        if waiting and prompt in output:
            waiting = False
            answer()
    os.close(reader)
    if not process.stdin.closed:
        process.stdin.close()
    process.wait()
    drain.join()
    if via == "terminal" and _windows:
        chunks = [console_text(chunk) for chunk in chunks]
        output = b"".join(chunks)
    return Watched(process.returncode, output, chunks, errors[0] if errors else b"",
                   prompt_missed)


# A Windows console on a terminal (Wine's) draws the program's output with
# control sequences of its own around it, hiding the cursor while it
# writes: they are the console's, not the program's bytes.
_CONSOLE_CONTROL = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")


def console_text(data):
    return _CONSOLE_CONTROL.sub(b"", data)


def check_order(failures, chunks, expected, opening, closing, what):
    """The output up to the end of opening arrived in reads before the one
    that brought closing, the last message: it was not held back until the
    end of the run."""
    opening_end = expected.index(opening) + len(opening)
    closing_start = expected.rindex(closing)
    received, opening_read, closing_read = 0, None, None
    for index, chunk in enumerate(chunks):
        received += len(chunk)
        if opening_read is None and received >= opening_end:
            opening_read = index
        if closing_read is None and received > closing_start:
            closing_read = index
    failures.check(opening_read is not None and closing_read is not None
                   and opening_read < closing_read,
                   f"{what}: the output up to {opening.decode()!r} came in read "
                   f"{opening_read} of {len(chunks)}, the last message {closing.decode()!r} in "
                   f"read {closing_read}: the opening messages must be out before the long work, "
                   "not held back to the end")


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


def golden_fields(line):
    """A golden file's line split at its spaces outside <...> and (...): a
    routine's name may hold spaces, "sum(int, int)", "add<int, long>"."""
    fields, depth, current = [], 0, ""
    for c in line:
        depth += (c in "<(") - (c in ">)")
        if c.isspace() and depth == 0:
            if current:
                fields.append(current)
            current = ""
        else:
            current += c
    return fields + ([current] if current else [])


def read_expected_calls(path):
    """Parses a calls file: one 'caller callee count' per line, a routine
    whose name is overloaded written with its parameter list."""
    edges = {}
    for line in data_lines(path):
        fields = golden_fields(line)
        if len(fields) != 3 or not fields[2].isdigit():
            raise SystemExit(f"{path}: expected 'caller callee count', not {line!r}")
        caller, callee, count = fields
        edges[(caller, callee)] = int(count)
    return edges


def counted_calls(gprof_program, program, cwd):
    """{(caller, callee): calls} that gprof reads from cwd/gmon.out."""
    report = gprof.run_gprof(gprof_program, program, cwd)
    printed = gprof_text.printed_names(report)
    names.learn(printed)
    # The libraries' code that the program instantiates is counted too:
    # it is not the program's, and its golden files do not list it.
    library = {names.key(name) for name in printed if names.is_library(name)}
    return {edge: calls for edge, calls
            in gprof_text.counted_edges(gprof_text.parse_call_graph(report)).items()
            if not library & set(edge)}


def check_calls(failures, expected, actual, what):
    """The profile holds exactly the expected counted calls, and no other."""
    for edge in sorted(set(expected) | set(actual)):
        want, got = expected.get(edge), actual.get(edge)
        if want != got:
            failures.check(False, f"{what}: {edge[0]} -> {edge[1]}: "
                                  + (f"expected {want} calls" if want is not None
                                     else "expected no such call")
                                  + (f", profile shows {got}" if got is not None
                                     else ", the profile shows none"))


def routine_alone(valgrind, driver, family, n, routine, scratch):
    """What callgrind counts while the sweep's routine runs, at one size, in
    a run of the count driver of its own: collection is on only inside the
    routine (callgrind's own toggle, its total the count), so that nothing
    of the driver, the invoker or the loop over the sizes can be in it. The
    routine is matched by its name as the profile prints it: bare names
    with any parameter list, an overload by its own."""
    pattern = routine if routine.endswith(")") else routine + "(*"
    if "<" in routine:
        # A template's instance, whose name valgrind writes after the
        # result it returns, "int soucet<int>(int const*, int)".
        pattern = "*" + pattern
    out = Path(scratch) / f"alone-{abs(hash((family, n)))}.out"
    subprocess.run([valgrind, "--tool=callgrind", f"--callgrind-out-file={out}",
                    "--collect-atstart=no", f"--toggle-collect={pattern}",
                    driver, "--sweep", family, str(n)],
                   check=True, capture_output=True, cwd=scratch)
    for line in out.read_text().splitlines():
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    return None


def check_sweep_points(failures, valgrind, driver, summary, program, scratch):
    """Each sweep point of the instructions job equals callgrind's count of
    one call of its routine at that size, made on its own: at its two
    smallest sizes and its largest counted one."""
    for s in summary["sweeps"]:
        if s["program"] != program:
            continue
        points = sorted(s["points"], key=lambda p: p["n"])
        failures.check(len(points) >= 4, f"{s['family']}: {len(points)} counted points")
        for p in {id(p): p for p in points[:2] + points[-1:]}.values():
            alone = routine_alone(valgrind, driver, s["family"], p["n"], s["routine"], scratch)
            failures.check(p["instructions"] == alone,
                           f"{s['family']} at n = {p['n']}: {p['instructions']} instructions by "
                           f"the job, {alone} by callgrind on one call alone")
