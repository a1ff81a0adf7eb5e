"""What every section of the page shares: a picture as an element of the
page, and the line above a job's results that says when they were made
and how its last run ended."""

import html
import re

from report.page import templates


_XML_PROLOGUE = re.compile(r"<\?xml[^>]*\?>|<!DOCTYPE[^>]*>|<!--.*?-->", re.S)
_ROOT = re.compile(r"<svg\b[^>]*>", re.S)
_ATTRIBUTE = re.compile(r'\s([\w:-]+)="([^"]*)"')
_TITLE = re.compile(r"<title>(.*?)</title>", re.S)
_STYLE = re.compile(r"<style\b[^>]*>(.*?)</style>", re.S)
_RULE = re.compile(r"([^{}]*)\{([^{}]*)\}")
_LENGTH = re.compile(r"([\d.]+)(pt|px)?$")
# CSS pixels to a unit of the tools' SVG lengths (Graphviz and matplotlib
# write points).
_PIXELS = {"pt": 4 / 3, "px": 1.0, None: 1.0}


def inline_svg(svg, prefix=None, label=None):
    """An SVG document as an element of the page (markup of its own, not
    escaped), in the form HTML takes: an image to a screen reader
    (role="img") named by label, or without one by the SVG's own title;
    its width and height in whole pixels, not the points the tools write,
    its width also the custom property --width, by which the page's style
    sheet keeps it legible; the rules of its style sheet for every element
    (the selector *, as matplotlib writes them) set on its root instead,
    since a page's style belongs in its head. With prefix, its ids are
    made unique to it."""
    if not svg:
        return None
    svg = _XML_PROLOGUE.sub("", svg).strip()
    root = _ROOT.search(svg)
    if not root:
        return templates.markup(svg)
    inherited = []

    def hoisted(style):
        # A rule for every element (the selector *) is one its root passes
        # on to every element; any other stays, and the page's check of its
        # markup names it.
        rules = _RULE.findall(style.group(1))
        if not rules or any(selector.strip() != "*" for selector, _ in rules):
            return style.group(0)
        inherited.extend(d.strip() for _, body in rules for d in body.split(";") if d.strip())
        return ""

    body = _STYLE.sub(hoisted, svg[root.end():])
    body = re.sub(r"<defs>\s*</defs>\s*", "", body)
    attributes = dict(_ATTRIBUTE.findall(root.group(0)))
    for name in ("width", "height"):
        size = _LENGTH.match(attributes.get(name, ""))
        if size:
            attributes[name] = str(round(float(size.group(1)) * _PIXELS[size.group(2)]))
    title = _TITLE.search(body)
    label = label or (html.unescape(title.group(1)).strip() if title else None)
    attributes["role"] = "img"
    if label:
        attributes["aria-label"] = label
    style = [s.strip() for s in attributes.pop("style", "").split(";") if s.strip()]
    style += inherited + ([f"--width: {attributes['width']}px"] if "width" in attributes else [])
    if style:
        attributes["style"] = "; ".join(style)
    start = "<svg" + "".join(f' {name}="{html.escape(html.unescape(value))}"'
                             for name, value in attributes.items()) + ">"
    if label and not title:
        # A picture drawn before its tool wrote a title has one all the same.
        start += f"<title>{html.escape(label)}</title>"
    svg = start + body
    if prefix:
        svg = re.sub(r'\bid="', f'id="{prefix}-', svg)
        svg = re.sub(r'(href="#|url\(#)', lambda m: m.group(1) + f"{prefix}-", svg)
    return templates.markup(svg)


# ---------------------------------------------------------------------------
# A job's state line.

def state_view(state):
    """What the line above a job's results says: when they were made and
    from which commit, why its summary cannot be read, or that its last run
    failed or was stopped, and whose results follow; that its figures of
    some programs are of another version than the newest results of them
    (older: {programs, command}); None where nothing."""
    if not state:
        return None
    parts = []
    failed = state.get("failed")
    if state.get("problem"):
        parts.append({"kind": "problem", "text": state["problem"]})
    if failed and failed.get("results") == "this run's":
        # A finding: the run failed, and what follows is that run's own.
        parts.append({"kind": "finding", "error": failed.get("error") or "no reason given",
                      "log": failed.get("log") or ""})
    elif failed:
        parts.append({"kind": "failed",
                      "how": "was stopped" if failed.get("state") == "stopped" else "failed",
                      "error": failed.get("error") or "no reason given",
                      "log": failed.get("log") or "", "earlier": bool(state.get("made"))})
    made = state.get("made")
    if made:
        at = made.get("at")
        when = (f"on {at[:10]} at {at[11:19]} ({at[19:] or 'local time'})" if at and len(at) >= 19
                else "at an unknown time")
        parts.append({"kind": "made", "when": when, "commit": made.get("commit")})
    older = state.get("older")
    if older:
        parts.append({"kind": "older", "programs": ", ".join(older["programs"]),
                      "command": older["command"]})
    if not parts:
        return None
    return {"parts": parts, "failed": bool(failed or state.get("problem")),
            "problem": state.get("problem")}


def state_note(state):
    """The line above a job's results (see state_view), as the page shows it."""
    return templates.render_macro("state_note", state_view(state))
