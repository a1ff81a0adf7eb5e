"""The console: what a job says as it works, one line at a time from any
thread, each line also kept in the job's log."""

import threading


_print_lock = threading.Lock()

_log = []


def log_to(file):
    """Every line said from now on goes to file too (the job's log)."""
    _log[:] = [file]


def say(text=""):
    """Prints a line of progress; the workers print from their threads."""
    with _print_lock:
        print(text, flush=True)
        for file in _log:
            try:
                file.write(f"{text}\n")
                file.flush()
            except (OSError, ValueError):   # a full disk takes the log, not the job
                pass
