"""A program added as the README says: its folder (tests/example/<name>)
copied into a copy of the source tree, and its name added to the build's
list of programs. Nothing else changes; the copy is built, and the main
job's, the growth job's, the optimised job's and (with valgrind) the
instructions job's machinery run on the new program alone. Checks that it
appears with its exact call counts, its accounting, its measured times,
its comparison, its fitted classes, its call graph, its instructions and
its own section on the page. Each example has a shape of its own:
- hanoi: a recursion that calls itself twice, against a loop;
- parita: two routines that call each other, against a remainder whose
  cost is the same at every n;
- soucty: two overloads of one name, a recursion and one with an
  accumulator, each picked by its arguments, against a formula;
- pamet: routines that take and return long long, a remembering recursion
  whose memory is cleared before every timed call, and a helper shared by
  it and the loop it is compared with;
- vyrazy: three routines that call one another (a recursive descent), its
  input restored before every call, against a loop with stacks of its own,
  and a main that calls the recursion on a second input besides the
  declared one: every job gives the declared call's own calls and lines,
  each held to callgrind and gcov of a plain driver that makes that one
  call alone; and a declared call whose text holds quotes, < and & and a
  character.
- kurz: a recursive function template against a loop, an insertion sort
  given its order as a function, a countdown through a function pointer, a
  member function, a std::vector argument and a routine whose static
  counter makes its calls differ: each declared call's calls,
  instructions and lines held to callgrind and gprof of a plain driver
  that makes it alone, its golden files (its own routines only, none of
  the library's) passing the test job's checks, and the static counter's
  calls said not to be alike.

Every example's computations have one count of calls in every job: the
main job's (the call counter), the instructions job's and the optimised
job's at -O0 (gprof of its driver).

usage: check_added_program.py --source DIR --example DIR [--cxx CXX] [--generator G]
                              [--gprof G] [--nm NM] [--gcov GCOV]
"""

import argparse
import difflib
import html
import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import harness

NAME = None        # the example's name, its folder's
DISKS = 22
PARITY_N = 30000
SUM_N = 20000
OVERLOADS = ("soucet(int)", "soucet(int, int)")
MEMBER = 90
FIB_90 = 2880067194370816120
LIST_LINE = "set(PROGRAMS "


def copy_tree(source, target):
    shutil.copytree(source, target, ignore=lambda folder, names: [
        n for n in names if n == ".git" or (Path(folder) == source and n.startswith("build"))])


def tree_files(root):
    return {p.relative_to(root): p for p in root.rglob("*")
            if p.is_file() and ".git" not in p.parts and not p.relative_to(root).parts[0]
            .startswith("build")}


def add_to_list(cmakelists):
    """Adds the program to the build's list, as the README says."""
    lines = cmakelists.read_text().splitlines(keepends=True)
    listing = [i for i, line in enumerate(lines) if line.startswith(LIST_LINE)]
    if len(listing) != 1:
        raise RuntimeError(f"{cmakelists}: {len(listing)} lines start with {LIST_LINE!r}")
    lines[listing[0]] = lines[listing[0]].rstrip().removesuffix(")") + f" {NAME})\n"
    cmakelists.write_text("".join(lines))


def check_only_the_folder_and_the_line_changed(failures, source, copy):
    before, after = tree_files(source), tree_files(copy)
    added = sorted(str(p) for p in set(after) - set(before))
    failures.check(all(p.startswith(NAME + "/") for p in added) and added,
                   f"files added outside {NAME}/: {added}")
    failures.check(not set(before) - set(after), "files went missing in the copy")
    changed = sorted(str(p) for p in set(before) & set(after)
                     if before[p].read_bytes() != after[p].read_bytes())
    failures.check(changed == ["CMakeLists.txt"], f"files changed: {changed}")
    if changed == ["CMakeLists.txt"]:
        diff = [line for line in difflib.unified_diff(
            before[Path("CMakeLists.txt")].read_text().splitlines(),
            after[Path("CMakeLists.txt")].read_text().splitlines(), n=0, lineterm="")
            if line[:1] in "+-" and not line.startswith(("+++", "---"))]
        failures.check(len(diff) == 2, f"CMakeLists.txt changed in more than one line: {diff}")


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, check=False, **kwargs)
    if result.returncode != 0:
        print(result.stdout[-3000:], result.stderr[-3000:])
        raise RuntimeError(f"{' '.join(map(str, command))} failed ({result.returncode})")
    return result.stdout


def check_profile(failures, out):
    summary = json.loads((out / "summary.json").read_text())
    failures.check(list(summary["programs"]) == [NAME],
                   f"summary.json programs: {list(summary['programs'])}")
    program = summary["programs"].get(NAME)
    if program is None:
        return summary
    calls = {r["name"]: r for r in program["routines"]}
    parts = program["accounting"]
    failures.check(abs(sum(parts.values()) - program["cpu_seconds"]) < 0.002
                   and all(v >= 0 for v in parts.values()),
                   f"the accounting {parts} does not add up to {program['cpu_seconds']}")
    measured = {c["call"]: c["seconds"] for c in summary["computations"]}
    failures.check(all(isinstance(s, float) and s > 0 for s in measured.values()),
                   f"measured times: {measured}")
    if NAME == "parita":
        check_parity_profile(failures, out, summary, program, calls, measured)
        return summary
    if NAME == "soucty":
        check_sums_profile(failures, out, summary, calls, measured)
        return summary
    if NAME == "pamet":
        check_memory_profile(failures, out, summary, calls, measured)
        return summary
    if NAME == "vyrazy":
        check_descent_profile(failures, out, summary, program, measured)
        return summary
    if NAME == "kurz":
        failures.check(set(measured) == set(KURZ_CALLS), f"measured times: {sorted(measured)}")
        graph = (out / NAME / "callgraph.dot").read_text()
        failures.check('"soucet<int>" -> "soucet<int>"' in graph
                       and '"odpocet" -> "odpocet"' in graph,
                       "the call graph lacks the template's recursion or the countdown's")
        return summary
    recursion = calls.get("presun", {})
    failures.check(recursion.get("calls") == 2 ** (DISKS + 1) - 1
                   and recursion.get("callers") == {"main": 1, "presun": 2 ** (DISKS + 1) - 2},
                   f"presun: {recursion}")
    failures.check(calls.get("tahy", {}).get("calls") == 1, f"tahy: {calls.get('tahy')}")
    failures.check(set(measured) == {"presun(22, 1, 3, 2)", "tahy(22)"},
                   f"measured times: {measured}")
    comparisons = summary["comparisons"]
    failures.check(len(comparisons) == 1 and comparisons[0]["calls_ratio"] == 2 ** (DISKS + 1) - 1
                   and comparisons[0]["time_ratio"], f"comparisons: {comparisons}")
    graph = (out / NAME / "callgraph.dot").read_text()
    failures.check('"main" -> "presun"' in graph and '"presun" -> "presun"' in graph,
                   "the call graph lacks the recursion")
    output = (out / NAME / "stdout.txt").read_bytes()
    moves = 2 ** DISKS - 1
    failures.check(output == (f"Hanojske veze, 22 disku, rekurzi:\n{moves} tahu\n"
                              f"Hanojske veze, 22 disku, cyklem:\n{moves} tahu\n").encode(),
                   f"stdout.txt: {output!r}")
    return summary


