"""Keeping results: every result file is written whole or not at all, a
job's new files replace the last good ones only once the whole job has
succeeded, and a summary that cannot be read is named, never taken for a
job that has not run.

A job writes into a staging folder beside its results (Staging), on the
same file system, and each file is moved into place by a rename, which
replaces the old file in one step: a reader sees the old file or the new
one, never a part of either. summary.json is moved last, so that a
summary is never newer than the files it describes. A job's status.json
says how its last run ended, and its summary when it was made."""

import errno
import json
import os
import shutil
import tempfile
from dataclasses import dataclass
from datetime import datetime, timezone
from pathlib import Path

from report.tools.git import commit_of


STAGING_PREFIX = ".new-"

STATUS = "status.json"

SUMMARY = "summary.json"

_REASONS = {
    errno.ENOSPC: "no space left on device",
    errno.EDQUOT: "the disk quota is used up",
    errno.EFBIG: "the file is larger than the limit allows (ulimit -f)",
    errno.EROFS: "the file system is read-only",
    errno.EACCES: "permission denied",
    errno.EPERM: "permission denied",
}

# The errors of a write that a user mends outside the job.
WRITE_ERRORS = (errno.ENOSPC, errno.EDQUOT, errno.EFBIG, errno.EROFS)


class WriteError(OSError):
    """A result file that could not be written; the old one is kept."""

    def __init__(self, path, error):
        super().__init__(error.errno, str(error))
        self.path = Path(path)
        self.reason = _REASONS.get(error.errno, error.strerror or str(error))

    def __str__(self):
        return f"cannot write {self.path}: {self.reason}"


def reason_of(error):
    """The words for an OSError a user can act on."""
    return _REASONS.get(error.errno, error.strerror or str(error))


def space_left(folder):
    """The bytes a user may still write in folder's file system, or None
    where that cannot be told."""
    try:
        found = os.statvfs(folder)
    except OSError:
        return None
    return found.f_bavail * found.f_frsize


# Less than this left, a failure in a folder of the job is taken for the
# full disk it most likely is (a harness that could not write its output,
# say, which names no reason of its own).
NEARLY_FULL_BYTES = 256 * 1024


