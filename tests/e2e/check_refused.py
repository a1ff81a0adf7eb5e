"""A routine of a signature the tools cannot call, or an argument they
cannot take, is refused where it is declared: compiling
tests/costs_refused.cpp fails, and for each of its declarations one line of
the compiler's errors names the check (costs::cannot_pass, costs::cannot_take)
with the routine and the type, and the error says what to do instead; a
function template named without its instance is refused with the advice to
name its instance, beside the routine's name.

usage: check_refused.py --cxx CXX --include DIR SOURCE
"""

import argparse
import re
import subprocess
import sys

import harness

# Each refused declaration's routine: the check that names it, its type (or
# its parameter and argument) as g++ or clang++ spells it, and a phrase of
# the message that says what to do.
REFUSED = {
    "by_reference": ("cannot_pass", r"int ?&", "a reference to a number"),
    "text_result": ("cannot_pass", r"(std::string|basic_string)", "a result with a destructor"),
    "pointer_to_pointer": ("cannot_pass", r"int ?\*\*", "a pointer to a pointer"),
    "by_point": ("cannot_pass", r"Point", "a class the tools do not pass"),
    "five_parameters": ("cannot_pass", r"int ?\(int, int, int, int, int\)",
                        "more than four parameters"),
    "vector_result": ("cannot_pass", r"std::vector<int>, true", "a result with a destructor"),
    "visit_points": ("cannot_pass", r"void \(\*\)\(Point\)", "a function whose own parameters"),
    "read_vector": ("cannot_take", r"std::vector<int> ?&, std::vector<long( int)?> ?&",
                    "an object of the parameter's own type"),
    "read_temporary": ("cannot_take", r"std::vector<int> ?&, std::vector<int> ?>",
                       "a temporary would be gone"),
    "change_vector": ("cannot_take", r"std::vector<int> ?&, const std::vector<int> ?&",
                      "takes one that is not const"),
    "kConstCounter.add": ("cannot_take", r"Counter ?&, const Counter ?&",
                          "takes one that is not const"),
    "kCounter.add_five": ("cannot_pass", r"int ?\(int, int, int, int, int\)",
                          "more than four parameters"),
}

# Function templates named bare, and the advice their errors carry.
TEMPLATES = ("sum_of", "add_twice")
ADVICE = "name_the_instance_of_a_template_as_in_f_int"

# What every refusal of a type says to do.
WRAPPER = "declare a wrapper in costs.cpp"


def spelled(routine, clang):
    """The routine's name as the compiler writes it in a check's template
    arguments: g++ quotes it; clang++ 14 writes its first ten characters'
    codes, "{{98, 121, 95, ...}}"."""
    if clang:
        return re.escape("{{" + ", ".join(str(ord(c)) for c in routine[:10]))
    return re.escape(f'"{routine}"')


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
    lines = [line for line in done.stderr.splitlines()
             if "cannot_pass<" in line or "cannot_take<" in line]
    clang = "clang" in subprocess.run([options.cxx, "--version"], capture_output=True,
                                      text=True).stdout
    for routine, (check, type_pattern, says) in REFUSED.items():
        pattern = re.compile(rf"{check}<[^\n]*{spelled(routine, clang)}[^\n]*{type_pattern}")
        failures.check(any(pattern.search(line) for line in lines),
                       f"no error line names {check} with {routine} and its type:\n"
                       + "\n".join(lines[:10]))
        failures.check(says in done.stderr, f"no error says \"{says}\" ({routine})")
    for routine in TEMPLATES:
        failures.check(any(routine in line and ADVICE in line
                           for line in done.stderr.splitlines()),
                       f"no error line names {routine} with {ADVICE}")
    failures.check(WRAPPER in done.stderr, f"no error says \"{WRAPPER}\"")
    failures.exit()


if __name__ == "__main__":
    sys.exit(main())
