"""The page's section of the instructions job: each computation's
instructions beside its time, the comparisons by both, each program's
routines and its source line by line, shaded by the instructions each line
executed, and the sweeps' exact fits and predictions."""


from . import heat, phrases
from .markup import e
from .numbers import (count, duration, growth_class, instructions_count, long_duration,
                      per_instruction, percent, predicted_count, ratio)
from .phrases import (count_model, instructions_against_time, o2_words, size_in_bytes,
                      stack_sweeps, unconfirmed_times, verdict)


def _ns(value):
    return f"{value:.3g} ns" if value else "–"


def computations_table(summary):
    rows = []
    for c in summary["computations"]:
        words = o2_words(c)
        said = (f'<tr class="said"><td></td><td colspan="6" class="text muted">{e(words)}'
                '</td></tr>' if words else "")
        rows.append(
            f'<tr><td class="text"><code>{e(c["program"])}</code></td>'
            f'<td class="text"><code>{e(c["call"])}</code></td><td>{count(c["calls"])}</td>'
            f'<td>{instructions_count(c["instructions"])}</td>'
            f'<td>{_ns(c.get("ns_per_instruction"))}</td>'
            f'<td>{instructions_count(c["instructions_O2"])}</td>'
            f'<td>{_ns(c.get("ns_per_instruction_O2"))}</td></tr>{said}')
    return ('<div class="scroll"><table class="instructions"><thead><tr>'
            '<th class="text">program</th><th class="text">computation</th><th>calls</th>'
            '<th>instructions</th><th>time each</th><th>at -O2</th><th>time each</th>'
            f'</tr></thead><tbody>{"".join(rows)}</tbody></table></div>'
            '<p class="muted">Time each: the main job\'s time of the computation (the optimised '
            'job\'s at -O2) over its instructions. Below a computation, what -O2 does to '
            'both.</p>')


def comparison_item(c):
    text = (f"<code>{e(c['call'])}</code> against <code>{e(c['against_call'])}</code>: "
            f"<strong>{e(ratio(c['instruction_ratio']))} times the instructions</strong>")
    if c.get("time_ratio"):
        text += (f"; time: {e(verdict(c['time_ratio'], c.get('time_ratio_low'), c.get('time_ratio_high')))}"
                 f"{e(unconfirmed_times(c))}"
                 "; so " + e(instructions_against_time(c["instruction_ratio"], c["time_ratio"],
                                                      c.get("time_ratio_low"),
                                                      c.get("time_ratio_high"),
                                                      subject=c["routine"])) + ".")
    else:
        text += " (no time yet: the main job measures it)."
    return f"<li>{text}{side_by_side_view(c)}</li>"


def side_cells(side):
    """One side of a row: each line it holds with its own text, executions
    and instructions, one under the other where it folds several."""
    if not side:
        return '<td class="text"></td><td></td><td></td>'
    each = side.get("each") or [{"line": side["line"], "source": side["source"],
                                 "executions": side.get("executions"),
                                 "instructions": side["instructions"]}]
    texts = "<br>".join(f'<code>{x["line"]}: {e(x["source"])}</code>' for x in each)
    runs = "<br>".join(e(count(x["executions"])) if x["executions"] is not None else "–"
                       for x in each)
    spent = "<br>".join(e(count(x["instructions"])) for x in each)
    return f'<td class="text">{texts}</td><td>{runs}</td><td>{spent}</td>'



def side_by_side_view(c):
    """The two routines' lines side by side, the same statement on one row,
    with the words on which rows make the difference."""
    if not c.get("lines"):
        return ""
    named = {k for k in (c.get("difference_rows") or {}).values() if isinstance(k, int)}
    marked = ' class="named"'
    rows = "".join(
        f'<tr{marked if k in named else ""}>{side_cells(r["left"])}'
        f'{side_cells(r["right"])}</tr>' for k, r in enumerate(c["lines"]))
    totals = [sum(r[s]["instructions"] for r in c["lines"] if r[s]) for s in ("left", "right")]
    words = f'<p>{e(c["difference"])}.</p>' if c.get("difference") else ""
    # The totals are of these lines alone: what the computations executed
    # in the routines they call is said, not left out silently.
    left_out = phrases.lines_total_words(c, totals)
    if left_out:
        words += f'<p class="muted">{e(left_out)}.</p>'
    return (f'<details class="side-by-side"><summary>{e(c["routine"])} and {e(c["against"])} '
            f"line by line</summary>{words}"
            '<div class="scroll"><table><thead><tr>'
            f'<th class="text">{e(c["routine"])}</th><th>runs</th><th>instructions</th>'
            f'<th class="text">{e(c["against"])}</th><th>runs</th><th>instructions</th>'
            f'</tr></thead><tbody>{rows}</tbody><tfoot><tr><td class="text">these lines</td>'
            '<td></td>'
            f'<td>{e(count(totals[0]))}</td><td class="text">these lines</td><td></td>'
            f"<td>{e(count(totals[1]))}</td></tr></tfoot></table></div></details>")


