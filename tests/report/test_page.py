"""The page on small fixtures: without Jinja2 no page is written and one
line names the package; the line above a job's results says when they
were made, from which commit and whose results follow, from what the
job's folder holds; a picture is an image named to a screen reader and
sized as HTML takes it; the page's markup is one that tidy has nothing to
say of."""

import html
import json
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from report import jobs
from report.jobs import publish
from report.page import templates
from report.page.sections import inline_svg, state_note

GROWTH = jobs.figures("growth")


class WithoutJinja(unittest.TestCase):
    def test_no_page_is_written_and_one_line_names_the_package(self):
        saved = templates.jinja2
        templates.jinja2 = None
        try:
            with tempfile.TemporaryDirectory() as folder:
                path = Path(folder) / "report.html"
                written, problems = publish.write_page(path, {"profile": Path(folder)})
                self.assertIsNone(written)
                self.assertFalse(path.exists())
                self.assertEqual(["Jinja2 is not installed: no page is written (apt-get install "
                                  "python3-jinja2)"], [problems.get("page")])
        finally:
            templates.jinja2 = saved


class StateLine(unittest.TestCase):
    def test_the_state_line_says_whose_results_follow(self):
        made = {"at": "2027-01-02T10:00:00+00:00", "commit": "abc1234"}
        for whose, error, said, never in [
            ("this run's", "the -O2 build writes other bytes",
             "What follows are that run's own results, with this finding.", "earlier run"),
            ("an earlier run's", "rekurze was killed by SIGSEGV",
             "What follows are the results of an earlier run.", "own results"),
        ]:
            with self.subTest(whose):
                line = state_note({"problem": None, "made": made, "failed": {
                    "state": "failed", "error": error, "log": "job.log", "results": whose}})
                self.assertIn(said, line)
                self.assertIn(error, line)
                self.assertNotIn(never, line)

    def test_a_failure_after_the_summary_was_made_is_said_above_it(self):
        # The summary's made record and the job's status.json as a job
        # leaves them: a run that failed after the summary was made is said
        # above it, one that failed before it was made is not.
        made = {"at": "2027-01-02T10:00:00+00:00", "commit": "abc1234"}
        for case, failed_at, said in [("after", "2027-01-02T11:00:00+00:00", True),
                                      ("before", "2027-01-02T09:00:00+00:00", False)]:
            with self.subTest(case), tempfile.TemporaryDirectory() as folder:
                growth = Path(folder)
                (growth / "summary.json").write_text(json.dumps(
                    {**GROWTH().stamped().to_json(), "made": made}))
                (growth / "status.json").write_text(json.dumps(
                    {"state": "failed", "error": "p was killed by SIGSEGV", "log": "job.log",
                     "results": "an earlier run's", "at": failed_at, "commit": "abc1234"}))
                shown, problems = publish.gather({"growth": growth})
                line = state_note(shown["growth"].state)
                self.assertEqual({}, problems)
                self.assertIn("Made on 2027-01-02 at 10:00:00 (+00:00) from commit abc1234.",
                              line)
                self.assertEqual(said, "The last run of this job failed: p was killed by "
                                       "SIGSEGV" in line, line)
                self.assertEqual(said, "What follows are the results of an earlier run."
                                 in line, line)



# As Graphviz and matplotlib write them: a prologue, sizes in points, a
# title (Graphviz's in its graph's group, matplotlib's first), and
# matplotlib's style sheet for every element.
GRAPHVIZ = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN"
 "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<!-- Title: p Pages: 1 -->
<svg width="442pt" height="167pt"
 viewBox="0.00 0.00 441.50 167.00" xmlns="http://www.w3.org/2000/svg">
