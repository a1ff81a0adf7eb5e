"""Typed records of the jobs' figures: each summary a tree of dataclasses,
written to JSON and read back by the types of their fields, each summary
with a format version. A field is made with figure(), which gives it its
meaning and unit; docs/json.md and each summary's JSON Schema are made
from them (described() and records_in() walk them, jobs/schema.py writes
both), so that what a job writes and what the documentation says are one
thing."""

import dataclasses
import types
import typing
from dataclasses import dataclass, field, fields


__all__ = ["Record", "Summary", "Status", "figure", "FormatError", "dataclass", "field",
           "Described", "Shape", "described", "held_records", "records_in", "shape_of"]


def figure(doc, unit=None, *, default=None, factory=None, optional=False, key=None):
    """A field of a record: doc says what it is, unit what it is counted
    in ("s", "instructions", "bytes", ...); an optional one is left out of
    the JSON where it is None (the key is there only where the figure is);
    key is its name in the JSON where that is no Python name ("class")."""
    meta = {"doc": doc, "unit": unit, "optional": optional, "key": key}
    if factory is not None:
        return field(default_factory=factory, metadata=meta)
    return field(default=default, metadata=meta)


class FormatError(ValueError):
    """JSON that is not a record of the type asked for."""


def _hints(cls):
    cached = cls.__dict__.get("_record_hints")
    if cached is None:
        cached = typing.get_type_hints(cls)
        cls._record_hints = cached
    return cached


class Record:
    """A dataclass written to JSON (to_json) and read from it (from_json),
    each field by its type: a Record, a list or dict of them, Optional, or
    a plain JSON value."""

    def to_json(self):
        found = {}
        for f in fields(self):
            value = getattr(self, f.name)
            if value is None and f.metadata.get("optional"):
                continue
            found[json_key(f)] = _to_json(value)
        return found

    @classmethod
    def from_json(cls, data, where=None):
        where = where or cls.__name__
        if not isinstance(data, dict):
            raise FormatError(f"{where}: not an object")
        hints = _hints(cls)
        known = {json_key(f) for f in fields(cls)}
        unknown = sorted(set(data) - known)
        if unknown:
            raise FormatError(f"{where}: unknown key {unknown[0]!r}")
        values = {}
        for f in fields(cls):
            key = json_key(f)
            if key in data:
                values[f.name] = _from_json(hints[f.name], data[key], f"{where}.{key}")
            elif not f.metadata.get("optional"):
                # Every figure is written, null where it is unknown: one
                # left out is a summary that lacks it, never a null.
                raise FormatError(f"{where}: no {key!r}")
        return cls(**values)

    def replace(self, **changes):
        return dataclasses.replace(self, **changes)


def json_key(f):
    """A field's key in the JSON."""
    return f.metadata.get("key") or f.name


def _to_json(value):
    if isinstance(value, Record):
        return value.to_json()
    if isinstance(value, (list, tuple)):
        return [_to_json(v) for v in value]
    if isinstance(value, dict):
        return {k: _to_json(v) for k, v in value.items()}
    return value


def _from_json(hint, value, where):
    if value is None:
        return None
    origin = typing.get_origin(hint)
    arguments = typing.get_args(hint)
    if origin in (typing.Union, types.UnionType):
        inner = [a for a in arguments if a is not type(None)]
        return _from_json(inner[0], value, where) if len(inner) == 1 else value
    if isinstance(hint, type) and issubclass(hint, Record):
        return hint.from_json(value, where)
    if origin is list:
        if not isinstance(value, (list, tuple)):
            raise FormatError(f"{where}: not a list")
        return [_from_json(arguments[0], v, f"{where}[{k}]") if arguments else v
                for k, v in enumerate(value)]
    if origin is dict:
        if not isinstance(value, dict):
            raise FormatError(f"{where}: not an object")
        return {k: _from_json(arguments[1], v, f"{where}.{k}") if arguments else v
                for k, v in value.items()}
    return value


@dataclass
class Version(Record):
    """Which versions of the programs and of the tools a job's figures are
    of (core.versions)."""
    programs: dict[str, str] = figure("each program's digest: every file of its folder",
                                      factory=dict)
    tools: str = figure("the digest of tools/, cmake/, CMakeLists.txt and CMakePresets.json")
    baseline: typing.Optional["BaselineVersion"] = figure(
        "the change job's baseline: its programs' digests", optional=True)


@dataclass
class BaselineVersion(Record):
    programs: dict[str, str] = figure("each changed program's digest, as the baseline has it",
                                      factory=dict)


@dataclass
class Made(Record):
    at: str = figure("when the results were made (ISO 8601, with the offset from UTC)")
    commit: typing.Optional[str] = figure(
        "the commit the tree was at, \"abc1234\", with \" (with changes)\" for a tree with "
        "changes; null outside a git checkout")


