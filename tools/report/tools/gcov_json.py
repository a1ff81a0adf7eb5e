"""gcov's JSON (gcov --json-format, one document per line): how often
each line of each source file ran."""

import json


def read(report):
    """{(source file, line): executions} of gcov's JSON output, one document
    per line."""
    counts = {}
    for document in report.splitlines():
        if not document.strip():
            continue
        for source in json.loads(document)["files"]:
            for line in source["lines"]:
                key = (source["file"], line["line_number"])
                counts[key] = counts.get(key, 0) + line["count"]
    return counts
