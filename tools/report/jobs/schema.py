"""Every summary's JSON documented in one place and checked against its
documentation: docs/json.md, and a JSON Schema (draft 2020-12) of each
registered job's summary and of a job's status.json, both made from the
records (core.records: each field's key, meaning, unit, type and whether
it may be left out), so that a job added to the registry, or a key added
to a record, is documented and checked with nothing else touched.

    python3 -m report.jobs.schema --markdown > docs/json.md
    python3 -m report.jobs.schema --schema KIND    (a job's, or "status")
"""

import argparse
import dataclasses
import importlib
import inspect
import json
import sys

from report import jobs
from report.core import records
from report.core.records import described, held_records, records_in


DRAFT = "https://json-schema.org/draft/2020-12/schema"

STATUS = "status"

COMMAND = "python3 -m report.jobs.schema --markdown > docs/json.md"

# The page's opening, the same whatever the records say.
PREFACE = f"""\
# The summaries' JSON

Every job writes `build/<job>/summary.json`, whole or not at all, and
`build/<job>/status.json`, how its last run ended. [methods.md](methods.md)
says how each figure is made; this page says what each key holds.

This page is made from the records the jobs write their summaries from
(each job's `tools/report/jobs/<job>/figures.py`, what jobs share in
`jobs/shared/figures.py`, and `core/records.py`): do not edit it, but the
records' texts, and make it anew (with `tools/` on `PYTHONPATH`) with

    {COMMAND}

a test fails while it differs from them. The same records
give each summary's JSON Schema (draft 2020-12), printed by
`python3 -m report.jobs.schema --schema <job>` (`--schema status` for
status.json), against which CI checks every job's files.

How to read the tables:

- **type**: `string`, `integer`, `number`, `boolean`, or `any` (any JSON
  value); *list of* a JSON array, *object of* a JSON object whose keys are
  names (of programs, routines, calls, units, as the text says); a linked
  name is a record, with a table of its own. *or null*: the key is always
  written, null where the figure is not known.
- **(optional)**: the key is written only where the figure is there, and is
  then never null. Every other key is always written, and no key that a
  table does not list ever is.
- **unit**: `s` seconds, `ns` nanoseconds, `bytes`, `share` a fraction of
  one (0.25 is 25 %); a unit that names what is counted (`instructions`, as
  valgrind counts them, `branches`, `misses`) is a count of those; none for
  a count of calls, a size, a core's number, a ratio, a name or a word.
- **format version**: each summary's `format` names the job that wrote it
  and the version of its layout, raised where a key changes its meaning or
  goes; a summary of another job or of another version is refused in one
  line, naming the job to run again.

A routine is named bare (`f`) unless its name is overloaded among the
program's routines, and then with its parameter list (`f(int, int)`), in
every summary. A computation is named by its call as the program's
declaration writes it (`f(40)`)."""


class Layout(ValueError):
    """Records that cannot be documented: two of one name in a summary."""


def summary_of(kind):
    """A registered job's summary class."""
    return jobs.figures(kind)


def common_records():
    """The records every summary holds (format, made, versions)."""
    return records_in(records.Summary)[1:]


def _named(root):
    """{name: record class} of every record root's JSON holds, refused
    where two differ but share a name (the documentation's headings and
    the schema's $defs are by name)."""
    found = {}
    for record in records_in(root):
        other = found.setdefault(record.__name__, record)
        if other is not record:
            raise Layout(f"{root.__module__}: two records named {record.__name__} "
                         f"({other.__module__} and {record.__module__})")
    return found


def fields_of(record):
    """The fields of a record as its JSON has them; a summary's format is
    never left out, for the job stamps every summary it writes and reading
    one refuses a summary without it."""
    found = described(record)
    if isinstance(record, type) and issubclass(record, records.Summary):
        found = [dataclasses.replace(f, optional=False,
                                     shape=dataclasses.replace(f.shape, nullable=False))
                 if f.key == "format" else f for f in found]
    return found


def _doc(record):
    """A record's own docstring as one paragraph (a dataclass without one
    is given its signature, which says nothing)."""
    text = record.__dict__.get("__doc__") or ""
    if not text or text.startswith(f"{record.__name__}("):
        return ""
    return " ".join(inspect.cleandoc(text).split())


