"""The change job: what an edit did to the programs. The working tree's
programs against a baseline's, the last commit (HEAD) unless COSTS_BASELINE
names another revision or a folder holding another copy of the tree.

usage: change_report.py --config programs.json --out DIR --source TREE --cxx CXX
                        [--generator G] --gprof GPROF --nm NM [--gcov GCOV]
                        [--page FILE --results KIND=DIR ...]

A program whose folder is the same in both is listed as unchanged and not
measured again; one found in one of them alone is listed as added or
removed. The baseline's changed programs are built beside the working
tree's with the working tree's tools and options (DIR/baseline-build, from
the tree DIR/baseline-source: the working tree with the baseline's program
folders). Then, for each changed program, in both versions:
- its output, byte for byte (a change of what it prints is said first);
- every count of the instructions job at -O0: each routine's calls and
  instructions, each line's, each computation's instructions, depth and
  stack, each sweep's class of counts;
- each computation's time, both versions' harnesses timed in turns on one
  core, in rounds, and confirmed by a second measurement on another core,
  as the main job times a comparison.
DIR receives summary.json, the runs' files under DIR/<program>/ and, with
matplotlib, change.svg and change.png.
"""

import os
import re
import shutil
from pathlib import Path

from report.core import declarations, job, processes, versions
from report.core.console import say
from report.jobs import launch
from report.core.records import BaselineVersion, Version
from report.jobs.change import account as change_account, baselines, terminal
from report.jobs.change.figures import Baseline, Program, Summary
from report.jobs.shared import confirmations, program_counts
from report.measure import cores, counting, measuring, pool, runs
from report.tools import valgrind


SIDES = ("before", "after")

BUILD_SECONDS = 1800


def program_states(after_names, before_root, source):
    """{program: "changed", "unchanged", "added" or "removed"} over both
    versions' programs, the working tree's first: unchanged where its
    folder holds the same bytes in both."""
    before_names = baselines.programs_of(before_root)
    states = {}
    for name in dict.fromkeys([*after_names, *before_names]):
        if name not in before_names or not (Path(before_root) / name).is_dir():
            states[name] = "added"
        elif name not in after_names:
            states[name] = "removed"
        elif (baselines.folder_files(Path(before_root) / name)
              == baselines.folder_files(Path(source) / name)):
            states[name] = "unchanged"
        else:
            states[name] = "changed"
    return states


def baseline_source(source, baseline, programs, tree):
    """The tree the baseline's programs are built from: the working tree's
    build description, tools and options, with the baseline's folders of
    the programs. Kept from run to run with its build, each folder made to
    hold the baseline's bytes: a file that differs from the last run's is
    written anew, so that the build makes again what comes of it and of
    nothing else, whatever its time in the baseline (git gives a
    revision's files their commit's time; a copied folder keeps its own)."""
    tree.mkdir(parents=True, exist_ok=True)
    for entry in ("CMakeLists.txt", "cmake", "tools"):
        link = tree / entry
        if link.is_symlink() and os.readlink(link) == str(Path(source) / entry):
            continue
        if link.is_dir() and not link.is_symlink():
            shutil.rmtree(link)
        elif link.exists() or link.is_symlink():
            link.unlink()
        link.symlink_to(Path(source) / entry)
    for stale in tree.iterdir():
        if stale.name not in ("CMakeLists.txt", "cmake", "tools", *programs):
            if stale.is_dir() and not stale.is_symlink():
                shutil.rmtree(stale)
            else:
                stale.unlink()
    for name in programs:
        baselines.sync_folder(baseline.root / name, tree / name)


def side_name(side, name, baseline):
    """A program as one side of the change: "the baseline's sort
    (HEAD~1 (1a2b3c4))", "the working tree's sort"."""
    return (f"the baseline's {name} ({baseline.described})" if side == "before"
            else f"the working tree's {name}")


def named_side(error, sides):
    """A failure of one side's program, its words naming the side: each
    key of sides ("<program>@<side>", or a path of that side's build)
    that the error's words hold, replaced by its name there."""
    said = str(error)
    for key, name in sides.items():
        said = said.replace(key, name)
    return said


def first_error(output):
    """The compiler's first error line of a build's output."""
    for line in output.splitlines():
        if re.search(r"\berror\b", line) and not line.startswith(("ninja:", "FAILED:")):
            return line.strip()
    lines = [line for line in output.splitlines() if line.strip()]
    return lines[-1].strip() if lines else "the build failed"


