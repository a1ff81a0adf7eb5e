"""The routines that count their calls for the profile are exactly the
program's own: every routine of its source, and nothing a header or the
toolchain adds (such as an inline printf wrapper of a C library's headers,
which an unoptimised -pg build emits as an instrumented routine, so that it
would show in the call graph). Reads the built program, so it needs no run.

usage: check_instrumented.py --objdump OBJDUMP --program P --routines FILE
"""

import argparse
import re
import subprocess

import harness
from harness import names

FUNCTION = re.compile(r"^[0-9a-f]+ <(?P<name>.+)>:$")
PROFILER_CALL = re.compile(r"\bcall[lq]?\b.*\b_*mcount\b")  # GNU or LLVM objdump


def instrumented_routines(objdump, program, expected=()):
    listing = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", program],
                             capture_output=True, text=True, check=True).stdout
    found, current = set(), None
    # An overload of the program's own is named with its parameters, as the
    # golden file names it (the runtime's overloads are no concern here).
    own = {names.bare_name(name) for name in expected}
    names.learn([f.group("name") for f in map(FUNCTION.match, listing.splitlines())
                 if f and names.bare_name(f.group("name")) in own])
    for line in listing.splitlines():
        function = FUNCTION.match(line)
        if function:
            # The libraries' code the program instantiates (std::vector's,
            # say) is instrumented as the program is, but is not its own.
            printed = function.group("name")
            current = None if names.is_library(printed) else names.key(printed)
        elif current and PROFILER_CALL.search(line):
            found.add(current)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--routines", required=True, help="the program's routines, one a line")
    options = parser.parse_args()

    expected = set(harness.data_lines(options.routines))
    found = instrumented_routines(options.objdump, options.program, expected)
    failures = harness.Failures()
    failures.check(not found - expected,
                   f"instrumented, but not routines of the program: {sorted(found - expected)}")
    failures.check(not expected - found,
                   f"routines of the program left uninstrumented: {sorted(expected - found)}")
    failures.exit()


if __name__ == "__main__":
    main()
