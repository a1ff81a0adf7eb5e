"""The one page, and the lesson on the terminal: what every job does last,
from all the results there are, its own and those the other jobs left
(each job keeps its results in a folder of its own), so that the page is
never older than the last job that ran.

The page is found from the registry (jobs.JOBS): the lesson first, then
each job's part in the registry's order, from its page module
(jobs/<kind>/page.py), which is given a Shown and gives

    sections(shown) -> [HTML]     its sections (required; shown.summary is
                                  None where the job has not run)
    nav(shown) -> [(anchor, label)]       its entries in the page's
                                  navigation, where it has any
    header(shown) -> HTML         a line in the page's header
    appendix(shown) -> [HTML], appendix_nav(shown)   sections after every
                                  job's, and their entries

and from its words (jobs/<kind>/words.py), where it says something of a
comparison the lesson shows, lesson_cells(row, summary) -> [(label, text)]:
the lesson's own figures first, then each such job's cells."""

import importlib
import shutil
import threading
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from report import jobs
from report.core import processes, results, versions
from report.core.console import say
from report.jobs.lesson import account as lesson_account, terminal as lesson_terminal
from report.jobs.lesson.page import lesson_section
from report.page import templates
from report.page.sections import state_view
from report.page.style import STYLE
from report.tools import chromium


@dataclass
class Shown:
    """What a job's page module is given: its summary (records, or None
    where it has not run or cannot be read), its results folder, the line
    above its results (state, as page.sections.state_view reads it), and
    every job's summary, for the figures it joins."""
    kind: str
    summary: object = None
    folder: Optional[Path] = None
    state: dict = field(default_factory=dict)
    summaries: dict = field(default_factory=dict)

    @property
    def command(self):
        """What runs the job."""
        return jobs.command_of(self.kind)

    @property
    def state_view(self):
        return state_view(self.state)

    def text(self, name):
        """A file of the job's results as text, or None."""
        path = self.folder / name if self.folder else None
        try:
            return path.read_text(encoding="utf-8") if path and path.is_file() else None
        except (OSError, UnicodeDecodeError):
            return None

    @property
    def dot_missing(self):
        """Whether Graphviz, which draws the call graphs, is missing."""
        return not shutil.which("dot")


def page_of(kind):
    return importlib.import_module(f"report.jobs.{kind}.page")


def words_of(kind):
    return importlib.import_module(f"report.jobs.{kind}.words")


def _hook(kind, name):
    return getattr(page_of(kind), name, None)


def _state(folder, read):
    """What the page says above a job's section: when its results were
    made and from which commit, why its summary cannot be read, or that
    its last run failed, beside its last good results."""
    status = results.read_status(folder)
    made = read.document.made if read.document else None
    return {"problem": read.problem or None, "made": made.to_json() if made else None,
            "failed": status if status and status.get("state") in ("failed", "stopped")
            and (not made or results.moment(status.get("at")) >= results.moment(made.at))
            else None}


def _older(summaries, summary):
    """The programs whose figures in summary are of another version than
    the newest results of them (versions.newest), which the other
    sections may show: said above its section, with its command."""
    found = summary.versions if summary else None
    if not found:
        return []
    return [program for program, digest in found.programs.items()
            if versions.newest(summaries, program) not in (None, digest)]


def _parts(kind, shown):
    """Everything a job gives the page, as the page asks for it."""
    found = list(page_of(kind).sections(shown))
    for name in ("nav", "header", "appendix", "appendix_nav"):
        hook = _hook(kind, name)
        if hook:
            found.append(hook(shown))
    return found


def _checked(shown):
    """Each summary through its job's part of the page: one that has the
    right keys but a shape the page cannot show is named and left off,
    rather than failing the whole page. Returns {kind: what is wrong}."""
    problems = {}
    for kind, one in shown.items():
        if one.summary is None:
            continue
        try:
            _parts(kind, one)
        except templates.Missing:
            # No page can be made at all: its one line says why, below.
            return problems
        except (KeyError, TypeError, ValueError, IndexError, AttributeError) as error:
            problems[kind] = (f"not a summary this page can show: {type(error).__name__} "
                              f"{error}")
    return problems


def shown_of(summaries, folders=None):
    """{kind: Shown} of every registered job from {kind: summary} (a job
    missing from it has not run) and {kind: folder}."""
    summaries = {kind: summaries.get(kind) for kind in jobs.JOBS}
    return {kind: Shown(kind, summaries[kind], (folders or {}).get(kind), {}, summaries)
            for kind in jobs.JOBS}


