"""git, asked of the working tree: whether it is a checkout, and at which
commit."""

import subprocess


def _git(source, *arguments):
    return subprocess.run(["git", "-C", str(source), *arguments], capture_output=True,
                          check=False)


def is_checkout(source):
    done = _git(source, "rev-parse", "--is-inside-work-tree")
    return done.returncode == 0 and done.stdout.strip() == b"true"


def commit_of(tree):
    """The commit the tree is checked out at, "abc1234" or
    "abc1234 (with changes)", or None where it is no git checkout."""
    try:
        head = subprocess.run(["git", "-C", str(tree), "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True, timeout=10)
        if head.returncode != 0:
            return None
        changed = subprocess.run(["git", "-C", str(tree), "status", "--porcelain",
                                  "--untracked-files=no"], capture_output=True, text=True,
                                 timeout=10)
    except (OSError, subprocess.SubprocessError):
        return None
    return head.stdout.strip() + (" (with changes)" if changed.stdout.strip() else "")
