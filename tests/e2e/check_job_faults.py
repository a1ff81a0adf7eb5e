"""The main job keeps its last good results through every way a run can go
wrong, and says what went wrong in one line: a write that fails part way
(a file-size limit, and a full disk where a small tmpfs can be mounted),
a program that crashes, exits with a status or never ends, two runs in
one build folder at once, and Ctrl-C in the middle, which must end the job
within 2 s leaving no process and no temporary folder behind. A summary of
another job that cannot be read is named on the page and in one line,
never taken for a job that has not run.

usage: check_job_faults.py --report profile_report.py --config C --gprof G --nm N
"""

import argparse
import html
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import harness

# Longer than any run of the job on one program takes, even on a busy
# machine.
JOB_SECONDS = 180


def job(options, out, config=None, extra=(), env=None, limit_bytes=None, start_only=False):
    """Runs the main job on out; returns (status, what it printed, seconds),
    or with start_only the running process."""
    command = [sys.executable, options.report, "--config", config or options.config,
               "--out", str(out), "--gprof", options.gprof, "--nm", options.nm, *extra]

    def limit():
        if limit_bytes:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_bytes, limit_bytes))
    environment = {**os.environ, **(env or {})}
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, env=environment, preexec_fn=limit,
                               start_new_session=True)
    if start_only:
        return process
    begun = time.monotonic()
    try:
        printed, _ = process.communicate(timeout=JOB_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        printed, _ = process.communicate()
        printed += f"\n(the job did not end within {JOB_SECONDS} s and was killed)"
    return process.returncode, printed, time.monotonic() - begun


def snapshot(out):
    """The bytes of every result file under out (the log, the status and
    the lock are no results; the page, and its printed handout, are written
    again to say how the last run ended, and its results are held by
    programs_shown)."""
    return {str(p.relative_to(out)): p.read_bytes() for p in sorted(out.rglob("*"))
            if p.is_file() and p.name not in ("job.log", "status.json", ".lock", "cores.json",
                                               "report.html", "report.pdf")}


def programs_shown(out):
    """The page's sections of the programs' results."""
    page = (out / "report.html").read_text(encoding="utf-8")
    return [re.sub(r'\n?<p class="job-state[^"]*">.*?</p>', "", section, flags=re.S)
            for section in re.findall(r'<section class="program".*?</section>', page,
                                      flags=re.S)]


def last_line(printed):
    lines = [line for line in printed.strip().splitlines() if line.strip()]
    return lines[-1] if lines else ""


def check_kept(failures, out, before, case, shown=None):
    """The last good results exactly as they were, and shown as they were
    on a whole page; valid JSON; no staging folder or temporary file
    left."""
    if shown is not None:
        failures.check(programs_shown(out) == shown,
                       f"{case}: the page no longer shows the last good results")
    after = snapshot(out)
    changed = sorted(name for name in set(before) | set(after)
                     if before.get(name) != after.get(name))
    failures.check(not changed, f"{case}: the last good results changed: {changed[:5]}")
    try:
        json.loads((out / "summary.json").read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        failures.check(False, f"{case}: summary.json is no longer JSON: {error}")
    page = (out / "report.html").read_text(encoding="utf-8")
    failures.check(page.rstrip().endswith("</html>"), f"{case}: the page is cut")
    left = [p.name for p in out.iterdir() if p.name.startswith(".new-")]
    left += [p.name for p in out.rglob(".*.tmp")]
    failures.check(not left, f"{case}: left behind: {left}")


def check_one_line(failures, printed, case, *words):
    """The job's failure said in one line naming the cause, no traceback."""
    failures.check("Traceback" not in printed, f"{case}: a traceback was printed:\n{printed}")
    line = last_line(printed)
    for word in words:
        failures.check(word in line, f"{case}: {word!r} not in the last line {line!r}")


def fill(path):
    """Fills the disk that path is on, to its last byte: written unbuffered,
    so that no byte is left to a close that would fail outside the loop."""
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        for size in (1 << 16, 1 << 10, 1):
            while True:
                try:
                    if os.write(descriptor, b"\0" * size) < size:
                        break
                except OSError:
                    break
    finally:
        os.close(descriptor)


def processes_running(marker):
    found = subprocess.run(["pgrep", "-f", marker], capture_output=True, text=True)
    return [pid for pid in found.stdout.split() if int(pid) != os.getpid()]


def stand_in_config(options, folder, kind):
    """The program list with the profiled program replaced by a stand-in
    that crashes, fails or never ends, and nothing timed by the harness: the
    fault under test is the program's alone, and a harness given the same
    short time limit on a loaded machine would reach it first."""
    config = json.loads(Path(options.config).read_text())
    script = Path(folder) / f"stand-in-{kind}"
    body = {"crash": "kill -SEGV $$", "fail": "exit 3",
            "loop": "while :; do :; done"}[kind]
    script.write_text(f"#!/bin/sh\ncat > /dev/null\n{body}\n")
    script.chmod(0o755)
    for program in config["programs"]:
        program["binary"] = str(script)
    config["timed"] = False
    path = Path(folder) / f"config-{kind}.json"
    path.write_text(json.dumps(config))
    return path, config["programs"][0]["name"], str(script)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--report", "--config", "--gprof", "--nm"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    failures = harness.Failures()
    scratch = Path(tempfile.mkdtemp(prefix="job-faults-"))
    try:
        run_cases(failures, options, scratch)
    finally:
        subprocess.run(["umount", str(scratch / "small")], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)
    failures.exit()


def run_cases(failures, options, scratch):
    out = scratch / "out"
    # The last good results, and other jobs' summaries the page cannot
    # read: one cut short, one of the wrong shape.
    cut, wrong = scratch / "growth", scratch / "optimised"
    cut.mkdir()
    wrong.mkdir()
    (cut / "summary.json").write_text('{"routines": [{"routine": "f", "n": [1, 2')
    (wrong / "summary.json").write_text("[]")
    others = ["--results", f"growth={cut}", "--results", f"optimised={wrong}"]
    status, printed, _ = job(options, out, extra=others)
    failures.check(status == 0, f"a good run ended with {status}:\n{printed[-2000:]}")
    if status != 0:
        return
    page = (out / "report.html").read_text(encoding="utf-8")
    for path, words in ((cut, "truncated at byte"), (wrong, "not a summary")):
        line = f"{path / 'summary.json'} cannot be read ({words}"
        failures.check(line in printed, f"the job did not say {line!r}:\n{printed[-1500:]}")
        failures.check(html.escape(line, quote=True) in page, f"the page does not say {line!r}")
    failures.check("No results yet: <code>cmake --workflow --preset growth" not in page,
                   "a growth summary cut short is shown as a job not run")
    failures.check("Made " in page, "the page does not say when its results were made")
    before = snapshot(out)
    shown = programs_shown(out)
    failures.check(shown, "the page shows no program")

    # A write that fails part way: the file-size limit of `ulimit -f 100`.
    status, printed, _ = job(options, out, limit_bytes=102400)
    failures.check(status == 1, f"under a file-size limit the job ended with {status}")
    check_one_line(failures, printed, "file-size limit", "cannot write",
                   "larger than the limit")
    check_kept(failures, out, before, "file-size limit", shown)

    # A full disk, where a small tmpfs can be mounted.
    small = scratch / "small"
    small.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", str(small)],
                      capture_output=True).returncode == 0:
        full = small / "out"
        shutil.copytree(out, full)
        kept = snapshot(full)
        # An empty log frees nothing when the job opens it anew: even the
        # traceback the log would keep finds no room.
        (full / "job.log").write_bytes(b"")
        fill(small / "filler")
        status, printed, _ = job(options, full)
        failures.check(status == 1, f"on a full disk the job ended with {status}")
        check_one_line(failures, printed, "full disk", "cannot write", "no space left")
        (small / "filler").unlink()
        check_kept(failures, full, kept, "full disk")
    else:
        print("no tmpfs could be mounted here: the full disk is left to the file-size limit")

    # Programs that crash, fail or never end.
    for kind, words, env in (("crash", "was killed by SIGSEGV", {}),
                             ("fail", "exited with status 3", {}),
                             ("loop", "ran past its time limit of 3 s",
                              {"COSTS_TIME_LIMIT": "3"})):
        config, name, script = stand_in_config(options, scratch, kind)
        status, printed, took = job(options, out, config=config, env=env)
        failures.check(status == 1, f"{kind}: the job ended with {status}")
        check_one_line(failures, printed, kind, f"{name} (profiled) {words}")
        check_kept(failures, out, before, kind, shown)
        status_file = json.loads((out / "status.json").read_text())
        failures.check(status_file.get("state") == "failed" and words in status_file["error"],
                       f"{kind}: status.json says {status_file}")
        page = (out / "report.html").read_text(encoding="utf-8")
        failures.check("The last run of this job failed" in page and words in page,
                       f"{kind}: the page does not show the failed run")
        section = re.search(rf'<section class="program" id="program-{name}".*?</section>',
                            page, flags=re.S)
        failures.check(section and words in section.group(0),
                       f"{kind}: {name}'s section does not say what its last run did")
        if kind == "loop":
            failures.check(took < 3 + 5 + 30, f"the looping program held the job {took:.0f} s")
        failures.check(not processes_running(script), f"{kind}: the stand-in still runs")

    # Ctrl-C in the middle: the terminal's SIGINT to the job's group.
    config, name, script = stand_in_config(options, scratch, "loop")
    running = job(options, out, config=config, start_only=True)
    deadline = time.monotonic() + 60
    while not processes_running(script) and time.monotonic() < deadline:
        time.sleep(0.1)
    failures.check(processes_running(script), "the looping stand-in never started")
    os.killpg(running.pid, signal.SIGINT)
    sent = time.monotonic()
    try:
        printed, _ = running.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(running.pid, signal.SIGKILL)
        printed, _ = running.communicate()
    took = time.monotonic() - sent
    failures.check(took <= 2.0, f"Ctrl-C took {took:.1f} s to end the job")
    failures.check(running.returncode == 130, f"Ctrl-C: the job ended with {running.returncode}")
    check_one_line(failures, printed, "Ctrl-C", "stopped by SIGINT")
    time.sleep(0.2)
    failures.check(not processes_running(script), "Ctrl-C: the stand-in still runs")
    check_kept(failures, out, before, "Ctrl-C", shown)

    # Two runs in one build folder at once: the second waits, both end
    # with valid results.
    first = job(options, out, start_only=True)
    time.sleep(0.5)
    second = job(options, out, start_only=True)
    outputs = [process.communicate(timeout=2 * JOB_SECONDS)[0] for process in (first, second)]
    failures.check([first.returncode, second.returncode] == [0, 0],
                   f"two runs at once ended with {first.returncode}, {second.returncode}:\n"
                   + "\n".join(o[-800:] for o in outputs))
    failures.check(any("waiting for it to end" in o for o in outputs),
                   "neither of two runs at once said it waited for the other")
    check_kept(failures, out, snapshot(out), "two runs at once")


if __name__ == "__main__":
    main()