def gather(results_folders):
    """{kind: Shown} of every registered job, from the jobs' folders, and
    {kind: one line} of each summary that cannot be read."""
    folders = {kind: Path(folder) for kind, folder in results_folders.items()}
    reads = {kind: jobs.read(folders.get(kind), kind) for kind in jobs.JOBS}
    shown = shown_of({kind: read.document for kind, read in reads.items()}, folders)
    summaries = shown[jobs.JOBS[0]].summaries if jobs.JOBS else {}
    for kind, wrong in _checked(shown).items():
        path = folders[kind] / results.SUMMARY
        reads[kind] = results.Read(None, f"{path} cannot be read ({wrong}): run "
                                         f"`{jobs.command_of(kind)}` again")
        summaries[kind] = shown[kind].summary = None
    for kind in jobs.JOBS:
        shown[kind].state = _state(folders.get(kind), reads[kind])
        older = _older(summaries, shown[kind].summary)
        shown[kind].state["older"] = ({"programs": older, "command": jobs.command_of(kind)}
                                      if older else None)
    problems = {kind: read.problem for kind, read in reads.items() if read.problem}
    return shown, problems


def lesson(shown):
    """The lesson's rows, from every job's last good results, and beside
    each the cells of the jobs that say something of it."""
    summaries = {kind: one.summary for kind, one in shown.items()}
    rows = lesson_account.rows(summaries.get("profile"), summaries.get("growth"),
                               summaries.get("optimised"), summaries.get("instructions"))
    more = []
    for row in rows:
        cells = []
        for kind in jobs.JOBS:
            said = getattr(words_of(kind), "lesson_cells", None)
            if said and summaries.get(kind) is not None:
                cells += said(row, summaries[kind])
        more.append(cells)
    return rows, more


def render(shown):
    """The page, from {kind: Shown} (gather)."""
    rows, more = lesson(shown)
    sections, nav, header, appendix, appendix_nav = [lesson_section(rows, more)], [], [], [], []
    nav.append(("lesson", "comparisons"))
    for kind in jobs.JOBS:
        one = shown[kind]
        sections += page_of(kind).sections(one)
        for name, into in (("nav", nav), ("appendix", appendix), ("appendix_nav", appendix_nav)):
            hook = _hook(kind, name)
            if hook:
                into += hook(one)
        if _hook(kind, "header"):
            header.append(_hook(kind, "header")(one))
    return templates.render("page.html.j2", style=templates.markup(STYLE),
                            nav=nav + appendix_nav,
                            header=templates.markup("".join(str(h) for h in header)),
                            sections=sections + appendix)


def lesson_rows(results_folders):
    """The lesson's rows from every job's last good results, and each
    row's further cells (lesson)."""
    shown, _ = gather(results_folders)
    return lesson(shown)


def write_page(page, results_folders, handout=True):
    """Writes the page (when there is one to write), whole or not at all,
    and with handout the printed handout beside it; returns its path, or
    None, and {kind: one line} of each summary that cannot be read."""
    shown, problems = gather(results_folders)
    if not page:
        return None, problems
    path = Path(page)
    try:
        text = render(shown)
    except templates.Missing as why:
        problems["page"] = str(why)
        return None, problems
    results.write_atomic(path, text)
    if handout:
        problem = write_handout(path, shown)
        if problem:
            problems["handout"] = problem
    return path, problems


def printed_page(shown):
    """The page as it is printed: every part open."""
    with templates.printing():
        return render(shown)


def write_handout(path, shown=None, printed=None):
    """The printed handout beside the page at path (of shown, or the
    printed page's text), where Chromium prints it; None, or the one line
    that says why it was not written (the last one is kept)."""
    try:
        printed = printed if printed is not None else printed_page(shown)
        if chromium.write(printed, Path(path).with_suffix(".pdf")) is None:
            return ("Chromium is not installed: no printed handout "
                    f"{Path(path).with_suffix('.pdf')} (apt-get install chromium)")
    except (results.WriteError, processes.TimedOut) as why:
        return f"the printed handout was not written: {why}"
    return None


def publish(kind, status, page_path, folders):
    """What every job does last: the page from every job's results, each
    other job's summary that cannot be read said in one line; and, where
    the job succeeded, the lesson on the terminal."""
    printing = None
    if page_path:
        written, problems = write_page(page_path, folders, handout=False)
        for kind_, problem in problems.items():
            if kind_ != kind:
                say(problem)
        if written:
            say(f"The page: {written}")
            # The printed handout (seconds of Chromium) is made while the
            # lesson is said: nothing a reader waits for waits for it. A
            # stopped job ends at once, the handout left as the last run
            # printed it.
            if status.get("state") != "stopped":
                shown, _ = gather(folders)
                try:
                    printing = _Handout(written, printed_page(shown))
                    printing.start()
                except templates.Missing:
                    pass                # said with the page's own line
    if status.get("state") == "ok":
        # The last screen: the lesson, from every job's last good results.
        rows, more = lesson_rows(folders)
        said = lesson_terminal.render(rows, more)
        if said:
            say()
            say(said)
    if printing is not None:
        printing.join()
        if printing.problem:
            say(printing.problem)


class _Handout(threading.Thread):
    """The handout printed beside the job's last words (write_handout)."""

    def __init__(self, path, printed):
        super().__init__(name="handout")
        self.path, self.printed, self.problem = path, printed, None

    def run(self):
        self.problem = write_handout(self.path, printed=self.printed)