def check_parity_profile(failures, out, summary, program, calls, measured):
    """Two routines that call each other: one recursion of n + 1
    activations, each member with its own calls and its own share."""
    half = PARITY_N // 2
    failures.check(calls.get("sudy", {}).get("calls") == half + 1
                   and calls["sudy"].get("callers") == {"main": 1, "lichy": half},
                   f"sudy: {calls.get('sudy')}")
    failures.check(calls.get("lichy", {}).get("calls") == half
                   and calls["lichy"].get("callers") == {"sudy": half},
                   f"lichy: {calls.get('lichy')}")
    failures.check(calls.get("zbytkem", {}).get("calls") == 1, f"zbytkem: {calls.get('zbytkem')}")
    failures.check(set(measured) == {f"sudy({PARITY_N})", f"zbytkem({PARITY_N})"},
                   f"measured times: {measured}")
    [comparison] = summary["comparisons"] or [None]
    failures.check(comparison and comparison["calls"] == PARITY_N + 1
                   and comparison["against_calls"] == 1, f"comparison: {comparison}")
    failures.check(program.get("cycles") == [{"members": ["lichy", "sudy"], "computations":
                                              {f"sudy({PARITY_N})": PARITY_N + 1}}],
                   f"cycles: {program.get('cycles')}")
    # The recursion's time stands with the routine its computation calls:
    # nothing measured divides it between the two, so neither is given a
    # time per call, and lichy's time is said to be held in sudy's.
    sudy, lichy = calls.get("sudy", {}), calls.get("lichy", {})
    failures.check((sudy.get("cost_share") or 0) > 0.1 and not sudy.get("cost_per_call_seconds"),
                   f"sudy's share and time per call: {sudy}")
    failures.check(lichy.get("cost_inside") == [f"sudy({PARITY_N})"] and lichy.get("cost_share")
                   is None and not lichy.get("cost_per_call_seconds"), f"lichy: {lichy}")
    graph = (out / NAME / "callgraph.dot").read_text()
    failures.check('"sudy" -> "lichy"' in graph and '"lichy" -> "sudy"' in graph,
                   "the call graph lacks the arcs both ways")
    output = (out / NAME / "stdout.txt").read_bytes()
    failures.check(output == (f"Parita cisla {PARITY_N}, vzajemnou rekurzi:\nsude\n"
                              f"Parita cisla {PARITY_N}, zbytkem po deleni dvema:\nsude\n").encode(),
                   f"stdout.txt: {output!r}")


def check_sums_profile(failures, out, summary, calls, measured):
    """Two overloads stay two routines, each with its own calls, each
    computation with its own."""
    for name in OVERLOADS:
        failures.check(calls.get(name, {}).get("calls") == SUM_N + 1
                       and calls[name].get("callers") == {"main": 1, name: SUM_N},
                       f"{name}: {calls.get(name)}")
    failures.check(calls.get("vzorcem", {}).get("calls") == 1, f"vzorcem: {calls.get('vzorcem')}")
    rows = {c["call"]: c["routine"] for c in summary["computations"]}
    failures.check(rows == {f"soucet({SUM_N})": OVERLOADS[0], f"soucet({SUM_N}, 0)": OVERLOADS[1],
                            f"vzorcem({SUM_N})": "vzorcem"}, f"computations: {rows}")
    failures.check(all(isinstance(measured.get(call), float) for call in rows),
                   f"measured times: {measured}")
    failures.check(sorted((c["calls"], c["against_calls"]) for c in summary["comparisons"])
                   == [(SUM_N + 1, 1)] * 2, f"comparisons: {summary['comparisons']}")
    graph = (out / NAME / "callgraph.dot").read_text()
    failures.check(all(f'"{name}" -> "{name}"' in graph for name in OVERLOADS),
                   "the call graph does not hold each overload's recursion")
    total = SUM_N * (SUM_N + 1) // 2
    output = (out / NAME / "stdout.txt").read_bytes()
    failures.check(output == (f"Soucet 1 az {SUM_N}, rekurzi:\n{total}\n"
                              f"Soucet 1 az {SUM_N}, rekurzi s akumulatorem:\n{total}\n"
                              f"Soucet 1 az {SUM_N}, vzorcem:\n{total}\n").encode(),
                   f"stdout.txt: {output!r}")


