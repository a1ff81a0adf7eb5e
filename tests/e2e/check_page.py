"""The main job's page, opened in a real browser: headless Chromium, driven
by Selenium through ChromeDriver (Debian's python3-selenium). Checks that
the page renders every program's figures from summary.json and its call
graph, fits a phone's width (400 px) and a laptop's, every table's first
column in view however far the table scrolls in its box and every call
graph's text legible, each picture named to a screen reader, fetches
nothing and reports no script or resource error; keeps a screenshot of the
whole page at a laptop's width and at a phone's; and, where the job
printed it, that the handout (report.pdf, read with pdftotext) holds the
comparisons and every program's section. Without Chromium, ChromeDriver or
Selenium the test is skipped (exit status 77), naming the packages.

usage: check_page.py --page report.html --summary summary.json --screenshot report.png
                     [--phone-screenshot PNG]
                     [--instructions summary.json --instructions-screenshot PNG]
                     [--chromium PATH] [--chromedriver PATH]
       check_page.py --check markup --page report.html
       check_page.py --check handout --page report.html

With the instructions job's summary, also checks that job's section with
every source view open, and keeps a screenshot of it. The phone's
screenshot is the laptop's name with -400px before its suffix, unless
named.

--check markup: Debian's tidy (tidy -q -e) has nothing to say of the page;
skipped (77) without tidy. --check handout: no page of the printed
handout (report.pdf beside the page) ends with a heading, which belongs
with what follows it; skipped (77) without pdftotext (poppler-utils) or,
where no handout was printed, without Chromium.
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
PHONE_WIDTH = 400
LAPTOP_WIDTHS = (1280, 1024)
# The smallest text of a call graph, in CSS pixels: the page never draws
# one below its 10-point labels at 10 px (less 1 %, its sizes being whole
# pixels), and scrolls it in its box instead.
LEGIBLE_PX = 10 * 0.99
# The tallest screenshot taken (headless Chromium draws it in software).
SCREENSHOT_HEIGHT = 32000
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


# Every table that scrolls in its box, scrolled as far right as it goes
# (every collapsed part opened): where its rows' first cells then are, and
# the box's edges; and each inline picture's name and size.
READ_LAYOUT = """
for (const details of document.querySelectorAll("details")) details.open = true;
const tables = [];
for (const box of document.querySelectorAll(".scroll")) {
  const table = box.querySelector("table");
  if (!table) continue;
  box.scrollLeft = box.scrollWidth;
  const edge = box.getBoundingClientRect();
  const section = box.closest("section");
  const cells = [];
  for (const row of table.rows) {
    const cell = row.cells[0];
    // A row of words under another is none of the column's.
    if (!cell || cell.colSpan > 1 || !cell.textContent.trim()) continue;
    const at = cell.getBoundingClientRect();
    cells.push({text: cell.textContent.trim().slice(0, 60), left: at.left, right: at.right});
  }
  tables.push({section: section ? section.id : "", scrolls: box.scrollWidth > box.clientWidth,
               left: edge.left, right: edge.right, cells: cells});
  box.scrollLeft = 0;
}
const pictures = [];
for (const svg of document.querySelectorAll("svg")) {
  const figure = svg.closest("figure");
  const title = svg.querySelector(":scope > title");
  const box = svg.viewBox.baseVal;
  const scale = box && box.width ? svg.getBoundingClientRect().width / box.width : null;
  const sizes = Array.from(svg.querySelectorAll("text[font-size]"),
                           t => parseFloat(t.getAttribute("font-size")));
  pictures.push({kind: figure ? figure.className : "", role: svg.getAttribute("role"),
                 label: svg.getAttribute("aria-label"), title: title ? title.textContent : null,
                 width: svg.getAttribute("width"), height: svg.getAttribute("height"),
                 smallest: scale && sizes.length ? Math.min(...sizes) * scale : null});
}
return {tables: tables, pictures: pictures, scrollWidth: document.documentElement.scrollWidth,
        innerWidth: window.innerWidth};
