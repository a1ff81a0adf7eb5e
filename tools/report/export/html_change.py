"""The page's section "What the change did": the baseline, what became of
each program, the sentences that say what the change did, each computation
before and after, each changed routine's lines side by side with their
counts, and the picture of the times and instructions."""

from . import phrases
from .html_instructions import side_cells
from .markup import e
from .numbers import count, duration, growth_class, instructions_count


def lines_view(routine, view):
    named = {k for k in (view.get("difference_rows") or {}).values() if isinstance(k, int)}
    marked = ' class="named"'
    rows = "".join(f'<tr{marked if k in named else ""}>{side_cells(r["left"])}'
                   f'{side_cells(r["right"])}</tr>' for k, r in enumerate(view["lines"]))
    words = f'<p>{e(view["difference"])}.</p>' if view.get("difference") else ""
    return (f'<details class="side-by-side" open><summary><code>{e(routine)}</code> before and '
            f'after, line by line</summary>{words}<div class="scroll"><table><thead><tr>'
            '<th class="text">before</th><th>runs</th><th>instructions</th>'
            '<th class="text">after</th><th>runs</th><th>instructions</th></tr></thead>'
            f'<tbody>{rows}</tbody></table></div></details>')


def computations_table(summary):
    rows = []
    for c in summary["computations"]:
        if c["state"] != "same":
            rows.append(f'<tr><td class="text"><code>{e(c["program"])}</code></td>'
                        f'<td class="text"><code>{e(c["call"])}</code></td>'
                        f'<td colspan="5" class="text">{e(c["state"])} by the change</td></tr>')
            continue
        ratio = (phrases.verdict(c["time_ratio"], c.get("time_ratio_low"),
                                 c.get("time_ratio_high")) if c.get("time_ratio") else "–")
        check = ("UNCONFIRMED" if c.get("confirmed") is False else
                 "confirmed" if c.get("confirmed") else "–")
        rows.append(f'<tr><td class="text"><code>{e(c["program"])}</code></td>'
                    f'<td class="text"><code>{e(c["call"])}</code></td>'
                    f'<td>{count(c["calls_before"])} → {count(c["calls_after"])}</td>'
                    f'<td>{instructions_count(c["instructions_before"])} → '
                    f'{instructions_count(c["instructions_after"])}</td>'
                    f'<td>{e(duration(c["seconds_before"]) if c.get("seconds_before") else "–")} → '
                    f'{e(duration(c["seconds_after"]) if c.get("seconds_after") else "–")}</td>'
                    f'<td class="text">{e(ratio)}</td><td class="text">{e(check)}</td></tr>')
        if phrases.same_work_note(c):
            rows.append(f'<tr class="said"><td></td><td colspan="6" class="text">'
                        f'{e(phrases.same_work_note(c))}.</td></tr>')
    return ('<div class="scroll"><table><thead><tr><th class="text">program</th>'
            '<th class="text">computation</th><th>calls</th><th>instructions (-O0)</th>'
            '<th>time</th><th class="text">after the change</th><th class="text">check</th>'
            f'</tr></thead><tbody>{"".join(rows)}</tbody></table></div>')


def section(change, svg_html, hint):
    """The section; where the job has not run, what runs it."""
    heading = '<section id="change"><h2>What the change did</h2>\n'
    if not change:
        return (heading + f'<p class="muted">No results yet: <code>{e(hint)}</code> compares '
                "the working tree's programs with the last commit (or the revision or folder "
                "that COSTS_BASELINE names): every count and time before and after, and the "
                "changed routines line by line.</p></section>")
    b = change["baseline"]
    against = (f"the folder <code>{e(b['folder'])}</code>" if b["kind"] == "folder" else
               f"<code>{e(b['name'])}</code> ({e((b.get('commit') or '')[:7])})")
    states = ", ".join(f"<code>{e(name)}</code> {e(p['state'])}"
                       for name, p in change["programs"].items())
    parts = [heading, f"<p>The working tree against {against}: {states}.</p>"]
    if change.get("nothing"):
        parts.append(f"<p>{e(change['nothing'][0].upper() + change['nothing'][1:])}.</p>")
        return "".join(parts) + "</section>"
    if change["headlines"]:
        parts.append('<ul class="headlines">' + "".join(f"<li>{e(h)}</li>"
                                                     for h in change["headlines"]) + "</ul>")
    parts.append(computations_table(change))
    classes = [s for s in change["sweeps"] if s["state"] == "same"]
    if classes:
        parts.append("<p>The sweeps' classes of counts: " + "; ".join(
            f"<code>{e(s['routine'])}</code> ({e(s['input'])}) "
            + (f"<strong>{e(growth_class(s['class_before']))} → "
               f"{e(growth_class(s['class_after']))}</strong>" if s["class_changed"] else
               f"{e(growth_class(s['class_after']))}, as before") for s in classes) + ".</p>")
    for name, program in change["programs"].items():
        if program["state"] != "changed":
            continue
        changed = ", ".join(f"<code>{e(r)}</code>" for r in program.get("changed_routines", []))
        parts.append(f"<h3><code>{e(name)}</code></h3><p>Routines whose source changed: "
                     f"{changed or 'none'}"
                     + "".join(f"; {word} " + ", ".join(f"<code>{e(r)}</code>"
                                                        for r in program[key])
                               for key, word in (("added_routines", "added"),
                                                 ("removed_routines", "removed"))
                               if program.get(key)) + ".</p>")
        for routine, view in (program.get("lines") or {}).items():
            parts.append(lines_view(routine, view))
    if svg_html:
        parts.append(svg_html)
    again = phrases.measured_again(change)
    if again:
        parts.append('<p>Measured again:</p><ul class="again">'
                     + "".join(f"<li>{e(line)}</li>" for line in again) + "</ul>")
    return "\n".join(parts) + "</section>"