def routines_table(name, summary):
    rows = []
    for r in summary["routines"][name]:
        if not r["seen"]:
            rows.append(f'<tr><td class="text"><code>{e(r["name"])}</code></td>'
                        f'<td colspan="4" class="text">never ran: no count</td></tr>')
            continue
        rows.append(f'<tr><td class="text"><code>{e(r["name"])}</code></td>'
                    f'<td>{count(r["calls"])}</td><td>{count(r["gprof_calls"])}</td>'
                    f'<td>{instructions_count(r["self_instructions"])}</td>'
                    f'<td>{instructions_count(r["inclusive_instructions"])}</td></tr>')
    return ('<div class="scroll"><table><thead><tr><th class="text">routine</th>'
            '<th>calls (callgrind)</th><th>calls (gprof)</th><th>own instructions</th>'
            f'<th>inclusive</th></tr></thead><tbody>{"".join(rows)}</tbody></table></div>')


def counting_text(name, summary):
    counting = summary.get("counting", {}).get(name)
    if not counting or counting["per_call"] is None:
        return ""
    text = (f"Counting its calls: {instructions_count(counting['counting_instructions'])} "
            f"instructions for {count(counting['counted_calls'])} counted calls, "
            f"<strong>{counting['per_call']:,.1f} instructions each</strong> (the profiled run's "
            "less its twin's)")
    if counting.get("seconds_per_call"):
        text += f", {e(duration(counting['seconds_per_call']))} each by the main job's clock"
    return f"<p>{text}.</p>"


def source_view(name, summary):
    """The program's source, line by line, each line with how often it ran
    and the instructions it executed, shaded by its share of them."""
    by_line = {}
    for row in summary["lines"].get(name, []):
        entry = by_line.setdefault(row["line"], {"source": row["source"], "executions":
                                                 row["executions"], "instructions": 0,
                                                 "routines": []})
        if row["instructions"]:
            entry["instructions"] += row["instructions"]
        if row["routine"]:
            entry["routines"].append(row["routine"])
    total = sum(entry["instructions"] for entry in by_line.values())
    rows = []
    for number in sorted(by_line):
        entry = by_line[number]
        share = entry["instructions"] / total if total else 0.0
        style = (f' style="background:{heat.colour(share)};color:{heat.text_colour(share)}"'
                 if entry["instructions"] else "")
        ran = count(entry["executions"]) if entry["executions"] is not None else ""
        spent = instructions_count(entry["instructions"]) if entry["instructions"] else ""
        title = f' title="{e(", ".join(entry["routines"]))}"' if entry["routines"] else ""
        rows.append(f'<tr{style}{title}><td>{number}</td><td>{ran}</td><td>{spent}</td>'
                    f'<td class="code"><code>{e(entry["source"])}</code></td></tr>')
    ran_from = ("how often it ran (gcov's line counts of the coverage build)"
                if summary.get("line_counts_from") == "gcov" else
                "how often it ran: not counted without a coverage build (g++ and gcov)")
    unattributed = "".join(
        f"<li><code>{e(item['routine'])}</code>: {instructions_count(item['instructions'])} "
        f"instructions on no line of the source ({e(item['why'])})</li>"
        for item in summary.get("unattributed", {}).get(name, []))
    return (f'<details class="source" data-program="{e(name)}"><summary>The source, line by '
            f'line ({len(by_line)} lines): {e(ran_from)} and the instructions it executed '
            '(callgrind), each line shaded by its share of them</summary><div class="scroll"><table class="source"><thead><tr>'
            '<th>line</th><th>ran</th><th>instructions</th><th class="text">source</th></tr>'
            f'</thead><tbody>{"".join(rows)}</tbody></table></div>'
            + (f"<ul>{unattributed}</ul>" if unattributed else "") + "</details>")


def sweeps_table(summary):
    rows = []
    for s in summary["sweeps"]:
        sizes = [p["n"] for p in s["points"]]
        head = (f'<td class="text"><code>{e(s["routine"])}</code></td><td class="text">'
                f'{e(s["input"])}</td><td>{count(sizes[0])} to {count(sizes[-1])} '
                f'({len(sizes)})</td><td class="text">{e(growth_class(s["expected"]))}</td>')
        if not s["class"]:
            rows.append(f'<tr>{head}<td colspan="2" class="text">{e(s.get("why", ""))}</td></tr>')
            continue
        fitted = s["fit"]
        said_verdict = phrases.count_verdict(s)
        agrees = (e(said_verdict) if said_verdict.startswith("agrees") else
                  f'<span class="differs">{e(said_verdict)}</span>')
        p = s["prediction"]
        if p:
            said = (f"Checked beyond the fit: n = {count(p['n'])} predicted "
                    f"{e(predicted_count(p['instructions']))}, counted "
                    f"{instructions_count(p['checked_instructions'])} "
                    f"({100 * p['error']:+.2f} %).")
        else:
            said = e(s.get("prediction_why", "")) + "."
        named = s.get("named")
        if named and phrases.beyond_stack_text(named):
            said += f" <strong>{e(phrases.beyond_stack_text(named))}</strong>."
        elif named:
            said += (f" <strong>n = {count(named['n'])}: "
                     f"{e(predicted_count(named['instructions']))} instructions")
            if named["seconds"] is not None:
                said += (f", about {e(long_duration(named['seconds']))}</strong> at "
                         f"{e(per_instruction(named['ns_per_instruction'] * 1e-9))} each "
                         f"({e(named['time_from'])}).")
            else:
                said += "</strong> (no time yet: the growth job measures it)."
        rows.append(f'<tr>{head}<td class="text">{e(growth_class(s["class"]))} {agrees}</td>'
                    f'<td>{e(count_model(fitted, s["class"]))}<br><span class="muted">error '
                    f'{e(percent(fitted["rms"]))}</span></td></tr>'
                    f'<tr class="said"><td></td><td colspan="5" class="text">{said}</td></tr>')
    return ('<div class="scroll"><table class="sweeps"><thead><tr><th class="text">routine</th>'
            '<th class="text">input</th><th>sizes counted</th><th class="text">expected</th>'
            '<th class="text">fitted</th><th>fit</th></tr></thead>'
            f'<tbody>{"".join(rows)}</tbody></table></div>')