def _summary_text(kind):
    """What a job's summary holds, as its figures module says."""
    module = importlib.import_module(summary_of(kind).__module__)
    return " ".join(inspect.cleandoc(module.__doc__ or "").split())


# ---------------------------------------------------------------------------
# JSON Schema.

def _value_schema(shape, root):
    if shape.kind == "record":
        found = {"$ref": "#" if shape.record is root else f"#/$defs/{shape.record.__name__}"}
    elif shape.kind == "list":
        found = {"type": "array", "items": _value_schema(shape.item, root)}
    elif shape.kind == "object":
        found = {"type": "object", "additionalProperties": _value_schema(shape.item, root)}
    elif shape.kind == "either":
        found = {"anyOf": [_value_schema(option, root) for option in shape.options]}
    elif shape.scalar == "any":
        return {}
    else:
        found = {"type": shape.scalar}
    if not shape.nullable:
        return found
    if set(found) == {"type"}:
        return {"type": [found["type"], "null"]}
    return {"anyOf": [found, {"type": "null"}]}


def _object_schema(record, root):
    properties, required = {}, []
    for one in fields_of(record):
        # An optional key is left out where there is no figure, never null.
        shape = dataclasses.replace(one.shape, nullable=False) \
            if one.optional else one.shape
        text = one.doc + (f" ({one.unit})" if one.unit else "")
        properties[one.key] = {"description": text, **_value_schema(shape, root)}
        if not one.optional:
            required.append(one.key)
    found = {"type": "object"}
    if _doc(record):
        found["description"] = _doc(record)
    found.update(properties=properties, required=required, additionalProperties=False)
    return found


def schema_of(root, title, description=""):
    """The JSON Schema of a record's JSON: root's object, every record it
    holds in $defs by name."""
    named = _named(root)
    found = {"$schema": DRAFT, "title": title}
    body = _object_schema(root, root)
    if description:
        body["description"] = description
    found.update(body)
    found["$defs"] = {name: _object_schema(record, root)
                      for name, record in named.items() if record is not root}
    return found


def summary_schema(kind):
    """The JSON Schema of a registered job's summary.json: its format
    names this job and this version."""
    summary = summary_of(kind)
    found = schema_of(summary, f"The {kind} job's summary.json, format version "
                               f"{summary.VERSION}", _summary_text(kind))
    found["properties"]["format"].update(properties={"job": {"const": summary.JOB},
                                                     "version": {"const": summary.VERSION}})
    return found


def status_schema():
    """The JSON Schema of a job's status.json."""
    return schema_of(records.Status, "A job's status.json", _doc(records.Status))


def schema(name):
    """The JSON Schema of a registered job's summary, or of status.json
    (name "status")."""
    return status_schema() if name == STATUS else summary_schema(name)


# ---------------------------------------------------------------------------
# The page.

def _anchor(heading):
    """The anchor a Markdown renderer gives a heading of letters, digits,
    spaces and colons ("profile: Routine" -> "profile-routine")."""
    return "-".join("".join(c for c in heading.lower() if c.isalnum() or c == " ").split())


def _cell(text):
    """Text in a table's cell or a paragraph: its bars, stars and opening
    angle brackets ("<program>/runs", no markup) shown as themselves."""
    for plain, shown in (("<", "&lt;"), ("|", "\\|"), ("*", "\\*")):
        text = text.replace(plain, shown)
    return text


