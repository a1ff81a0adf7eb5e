"""The instructions job: what each formulation executes, counted by
valgrind."""