def write_atomic(path, content):
    """Writes content (str, as UTF-8, or bytes) to path whole or not at all:
    into a temporary file in the same folder, flushed to the disk, then
    renamed over path. On failure the temporary file is removed, path is
    left as it was, and WriteError names it."""
    path = Path(path)
    data = content.encode("utf-8") if isinstance(content, str) else content
    temporary = None
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
        handle, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.",
                                             suffix=".tmp")
        with os.fdopen(handle, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except OSError as error:
        if temporary:
            Path(temporary).unlink(missing_ok=True)
        raise WriteError(path, error) from error


def write_json(path, document):
    write_atomic(path, json.dumps(document, indent=2, ensure_ascii=False) + "\n")


def clear_leftovers(out):
    """Removes what runs that were killed outright (SIGKILL, a power cut)
    left in out: their staging folders and half-written temporary files.
    Called with the job's lock held, so that no running job owns them."""
    out = Path(out)
    if not out.is_dir():
        return
    for entry in out.iterdir():
        if entry.name.startswith(STAGING_PREFIX) and entry.is_dir():
            shutil.rmtree(entry, ignore_errors=True)
    # Where results are written: the folder itself and its programs'
    # folders (never the build tree beside them).
    for pattern in (".*.tmp", "*/.*.tmp", "*/*/.*.tmp"):
        for temporary in out.glob(pattern):
            temporary.unlink(missing_ok=True)


class Staging:
    """A job's new result files, in a folder beside the old ones, moved
    into place by commit() once the whole job has succeeded, or removed by
    discard(). Only the files named by keep() are moved (the job's working
    files stay behind and go with the folder)."""

    def __init__(self, out):
        self.out = Path(out)
        self.folder = self.out / f"{STAGING_PREFIX}{os.getpid()}"
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self.kept = []
        self.dropped = []

    def path(self, relative):
        """Where the new file (or folder) that will be out/relative is
        made now."""
        staged = self.folder / relative
        staged.parent.mkdir(parents=True, exist_ok=True)
        return staged

    def keep(self, relative):
        """Marks out/relative (a file or a folder of them, as staged) as a
        result to move into place."""
        self.kept.append(Path(relative))

    def drop(self, relative):
        """Marks out/relative, a result of an earlier run that this one
        does not make (a picture of what it no longer shows), to be
        removed when the new results are moved into place."""
        self.dropped.append(Path(relative))

    def write(self, relative, content):
        """Writes a result file into staging and keeps it."""
        write_atomic(self.path(relative), content)
        self.keep(relative)

    def commit(self):
        """Moves every kept file into place, summary.json last, and
        removes the staging folder. A file the run did not make again (a
        call graph Graphviz could not draw this time) is removed, so that
        no old file stands beside new results as if it were one of them."""
        files = []
        for relative in self.kept:
            staged = self.folder / relative
            if staged.is_dir():
                files += [f.relative_to(self.folder) for f in sorted(staged.rglob("*"))
                          if f.is_file()]
            elif staged.is_file():
                files.append(relative)
        files.sort(key=lambda f: f.name == SUMMARY)
        for relative in self.kept:
            self._remove_not_made_again(relative)
        for relative in self.dropped:
            (self.out / relative).unlink(missing_ok=True)
        for relative in files:
            target = self.out / relative
            try:
                target.parent.mkdir(parents=True, exist_ok=True)
                os.replace(self.folder / relative, target)
            except OSError as error:
                raise WriteError(target, error) from error
        self.discard()

    def _remove_not_made_again(self, relative):
        staged = self.folder / relative
        if not staged.is_dir():
            return
        for folder in [staged, *(f for f in staged.rglob("*") if f.is_dir())]:
            old = self.out / folder.relative_to(self.folder)
            if not old.is_dir():
                continue
            for entry in old.iterdir():
                if entry.is_file() and not (folder / entry.name).exists():
                    entry.unlink(missing_ok=True)

    def discard(self):
        shutil.rmtree(self.folder, ignore_errors=True)


@dataclass
class Read:
    """A job's summary as read: the document, or why there is none
    (problem: None where it was read, "" where the job has not run, else
    one line naming the file and what is wrong with it)."""
    document: object
    problem: str

    @property
    def readable(self):
        return self.document is not None


def _what_is_wrong(text, reader):
    try:
        document = json.loads(text)
    except ValueError as error:
        at = getattr(error, "pos", None)
        if text.strip() == "":
            return None, "empty"
        if at is not None and (at >= len(text.rstrip())
                               or str(getattr(error, "msg", "")).startswith("Unterminated")):
            return None, f"truncated at byte {len(text.encode('utf-8')):,}"
        return None, f"not JSON ({getattr(error, 'msg', error)} at byte {at:,})" \
            if at is not None else "not JSON"
    if not isinstance(document, dict):
        return None, f"not a summary (a JSON {type(document).__name__})"
    if reader is None:
        return document, None
    try:
        return reader(document), None
    except ValueError as error:     # records.FormatError: of another job or layout
        return None, str(error)


def read_summary(folder, reader=None, command=None):
    """The summary.json in folder, as Read: its document made by reader
    (a job's figures.Summary.read, which refuses a summary of another job
    or of another version of the layout), or its JSON where none is given;
    command, what makes it anew, is named where it cannot be read."""
    if not folder:
        return Read(None, "")
    path = Path(folder) / SUMMARY
    if not path.exists():
        return Read(None, "")
    try:
        text = path.read_bytes().decode("utf-8")
    except OSError as error:
        return Read(None, f"{path} cannot be read ({reason_of(error)})")
    except UnicodeDecodeError:
        text, document, wrong = None, None, "not UTF-8 text"
    else:
        document, wrong = _what_is_wrong(text, reader)
    if wrong:
        return Read(None, f"{path} cannot be read ({wrong})"
                    + (f": run `{command}` again" if command else ""))
    return Read(document, None)


def read_status(folder):
    """How the job's last run in folder ended (its status.json), or None."""
    path = Path(folder) / STATUS if folder else None
    if not path or not path.is_file():
        return None
    try:
        status = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    return status if isinstance(status, dict) else None


def moment(at):
    """The instant an ISO 8601 stamp names ("2027-01-03T02:50:00+02:00"),
    comparable whatever its offset from UTC; the earliest there is where it
    is no such stamp."""
    try:
        found = datetime.fromisoformat(at)
    except (TypeError, ValueError):
        return datetime.min.replace(tzinfo=timezone.utc)
    return found if found.tzinfo else found.astimezone()


def made_stamp(tree):
    """When and from which commit results are made now."""
    return {"at": datetime.now().astimezone().isoformat(timespec="seconds"),
            "commit": commit_of(tree)}


def render(summary):
    """A summary's JSON text: a record's (to_json), or plain JSON's."""
    document = summary.to_json() if hasattr(summary, "to_json") else summary
    return json.dumps(document, indent=2, ensure_ascii=False) + "\n"
