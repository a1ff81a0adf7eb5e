"""vypocty's answer: only a first word "a" or "A" runs the test sequence;
any other word, an over-long one and the end of input only show the
question. Every run ends with status 0 and leaves a profile.

usage: vypocty_answers.py --program P [--emulator E --windows] --full G --question Q
                          [--no-profile]
"""

import argparse
import harness

# (name, standard input, runs the test sequence)
ANSWERS = [
    ("a", b"a\n", True),
    ("A", b"A\n", True),
    ("a at end of input", b"a", True),
    ("three spaces, then a", b"   a\n", True),
    ("empty lines and a tab before a b c", b"\n\n\ta b c\n", True),
    ("a with CR LF", b"a\r\n", True),
    ("n", b"n\n", False),
    ("N", b"N\n", False),
    ("b", b"b\n", False),
    ("aa", b"aa\n", False),
    ("ano", b"ano\n", False),
    ("a word of 100 a's", b"a" * 100 + b"\n", False),
    ("a 15-character word", b"a" * 15 + b"\n", False),
    ("empty input", b"", False),
    ("white space only", b" \t\r\n\v\f\n", False),
]


def main():
    parser = argparse.ArgumentParser()
    harness.add_target_options(parser)
    parser.add_argument("--full", required=True, help="golden output of a run that tests")
    parser.add_argument("--question", required=True, help="golden output of a declined run")
    harness.add_profile_options(parser)
    options = parser.parse_args()
    harness.use_target(options)

    full = harness.golden(options.full)
    question = harness.golden(options.question)
    failures = harness.Failures()
    for name, stdin, starts in ANSWERS:
        with harness.fresh_directory() as cwd:
            result = harness.run(options.program, cwd, stdin)
            harness.check_normal_run(failures, result, cwd, full if starts else question,
                                     f"answer {name!r}", profile=not options.no_profile)
    failures.exit()


if __name__ == "__main__":
    main()
