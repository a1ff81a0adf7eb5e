"""The main job's page, opened in a real browser: headless Chromium, driven
by Selenium through ChromeDriver (Debian's python3-selenium). Checks that
the page renders every program's figures from summary.json and its call
graph, fits a laptop's width, fetches nothing and reports no script or
resource error; keeps a screenshot of the whole page; and, where the job
printed it, that the handout (report.pdf, read with pdftotext) holds the
comparisons and every program's section. Without Chromium, ChromeDriver or
Selenium the test is skipped (exit status 77), naming the packages.

usage: check_page.py --page report.html --summary summary.json --screenshot report.png
                     [--instructions summary.json --instructions-screenshot PNG]
                     [--chromium PATH] [--chromedriver PATH]

With the instructions job's summary, also checks that job's section with
every source view open, and keeps a screenshot of it.
"""

import argparse
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import harness

from report.jobs.profile.figures import Summary as ProfileSummary
from report.jobs.profile.words import agreement, survey_text
from report.jobs.shared.sentences import calls_against, verdict
from report.page.numbers import count, duration, instructions_count, predicted_count, with_error

SKIPPED = 77
LAPTOP_WIDTHS = (1280, 1024)
# As the machine's own probe starts it: none of the background connections
# that a closed network refuses (and, as root, no sandbox, without which
# Chromium will not start as root).
CHROMIUM_ARGUMENTS = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                      "--disable-background-networking", "--disable-component-update",
                      "--disable-sync", "--hide-scrollbars"]
if hasattr(os, "geteuid") and os.geteuid() == 0:
    CHROMIUM_ARGUMENTS.append("--no-sandbox")

# What the page shows of each program, read from the rendered page.
READ_PAGE = """
const programs = {};
for (const section of document.querySelectorAll("section.program")) {
  const graph = section.querySelector("figure.callgraph svg");
  programs[section.dataset.program] = {
    text: section.innerText,
    nodes: graph ? Array.from(graph.querySelectorAll("g.node > title"), t => t.textContent) : null,
  };
}
return {programs: programs, text: document.body.innerText,
        scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth,
        height: document.documentElement.scrollHeight};
"""


def start_browser(chromium, chromedriver, profile):
    """A Selenium session of headless Chromium through ChromeDriver."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in CHROMIUM_ARGUMENTS + [f"--user-data-dir={profile}"]:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(executable_path=chromedriver), options=options)


def check_handout(failures, page, summary):
    """The printed handout beside the page: the comparisons and every
    program's section in its text."""
    handout = page.with_suffix(".pdf")
    if not failures.check(handout.is_file() and handout.stat().st_size > 0,
                          f"no printed handout {handout}"):
        return
    if not shutil.which("pdftotext"):
        print("pdftotext is not installed (apt-get install poppler-utils): the handout's "
              "text is not read")
        return
    text = subprocess.run(["pdftotext", "-layout", str(handout), "-"], capture_output=True,
                          text=True, check=True).stdout
    words = " ".join(text.split())
    failures.check("The comparisons" in words, "the handout lacks the comparisons")
    for c in summary.get("comparisons", []):
        failures.check(" ".join(c["call"].split()) in words,
                       f"the handout lacks the comparison of {c['call']}")
    for name, program in summary["programs"].items():
        failures.check("Where the profiled run" in words and name in words
                       and all(r["name"] in words for r in program["routines"]),
                       f"the handout lacks {name}'s section")


