"""A routine of a signature the tools cannot call is refused where it is
declared: compiling tests/costs_refused.cpp fails, and for each of its
routines one line of the compiler's errors names the routine and the type.

usage: check_refused.py --cxx CXX --include DIR SOURCE
"""

import argparse
import re
import subprocess
import sys

import harness

# Each routine, and its type as g++ or clang++ spells it.
REFUSED = {
    "by_reference": r"int ?&",
    "text_result": r"(std::string|basic_string)",
    "pointer_to_pointer": r"int ?\*\*",
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("source")
    options = parser.parse_args()
    done = subprocess.run([options.cxx, "-std=c++20", "-fsyntax-only", f"-I{options.include}",
                           options.source], capture_output=True, text=True)
    failures = harness.Failures()
    failures.check(done.returncode != 0, "the refused declarations compiled")
    lines = [line for line in done.stderr.splitlines() if "cannot_pass<" in line]
    # clang++ 14 writes the routine's name, a template argument, as its
    # character codes: there the name stands in the declaration's source line
    # that the error quotes.
    clang = "clang" in subprocess.run([options.cxx, "--version"], capture_output=True,
                                      text=True).stdout
    for routine, type_pattern in REFUSED.items():
        if clang:
            failures.check(routine in done.stderr and any(re.search(type_pattern, line)
                                                          for line in lines),
                           f"the errors do not name {routine} and its type")
            continue
        pattern = re.compile(rf'"{routine}"[^\n]*{type_pattern}')
        failures.check(any(pattern.search(line) for line in lines),
                       f"no error line names {routine} and its type:\n" + "\n".join(lines[:10]))
    failures.check("the tools pass integers" in done.stderr,
                   "the error does not say what the tools pass")
    failures.exit()


if __name__ == "__main__":
    sys.exit(main())
