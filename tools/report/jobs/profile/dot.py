"""The call graph of one program in Graphviz's DOT language, and its
drawing. Each routine is a box shaded by its share of the program's real
cost on the heat scale and labelled with its calls, its time per call and
that share; each edge is labelled with the calls it carries, a recursion
being an edge from the routine to itself."""

import math

from report.page import heat
from report.page.numbers import count, duration, share_percent


def _string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def node_label(routine):
    per_call = duration(routine.cost_per_call_seconds) \
        if routine.cost_per_call_seconds else "-"
    share = ("below resolution" if routine.cost_below_resolution else
             "in the time of\\n" + "\\n".join(routine.cost_inside)
             if routine.cost_inside else
             f"{share_percent(routine.cost_share or 0.0)} of the cost")
    text = (f"{routine.name}\\ncalls: {count(routine.calls)}\\nper call: {per_call}"
            f"\\n{share}")
    # (A call's own quotes, "1&2<3", are a string's in DOT.)
    return text.replace('"', '\\"')


def render(program_name, program):
    # Boxes close around their labels and close to each other: a program
    # whose main calls a dozen routines still fits a laptop's page at the
    # smallest size the page draws it (its points as pixels).
    lines = [f"digraph {_string(program_name)} {{",
             '  graph [fontname="Helvetica", bgcolor="transparent", nodesep=0.25, ranksep=0.5];',
             '  node [shape=box, style="filled,rounded", fontname="Helvetica", fontsize=11, '
             'margin="0.08,0.04", color="#4d4d4d", penwidth=1.1];',
             '  edge [fontname="Helvetica", fontsize=10, color="#4d4d4d", '
             'fontcolor="#1a1a1a"];']
    for r in program.routines:
        # No share known: grey, as on the page.
        below = r.cost_below_resolution or r.cost_inside
        share = r.cost_share or 0.0
        fill = heat.UNKNOWN if below else heat.colour(share)
        text = "#000000" if below else heat.text_colour(share)
        lines.append(f"  {_string(r.name)} [label=\"{node_label(r)}\", "
                     f"fillcolor=\"{fill}\", fontcolor=\"{text}\"];")
    for r in program.routines:
        for caller, calls in r.callers.items():
            width = 1 + math.log10(max(calls, 1)) / 3
            lines.append(f"  {_string(caller)} -> {_string(r.name)} "
                         f"[label=\"{count(calls)}\", penwidth={width:.2f}];")
    lines.append("}")
    return "\n".join(lines) + "\n"
