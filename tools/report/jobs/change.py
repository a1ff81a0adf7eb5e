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

from ..read import baseline as baselines
from ..read import declarations
from ..measure import cores, measuring, runs, valgrind
from ..account import change
from ..account import summary as account_summary
from . import instructions as counting
from . import skeleton as job
from .. import processes
from .. import versions as version_digests
from ..measure.runs import say
from ..export import change_terminal, phrases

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
    the programs."""
    shutil.rmtree(tree, ignore_errors=True)
    tree.mkdir(parents=True)
    for entry in ("CMakeLists.txt", "cmake", "tools"):
        (tree / entry).symlink_to(Path(source) / entry)
    for name in programs:
        shutil.copytree(baseline.root / name, tree / name, symlinks=False)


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


def output_of(program, declaration, folder):
    """The program's bytes on its standard output, from its uncounted
    build's run (its status must be 0)."""
    folder.mkdir(parents=True, exist_ok=True)
    binary = program["instructions"]["uncounted"]
    run = runs.run_program(binary, folder, declaration.stdin, what=f"{program['name']}")
    if run.status != 0:
        raise processes.ProgramFault({program["name"]: processes.status_text(
            program["name"], run.status)})
    return (folder / "stdout.txt").read_bytes()


def measure_and_report(context):
    options, out, staging = context.options, context.out, context.staging
    work = staging.folder
    source = Path(options.source).resolve()
    given = os.environ.get("COSTS_BASELINE", "")
    try:
        baseline = baselines.resolve(source, given, out / "baseline-tree")
    except baselines.BaselineError as why:
        raise job.JobError(str(why)) from None
    config, declared_after = declarations.load(options.config, sweeps=True, nm=options.nm)
    after = {p["name"]: p for p in config["programs"]}
    states = program_states(list(after), baseline.root, source)
    changed = [name for name, state in states.items() if state == "changed"]
    summary = {"baseline": {"kind": baseline.kind, "name": baseline.name,
                            "commit": baseline.commit,
                            "folder": str(baseline.root) if baseline.kind == "folder" else None},
               "programs": {name: {"state": state} for name, state in states.items()},
               "computations": [], "sweeps": [], "headlines": []}
    if not changed:
        whose = ("HEAD's" if baseline.name == baselines.DEFAULT else
                 f"{baseline.described}'s")
        said = (f"the working tree is {whose}: nothing to compare"
                if all(s == "unchanged" for s in states.values()) else
                "no program changed: " + ", ".join(f"{n} {s}" for n, s in states.items()))
        summary["nothing"] = said
        return job.Outcome(summary, change_terminal.render(summary))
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
    before = {p["name"]: p for p in before_config["programs"]}
    # Whose figures each side's are: the working tree's versions, and the
    # baseline's of the programs that changed.
    summary["versions"] = {**(context.versions or {}), "baseline": {
        "programs": version_digests.of_programs(before_config["programs"], tree)["programs"]}}
    versions = {"before": (before, declared_before), "after": (after, declared_after)}

    # The output first.
    for name in changed:
        outputs = {side: output_of(versions[side][0][name], versions[side][1][name],
                                   work / name / side / "output") for side in SIDES}
        staging.keep(name)
        summary["programs"][name]["stdout_same"] = outputs["before"] == outputs["after"]
        summary["programs"][name]["first_difference"] = change.first_difference(
            outputs["before"], outputs["after"])

    # Every count, both versions at once on every core.
    tool = counting.valgrind_program()
    jobs = valgrind.Runs(tool, (context.previous or {}).get("job_seconds", {}), context.limits)
    own = {}
    for name in changed:
        for side in SIDES:
            programs, declared = versions[side]
            own[(name, side)] = counting.add_counts(
                jobs, tool, options, programs[name], declared[name], work / name / side,
                levels=("O0",), counting=False, key=f"{name}@{side}")
    ordered = counting.count_cores(config)
    say(f"Counting both versions with valgrind on {len(ordered)} cores: {len(jobs.entries)} runs")
    found = jobs.run(ordered)
    if jobs.failures:
        raise job.JobError("counting failed: " + "; ".join(jobs.failures))

    # The times, both versions in turns on one core, confirmed.
    probe = config["probe"]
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
                {"before": before[name]["harness"], "after": after[name]["harness"]}, name,
                common[name], log, probe)
    order = runs.longest_first(lambda key: measuring.estimated_seconds(key, context.previous),
                               lambda key: 0)
    outcomes, _ = measuring.measure_confirmed(timing, survey, order, context.limits,
                                              separately=set(timing))

    # Account.
    for name in changed:
        counted = {side: counting.program_counts(found, versions[side][0][name],
                                                 versions[side][1][name], own[(name, side)],
                                                 levels=("O0",), key=f"{name}@{side}")
                   for side in SIDES}
        if any(counted[side] is None for side in SIDES):
            raise job.JobError(f"{name}: callgrind gave no profile of its run "
                               + " and ".join(s for s in SIDES if counted[s] is None))
        sweeps = {side: counting.sweep_rows(found, versions[side][0][name],
                                            versions[side][1][name], None,
                                            counted[side]["computations"],
                                            key=f"{name}@{side}")[0] for side in SIDES}
        timed = (measuring.kept_levels(outcomes[f"{name}/timing"], common[name], SIDES)
                 if common[name] else {})
        times = {c.call: change.time_row(timed.get(c.benchmark)) for c in common[name]}
        routines = change.changed_routines(counted["before"]["lines"], counted["after"]["lines"])
        views = change.line_views(routines["changed"], counted["before"]["lines"],
                                  counted["after"]["lines"],
                                  [counted[side]["computation_lines"] for side in SIDES])
        for routine, view in views.items():
            view["difference"] = phrases.difference_words(
                {"routine": f"{routine} before", "against": f"{routine} after",
                 "lines": view["lines"], "difference_rows": view["difference_rows"]})
        summary["programs"][name].update({
            "routines": change.routine_rows(counted["before"]["routines"],
                                            counted["after"]["routines"]),
            "changed_routines": routines["changed"], "added_routines": routines["added"],
            "removed_routines": routines["removed"], "lines": views,
        })
        summary["computations"] += [dict(row, program=name) for row in change.computation_rows(
            counted["before"]["computations"], counted["after"]["computations"], times)]
        summary["sweeps"] += [dict(row, program=name)
                              for row in change.sweep_rows(sweeps["before"], sweeps["after"])]
    summary["measurements"], summary["measured_again"] = account_summary.confirmation_rows(
        outcomes)
    summary["job_seconds"] = jobs.durations
    summary["headlines"] = phrases.change_headlines(summary)

    files = job.summary_and_pictures(staging, out, summary, "change_plot",
                                     ["change.svg", "change.png"])
    printed = (change_terminal.render(summary) + "\n\nFiles: "
               + ", ".join(str(f) for f in files))
    return job.Outcome(summary, printed)


def main():
    def arguments(parser):
        parser.add_argument("--source", required=True, help="the working tree")
        parser.add_argument("--cxx", required=True, help="the compiler the build uses")
        parser.add_argument("--generator", default="", help="the build's CMake generator")
        parser.add_argument("--gcov", default="", help="gcov, for the lines' execution counts")
    job.run("change", measure_and_report, __doc__.split("\n\n")[0], extra_arguments=arguments)