class _Page:
    """The tables of one document (a summary or status.json): each record
    a heading of its own, linked from where it is held."""

    def __init__(self, prefix, common=()):
        self.prefix, self.common = prefix, set(common)

    def heading(self, record):
        where = "Every summary" if record in self.common else self.prefix
        return f"{where}: {record.__name__}"

    def link(self, record):
        return f"[{record.__name__}](#{_anchor(self.heading(record))})"

    def type_of(self, shape, inner=False):
        if shape.kind == "record":
            text = self.link(shape.record)
        elif shape.kind in ("list", "object"):
            word = "list" if shape.kind == "list" else "object"
            text = f"{word} of {self.type_of(shape.item, inner=True)}"
        elif shape.kind == "either":
            text = " or ".join(self.type_of(option, inner=True) for option in shape.options)
        else:
            text = f"`{shape.scalar}`"
        if shape.nullable and shape.scalar != "any":
            text = f"({text} or null)" if inner else f"{text} or null"
        return text

    def table(self, record, fields):
        lines = ["| key | type | unit | what it is |", "|---|---|---|---|"]
        for one in fields:
            key = f"`{one.key}`" + (" (optional)" if one.optional else "")
            shape = dataclasses.replace(one.shape, nullable=False) \
                if one.optional else one.shape
            lines.append(f"| {key} | {self.type_of(shape)} | {one.unit or ''} | "
                         f"{_cell(one.doc)} |")
        return lines

    def holders(self, tree):
        """{record: [(holder, key)]}: where each record of tree is held."""
        found = {}
        for record in tree:
            for one in fields_of(record):
                for held in held_records(one.shape):
                    found.setdefault(held, []).append((record, one.key))
        return found

    def sections(self, root, tree, title):
        """The root's table under title, then each record of tree that is
        not common to every summary, each under its own heading."""
        held = self.holders([root, *tree])
        lines = []
        for record in tree:
            lines += ["", f"### {self.heading(record)}", ""]
            if _doc(record):
                lines += [_cell(_doc(record)), ""]
            places = [f"`{key}` of " + (title if holder is root else self.link(holder))
                      for holder, key in held.get(record, ())]
            if places:
                lines += ["In " + ", ".join(dict.fromkeys(places)) + ".", ""]
            lines += self.table(record, fields_of(record))
        return lines


def _job_section(kind):
    summary = summary_of(kind)
    common = common_records()
    page = _Page(kind, common)
    tree = [r for r in _named(summary).values() if r is not summary and r not in common]
    lines = [f"## The {kind} job", "",
             f"`build/{kind}/summary.json`, format version {summary.VERSION} "
             f"(`\"format\": {{\"job\": \"{summary.JOB}\", \"version\": {summary.VERSION}}}`).",
             ""]
    if _summary_text(kind):
        lines += [_cell(_summary_text(kind)), ""]
    lines += page.table(summary, fields_of(summary))
    lines += page.sections(summary, tree, "the summary")
    return lines


def _common_section():
    common = common_records()
    page = _Page("", common)
    lines = ["## Every summary", "",
             "The keys every job's summary holds beside its own: which job wrote it and its "
             "format version, when and from which commit its results were made, and which "
             "versions of the programs and of the tools its figures are of.", ""]
    lines += page.table(records.Summary, fields_of(records.Summary))
    lines += page.sections(records.Summary, common, "every summary")
    return lines


def _status_section():
    page = _Page("status")
    tree = records_in(records.Status)
    lines = ["## status.json", "",
             f"`build/<job>/status.json`. {_cell(_doc(records.Status))} It has no format "
             "version: its readers take what they know of it by key.", ""]
    lines += page.table(records.Status, fields_of(records.Status))
    lines += page.sections(records.Status, tree[1:], "status.json")
    return lines


def markdown(kinds=None):
    """docs/json.md: the preface, what every summary holds, status.json,
    and each registered job's summary in the registry's order."""
    lines = [PREFACE, ""]
    lines += _common_section() + [""] + _status_section()
    for kind in jobs.JOBS if kinds is None else kinds:
        lines += [""] + _job_section(kind)
    return "\n".join(lines).rstrip("\n") + "\n"


def main(argv=None):
    made = argparse.ArgumentParser(description="docs/json.md, or a summary's JSON Schema, "
                                               "made from the records")
    what = made.add_mutually_exclusive_group(required=True)
    what.add_argument("--markdown", action="store_true", help="print docs/json.md")
    what.add_argument("--schema", metavar="KIND", choices=[*jobs.JOBS, STATUS],
                      help="print the JSON Schema of a job's summary.json, or of "
                           "status.json (status)")
    options = made.parse_args(argv)
    if options.markdown:
        sys.stdout.write(markdown())
    else:
        sys.stdout.write(json.dumps(schema(options.schema), indent=2, ensure_ascii=False)
                         + "\n")


if __name__ == "__main__":
    main()
