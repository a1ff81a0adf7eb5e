"""The runs of the programs and of the work a job spreads over the cores:
each on a core of its own, the longest first."""

import os
import threading
import time
from dataclasses import dataclass

from report.core import processes


def available_cores():
    return sorted(os.sched_getaffinity(0))


def current_core():
    """The core this thread is pinned to (the lowest, if it may run on several)."""
    return min(os.sched_getaffinity(0))


def longest_first(previous_seconds, rank):
    """The sort key that starts the longest work first, so that the cores
    end together: as long as it took the last time (previous_seconds:
    name -> seconds or None), then by its kind (rank: name -> a number,
    the longer kinds lower)."""
    def order(name):
        estimate = previous_seconds(name)
        return (-estimate if estimate is not None else 0.0, rank(name))
    return order


def on_cores(jobs, cores):
    """Runs each job (a callable) on one of the cores, each core doing one
    job at a time, taking them in the order given; returns their results in
    that order. The first failure is raised once those running have ended."""
    return spread_over_cores([(index, lambda core, job=job: job())
                              for index, job in enumerate(jobs)], cores)


@dataclass
class Run:
    status: int
    wall_seconds: float
    cpu_seconds: float      # user and system time of the process


def run_program(binary, folder, stdin_text="", stdout_name="stdout.txt", what=None):
    """Runs binary in folder with stdin_text on its standard input and its
    standard output in folder/stdout_name; measures wall and CPU time
    (what: the words for it, should it run past its time limit)."""
    with open(folder / stdout_name, "wb") as stdout:
        status, wall, cpu = processes.run_measured([os.path.abspath(binary)], what=what,
                                                   stdin_bytes=stdin_text.encode(),
                                                   stdout=stdout, cwd=folder)
    return Run(status, wall, cpu)


def spread_over_cores(requests, cores, wait_seconds=0.02, then=None, prefer=None, rank=None):
    """Runs requests [(key, job)] on the cores, each core one at a time, a
    job being called with the core it runs on; returns the results, those
    of the requests given first, in order, then those of any requests added.
    then(key, result), where given, is called as each job ends, on the
    core's own thread, and returns further requests [(key, job)] to run:
    after those waiting, or, with rank(key) given, before the first waiting
    one that ranks after it (give the longest the lowest rank, so that a
    long job asked for late does not wait behind short ones and end last).
    Two requests of the same key run on different cores where there are
    cores enough: a core takes the first request whose key it has not run
    yet, and one whose key it has run only when every other core is waiting
    for such work too, or done, and none of them could take it; then, with
    prefer(core) given, the core it ranks lowest takes it. The first cores
    given start first (give them fastest first). The first failure is
    raised once those running have ended; no job starts after it."""
    lock = threading.Lock()
    pending = list(enumerate(requests))
    workers = list(cores) if then else cores[:len(requests)]
    ran = {core: set() for core in workers}
    state = {core: "starting" for core in workers}
    results = [None] * len(requests)
    errors = []

    def others_idle(core):
        return all(state[other] in ("waiting", "done") for other in workers if other != core)

    def take(core):
        with lock:
            if processes.stopping():
                pending.clear()
            if not pending:
                # A job still running may yet ask for more.
                if others_idle(core):
                    state[core] = "done"
                    return None
                state[core] = "waiting"
                return False
            for position, (index, (key, job)) in enumerate(pending):
                if key not in ran[core]:
                    break
            else:
                state[core] = "waiting"
                first = pending[0][1][0]
                free_for_it = [other for other in workers if other != core
                               and state[other] != "done" and first not in ran[other]]
                if free_for_it or not others_idle(core):
                    return False
                if prefer and min((other for other in workers if state[other] == "waiting"
                                   or other == core), key=prefer) != core:
                    return False
                position = 0
            index, (key, job) = pending.pop(position)
            ran[core].add(key)
            state[core] = "working"
            return index, key, job

    def worker(core):
        os.sched_setaffinity(0, {core})     # this thread alone
        while True:
            taken = take(core)
            if taken is None:
                return
            if taken is False:
                time.sleep(wait_seconds)
                continue
            index, key, job = taken
            try:
                result = results[index] = job(core)
                more = then(key, result) if then else []
            except BaseException as error:  # reported after the others end
                with lock:
                    errors.append(error)
                    # Nothing more starts: the job has failed.
                    pending.clear()
                continue
            with lock:
                for request in more:
                    results.append(None)
                    place = len(pending)
                    if rank:
                        place = next((at for at, (_, (key, _)) in enumerate(pending)
                                      if rank(key) > rank(request[0])), place)
                    pending.insert(place, (len(results) - 1, request))

    threads = [threading.Thread(target=worker, args=(core,)) for core in workers]
    for thread in threads:
        thread.start()
        time.sleep(0.001)                   # the first cores start first
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]
    return results