def expected_texts(name, program, summary):
    """What the page must show of a program, as the report writes it."""
    texts = [duration(program["cpu_seconds"]), count(program["counted_calls"])]
    if program["accounting_resolved"]["work"]:
        texts.append(duration(program["accounting"]["work_seconds"]))
    if program["counting_seconds_per_call"]:
        texts += [duration(program["accounting"]["counting_seconds"]),
                  duration(program["counting_seconds_per_call"])]
    for r in program["routines"]:
        texts += [r["name"], count(r["calls"]), with_error(r["self_seconds"],
                                                           r["self_seconds_error"]),
                  with_error(r["uncounted_self_seconds"], r["uncounted_self_seconds_error"])]
    for c in summary["comparisons"]:
        if c["program"] == name:
            texts += [c["call"], c["against_call"], duration(c["seconds"]),
                      duration(c["against_seconds"]),
                      verdict(c["time_ratio"], c.get("time_ratio_low"), c.get("time_ratio_high"))]
    return texts


# The instructions job's section, every source view opened.
READ_INSTRUCTIONS = """
const section = document.getElementById("instructions");
for (const details of section.querySelectorAll("details")) details.open = true;
const sources = {};
for (const view of section.querySelectorAll("details.source")) {
  sources[view.dataset.program] = view.querySelectorAll("tbody tr").length;
}
return {text: section.innerText, sources: sources, top: section.offsetTop,
        height: section.offsetHeight, scrollWidth: document.documentElement.scrollWidth,
        innerWidth: window.innerWidth};
"""


def check_instructions(failures, shown, counted):
    """The instructions job's figures on the page: every computation's
    count, every program's source line by line, every sweep's prediction."""
    text = shown["text"]
    for c in counted["computations"]:
        failures.check(instructions_count(c["instructions"]) in text,
                       f"the page does not show {c['call']}'s {c['instructions']} instructions")
    for name, lines in counted["lines"].items():
        rows = len({row["line"] for row in lines})
        failures.check(shown["sources"].get(name) == rows,
                       f"{name}: the source view shows {shown['sources'].get(name)} lines, "
                       f"the source has {rows}")
    for sweep in counted["sweeps"]:
        if sweep.get("prediction"):
            failures.check(predicted_count(sweep["prediction"]["instructions"]) in text,
                           f"the page does not show the prediction of {sweep['family']}")
        if sweep.get("named"):
            failures.check(f"n = {count(sweep['named']['n'])}" in text,
                           f"the page does not show the named size of {sweep['family']}")
    failures.check(shown["scrollWidth"] <= shown["innerWidth"],
                   f"with the sources open the page is {shown['scrollWidth']} px wide")


def check_self_contained(failures, page_text):
    """Nothing is fetched: every reference points into the page itself."""
    references = re.findall(r'\b(?:src|href)\s*=\s*"([^"]*)"', page_text)
    outside = [r for r in references if not r.startswith(("#", "data:"))]
    failures.check(not outside, f"the page refers to what is not in it: {outside[:5]}")
    failures.check(not re.search(r"@import|url\(\s*['\"]?(?!#|data:)", page_text),
                   "the page's styles fetch something")


