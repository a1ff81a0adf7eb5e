"""Statistics: the errors of sampled times, the intervals of medians and
ratios, the fits of growth classes."""
