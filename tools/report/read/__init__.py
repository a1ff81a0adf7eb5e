"""Reading what the tools wrote: gmon.out, gprof's text, nm's symbols, gcov's
line counts and the programs' declarations."""
