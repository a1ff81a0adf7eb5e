"""What two jobs or more share: sentences, the alignment of two routines'
lines, the accounting of valgrind's counts, the commands that open the
files in the field's tools."""
