"""The real program shows a turning island drawn only in palette colours at pixel scale 2."""
import time

from vastrey_e2e import run

# The closed menu's tab (and its hint nudge) stays visible at the top left.
TAB = (0, 0, 2 * 40, 2 * 30)


def outside_tab(pic):
    counts = {}
    for box in ((TAB[2], 0, pic.width, pic.height), (0, TAB[3], TAB[2], pic.height)):
        for colour, n in pic.colours(box).items():
            counts[colour] = counts.get(colour, 0) + n
    return counts


def island_turns_in_palette_colours(s):
    s.start()
    time.sleep(1.0)
    first = s.screenshot()
    time.sleep(1.0)
    second = s.screenshot()
    assert (first.width, first.height) == (880, 440), (first.width, first.height)
    assert first.differs(second), "the camera did not turn in a second"

    for pic in (first, second):
        colours = outside_tab(pic)
        assert len(colours) <= 16, "%d colours: %r" % (len(colours), sorted(colours)[:20])
        assert len(colours) >= 4, "too few colours for sea, sky and land: %r" % colours
        for y in range(0, pic.height, 2):
            for x in range(0, pic.width, 2):
                c = pic.pixel(x, y)
                if not (pic.pixel(x + 1, y) == c == pic.pixel(x, y + 1) == pic.pixel(x + 1, y + 1)):
                    raise AssertionError("2x2 block at %d,%d is not one colour" % (x, y))


run([island_turns_in_palette_colours])
