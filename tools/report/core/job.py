"""What every job shares: its command line, reading another job's summary,
and the way a job runs (run()): one at a time per build folder, its new
results staged and moved into place only once it has succeeded, every
process it started ended when it is stopped, and what went wrong said in
one line, the traceback kept in its log."""

import argparse
import fcntl
import os
import signal
import sys
import tempfile
import threading
import time
import traceback
from dataclasses import dataclass
from pathlib import Path

from report.core import config as configuration, console, declarations, processes, records, results, versions
from report.core.console import say
from report.tools import matplotlib


# The project's root: tools/report/core/ is three folders down.
PROJECT = Path(__file__).resolve().parents[3]

LOG = "job.log"

LOCK = ".lock"


def parser(description, gprof=True, kinds=()):
    """The arguments every job takes: the build's program list, where its
    results go, the programs to report (all by default), the binary tools
    where it reads profiles, and the page's (kinds: every job's)."""
    made = argparse.ArgumentParser(description=description)
    made.add_argument("--config", required=True, help="the build's programs.json")
    made.add_argument("--out", required=True, help="where the job's results go")
    if gprof:
        made.add_argument("--gprof", default="gprof")
        made.add_argument("--nm", default="nm")
    made.add_argument("--only", action="append", default=[],
                      help="report only this program (repeatable)")
    add_arguments(made, kinds)
    return made


class JobError(RuntimeError):
    """A failure the job names in one line a user can act on."""


@dataclass
class Context:
    """What a job's body is given."""
    options: object
    out: Path               # where the last good results are
    staging: results.Staging
    previous: object        # the last good summary (its records), or None
    limits: processes.TimeLimits
    versions: object = None  # the versions of the programs and tools it measures (versions.py)
    folders: dict = None    # {kind: results folder} of every job, its own included


@dataclass
class Outcome:
    """What a job's body returns: its summary (written last), what it
    prints, and a finding that fails the job though its results stand."""
    summary: object         # the job's figures.Summary
    printed: str = ""
    failure: str = None


def _utf8():
    """Files are read and written as UTF-8 whatever the locale: a job
    started in another mode starts itself again in Python's UTF-8 mode."""
    if not sys.flags.utf8_mode:
        # (orig_argv keeps how it was started, "-m report profile" too.)
        os.execv(sys.executable, [sys.executable, "-X", "utf8", *sys.orig_argv[1:]])


class _Lock:
    """One job per build folder: a second waits for the first, in one
    line. flock is let go by the kernel when the holder dies, however it
    dies."""

    def __init__(self, out, kind):
        self.path, self.kind, self.out = out / LOCK, kind, out

    def __enter__(self):
        self.file = open(self.path, "a")
        try:
            fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            say(f"Another {self.kind} job is running in {self.out}: waiting for it to end")
            fcntl.flock(self.file, fcntl.LOCK_EX)
        return self

    def __exit__(self, *_):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


def _on_signal(number, _frame):
    name = signal.Signals(number).name
    first = not processes.stopping()
    processes.stop_all(name)
    if first:
        raise processes.Stopped(name)


def _let_workers_end(seconds=0.5):
    """Gives the threads still measuring a moment to see the stop (their
    processes are ended already) before their folders go."""
    deadline = time.monotonic() + seconds
    for thread in threading.enumerate():
        if thread is not threading.current_thread() and not thread.daemon:
            thread.join(max(0.0, deadline - time.monotonic()))


def previous_durations(previous):
    """{key: seconds} of the last good run's work, for the time limits:
    the measurements' and the runs' the job kept in its summary."""
    durations = dict(getattr(previous, "job_seconds", None) or {})
    for unit, made in (getattr(previous, "measurements", None) or {}).items():
        took = [m.took for m in made if m.took]
        if took:
            durations[unit] = max(took)
    return durations


def _first_line(error, out):
    if isinstance(error, processes.Stopped):
        return f"stopped by {error.signal_name}"
    left = results.space_left(out)
    if (left is not None and left < results.NEARLY_FULL_BYTES
            and not isinstance(error, results.WriteError)):
        return f"cannot write in {out}: no space left on device"
    text = str(error).strip().splitlines()
    words = text[0] if text else ""
    if isinstance(error, (JobError, results.WriteError, processes.TimedOut,
                          processes.ProgramFault, declarations.DeclarationError)):
        return words
    if isinstance(error, OSError) and error.errno in results.WRITE_ERRORS:
        # An error that names no file happened somewhere in the job's folder.
        return (f"cannot write {error.filename or f'in {out}'}: "
                f"{results.reason_of(error)}")
    return f"{type(error).__name__}: {words}" if words else type(error).__name__


