"""A command's exit status reaches this process as the command gave it:
runs COMMAND and checks that it ends with STATUS.

usage: check_status.py --status N -- COMMAND...
"""

import argparse
import subprocess
import sys


def main():
    arguments = sys.argv[1:]
    if "--" not in arguments:
        sys.exit(__doc__)
    split = arguments.index("--")
    parser = argparse.ArgumentParser()
    parser.add_argument("--status", type=int, required=True)
    options = parser.parse_args(arguments[:split])
    command = arguments[split + 1:]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, check=False)
    if done.returncode != options.status:
        print(f"FAIL: {' '.join(command)} ended with status {done.returncode}, "
              f"not {options.status}")
        sys.exit(1)
    print(f"status {done.returncode}, as the program gave it")


if __name__ == "__main__":
    main()
