"""The one page, which gathers every job's section, and what every output
shares: the number formats, the terminal's tables, the heat scale, the
templates."""
