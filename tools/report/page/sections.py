"""What every section of the page shares: a picture as an element of the
page, and the line above a job's results that says when they were made
and how its last run ended."""

import re

from report.page import templates


_XML_PROLOGUE = re.compile(r"<\?xml[^>]*\?>|<!DOCTYPE[^>]*>|<!--.*?-->", re.S)


def inline_svg(svg, prefix=None):
    """An SVG document as an element of the page (markup of its own, not
    escaped); with prefix, its ids are made unique to it."""
    if not svg:
        return None
    svg = _XML_PROLOGUE.sub("", svg).strip()
    if prefix:
        svg = re.sub(r'\bid="', f'id="{prefix}-', svg)
        svg = re.sub(r'(href="#|url\(#)', lambda m: m.group(1) + f"{prefix}-", svg)
    return templates.markup(svg)


# ---------------------------------------------------------------------------
# A job's state line.

def state_view(state):
    """What the line above a job's results says: when they were made and
    from which commit, why its summary cannot be read, or that its last run
    failed or was stopped, and whose results follow; None where nothing."""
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
    if not parts:
        return None
    return {"parts": parts, "failed": bool(failed or state.get("problem")),
            "problem": state.get("problem")}


def state_note(state):
    """The line above a job's results (see state_view), as the page shows it."""
    return templates.render_macro("state_note", state_view(state))