"""


def check_layout(failures, shown, width):
    """At one window's width: the page no wider than the window, each
    table's first column in view in its box however far it scrolls, each
    call graph's smallest text legible."""
    failures.check(shown["scrollWidth"] <= shown["innerWidth"],
                   f"at {width} px the page is {shown['scrollWidth']} px wide, with the "
                   "sources open")
    for table in shown["tables"]:
        out = [c["text"] for c in table["cells"]
               if c["left"] < table["left"] - 1 or c["right"] > table["right"] + 1]
        failures.check(not out, f"at {width} px, scrolled, a table of #{table['section']} "
                                f"hides its first column: {out[:3]}")
    for picture in shown["pictures"]:
        if "callgraph" in picture["kind"] and picture["smallest"] is not None:
            failures.check(picture["smallest"] >= LEGIBLE_PX,
                           f"at {width} px a call graph's text is {picture['smallest']:.1f} px "
                           f"high, under {LEGIBLE_PX:.1f}: {picture['label']}")


def check_pictures(failures, pictures):
    """Each inline picture is an image named to a screen reader, sized in
    what HTML takes (whole pixels), and each plot has a title of its own."""
    for picture in pictures:
        name = picture["label"] or picture["title"] or picture["kind"]
        failures.check(picture["role"] == "img" and (picture["label"] or "").strip(),
                       f"a picture ({name}) is not an image with a label: role "
                       f"{picture['role']!r}, aria-label {picture['label']!r}")
        failures.check(all(re.fullmatch(r"\d+", picture[d] or "") for d in ("width", "height")),
                       f"a picture ({name}) is {picture['width']} by {picture['height']}, not "
                       "whole pixels")
        if picture["kind"] and "callgraph" not in picture["kind"]:
            failures.check((picture["title"] or "").strip(), f"a plot ({name}) has no <title>")


def phone_screenshot(options):
    if options.phone_screenshot:
        return options.phone_screenshot
    path = Path(options.screenshot)
    return str(path.with_name(f"{path.stem}-{PHONE_WIDTH}px{path.suffix}"))


def screenshot(browser, page, width, height, path):
    """The whole page at a window's width, as it opens (at a phone's width
    it is half again as tall as at a laptop's)."""
    browser.set_window_size(width, min(height + 40, SCREENSHOT_HEIGHT))
    browser.get(page.as_uri())
    image = browser.get_screenshot_as_png()
    Path(path).write_bytes(image)
    print(f"screenshot at {width} px: {path} ({len(image):,} bytes)")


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


def check_markup(page):
    """Debian's tidy has nothing to say of the page: each warning it gives
    is a fault of the page's markup (an empty element it would drop, a
    style outside the head, a size HTML does not take)."""
    if not shutil.which("tidy"):
        print("SKIPPED: tidy is not installed (apt-get install tidy): the page's markup is not "
              "checked")
        sys.exit(SKIPPED)
    said = subprocess.run(["tidy", "-q", "-e", str(page)], capture_output=True, text=True)
    lines = (said.stdout + said.stderr).splitlines()
    failures = harness.Failures()
    failures.check(said.returncode == 0 and not lines,
                   f"tidy -q -e {page} (status {said.returncode}) says {len(lines)} lines: "
                   + " | ".join(lines[:8]))
    failures.exit()


def headings(page_text):
    """The text of each heading of the page, its white space as one."""
    found = re.findall(r"<h[1-6][^>]*>(.*?)</h[1-6]>", page_text, re.S)
    return {" ".join(html.unescape(re.sub(r"<[^>]+>", "", h)).split()) for h in found}


def page_feet(handout):
    """Each page of the handout, its last lines: pdftotext's text of the
    pages, one form feed apart."""
    text = subprocess.run(["pdftotext", str(handout), "-"], capture_output=True, text=True,
                          check=True).stdout
    pages = text.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return [[" ".join(line.split()) for line in p.splitlines() if line.strip()] for p in pages]


