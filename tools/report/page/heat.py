"""The heat scale that shades routines by their share of a program's cost,
from cool (none) to hot (all), as call-graph viewers do. Its lightness
falls steadily from one end to the other, so that it reads in grey too."""


# (share, colour): pale blue, pale yellow, orange, red, dark red.
_STOPS = [(0.0, (0xee, 0xf4, 0xfb)), (0.25, (0xfd, 0xe9, 0xa9)), (0.5, (0xfd, 0xae, 0x61)),
          (0.75, (0xe4, 0x57, 0x2e)), (1.0, (0x8c, 0x1c, 0x13))]

# A routine whose share is not known (below the samples' resolution):
# grey, off the scale, never the scale's cool end, which says "none".
UNKNOWN = "#d9d9d9"


def colour(share):
    """"#rrggbb" for a share from 0 to 1."""
    share = min(max(share, 0.0), 1.0)
    for (low, low_rgb), (high, high_rgb) in zip(_STOPS, _STOPS[1:]):
        if share <= high:
            t = (share - low) / (high - low)
            rgb = [round(a + (b - a) * t) for a, b in zip(low_rgb, high_rgb)]
            return "#" + "".join(f"{c:02x}" for c in rgb)
    return "#8c1c13"


def text_colour(share):
    """Black or white, whichever stands out more on the share's colour."""
    fill = lightness(colour(share))
    on_white = (1.0 + 0.05) / (fill + 0.05)
    on_black = (fill + 0.05) / (0.0 + 0.05)
    return "#ffffff" if on_white > on_black else "#000000"


def lightness(hex_colour):
    """Relative luminance (0 black to 1 white) of "#rrggbb"."""
    def channel(value):
        c = value / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)
