"""Terminal tables whose columns are as wide as their longest cell, so that
no two cells ever touch, whatever the names and labels they hold."""


GAP = "  "


def table(header, rows, align, indent="  "):
    """The lines of a table. header: its cells; rows: each a list of cells,
    or a string, a line of its own under the row before (a note), which
    takes no part in the columns' widths; align: "<" or ">" per column."""
    cells = [header] + [r for r in rows if not isinstance(r, str)]
    widths = [max(len(str(row[k])) for row in cells) for k in range(len(header))]

    def line(row):
        text = GAP.join(str(cell).ljust(w) if a == "<" else str(cell).rjust(w)
                        for cell, w, a in zip(row, widths, align))
        return (indent + text).rstrip()

    return [line(header)] + [r if isinstance(r, str) else line(r) for r in rows]
