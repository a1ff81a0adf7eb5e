"""Every summary documented and checked against its documentation
(report.jobs.schema): docs/json.md is what the records make of it; each
registered job's JSON Schema and status.json's are valid schemas that
accept what the job's own reader accepts, and refuse a key added anywhere
in the tree, a required key taken away, a null where none may be and a
value of another type; the page's tables name the same keys as the
schemas, optional where the schemas do not require them; and a job added
to the registry is documented and has its schema with nothing else
touched."""

import copy
import json
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path
from typing import Any, Optional

try:
    import jsonschema
except ImportError:
    jsonschema = None

from report import jobs
from report.core import records
from report.core.records import FormatError, Record, dataclass, figure
from report.jobs import schema

ROOT = Path(__file__).resolve().parents[2]
DOCS = ROOT / "docs" / "json.md"


# Debian's python3-jsonschema, optional as the page's browser is: what
# needs it is skipped without it, saying so.
needs_validator = unittest.skipUnless(jsonschema, "the JSON Schema validator is missing "
                                                  "(apt-get install python3-jsonschema)")


def validator(found):
    return jsonschema.Draft202012Validator(found)


# The one name of each object of values by name in fullest(): no record's key.
NAME = "<name>"


def fullest(record):
    """The JSON of a record with every key there, each list and object of
    one element, nothing null: every record of its tree reached."""
    return {one.key: _value(one.shape) for one in schema.fields_of(record)}


def _value(shape):
    if shape.kind == "record":
        return fullest(shape.record)
    if shape.kind == "list":
        return [_value(shape.item)]
    if shape.kind == "object":
        return {NAME: _value(shape.item)}
    if shape.kind == "either":
        return _value(shape.options[0])
    return {"string": "s", "integer": 1, "number": 1.5, "boolean": True, "any": "a"}[shape.scalar]


def objects_in(document, path=()):
    """(path, object) of every record's object in a fullest() tree (an
    object keyed by NAME holds values by name, and is no record's)."""
    if isinstance(document, dict) and NAME not in document:
        yield path, document
    items = (document.items() if isinstance(document, dict)
             else enumerate(document) if isinstance(document, list) else ())
    for key, value in items:
        yield from objects_in(value, (*path, key))


def at(document, path):
    for key in path:
        document = document[key]
    return document


# A small tree of its own: every shape a field may take.
@dataclass
class Leaf(Record):
    n: int = figure("a count")
    note: Optional[str] = figure("a note", optional=True)


@dataclass
class Tree(Record):
    name: str = figure("a name")
    seconds: Optional[float] = figure("a time", "s")
    leaves: list[Leaf] = figure("some leaves", factory=list)
    by_name: dict[str, Leaf] = figure("leaves by name", factory=dict)
    best: Optional[Leaf] = figure("the best leaf")
    spare: Optional[Leaf] = figure("a leaf where there is one", optional=True)
    cells: Optional[list[Optional[int]]] = figure("counts, some unknown")
    anything: Any = figure("any value")


def tree(**changes):
    found = {"name": "t", "seconds": None, "leaves": [{"n": 1}], "by_name": {"a": {"n": 2}},
             "best": {"n": 3, "note": "x"}, "cells": [1, None], "anything": [1, "a"]}
    found.update(changes)
    return found


