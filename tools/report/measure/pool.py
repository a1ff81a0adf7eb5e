"""Work under valgrind, each a callable for one core, each with its time
limit: a run that fails is recorded with its log, and the others go on."""

import time

from report.core import processes
from report.core.console import say
from report.measure import runs
from report.tools.valgrind import RunFailed


class Runs:
    """Work under valgrind, each a callable for one core, each with its time
    limit: a run that fails is recorded with its log, and the others go
    on."""

    def __init__(self, tool, previous, limits):
        self.tool = tool
        self.entries = []            # (name, rank, callable)
        self.failures = []
        self.durations = {}
        self.previous = previous
        self.limits = limits

    def add(self, name, rank, work):
        def job():
            start = time.monotonic()
            try:
                with processes.limited(self.limits(name), name):
                    return work()
            except RunFailed as failure:
                self.failures.append(f"{name}: {failure}")
                say(f"[{name}] FAILED: {failure}")
                return None
            finally:
                self.durations[name] = round(time.monotonic() - start, 2)
        self.entries.append((name, rank, job))

    def run(self, group):
        ranks = {name: rank for name, rank, _ in self.entries}
        order = runs.longest_first(self.previous.get, ranks.get)
        self.entries.sort(key=lambda entry: order(entry[0]))
        results = runs.on_cores([job for _, _, job in self.entries], group)
        return {name: result for (name, _, _), result in zip(self.entries, results)}
