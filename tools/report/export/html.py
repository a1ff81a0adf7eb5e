"""report.html: one self-contained page with everything the jobs found: the
main job's, and the growth, optimised and instructions jobs' results where
they have run. Styles and pictures are inline and nothing is fetched, so
that the page opens offline and can be mailed; the pictures are inline
SVG, so that their text stays text."""

import re

from . import heat, html_change, html_instructions, phrases
from .markup import e
from .phrases import (agreement, below_resolution, calls_against, class_change, comparison_verdict,
                      confirmation, counting_estimate, cycle_text, levels_check, levels_confirmation,
                      lesson_cells, lesson_sentence, measured_again, restore_text,
                      routine_change, survey_text, twin_work_cut, unconfirmed_times)
from .numbers import count, duration, growth_class, instructions_count, percent, ratio, with_error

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
    """An SVG document as an element of the page; with prefix, its ids are
    made unique to it."""
    svg = _XML_PROLOGUE.sub("", svg).strip()
    if prefix:
        svg = re.sub(r'\bid="', f'id="{prefix}-', svg)
        svg = re.sub(r'(href="#|url\(#)', lambda m: m.group(1) + f"{prefix}-", svg)
    return svg


def accounting_section(name, program):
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
    spans, items = [], []
    for key, (label, how) in rows.items():
        seconds = parts[f"{key}_seconds"]
        width = 100 * seconds / cpu if cpu else 0
        spans.append(f'<span class="{key}" style="width:{width:.3f}%" title="{e(label)}"></span>')
        if resolved[key]:
            figure = f"{duration(seconds)} ({100 * seconds / cpu:.0f} %)" if cpu else duration(seconds)
        else:
            figure = e(below_resolution(errors[f"{key}_seconds"]))
        if key == "counting":
            per_call = program["counting_seconds_per_call"]
            estimate = counting_estimate(seconds, calls)
            figure += f" for {count(calls)} counted calls"
            if per_call:
                figure += f", {e(duration(per_call))} each"
            elif estimate:
                figure += f" ({e(estimate)})"
        items.append(f'<li><span class="key {key}"></span><strong>{label}</strong>: {figure} '
                     f'<span class="muted">— {e(how)}</span></li>')
    if twin_work_cut(program):
        items.append(f'<li class="muted">The twin\'s samples in the routines came to '
                     f'{e(duration(program["uncounted_work_seconds"]))}, more than the profiled '
                     f'run\'s CPU time: the two runs differ by more than the counting, and the '
                     f'work is cut to what the profiled run took.</li>')
    heading = f'<h3>Where the profiled run\'s {e(duration(cpu))} of CPU time went</h3>\n'
    if not any(resolved.values()):
        return (heading + f'<p class="parts">The run took {e(duration(cpu))} of CPU, too short '
                'for its parts to be told apart by 10 ms samples; the measured times below '
                f'show what its computations cost.</p><ul class="parts">{"".join(items)}</ul>')
    return (heading + f'<div class="bar" role="img" aria-label="{e(name)}: work, counting and '
            f'other">{"".join(spans)}</div>\n<ul class="parts">{"".join(items)}</ul>')


def routine_table(program, by_instructions=None):
    basis = ("its own time in the uncounted run" if program["cost_basis"] == "uncounted" else
             "the measured time of the computation it makes for the driver, its callees' "
             "included (the run is too short to sample)")
    rows = []
    for r in program["routines"]:
        per_call = duration(r["cost_per_call_seconds"]) if r.get("cost_per_call_seconds") else "–"
        # A share below resolution is no share on the heat scale: unshaded.
        colour = (heat.colour(r["cost_share"]) if not r.get("cost_below_resolution")
                  else heat.UNKNOWN)
        share = phrases.share_text(r, program.get("resolution_seconds"),
                                   (by_instructions or {}).get(r["name"]))
        rows.append(
            f'<tr><td class="text"><span class="key" style="background:{colour}"></span>'
            f'<code>{e(r["name"])}</code></td><td>{count(r["calls"])}</td>'
            f'<td>{e(with_error(r["self_seconds"], r["self_seconds_error"]))}</td>'
            f'<td>{e(with_error(r["uncounted_self_seconds"], r["uncounted_self_seconds_error"]))}'
            f'</td><td>{e(per_call)}</td><td>{e(share)}</td></tr>')
    return ('<h3>Routines</h3>\n<div class="scroll"><table class="routines"><thead><tr>'
            '<th class="text">routine</th><th>calls</th><th>profiled self</th>'
            '<th>uncounted self</th><th>per call</th><th>share of the cost</th></tr></thead>'
            f'<tbody>{"".join(rows)}</tbody></table></div>\n'
            f'<p class="muted">Calls are exact (gprof). Self times are samples of 10 ms, each with '
            f'its statistical error: the samples come one per 10 ms of the run\'s CPU time, and '
            f'the n of its N that land in a routine are binomial, √(N p (1 − p)) samples, about '
            f'√n for a small share and much less for one that holds nearly the whole run. A '
            f'routine\'s cost, for its time per call, its share and its shade, is {e(basis)}.</p>')


