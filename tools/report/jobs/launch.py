"""How every job is started: the job skeleton (core.job) with the job's
reader, every registered job's results folder for the page, and the page
and the lesson written last (jobs.publish)."""

from report import jobs
from report.core import job
from report.jobs import publish


def run(kind, body, description, **options):
    """Runs the job of this kind (core.job.run): body(Context) -> Outcome;
    options as core.job.run takes them (gprof, extra_arguments,
    default_page)."""
    job.run(kind, body, description, read=lambda folder: jobs.read(folder, kind),
            kinds=jobs.JOBS, publish=publish.publish, **options)
