"""The growth job's section of the page."""

from report.jobs.growth import words
from report.jobs.shared import sentences
from report.page import templates
from report.page.numbers import count, growth_class
from report.page.sections import inline_svg, state_view


def growth_section(growth, growth_svg, growth_hint, state=None, instructions=None):
    rows, notes = [], []
    for r in (growth.routines if growth else []):
        rows.append({
            "routine": r.routine, "input": r.input,
            "first": count(r.n[0]) if r.n else "–",
            "last": count(r.n[-1]) if r.n else "–",
            "expected": growth_class(r.expected), "fitted": growth_class(r.fitted or "–"),
            "model": sentences.time_model(r) if r.fitted else "–",
            "error": words.fit_error(r),
            "verdict": words.growth_verdict(r), "differs": not r.agrees})
        # What each counted sweep's calls and times per call say, and the
        # sizes a fit left out, each of its own row.
        said = [w for w in (words.per_activation_words(r), sentences.left_out_words(r.left_out),
                            words.per_instruction_words(
                                r, words.counted_sweep(r, growth, instructions))) if w]
        if r.calls:
            helpers = r.helper_calls or [{} for _ in r.calls]
            said.insert(0, f"at n = {count(r.n[-1])}, "
                           f"{sentences.sweep_calls(r.calls[-1], helpers[-1])}")
        if said:
            notes.append({"routine": r.routine, "input": r.input, "said": "; ".join(said)})
    return templates.render("growth.html.j2", growth=growth, rows=rows, notes=notes,
                            svg=inline_svg(growth_svg, label="How each routine's time grows "
                                                                  "with n: measured points and "
                                                                  "fitted curves"),
                            hint=growth_hint,
                            state=state_view(state))


# The page's part (jobs.publish).

def sections(shown):
    svg = shown.text("growth.svg") if shown.summary else None
    return [growth_section(shown.summary, svg, shown.command, shown.state,
                           shown.summaries.get("instructions"))]


def nav(shown):
    return [("growth", "growth")]