def check_memory_profile(failures, out, summary, calls, measured):
    """A remembering recursion makes 2n - 1 calls, an accumulator n + 1;
    the helper they share with the loop keeps each caller's calls, and each
    comparison names the helper's calls beside the routine's."""
    expected = {"fib_pamet": (2 * MEMBER - 1, {"main": 1, "fib_pamet": 2 * MEMBER - 2}),
                "fib_akumulator": (MEMBER + 1, {"main": 1, "fib_akumulator": MEMBER}),
                "fib_cyklem": (1, {"main": 1}),
                "secti": (2 * MEMBER - 1, {"fib_pamet": MEMBER - 1, "fib_cyklem": MEMBER})}
    for name, (count, callers) in expected.items():
        found = calls.get(name, {})
        failures.check((found.get("calls"), found.get("callers")) == (count, callers),
                       f"{name}: {found}")
    failures.check(set(measured) == {f"fib_pamet({MEMBER})", f"fib_akumulator(0, 1, {MEMBER})",
                                     f"fib_cyklem({MEMBER})"}, f"measured times: {measured}")
    found = {c["call"]: (c["calls"], c["helper_calls"], c["against_calls"],
                         c["against_helper_calls"]) for c in summary["comparisons"]}
    failures.check(found == {
        f"fib_pamet({MEMBER})": (2 * MEMBER - 1, {"secti": MEMBER - 1}, 1, {"secti": MEMBER}),
        f"fib_akumulator(0, 1, {MEMBER})": (MEMBER + 1, {}, 1, {"secti": MEMBER})},
        f"comparisons: {found}")
    output = (out / NAME / "stdout.txt").read_bytes()
    failures.check(output == (f"Fibonacci({MEMBER}) rekurzi s pameti:\n{FIB_90}\n"
                              f"Fibonacci({MEMBER}) rekurzi s akumulatory:\n{FIB_90}\n"
                              f"Fibonacci({MEMBER}) cyklem:\n{FIB_90}\n").encode(),
                   f"stdout.txt: {output!r}")


CHARACTERS = "pocet_znaku(\"1&2<3*4\", 7, '&')"


def check_descent_profile(failures, out, summary, program, measured):
    """Three routines that call one another, one recursion; the declared
    call's calls are its own (check_the_declared_call_alone)."""
    failures.check(set(measured) == {"vyraz(vstup, delka)", "zasobnikem(vstup, delka)",
                                     CHARACTERS}, f"measured times: {measured}")
    [comparison] = summary["comparisons"] or [None]
    cycles = program.get("cycles") or []
    failures.check(comparison and [c["members"] for c in cycles] == [list(sorted(DESCENT))]
                   and cycles[0]["computations"] == {"vyraz(vstup, delka)": comparison["calls"]},
                   f"cycles: {cycles}")
    output = (out / NAME / "stdout.txt").read_bytes()
    failures.check(output == (b"2*(3+4)+5*(1+1) = 24 rekurzi\n2*(3+4)+5*(1+1) = 24 zasobnikem\n"
                              b"vnoreny vyraz = 11984 rekurzi\nvnoreny vyraz = 11984 zasobnikem\n"
                              b"2 nasobeni v kratkem vyrazu\n"), f"stdout.txt: {output!r}")


