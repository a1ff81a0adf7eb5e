"""The lesson: one row per comparison with every job's figures for it."""
