"""What every HTML output shares: text escaped for the page."""

import html


def e(text):
    """text, or any figure, escaped for an HTML element or attribute."""
    return html.escape(str(text), quote=True)
