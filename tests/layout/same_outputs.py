"""Shows that a change of the report's code changed none of its outputs:
renders every output of every job (each terminal output, the page, the
call graphs' DOT, the callgrind and Google Benchmark files, the pictures'
SVG text) from one set of saved results, with the code of two checkouts,
and compares them; and reads every summary through the later checkout's
records and writes it back, which must give the same JSON.

usage: same_outputs.py --results DIR --before CHECKOUT --after CHECKOUT [--keep DIR]

DIR holds a job's results per folder (profile/, growth/, optimised/,
instructions/, change/), as the jobs left them. Each checkout renders with
its own layout of tools/report (the stage folders, or the folders by job),
in a Python of its own (Debian's, which has Jinja2 and matplotlib). Prints
each output that differs, with its first differing line, and exits 1 if
any does.
"""

import argparse
import difflib
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PYTHON = "/usr/bin/python3" if Path("/usr/bin/python3").exists() else sys.executable
KINDS = ("profile", "growth", "optimised", "instructions", "change")

# Each layout's renderer: reads RESULTS (a copy of the saved results) and
# writes OUT/<name> for every output. Run inside the checkout's tools/.
STAGES = r'''
import json, sys
from pathlib import Path
results, out = Path(sys.argv[1]), Path(sys.argv[2])
from report import page
from report.export import (terminal, growth_terminal, optimised_terminal, instructions_terminal,
                           change_terminal, lesson_terminal, html, dot, callgrind, gbench_json,
                           plot, optimised_plot, change_plot)
load = lambda kind: json.loads((results / kind / "summary.json").read_text())
folders = {kind: results / kind for kind in ("profile", "growth", "optimised", "instructions",
                                             "change")}
profile = load("profile")
(out / "profile.txt").write_text(terminal.render(profile, "Files: here"))
(out / "growth.txt").write_text(growth_terminal.render(load("growth")))
(out / "optimised.txt").write_text(optimised_terminal.render(load("optimised")))
(out / "instructions.txt").write_text(instructions_terminal.render(load("instructions")))
(out / "change.txt").write_text(change_terminal.render(load("change")))
(out / "lesson.txt").write_text(lesson_terminal.render(page.lesson_rows(folders)))
shown, problems = page.gather(folders)
(out / "page.html").write_text(html.render(**shown))
documents = json.loads((results / "profile" / "benchmarks.json").read_text())
for name, program in profile["programs"].items():
    (out / f"{name}.dot").write_text(dot.render(name, program))
    (out / f"{name}.callgrind").write_text(callgrind.render(name, program, "BINARY"))
    (out / f"{name}.benchmark.json").write_text(gbench_json.render(name, profile, documents))
plot.draw(load("growth"), out)
optimised_plot.draw(load("optimised"), out)
change_plot.draw(load("change"), out)
'''

# The layout by job: each job's folder.
JOBS = r'''
import json, sys
from pathlib import Path
results, out = Path(sys.argv[1]), Path(sys.argv[2])
from report.page import page
from report.jobs.profile import terminal as profile_terminal, dot, callgrind_file, benchmark_file
from report.jobs.growth import terminal as growth_terminal, plot as growth_plot
from report.jobs.optimised import terminal as optimised_terminal, plot as optimised_plot
from report.jobs.instructions import terminal as instructions_terminal
from report.jobs.change import terminal as change_terminal, plot as change_plot
from report.jobs.lesson import terminal as lesson_terminal
load = lambda kind: json.loads((results / kind / "summary.json").read_text())
folders = {kind: results / kind for kind in ("profile", "growth", "optimised", "instructions",
                                             "change")}
profile = load("profile")
(out / "profile.txt").write_text(profile_terminal.render(profile, "Files: here"))
(out / "growth.txt").write_text(growth_terminal.render(load("growth")))
(out / "optimised.txt").write_text(optimised_terminal.render(load("optimised")))
(out / "instructions.txt").write_text(instructions_terminal.render(load("instructions")))
(out / "change.txt").write_text(change_terminal.render(load("change")))
(out / "lesson.txt").write_text(lesson_terminal.render(page.lesson_rows(folders)))
shown, problems = page.gather(folders)
(out / "page.html").write_text(page.render(**shown))
documents = json.loads((results / "profile" / "benchmarks.json").read_text())
for name, program in profile["programs"].items():
    (out / f"{name}.dot").write_text(dot.render(name, program))
    (out / f"{name}.callgrind").write_text(callgrind_file.render(name, program, "BINARY"))
    (out / f"{name}.benchmark.json").write_text(benchmark_file.render(name, profile, documents))
growth_plot.draw(load("growth"), out)
optimised_plot.draw(load("optimised"), out)
change_plot.draw(load("change"), out)
'''

