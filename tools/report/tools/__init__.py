"""One module per outside tool: its runner apart from its reader, and one
model of a call graph that every reader of a profile fills."""
