"""The picture of the page that the README shows: the main job's page as
headless Chromium draws it, 1280 pixels wide, written whole or not at all.

usage: page_picture.py [--page build/profile/report.html] [--out docs/page.png]
"""

import argparse
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from report.core import results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default="build/profile/report.html")
    parser.add_argument("--out", default="docs/page.png")
    parser.add_argument("--height", type=int, default=1600)
    options = parser.parse_args()
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        raise SystemExit("Chromium is not installed: no picture (apt-get install chromium)")
    page = Path(options.page).resolve()
    if not page.is_file():
        raise SystemExit(f"{page} is missing: run cmake --workflow --preset profile first")
    with tempfile.TemporaryDirectory() as scratch:
        shot = Path(scratch) / "page.png"
        arguments = [browser, "--headless", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     f"--user-data-dir={Path(scratch) / 'profile'}", "--hide-scrollbars",
                     f"--window-size=1280,{options.height}", f"--screenshot={shot}",
                     page.as_uri()]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")     # Chromium will not start as root else
        subprocess.run(arguments, check=True, capture_output=True, timeout=120)
        results.write_atomic(options.out, shot.read_bytes())
    print(f"The picture: {options.out}")


if __name__ == "__main__":
    main()
