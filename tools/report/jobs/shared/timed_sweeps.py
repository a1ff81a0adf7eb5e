"""A timed sweep's figures: its points read from the harness's JSON, its
class fitted, what its time per activation does. Shared by the growth
job and the optimised job, which fits the recursions' sweeps at both
levels."""

from report.jobs.shared.figures import HoldsFrom, LeftOut, OffCurve, PerActivation, TimedSweep
from report.stats import fit


def analyse(sweep, points, calls=None, helpers=None):
    """The sweep's row of the growth summary (figures.TimedSweep). calls:
    the recursion's calls at each size; helpers: {routine: entries} of the
    other routines each size's call entered. The activations at each size
    are both together: every one of them is a call that costs its entry and
    its return."""
    sizes = [p.n for p in points]
    seconds = [p.seconds for p in points]
    row = TimedSweep(program=sweep.program, routine=sweep.routine, input=sweep.input,
                     n=sizes, seconds=seconds, cv=[round(p.cv, 4) for p in points],
                     calls=calls, expected=sweep.expected, fits=False, agrees=False,
                     tolerance=fit.FITS_WITHIN)
    # A restored sweep: each size's restore, and the sizes whose call
    # cannot be told from it, which the fit leaves out.
    if any(p.restore is not None for p in points):
        row.restore_seconds = [p.restore for p in points]
        row.left_out = [LeftOut(p.n, p.seconds, p.restore, p.noise)
                        for p in points if not p.resolved]
    fitted_points = [p for p in points if p.resolved]
    if calls is not None:
        helpers = helpers or [{} for _ in calls]
        row.helper_calls = helpers
        row.activations = [c + sum(h.values()) for c, h in zip(calls, helpers)]
    fitted_sizes = [p.n for p in fitted_points]
    fitted_seconds = [p.seconds for p in fitted_points]
    spreads = sorted(p.cv for p in fitted_points)
    noise = spreads[len(spreads) // 2] if spreads else 0.0
    try:
        # A class that grows faster wins only by more than the times' own
        # spread: a constant cost whose times a load tilts stays constant.
        (fitted, coefficient, constant, rms, worst), _ = fit.best_fit(
            fitted_sizes, fitted_seconds, noise)
    except fit.NoFit as why:
        # Named, and the job goes on with the other sweeps.
        row.problem = (f"{sweep.program}: {sweep.routine} ({sweep.input}) at "
                       f"{len(sizes)} sizes cannot be fitted: {why}")
        return row
    # A class agrees only where every point lies on its curve, within the
    # series' errors (the points' own spread, twice, and never less than
    # FITS_WITHIN): a series that no class fits so fits none, whatever
    # came closest.
    tolerance = max([fit.FITS_WITHIN] + [2 * noise] * bool(spreads))
    fits = worst <= tolerance
    row.fitted, row.coefficient, row.constant = fitted, coefficient, constant
    row.rms, row.worst, row.fits, row.tolerance = rms, worst, fits, tolerance
    row.agrees = fits and fitted == sweep.expected
    row.residuals = [OffCurve(n, t / fit.predict_count(fitted, (coefficient, constant), n))
                     for n, t in zip(fitted_sizes, fitted_seconds)]
    if not fits:
        row.holds_from = holds_from(sweep.expected, fitted_sizes, fitted_seconds, tolerance)
    if sweep.expected in fit.EXPONENTIAL_BASES and len(sizes) > 1:
        row.growth_per_step = fit.growth_per_step(sizes, seconds)
    if row.activations:
        row.per_activation = per_activation(row)
    return row


def holds_from(expected, sizes, seconds, tolerance):
    """Where the expected class holds of a series it does not fit at every
    size: from the smallest size at which its curve, fitted to that size
    and the larger ones, holds each of them within the tolerance, and how
    far each smaller size lies from that curve (figures.HoldsFrom); None
    where no three sizes from the largest down follow it."""
    found = fit.holds_from(sizes, seconds, expected, tolerance)
    if found is None:
        return None
    k, (c, d, _, _) = found
    return HoldsFrom(expected, sizes[k], c, d,
                     [OffCurve(n, t / fit.predict_count(expected, (c, d), n))
                      for n, t in zip(sizes[:k], seconds[:k])])


def per_activation(row):
    """How the time per activation goes with n, from the figures of the
    row itself (figures.PerActivation): flat only where the largest lies
    within the row's tolerance of the smallest (the one its time fit is
    held to); else the class that fits them at every size, rising (how the
    time's class and the activations' class differ), or, where none does,
    whether they rise or fall, from the smallest size's to the largest's."""
    pairs = [(n, s / a) for n, s, a in zip(row.n, row.seconds, row.activations) if a]
    if len(pairs) < 2:
        return None
    sizes, per = [n for n, _ in pairs], [t for _, t in pairs]
    found = PerActivation(seconds=per, low=min(per), high=max(per), flat=False,
                          direction="rises" if per[-1] > per[0] else "falls",
                          time_class=row.fitted if row.fits else None)
    if max(per) <= min(per) * (1 + row.tolerance):
        found.flat = True
        return found
    try:
        found.activations_class = fit.best_count_fit(sizes, [a for a in row.activations
                                                             if a])[0]
    except fit.NoFit:
        pass
    try:
        (name, _, _, _, worst), _ = fit.best_fit(sizes, per)
    except fit.NoFit:
        return found
    if name != "1" and worst <= row.tolerance and per[-1] > per[0]:
        found.class_ = name
    return found
