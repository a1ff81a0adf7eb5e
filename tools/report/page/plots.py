"""A job's picture saved as the page and the terminal's notes show it: an
SVG whose <title> names it to a screen reader on the page, and a PNG
beside it. Imported only by the jobs' plot modules, which choose
matplotlib's backend before they import it."""

import matplotlib.pyplot as plt


def save(figure, out, name, title, tight=True):
    """Writes out/name.svg, titled title, and out/name.png, and closes
    figure. tight: the picture cut to what is drawn, so that a label that
    runs past the axes stays in it."""
    box = {"bbox_inches": "tight"} if tight else {}
    figure.savefig(out / f"{name}.svg", metadata={"Title": title}, **box)
    figure.savefig(out / f"{name}.png", dpi=110, **box)
    plt.close(figure)