def check_time_grows_as_n(failures, what, sizes, seconds):
    """A routine whose calls grow as n: its time per n within 2x of its
    median at every size (a fixed cost per call left in, the timer's pause
    and resume around a restore, makes the time per n fall by far more)."""
    per_n = [t / n for t, n in zip(seconds or [], sizes or []) if t]
    middle = sorted(per_n)[len(per_n) // 2] if per_n else 0
    failures.check(len(per_n) == len(sizes or []) > 1 and min(per_n) >= middle / 2
                   and max(per_n) <= 2 * middle,
                   f"{what}: its time per n {[f'{p * 1e9:.2f} ns' for p in per_n]}")


def check_linear_times(failures, row):
    """A sweep's times are a measurement: where a busy machine makes n log n
    fit them better than n (a deeper stack meets more of another job's
    cache misses), its time per counted call must still stay within 2x of
    its median at every size: the time grows as the calls do."""
    if row.get("fitted") == "n":
        return
    per_call = sorted(s / c for s, c in zip(row.get("seconds", []), row.get("calls") or []) if c)
    middle = per_call[len(per_call) // 2] if per_call else 0
    failures.check(per_call and per_call[0] >= middle / 2 and per_call[-1] <= 2 * middle,
                   f"{row.get('routine')}: fitted {row.get('fitted')}, its time per call "
                   f"{[f'{p * 1e9:.2f} ns' for p in per_call]}")


def check_growth(failures, out):
    rows = json.loads((out / "summary.json").read_text())["routines"]
    if NAME == "parita":
        found = {r["routine"]: r for r in rows}
        failures.check(set(found) == {"sudy", "zbytkem"}, f"growth rows: {rows}")
        sudy, rest = found.get("sudy", {}), found.get("zbytkem", {})
        failures.check(sudy.get("calls") == [n + 1 for n in sudy.get("n", [])],
                       f"sudy's calls {sudy.get('calls')} at {sudy.get('n')}")
        check_linear_times(failures, sudy)
        failures.check(rest.get("fitted") == "1",
                       f"zbytkem: fitted {rest.get('fitted')} ({rest.get('rms')})")
        return
    if NAME == "soucty":
        found = {r["routine"]: r for r in rows}
        failures.check(set(found) == set(OVERLOADS), f"growth rows: {list(found)}")
        for name in OVERLOADS:
            row = found.get(name, {})
            failures.check(row.get("calls") == [n + 1 for n in row.get("n", [])],
                           f"{name}'s calls {row.get('calls')} at {row.get('n')}")
            check_linear_times(failures, row)
        return
    if NAME == "pamet":
        found = {r["routine"]: r for r in rows}
        failures.check(set(found) == {"fib_pamet", "fib_akumulator"}, f"growth rows: {list(found)}")
        for name, calls in (("fib_pamet", lambda n: 2 * n - 1), ("fib_akumulator", lambda n: n + 1)):
            row = found.get(name, {})
            failures.check(row.get("calls") == [calls(n) for n in row.get("n", [])],
                           f"{name}'s calls {row.get('calls')} at {row.get('n')}")
            check_time_grows_as_n(failures, name, row.get("n"), row.get("seconds"))
        return
    if NAME == "kurz":
        found = {r["routine"]: r for r in rows}
        failures.check(set(found) == {"soucet<int>", "prace"}, f"growth rows: {list(found)}")
        row = found.get("soucet<int>", {})
        failures.check(row.get("calls") == [n + 1 for n in row.get("n", [])],
                       f"soucet<int>'s calls {row.get('calls')} at {row.get('n')}")
        return
    if NAME == "vyrazy":
        found = {r["routine"]: r for r in rows}
        failures.check(set(found) == {"vyraz", "zasobnikem"}, f"growth rows: {list(found)}")
        # Depth n: n + 1 of each of the three, and a digit test in each factor.
        row = found.get("vyraz", {})
        failures.check(row.get("calls") == [3 * (n + 1) for n in row.get("n", [])]
                       and row.get("helper_calls") == [{"je_cislice": n + 1} for n in row["n"]],
                       f"vyraz's calls {row.get('calls')} and {row.get('helper_calls')} at "
                       f"{row.get('n')}")
        return
    failures.check([(r["program"], r["routine"]) for r in rows] == [(NAME, "presun")],
                   f"growth rows: {rows}")
    for r in rows:
        failures.check(r["expected"] == "2^n" and r["fitted"] == "2^n",
                       f"presun fitted as {r['fitted']}, expected {r['expected']}")
        failures.check(r["calls"] == [2 ** (n + 1) - 1 for n in r["n"]],
                       f"presun's calls {r['calls']} at {r['n']}")


def check_page(failures, page, summary):
    text = page.read_text()
    if NAME == "parita":
        start = text.find(f'<section class="program" id="program-{NAME}"')
        section = text[start:text.find("</section>", start)] if start >= 0 else ""
        failures.check(f"lichy and sudy call each other: {PARITY_N + 1:,} activations" in section,
                       "the program's section does not name the cycle")
        growth = text[text.find('id="growth"'):]
        failures.check("<code>zbytkem</code>" in growth and "constant" in growth,
                       "the page's growth table lacks the constant class")
        return
    if NAME == "soucty":
        failures.check(all(html.escape(name) in text for name in OVERLOADS),
                       "the page does not name both overloads")
        return
    if NAME == "pamet":
        start = text.find(f'<section class="program" id="program-{NAME}"')
        section = text[start:text.find("</section>", start)] if start >= 0 else ""
        failures.check(f"{2 * MEMBER - 1} calls (and {MEMBER - 1} of secti) against 1 (and "
                       f"{MEMBER} of secti)" in section,
                       "the comparison does not name the helper's calls beside the routine's")
        growth = text[text.find('id="growth"'):]
        failures.check("<code>fib_pamet</code>" in growth, "the page's growth table lacks fib_pamet")
        failures.check(f"fib_pamet({MEMBER}) has its input restored before every call" in text,
                       "the page does not say how the restored computation was timed")
        return
    if NAME == "kurz":
        failures.check(html.escape("soucet<int>") in text
                       and "the calls of prace(100) are not alike" in text,
                       "the page does not name the template or say prace's calls differ")
        return
    if NAME == "vyrazy":
        # The call's quotes, < and & are escaped, and read as the call.
        shown = html.unescape(text)
        failures.check(CHARACTERS in shown and CHARACTERS not in text,
                       f"the page does not show {CHARACTERS}, escaped")
        failures.check(all(f"<code>{name}</code>" in text for name in ("vyraz", "zasobnikem")),
                       "the page's tables lack the routines")
        return
    start = text.find(f'<section class="program" id="program-{NAME}"')
    section = text[start:text.find("</section>", start)] if start >= 0 else ""
    failures.check(bool(section), "the page has no section of its own for the program")
    failures.check(summary["programs"][NAME]["description"].split(":")[0] in section,
                   "the program's section lacks its description")
    failures.check("presun(22, 1, 3, 2)" in section, "the program's section lacks its comparison")
    failures.check("<svg" in section or not shutil.which("dot"),
                   "the program's section lacks its call graph")
    growth = text[text.find('id="growth"'):]
    failures.check("<code>presun</code>" in growth and "2ⁿ" in growth,
                   "the page's growth table lacks the program's sweep")
    if shutil.which("valgrind"):
        failures.check(f'<details class="source" data-program="{NAME}"' in text,
                       "the page lacks the program's source view")


def check_parity_instructions(failures, summary, rows):
    failures.check(rows.get("sudy", {}).get("calls") == PARITY_N // 2 + 1,
                   f"callgrind's calls of sudy: {rows.get('sudy')}")
    main_inclusive = rows.get("main", {}).get("inclusive_instructions") or 0
    for name in ("sudy", "lichy", "zbytkem"):
        inclusive = rows.get(name, {}).get("inclusive_instructions")
        failures.check(inclusive and inclusive <= main_inclusive,
                       f"{name}'s inclusive count {inclusive} against main's {main_inclusive}")
    sweeps = {s["routine"]: s for s in summary["sweeps"]}
    failures.check(sweeps.get("sudy", {}).get("class") == "n"
                   and sweeps.get("zbytkem", {}).get("class") == "1",
                   "instruction sweeps: " + ", ".join(f"{n} {s.get('class')}"
                                                      for n, s in sweeps.items()))


def check_optimised(failures, out):
    summary = json.loads((out / "summary.json").read_text())
    from report.jobs.optimised import figures, words
    changes = {c.call: words.calls_change(c)
               for c in figures.Summary.read(summary).computations}
    if NAME == "parita":
        failures.check("became a loop" in changes.get(f"sudy({PARITY_N})", ""),
                       f"at -O2: {changes}")
    if NAME == "pamet":
        # The remembering recursion still grows as n at -O2: its restore's
        # cost to the timing is not left in to make it look constant.
        for s in summary["sweeps"]:
            if s["routine"] == "fib_pamet":
                for level in ("O0", "O2"):
                    check_time_grows_as_n(failures, f"fib_pamet at -{level}", s["n"],
                                          s[f"seconds_{level}"])
    failures.check(all(p["stdout_same"] for p in summary["programs"].values()),
                   "the -O2 program writes other bytes")
    # Every time at both levels rests on two measurements on two cores.
    for c in summary["computations"]:
        cores = {m["core"] for m in c["measurements"]}
        failures.check(c["confirmed"] is not None and len(cores) >= 2
                       and c["seconds_O0_low"] <= c["seconds_O0"] <= c["seconds_O0_high"],
                       f"{c['call']} at -O0 and -O2 not measured twice: {c['measurements']}")


# The plain driver of vyrazy's declared call: the program's own source, the
# call made once inside a function of its own, after its input is restored,
# and nothing else of main.
PLAIN_DRIVER = """#define main program_main
#include "main.cpp"
#undef main
extern "C" [[gnu::noinline]] void the_call() { vyraz(vstup, delka); }
int main() { na_zacatek(); the_call(); return 0; }
"""
DESCENT = ("vyraz", "clen", "cinitel")


def plain_counts(folder, cxx, gcov):
    """The declared call of vyrazy counted on a plain driver of its own:
    ({routine: calls} and {(routine, line): instructions} inside the call,
    by callgrind; {line: executions}, by gcov, of a run that makes the one
    call)."""
    driver = Path(folder) / "driver.cpp"
    driver.write_text(PLAIN_DRIVER)
    source = Path(folder) / "main.cpp"
    common = [cxx or "g++", "-std=c++20", "-O0", "-g", "-fno-inline", str(driver)]
    run([*common, "-o", Path(folder) / "plain"], cwd=folder)
    out = Path(folder) / "callgrind.out"
    run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=the_call",
         "--compress-strings=no", "--compress-pos=no", f"--callgrind-out-file={out}",
         Path(folder) / "plain"], cwd=folder)
    from report.tools import callgrind_format, valgrind
    profile = callgrind_format.read_file(out)
    calls = {}
    for (_, callee), arc in profile.arcs.items():
        name = valgrind.routine_name(callee)
        calls[name] = calls.get(name, 0) + arc.calls
    lines = {}
    for (function, file, line), cost in profile.lines.items():
        if cost:
            # Code of no line of the source (clang gives some line 0) is
            # the routine's, on no line: the job's "off_source".
            on_source = bool(file) and Path(file).name == "main.cpp" and line > 0
            key = (valgrind.routine_name(function), line if on_source else 0)
            lines[key] = lines.get(key, 0) + cost
    executions = {}
    if gcov:
        run([*common, "--coverage", "-o", Path(folder) / "covered"], cwd=folder)
        run([Path(folder) / "covered"], cwd=folder)
        report = run([gcov, "--json-format", "--stdout",
                      *[str(p) for p in Path(folder).glob("*.gcda")]], cwd=folder)
        from report.tools import gcov_json
        executions = {line: n for (file, line), n in gcov_json.read(report).items()
                      if Path(file).name == source.name}
    return calls, lines, executions


