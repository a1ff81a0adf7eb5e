"""The one page: every job ends by writing it from all the results there
are, its own and those the other jobs left (each job keeps its results in
a folder of its own), so that the page is never older than the last job
that ran."""

import shutil
from pathlib import Path

from .account import accounting, instructions, lesson
from . import processes, results
from .export import html, pdf, templates, viewers

KINDS = ("profile", "growth", "optimised", "instructions", "change")


def add_arguments(parser):
    parser.add_argument("--page", default="",
                        help="the page to write (by default none, or DIR/report.html of the "
                             "main job)")
    parser.add_argument("--results", action="append", default=[], metavar="KIND=DIR",
                        help="where a job's results are, for the page (profile, growth, "
                             "optimised, instructions, change)")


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
    try:
        return path.read_text(encoding="utf-8") if path.is_file() else None
    except (OSError, UnicodeDecodeError):
        return None


def command_of(kind):
    """The command that runs a job of this kind."""
    return f"cmake --workflow --preset {kind}"


def _state(kind, folder, read):
    """What the page says above a job's section: when its results were
    made and from which commit, why its summary cannot be read, or that
    its last run failed, beside its last good results."""
    status = results.read_status(folder)
    made = (read.document or {}).get("made") if read.document else None
    return {"problem": read.problem or None, "made": made,
            "failed": status if status and status.get("state") in ("failed", "stopped")
            and (not made or status.get("at", "") >= made.get("at", "")) else None}


def _checked(documents):
    """Each summary alone through the page, the instructions' with the
    times joined from the others: one that has the right keys but a shape
    the page cannot show is named and left off, rather than failing the
    whole page. Returns {kind: what is wrong}."""
    problems = {}
    for kind in KINDS:
        document = documents.get(kind)
        if document is None:
            continue
        alone = {"summary": None, "graphs": {}}
        try:
            if kind == "instructions":
                instructions.join_times(document, documents.get("profile"),
                                        documents.get("optimised"))
            alone["summary" if kind == "profile" else kind] = document
            html.render(**alone)
        except templates.Missing:
            # No page can be made at all: its one line says why, below.
            return problems
        except (KeyError, TypeError, ValueError, IndexError, AttributeError) as error:
            problems[kind] = (f"not a summary this page can show: {type(error).__name__} "
                              f"{error}")
            documents[kind] = None
    return problems


def gather(results_folders):
    """Everything the page shows, from the jobs' folders, and {kind: one
    line} of each summary that cannot be read."""
    folders = {kind: Path(folder) for kind, folder in results_folders.items()}
    reads = {kind: results.read_summary(folders.get(kind), kind, command_of(kind))
             for kind in KINDS}
    documents = {kind: read.document for kind, read in reads.items()}
    for kind, wrong in _checked(documents).items():
        path = folders[kind] / results.SUMMARY
        reads[kind] = results.Read(None, f"{path} cannot be read ({wrong}): run "
                                         f"`{command_of(kind)}` again")
    problems = {kind: read.problem for kind, read in reads.items() if read.problem}
    states = {kind: _state(kind, folders.get(kind), reads[kind]) for kind in KINDS}
    profile, counted, optimised = (documents["profile"], documents["instructions"],
                                   documents["optimised"])
    graphs = {}
    if profile:
        graphs = {name: _text(folders["profile"] / name / "callgraph.svg")
                  for name in profile["programs"]}
    # (The instructions' times, the other jobs' latest, were joined as
    # they were checked.)
    return {
        "summary": profile, "graphs": graphs, "dot_missing": not shutil.which("dot"),
        "growth": documents["growth"],
        "growth_svg": _text(folders["growth"] / "growth.svg") if "growth" in folders else None,
        "optimised": optimised,
        "optimised_svg": (_text(folders["optimised"] / "optimised.svg")
                          if "optimised" in folders else None),
        "instructions": counted,
        "change": documents["change"],
        "change_svg": _text(folders["change"] / "change.svg") if "change" in folders else None,
        "states": states,
        "lesson_rows": lesson.rows(profile, documents["growth"], optimised, counted),
        "instruction_shares": accounting.instruction_shares(profile, counted),
        # The commands that open each job's files in the field's own tools.
        "viewer_commands": {
            **({name: viewers.commands(folders["profile"], [name])
                for name in profile["programs"]} if profile and "profile" in folders else {}),
        },
        "instruction_viewers": (viewers.instructions_commands(
            folders["instructions"], list(counted.get("routines", {})))
            if counted and "instructions" in folders else []),
    }, problems


def lesson_rows(results_folders):
    """The lesson's rows from every job's last good results."""
    shown, _ = gather(results_folders)
    return shown["lesson_rows"]


def write_page(page, results_folders, handout=True):
    """Writes the page (when there is one to write), whole or not at all,
    and with handout the printed handout beside it; returns its path, or
    None, and {kind: one line} of each summary that cannot be read."""
    shown, problems = gather(results_folders)
    if not page:
        return None, problems
    path = Path(page)
    try:
        text = html.render(**shown)
    except templates.Missing as why:
        problems["page"] = str(why)
        return None, problems
    results.write_atomic(path, text)
    # The printed handout beside it, where Chromium prints it; one that
    # cannot be written is said in one line and the last one kept.
    if not handout:
        return path, problems
    try:
        with templates.printing():
            printed = html.render(**shown)
        if pdf.write(printed, path.with_suffix(".pdf")) is None:
            problems["handout"] = ("Chromium is not installed: no printed handout "
                                   f"{path.with_suffix('.pdf')} (apt-get install chromium)")
    except (results.WriteError, processes.TimedOut) as why:
        problems["handout"] = f"the printed handout was not written: {why}"
    return path, problems
