"""The one page: every job ends by writing it from all the results there
are, its own and those the other jobs left (each job keeps its results in
a folder of its own), so that the page is never older than the last job
that ran."""

import shutil
from pathlib import Path

from report.core import processes, results, versions
from report import jobs
from report.jobs import command_of, JOBS as KINDS
from report.jobs.change import page as change_page
from report.jobs.growth.page import growth_section
from report.jobs.instructions import page as instructions_page
from report.jobs.lesson import account as lesson_account
from report.jobs.lesson.page import lesson_section
from report.jobs.optimised.page import optimised_section
from report.jobs.profile import account as profile_account
from report.jobs.profile.page import computations_section, measured_section, program_section
from report.jobs.shared import counts, viewers
from report.page import templates
from report.page.sections import inline_svg, state_note, state_view
from report.tools import chromium


def _text(path):
    try:
        return path.read_text(encoding="utf-8") if path.is_file() else None
    except (OSError, UnicodeDecodeError):
        return None


def _state(kind, folder, read):
    """What the page says above a job's section: when its results were
    made and from which commit, why its summary cannot be read, or that
    its last run failed, beside its last good results."""
    status = results.read_status(folder)
    made = read.document.made if read.document else None
    return {"problem": read.problem or None, "made": made.to_json() if made else None,
            "failed": status if status and status.get("state") in ("failed", "stopped")
            and (not made or results.moment(status.get("at")) >= results.moment(made.at))
            else None}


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
                counts.join_times(document, documents.get("profile"),
                                        documents.get("optimised"))
            alone["summary" if kind == "profile" else kind] = document
            render(**alone)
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
    reads = {kind: jobs.read(folders.get(kind), kind) for kind in KINDS}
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
                  for name in profile.programs}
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
        "lesson_rows": lesson_account.rows(profile, documents["growth"], optimised, counted),
        "instruction_shares": profile_account.instruction_shares(profile, counted),
        # The commands that open each job's files in the field's own tools.
        "viewer_commands": {
            **({name: viewers.commands(folders["profile"], [name])
                for name in profile.programs} if profile and "profile" in folders else {}),
        },
        "instruction_viewers": (viewers.instructions_commands(
            folders["instructions"], list(counted.routines))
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
        text = render(**shown)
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
            printed = render(**shown)
        if chromium.write(printed, path.with_suffix(".pdf")) is None:
            problems["handout"] = ("Chromium is not installed: no printed handout "
                                   f"{path.with_suffix('.pdf')} (apt-get install chromium)")
    except (results.WriteError, processes.TimedOut) as why:
        problems["handout"] = f"the printed handout was not written: {why}"
    return path, problems


STYLE = """
:root { --ink: #1a1a1a; --muted: #555; --rule: #d0d0d0; --work: #24476b; --counting: #c0392b;
        --other: #c9ced3; }
* { box-sizing: border-box; }
body { margin: 0; font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, Helvetica, Arial,
       sans-serif; color: var(--ink); background: #fff; }
main { max-width: 72rem; margin: 0 auto; padding: 1.5rem 1.25rem 3rem; }
h1 { font-size: 1.7rem; margin: 0 0 .25rem; }
h2 { font-size: 1.35rem; margin: 2.5rem 0 .25rem; padding-top: 1rem; border-top: 2px solid var(--ink); }
h3 { font-size: 1.05rem; margin: 1.5rem 0 .5rem; }
p, li { max-width: 62rem; }
.muted { color: var(--muted); }
nav a { margin-right: 1rem; }
code { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: .92em; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; margin: .25rem 0 1rem; font-variant-numeric: tabular-nums; }
th, td { padding: .3rem .7rem; border-bottom: 1px solid var(--rule); text-align: right;
         white-space: nowrap; }
th:first-child, td:first-child, td.text, th.text { text-align: left; }
td.text { white-space: normal; }
thead th { border-bottom: 2px solid var(--ink); }
.bar { display: flex; height: 2.2rem; border: 1px solid var(--ink); max-width: 48rem;
       background: #fff; }
.bar span { display: block; height: 100%; }
.bar .work { background: var(--work); }
.bar .counting { background: repeating-linear-gradient(45deg, var(--counting) 0 6px, #e8a49c 6px 10px); }
.bar .other { background: var(--other); }
.key { display: inline-block; width: 1rem; height: 1rem; vertical-align: -.15rem;
       border: 1px solid var(--ink); margin-right: .4rem; }
.key.work { background: var(--work); }
.key.counting { background: repeating-linear-gradient(45deg, var(--counting) 0 4px, #e8a49c 4px 7px); }
.key.other { background: var(--other); }
figure { margin: .5rem 0 1rem; }
figure svg { max-width: 100%; height: auto; }
figcaption { color: var(--muted); font-size: .9rem; }
.scale { display: flex; max-width: 24rem; height: 1rem; border: 1px solid var(--ink); }
.scale span { flex: 1; }
.differs { font-weight: bold; }
.job-state { font-size: 0.9em; }
.job-state.failed { border-left: 4px solid var(--muted); padding-left: 0.5em; }
table.source { font-size: .85rem; }
table.source td { padding: 0 .5rem; border-bottom: none; }
table.source td.code { text-align: left; white-space: pre; }
table.source code { font-size: 1em; }
details.source summary { cursor: pointer; margin: .5rem 0; }
details.side-by-side summary { cursor: pointer; margin: .3rem 0; }
tr.named td { background: #fff3cc; }
tr.said td { border-bottom: 1px solid var(--rule); padding-top: 0; font-size: .9rem; }
@media (max-width: 40rem) { body { font-size: 15px; } th, td { padding: .25rem .45rem; } }
@media print {
  nav { display: none; }
  main { max-width: none; padding: 0; }
  body { font-size: 11px; }
  section.program { break-before: page; }
  h2 { border-top: none; }
  h2, h3 { break-after: avoid; }
  tr, figure, .bar, li { break-inside: avoid; }
  thead { display: table-header-group; }
  th, td { white-space: normal; }
  .scroll { overflow: visible; }
  a { color: inherit; text-decoration: none; }
}
"""


# ---------------------------------------------------------------------------
# The page.

def render(summary, graphs, dot_missing=False, growth=None, growth_svg=None,
           growth_hint="cmake --workflow --preset growth", optimised=None, optimised_svg=None,
           optimised_hint="cmake --workflow --preset optimised", instructions=None,
           instructions_hint="cmake --workflow --preset instructions",
           profile_hint="cmake --workflow --preset profile", states=None, lesson_rows=None,
           instruction_shares=None, change=None, change_svg=None,
           change_hint="cmake --workflow --preset change", viewer_commands=None,
           instruction_viewers=None):
    """The page. summary: the main job's summary (None before it has run);
    graphs: program -> SVG text of its call graph (or None); growth: the
    growth job's summary, growth_svg its plot; optimised: the optimised
    job's summary, optimised_svg its picture; instructions: the
    instructions job's summary; change: the change job's, change_svg its
    picture; where there are any. states: {kind: page's state of the job}
    (state_view)."""
    states = states or {}
    programs = summary.programs if summary else {}
    named = list(programs) or list(instructions.routines if instructions else {})
    sections = [lesson_section(lesson_rows),
                change_page.section(change, inline_svg(change_svg, "change"), change_hint,
                                    state_view(states.get("change")))]
    if summary:
        counted = {(c.program, c.call, c.against_call): c
                   for c in (instructions.comparisons if instructions else [])
                   if versions.same(c.program, summary, instructions)}
        faults = ((states.get("profile") or {}).get("failed") or {}).get("faults") or {}
        sections += [program_section(name, program, summary.comparisons, graphs.get(name),
                                     dot_missing, counted, (instruction_shares or {}).get(name),
                                     (viewer_commands or {}).get(name), faults.get(name))
                     for name, program in programs.items()]
        sections.append(computations_section(summary))
    else:
        sections.append(templates.render_macro(
            "not_run_yet", "programs", "The programs' profiles", profile_hint,
            "runs " + (", ".join(named) if named else "the programs")
            + " profiled and uncounted and times their computations",
            state_view(states.get("profile"))))
    sections.append(growth_section(growth, growth_svg, growth_hint, states.get("growth")))
    sections.append(optimised_section(optimised, optimised_svg, optimised_hint,
                                      states.get("optimised")))
    sections.append(instructions_page.section(instructions, instructions_hint,
                                              state_view(states.get("instructions")),
                                              instruction_viewers))
    sections.append(measured_section(summary))
    return templates.render("page.html.j2", style=STYLE, nav=list(programs),
                            profile_state=(state_note(states.get("profile")) if summary else ""),
                            sections=sections)