def check_the_declared_call_alone(failures, profile, counted, optimised, plain):
    """vyrazy: every job's calls and lines of vyraz(vstup, delka) are the
    declared call's, as the plain driver counts it, not its run's, in which
    main calls vyraz on a second input too."""
    calls, lines, executions = plain
    activations = sum(calls.get(r, 0) for r in DESCENT)
    helpers = {"je_cislice": calls.get("je_cislice")}
    call = "vyraz(vstup, delka)"
    compared = next((c for c in profile["comparisons"] if c["call"] == call), {})
    failures.check((compared.get("calls"), compared.get("helper_calls")) == (activations, helpers),
                   f"the main job's calls of {call}: {compared.get('calls')} and "
                   f"{compared.get('helper_calls')}, callgrind of a plain driver "
                   f"{activations} and {helpers}")
    run_calls = sum(r["calls"] for r in profile["programs"][NAME]["routines"]
                    if r["name"] in DESCENT)
    failures.check(run_calls > activations, f"the run's {run_calls} activations are the "
                   f"declared call's {activations}: the fixture no longer calls vyraz twice")
    row = next((c for c in counted["computations"] if c["call"] == call), {})
    failures.check((row.get("calls"), row.get("helper_calls")) == (activations, helpers),
                   f"the instructions job's calls of {call}: {row.get('calls')}, "
                   f"{row.get('helper_calls')}")
    at_o0 = next((c for c in optimised["computations"] if c["call"] == call), {})
    failures.check(at_o0.get("calls_O0") == activations,
                   f"the optimised job's calls of {call} at -O0: {at_o0.get('calls_O0')}")
    side_by_side = next((c for c in counted["comparisons"] if c["call"] == call), {})
    shown = [side["each"] for r in side_by_side.get("lines") or [] if (side := r["left"])]
    shown = [line for each in shown for line in each]
    failures.check(shown, f"no lines of vyraz beside {call}")
    for line in shown:
        failures.check(line["instructions"] == lines.get(("vyraz", line["line"]), 0),
                       f"line {line['line']} of vyraz: {line['instructions']} instructions in "
                       f"the job, {lines.get(('vyraz', line['line']), 0)} by callgrind alone")
        if executions and line["executions"] is not None:
            failures.check(line["executions"] == executions.get(line["line"]),
                           f"line {line['line']} of vyraz ran {line['executions']} times in "
                           f"the job, {executions.get(line['line'])} by gcov alone")
    totals = (side_by_side.get("line_totals") or [{}])[0]
    own = sum(n for (routine, line), n in lines.items() if routine == "vyraz" and line)
    off = lines.get(("vyraz", 0), 0)
    failures.check((totals.get("lines"), totals.get("off_source")) == (own, off)
                   and totals.get("total") == row.get("instructions"),
                   f"the lines' totals {totals}: callgrind alone gives vyraz's lines {own} and "
                   f"{off} on no line")


# kurz: each declared computation made alone by a plain driver of its own,
# built as the program is (-O0, no inlining), with every input as the
# declaration prepares it.
KURZ_DRIVER = """#define main program_main
#include "main.cpp"
#undef main
#include <cstdlib>
std::vector<int> vektor;
extern "C" [[gnu::noinline]] void the_call(int k)
{
    switch (k) {
    case 0: soucet<int>(pole, kPocet); break;
    case 1: soucet_cyklem(pole, kPocet); break;
    case 2: setrid(kSerazeni, kPocet, mensi); break;
    case 3: setrid(kSerazeni, kPocet, vetsi); break;
    case 4: odpocet(100); break;
    case 5: prace(100); break;
    case 6: citac.pricti(10); break;
    case 7: soucet_vektoru(vektor); break;
    }
}
int main(int, char** argv)
{
    napln(pole, kPocet);
    napln(kSerazeni, kPocet);
    dalsi = odpocet;
    vektor.assign(pole, pole + kPocet);
    napln(vektor.data(), kPocet);
    the_call(std::atoi(argv[1]));
    return 0;
}
"""
KURZ_CALLS = ["soucet<int>(pole, kPocet)", "soucet_cyklem(pole, kPocet)",
              "setrid(kSerazeni, kPocet, mensi)", "setrid(kSerazeni, kPocet, vetsi)",
              "odpocet(100)", "prace(100)", "citac.pricti(10)", "soucet_vektoru(vektor)"]


