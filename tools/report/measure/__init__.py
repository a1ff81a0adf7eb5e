"""Measuring: the programs' runs, the cores' speeds, the benchmark harness
and valgrind, every measurement confirmed by a second. Nothing here formats."""
