"""The job machinery: how every job runs, its command line and console, its
results, its processes, the build's configuration and the versions it
measures."""
