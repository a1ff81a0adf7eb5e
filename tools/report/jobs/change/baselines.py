"""The baseline a change is compared with: a revision of the working tree's
git history (the last commit, HEAD, unless named otherwise) or a folder
that holds another copy of the tree; which programs it lists, and the
files of each of their folders. Nothing here measures or formats."""

import os
import re
import shutil
import subprocess
import tarfile
from dataclasses import dataclass
from pathlib import Path

from report.tools.git import _git, is_checkout


DEFAULT = "HEAD"

_PROGRAMS = re.compile(r"^set\(PROGRAMS ([^)]*)\)", re.M)


class BaselineError(ValueError):
    """A baseline that cannot be used, in one line a user can act on."""


@dataclass
class Baseline:
    kind: str               # "revision" or "folder"
    name: str               # as given: "HEAD", "HEAD~3", "../before"
    commit: str             # the revision's commit id, or None for a folder
    root: Path              # the tree whose program folders are the baseline's

    @property
    def described(self):
        """"HEAD (1a2b3c4)", or the folder's path."""
        return f"{self.name} ({self.commit[:7]})" if self.commit else str(self.root)


def resolve(source, given, scratch):
    """The baseline named by given (COSTS_BASELINE: a revision, or a folder,
    a relative one taken from the working tree's root), HEAD where nothing
    is named; a revision's tree is taken out into scratch. Raises
    BaselineError naming what is wrong."""
    source = Path(source).resolve()
    named = (given or "").strip()
    if named:
        folder = Path(named).expanduser()
        folder = folder if folder.is_absolute() else source / folder
        if folder.is_dir():
            return Baseline("folder", named, None, folder.resolve())
    checkout = is_checkout(source)
    if not named and not checkout:
        raise BaselineError(f"{source} is not a git checkout, and COSTS_BASELINE names no "
                            "baseline: set it to a folder holding the tree to compare with "
                            "(COSTS_BASELINE=../before)")
    revision = named or DEFAULT
    if not checkout:
        raise BaselineError(f"COSTS_BASELINE={named}: no such folder, and {source} is not a git "
                            "checkout to find it in as a revision")
    found = _git(source, "rev-parse", "--verify", "--quiet", f"{revision}^{{commit}}")
    if found.returncode != 0:
        looks_like_folder = "/" in revision or revision.startswith(".")
        raise BaselineError(
            f"COSTS_BASELINE={revision}: " + ("no such folder, nor a revision of "
                                              if looks_like_folder else "no revision of ")
            + f"{source}" + ("" if looks_like_folder else " (git rev-parse knows none)"))
    commit = found.stdout.decode().strip()
    target = Path(scratch)
    shutil.rmtree(target, ignore_errors=True)
    target.mkdir(parents=True)
    archive = target.parent / f".{target.name}.tar"
    try:
        with open(archive, "wb") as out:
            made = subprocess.run(["git", "-C", str(source), "archive", "--format=tar", commit],
                                  stdout=out, stderr=subprocess.PIPE, check=False)
        if made.returncode != 0:
            raise BaselineError(f"git archive {revision} failed: "
                                f"{made.stderr.decode(errors='replace').strip()[:300]}")
        with tarfile.open(archive) as tar:
            # git's own archive of the commit: its members stay inside target
            # (those that would not are refused).
            members = [m for m in tar.getmembers()
                       if not (m.name.startswith("/") or ".." in Path(m.name).parts)
                       and (m.isfile() or m.isdir())]
            tar.extractall(target, members=members)
    finally:
        # Gone however the extraction ends: on a nearly full disk it is the
        # largest thing the job would leave behind.
        archive.unlink(missing_ok=True)
    return Baseline("revision", revision, commit, target)


def programs_of(root):
    """The programs a tree lists (its CMakeLists.txt's PROGRAMS), or the
    folders that hold a program and its declaration where none is listed."""
    root = Path(root)
    listing = root / "CMakeLists.txt"
    if listing.is_file():
        found = _PROGRAMS.search(listing.read_text(errors="replace"))
        if found:
            return found.group(1).split()
    return sorted(p.parent.name for p in root.glob("*/costs.cpp")
                  if (p.parent / "main.cpp").is_file())


def folder_files(folder):
    """{path within the folder: its bytes} of every file in a program's
    folder (none for a folder that is not there)."""
    folder = Path(folder)
    if not folder.is_dir():
        return {}
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*"))
            if p.is_file() and "__pycache__" not in p.parts}


def check_project(baseline, programs):
    """Refuses a baseline that is no version of this project: one without
    the build's description (CMakeLists.txt), or holding none of the
    build's programs (a folder with its main.cpp). Raises BaselineError
    naming what it lacks."""
    root = Path(baseline.root)
    lacks = []
    if not (root / "CMakeLists.txt").is_file():
        lacks.append("no CMakeLists.txt")
    if not any((root / name / "main.cpp").is_file() for name in programs):
        lacks.append("none of the build's programs (" + ", ".join(programs) + ")")
    if lacks:
        raise BaselineError(f"COSTS_BASELINE={baseline.name}: {baseline.described} holds "
                            + " and ".join(lacks) + ": it is no version of this project")


def sync_folder(source, target):
    """Makes target hold exactly source's files: a file whose bytes differ
    (or that is new) is written anew, and so gets the time of now, which
    a build then sees as newer than anything built from its old bytes;
    one whose bytes are the same is left as it is, so that nothing is
    built again that need not be; a file source lacks is removed."""
    source, target = Path(source), Path(target)
    wanted = {p.relative_to(source): p for p in source.rglob("*")
              if p.is_file() and "__pycache__" not in p.parts}
    if target.is_symlink() or (target.exists() and not target.is_dir()):
        target.unlink()
    target.mkdir(parents=True, exist_ok=True)
    for existing in sorted(target.rglob("*"), reverse=True):
        relative = existing.relative_to(target)
        if existing.is_dir() and not existing.is_symlink():
            if not any(w.parts[:len(relative.parts)] == relative.parts for w in wanted):
                shutil.rmtree(existing)
        elif relative not in wanted:
            existing.unlink()
    for relative, path in wanted.items():
        data = path.read_bytes()
        destination = target / relative
        if destination.is_file() and not destination.is_symlink() \
                and destination.read_bytes() == data:
            continue
        destination.parent.mkdir(parents=True, exist_ok=True)
        if destination.is_symlink() or destination.exists():
            destination.unlink()
        destination.write_bytes(data)
        os.chmod(destination, path.stat().st_mode & 0o777)


# What a version holds besides its programs, which the change job builds
# both versions with the working tree's copy of.
OUTSIDE = ("tools", "cmake", "CMakeLists.txt")


def outside_differences(before_root, after_root, programs, digest):
    """What differs between the two trees outside the programs' folders:
    [the entries of OUTSIDE that differ] and [each program whose golden
    files (tests/golden/<program>.*) differ]. digest: a function of paths
    (versions.digest)."""
    before_root, after_root = Path(before_root), Path(after_root)
    entries = [entry for entry in OUTSIDE
               if digest(before_root / entry) != digest(after_root / entry)]

    def golden(root, name):
        return sorted((root / "tests" / "golden").glob(f"{name}.*"))
    golden_changed = [name for name in programs
                      if [p.name for p in golden(before_root, name)]
                      != [p.name for p in golden(after_root, name)]
                      or digest(*golden(before_root, name)) != digest(*golden(after_root, name))]
    return entries, golden_changed
