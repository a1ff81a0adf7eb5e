"""Graphviz's dot, which draws a call graph's DOT text as SVG."""

from report.core import processes


def draw(dot_program, dot_path, svg_path):
    processes.run([dot_program, "-Tsvg", "-o", str(svg_path), str(dot_path)], check=True,
                  what="Graphviz (dot)")