def kurz_plain_counts(folder, cxx, gprof):
    """Each of kurz's declared computations made alone by the plain driver:
    {call: (instructions, {routine: calls}, {(routine, line): instructions})}
    by callgrind, collecting inside the_call alone (its callees' inclusive
    costs: the call's own instructions, as the jobs count them), and
    {call: {routine: calls}} by gprof of the driver built with -pg."""
    from report.core import names
    from report.tools import callgrind_format, gprof_text, valgrind
    folder = Path(folder)
    (folder / "driver.cpp").write_text(KURZ_DRIVER)
    common = [cxx or "g++", "-std=c++20", "-O0", "-g", "-fno-inline", str(folder / "driver.cpp")]
    run([*common, "-o", folder / "plain"], cwd=folder)
    run([*common, "-pg", "-o", folder / "profiled"], cwd=folder)
    by_callgrind, by_gprof = {}, {}
    for k, call in enumerate(KURZ_CALLS):
        out = folder / f"callgrind.{k}.out"
        run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=the_call",
             "--compress-strings=no", "--compress-pos=no", f"--callgrind-out-file={out}",
             folder / "plain", str(k)], cwd=folder)
        profile = callgrind_format.read_file(out)
        instructions = sum(a.inclusive for (caller, _), a in profile.arcs.items()
                           if caller == "the_call")
        calls, lines = {}, {}
        for (_, callee), arc in profile.arcs.items():
            name = valgrind.routine_name(callee)
            calls[name] = calls.get(name, 0) + arc.calls
        for (function, file, line), cost in profile.lines.items():
            if cost and file and Path(file).name == "main.cpp":
                key = (valgrind.routine_name(function), line)
                lines[key] = lines.get(key, 0) + cost
        by_callgrind[call] = (instructions, calls, lines)
        run([folder / "profiled", str(k)], cwd=folder)
        report = subprocess.run([gprof, "-b", "-q", folder / "profiled", "gmon.out"], cwd=folder,
                                capture_output=True, text=True, check=True).stdout
        names.learn(gprof_text.printed_names(report))
        # The calls made inside the_call alone: from it, and from what it
        # reached (main's calls that prepare the input are not the call's).
        graph = {name: r for name, r in gprof_text.parse_call_graph(report).items()
                 if not names.is_library(name)}
        inside, reached = {}, {"the_call"}
        for _ in graph:
            for name, r in graph.items():
                made = sum(n for caller, n in r["callers"].items() if caller in reached)
                if made:
                    inside[name] = made
                    reached.add(name)
        by_gprof[call] = inside
    return by_callgrind, by_gprof


def check_kurz(failures, profile, counted, optimised, plain):
    """kurz: every declared computation's calls, instructions and lines are
    those of a plain driver that makes it alone, by callgrind and by gprof;
    its template is one routine, soucet<int>, everywhere; the static
    counter's calls are said not to be alike, and no figure sets one call's
    count against another's time. Prints the table the figures agree on."""
    by_callgrind, by_gprof = plain
    rows = {c["call"]: c for c in counted["computations"]}
    main_calls = {c["call"]: c for c in profile["computations"]}
    print(f"  {'computation':34} {'instructions':>12} {'callgrind':>12} {'calls':>7} "
          f"{'gprof':>7}")
    for call in KURZ_CALLS:
        row = rows.get(call, {})
        instructions, calls, lines = by_callgrind[call]
        routine = row.get("routine")
        print(f"  {call:34} {row.get('instructions') or 0:>12,} {instructions:>12,} "
              f"{row.get('calls') or 0:>7,} {by_gprof[call].get(routine, 0):>7,}")
        failures.check(row.get("instructions") == instructions,
                       f"{call}: {row.get('instructions')} instructions by the job, "
                       f"{instructions} by callgrind of the plain driver")
        # Its own calls of its routine, and of the program's other routines.
        helpers = {r: n for r, n in by_gprof[call].items() if r not in (routine, "main")
                   and r != "the_call"}
        failures.check(row.get("calls") == by_gprof[call].get(routine)
                       == calls.get(routine) == main_calls.get(call, {}).get("calls"),
                       f"{call}: calls {row.get('calls')} (instructions job), "
                       f"{main_calls.get(call, {}).get('calls')} (main job), "
                       f"{by_gprof[call].get(routine)} (gprof), {calls.get(routine)} (callgrind)")
        failures.check(row.get("helper_calls", {}) == helpers,
                       f"{call}: its calls of other routines {row.get('helper_calls')}, "
                       f"gprof's {helpers}")
    # The lines of the template's computation, each as callgrind counts it.
    compared = next((c for c in counted["comparisons"]
                     if c["call"] == "soucet<int>(pole, kPocet)"), {})
    shown = [line for r in compared.get("lines") or [] if (side := r["left"])
             for line in side["each"]]
    _, _, lines = by_callgrind["soucet<int>(pole, kPocet)"]
    failures.check(shown and all(line["instructions"] == lines.get(("soucet<int>", line["line"]),
                                                                    0) for line in shown),
                   f"soucet<int>'s lines: {[(l['line'], l['instructions']) for l in shown]} "
                   f"against callgrind's {lines}")
    # One name for the template in every job; the library's routines none.
    names = {r["name"] for r in profile["programs"][NAME]["routines"]}
    failures.check("soucet<int>" in names and not any(n.startswith(("std::", "operator new"))
                                                     for n in names),
                   f"the main job's routines: {sorted(names)}")
    failures.check(any(r["name"].startswith("std::vector")
                       for r in profile["programs"][NAME]["library"]),
                   "the library's routines main calls are not said apart")
    failures.check({c["call"] for c in optimised["computations"]} >= set(KURZ_CALLS[:2]),
                   "the optimised job left out the template's computation")
    # The static counter: its calls not alike, and no time set against them.
    prace = rows.get("prace(100)", {})
    failures.check(prace.get("calls_alike") is False and prace.get("ns_per_instruction") is None
                   and prace.get("made_twice", [0, 0])[1] > prace.get("made_twice", [0, 0])[0],
                   f"prace(100): {prace.get('calls_alike')}, {prace.get('made_twice')}, "
                   f"{prace.get('ns_per_instruction')}")
    failures.check(main_calls.get("prace(100)", {}).get("made_twice"),
                   "the main job does not say prace(100)'s calls are not alike")
    sweep = next((s for s in counted["sweeps"] if s["routine"] == "prace"), {})
    points = {p["n"]: p["instructions"] for p in sweep.get("points", [])}
    # Each point its first call, on one line a + b n (b the compiler's
    # instructions per pass).
    sizes = sorted(points)
    step = ((points[sizes[1]] - points[sizes[0]]) / (sizes[1] - sizes[0])
            if len(sizes) > 1 else None)
    failures.check(sweep.get("calls_alike") is False and sweep.get("class") == "n" and step
                   and all(points[n] - points[sizes[0]] == step * (n - sizes[0])
                           for n in sizes),
                   f"prace's sweep, each point its first call: {sweep.get('calls_alike')}, "
                   f"{points}")
    others = [c for c in rows.values() if c["call"] != "prace(100)"]
    failures.check(all(c.get("calls_alike") for c in others),
                   f"calls said not alike: {[c['call'] for c in others if not c.get('calls_alike')]}")