def build_baseline(options, tree, build, programs, baseline):
    """Configures and builds the baseline's programs (in build, kept from
    run to run so that only what changed is built again); returns the
    path of its programs.json. A program that does not build stops the job
    with the compiler's first error, naming the side."""
    configure = ["cmake", "-S", str(tree), "-B", str(build), "-DBUILD_TESTING=OFF",
                 f"-DCOSTS_PROGRAMS={';'.join(programs)}", f"-DCMAKE_CXX_COMPILER={options.cxx}"]
    if options.generator and not (build / "CMakeCache.txt").is_file():
        configure += ["-G", options.generator]
    targets = ["core_probe"]
    for name in programs:
        targets += [name, f"{name}_uncounted", f"{name}_plain", f"{name}_harness", f"{name}_calls",
                    f"{name}_count_O0", f"{name}_count_O2"]
        if options.gcov:
            targets += [f"{name}_coverage", f"{name}_count_coverage"]
    for step in (configure, ["cmake", "--build", str(build), "-j", str(os.cpu_count() or 2),
                             "--target", *targets]):
        with processes.limited(BUILD_SECONDS, "the baseline's build"):
            done = processes.run(step, capture_output=True, text=True, check=False,
                                 what="the baseline's build")
        if done.returncode != 0:
            error = first_error(done.stdout + done.stderr).replace(f"{tree}/", "")
            named = [n for n in programs if f"/{n}/" in error] or programs
            raise job.JobError(f"{', '.join(named)}, as {baseline.described} has it, does not "
                               f"build with the working tree's tools: {error}")
    return build / "programs.json"


def output_of(program, declaration, folder, key):
    """The program's bytes on its standard output, from its uncounted
    build's run (its status must be 0); key names it in a failure
    ("<program>@<side>", named_side)."""
    folder.mkdir(parents=True, exist_ok=True)
    binary = program.instructions.uncounted
    run = runs.run_program(binary, folder, declaration.stdin, what=key)
    if run.status != 0:
        raise processes.ProgramFault({key: processes.status_text(key, run.status)})
    return (folder / "stdout.txt").read_bytes()


def measure_and_report(context):
    options, out, staging = context.options, context.out, context.staging
    source = Path(options.source).resolve()
    given = os.environ.get("COSTS_BASELINE", "")
    try:
        baseline = baselines.resolve(source, given, out / "baseline-tree")
    except baselines.BaselineError as why:
        raise job.JobError(str(why)) from None
    config, declared_after = declarations.load(options.config, sweeps=True, nm=options.nm)
    after = {p.name: p for p in config.programs}
    try:
        baselines.check_project(baseline, list(after))
    except baselines.BaselineError as why:
        raise job.JobError(str(why)) from None
    states = program_states(list(after), baseline.root, source)
    changed = [name for name, state in states.items() if state == "changed"]
    # What differs outside the programs: built with the working tree's copy
    # of it on both sides, it is not measured, and is said so.
    outside, golden = baselines.outside_differences(baseline.root, source, list(after),
                                                    versions.digest)
    summary = Summary(
        baseline=Baseline(baseline.kind, baseline.name, baseline.commit,
                          str(baseline.root) if baseline.kind == "folder" else None),
        programs={name: Program(state) for name, state in states.items()},
        outside=outside, golden=golden)
    if not changed:
        summary.nothing = True
        # No picture of an earlier comparison stands beside it.
        for picture in ("change.svg", "change.png"):
            staging.drop(picture)
        return job.Outcome(summary, terminal.render(summary))
    say(f"Comparing with {baseline.described}: changed {', '.join(changed)}"
        + "".join(f"; {state} {n}" for n, state in states.items()
                  if state in ("added", "removed")))

    # Build the baseline's changed programs beside the working tree's.
    tree = out / "baseline-source"
    baseline_source(source, baseline, changed, tree)
    say(f"Building {', '.join(changed)} as {baseline.described} has them")
    before_config_path = build_baseline(options, tree, out / "baseline-build", changed, baseline)
    before_config, declared_before = declarations.load(before_config_path, changed, sweeps=True,
                                                       nm=options.nm)
    before = {p.name: p for p in before_config.programs}
    # Whose figures each side's are: the working tree's versions, and the
    # baseline's of the programs that changed.
    summary.versions = (context.versions or Version()).replace(baseline=BaselineVersion(
        programs=versions.of_programs(before_config.programs, tree).programs))
    sides_of = {"before": (before, declared_before), "after": (after, declared_after)}

    # Each failure of a side's program names the side.
    sides = {f"{name}@{side}": side_name(side, name, baseline) for name in changed
             for side in SIDES}
    try:
        return measure_both(context, summary, baseline, changed, sides_of, config, sides)
    except (processes.ProgramFault, processes.TimedOut, valgrind.RunFailed) as fault:
        said = named_side(fault, {**sides, **{str(before[n].harness): f"the baseline's "
                                                 f"harness of {n}" for n in changed}})
        raise job.JobError(said) from None


