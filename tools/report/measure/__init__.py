"""Measuring: the cores' survey, the runs, the benchmark harness, the call
counter, valgrind's counts, the stack, each measurement confirmed by a
second. Nothing here formats."""