def call_graph(name, svg, dot_missing):
    if svg:
        return (f'<h3>Call graph</h3>\n<figure class="callgraph" data-program="{e(name)}">'
                f'{inline_svg(svg, f"callgraph-{name}")}<figcaption>Each routine with its calls, '
                'its time per call and its share of the cost, shaded from cool (none) to hot '
                '(all); each arrow with the calls it carries, a recursion as an arrow to itself.'
                '</figcaption></figure>')
    reason = ("Graphviz is not installed (apt-get install graphviz), so no call graph is drawn; "
              "the tables above hold its figures." if dot_missing else "No call graph was drawn.")
    return f'<h3>Call graph</h3>\n<p class="muted">{e(reason)}</p>'


def comparison_item(c, counted=None):
    text = (f"<code>{e(c['call'])}</code> {e(duration(c['seconds']))} against "
            f"<code>{e(c['against_call'])}</code> {e(duration(c['against_seconds']))}: "
            f"<strong>{e(comparison_verdict(c))}"
            f"</strong>{e(unconfirmed_times(c))}")
    if calls_against(c):
        text += f"; {e(calls_against(c))}"
    if counted and counted.get("instruction_ratio"):
        text += (f"; {e(ratio(counted['instruction_ratio']))} times the instructions "
                 f"({instructions_count(counted['instructions'])} against "
                 f"{instructions_count(counted['against_instructions'])})")
    return f"<li>{text}</li>"


def viewers_list(commands):
    """The commands that open a job's files in the field's own tools."""
    if not commands:
        return ""
    return ('<p class="muted viewers">Open its files in the field\'s own tools: '
            + "; ".join(f'{e(what)}: <code>{e(command)}</code>' for what, command in commands)
            + ".</p>")


def program_section(name, program, comparisons, svg, dot_missing, counted=None,
                    by_instructions=None, commands=None):
    twin = program["uncounted"]
    own = [c for c in comparisons if c["program"] == name]
    parts = [
        f'<section class="program" id="program-{e(name)}" data-program="{e(name)}">',
        f"<h2><code>{e(name)}</code></h2>",
        f'<p>{e(program.get("description", ""))}</p>',
        f'<p class="muted">Profiled run: {e(duration(program["cpu_seconds"]))} of CPU '
        f'({e(duration(program["wall_seconds"]))} wall), {e(duration(program["sampled_seconds"]))} '
        f'sampled. Uncounted twin: {e(duration(twin["cpu_seconds"]))} of CPU, '
        f'{e(duration(twin["sampled_seconds"]))} sampled.</p>',
        accounting_section(name, program),
        routine_table(program, by_instructions),
        "".join(f'<p class="cycle">{e(cycle_text(c))}.</p>' for c in program.get("cycles", [])),
        call_graph(name, svg, dot_missing),
        viewers_list(commands),
    ]
    if own:
        parts.append("<h3>Comparisons</h3>\n<ul class=\"comparisons\">"
                     + "".join(comparison_item(c, (counted or {}).get(
                         (c["program"], c["call"], c["against_call"]))) for c in own) + "</ul>")
    parts.append("</section>")
    return "\n".join(parts)