class TheSchemaOfATree(unittest.TestCase):
    @needs_validator
    def test_it_accepts_what_the_writer_writes_and_refuses_the_rest(self):
        check = validator(schema.schema_of(Tree, "a tree"))
        jsonschema.Draft202012Validator.check_schema(check.schema)
        self.assertTrue(check.is_valid(tree()))
        self.assertTrue(check.is_valid(Tree.from_json(tree()).to_json()))
        for case, document, valid in [
            ("an optional key there", tree(spare={"n": 4}), True),
            ("any value where any is", tree(anything=None), True),
            ("a null where the type has one", tree(best=None, cells=None), True),
            ("a key added", tree(extra=1), False),
            ("a key added to a record in a list", tree(leaves=[{"n": 1, "m": 2}]), False),
            ("a key added to a record in an object", tree(by_name={"a": {"n": 1, "m": 2}}),
             False),
            ("a required key taken away", {k: v for k, v in tree().items() if k != "cells"},
             False),
            ("a nested required key taken away", tree(best={"note": "x"}), False),
            ("a null where none may be", tree(name=None), False),
            ("a null in a list of records", tree(leaves=[None]), False),
            ("an optional key null", tree(spare=None), False),
            ("a number where an integer is", tree(leaves=[{"n": 1.5}]), False),
            ("a string where a number is", tree(seconds="1"), False),
            ("a true where an integer is", tree(cells=[True]), False),
            ("a list where an object is", tree(by_name=[]), False),
        ]:
            with self.subTest(case):
                self.assertEqual(valid, check.is_valid(document))

    def test_two_records_of_one_name_are_refused(self):
        # The headings and $defs are by name: a second Leaf would be lost.
        other = dataclass(type("Leaf", (Record,), {"__annotations__": {"m": int},
                                                   "m": figure("another count")}))

        @dataclass
        class Both(Record):
            one: Leaf = figure("a leaf")
            two: other = figure("another leaf of that name")
        with self.assertRaises(schema.Layout):
            schema.schema_of(Both, "both")

    def test_a_type_no_json_holds_is_refused(self):
        for hint in (set[int], dict[int, str], bytes):
            with self.subTest(hint=hint):
                with self.assertRaises(TypeError):
                    records.shape_of(hint)


@needs_validator
class EachJobsSchema(unittest.TestCase):
    """Each registered job's schema agrees with its own reader: the tree
    that holds every key is accepted by both and written back as it was;
    a key added to any record of it, or a required key taken from any, is
    refused by both."""

    def test_the_schemas_are_valid(self):
        for name in (*jobs.JOBS, schema.STATUS):
            with self.subTest(name):
                jsonschema.Draft202012Validator.check_schema(schema.schema(name))

    def test_each_agrees_with_its_reader(self):
        for kind in jobs.JOBS:
            summary = jobs.figures(kind)
            check = validator(schema.summary_schema(kind))
            document = fullest(summary)
            document["format"] = {"job": summary.JOB, "version": summary.VERSION}
            with self.subTest(kind):
                self.assertEqual([], [e.message for e in check.iter_errors(document)])
                self.assertEqual(document, summary.read(document).to_json())
            for path, inner in objects_in(document):
                with self.subTest(kind, added_to=path):
                    wrong = copy.deepcopy(document)
                    at(wrong, path)["not a key"] = 1
                    self.assertFalse(check.is_valid(wrong))
                    with self.assertRaises(FormatError):
                        summary.read(wrong)
                for key in inner:
                    with self.subTest(kind, path=path, key=key):
                        wrong = copy.deepcopy(document)
                        del at(wrong, path)[key]
                        required = check.is_valid(wrong) is False
                        try:
                            summary.read(wrong)
                            read = True
                        except FormatError:
                            read = False
                        self.assertEqual(required, not read)

    def test_a_summary_of_another_job_or_version_is_refused(self):
        for kind in jobs.JOBS:
            summary = jobs.figures(kind)
            check = validator(schema.summary_schema(kind))
            document = fullest(summary)
            for wrong in ({"job": summary.JOB + "x", "version": summary.VERSION},
                          {"job": summary.JOB, "version": summary.VERSION + 1}, None):
                with self.subTest(kind, format=wrong):
                    self.assertFalse(check.is_valid({**document, "format": wrong}))

    def test_status(self):
        check = validator(schema.status_schema())
        done = records.Status(state="ok", log="job.log", results="this run's", at="2027-01-03")
        failed = done.replace(state="failed", error="p was killed by SIGSEGV",
                              faults={"p": "p was killed by SIGSEGV"})
        for document in (done.to_json(), failed.to_json()):
            self.assertTrue(check.is_valid(document), document)
        self.assertFalse(check.is_valid({**done.to_json(), "headline": "x"}))
        self.assertFalse(check.is_valid({k: v for k, v in done.to_json().items()
                                         if k != "results"}))


def tables(text):
    """{heading: {key: optional}} of the page's tables, each under the
    heading above it."""
    found, heading = {}, None
    for line in text.splitlines():
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
        matched = re.match(r"\| `([^`]+)`( \(optional\))? \|", line)
        if matched:
            found.setdefault(heading, {})[matched.group(1)] = bool(matched.group(2))
    return found


def keys_of(body):
    required = set(body.get("required", ()))
    return {key: key not in required for key in body["properties"]}


