"""The main job's sections of the page: each program's routines, where its
time went, its call graph and comparisons; the measured times; how it
was measured. Figures and phrases for its templates."""

from report.core import versions
from report.jobs.profile import account, words
from report.jobs.profile.words import (agreement, below_resolution, counting_estimate,
    cycle_text, restore_text, survey_text, twin_work_cut)
from report.jobs.shared import sentences, viewers
from report.jobs.shared.sentences import (calls_against, comparison_verdict, confirmation,
    measured_again, unconfirmed_times)
from report.page import heat, templates
from report.page.numbers import count, duration, instructions_count, percent, with_error
from report.page.sections import inline_svg, state_note


# ---------------------------------------------------------------------------
# The main job's sections.

def accounting_parts(program):
    parts = program.accounting
    errors = program.accounting_error
    resolved = program.accounting_resolved
    cpu = program.cpu_seconds
    calls = program.counted_calls
    rows = {
        "work": ("work", "measured: the uncounted twin's samples in the program's routines"),
        "counting": ("counting", "derived: the profiled run's CPU time less the twin's"),
        "other": ("other", "derived: start-up, output, samples outside the routines, "
                           "and what the two builds' code layout changes"),
    }
    found = []
    for key, (label, how) in rows.items():
        seconds = getattr(parts, f"{key}_seconds")
        if getattr(resolved, key):
            figure = f"{duration(seconds)} ({100 * seconds / cpu:.0f} %)" if cpu else duration(seconds)
        else:
            figure = below_resolution(getattr(errors, f"{key}_seconds"))
        if key == "counting":
            per_call = program.counting_seconds_per_call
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
    for r in program.routines:
        # A share below resolution is no share on the heat scale: grey.
        colour = (heat.colour(r.cost_share) if not (r.cost_below_resolution
                                                        or r.cost_inside)
                  else heat.UNKNOWN)
        rows.append({
            "name": r.name, "calls": count(r.calls), "colour": colour,
            "self": with_error(r.self_seconds, r.self_seconds_error),
            "uncounted_self": with_error(r.uncounted_self_seconds,
                                         r.uncounted_self_seconds_error),
            "per_call": (duration(r.cost_per_call_seconds) if r.cost_per_call_seconds
                         else "–"),
            "share": words.share_text(r, program.resolution_seconds,
                                        (by_instructions or {}).get(r.name))})
    return rows


def comparison_view(c, counted=None, note=""):
    instructions = None
    if counted and counted.instruction_ratio:
        instructions = (f"{sentences.instructions_times(counted.instruction_ratio)} "
                        f"({instructions_count(counted.instructions)} against "
                        f"{instructions_count(counted.against_instructions)})")
    return {"call": c.call, "against_call": c.against_call,
            "seconds": duration(c.seconds), "against_seconds": duration(c.against_seconds),
            "verdict": comparison_verdict(c), "unconfirmed": unconfirmed_times(c) + note,
            "calls": calls_against(c), "instructions": instructions}


def program_section(name, program, comparisons, svg, dot_missing, counted=None,
                    by_instructions=None, commands=None, fault=None, notes=None):
    twin = program.uncounted
    basis = ("its own time in the uncounted run" if program.cost_basis == "uncounted" else
             "the measured time of the computation it makes for the driver, its callees' "
             "included (the run is too short to sample)")
    view = {
        "name": name, "fault": fault, "description": (program.description or ""),
        "cpu": duration(program.cpu_seconds), "wall": duration(program.wall_seconds),
        "sampled": duration(program.sampled_seconds),
        "twin_cpu": duration(twin.cpu_seconds), "twin_sampled": duration(twin.sampled_seconds),
        "resolved": any((program.accounting_resolved.work, program.accounting_resolved.counting,
                         program.accounting_resolved.other)),
        "parts": accounting_parts(program),
        "twin_cut": duration(program.uncounted_work_seconds) if twin_work_cut(program) else None,
        "routines": routine_rows(program, by_instructions), "basis": basis,
        "cycles": [cycle_text(c) for c in (program.cycles or [])],
        "library": words.library_text(program),
        "graph": inline_svg(svg, f"callgraph-{name}",
                            f"The call graph of {name}: each routine with its calls, its time "
                            "per call and its share of the cost, and the calls between them"),
        "no_graph": ("Graphviz is not installed (apt-get install graphviz), so no call graph "
                     "is drawn; the tables above hold its figures." if dot_missing else
                     "No call graph was drawn."),
        "commands": commands or [],
        "comparisons": [comparison_view(c, (counted or {}).get(
            (c.program, c.call, c.against_call)), (notes or {}).get((c.call, c.against_call), ""))
                        for c in comparisons if c.program == name],
    }
    return templates.render("program.html.j2", p=view)


def computations_section(summary):
    rows = []
    for c in summary.computations:
        rows.append({
            "program": c.program, "call": c.call,
            "time": duration(c.seconds) if c.seconds is not None else "not measured",
            "spread": percent(c.cv) if c.cv is not None else "–",
            "repetitions": count(c.repetitions) if c.repetitions else "–",
            "check": "; ".join(note for note in (
                confirmation(c), agreement(c, summary),
                sentences.not_alike_time(c.call, c.made_twice) if c.made_twice else None)
                if note) or "–",
            "differs": c.agrees is False or c.confirmed is False})
    return templates.render("computations.html.j2", rows=rows,
                            notice=summary.benchmark_notice,
                            again=measured_again(summary))


def measured_section(summary):
    """The last section: on which cores, how fast they were, and the
    shading of the routines."""
    return templates.render("measured.html.j2",
                            survey=survey_text(summary) if summary else None,
                            restored=restore_text(summary),
                            scale=[heat.colour(i / 9) for i in range(10)], unknown=heat.UNKNOWN)


# The page's part (jobs.publish).

def sections(shown):
    """Each program's section and the measured times; where the job has
    not run, what runs it (naming the programs the instructions job knows
    of, where it has run)."""
    summary = shown.summary
    if not summary:
        counted = shown.summaries.get("instructions")
        named = list(counted.routines) if counted else []
        return [templates.render_macro(
            "not_run_yet", "programs", "The programs' profiles", shown.command,
            "runs " + (", ".join(named) if named else "the programs")
            + " profiled and uncounted and times their computations", shown.state_view)]
    instructions = shown.summaries.get("instructions")
    counted = {(c.program, c.call, c.against_call): c
               for c in (instructions.comparisons if instructions else [])
               if versions.same(c.program, summary, instructions)}
    shares = account.instruction_shares(summary, instructions)
    faults = ((shown.state or {}).get("failed") or {}).get("faults") or {}
    return [program_section(name, program, summary.comparisons,
                            shown.text(f"{name}/callgraph.svg"), shown.dot_missing, counted,
                            shares.get(name),
                            viewers.commands(shown.folder, [name]) if shown.folder else [],
                            faults.get(name),
                            {(c.call, c.against_call): words.not_alike_note(c, summary)
                             for c in summary.comparisons})
            for name, program in summary.programs.items()] + [computations_section(summary)]


def nav(shown):
    programs = shown.summary.programs if shown.summary else {}
    return [(f"program-{name}", name) for name in programs] + [("computations",
                                                                 "measured times")]


def header(shown):
    """The line above the programs' sections: when the main job's results
    were made."""
    return state_note(shown.state) if shown.summary else ""


def appendix(shown):
    return [measured_section(shown.summary)]


def appendix_nav(shown):
    return [("measured", "how this was measured")]