def computations_section(summary):
    rows = []
    for c in summary["computations"]:
        time = duration(c["seconds"]) if c["seconds"] is not None else "not measured"
        spread = percent(c["cv"]) if c["cv"] is not None else "–"
        check = "; ".join(note for note in (confirmation(c), agreement(c, summary)) if note)
        differs = c.get("agrees") is False or c.get("confirmed") is False
        check_cell = (f'<td class="text{" differs" if differs else ""}">'
                      f'{e(check) or "–"}</td>')
        rows.append(f'<tr><td class="text"><code>{e(c["program"])}</code></td>'
                    f'<td class="text"><code>{e(c["call"])}</code></td><td>{e(time)}</td>'
                    f'<td>{e(spread)}</td><td>{count(c["repetitions"]) if c["repetitions"] else "–"}'
                    f'</td>{check_cell}</tr>')
    notice = (f'<p class="muted">Note: {e(summary["benchmark_notice"])}.</p>'
              if summary.get("benchmark_notice") else "")
    again = measured_again(summary)
    notice += (('<p>Measured again:</p><ul class="again">' + "".join(
        f"<li>{e(line)}</li>" for line in again) + "</ul>") if again else
        '<p class="muted">Every figure was confirmed by a second measurement on another '
        'core.</p>')
    return ('<section id="computations"><h2>Measured times</h2>\n'
            '<p>Every compared computation, timed by Google Benchmark on the programs\' own '
            'routines built as the programs build them but without profiling. A program\'s '
            'computations are timed in one process on one core, in rounds, each round timing '
            'every computation once in random order, so that each comparison\'s two times come '
            'from the same core at nearly the same time; and it is timed so twice, on two '
            'cores of the fastest group, each between two probes of its core. Each '
            'measurement\'s figure is the median of its rounds, the speed its core gave most '
            'of the time, and a time is the faster of two such figures that agree, since a '
            'load only slows (measured again where a core was slower than the group\'s '
            'fastest or the two differ), with the coefficient of variation (cv) over the '
            'rounds of both. A comparison\'s ratio is the median of the ratios of every '
            'round, and its interval spans each measurement\'s interval of its own, widened '
            'by as much as their medians lie apart. Where the '
            'uncounted twin\'s samples also measure a computation, the last column says '
            'whether the two agree.</p>\n'
            '<div class="scroll"><table><thead><tr><th class="text">program</th>'
            '<th class="text">computation</th><th>time of one</th><th>cv</th>'
            '<th>repetitions</th><th class="text">the twin\'s samples</th></tr></thead>'
            f'<tbody>{"".join(rows)}</tbody></table></div>'
            f'{notice}</section>')


def lesson_section(rows):
    """The page's first section: one row per comparison with every figure
    the jobs have for it, and the sentence they make."""
    if not rows:
        return ""
    body = []
    for row in rows:
        cells = lesson_cells(row)
        body.append(
            f'<tr><td class="text"><a href="#program-{e(row["program"])}"><code>'
            f'{e(row["program"])}</code></a>: <code>{e(row["call"])}</code> against '
            f'<code>{e(row["against_call"])}</code></td>'
            + "".join(f'<td class="text">{e(cells[k])}</td>'
                      for k in ("time", "instructions", "calls", "growth", "o2"))
            + "</tr>"
            f'<tr class="sentence"><td class="text muted" colspan="6">'
            f'{e(lesson_sentence(row))}</td></tr>')
    return ('<section id="lesson"><h2>The comparisons</h2>\n'
            '<p>Each comparison with every figure the jobs give for it: the time ratio with its '
            'interval, the instructions, the calls, how each side grows and what -O2 does to '
            'each. A figure whose job has not run names the command that gives it.</p>\n'
            '<div class="scroll"><table><thead><tr><th class="text">comparison</th>'
            '<th class="text">time</th><th class="text">instructions</th>'
            '<th class="text">calls</th><th class="text">growth</th>'
            '<th class="text">at -O2</th></tr></thead>'
            f'<tbody>{"".join(body)}</tbody></table></div></section>')


def measured_section(summary):
    """The last section: on which cores, how fast they were, and the
    shading of the routines."""
    survey = survey_text(summary) if summary else None
    restored = restore_text(summary)
    return ('<section id="measured"><h2>How this was measured</h2>\n'
            + (f'<p class="cores">{e(survey)}</p>\n' if survey else "")
            + (f'<p class="restored">{e(restored)}</p>\n' if restored else "")
            + heat_scale() + "</section>")