@dataclass
class Summary(Record):
    """A job's summary: its own figures, and what every summary holds.
    Each job's figures.Summary derives from it and sets JOB and VERSION."""
    JOB: typing.ClassVar[str] = ""
    VERSION: typing.ClassVar[int] = 1

    format: typing.Optional["Format"] = figure(
        "which job's summary this is, and the version of its layout", optional=True)
    made: typing.Optional[Made] = figure("when and from which commit the results were made")
    versions: typing.Optional[Version] = figure(
        "which versions of the programs and of the tools the figures are of")

    def stamped(self):
        """The summary with its format."""
        self.format = Format(self.JOB, self.VERSION)
        return self

    @classmethod
    def read(cls, data):
        """The summary of data, refused (FormatError) where it is of
        another job or another version of the layout."""
        found = (data or {}).get("format") if isinstance(data, dict) else None
        if not isinstance(found, dict) or found.get("job") != cls.JOB:
            raise FormatError(f"not a summary of the {cls.JOB} job")
        if found.get("version") != cls.VERSION:
            raise FormatError(f"its layout is version {found.get('version')}, and these tools "
                              f"read version {cls.VERSION}")
        return cls.from_json(data)


@dataclass
class Format(Record):
    job: str = figure("the job that wrote the summary, as its folder in tools/report/jobs/ "
                      "and its line in the registry name it")
    version: int = figure("the version of the summary's layout, raised where a key changes "
                          "its meaning or goes")


@dataclass
class Status(Record):
    """How a job's last run ended: its status.json, written at the end of
    every run however it ends (core.job), beside the results it leaves."""
    state: str = figure("\"ok\"; \"failed\": an error, or a finding that fails the job though "
                        "its results stand; \"stopped\": by a signal (Ctrl-C)")
    error: typing.Optional[str] = figure("what went wrong, in one line; null where the run "
                                         "succeeded")
    log: str = figure("the path of the job's log, which holds a failure's traceback")
    results: str = figure("whose results the folder holds: \"this run's\", or \"an earlier "
                          "run's\" where the run failed or was stopped and the last good ones "
                          "are kept")
    faults: typing.Optional[dict[str, str]] = figure(
        "program -> what became of its run, for each program whose run ended the job (killed "
        "by a signal, a status other than 0, past its time limit); null where none did")
    at: str = figure("when the run ended (ISO 8601, with the offset from UTC)")
    commit: typing.Optional[str] = figure(
        "the commit the tree was at, \"abc1234\", with \" (with changes)\" for a tree with "
        "changes; null outside a git checkout")


# ---------------------------------------------------------------------------
# The records' fields as their JSON has them, which the documentation and
# the JSON Schemas are made of (jobs/schema.py): a type a record's JSON
# cannot hold is refused here, not guessed.

_SCALARS = {str: "string", int: "integer", float: "number", bool: "boolean"}


@dataclass(frozen=True)
class Shape:
    """The shape of a JSON value, as a field's type gives it. kind is
    "record" (record: its class), "list" or "object" (item: each element's
    or each value's shape; an object's keys are names), "scalar" (scalar:
    "string", "integer", "number", "boolean", or "any", which is any JSON
    value) or "either" (options: the shapes it may take); nullable where
    it may be null."""
    kind: str
    record: type = None
    item: "Shape" = None
    scalar: str = None
    options: tuple = ()
    nullable: bool = False


@dataclass(frozen=True)
class Described:
    """One field of a record as its JSON has it: its key, what figure()
    says of it, whether it may be left out (optional), and its shape."""
    key: str
    doc: str
    unit: typing.Optional[str]
    optional: bool
    shape: Shape


def shape_of(hint):
    """The Shape of a field's type (a Record, list, dict, Optional or a
    plain JSON value); TypeError for a type the JSON cannot hold."""
    origin = typing.get_origin(hint)
    arguments = typing.get_args(hint)
    if origin in (typing.Union, types.UnionType):
        inner = [a for a in arguments if a is not type(None)]
        nullable = len(inner) < len(arguments)
        if len(inner) == 1:
            found = shape_of(inner[0])
            return dataclasses.replace(found, nullable=found.nullable or nullable)
        return Shape("either", options=tuple(shape_of(a) for a in inner), nullable=nullable)
    if hint is typing.Any:
        return Shape("scalar", scalar="any")
    if isinstance(hint, type) and issubclass(hint, Record):
        return Shape("record", record=hint)
    if origin is list or hint is list:
        return Shape("list", item=shape_of(arguments[0]) if arguments else shape_of(typing.Any))
    if origin is dict or hint is dict:
        if arguments and arguments[0] is not str:
            raise TypeError(f"{hint!r}: a JSON object's keys are names (str)")
        return Shape("object",
                     item=shape_of(arguments[1]) if arguments else shape_of(typing.Any))
    if hint in _SCALARS:
        return Shape("scalar", scalar=_SCALARS[hint])
    raise TypeError(f"{hint!r} is no type a record's JSON holds")


def described(cls):
    """Each field of a record class, in order, as its JSON has it
    (Described): what to_json writes and from_json reads."""
    hints = _hints(cls)
    return [Described(json_key(f), f.metadata.get("doc") or "", f.metadata.get("unit"),
                      bool(f.metadata.get("optional")), shape_of(hints[f.name]))
            for f in fields(cls)]


def records_in(cls):
    """Every record class a record's JSON holds, cls first, then each as
    its fields first reach it (depth first), each once."""
    found = []

    def visit(record):
        if record in found:
            return
        found.append(record)
        for one in described(record):
            for inner in held_records(one.shape):
                visit(inner)
    visit(cls)
    return found


def held_records(shape):
    """The record classes a value of this shape holds at its own level
    (itself, its elements', its values', its options')."""
    if shape.kind == "record":
        yield shape.record
    if shape.item is not None:
        yield from held_records(shape.item)
    for option in shape.options:
        yield from held_records(option)