def measure_both(context, summary, baseline, changed, sides_of, config, sides):
    """Every figure of the changed programs in both versions, and the
    job's outcome."""
    options, out, staging = context.options, context.out, context.staging
    work = staging.folder
    (before, declared_before), (after, declared_after) = sides_of["before"], sides_of["after"]

    # The output first.
    for name in changed:
        outputs = {side: output_of(sides_of[side][0][name], sides_of[side][1][name],
                                   work / name / side / "output", f"{name}@{side}")
                   for side in SIDES}
        staging.keep(name)
        summary.programs[name].stdout_same = outputs["before"] == outputs["after"]
        found = change_account.first_difference(outputs["before"], outputs["after"])
        summary.programs[name].first_difference = list(found) if found else None

    # Every count, both versions at once on every core.
    tool = counting.valgrind_program()
    valgrind_runs = pool.Runs(tool, getattr(context.previous, "job_seconds", None) or {}, context.limits)
    own = {}
    for name in changed:
        for side in SIDES:
            programs, declared = sides_of[side]
            own[(name, side)] = counting.add_counts(
                valgrind_runs, tool, options, programs[name], declared[name], work / name / side,
                levels=("O0",), counting=False, key=f"{name}@{side}")
    ordered = counting.count_cores(config)
    say(f"Counting both versions with valgrind on {len(ordered)} cores: {len(valgrind_runs.entries)} runs")
    found = valgrind_runs.run(ordered)
    if valgrind_runs.failures:
        raise job.JobError("counting failed: " + named_side("; ".join(valgrind_runs.failures), sides))

    # The times, both versions in turns on one core, confirmed.
    probe = config.probe
    available = runs.available_cores()
    survey = cores.survey(probe, available, at_least=cores.half(available))
    log = staging.path("benchmarks.log")
    log.write_text("")
    staging.keep("benchmarks.log")
    timing, common = {}, {}
    for name in changed:
        calls_before = {c.call for c in declared_before[name].computations}
        common[name] = [c for c in declared_after[name].computations if c.call in calls_before]
        if common[name]:
            timing[f"{name}/timing"] = measuring.levels_unit(
                {"before": before[name].harness, "after": after[name].harness}, name,
                common[name], log, probe)
    order = runs.longest_first(lambda key: measuring.estimated_seconds(key, context.previous),
                               lambda key: 0)
    outcomes, _ = measuring.measure_confirmed(timing, survey, order, context.limits,
                                              separately=set(timing))

    # Account.
    for name in changed:
        counted = {side: program_counts.program_counts(found, sides_of[side][0][name],
                                                 sides_of[side][1][name], own[(name, side)],
                                                 levels=("O0",), key=f"{name}@{side}")
                   for side in SIDES}
        if any(counted[side] is None for side in SIDES):
            raise job.JobError(f"{name}: callgrind gave no profile of its run "
                               + " and ".join(s for s in SIDES if counted[s] is None))
        sweeps = {side: program_counts.sweep_rows(found, sides_of[side][0][name],
                                            sides_of[side][1][name], None,
                                            counted[side].computations,
                                            key=f"{name}@{side}")[0] for side in SIDES}
        timed = (measuring.kept_levels(outcomes[f"{name}/timing"], common[name], SIDES)
                 if common[name] else {})
        times = {c.call: change_account.time_row(timed.get(c.benchmark)) for c in common[name]}
        routines = change_account.changed_routines(counted["before"].lines,
                                                   counted["after"].lines)
        views = change_account.line_views(routines["changed"], counted["before"].lines,
                                          counted["after"].lines,
                                          [counted[side].computation_lines for side in SIDES])
        program = summary.programs[name]
        program.routines = change_account.routine_rows(counted["before"].routines,
                                                       counted["after"].routines)
        program.changed_routines = routines["changed"]
        program.added_routines = routines["added"]
        program.removed_routines = routines["removed"]
        program.lines = views
        summary.computations += change_account.computation_rows(
            name, counted["before"].computations, counted["after"].computations, times)
        summary.sweeps += change_account.sweep_rows(name, sweeps["before"], sweeps["after"])
    summary.measurements, summary.measured_again = confirmations.confirmation_rows(outcomes)
    summary.job_seconds = valgrind_runs.durations

    files = job.summary_and_pictures(staging, out, summary, "report.jobs.change.plot",
                                     ["change.svg", "change.png"])
    printed = (terminal.render(summary) + "\n\nFiles: "
               + ", ".join(str(f) for f in files))
    return job.Outcome(summary, printed)


def main():
    def arguments(parser):
        parser.add_argument("--source", required=True, help="the working tree")
        parser.add_argument("--cxx", required=True, help="the compiler the build uses")
        parser.add_argument("--generator", default="", help="the build's CMake generator")
        parser.add_argument("--gcov", default="", help="gcov, for the lines' execution counts")
    launch.run("change", measure_and_report, __doc__.split("\n\n")[0], extra_arguments=arguments)
