"""The window resized by the window manager: the frame stays at its pixel scale, centred, and a
click acts on the menu row drawn under the cursor, not on the row at the unshifted place."""
import time

from vastrey_e2e import run

WHITE = (255, 255, 255)
SIZE = (1080, 672)
FRAME = (100, 116)  # where the 880 x 440 frame stands in it: centred at scale 2
PARK = (1040, 640)  # a cursor place outside the frame


def window_pixel(fx, fy):
    """The window pixel at the top-left of framebuffer pixel (fx, fy) of the centred frame."""
    return FRAME[0] + 2 * fx, FRAME[1] + 2 * fy


def row_centre(row):
    """Middle of a root row's label (text at x 32, rows 12 pixels apart from y 24)."""
    return window_pixel(32 + 10, 24 + 12 * row + 5)


def selected(pic, row):
    """The selected row's box is drawn solid white down its left edge, at x 22."""
    return all(pic.pixel(*window_pixel(22, 24 + 12 * row + k)) == WHITE for k in range(12))


def scene_colours(pic):
    """Colours in the frame right of the menu."""
    x0, y0 = window_pixel(180, 0)
    x1, y1 = window_pixel(440, 220)
    return set(pic.colours((x0, y0, x1, y1))) - {WHITE}


def resized_window_takes_clicks_where_the_rows_are_drawn(s):
    s.start()
    s.xdo("windowsize", s.window, *SIZE)
    s.wait_for(lambda: s.geometry() == SIZE, 10, "the new window size")
    # The frame is centred: a band of the clear colour alone on its left, the scene beside it.
    s.wait_for(lambda: len(s.screenshot().colours((0, 0, FRAME[0], SIZE[1]))) == 1, 10,
               "the frame to stand centred")

    s.move(*PARK)
    s.key("Escape")
    time.sleep(1.5)  # the menu slides in over 20 updates
    pic = s.screenshot()
    assert any(pic.pixel(*window_pixel(x, 24 + 5)) == WHITE for x in range(32, 80)), \
        "no menu row drawn in the centred frame"
    before = scene_colours(pic)

    # The drawn "randomize" row, which in unshifted window pixels / 2 is the "quit" row.
    s.click(*row_centre(0))
    time.sleep(1.5)  # the blend takes 25 updates
    assert s.proc.poll() is None, "the click ended the program\n" + s.output()
    pic = s.screenshot()
    assert selected(pic, 0), "the clicked row is not the selected one"
    after = scene_colours(pic)
    assert len(after) >= 4 and not after & before, \
        "no new island after the click: %r then %r" % (before, after)

    # The blank band left of the frame is no part of the menu ("quit" when unshifted).
    s.click(60, 180)
    time.sleep(1.0)
    assert s.proc.poll() is None, "a click beside the frame ended the program\n" + s.output()
    kept = scene_colours(s.screenshot()) & after
    assert len(kept) >= 4, "a click beside the frame changed the island: %r" % kept

    status = s.close_window()
    assert status == 0, "exit status %s\n%s" % (status, s.output())


run([resized_window_takes_clicks_where_the_rows_are_drawn])
