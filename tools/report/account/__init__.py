"""Accounting: the figures derived from what was measured and read (where
the time went, intervals, fits, growth, -O2's changes, instructions,
the summary and the lesson). Nothing here runs or formats."""
