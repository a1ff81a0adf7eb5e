"""The change job on a scratch git repository: a copy of the source tree
whose programs are two small ones of tests/change/, the one committed in
its first version (before/) and edited to its second (after/), the other
left alone. The job, run as `cmake --workflow --preset change` runs it:
- lists the unchanged program as such and measures only the changed one;
- says first that the edit changed what the program prints, with the line;
- names the routines whose source changed, and lines each one up before
  and after, with words that name its rows;
- counts each computation's instructions in both builds exactly as
  callgrind does, run here on its own on each build's driver;
- times the work made twice after the edit against the work made once,
  in turns on one core: the known ratio, 2, lies in the ratio's interval;
- finds the class of counts that the edit changed (constant -> n).
Then each bad input, in one line: no git checkout and no COSTS_BASELINE,
an unknown revision, a missing folder, a folder that is no version of the
project, a baseline that does not build, a baseline whose program crashes
(named as the baseline's); and an edit of the tools alone, which is said
not to be measured, and no change at all, which is said and ends with 0.
Between baselines: two folders whose programs differ, one after the other
and back, each run giving its own baseline's counts (callgrind alone on
that build's driver) with nothing rebuilt that need not be; and the same
counts and routines through a build folder that is a symbolic link.

usage: check_change.py --source DIR --fixture DIR [--cxx CXX] [--generator G]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import harness

from report.jobs.change import figures as change_figures, words as change_words
from report.tools import callgrind_format
from report.tools import valgrind

LIST_LINE = "set(PROGRAMS "
CHANGED, UNCHANGED = "dvojnasobek", "stala"
# The edit makes prace(1000000) make its sum twice: twice the work.
KNOWN_RATIO = 2.0


def tree_copy(source, target, fixture):
    """The build description, cmake/ and tools/ of the source tree, with
    the fixture's programs and the list of programs naming them alone."""
    target.mkdir(parents=True)
    for entry in ("CMakeLists.txt", "CMakePresets.json"):
        shutil.copy(source / entry, target / entry)
    for entry in ("cmake", "tools"):
        shutil.copytree(source / entry, target / entry,
                        ignore=shutil.ignore_patterns("__pycache__"))
    lines = (target / "CMakeLists.txt").read_text().splitlines(keepends=True)
    listing = [i for i, line in enumerate(lines) if line.startswith(LIST_LINE)]
    lines[listing[0]] = f"{LIST_LINE}{CHANGED} {UNCHANGED})\n"
    (target / "CMakeLists.txt").write_text("".join(lines))
    shutil.copytree(fixture / CHANGED / "before", target / CHANGED)
    shutil.copytree(fixture / UNCHANGED, target / UNCHANGED)


def git(tree, *arguments):
    subprocess.run(["git", "-C", str(tree), "-c", "user.name=check", "-c",
                    "user.email=check@localhost", *arguments], check=True,
                   capture_output=True)


def job(tree, options, baseline=None, source=None):
    """The change job as its build target runs it, with COSTS_BASELINE."""
    env = {k: v for k, v in os.environ.items() if k != "COSTS_BASELINE"}
    if baseline is not None:
        env["COSTS_BASELINE"] = baseline
    build = tree / "build" / "change"
    return subprocess.run(
        [sys.executable, str(tree / "tools" / "change_report.py"), "--config",
         str(build / "programs.json"), "--out", str(build), "--source", str(source or tree),
         "--cxx", options.cxx or "c++", f"--generator={options.generator}",
         "--gprof", shutil.which("gprof") or "gprof", "--nm", shutil.which("nm") or "nm"],
        capture_output=True, text=True, env=env, check=False)


def one_line(failures, done, expected, what):
    said = [line for line in done.stdout.splitlines() if "change job failed" in line]
    failures.check(done.returncode != 0 and len(said) == 1 and expected in said[0],
                   f"{what}: status {done.returncode}, said {said or done.stdout[-800:]!r}")


def alone(tool, driver, index, scratch):
    """What callgrind counts of a computation made by its driver, on its
    own: the calls from the routine's invoker inside the driver's call."""
    out = Path(scratch) / f"alone-{Path(driver).name}-{index}.out"
    subprocess.run([tool, *valgrind.callgrind_options(out, "--collect-atstart=no",
                                                      f"--toggle-collect={valgrind.MADE}"),
                    driver, str(index)], check=True, capture_output=True, cwd=scratch)
    profile = callgrind_format.read_file(out)
    return sum(a.inclusive for (caller, _), a in profile.arcs.items()
               if caller.startswith(valgrind.INVOKER))


