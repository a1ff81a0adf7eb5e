"""The report's outputs, one module per format. Each takes the summary (the
figures of summary.json) and formats it; none of them measures anything."""