# The layout by job, its figures typed records: each saved summary is
# first read into its job's records and written back in their format (the
# words that summaries held before are made from the figures now, and
# left out of what is read).
RECORDS = r'''
import json, sys
from pathlib import Path
results, out = Path(sys.argv[1]), Path(sys.argv[2])
from report import jobs
from report.jobs import publish
from report.jobs.profile import terminal as profile_terminal, dot, callgrind_file, benchmark_file
from report.jobs.growth import terminal as growth_terminal, plot as growth_plot
from report.jobs.optimised import terminal as optimised_terminal, plot as optimised_plot
from report.jobs.instructions import terminal as instructions_terminal
from report.jobs.change import terminal as change_terminal, plot as change_plot
from report.jobs.lesson import terminal as lesson_terminal


def upgraded(kind, data):
    """A summary written before the records, less the words it held."""
    for c in data.get("computations", []):
        if kind == "optimised":
            c.pop("change", None)
            c.pop("speed", None)
    for p in (data.get("programs") or {}).values():
        for r in p.get("routines") or []:
            if kind == "optimised":
                r.pop("note", None)
        for v in (p.get("lines") or {}).values():
            v.pop("difference", None)
    for c in data.get("comparisons", []):
        if kind == "instructions":
            c.pop("difference", None)
    data.pop("headlines", None)
    if "nothing" in data:
        data["nothing"] = bool(data["nothing"])
    data.pop("format", None)
    summary = jobs.figures(kind)
    return summary.from_json(filled(summary, data)).stamped()


def filled(cls, data):
    """data with every key the records have and it lacks, null: a figure
    added since the summary was written (its words were made without it)."""
    import dataclasses
    import typing
    from report.core.records import json_key, Record
    if not (isinstance(cls, type) and issubclass(cls, Record)) or not isinstance(data, dict):
        return data
    hints = typing.get_type_hints(cls)
    for f in dataclasses.fields(cls):
        key = json_key(f)
        if key not in data:
            if not f.metadata.get("optional"):
                data[key] = (None if f.default_factory is dataclasses.MISSING
                             else f.default_factory())
            continue
        data[key] = inner(hints[f.name], data[key])
    return data


def inner(hint, value):
    import types
    import typing
    origin, arguments = typing.get_origin(hint), typing.get_args(hint)
    if origin in (typing.Union, types.UnionType):
        kept = [a for a in arguments if a is not type(None)]
        return inner(kept[0], value) if len(kept) == 1 else value
    if origin is list and isinstance(value, list) and arguments:
        return [inner(arguments[0], v) for v in value]
    if origin is dict and isinstance(value, dict) and arguments:
        return {k: inner(arguments[1], v) for k, v in value.items()}
    return filled(hint, value)


folders = {kind: results / kind for kind in jobs.JOBS}
for kind in jobs.JOBS:
    path = results / kind / "summary.json"
    path.write_text(json.dumps(upgraded(kind, json.loads(path.read_text())).to_json()))
load = lambda kind: jobs.read_summary(results / kind, kind)
profile = load("profile")
(out / "profile.txt").write_text(profile_terminal.render(profile, "Files: here"))
(out / "growth.txt").write_text(growth_terminal.render(load("growth")))
(out / "optimised.txt").write_text(optimised_terminal.render(load("optimised")))
(out / "instructions.txt").write_text(instructions_terminal.render(load("instructions")))
(out / "change.txt").write_text(change_terminal.render(load("change")))
(out / "lesson.txt").write_text(lesson_terminal.render(*publish.lesson_rows(folders)))
shown, problems = publish.gather(folders)
(out / "page.html").write_text(publish.render(shown))
documents = json.loads((results / "profile" / "benchmarks.json").read_text())
for name, program in profile.programs.items():
    (out / f"{name}.dot").write_text(dot.render(name, program))
    (out / f"{name}.callgrind").write_text(callgrind_file.render(name, program, "BINARY"))
    (out / f"{name}.benchmark.json").write_text(benchmark_file.render(name, profile, documents))
growth_plot.draw(load("growth"), out)
optimised_plot.draw(load("optimised"), out)
change_plot.draw(load("change"), out)
'''


def render(checkout, results, out):
    tools = Path(checkout) / "tools"
    script = (STAGES if (tools / "report" / "export").is_dir() else
              RECORDS if (tools / "report" / "core" / "records.py").is_file() else JOBS)
    if script is None:
        raise SystemExit(f"{checkout}: no renderer for its layout")
    done = subprocess.run([PYTHON, "-c", script, str(results), str(out)], cwd=tools,
                          capture_output=True, text=True, env={"PYTHONPATH": str(tools),
                                                               "PATH": "/usr/bin:/bin"})
    if done.returncode != 0:
        raise SystemExit(f"{checkout} could not render:\n{done.stderr[-3000:]}")


def normalised(name, text):
    """An output as compared: the page's markup one element per line and
    blank space set aside; a picture's ids and its render date aside."""
    if name.endswith((".html", ".svg")):
        text = re.sub(r">\s*<", ">\n<", text)
        text = "\n".join(" ".join(line.split()) for line in text.splitlines() if line.strip())
    if name.endswith(".svg"):
        text = re.sub(r"<dc:date>[^<]*</dc:date>", "", text)
        text = re.sub(r'\b(id|clip-path|xlink:href|href)="[^"]*"', r'\1=""', text)
        text = re.sub(r"url\(#[^)]*\)", "url()", text)
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--keep", default="")
    options = parser.parse_args()
    work = Path(options.keep or tempfile.mkdtemp(prefix="same-outputs-"))
    shutil.rmtree(work, ignore_errors=True)
    outputs = {}
    for side in ("before", "after"):
        results = work / side / "results"
        shutil.copytree(options.results, results)
        (work / side / "out").mkdir()
        render(getattr(options, side), results, work / side / "out")
        # (Each side reads its own copy of the results: their place aside.)
        outputs[side] = {p.name: p.read_text().replace(str(results), "RESULTS")
                         for p in (work / side / "out").iterdir() if p.suffix != ".png"}
    differ = 0
    for name in sorted(set(outputs["before"]) | set(outputs["after"])):
        before, after = (normalised(name, outputs[s].get(name, "")) for s in ("before", "after"))
        if before == after:
            continue
        differ += 1
        diff = list(difflib.unified_diff(before.splitlines(), after.splitlines(), "before",
                                         "after", n=0, lineterm=""))
        print(f"DIFFERS: {name} ({len([d for d in diff if d[:1] in '+-']) - 2} lines)")
        for line in diff[2:14]:
            print(f"  {line[:300]}")
    print(f"{len(set(outputs['before']) | set(outputs['after']))} outputs compared, {differ} differ")
    if not options.keep:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
