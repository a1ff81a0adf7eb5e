"""The instructions job on the terminal: each computation's instructions at
-O0 and -O2 with its time per instruction, the comparisons' two ratios,
each program's routines and the lines that cost the most, the counting's
instructions per call, and the sweeps' fits and predictions."""

from .numbers import (count, duration, growth_class, instructions_count, long_duration,
                      per_instruction, percent, predicted_count, ratio)
from .phrases import (count_model, instructions_against_time, memory_line, o2_words,
                      stack_sweeps, unconfirmed_times, verdict)

HOTTEST_LINES = 3


def computations_table(summary):
    rows = ["Instructions of each computation, made once (cachegrind; -O0 as the programs are "
            "built, -O2 as a release build)",
            f"  {'program':<9}{'computation':<32}{'calls':>13}{'instructions':>17}"
            f"{'ns each':>9}{'at -O2':>17}{'ns each':>9}"]
    for c in summary["computations"]:
        rows.append(f"  {c['program']:<9}{c['call']:<32}{count(c['calls']):>13}"
                    f"{instructions_count(c['instructions']):>17}"
                    f"{_ns(c.get('ns_per_instruction')):>9}"
                    f"{instructions_count(c['instructions_O2']):>17}"
                    f"{_ns(c.get('ns_per_instruction_O2')):>9}")
        if c.get("agrees_with_twin") is False:
            rows.append(f"    DIFFERS from the twin's run, {instructions_count(c['twin_instructions'])}"
                        " per computation")
        said = o2_words(c)
        if said:
            rows.append(f"    {said}")
    return "\n".join(rows)


def _ns(value):
    return f"{value:.3g}" if value else "-"


def comparison_line(c):
    text = (f"  {c['program']}: {c['call']} against {c['against_call']}: "
            f"{ratio(c['instruction_ratio'])} times the instructions")
    if c.get("time_ratio"):
        text += (f"; time: {verdict(c['time_ratio'], c.get('time_ratio_low'), c.get('time_ratio_high'))}"
                 f"{unconfirmed_times(c)}")
        said = instructions_against_time(c["instruction_ratio"], c["time_ratio"],
                                         c.get("time_ratio_low"), c.get("time_ratio_high"),
                                         subject=c["routine"])
        if said:
            text += f"\n    {said}"
    else:
        text += " (no time: run the main job, cmake --workflow --preset profile)"
    if c.get("difference"):
        text += f"\n    line by line: {c['difference']}"
    return text


def routine_table(name, summary):
    rows = [f"{name}: its uncounted twin's run, counted by callgrind (the calls held against "
            "gprof's)",
            f"  {'routine':<27}{'calls':>13}{'own instructions':>19}{'inclusive':>17}"]
    for r in summary["routines"][name]:
        if not r["seen"]:
            rows.append(f"  {r['name']:<27}{'never ran: no count':>49}")
            continue
        rows.append(f"  {r['name']:<27}{count(r['calls']):>13}"
                    f"{instructions_count(r['self_instructions']):>19}"
                    f"{instructions_count(r['inclusive_instructions']):>17}")
    counting = summary.get("counting", {}).get(name)
    if counting and counting["per_call"] is not None:
        line = (f"  counting: {instructions_count(counting['counting_instructions'])} "
                f"instructions for {count(counting['counted_calls'])} counted calls, "
                f"{counting['per_call']:,.1f} each (profiled less uncounted)")
        if counting.get("seconds_per_call"):
            line += f", {duration(counting['seconds_per_call'])} each by the main job's clock"
        rows.append(line)
    hottest = sorted((row for row in summary["lines"].get(name, []) if row["instructions"]),
                     key=lambda row: -row["instructions"])[:HOTTEST_LINES]
    for row in hottest:
        ran = f"ran {count(row['executions'])} times, " if row["executions"] is not None else ""
        rows.append(f"  line {row['line']:>4} ({row['routine']}): {ran}"
                    f"{instructions_count(row['instructions'])} instructions: "
                    f"{row['source'].strip()}")
    for item in summary.get("unattributed", {}).get(name, []):
        rows.append(f"  {item['routine']}: {instructions_count(item['instructions'])} "
                    f"instructions on no line of the source ({item['why']})")
    return "\n".join(rows)


def sweep_line(s):
    sizes = [p["n"] for p in s["points"]]
    head = (f"  {s['program']:<9}{s['routine']:<22}{s['input']:<31}"
            f"{count(sizes[0])}..{count(sizes[-1])} ({len(sizes)})")
    if not s["class"]:
        return f"{head}: {s.get('why', 'not fitted')}"
    fitted = s["fit"]
    verdict_text = "agrees" if s["agrees"] else f"DIFFERS from the expected {growth_class(s['expected'])}"
    text = (f"{head}: {growth_class(s['class'])}, {verdict_text}; "
            f"{count_model(fitted, s['class'])}, error {percent(fitted['rms'])}")
    p = s["prediction"]
    text += (f"\n      n = {count(p['n'])} predicted {predicted_count(p['instructions'])}, "
             f"counted {instructions_count(p['checked_instructions'])} "
             f"({100 * p['error']:+.2f} %)")
    named = s.get("named")
    if named:
        text += f"; n = {count(named['n'])}: {predicted_count(named['instructions'])} instructions"
        if named["seconds"] is not None:
            text += (f", about {long_duration(named['seconds'])} at "
                     f"{per_instruction(named['ns_per_instruction'] * 1e-9)} each "
                     f"({named['time_from']})")
        else:
            text += " (no time per instruction: run the growth job)"
    return text


def render(summary):
    sections = [computations_table(summary)]
    if summary["comparisons"]:
        sections.append("\n".join(["Comparisons, by instructions and by time"]
                                  + [comparison_line(c) for c in summary["comparisons"]]))
    sections += [routine_table(name, summary) for name in summary["routines"]]
    if summary["sweeps"]:
        sections.append("\n".join(
            ["How the instructions grow (callgrind at every size affordable to count; each "
             "class fitted as c × g(n) + d,\nthe best kept; the largest size predicted from "
             "the others, and the size the declaration names)"]
            + [sweep_line(s) for s in summary["sweeps"]]))
    memory = memory_lines(summary)
    if memory:
        sections.append(memory)
    problems = summary.get("differences", []) + summary.get("failures", [])
    if problems:
        sections.append("\n".join(["ERRORS"] + [f"  {p}" for p in problems]))
    return "\n\n".join(sections)


def memory_lines(summary):
    """What each computation costs in memory: its depth and stack, each
    sweep's stack growth and where it runs out; "" without the figures."""
    lines = [line for line in (memory_line(c) for c in summary["computations"]) if line]
    lines += stack_sweeps(summary)
    if not lines:
        return ""
    return "\n".join(["What it costs in memory (the stack each call touched, measured at -O0 "
                      "and -O2; the depth, the most of the program's routines active at once)"]
                     + [f"  {line}" for line in lines])
