"""report.html: one self-contained page with everything the jobs found: the
main job's, and the growth, optimised, instructions and change jobs'
results where they have run. Styles and pictures are inline and nothing is
fetched, so that the page opens offline and can be mailed; the pictures are
inline SVG, so that their text stays text.

The markup is Jinja2's templates, one per section (templates/), with
autoescaping on; this module hands them figures and phrases, never markup
(the pictures alone are markup of their own, SVG)."""

import re

from . import heat, html_change, html_instructions, phrases, templates
from .. import versions
from .numbers import count, duration, growth_class, instructions_count, percent, with_error
from .phrases import (agreement, below_resolution, calls_against, class_change, comparison_verdict,
                      confirmation, counting_estimate, cycle_text, levels_check, levels_confirmation,
                      lesson_cells, lesson_sentence, measured_again, restore_text,
                      routine_change, survey_text, twin_work_cut, unconfirmed_times)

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

_XML_PROLOGUE = re.compile(r"<\?xml[^>]*\?>|<!DOCTYPE[^>]*>|<!--.*?-->", re.S)


def inline_svg(svg, prefix=None):
    """An SVG document as an element of the page (markup of its own, not
    escaped); with prefix, its ids are made unique to it."""
    if not svg:
        return None
    svg = _XML_PROLOGUE.sub("", svg).strip()
    if prefix:
        svg = re.sub(r'\bid="', f'id="{prefix}-', svg)
        svg = re.sub(r'(href="#|url\(#)', lambda m: m.group(1) + f"{prefix}-", svg)
    return templates.markup(svg)


# ---------------------------------------------------------------------------
# A job's state line.

def state_view(state):
    """What the line above a job's results says: when they were made and
    from which commit, why its summary cannot be read, or that its last run
    failed or was stopped, and whose results follow; None where nothing."""
    if not state:
        return None
    parts = []
    failed = state.get("failed")
    if state.get("problem"):
        parts.append({"kind": "problem", "text": state["problem"]})
    if failed and failed.get("results") == "this run's":
        # A finding: the run failed, and what follows is that run's own.
        parts.append({"kind": "finding", "error": failed.get("error") or "no reason given",
                      "log": failed.get("log") or ""})
    elif failed:
        parts.append({"kind": "failed",
                      "how": "was stopped" if failed.get("state") == "stopped" else "failed",
                      "error": failed.get("error") or "no reason given",
                      "log": failed.get("log") or "", "earlier": bool(state.get("made"))})
    made = state.get("made")
    if made:
        at = made.get("at")
        when = (f"on {at[:10]} at {at[11:19]} ({at[19:] or 'local time'})" if at and len(at) >= 19
                else "at an unknown time")
        parts.append({"kind": "made", "when": when, "commit": made.get("commit")})
    if not parts:
        return None
    return {"parts": parts, "failed": bool(failed or state.get("problem")),
            "problem": state.get("problem")}


def state_note(state):
    """The line above a job's results (see state_view), as the page shows it."""
    return templates.render_macro("state_note", state_view(state))


# ---------------------------------------------------------------------------
# The main job's sections.

def accounting_parts(program):
    parts = program["accounting"]
    errors = program["accounting_error"]
    resolved = program["accounting_resolved"]
    cpu = program["cpu_seconds"]
    calls = program["counted_calls"]
    rows = {
        "work": ("work", "measured: the uncounted twin's samples in the program's routines"),
        "counting": ("counting", "derived: the profiled run's CPU time less the twin's"),
        "other": ("other", "derived: start-up, output, samples outside the routines, "
                           "and what the two builds' code layout changes"),
    }
    found = []
    for key, (label, how) in rows.items():
        seconds = parts[f"{key}_seconds"]
        if resolved[key]:
            figure = f"{duration(seconds)} ({100 * seconds / cpu:.0f} %)" if cpu else duration(seconds)
        else:
            figure = below_resolution(errors[f"{key}_seconds"])
        if key == "counting":
            per_call = program["counting_seconds_per_call"]
            estimate = counting_estimate(seconds, calls)
            figure += f" for {count(calls)} counted calls"
            if per_call:
                figure += f", {duration(per_call)} each"
            elif estimate:
                figure += f" ({estimate})"
        found.append({"key": key, "label": label, "how": how, "figure": figure,
                      "width": f"{100 * seconds / cpu if cpu else 0:.3f}"})
    return found


