"""The one page: every job ends by writing it from all the results there
are, its own and those the other jobs left (each job keeps its results in
a folder of its own), so that the page is never older than the last job
that ran."""

import shutil
from pathlib import Path

from . import instructions, job
from .export import html

KINDS = ("profile", "growth", "optimised", "instructions")


def add_arguments(parser):
    parser.add_argument("--page", default="",
                        help="the page to write (by default none, or DIR/report.html of the "
                             "main job)")
    parser.add_argument("--results", action="append", default=[], metavar="KIND=DIR",
                        help="where a job's results are, for the page (profile, growth, "
                             "optimised, instructions)")


def results_folders(options, kind, out):
    """{kind: folder} from --results, with the running job's own results
    in out."""
    folders = {}
    for item in options.results:
        name, sep, folder = item.partition("=")
        if not sep or name not in KINDS:
            raise SystemExit(f"--results {item}: expected KIND=DIR, KIND one of {KINDS}")
        folders[name] = Path(folder)
    folders[kind] = Path(out)
    return folders


def _text(path):
    return path.read_text() if path.is_file() else None


def gather(results):
    """Everything the page shows, from the jobs' folders."""
    folders = {kind: Path(folder) for kind, folder in results.items()}
    profile = job.read_summary(folders.get("profile"))
    graphs = {}
    if profile:
        graphs = {name: _text(folders["profile"] / name / "callgraph.svg")
                  for name in profile["programs"]}
    counted = job.read_summary(folders.get("instructions"))
    optimised = job.read_summary(folders.get("optimised"))
    if counted:
        # The times beside the counts are the other jobs' latest.
        instructions.join_times(counted, profile, optimised)
    return {
        "summary": profile, "graphs": graphs, "dot_missing": not shutil.which("dot"),
        "growth": job.read_summary(folders.get("growth")),
        "growth_svg": _text(folders["growth"] / "growth.svg") if "growth" in folders else None,
        "optimised": optimised,
        "optimised_svg": (_text(folders["optimised"] / "optimised.svg")
                          if "optimised" in folders else None),
        "instructions": counted,
    }


def write_page(page, results):
    """Writes the page (when there is one to write) and returns its path."""
    if not page:
        return None
    path = Path(page)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(html.render(**gather(results)))
    return path