def state_note(state):
    """The line above a job's results: when they were made and from which
    commit, why its summary cannot be read, or that its last run failed
    or was stopped, what follows being its last good results."""
    if not state:
        return ""
    parts = []
    failed = state.get("failed")
    if state.get("problem"):
        parts.append(f'<span class="differs">{e(state["problem"])}</span>')
    if failed and failed.get("results") == "this run's":
        # A finding: the run failed, and what follows is that run's own.
        parts.append(f'<span class="differs">The last run of this job found: '
                     f'{e(failed.get("error") or "no reason given")}</span> (its log: '
                     f'<code>{e(failed.get("log") or "")}</code>). What follows are that '
                     'run\'s own results, with this finding.')
    elif failed:
        how = ("was stopped" if failed.get("state") == "stopped" else "failed")
        parts.append(f'<span class="differs">The last run of this job {how}: '
                     f'{e(failed.get("error") or "no reason given")}</span> (its log: '
                     f'<code>{e(failed.get("log") or "")}</code>).'
                     + (" What follows are the results of an earlier run." if state.get("made")
                        else ""))
    made = state.get("made")
    if made:
        commit = f" from commit {e(made['commit'])}" if made.get("commit") else ""
        at = made.get("at")
        when = (f"on {at[:10]} at {at[11:19]} ({at[19:] or 'local time'})" if at and len(at) >= 19
                else "at an unknown time")
        parts.append(f'Made {e(when)}{commit}.')
    if not parts:
        return ""
    kind = " failed" if failed or state.get("problem") else ""
    return f'<p class="job-state{kind}">' + " ".join(parts) + "</p>"


def with_state(section, state):
    """A section with its job's state line under its heading; a summary
    that cannot be read replaces the "No results yet" line."""
    note = state_note(state)
    if not note:
        return section
    if state.get("problem"):
        section = re.sub(r'<p class="muted">No results yet:.*?</p>', "", section, count=1,
                         flags=re.S)
    return section.replace("</h2>", "</h2>\n" + note, 1)


def with_fault(section, fault):
    """A program's section with what its program did in the job's last
    run, which failed, above its last good results."""
    if not fault:
        return section
    return section.replace("</h2>", f'</h2>\n<p class="job-state failed"><span class="differs">'
                           f'In the last run, {e(fault)}.</span> What follows are its last '
                           'good results.</p>', 1)


def not_run_yet(section, title, hint, what):
    """The section of a job that has not run: the command that runs it."""
    return (f'<section id="{section}"><h2>{title}</h2>\n'
            f'<p class="muted">No results yet: <code>{e(hint)}</code> {what}, and this page '
            'shows them once it has run.</p></section>')


def picture(svg, prefix, kind, caption):
    """A job's matplotlib picture, or why there is none."""
    if not svg:
        return ('<p class="muted">No picture: matplotlib is not installed '
                '(apt-get install python3-matplotlib).</p>')
    return (f'<figure class="{kind}">{inline_svg(svg, prefix)}<figcaption>{caption}'
            '</figcaption></figure>')


