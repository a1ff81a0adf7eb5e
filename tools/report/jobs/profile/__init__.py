"""The main job: the profiled programs and their twins, every compared
computation timed, where every second went, the page."""