def routine_rows(program, by_instructions=None):
    rows = []
    for r in program["routines"]:
        # A share below resolution is no share on the heat scale: grey.
        colour = (heat.colour(r["cost_share"]) if not (r.get("cost_below_resolution")
                                                        or r.get("cost_inside"))
                  else heat.UNKNOWN)
        rows.append({
            "name": r["name"], "calls": count(r["calls"]), "colour": colour,
            "self": with_error(r["self_seconds"], r["self_seconds_error"]),
            "uncounted_self": with_error(r["uncounted_self_seconds"],
                                         r["uncounted_self_seconds_error"]),
            "per_call": (duration(r["cost_per_call_seconds"]) if r.get("cost_per_call_seconds")
                         else "–"),
            "share": phrases.share_text(r, program.get("resolution_seconds"),
                                        (by_instructions or {}).get(r["name"]))})
    return rows


def comparison_view(c, counted=None):
    instructions = None
    if counted and counted.get("instruction_ratio"):
        instructions = (f"{phrases.instructions_times(counted['instruction_ratio'])} "
                        f"({instructions_count(counted['instructions'])} against "
                        f"{instructions_count(counted['against_instructions'])})")
    return {"call": c["call"], "against_call": c["against_call"],
            "seconds": duration(c["seconds"]), "against_seconds": duration(c["against_seconds"]),
            "verdict": comparison_verdict(c), "unconfirmed": unconfirmed_times(c),
            "calls": calls_against(c), "instructions": instructions}


def program_section(name, program, comparisons, svg, dot_missing, counted=None,
                    by_instructions=None, commands=None, fault=None):
    twin = program["uncounted"]
    basis = ("its own time in the uncounted run" if program["cost_basis"] == "uncounted" else
             "the measured time of the computation it makes for the driver, its callees' "
             "included (the run is too short to sample)")
    view = {
        "name": name, "fault": fault, "description": program.get("description", ""),
        "cpu": duration(program["cpu_seconds"]), "wall": duration(program["wall_seconds"]),
        "sampled": duration(program["sampled_seconds"]),
        "twin_cpu": duration(twin["cpu_seconds"]), "twin_sampled": duration(twin["sampled_seconds"]),
        "resolved": any(program["accounting_resolved"].values()),
        "parts": accounting_parts(program),
        "twin_cut": duration(program["uncounted_work_seconds"]) if twin_work_cut(program) else None,
        "routines": routine_rows(program, by_instructions), "basis": basis,
        "cycles": [cycle_text(c) for c in program.get("cycles", [])],
        "graph": inline_svg(svg, f"callgraph-{name}"),
        "no_graph": ("Graphviz is not installed (apt-get install graphviz), so no call graph "
                     "is drawn; the tables above hold its figures." if dot_missing else
                     "No call graph was drawn."),
        "commands": commands or [],
        "comparisons": [comparison_view(c, (counted or {}).get(
            (c["program"], c["call"], c["against_call"])))
                        for c in comparisons if c["program"] == name],
    }
    return templates.render("program.html.j2", p=view)


def computations_section(summary):
    rows = []
    for c in summary["computations"]:
        rows.append({
            "program": c["program"], "call": c["call"],
            "time": duration(c["seconds"]) if c["seconds"] is not None else "not measured",
            "spread": percent(c["cv"]) if c["cv"] is not None else "–",
            "repetitions": count(c["repetitions"]) if c["repetitions"] else "–",
            "check": "; ".join(note for note in (confirmation(c), agreement(c, summary))
                               if note) or "–",
            "differs": c.get("agrees") is False or c.get("confirmed") is False})
    return templates.render("computations.html.j2", rows=rows,
                            notice=summary.get("benchmark_notice"),
                            again=measured_again(summary))


def lesson_section(rows):
    """The page's first section: one row per comparison with every figure
    the jobs have for it, and the sentence they make."""
    shown = []
    for row in rows or []:
        cells = lesson_cells(row)
        shown.append({"program": row["program"], "call": row["call"],
                      "against_call": row["against_call"],
                      "cells": [cells[k] for k in ("time", "instructions", "calls", "growth", "o2")],
                      "sentence": lesson_sentence(row)})
    return templates.render("lesson.html.j2", rows=shown)