def check_golden(failures, golden, shared, config, gprof):
    """An example that carries its golden files (its folder's golden/, as
    tests/golden/ would hold them) passes the test job's checks of them: its
    bytes and every counted call, profiled, uncounted and at -O2, and
    exactly its own routines instrumented."""
    added = next(p for p in config["programs"] if p["name"] == NAME)
    e2e = Path(__file__).resolve().parent
    stdin = ["--stdin-of", added["harness"]]
    checks = [
        ["check_run.py", "--program", added["binary"], "--golden", golden / f"{NAME}.out",
         "--calls", golden / f"{NAME}.calls", "--gprof", gprof, *stdin],
        ["check_run.py", "--program", added["uncounted"], "--golden", golden / f"{NAME}.out",
         "--calls", shared / "uncounted.calls", "--gprof", gprof, *stdin],
        ["check_run.py", "--program", added["optimised"]["binary"], "--golden",
         golden / f"{NAME}.out", "--gprof", gprof, *stdin],
        ["check_instrumented.py", "--objdump", shutil.which("objdump") or "objdump",
         "--program", added["binary"], "--routines", golden / f"{NAME}.routines"],
        ["check_instrumented.py", "--objdump", shutil.which("objdump") or "objdump",
         "--program", added["uncounted"], "--routines", shared / "uncounted.routines"],
    ]
    for check in checks:
        done = subprocess.run([sys.executable, e2e / check[0], *map(str, check[1:])],
                              capture_output=True, text=True)
        failures.check(done.returncode == 0, f"{check[0]} {check[2]}: "
                       f"{(done.stdout + done.stderr).strip()[-1500:]}")


def check_calls_agree(failures, profile, counted, optimised):
    """Each computation's calls are one number in every job."""
    main = {c["call"]: c.get("calls") for c in profile["computations"]}
    for c in (counted or {}).get("computations", []):
        failures.check(main.get(c["call"]) == c.get("calls"),
                       f"{c['call']}: {main.get(c['call'])} calls in the main job, "
                       f"{c.get('calls')} in the instructions job")
    for c in optimised["computations"]:
        failures.check(main.get(c["call"]) == c.get("calls_O0"),
                       f"{c['call']}: {main.get(c['call'])} calls in the main job, "
                       f"{c.get('calls_O0')} at -O0 in the optimised job")
        failures.check(isinstance(main.get(c["call"]), int),
                       f"{c['call']}: its calls {main.get(c['call'])!r} are no whole number")