def baseline_folder(bare, folder, prace):
    """A copy of the tree whose changed program's prace is the given body,
    from its first version."""
    shutil.copytree(bare, folder)
    text = (folder / CHANGED / "main.cpp").read_text()
    (folder / CHANGED / "main.cpp").write_text(
        text.replace("return soucet(n) + soucet(n);", prace).replace(
            "Prace dvakrat", "Prace"))
    return folder


def baseline_counts(tree, scratch):
    """prace(1000000)'s instructions as callgrind counts them on the
    baseline build's driver alone."""
    driver = (tree / "build" / "change" / "baseline-build" / "bin" / "instructions" / "driver"
              / f"{CHANGED}-O0")
    return alone(shutil.which("valgrind"), driver, 0, scratch)


def check_baselines(failures, tree, options, bare, scratch):
    """Two baselines whose programs differ, one after the other and back:
    each run's figures are its own baseline's, and what did not change is
    not built again."""
    first = baseline_folder(bare, Path(scratch) / "first", "return soucet(n);")
    second = baseline_folder(bare, Path(scratch) / "second", "return soucet(n / 2);")
    probe = tree / "build" / "change" / "baseline-build" / "bin" / "harness" / "core-probe"
    built = {}
    for run, folder in enumerate((first, second, first)):
        done = job(tree, options, str(folder))
        path = tree / "build" / "change" / "summary.json"
        if not failures.check(done.returncode == 0, f"against {folder.name}: status "
                                                    f"{done.returncode}: {done.stdout[-1500:]}"):
            return
        row = next(c for c in json.loads(path.read_text())["computations"]
                   if c["call"] == "prace(1000000)")
        counted = baseline_counts(tree, scratch)
        failures.check(row["instructions_before"] == counted,
                       f"run {run + 1}, against {folder.name}: {row['instructions_before']} "
                       f"instructions before, {counted} by callgrind on its baseline's build")
        built.setdefault(folder.name, []).append(counted)
        if probe.is_file():
            built.setdefault("probe", []).append(probe.stat().st_mtime_ns)
    failures.check(len(set(built[first.name])) == 1 and built[first.name][0] != built[second.name][0],
                   f"the two baselines' counts: {built}")
    failures.check(len(set(built.get("probe", [0]))) == 1,
                   "the baseline's core probe, which no baseline changes, was built again")


def check_linked_build(failures, tree, options, summary):
    """The same figures from a build folder that is a symbolic link to a
    folder elsewhere (another disk, say), configured and run through the
    link as the preset's build folder would be."""
    elsewhere = tree.parent / "elsewhere"
    elsewhere.mkdir()
    link = tree / "build" / "linked"
    link.symlink_to(elsewhere)
    env = {k: v for k, v in os.environ.items() if k != "COSTS_BASELINE"}
    configure = ["cmake", "-S", str(tree), "-B", str(link), "-DBUILD_TESTING=OFF"]
    if options.cxx:
        configure.append(f"-DCMAKE_CXX_COMPILER={options.cxx}")
    if options.generator:
        configure += ["-G", options.generator]
    for step in (configure, ["cmake", "--build", str(link), "--target", "change-report"]):
        done = subprocess.run(step, capture_output=True, text=True, env=env, check=False)
        if not failures.check(done.returncode == 0, f"through a linked build folder, "
                                                    f"{step[1]}: status {done.returncode}: "
                                                    f"{done.stdout[-1500:]}"):
            return
    linked = json.loads((link / "summary.json").read_text())
    for key in ("changed_routines", "added_routines", "removed_routines"):
        failures.check(linked["programs"][CHANGED].get(key) == summary["programs"][CHANGED].get(key),
                       f"through a linked build folder, {key}: "
                       f"{linked['programs'][CHANGED].get(key)}, else "
                       f"{summary['programs'][CHANGED].get(key)}")
    counts = [{c["call"]: (c["instructions_before"], c["instructions_after"])
               for c in s["computations"]} for s in (linked, summary)]
    failures.check(counts[0] == counts[1], f"through a linked build folder: {counts}")