def measured_section(summary):
    """The last section: on which cores, how fast they were, and the
    shading of the routines."""
    return templates.render("measured.html.j2",
                            survey=survey_text(summary) if summary else None,
                            restored=restore_text(summary),
                            scale=[heat.colour(i / 9) for i in range(10)], unknown=heat.UNKNOWN)


# ---------------------------------------------------------------------------
# The other jobs' sections.

def growth_section(growth, growth_svg, growth_hint, state=None):
    rows, notes = [], []
    for r in (growth or {}).get("routines", []):
        rows.append({
            "routine": r["routine"], "input": r["input"],
            "first": count(r["n"][0]) if r["n"] else "–",
            "last": count(r["n"][-1]) if r["n"] else "–",
            "expected": growth_class(r["expected"]), "fitted": growth_class(r["fitted"] or "–"),
            "model": phrases.time_model(r) if r["fitted"] else "–",
            "error": phrases.fit_error(r),
            "verdict": phrases.growth_verdict(r), "differs": not r["agrees"]})
        # What each counted sweep's calls and times per call say, and the
        # sizes a fit left out, each of its own row.
        said = [w for w in (phrases.per_activation_words(r), phrases.left_out_words(r)) if w]
        if r.get("calls"):
            helpers = r.get("helper_calls") or [{} for _ in r["calls"]]
            said.insert(0, f"at n = {count(r['n'][-1])}, "
                           f"{phrases.sweep_calls(r['calls'][-1], helpers[-1])}")
        if said:
            notes.append({"routine": r["routine"], "input": r["input"], "said": "; ".join(said)})
    return templates.render("growth.html.j2", growth=growth, rows=rows, notes=notes,
                            svg=inline_svg(growth_svg), hint=growth_hint,
                            state=state_view(state))


def optimised_section(optimised, svg, hint, state=None):
    if not optimised:
        return templates.render("optimised.html.j2", optimised=None, hint=hint,
                                state=state_view(state))
    rows = [{"program": c["program"], "call": c["call"], "calls_O0": count(c["calls_O0"]),
             "calls_O2": count(c["calls_O2"]), "change": c["change"],
             "seconds_O0": duration(c["seconds_O0"]), "seconds_O2": duration(c["seconds_O2"]),
             "speed": c["speed"], "folded": bool(c.get("folded")),
             "unconfirmed": c.get("confirmed") is False, "check": levels_check(c)}
            for c in optimised["computations"]]
    # Each time's measurements where two at speed do not confirm it, and
    # a level's two groups, then why units were measured again.
    details = [{"call": c["call"], "said": said} for c in optimised["computations"]
               if (said := "; ".join(w for w in (levels_confirmation(c),
                                                  phrases.level_groups_words(c)) if w))]
    programs = [{"name": name, "differs": not p["stdout_same"],
                 "routines": "; ".join(routine_change(r) for r in p["routines"])}
                for name, p in optimised["programs"].items()]
    classes = [{"program": s["program"], "said": class_change(s)} for s in optimised["sweeps"]]
    return templates.render("optimised.html.j2", optimised=optimised, rows=rows,
                            details=details, again=measured_again(optimised),
                            programs=programs, classes=classes,
                            svg=inline_svg(svg, "optimised"), hint=hint,
                            state=state_view(state))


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
    programs = summary["programs"] if summary else {}
    named = list(programs) or list((instructions or {}).get("routines", {}))
    sections = [lesson_section(lesson_rows),
                html_change.section(change, inline_svg(change_svg, "change"), change_hint,
                                    state_view(states.get("change")))]
    if summary:
        counted = {(c["program"], c["call"], c["against_call"]): c
                   for c in (instructions or {}).get("comparisons", [])
                   if versions.same(c["program"], summary, instructions)}
        faults = ((states.get("profile") or {}).get("failed") or {}).get("faults") or {}
        sections += [program_section(name, program, summary["comparisons"], graphs.get(name),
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
    sections.append(html_instructions.section(instructions, instructions_hint,
                                              state_view(states.get("instructions")),
                                              instruction_viewers))
    sections.append(measured_section(summary))
    return templates.render("page.html.j2", style=STYLE, nav=list(programs),
                            profile_state=(state_note(states.get("profile")) if summary else ""),
                            sections=sections)