class ThePage(unittest.TestCase):
    def test_docs_json_md_is_what_the_records_make(self):
        made = schema.markdown()
        written = DOCS.read_text(encoding="utf-8")
        if written != made:
            lines = list(zip(written.splitlines(), made.splitlines()))
            first = next((i for i, (a, b) in enumerate(lines) if a != b), len(lines))
            self.fail(f"docs/json.md differs from the records at its line {first + 1}: make it "
                      f"anew with `PYTHONPATH=tools {schema.COMMAND}`")

    def test_its_tables_name_the_schemas_keys(self):
        shown = tables(schema.markdown())
        expected = {}
        for kind in jobs.JOBS:
            found = schema.summary_schema(kind)
            expected[f"The {kind} job"] = keys_of(found)
            for name, body in found["$defs"].items():
                common = name in {r.__name__ for r in schema.common_records()}
                expected[f"{'Every summary' if common else kind}: {name}"] = keys_of(body)
        status = schema.status_schema()
        expected["status.json"] = keys_of(status)
        expected.update({f"status: {name}": keys_of(body)
                         for name, body in status["$defs"].items()})
        expected["Every summary"] = {key: False for key in ("format", "made", "versions")}
        self.assertEqual(sorted(expected), sorted(shown))
        for heading, keys in expected.items():
            with self.subTest(heading):
                self.assertEqual(keys, shown.get(heading))

    def test_every_key_says_what_it_is(self):
        trees = [records.Status, *(jobs.figures(kind) for kind in jobs.JOBS)]
        silent = sorted({f"{record.__name__}.{one.key}" for root in trees
                         for record in records.records_in(root)
                         for one in records.described(record) if not one.doc.strip()})
        self.assertEqual([], silent)


# A job added as a folder and a line of the registry, its figures alone.
FIGURES = '''
"""The stand-in job's summary: one time per computation."""
from report.core.records import dataclass, figure, Record, Summary as Base

@dataclass
class Timing(Record):
    call: str = figure("the computation")
    seconds: float = figure("its stand-in time", "s")

@dataclass
class Summary(Base):
    JOB = "standin"
    VERSION = 3
    timings: list[Timing] = figure("each computation's stand-in time", factory=list)
'''


class AJobAddedToTheRegistry(unittest.TestCase):
    def test_it_is_documented_and_has_its_schema(self):
        with tempfile.TemporaryDirectory() as scratch:
            tools = Path(scratch) / "tools"
            shutil.copytree(ROOT / "tools" / "report", tools / "report",
                            ignore=shutil.ignore_patterns("__pycache__"))
            job = tools / "report" / "jobs" / "standin"
            job.mkdir()
            (job / "__init__.py").write_text("")
            (job / "figures.py").write_text(textwrap.dedent(FIGURES))
            with open(tools / "report" / "jobs" / "registry.txt", "a") as registry:
                registry.write("standin\n")

            def made(*arguments):
                done = subprocess.run([sys.executable, "-m", "report.jobs.schema", *arguments],
                                      cwd=scratch, capture_output=True, text=True,
                                      env={"PYTHONPATH": str(tools), "PATH": "/usr/bin:/bin"})
                self.assertEqual(0, done.returncode, done.stderr[-2000:])
                return done.stdout
            page, found = made("--markdown"), json.loads(made("--schema", "standin"))
        for shown in ("## The standin job\n\n`build/standin/summary.json`, format version 3",
                      "The stand-in job's summary: one time per computation.",
                      "| `timings` | list of [Timing](#standin-timing) |  | each computation's "
                      "stand-in time |",
                      "### standin: Timing",
                      "| `seconds` | `number` | s | its stand-in time |"):
            self.assertTrue(shown in page, f"the page has no {shown!r}")
        self.assertEqual({"job": {"const": "standin"}, "version": {"const": 3}},
                         found["properties"]["format"]["properties"])
        self.assertEqual(["call", "seconds"], found["$defs"]["Timing"]["required"])
        if jsonschema:
            self.assertTrue(validator(found).is_valid(
                {"format": {"job": "standin", "version": 3}, "made": None, "versions": None,
                 "timings": [{"call": "f(3)", "seconds": 1.5}]}))


if __name__ == "__main__":
    unittest.main()
