"""What a formulation costs in memory, from the measured stack: how each
sweep's stack grows with n (its class fitted as the instruction counts
are, on exact figures), and where a growing stack would reach the
process's stack limit. Nothing here runs or formats."""

import math

from . import fit

# The largest size a prediction looks at.
LARGEST = 10 ** 12


def sweep_stack(points):
    """{"points": [{n, depth, stack_bytes}], "class", "fit"} of one sweep:
    the slowest class that fits its stack, exactly as it fits its
    instructions; class None where fewer than three sizes were measured."""
    measured = [p for p in points if p.get("stack_bytes")]
    row = {"points": points, "class": None, "fit": None}
    if len(measured) < 3:
        return row
    sizes = [p["n"] for p in measured]
    taken = [p["stack_bytes"] for p in measured]
    try:
        best, fits = fit.best_count_fit(sizes, taken)
    except fit.NoFit:
        return row
    c, d, rms = fits[best]
    row["class"] = best
    row["fit"] = {"coefficient": c, "constant": d, "rms": rms,
                  "fitted_well": rms <= fit.COUNTS_FIT_WELL}
    return row


def predicted_limit(stack, limit_bytes):
    """The smallest size n at which the fitted stack reaches limit_bytes,
    or None where it does not grow (or the fit is poor)."""
    fitted = stack.get("fit")
    if not fitted or not fitted["fitted_well"] or stack["class"] == "1" or \
            fitted["coefficient"] <= 0:
        return None
    model = (fitted["coefficient"], fitted["constant"])

    def reaches(n):
        return fit.predict_count(stack["class"], model, n) >= limit_bytes
    high = 1
    while not reaches(high):
        high *= 2
        if high > LARGEST:
            return None
    low = high // 2
    while high - low > 1:
        middle = (low + high) // 2
        if reaches(middle):
            high = middle
        else:
            low = middle
    return high


def stack_limits(sweeps, limit_bytes):
    """[{program, routine, family, limit_bytes, predicted_n}] for every
    sweep whose stack grows; limit_bytes None (no limit) gives []."""
    if not limit_bytes or not math.isfinite(limit_bytes):
        return []
    found = []
    for s in sweeps:
        stack = s.get("stack")
        predicted = predicted_limit(stack, limit_bytes) if stack else None
        if predicted is not None:
            found.append({"program": s["program"], "routine": s["routine"],
                          "family": s["family"], "limit_bytes": limit_bytes,
                          "predicted_n": predicted})
    return found


# A size is checked where the call would execute no more instructions than
# this at 1.1 times it (a few seconds at -O0).
CHECK_BUDGET = 1e9


def instructions_at(sweep, n):
    """The instructions the sweep's call would execute at n, by the class
    fitted to its exact counts; None without a fit."""
    fitted = sweep.get("fit")
    if not fitted or not sweep.get("class"):
        return None
    return fit.predict_count(sweep["class"], (fitted["coefficient"], fitted["constant"]), n)


def affordable(sweep, n):
    """Whether the sweep's call can be made at 1.1 n within CHECK_BUDGET
    instructions."""
    count = instructions_at(sweep, int(1.1 * n) + 1)
    return count is not None and math.isfinite(count) and count <= CHECK_BUDGET


def log10_instructions_at(sweep, n):
    """log10 of the instructions the sweep's call would execute at n, where
    the count itself overflows a float too (an exponential class at a
    large n); None without a fit."""
    count = instructions_at(sweep, n)
    if count is None:
        return None
    if math.isfinite(count) and count > 0:
        return math.log10(count)
    base = fit.EXPONENTIAL_BASES.get(sweep["class"])
    coefficient = sweep["fit"]["coefficient"]
    if base is None or coefficient <= 0:
        return None
    return math.log10(coefficient) + n * math.log10(base)


def beyond_the_stack(sweeps, limits):
    """Marks each sweep's named size that lies where its stack has run out
    (at or past the size its stack limit was found or predicted at): the
    call cannot run there, whatever its instructions would be. Its named
    row gets "beyond_stack": {"n": that size, "limit_bytes", "signal"}."""
    by_family = {limit["family"]: limit for limit in limits}
    for s in sweeps:
        named, limit = s.get("named"), by_family.get(s["family"])
        if not named or not limit:
            continue
        runs_out = limit.get("failed_n") or limit["predicted_n"]
        if named["n"] >= runs_out:
            named["beyond_stack"] = {"n": runs_out, "limit_bytes": limit["limit_bytes"],
                                     "signal": limit.get("signal"),
                                     "checked": bool(limit.get("failed_n"))}
