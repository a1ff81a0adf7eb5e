"""gcov, run on the counts a build with --coverage left: how often each
source line ran, exact and independent of any timing. Its JSON is read by
gcov_json."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from report.core import processes
from report.tools.gcov_json import read


def line_counts(gcov, binary, objects, arguments=(), stdin_text="", cwd=None):
    """{(source file, line): executions} of one run of the coverage build
    binary, whose object files are objects. The run's counts are written
    under a scratch folder of its own (GCOV_PREFIX), beside a copy of the
    notes that the compiler left with each object, so that runs never add
    up and the build tree is left as it is. Source files are as the
    compiler was given them (absolute, with CMake)."""
    report = ""
    with tempfile.TemporaryDirectory(prefix="gcov-") as scratch:
        env = dict(os.environ, GCOV_PREFIX=scratch, GCOV_PREFIX_STRIP="0")
        processes.run([os.path.abspath(binary), *arguments], env=env, check=True,
                      input=stdin_text.encode(), stdout=subprocess.DEVNULL,
                      cwd=cwd or scratch)
        for obj in objects:
            gcno = Path(obj).resolve().with_suffix(".gcno")
            gcda = Path(scratch + str(gcno.with_suffix(".gcda")))
            if not gcda.is_file():
                continue
            shutil.copy(gcno, gcda.with_suffix(".gcno"))
            report += processes.run([gcov, "--json-format", "--stdout", gcda.name],
                                    cwd=gcda.parent, capture_output=True, text=True,
                                    check=True).stdout
    return read(report)
