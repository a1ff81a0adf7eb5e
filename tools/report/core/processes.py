"""Every process a job starts: each in a process group of its own, ended
with its whole group when it runs past its time limit or when the job is
stopped, and never left running when the job itself is killed.

A child gets its own session, so that Ctrl-C at the terminal reaches the
job alone, which then ends every group it started (stop_all) instead of
leaving them to the terminal's signal one by one; and each child is
started through setpriv --pdeathsig, so that the kernel kills it should
the job die without a chance to (SIGKILL).

The time limit of a run is the thread's (limited()): ten times what the
same work took in the last good run, at least a minute, and FIRST_LIMIT
where there is no last good run; COSTS_TIME_LIMIT (seconds) overrides
every limit."""

import contextlib
import os
import shutil
import signal
import subprocess
import threading
import time


ENVIRONMENT = "COSTS_TIME_LIMIT"

FIRST_LIMIT = 600.0

MIN_LIMIT = 60.0

TIMES_LAST = 10

_lock = threading.Lock()

_running = set()            # the Popen of every process running now

_stopping = threading.Event()

_local = threading.local()

_SETPRIV = shutil.which("setpriv")


class Stopped(BaseException):
    """The job was asked to stop (SIGINT, SIGTERM): raised in every thread
    that starts or waits for a process from then on. A BaseException, so
    that no handler of ordinary errors takes it for a failed run."""

    def __init__(self, signal_name="a signal"):
        super().__init__(signal_name)
        self.signal_name = signal_name


class TimedOut(RuntimeError):
    """A process ran past its time limit and was ended with its group."""

    def __init__(self, what, limit, work=None):
        self.what, self.limit, self.work = what, limit, work
        during = f" (while measuring {work})" if work else ""
        super().__init__(f"{what} ran past its time limit of {limit:.0f} s{during} and was "
                         f"ended (set {ENVIRONMENT}=<seconds> to allow longer)")
        # Work is "<program>/<what of it>" where it is a program's.
        self.faults = ({work.split("/")[0]: f"{what} ran past its time limit of {limit:.0f} s"}
                       if work and "/" in work else None)


class ProgramFault(RuntimeError):
    """A program of the project crashed or exited with a status other
    than 0: faults is {program: what status_text says of it}."""

    def __init__(self, faults):
        self.faults = dict(faults)
        super().__init__("; ".join(self.faults.values()))


def override():
    """COSTS_TIME_LIMIT in seconds, or None; a value that is no positive
    number is refused in one line."""
    value = os.environ.get(ENVIRONMENT, "").strip()
    if not value:
        return None
    try:
        seconds = float(value)
    except ValueError:
        seconds = 0.0
    if not seconds > 0:
        raise ValueError(f"{ENVIRONMENT}={value!r}: expected a number of seconds above 0")
    return seconds


class TimeLimits:
    """The time limit of each piece of work, by its key, from how long it
    took in the last good run ({key: seconds})."""

    def __init__(self, last_good=None):
        self.last_good = dict(last_good or {})
        self.fixed = override()

    def __call__(self, key=None):
        if self.fixed is not None:
            return self.fixed
        took = self.last_good.get(key)
        if not took:
            return FIRST_LIMIT
        return max(MIN_LIMIT, TIMES_LAST * took)


@contextlib.contextmanager
def limited(limit, work=None):
    """Every process this thread starts within gets limit seconds (None: no
    limit), and is named with work (what is being measured) should it run
    past it."""
    saved = getattr(_local, "limit", None), getattr(_local, "work", None)
    _local.limit, _local.work = limit, work
    try:
        yield
    finally:
        _local.limit, _local.work = saved


def default_limit():
    fixed = override()
    return fixed if fixed is not None else FIRST_LIMIT


def _limit():
    limit = getattr(_local, "limit", None)
    return limit if limit is not None else default_limit()


def stopping():
    return _stopping.is_set()


def check():
    """Raises Stopped once the job has been asked to stop."""
    if _stopping.is_set():
        raise Stopped(getattr(_stopping, "signal_name", "a signal"))


def stop_all(signal_name="a signal"):
    """Asks the job to stop: no process starts from now on, and every one
    running is ended with its group."""
    _stopping.signal_name = signal_name
    _stopping.set()
    with _lock:
        running = list(_running)
    for process in running:
        _kill_group(process)


def _kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def start(command, **popen):
    """Starts command (a list) in a process group of its own, registered
    so that stop_all ends it."""
    check()
    command = [str(part) for part in command]
    if _SETPRIV:
        command = [_SETPRIV, "--pdeathsig", "KILL", "--", *command]
    with _lock:
        check()
        process = subprocess.Popen(command, start_new_session=True, **popen)
        _running.add(process)
    return process


def _forget(process):
    with _lock:
        _running.discard(process)


class _Watch:
    """Ends the process's group once it runs past limit seconds."""

    def __init__(self, process, limit):
        self.fired = False
        self.timer = None
        if limit:
            def fire():
                self.fired = True
                _kill_group(process)
            self.timer = threading.Timer(limit, fire)
            self.timer.daemon = True
            self.timer.start()

    def cancel(self):
        if self.timer:
            self.timer.cancel()


def _ended(process, watch, limit, what):
    """After the process has ended: Stopped, TimedOut, or nothing."""
    watch.cancel()
    _forget(process)
    # Its group may hold children of its own that outlived it.
    _kill_group(process)
    check()
    if watch.fired:
        raise TimedOut(what, limit, getattr(_local, "work", None))


def run(command, *, what=None, input=None, capture_output=False, text=False, check=False,
        stdout=None, stderr=None, cwd=None, env=None, limit=None, preexec_fn=None):
    """subprocess.run's like, with the thread's time limit (or limit) and a
    stop: returns subprocess.CompletedProcess; raises TimedOut, Stopped,
    or with check subprocess.CalledProcessError."""
    limit = limit if limit is not None else _limit()
    what = what or os.path.basename(str(command[0]))
    if capture_output:
        stdout = stderr = subprocess.PIPE
    process = start(command, stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL,
                    stdout=stdout, stderr=stderr, cwd=cwd, env=env, text=text,
                    preexec_fn=preexec_fn)
    watch = _Watch(process, limit)
    try:
        out, err = process.communicate(input)
    finally:
        _ended(process, watch, limit, what)
    completed = subprocess.CompletedProcess(command, process.returncode, out, err)
    if check and process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command, out, err)
    return completed


def run_measured(command, *, what=None, stdin_bytes=b"", stdout=None, cwd=None, limit=None):
    """Runs command with stdin_bytes on its standard input and its standard
    output to the file stdout; returns (status as subprocess gives it,
    wall seconds, CPU seconds of the process: user and system)."""
    limit = limit if limit is not None else _limit()
    what = what or os.path.basename(str(command[0]))
    begun = time.monotonic()
    process = start(command, stdin=subprocess.PIPE, stdout=stdout, cwd=cwd)
    watch = _Watch(process, limit)
    try:
        try:
            process.stdin.write(stdin_bytes)
            process.stdin.close()
        except BrokenPipeError:
            pass
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    finally:
        _ended(process, watch, limit, what)
    return (process.returncode, time.monotonic() - begun, usage.ru_utime + usage.ru_stime)


def status_text(name, status):
    """"<name> was killed by SIGSEGV" or "<name> exited with status 3"
    (status as subprocess gives it: a negative signal number)."""
    if status < 0:
        try:
            signal_name = signal.Signals(-status).name
        except ValueError:
            signal_name = f"signal {-status}"
        return f"{name} was killed by {signal_name}"
    return f"{name} exited with status {status}"
