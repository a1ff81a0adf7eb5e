"""summary.json: the report's figures for other programs to read."""

import json


def render(summary):
    return json.dumps(summary, indent=2, ensure_ascii=False) + "\n"
