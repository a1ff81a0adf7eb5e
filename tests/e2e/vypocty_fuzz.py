"""vypocty under random input: a few hundred runs fed random bytes (NUL,
0xFF, CR, vertical tab and form feed among them), from empty to tens of
kilobytes. Every run ends with status 0 and prints exactly the full test
sequence or exactly the question; the full sequence only when the first
word is "a" or "A". A word holding a NUL byte may go either way, since the
program sees the word only up to that byte.

On Windows the console's text mode ends the input at a Ctrl-Z byte, so a
word holding one may also go either way there.

A failure names the seed of its input: --seed S --runs 1 replays it.

usage: vypocty_fuzz.py --program P [--emulator E --windows] --full G --question Q
                       [--seed S] [--runs N]
"""

import argparse
import os
import random
from concurrent.futures import ThreadPoolExecutor

import harness

# What the C library's scanf("%s") takes for white space.
WHITE_SPACE = b" \t\n\v\f\r"
INTERESTING = WHITE_SPACE + b"aAnN\x00\xff"


def random_input(rng):
    """Mostly short inputs near the interesting bytes, some of them long."""
    length = rng.choice([0, 1, 2, 3, 5, 8, 16, 64, 1000, rng.randrange(10_000, 40_000)])
    if rng.random() < 0.5:
        return bytes(rng.choice(INTERESTING) for _ in range(length))
    return rng.randbytes(length)


def first_word(data):
    start = 0
    while start < len(data) and data[start] in WHITE_SPACE:
        start += 1
    end = start
    while end < len(data) and data[end] not in WHITE_SPACE:
        end += 1
    return data[start:end] if end > start else None


def allowed_outputs(data, full, question):
    word = first_word(data)
    cut_short = b"\x00\x1a" if harness.on_windows() else b"\x00"
    if word is not None and any(byte in cut_short for byte in word):
        return {full, question}
    return {full} if word in (b"a", b"A") else {question}


def run_case(program, cwd, seed, full, question):
    """What went wrong in the run of the input made from seed (empty: nothing)."""
    data = random_input(random.Random(seed))
    result = harness.run(program, cwd, data)
    problems = []
    if result.returncode != 0:
        problems.append(f"exit status {result.returncode}")
    if result.stdout not in allowed_outputs(data, full, question):
        problems.append(f"{len(result.stdout)} bytes of output, not the ones expected for "
                        f"the first word {first_word(data)!r:.60}")
    if result.stderr:
        problems.append(f"standard error {result.stderr[:200]!r}")
    if problems:
        problems.insert(0, f"input of {len(data)} bytes starting {data[:40]!r}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    harness.add_target_options(parser)
    parser.add_argument("--full", required=True)
    parser.add_argument("--question", required=True)
    parser.add_argument("--seed", type=int, default=20261217)
    parser.add_argument("--runs", type=int, default=300)
    options = parser.parse_args()
    harness.use_target(options)

    full = harness.golden(options.full)
    question = harness.golden(options.question)
    failures = harness.Failures()
    print(f"fuzzing {options.runs} runs from seed {options.seed}", flush=True)
    with harness.fresh_directory() as cwd, ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        seeds = range(options.seed, options.seed + options.runs)
        runs = pool.map(lambda seed: (seed, run_case(options.program, cwd, seed, full, question)),
                        seeds)
        for done, (seed, problems) in enumerate(runs, 1):
            failures.check(not problems, f"seed {seed}: " + "; ".join(problems)
                           + f" (replay: --seed {seed} --runs 1)")
            # A line now and then: under an emulator a run is slow, and a
            # check that writes nothing for long is taken for a stuck one.
            if done % 10 == 0 and done < options.runs:
                print(f"{done} runs", flush=True)
    failures.exit()


if __name__ == "__main__":
    main()
