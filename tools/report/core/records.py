"""Typed records of the jobs' figures: each summary a tree of dataclasses,
written to JSON and read back by the types of their fields, each summary
with a format version. A field is made with figure(), which gives it its
meaning and unit; docs/json.md and each summary's JSON Schema are made
from them (records_doc), so that what a job writes and what the
documentation says are one thing."""

import dataclasses
import types
import typing
from dataclasses import dataclass, field, fields


__all__ = ["Record", "Summary", "figure", "FormatError", "dataclass", "field"]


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
    job: str = figure("the job that wrote the summary: profile, growth, optimised, "
                      "instructions or change")
    version: int = figure("the version of the summary's layout, raised where a key changes "
                          "its meaning or goes")
