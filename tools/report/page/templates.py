"""The page's templates (Jinja2, Debian's python3-jinja2), one per section,
with autoescaping on: whatever the Python side hands them is escaped,
but for the pictures, which are markup of their own (markup())."""

from pathlib import Path


try:
    import jinja2
except ImportError:             # named in one line where the page is written
    jinja2 = None

# The page's own templates, and each job's beside its code.
FOLDERS = [Path(__file__).resolve().parent,
           *sorted(p for p in (Path(__file__).resolve().parents[1] / "jobs").iterdir()
                   if p.is_dir() and any(p.glob("*.j2")))]

MISSING = "Jinja2 is not installed: no page is written (apt-get install python3-jinja2)"


class Missing(RuntimeError):
    """The page cannot be made without Jinja2."""


_environment = None


def environment(printed=False):
    """The environment; printed, every collapsed part is rendered open
    (the global "printed" the templates read)."""
    global _environment
    if jinja2 is None:
        raise Missing(MISSING)
    if _environment is None:
        _environment = jinja2.Environment(
            loader=jinja2.FileSystemLoader([str(f) for f in FOLDERS]), autoescape=True,
            trim_blocks=True, lstrip_blocks=True, keep_trailing_newline=False,
            undefined=jinja2.StrictUndefined)
        _environment.filters["code"] = code_spans
    _environment.globals["printed"] = printed
    return _environment


def code_spans(sentence):
    """A sentence as the page shows it: escaped, its `quoted code` (the
    terminal's backticks) set as code."""
    import markupsafe
    parts = str(markupsafe.escape(sentence)).split("`")
    if len(parts) % 2 == 0:         # an odd backtick: no code, the text as it is
        return markupsafe.Markup("`".join(parts))
    return markupsafe.Markup("".join(f"<code>{part}</code>" if k % 2 else part
                                     for k, part in enumerate(parts)))


class printing:
    """Within it, pages are rendered to be printed: every part open."""

    def __enter__(self):
        environment(printed=True)

    def __exit__(self, *_):
        environment(printed=False)


def render(name, **context):
    """A template rendered, as markup the next template keeps as it is."""
    return markup(_current().get_template(name).render(**context))


def render_macro(name, *arguments):
    """One of the shared macros (macros.html.j2) rendered."""
    module = _current().get_template("macros.html.j2").make_module(
        {"printed": _current().globals["printed"]})
    return markup(str(getattr(module, name)(*arguments)))


def _current():
    return _environment if _environment is not None else environment()


def markup(text):
    """Text that is markup already: kept as it is by the templates."""
    if jinja2 is None:
        raise Missing(MISSING)
    import markupsafe
    return markupsafe.Markup(text)