def check_lesson_first(failures, page_text, summary):
    """The page opens with the comparisons, each with its calls, and ends
    with how it was measured."""
    sections = re.findall(r'<section[^>]*\bid="([^"]+)"', page_text)
    if summary.get("comparisons"):
        failures.check(sections[:1] == ["lesson"],
                       f"the page's first section is {sections[:1]}, not the comparisons")
        lesson = page_text[page_text.find('id="lesson"'):]
        # Read as text: a call's quotes and brackets may be escaped in more
        # than one right way (&#39; or &#x27;).
        lesson = html.unescape(re.sub(r"<[^>]+>", "", lesson[:lesson.find("</section>")]))
        lesson = " ".join(lesson.split())
        # (The words are made from the summary's records, as the page's are.)
        for c in ProfileSummary.read(summary).comparisons:
            words = " ".join((calls_against(c) or "").split())
            failures.check(" ".join(c.call.split()) in lesson and words in lesson,
                           f"the comparisons do not show {c.call} with {words!r}")
    failures.check(sections[-1:] == ["measured"],
                   f"the page's last section is {sections[-1:]}, not how it was measured")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--instructions", default="",
                        help="the instructions job's summary.json, whose section is checked")
    parser.add_argument("--instructions-screenshot", default="")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "")
    parser.add_argument("--chromedriver", default=shutil.which("chromedriver") or "")
    options = parser.parse_args()
    try:
        import selenium  # noqa: F401
    except ImportError:
        selenium = None
    if not options.chromium or not options.chromedriver or selenium is None:
        print("SKIPPED: the page needs a browser to be checked in: Chromium, ChromeDriver and "
              "Selenium (apt-get install chromium chromium-driver python3-selenium)")
        sys.exit(SKIPPED)

    missing = [path for path in (options.page, options.summary) if not Path(path).is_file()]
    if missing:
        print(f"FAIL: no {', '.join(missing)}: the page is checked after the main job has "
              "written it (the test report.main-job, or cmake --build <build folder> --target "
              "profile-report)")
        sys.exit(1)
    failures = harness.Failures()
    page = Path(options.page).resolve()
    summary = json.loads(Path(options.summary).read_text())
    check_self_contained(failures, page.read_text())
    check_lesson_first(failures, page.read_text(), summary)
    graphs_drawn = shutil.which("dot") is not None

    check_handout(failures, page, summary)

    with tempfile.TemporaryDirectory(prefix="chromium-") as profile:
        browser = start_browser(options.chromium, options.chromedriver, profile)
        try:
            for width in LAPTOP_WIDTHS:
                browser.set_window_size(width, 900)
                browser.get(page.as_uri())
                shown = browser.execute_script(READ_PAGE)
                failures.check(shown["scrollWidth"] <= shown["innerWidth"],
                               f"at {width} px the page is {shown['scrollWidth']} px wide")

            for name, program in summary["programs"].items():
                section = shown["programs"].get(name)
                if not failures.check(section is not None, f"no section for {name}"):
                    continue
                missing = [t for t in expected_texts(name, program, summary)
                           if t not in section["text"]]
                failures.check(not missing, f"{name}: the page does not show {missing[:6]}")
                if graphs_drawn:
                    failures.check(section["nodes"] is not None
                                   and sorted(section["nodes"])
                                   == sorted(r["name"] for r in program["routines"]),
                                   f"{name}: call graph nodes {section['nodes']}")
            records = ProfileSummary.read(summary)
            for c in records.computations:
                failures.check(duration(c.seconds) in shown["text"],
                               f"the page does not show {c.call}'s time {duration(c.seconds)}")
                failures.check(agreement(c, records) in shown["text"],
                               f"the page does not show what the twin's samples say of {c.call}")
            if survey_text(records):
                failures.check(survey_text(records) in shown["text"],
                               "the page does not say which cores were used")

            errors = [entry["message"] for entry in browser.get_log("browser")
                      if entry.get("level") == "SEVERE"]
            failures.check(not errors, f"the browser reported errors: {errors[:3]}")

            browser.set_window_size(LAPTOP_WIDTHS[0], min(shown["height"] + 40, 16000))
            browser.get(page.as_uri())
            image = browser.get_screenshot_as_png()
            Path(options.screenshot).write_bytes(image)
            print(f"screenshot: {options.screenshot} ({len(image):,} bytes)")

            if options.instructions:
                counted = json.loads(Path(options.instructions).read_text())
                browser.set_window_size(LAPTOP_WIDTHS[0], 900)
                shown = browser.execute_script(READ_INSTRUCTIONS)
                check_instructions(failures, shown, counted)
                if options.instructions_screenshot:
                    browser.set_window_size(LAPTOP_WIDTHS[0], min(shown["height"] + 40, 16000))
                    browser.execute_script(
                        "document.getElementById('instructions').scrollIntoView();")
                    image = browser.get_screenshot_as_png()
                    Path(options.instructions_screenshot).write_bytes(image)
                    print(f"screenshot: {options.instructions_screenshot} ({len(image):,} bytes)")
        finally:
            browser.quit()
    failures.exit()


if __name__ == "__main__":
    main()
