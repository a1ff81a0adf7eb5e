"""The optimised job: what a release build (-O2) does to each compared
computation."""
