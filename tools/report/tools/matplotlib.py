"""Drawing a picture with matplotlib, which Debian installs for its own
Python: the pictures' modules run under whichever Python 3 on the machine
has it, which may not be the one that runs the report."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from report.core import processes


TOOLS = Path(__file__).resolve().parents[2]


def plotting_python():
    """A Python 3 that has matplotlib (Debian's own, where another Python
    comes first on the path), or None."""
    for candidate in dict.fromkeys([sys.executable, "/usr/bin/python3",
                                    shutil.which("python3")]):
        if candidate and Path(candidate).exists() and subprocess.run(
                [candidate, "-c", "import matplotlib"], capture_output=True).returncode == 0:
            return candidate
    return None


def draw(module, summary_path, out, names):
    """Runs the picture module (report.jobs.<kind>.plot, as module names
    it) on a summary.json into out; returns the files written, or None
    without matplotlib."""
    python = plotting_python()
    if not python:
        return None
    # As a module of the report's package, which that Python may not have
    # on its path.
    processes.run([python, "-m", module, str(summary_path), str(out)],
                  check=True, env={**os.environ, "PYTHONPATH": str(TOOLS)},
                  what=f"matplotlib's {module}")
    return [Path(out) / name for name in names]