def growth_section(growth, growth_svg, growth_hint):
    if not growth:
        return not_run_yet("growth", "How the cost grows", growth_hint,
                           "measures how each routine's cost grows with n")
    rows = []
    for r in growth["routines"]:
        if r["fitted"] is None:
            agrees = '<span class="differs">cannot be fitted</span>'
        elif not r.get("fits", True):
            agrees = '<span class="differs">no class fits</span>'
        else:
            agrees = "agrees" if r["agrees"] else '<span class="differs">differs</span>'
        model = (f'{e(duration(r["coefficient"]))} × {e(growth_class(r["fitted"]))}'
                 if r["fitted"] else "–")
        rows.append(f'<tr><td class="text"><code>{e(r["routine"])}</code></td>'
                    f'<td class="text">{e(r["input"])}</td>'
                    f'<td>{count(r["n"][0]) if r["n"] else "–"} to '
                    f'{count(r["n"][-1]) if r["n"] else "–"}</td>'
                    f'<td class="text">{e(growth_class(r["expected"]))}</td>'
                    f'<td class="text">{e(growth_class(r["fitted"] or "–"))}</td>'
                    f'<td>{model}</td>'
                    f'<td>{e(percent(r["rms"])) if r["rms"] is not None else "–"}</td>'
                    f'<td class="text">{agrees}</td></tr>')
    plot = picture(growth_svg, None, "growth",
                   "Measured points with their spread and each fitted curve.")
    # What each counted sweep's calls and times per call say, and the sizes
    # a fit left out, each of its own row.
    notes = []
    for r in growth["routines"]:
        said = [w for w in (phrases.per_activation_words(r), phrases.left_out_words(r)) if w]
        if r.get("calls"):
            helpers = r.get("helper_calls") or [{} for _ in r["calls"]]
            said.insert(0, f"at n = {count(r['n'][-1])}, "
                           f"{phrases.sweep_calls(r['calls'][-1], helpers[-1])}")
        if said:
            notes.append(f'<li><code>{e(r["routine"])}</code> ({e(r["input"])}): '
                         f'{e("; ".join(said))}.</li>')
    listed = f'<ul class="again">{"".join(notes)}</ul>\n' if notes else ""
    return ('<section id="growth"><h2>How the cost grows</h2>\n'
            '<p>Each routine timed over a range of sizes; each candidate class fitted by least '
            'squares and the best kept.</p>\n<div class="scroll"><table><thead><tr>'
            '<th class="text">routine</th><th class="text">input</th><th>sizes</th>'
            '<th class="text">expected</th><th class="text">fitted</th><th>fit</th>'
            f'<th>error</th><th class="text"></th></tr></thead><tbody>{"".join(rows)}</tbody>'
            f'</table></div>\n{listed}{plot}</section>')


def optimised_section(optimised, svg, hint):
    if not optimised:
        return not_run_yet("optimised", "What the optimiser does", hint,
                           "builds the same computations as a release build would (-O2) and "
                           "counts and times them beside the programs' own build")
    rows = []
    for c in optimised["computations"]:
        rows.append(f'<tr><td class="text"><code>{e(c["program"])}</code></td>'
                    f'<td class="text"><code>{e(c["call"])}</code></td>'
                    f'<td>{count(c["calls_O0"])}</td><td>{count(c["calls_O2"])}</td>'
                    f'<td class="text">{e(c["change"])}</td>'
                    f'<td>{e(duration(c["seconds_O0"]))}</td><td>{e(duration(c["seconds_O2"]))}</td>'
                    f'<td class="text{" differs" if c.get("folded") else ""}">{e(c["speed"])}'
                    f'{" (folded)" if c.get("folded") else ""}</td>'
                    f'<td class="text{" differs" if c.get("confirmed") is False else ""}">'
                    f'{e(levels_check(c))}</td></tr>')
    programs = "".join(
        f'<li><code>{e(name)}</code>'
        + ("" if p["stdout_same"] else ' <span class="differs">writes other bytes</span>')
        + ": "
        + e("; ".join(routine_change(r) for r in p["routines"])) + "</li>"
        for name, p in optimised["programs"].items())
    classes = "".join(f"<li>{e(s['program'])}: {e(class_change(s))}</li>"
                      for s in optimised["sweeps"])
    plot = picture(svg, "optimised", "optimised", "Each computation's time at -O0 and at -O2.")
    # Each time's measurements where two at speed do not confirm it, then
    # why units were measured again.
    details = [f"<li><code>{e(c['call'])}</code>: {e(said)}</li>"
               for c in optimised["computations"]
               if (said := "; ".join(w for w in (levels_confirmation(c),
                                                  phrases.level_groups_words(c)) if w))]
    lines = measured_again(optimised)
    again = (('<p>Measured again:</p><ul class="again">' + "".join(
        f"<li>{e(line)}</li>" for line in lines) + "</ul>\n") if lines else
        '<p class="muted">Every time was confirmed by a second measurement on another '
        'core.</p>\n')
    if details:
        again = f'<ul class="again">{"".join(details)}</ul>\n' + again
    return ('<section id="optimised"><h2>What the optimiser does</h2>\n'
            '<p>The same sources built as a release build would (-O2: inlining and sibling calls '
            'allowed) beside the programs\' own build (-O0, every call kept). Each computation '
            'is made once and its routine\'s entries counted at both levels (recursive ones '
            'included), and timed at both levels in turns on one core, each time confirmed by '
            'a second measurement on another core as the main job\'s are.</p>\n'
            '<div class="scroll"><table><thead><tr><th class="text">program</th>'
            '<th class="text">computation</th><th>calls at -O0</th><th>at -O2</th>'
            '<th class="text">what the calls show</th><th>time at -O0</th><th>at -O2</th>'
            f'<th class="text">speed</th><th class="text">check</th></tr></thead>'
            f'<tbody>{"".join(rows)}</tbody></table></div>\n{again}{plot}\n'
            '<h3>The -O2 programs themselves</h3>\n<p>Calls at -O0 → at -O2 '
            f'in a run of each program, with its constant arguments:</p><ul>{programs}</ul>\n'
            + ('<h3>The classes at -O0 and -O2 of the sweeps that count their calls</h3>'
               f'<ul>{classes}</ul>' if classes else "")
            + '</section>')


