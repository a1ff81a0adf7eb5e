"""The call graph of one program in Graphviz's DOT language, and its
drawing."""

import subprocess


def _string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def render(program_name, program):
    """One node per routine (name, calls, self time) and one edge per caller
    and callee, labelled with the calls; self-calls make a self-loop."""
    lines = [f"digraph {_string(program_name)} {{",
             "  node [shape=box, fontname=\"Helvetica\"];"]
    for r in program["routines"]:
        label = f"{r['name']}\\ncalls: {r['calls']}\\nself: {r['self_seconds']:.2f} s"
        lines.append(f"  {_string(r['name'])} [label=\"{label}\"];")
    for r in program["routines"]:
        for caller, calls in r["callers"].items():
            lines.append(f"  {_string(caller)} -> {_string(r['name'])} [label=\"{calls}\"];")
    lines.append("}")
    return "\n".join(lines) + "\n"


def draw(dot_program, dot_path, svg_path):
    subprocess.run([dot_program, "-Tsvg", "-o", str(svg_path), str(dot_path)], check=True)
