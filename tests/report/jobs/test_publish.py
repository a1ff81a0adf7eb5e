"""The page and the lesson are found from the jobs' registry: a job added
as a folder and one line of the registry, in a copy of the report's code
with nothing else touched, has its section and its navigation entry on
the page and its cell in the lesson's closing table, on the page and on
the terminal; and its summary is read through its own records. A
section whose figures of a program are of another version than the
newest results says so, with its command."""

import json
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

TOOLS = Path(__file__).resolve().parents[3] / "tools"

# The stand-in job: its figures, its words (a lesson cell) and its page.
FIGURES = '''
"""The stand-in job's summary."""
from report.core.records import dataclass, figure, Summary as Base


@dataclass
class Summary(Base):
    JOB = "standin"
    VERSION = 1
    seconds: dict[str, float] = figure("each computation's stand-in time", "s", factory=dict)
'''
WORDS = '''
"""The stand-in job's words."""


def lesson_cells(row, summary):
    seconds = summary.seconds.get(row.call)
    return [("stand-in", f"{seconds} s by the stand-in")] if seconds is not None else []
'''
PAGE = '''
"""The stand-in job's section."""
from report.page import templates


def sections(shown):
    if not shown.summary:
        return [templates.markup('<section id="standin"><p>not run: '
                                 + shown.command + '</p></section>')]
    return [templates.markup('<section id="standin"><h2>Stand-in</h2><p>'
                             + str(len(shown.summary.seconds)) + ' timed</p></section>')]


def nav(shown):
    return [("standin", "the stand-in")]
'''

# Run in the copy: a profile summary with one comparison and the
# stand-in's summary, then the page and the lesson from both.
SCRIPT = '''
import json, sys
from pathlib import Path
from report import jobs
from report.jobs import publish
from report.jobs.lesson import terminal
from report.jobs.profile.figures import Comparison, Summary as Profile
results = Path(sys.argv[1])
folders = {kind: results / kind for kind in jobs.JOBS}
for folder in folders.values():
    folder.mkdir(parents=True, exist_ok=True)
profile = Profile(comparisons=[Comparison(program="p", routine="f", against="g", call="f(3)",
                                          against_call="g(3)", calls=4, against_calls=1)])
(folders["profile"] / "summary.json").write_text(json.dumps(profile.stamped().to_json()))
standin = jobs.figures("standin")(seconds={"f(3)": 1.5})
(folders["standin"] / "summary.json").write_text(json.dumps(standin.stamped().to_json()))
written, problems = publish.write_page(results / "report.html", folders, handout=False)
print(json.dumps({"page": written.read_text(), "problems": problems,
                  "lesson": terminal.render(*publish.lesson_rows(folders)),
                  "jobs": list(jobs.JOBS)}))
'''


class AJobAddedToTheRegistry(unittest.TestCase):
    def run_copy(self, with_summary=True):
        with tempfile.TemporaryDirectory() as scratch:
            tools = Path(scratch) / "tools"
            shutil.copytree(TOOLS / "report", tools / "report",
                            ignore=shutil.ignore_patterns("__pycache__"))
            job = tools / "report" / "jobs" / "standin"
            job.mkdir()
            for name, text in (("__init__.py", ""), ("figures.py", FIGURES), ("words.py", WORDS),
                               ("page.py", PAGE)):
                (job / name).write_text(textwrap.dedent(text))
            with open(tools / "report" / "jobs" / "registry.txt", "a") as registry:
                registry.write("standin\n")
            script = SCRIPT if with_summary else SCRIPT.replace(
                '(folders["standin"] / "summary.json").write_text', 'print')
            done = subprocess.run([sys.executable, "-c", script, str(Path(scratch) / "results")],
                                  cwd=scratch, capture_output=True, text=True,
                                  env={"PYTHONPATH": str(tools), "PATH": "/usr/bin:/bin"})
            self.assertEqual(0, done.returncode, done.stderr[-2000:])
            return json.loads(done.stdout.splitlines()[-1])

    def test_its_section_navigation_and_lesson_cell_appear(self):
        shown = self.run_copy()
        self.assertEqual("standin", shown["jobs"][-1])
        self.assertEqual({}, shown["problems"])
        page = shown["page"]
        self.assertIn('<section id="standin"><h2>Stand-in</h2><p>1 timed</p></section>', page)
        self.assertIn('<a href="#standin">the stand-in</a>', page)
        # The lesson's table on the page: its column, and its cell.
        self.assertIn('<th class="text">stand-in</th>', page)
        self.assertIn('<td class="text">1.5 s by the stand-in</td>', page)
        # And on the terminal, in the row of the comparison it speaks of.
        lesson = shown["lesson"]
        self.assertIn("p: f(3) against g(3)", lesson)
        self.assertRegex(lesson, r"\n    stand-in: +1\.5 s by the stand-in\n")
        # Its section comes after the registry's earlier jobs', before the
        # last section of all (how it was measured).
        sections = [page.find(f'<section id="{name}"') for name in
                    ("lesson", "change", "instructions", "standin", "measured")]
        self.assertEqual(sorted(sections), sections)
        self.assertNotIn(-1, sections)

    def test_before_it_has_run_its_section_names_its_command(self):
        shown = self.run_copy(with_summary=False)
        self.assertIn("not run: cmake --workflow --preset standin", shown["page"])
        self.assertNotIn("stand-in</th>", shown["page"])


class ASectionOfAnotherVersion(unittest.TestCase):
    """After an edit and one job run again, the sections of the jobs not
    run again say that their figures are of another version."""

    def test_the_older_sections_name_the_program_and_their_command(self):
        sys.path.insert(0, str(TOOLS))
        from report.core.records import Made, Version
        from report.jobs import publish
        from report.jobs.growth.figures import Summary as Growth
        from report.jobs.profile.figures import Summary as Profile
        from report.page.sections import state_note
        with tempfile.TemporaryDirectory() as scratch:
            folders = {}
            # p edited between the two runs, q not.
            for kind, record, at, p_digest in (
                    ("profile", Profile(), "2027-01-01T10:00:00+00:00", "before"),
                    ("growth", Growth(), "2027-01-01T11:00:00+00:00", "after")):
                record.versions = Version(programs={"p": p_digest, "q": "same"}, tools="t")
                record.made = Made(at=at, commit="abc1234 (with changes)")
                folders[kind] = Path(scratch) / kind
                folders[kind].mkdir()
                (folders[kind] / "summary.json").write_text(
                    json.dumps(record.stamped().to_json()))
            shown, problems = publish.gather(folders)
            self.assertEqual({}, problems)
            self.assertEqual({"programs": ["p"], "command": "cmake --workflow --preset profile"},
                             shown["profile"].state["older"])
            self.assertIsNone(shown["growth"].state["older"])
            self.assertIn("Its figures of p are of another version than the newest results: "
                          "run <code>cmake --workflow --preset profile</code>",
                          state_note(shown["profile"].state))
            self.assertNotIn("another version", state_note(shown["growth"].state))


if __name__ == "__main__":
    unittest.main()