def heat_scale():
    cells = "".join(f'<span style="background:{heat.colour(i / 9)}"></span>' for i in range(10))
    return (f'<p class="muted">Shading of routines, from none of the program\'s cost to all of '
            f'it:</p><div class="scale" role="img" aria-label="heat scale">{cells}</div>')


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
    instructions job's summary; where there are any. states: {kind:
    page's state of the job} (state_note)."""
    states = states or {}
    programs = summary["programs"] if summary else {}
    named = list(programs) or list((instructions or {}).get("routines", {}))
    nav = " ".join(f'<a href="#program-{e(name)}">{e(name)}</a>' for name in programs)
    body = [
        "<header>",
        "<h1>What each formulation costs</h1>",
        '<p class="muted">Programs run once profiled with gprof and once uncounted; every '
        "compared computation timed without profiling and counted instruction by "
        "instruction.</p>",
        f'<nav><a href="#lesson">comparisons</a> <a href="#change">what the change did</a> '
        f'{nav} <a href="#computations">measured times'
        '</a> <a href="#growth">growth</a> <a href="#optimised">optimised</a> '
        '<a href="#instructions">instructions</a> <a href="#measured">how this was measured</a>'
        '</nav>',
        state_note(states.get("profile")) if summary else "",
        "</header>",
        lesson_section(lesson_rows),
        with_state(html_change.section(change, picture(change_svg, "change", "change",
                                                       "Each computation before and after.")
                                       if change_svg else None, change_hint),
                   states.get("change")),
    ]
    if summary:
        counted = {(c["program"], c["call"], c["against_call"]): c
                   for c in (instructions or {}).get("comparisons", [])}
        faults = ((states.get("profile") or {}).get("failed") or {}).get("faults") or {}
        body += [with_fault(program_section(name, program, summary["comparisons"],
                                            graphs.get(name), dot_missing, counted,
                                            (instruction_shares or {}).get(name),
                                            (viewer_commands or {}).get(name)),
                            faults.get(name))
                 for name, program in programs.items()]
        body.append(computations_section(summary))
    else:
        body.append(with_state(not_run_yet(
            "programs", "The programs' profiles", profile_hint,
            "runs " + (", ".join(named) if named else "the programs")
            + " profiled and uncounted and times their computations"), states.get("profile")))
    body.append(with_state(growth_section(growth, growth_svg, growth_hint),
                           states.get("growth")))
    body.append(with_state(optimised_section(optimised, optimised_svg, optimised_hint),
                           states.get("optimised")))
    body.append(with_state(html_instructions.section(instructions, instructions_hint),
                           states.get("instructions")).replace(
        "</section>", viewers_list(instruction_viewers) + "</section>", 1)
        if instruction_viewers else with_state(html_instructions.section(
            instructions, instructions_hint), states.get("instructions")))
    body.append(measured_section(summary))
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            "<title>What each formulation costs</title>\n"
            f"<style>{STYLE}</style>\n</head>\n<body>\n<main>\n"
            + "\n".join(body) + "\n</main>\n</body>\n</html>\n")