def run(kind, body, description, *, read, kinds, publish=None, gprof=True,
        extra_arguments=None, default_page=False):
    """Runs a job of this kind: body(Context) -> Outcome does its work into
    the staging folder; its results then replace the last good ones, its
    summary last, and publish(kind, status, page, folders) writes the page
    from every job's results. read(folder) reads the job's last good
    summary (results.Read); kinds: every job's kind, whose results folders
    the page is given (--results KIND=DIR)."""
    _utf8()
    made = parser(description, gprof, kinds)
    if extra_arguments:
        extra_arguments(made)
    options = made.parse_args()
    # Absolute, as every path derived from it: the runs are made in folders
    # of their own.
    options.out = str(Path(options.out).resolve())
    out = Path(options.out)
    try:
        out.mkdir(parents=True, exist_ok=True)
        log = open(out / LOG, "w", encoding="utf-8")
    except OSError as error:
        say(f"{kind} job failed: cannot write {out}: {results.reason_of(error)}")
        sys.exit(1)
    console.log_to(log)
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, _on_signal)
    page_path = options.page or (out / "report.html" if default_page else None)
    folders = results_folders(options, kind, out, kinds)
    status = records.Status(state="failed", log=str(out / LOG))
    outcome, staging = None, None
    try:
        with _Lock(out, kind):
            results.clear_leftovers(out)
            own = read(out)
            if own.problem:
                say(f"{own.problem}; measuring anew")
            limits = processes.TimeLimits(previous_durations(own.document))
            staging = results.Staging(out)
            # Every temporary folder of the job inside its staging folder:
            # removed with it, or by the next run where the job was killed.
            tempfile.tempdir = str(staging.path("tmp"))
            Path(tempfile.tempdir).mkdir(exist_ok=True)
            measured = _versions(options)
            outcome = body(Context(options, out, staging, own.document, limits, measured,
                                   folders))
            summary = outcome.summary.stamped()
            summary.made = records.Made.from_json(results.made_stamp(PROJECT))
            if summary.versions is None and measured:
                summary.versions = measured
            staging.write(results.SUMMARY, results.render(summary))
            staging.commit()
            if outcome.printed:
                say()
                say(outcome.printed)
            # A finding fails the run, but the results that follow are
            # this run's own, and the status says so.
            status = records.Status(state="failed" if outcome.failure else "ok",
                                    error=outcome.failure, log=str(out / LOG),
                                    results="this run's")
            _finish(kind, out, status, page_path, folders, publish)
    except BaseException as error:  # every way a job ends but success
        if isinstance(error, SystemExit):
            if staging:
                staging.discard()
            raise
        _log_traceback(log)
        _let_workers_end()
        if staging:
            staging.discard()
        line = _first_line(error, out)
        stopped = isinstance(error, (processes.Stopped, KeyboardInterrupt))
        status = records.Status(state="stopped" if stopped else "failed", error=line,
                                log=str(out / LOG), faults=getattr(error, "faults", None),
                                results="an earlier run's")
        try:
            _finish(kind, out, status, page_path, folders, publish)
        except BaseException:           # the page too failed: the one line says enough
            _log_traceback(log)
        say(f"{kind} job {'was ' if stopped else 'failed: '}{line} (the last good results "
            f"are kept; details in {out / LOG})")
        sys.exit(130 if stopped else 1)
    if outcome.failure:
        say(outcome.failure)
        sys.exit(1)


def _versions(options):
    """The versions of the programs a job measures (its config's, less
    those --only leaves out) and of the tools (versions.of_programs)."""
    try:
        programs = configuration.read(options.config).programs
    except (OSError, ValueError):
        return None             # the job's own reading of the config says what is wrong
    if options.only:
        programs = [p for p in programs if p.name in options.only]
    return versions.of_programs(programs, PROJECT)


def _log_traceback(log):
    """The failure's traceback into the job's log, where there is room for
    it: a full disk must not cost the one line that says what went wrong,
    nor the staging folder's removal."""
    try:
        traceback.print_exc(file=log)
        log.flush()
    except (OSError, ValueError):
        pass


def summary_and_pictures(staging, out, summary, module, pictures):
    """Writes the job's summary into staging, then draws its pictures from
    it with the picture module (matplotlib's, named in one line where it
    is missing), kept to replace the last ones; the result files it made,
    as they will be named in out."""
    summary_path = staging.path("summary.json")
    results.write_atomic(summary_path, results.render(summary))
    files = [out / "summary.json"]
    drawn = matplotlib.draw(module, summary_path, staging.folder, pictures)
    if drawn:
        files += [out / f.name for f in drawn]
        for picture in drawn:
            staging.keep(picture.name)
    else:
        say(f"matplotlib is not installed: no {' or '.join(pictures)} "
            "(apt-get install python3-matplotlib)")
    return files


def _finish(kind, out, status, page_path, folders, publish):
    """The job's status.json (a records.Status, stamped here with when the
    run ended), then what publish (the page's writer, given by the job)
    makes of every job's results."""
    status = status.replace(**results.made_stamp(PROJECT)).to_json()
    results.write_json(out / results.STATUS, status)
    if publish:
        publish(kind, status, page_path, folders)


def add_arguments(parser, kinds):
    parser.add_argument("--page", default="",
                        help="the page to write (by default none, or DIR/report.html of the "
                             "main job)")
    parser.add_argument("--results", action="append", default=[], metavar="KIND=DIR",
                        help="where a job's results are, for the page (" + ", ".join(kinds)
                             + ")")


def results_folders(options, kind, out, kinds):
    """{kind: folder} from --results, with the running job's own results
    in out."""
    folders = {}
    for item in options.results:
        name, sep, folder = item.partition("=")
        if not sep or name not in kinds:
            raise SystemExit(f"--results {item}: expected KIND=DIR, KIND one of "
                             f"{', '.join(kinds)}")
        folders[name] = Path(folder)
    folders[kind] = Path(out)
    return folders
