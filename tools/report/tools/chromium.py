"""The printed handout: the page printed to PDF by Chromium, found on the
path (Debian's chromium), as the page renders it to be printed (every
collapsed part open) with its print stylesheet (no navigation, no table
row split across pages, no heading alone at a page's foot, every picture
as wide as the paper at most).
Written whole or not at all; without Chromium, none is written and the
caller names it in one line."""

import os
import shutil
import tempfile
from pathlib import Path

from report.core import processes, results


SECONDS = 120


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


def write(page_html, path):
    """Prints the page (page_html: the page rendered to be printed, every
    collapsed part open) to path (PDF); returns path, or None without
    Chromium. Raises results.WriteError where it cannot be written."""
    program = chromium()
    if not program:
        return None
    path = Path(path)
    # In the system's own temporary folder: the job's (its staging folder)
    # is gone by the time the page is written.
    with tempfile.TemporaryDirectory(prefix="handout-",
                                     dir=os.environ.get("TMPDIR") or "/tmp") as scratch:
        source = Path(scratch) / "handout.html"
        source.write_text(page_html, encoding="utf-8")
        printed = Path(scratch) / "handout.pdf"
        arguments = [program, "--headless=new", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={Path(scratch) / 'profile'}",
                     "--no-pdf-header-footer", f"--print-to-pdf={printed}", source.as_uri()]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")     # Chromium will not start as root else
        with processes.limited(SECONDS, "Chromium printing the page"):
            processes.run(arguments, capture_output=True, check=False,
                          what="Chromium printing the page")
        if not printed.is_file() or printed.stat().st_size == 0:
            raise results.WriteError(path, OSError("Chromium printed nothing"))
        results.write_atomic(path, printed.read_bytes())
    return path
