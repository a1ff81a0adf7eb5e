"""What every job does last: the one page from every job's results, and
the lesson on the terminal."""

from report.core.console import say
from report.jobs.lesson import terminal as lesson_terminal
from report.page.page import lesson_rows, write_page


def publish(kind, status, page_path, folders):
    """What every job does last: the page from every job's results, each
    other job's summary that cannot be read said in one line; and, where
    the job succeeded, the lesson on the terminal."""
    if page_path:
        # A stopped job ends at once: the page says so, and the handout
        # (seconds of Chromium) is left as the last run printed it.
        written, problems = write_page(page_path, folders,
                                       handout=status.get("state") != "stopped")
        for kind_, problem in problems.items():
            if kind_ != kind:
                say(problem)
        if written:
            say(f"The page: {written}")
    if status.get("state") == "ok":
        # The last screen: the lesson, from every job's last good results.
        lesson = lesson_terminal.render(lesson_rows(folders))
        if lesson:
            say()
            say(lesson)
