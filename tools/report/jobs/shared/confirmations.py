"""The rows of every measurement a job made and why a unit was measured
again (figures.Measurement, figures.Again): shared by the jobs that time
(the main job, the optimised job, the change job)."""

from report.jobs.shared.figures import Again, Measurement, Reason


def confirmation_rows(outcomes):
    """Every measurement made, per unit, and why a unit was measured again."""
    rows, again = {}, []
    for unit, outcome in outcomes.items():
        rows[unit] = [Measurement(core=m.core, probe_before=round(m.before, 6),
                                  probe_after=round(m.after, 6), slowed=m.slowed,
                                  at_speed=m.at_speed, moment=m.moment,
                                  figures={name: round(value, 9) for name, (value, _) in
                                           m.figures.items()},
                                  kept=outcome.counted(m),
                                  took=round(m.took, 3) if m.took is not None else None)
                      for m in outcome.measurements]
        if outcome.again:
            again.append(Again(unit=unit, reasons=[Reason.from_json(r) for r in outcome.again],
                               confirmed=outcome.confirmed, at_speed=outcome.at_speed))
    return rows, again
