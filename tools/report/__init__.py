"""The profile report's pipeline: run the programs (runs), read what they
left (gprofparse, gmon, symbols, benchmarks), account for it (accounting),
then hand the same figures to every output (export)."""