def check_instructions(failures, out, driver):
    summary = json.loads((out / "summary.json").read_text())
    with tempfile.TemporaryDirectory(prefix="alone-") as scratch:
        harness.check_sweep_points(failures, shutil.which("valgrind"), driver, summary, NAME,
                                   scratch)
    rows = {r["name"]: r for r in summary["routines"].get(NAME, [])}
    failures.check(not summary["differences"] and not summary["failures"],
                   f"instructions errors: {summary['differences'] + summary['failures']}")
    if NAME == "parita":
        check_parity_instructions(failures, summary, rows)
        return
    if NAME == "soucty":
        for name in OVERLOADS:
            failures.check(rows.get(name, {}).get("calls") == SUM_N + 1,
                           f"callgrind's calls of {name}: {rows.get(name)}")
        # A recursion of n + 1 frames runs out of stack where predicted.
        limits = {limit["routine"]: limit for limit in summary["stack_limits"]}
        for name in OVERLOADS:
            found = limits.get(name, {})
            failures.check(found.get("checked") and found.get("survived_n")
                           and found.get("failed_n") and found.get("signal"),
                           f"{name}'s stack limit: {found}")
        depths = {c["call"]: c.get("depth") for c in summary["computations"]}
        failures.check(depths == {f"soucet({SUM_N})": SUM_N + 1,
                                  f"soucet({SUM_N}, 0)": SUM_N + 1, f"vzorcem({SUM_N})": 1},
                       f"depths: {depths}")
        classes = {s["routine"]: s["class"] for s in summary["sweeps"]}
        failures.check(classes == {name: "n" for name in OVERLOADS},
                       f"instruction sweeps: {classes}")
        return
    if NAME == "vyrazy":
        classes = {s["routine"]: s["class"] for s in summary["sweeps"]}
        failures.check(classes == {"vyraz": "n", "zasobnikem": "n"},
                       f"instruction sweeps: {classes}")
        return
    if NAME == "kurz":
        classes = {s["routine"]: s["class"] for s in summary["sweeps"]}
        failures.check(classes == {"soucet<int>": "n", "prace": "n"},
                       f"instruction sweeps: {classes}")
        return
    if NAME == "pamet":
        failures.check(rows.get("fib_pamet", {}).get("calls") == 2 * MEMBER - 1
                       and rows.get("secti", {}).get("calls") == 2 * MEMBER - 1,
                       f"callgrind's calls: {rows.get('fib_pamet')}, {rows.get('secti')}")
        classes = {s["routine"]: s["class"] for s in summary["sweeps"]}
        failures.check(classes == {"fib_pamet": "n", "fib_akumulator": "n"},
                       f"instruction sweeps: {classes}")
        # The accumulator goes n + 1 deep, the loop and its helper 2. The
        # remembering recursion goes n deep where the compiler evaluates
        # secti's arguments left to right, n / 2 + 1 where right to left
        # (g++ on x86: F(n - 2) first, down every other member).
        depths = {c["call"]: c.get("depth") for c in summary["computations"]}
        remembering = depths.pop(f"fib_pamet({MEMBER})", None)
        failures.check(remembering in (MEMBER, MEMBER // 2 + 1)
                       and depths == {f"fib_akumulator(0, 1, {MEMBER})": MEMBER + 1,
                                      f"fib_cyklem({MEMBER})": 2},
                       f"depths: fib_pamet {remembering}, {depths}")
        stacks = {s["routine"]: (s.get("stack") or {}).get("class") for s in summary["sweeps"]}
        failures.check(stacks == {"fib_pamet": "n", "fib_akumulator": "n"},
                       f"stack classes: {stacks}")
        return
    failures.check(rows.get("presun", {}).get("calls") == 2 ** (DISKS + 1) - 1,
                   f"callgrind's calls of presun: {rows.get('presun')}")
    comparisons = summary["comparisons"]
    # Both walk the 2^22 - 1 moves, at some ten instructions a move or more.
    failures.check(len(comparisons) == 1 and comparisons[0]["instruction_ratio"]
                   and min(comparisons[0]["instructions"],
                           comparisons[0]["against_instructions"]) > 10 * 2 ** DISKS,
                   f"instruction comparisons: {comparisons}")
    sweeps = summary["sweeps"]
    failures.check(len(sweeps) == 1 and sweeps[0]["class"] == "2^n"
                   and abs(sweeps[0]["prediction"]["error"]) < 0.02,
                   f"instruction sweeps: {sweeps}")
    failures.check(any(r["instructions"] and "presun" in r["source"]
                       for r in summary["lines"].get(NAME, [])),
                   "no line of presun holds instructions")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--cxx", default="")
    parser.add_argument("--generator", default="")
    parser.add_argument("--gprof", default="gprof")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--gcov", default="")
    options = parser.parse_args()
    global NAME
    NAME = Path(options.example).name
    source = Path(options.source).resolve()
    failures = harness.Failures()

    with tempfile.TemporaryDirectory(prefix="added-program-") as scratch:
        copy = Path(scratch) / "source"
        copy_tree(source, copy)
        shutil.copytree(options.example, copy / NAME)
        add_to_list(copy / "CMakeLists.txt")
        check_only_the_folder_and_the_line_changed(failures, source, copy)

        build = Path(scratch) / "build"
        configure = ["cmake", "-S", copy, "-B", build, "-DBUILD_TESTING=OFF"]
        if options.cxx:
            configure.append(f"-DCMAKE_CXX_COMPILER={options.cxx}")
        if options.generator:
            configure += ["-G", options.generator]
        run(configure)
        counting = [f"{NAME}_plain", f"{NAME}_count_O0", f"{NAME}_count_O2"] + (
            [f"{NAME}_coverage", f"{NAME}_count_coverage"] if options.gcov else [])
        optimised = [f"{NAME}_O2", f"{NAME}_harness_O2", f"{NAME}_driver_O0",
                     f"{NAME}_driver_O2"]
        run(["cmake", "--build", build, "-j", "4", "--target", NAME, f"{NAME}_uncounted",
             f"{NAME}_harness", f"{NAME}_calls", "core_probe", *counting, *optimised])
        config = build / "programs.json"
        if (Path(options.example) / "golden").is_dir():
            check_golden(failures, Path(options.example) / "golden", source / "tests" / "golden",
                         json.loads(config.read_text()), options.gprof)
        growth, profile = Path(scratch) / "growth", Path(scratch) / "profile"
        counted = Path(scratch) / "instructions"
        run([sys.executable, copy / "tools" / "growth_report.py", "--config", config,
             "--out", growth, "--only", NAME])
        if shutil.which("valgrind"):
            run([sys.executable, copy / "tools" / "instructions_report.py", "--config", config,
                 "--out", counted, "--only", NAME, "--gprof", options.gprof, "--nm", options.nm,
                 "--gcov", options.gcov])
            added = next(p for p in json.loads(config.read_text())["programs"]
                         if p["name"] == NAME)
            check_instructions(failures, counted, added["instructions"]["driver_O0"])
        else:
            print("valgrind is not installed (apt-get install valgrind): the instructions job "
                  "is not tried")
        at_o2 = Path(scratch) / "optimised"
        run([sys.executable, copy / "tools" / "optimised_report.py", "--config", config,
             "--out", at_o2, "--only", NAME, "--gprof", options.gprof, "--nm", options.nm])
        check_optimised(failures, at_o2)
        run([sys.executable, copy / "tools" / "profile_report.py", "--config", config,
             "--out", profile, "--only", NAME, "--gprof", options.gprof, "--nm", options.nm,
             "--results", f"growth={growth}", "--results", f"instructions={counted}"])
        summary = check_profile(failures, profile)
        check_growth(failures, growth)
        instructions = (json.loads((counted / "summary.json").read_text())
                        if shutil.which("valgrind") else None)
        optimised = json.loads((at_o2 / "summary.json").read_text())
        check_calls_agree(failures, summary, instructions, optimised)
        if NAME == "kurz" and instructions:
            with tempfile.TemporaryDirectory(prefix="plain-") as folder:
                shutil.copy(copy / NAME / "main.cpp", folder)
                check_kurz(failures, summary, instructions, optimised,
                           kurz_plain_counts(folder, options.cxx, options.gprof))
        if NAME == "vyrazy" and instructions:
            with tempfile.TemporaryDirectory(prefix="plain-") as folder:
                shutil.copy(copy / NAME / "main.cpp", folder)
                check_the_declared_call_alone(failures, summary, instructions, optimised,
                                              plain_counts(folder, options.cxx, options.gcov))
        if NAME in summary["programs"]:
            check_page(failures, profile / "report.html", summary)
    failures.exit()


if __name__ == "__main__":
    main()
