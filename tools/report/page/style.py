"""The page's style sheet (page.css beside this module), inlined into the
page, which is one self-contained file."""

from pathlib import Path

STYLE = (Path(__file__).resolve().parent / "page.css").read_text(encoding="utf-8")