def check_figures(failures, tree, summary, scratch):
    programs = summary["programs"]
    failures.check(programs.get(UNCHANGED, {}).get("state") == "unchanged"
                   and programs.get(CHANGED, {}).get("state") == "changed",
                   f"programs: { {n: p['state'] for n, p in programs.items()} }")
    failures.check(all(c["program"] == CHANGED for c in summary["computations"]),
                   "the unchanged program was measured again")
    changed = programs.get(CHANGED, {})
    # The output first, in the sentences made from the summary's records.
    records = change_figures.Summary.read(summary)
    headlines = change_words.change_headlines(records)
    failures.check(changed.get("stdout_same") is False and headlines and headlines[0].startswith(
        f"{CHANGED} prints other bytes after the change: line 1, 'Prace: "),
                   f"the first headline: {headlines[:1]}")
    failures.check(changed.get("changed_routines") == ["main", "prace", "trojuhelnik"],
                   f"changed routines: {changed.get('changed_routines')}")
    # The changed routine's lines side by side, and the words on its rows.
    view = (changed.get("lines") or {}).get("prace", {})
    left = [r["left"]["source"] for r in view.get("lines", []) if r["left"]]
    right = [r["right"]["source"] for r in view.get("lines", []) if r["right"]]
    failures.check("return soucet(n);" in left and "return soucet(n) + soucet(n);" in right,
                   f"prace's lines: {left} | {right}")
    said = (change_words.view_difference("prace", records.programs[CHANGED].lines["prace"])
            if "prace" in (changed.get("lines") or {}) else "")
    failures.check("return soucet(n) + soucet(n);" in (said or ""), f"prace's words: {said}")
    # Each computation's instructions, as callgrind counts them alone.
    tool = shutil.which("valgrind")
    drivers = {"before": tree / "build" / "change" / "baseline-build" / "bin" / "instructions"
               / "driver" / f"{CHANGED}-O0",
               "after": tree / "build" / "change" / "bin" / "instructions" / "driver"
               / f"{CHANGED}-O0"}
    rows = {c["call"]: c for c in summary["computations"]}
    for index, call in enumerate(("prace(1000000)", "trojuhelnik(1000)")):
        row = rows.get(call, {})
        for side in ("before", "after"):
            counted = alone(tool, drivers[side], index, scratch)
            failures.check(row.get(f"instructions_{side}") == counted,
                           f"{call} {side}: {row.get(f'instructions_{side}')} instructions by "
                           f"the job, {counted} by callgrind alone")
    work = rows.get("prace(1000000)", {})
    if work.get("instructions_before"):
        failures.check(abs(work["instructions_after"] / work["instructions_before"]
                           - KNOWN_RATIO) < 1e-3, f"prace's instructions: {work}")
    # Its time, the two builds in turns on one core: the known ratio lies
    # in the interval.
    failures.check(work.get("time_ratio_low") is not None
                   and work["time_ratio_low"] <= KNOWN_RATIO <= work["time_ratio_high"],
                   f"prace's time ratio {work.get('time_ratio')} "
                   f"({work.get('time_ratio_low')}-{work.get('time_ratio_high')}), "
                   f"the work {KNOWN_RATIO} times: {work.get('measurements')}")
    # The class of counts the edit changed, said.
    sweeps = {s["routine"]: s for s in summary["sweeps"]}
    failures.check(sweeps.get("trojuhelnik", {}).get("class_before") == "1"
                   and sweeps["trojuhelnik"].get("class_after") == "n"
                   and "trojuhelnik (n): constant → n" in headlines,
                   f"trojuhelnik's class: {sweeps.get('trojuhelnik')}, headlines {headlines}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--cxx", default="")
    parser.add_argument("--generator", default="")
    options = parser.parse_args()
    if not shutil.which("valgrind"):
        print("valgrind is not installed (apt-get install valgrind): skipped")
        sys.exit(77)
    source, fixture = Path(options.source).resolve(), Path(options.fixture).resolve()
    failures = harness.Failures()
    with tempfile.TemporaryDirectory(prefix="change-") as scratch:
        tree = Path(scratch) / "tree"
        tree_copy(source, tree, fixture)
        git(tree, "init", "-q")
        git(tree, "add", "-A")
        git(tree, "commit", "-q", "-m", "before")
        for name in ("main.cpp", "costs.cpp"):
            shutil.copy(fixture / CHANGED / "after" / name, tree / CHANGED / name)
        env = {k: v for k, v in os.environ.items() if k != "COSTS_BASELINE"}
        configure = []
        if options.cxx:
            configure = [f"-DCMAKE_CXX_COMPILER={options.cxx}"]
        # The preset as a user runs it; its compiler where the tests name one.
        if configure:
            subprocess.run(["cmake", "--preset", "change", *configure], cwd=tree, env=env,
                           capture_output=True, check=False)
        done = subprocess.run(["cmake", "--workflow", "--preset", "change"], cwd=tree, env=env,
                              capture_output=True, text=True, check=False)
        failures.check(done.returncode == 0, f"the change job failed ({done.returncode}):\n"
                                             f"{done.stdout[-3000:]}{done.stderr[-2000:]}")
        path = tree / "build" / "change" / "summary.json"
        if path.is_file():
            check_figures(failures, tree, json.loads(path.read_text()), scratch)
            page = (tree / "build" / "profile" / "report.html")
            failures.check(page.is_file() and 'id="change"' in page.read_text()
                           and "What the change did" in page.read_text(),
                           "the page lacks the section of the change")

        # Bad input, one line each; the last good results stay.
        kept = path.read_bytes() if path.is_file() else None
        one_line(failures, job(tree, options, "HEAD~5"), "COSTS_BASELINE=HEAD~5: no revision",
                 "an unknown revision")
        one_line(failures, job(tree, options, "../no-such-folder"),
                 "COSTS_BASELINE=../no-such-folder: no such folder", "a missing folder")
        bare = Path(scratch) / "bare"
        shutil.copytree(tree, bare, ignore=shutil.ignore_patterns(".git", "build"))
        one_line(failures, job(tree, options, None, source=bare), "is not a git checkout",
                 "no git checkout and no COSTS_BASELINE")
        broken = Path(scratch) / "broken"
        shutil.copytree(bare, broken)
        text = (broken / CHANGED / "main.cpp").read_text()
        (broken / CHANGED / "main.cpp").write_text(text.replace("return s;", "return s", 1))
        one_line(failures, job(tree, options, str(broken)),
                 f"{CHANGED}, as {broken} has it, does not build with the working tree's tools: "
                 f"{CHANGED}/main.cpp:", "a baseline that does not build")
        # A folder that holds no version of the project.
        stranger = Path(scratch) / "notproj"
        stranger.mkdir()
        (stranger / "notes.txt").write_text("not a project\n")
        one_line(failures, job(tree, options, str(stranger)),
                 f"COSTS_BASELINE={stranger}: {stranger} holds no CMakeLists.txt and none of "
                 f"the build's programs ({CHANGED}, {UNCHANGED})", "a folder that is no project")
        # A baseline whose program crashes is named as the baseline's.
        crashing = Path(scratch) / "crashing"
        shutil.copytree(bare, crashing)
        text = (crashing / CHANGED / "main.cpp").read_text()
        (crashing / CHANGED / "main.cpp").write_text(
            text.replace("int main()\n{", "int main()\n{\n    __builtin_trap();", 1))
        one_line(failures, job(tree, options, str(crashing)),
                 f"the baseline's {CHANGED} ({crashing}) was killed by SIG",
                 "a baseline whose program crashes")
        failures.check(kept is None or path.read_bytes() == kept,
                       "a failed run changed the last good results")
        if kept is not None:
            check_linked_build(failures, tree, options, json.loads(kept))
            check_baselines(failures, tree, options, bare, scratch)
        # No change at all.
        git(tree, "commit", "-q", "-a", "-m", "after")
        done = job(tree, options)
        failures.check(done.returncode == 0
                       and "The working tree is HEAD's: nothing to compare." in done.stdout,
                       f"no change: status {done.returncode}, said {done.stdout[-500:]!r}")
        # An edit of the tools alone is no edit of a program, and not
        # measured: said so, never "nothing to compare".
        runs = tree / "tools" / "report" / "core" / "processes.py"
        runs.write_text(runs.read_text() + "\n# an edit\n")
        done = job(tree, options)
        failures.check(done.returncode == 0 and "nothing to compare" not in done.stdout
                       and "Not compared: tools/ differs from the baseline's" in done.stdout,
                       f"a tools-only edit: status {done.returncode}, said "
                       f"{done.stdout[-800:]!r}")
    failures.exit()


if __name__ == "__main__":
    main()