<g id="graph0" class="graph"><title>p</title>
<g id="node1" class="node"><title>f</title><path fill="url(#shade)" d="M0,0"/></g>
</g>
</svg>
"""

MATPLOTLIB = """<?xml version="1.0" encoding="utf-8" standalone="no"?>
<svg xmlns:xlink="http://www.w3.org/1999/xlink" width="1080pt" height="446.4pt" \
viewBox="0 0 1080 446.4" xmlns="http://www.w3.org/2000/svg" version="1.1">
 <title>Time against n &amp; "fits"</title>
 <defs>
  <style type="text/css">*{stroke-linejoin: round; stroke-linecap: butt}</style>
 </defs>
 <g id="figure_1"><text style="font: 10px sans-serif">n</text></g>
</svg>
"""


def root_of(svg):
    """The attributes of an inline picture's root element."""
    start = re.match(r"<svg\b[^>]*>", str(svg))
    return {name: html.unescape(value)
            for name, value in re.findall(r'\s([\w:-]+)="([^"]*)"', start.group(0))}


class Pictures(unittest.TestCase):
    def test_an_image_named_to_a_screen_reader_in_whole_pixels(self):
        for case, svg, prefix, label, named, width, height, style in [
            # Its label, where the page gives one, over its own title.
            ("graphviz", GRAPHVIZ, "callgraph-p", "The call graph of p", "The call graph of p",
             "589", "223", "--width: 589px"),
            # Its own title; matplotlib's rules for every element on its root.
            ("matplotlib", MATPLOTLIB, None, None, 'Time against n & "fits"', "1440", "595",
             "stroke-linejoin: round; stroke-linecap: butt; --width: 1440px"),
        ]:
            with self.subTest(case):
                shown = str(inline_svg(svg, prefix, label))
                root = root_of(shown)
                self.assertEqual(("img", named), (root.get("role"), root.get("aria-label")))
                self.assertEqual((width, height), (root["width"], root["height"]),
                                 "points are 4/3 pixels, whole ones for HTML")
                self.assertEqual(style, root.get("style"))
                self.assertTrue(shown.startswith("<svg"), "no prologue, DOCTYPE or comment")
                self.assertNotIn("<style", shown)
                self.assertNotIn("<defs>", shown, "an emptied <defs> goes too")

    def test_ids_are_made_the_pictures_own(self):
        shown = str(inline_svg(GRAPHVIZ, "callgraph-p", "The call graph of p"))
        self.assertEqual(["callgraph-p-graph0", "callgraph-p-node1"],
                         re.findall(r'\bid="([^"]*)"', shown))
        self.assertIn('fill="url(#callgraph-p-shade)"', shown)

    def test_a_rule_for_some_elements_only_is_left_for_the_markup_check(self):
        svg = MATPLOTLIB.replace("*{stroke-linejoin", "text{stroke-linejoin")
        shown = str(inline_svg(svg))
        self.assertIn("<style", shown)
        self.assertEqual("--width: 1440px", root_of(shown)["style"])

    def test_no_picture(self):
        for svg in (None, ""):
            self.assertIsNone(inline_svg(svg))


class Markup(unittest.TestCase):
    """The page with no job's results (the comparisons, every job's line
    that names its command, how it was measured with its heat scale and
    grey key): nothing for tidy to say, and no element empty."""

    def setUp(self):
        self.page = str(publish.render(publish.shown_of({})))

    def test_no_empty_inline_element(self):
        empty = re.findall(r"<(span|code|strong|em|b|i)\b[^>]*>\s*</\1>", self.page)
        self.assertEqual([], empty)
        self.assertIn('<span class="visually-hidden">the key\'s </span></span>grey', self.page,
                      "the grey key says what it is to a screen reader")

    @unittest.skipUnless(shutil.which("tidy"), "tidy is not installed (apt-get install tidy)")
    def test_tidy_has_nothing_to_say(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "report.html"
            path.write_text(self.page, encoding="utf-8")
            said = subprocess.run(["tidy", "-q", "-e", str(path)], capture_output=True,
                                  text=True)
        self.assertEqual((0, ""), (said.returncode, said.stdout + said.stderr))


if __name__ == "__main__":
    unittest.main()