def check_page_feet(failures, page_text, handout):
    """No page of the handout but the last ends with a heading, whose
    section then starts on the next page (a heading may take up to three
    lines)."""
    titles = headings(page_text)
    pages = page_feet(handout)
    for number, lines in enumerate(pages[:-1], start=1):
        ending = [" ".join(lines[-k:]) for k in range(1, 4) if len(lines) >= k]
        alone = [t for t in ending if t in titles]
        failures.check(not alone, f"page {number} of {len(pages)} of the handout ends with the "
                                  f"heading {alone[:1]}")
    return len(pages)


def check_handout_pages(page):
    """The handout printed beside the page, page by page."""
    handout = page.with_suffix(".pdf")
    if not shutil.which("pdftotext"):
        print("SKIPPED: pdftotext is not installed (apt-get install poppler-utils): the "
              "handout's pages are not read")
        sys.exit(SKIPPED)
    if not handout.is_file() and not chromium_program():
        print(f"SKIPPED: no handout {handout}: Chromium, which prints it, is not installed "
              "(apt-get install chromium)")
        sys.exit(SKIPPED)
    failures = harness.Failures()
    if failures.check(handout.is_file() and handout.stat().st_size > 0,
                      f"no printed handout {handout}"):
        pages = check_page_feet(failures, page.read_text(), handout)
        print(f"the handout: {pages} pages")
    failures.exit()


def chromium_program():
    return shutil.which("chromium") or ""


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
    parser.add_argument("--check", choices=("browser", "markup", "handout"), default="browser",
                        help="what is checked: the page in the browser (the default), its "
                             "markup by tidy, or the printed handout's pages")
    parser.add_argument("--page", required=True)
    parser.add_argument("--summary")
    parser.add_argument("--screenshot")
    parser.add_argument("--phone-screenshot", default="",
                        help=f"the page at {PHONE_WIDTH} px (default: beside --screenshot)")
    parser.add_argument("--instructions", default="",
                        help="the instructions job's summary.json, whose section is checked")
    parser.add_argument("--instructions-screenshot", default="")
    parser.add_argument("--chromium", default=chromium_program())
    parser.add_argument("--chromedriver", default=shutil.which("chromedriver") or "")
    options = parser.parse_args()
    page = Path(options.page).resolve()
    if options.check != "browser" and not page.is_file():
        print(f"FAIL: no {page}: the page is checked after a job has written it")
        sys.exit(1)
    if options.check == "markup":
        check_markup(page)
    if options.check == "handout":
        check_handout_pages(page)
    if not options.summary or not options.screenshot:
        parser.error("the browser's check needs --summary and --screenshot")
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
    summary = json.loads(Path(options.summary).read_text())
    check_self_contained(failures, page.read_text())
    check_lesson_first(failures, page.read_text(), summary)
    graphs_drawn = shutil.which("dot") is not None

    check_handout(failures, page, summary)

    with tempfile.TemporaryDirectory(prefix="chromium-") as profile:
        browser = start_browser(options.chromium, options.chromedriver, profile)
        try:
            for width in (PHONE_WIDTH,) + LAPTOP_WIDTHS:
                browser.set_window_size(width, 900)
                browser.get(page.as_uri())
                shown = browser.execute_script(READ_PAGE)
                failures.check(shown["scrollWidth"] <= shown["innerWidth"],
                               f"at {width} px the page is {shown['scrollWidth']} px wide")
                if width == PHONE_WIDTH:
                    screenshot(browser, page, width, shown["height"], phone_screenshot(options))
                    browser.set_window_size(width, 900)
                    browser.get(page.as_uri())
                check_layout(failures, browser.execute_script(READ_LAYOUT), width)
                browser.get(page.as_uri())
                shown = browser.execute_script(READ_PAGE)
            check_pictures(failures, browser.execute_script(READ_LAYOUT)["pictures"])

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

            browser.set_window_size(LAPTOP_WIDTHS[0], 900)
            browser.get(page.as_uri())
            screenshot(browser, page, LAPTOP_WIDTHS[0],
                       browser.execute_script(READ_PAGE)["height"], options.screenshot)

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