def section(summary, hint):
    if not summary:
        return (f'<section id="instructions"><h2>What each formulation executes</h2>\n'
                f'<p class="muted">No results yet: <code>{e(hint)}</code> counts every '
                'instruction each computation, routine and source line executes, with '
                'valgrind, and this page shows them once it has run.</p></section>')
    problems = summary.get("differences", []) + summary.get("failures", [])
    parts = [
        '<section id="instructions"><h2>What each formulation executes</h2>',
        '<p>Instructions counted by valgrind on the uncounted builds (no <code>-pg</code>: the '
        "profiler's counting is no part of a formulation's cost): the same on every run and on "
        'any core, whatever else the machine does. Each computation is made once by the '
        'driver, as its program makes it, less a run that only builds its input; its time '
        'per instruction is the main job\'s time over the count.</p>',
        "".join(f'<p class="differs">Error: {e(p)}</p>' for p in problems),
        "<h3>Computations</h3>", computations_table(summary),
    ]
    if summary["comparisons"]:
        parts += ["<h3>Comparisons, by instructions and by time</h3>",
                  '<ul class="comparisons">'
                  + "".join(comparison_item(c) for c in summary["comparisons"]) + "</ul>"]
    for name in summary["routines"]:
        parts += [f'<h3 id="instructions-{e(name)}"><code>{e(name)}</code>: routines and '
                  'source</h3>', routines_table(name, summary), counting_text(name, summary),
                  source_view(name, summary)]
    if summary["sweeps"]:
        parts += ["<h3>How the instructions grow, and what a larger n would cost</h3>",
                  "<p>Each routine counted at every size of its sweep that is affordable to "
                  "count; each class fitted to the counts as c × g(n) + d (a cost per step and "
                  "a fixed cost per call) by least squares on the relative residuals, the best "
                  "kept. With exact counts the error measures the model alone. The largest "
                  "size counted is predicted from the others and checked; the size the "
                  "declaration names is predicted, and timed at the routine's measured time "
                  "per instruction.</p>", sweeps_table(summary)]
    memory = memory_section(summary)
    if memory:
        parts.append(memory)
    parts.append("</section>")
    return "\n".join(parts)


def memory_section(summary):
    """What it costs in memory: each computation's depth and stack at -O0
    and -O2, each sweep's stack growth, and where it runs out."""
    rows = [c for c in summary["computations"] if c.get("depth") is not None
            or c.get("stack_bytes") is not None]
    if not rows:
        return ""
    body = "".join(
        f'<tr><td class="text"><code>{e(c["call"])}</code></td><td>{e(count(c.get("depth")))}'
        f'</td><td>{e(size_in_bytes(c.get("stack_bytes")))}</td>'
        f'<td>{e(size_in_bytes(c.get("stack_bytes_O2")))}</td>'
        f'<td>{e(instructions_count(c.get("instructions")))}</td></tr>' for c in rows)
    items = [f"<li>{e(text[0].upper() + text[1:])}.</li>" for text in stack_sweeps(summary)]
    return ('<h3 id="memory">What it costs in memory</h3>\n'
            "<p>The time grows with the calls, the stack with the depth. Each computation's "
            "stack is measured: the driver paints the stack, makes the call and finds the "
            "lowest word it wrote, at -O0 and at -O2; its depth is the most of the program's "
            "routines active at once. Where a sweep's stack grows, the size at which it would "
            "reach the process's stack limit is predicted from its fit and, where that size "
            "is affordable, run at 0.9 and 1.1 times it.</p>"
            '<div class="scroll"><table><thead><tr><th class="text">computation</th>'
            "<th>depth</th><th>stack</th><th>stack at -O2</th><th>instructions</th></tr></thead>"
            f"<tbody>{body}</tbody></table></div>"
            + (f'<ul class="memory">{"".join(items)}</ul>' if items else ""))
