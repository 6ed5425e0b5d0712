"""The on-screen menu of the real program, driven by keys and mouse: it slides in and out and
moves the island aside, its sliders edit the island by key and by drag (and one dragged past
its end is kept by the island's code), a drag on the scene turns the camera, "randomize" blends to a new island and "quit" ends the program.

Everything is read back from screenshots. The menu draws only in pure white (its translucent
parts as white scan lines), a colour the scene cannot produce, so white pixels at the menu's
layout places show exactly what the menu drew. Menu places are given in framebuffer pixels
(window pixels / 2)."""
import subprocess
import time

from vastrey_e2e import (MENU_CONTROL_WIDTH, MENU_CONTROL_X, copied, ctrl, label_starts, marker,
                         menu_at_rest, row_y, run, set_clipboard, step, text_x)

WHITE = (255, 255, 255)
PARK = (860, 420)  # a cursor place far from every menu row and box
ROOT = ["randomize", "save gif", "bumps", "colors", "moon", "quit"]
SUBMENUS = ("bumps", "colors", "moon")
SCENE = (340, 0, 880, 440)  # right of the deepest menu rows, window pixels
HOLD_STEP = 0.015 * (MENU_CONTROL_WIDTH - 1)  # fill pixels a held direction adds per update (1.5 % of the range)


def is_white(pic, fx, fy):
    return pic.pixel(2 * fx, 2 * fy) == WHITE


def white_count(pic, box):
    """White window pixels inside a framebuffer box (x0, y0)-(x1, y1), end exclusive."""
    x0, y0, x1, y1 = box
    return pic.colours((2 * x0, 2 * y0, 2 * x1, 2 * y1)).get(WHITE, 0)


# The sign glyphs as (column, line) of their white pixels in a 6 x 12 character cell.
LESS = {(3, 2), (2, 3), (1, 4), (0, 5), (1, 6), (2, 7), (3, 8)}
GREATER = {(1, 2), (2, 3), (3, 4), (4, 5), (3, 6), (2, 7), (1, 8)}


def label(pic, row, column, cells):
    """What the first cells of a row show, one character per 6-pixel cell: '#' for a glyph,
    ' ' for an empty cell, '<' or '>' for the sign glyphs."""
    x, y = text_x(column), row_y(row)
    shown = ""
    for c in range(cells):
        cx = x + 6 * c
        lit = {(i, j) for i in range(6) for j in range(12) if is_white(pic, cx + i, y + j)}
        shown += " " if not lit else "<" if lit == LESS else ">" if lit == GREATER else "#"
    return shown


def expect_label(pic, row, column, name, sign=""):
    """A row labelled name (its glyph cells where name has letters), then the sign if any, and
    nothing in the cell after."""
    want = "".join(" " if ch == " " else "#" for ch in name) + (" " + sign if sign else "") + " "
    got = label(pic, row, column, len(want))
    assert got == want, "row %d column %d: %r, not %r for %r" % (row, column, got, want,
                                                                 name + " " + sign)


def list_signs(pic, row, column, choice):
    """The signs around a selected list's choice text: "<" before it unless the first choice
    is shown, ">" after it unless the last one is."""
    x, y = text_x(column), row_y(row)
    width = 6 * len(choice)
    left = x + MENU_CONTROL_X + (MENU_CONTROL_WIDTH - width) // 2
    signs = ""
    for cx, glyph, sign in ((left - 9, LESS, "<"), (left + width + 4, GREATER, ">")):
        lit = {(i, j) for i in range(6) for j in range(12) if is_white(pic, cx + i, y + j)}
        signs += sign if lit == glyph else ""
    return signs


def slider_fill(pic, row, column):
    """Width in framebuffer pixels of a slider's fill, read across the middle of its track from
    the outline's left edge: 1 to 56 (an empty fill reads 1, the edge itself), or 57 for a full
    fill that runs into the outline's right edge."""
    x, y = text_x(column), row_y(row)
    track = x + MENU_CONTROL_X
    assert is_white(pic, track, y + 5) or is_white(pic, track, y + 6), \
        "no slider track at row %d" % row
    widths = []
    for fy in (y + 4, y + 5):  # a translucent fill shows on one of two neighbouring lines
        w = 0
        while w < 60 and is_white(pic, track + w, fy):
            w += 1
        widths.append(w)
    return max(widths)


def differing(a, b, box=SCENE):
    """Fraction of the window pixels in box that differ between two pictures."""
    x0, y0, x1, y1 = box
    n = 0
    for y in range(y0, y1):
        start, end = (y * a.width + x0) * 3, (y * a.width + x1) * 3
        ra, rb = a.data[start:end], b.data[start:end]
        if ra != rb:
            n += sum(1 for i in range(0, end - start, 3) if ra[i:i + 3] != rb[i:i + 3])
    return n / ((x1 - x0) * (y1 - y0))


def island_column(pic):
    """Mean x of everything that is not open sea in a band just below the horizon (window row
    194 in both camera views): the island's foot and its reflection."""
    sea = max(pic.colours((0, pic.height - 1, pic.width, pic.height)).items(),
              key=lambda kv: kv[1])[0]
    total = n = 0
    for y in range(200, 300):
        for x in range(pic.width):
            c = pic.pixel(x, y)
            if c != sea and c != WHITE:
                total += x
                n += 1
    assert n > 200, "no island at the horizon"
    return total / n


def scene_colours(pic):
    return set(pic.colours(SCENE)) - {WHITE}


def tap(s, key):
    # Held and released over several frames each, so that no poll sees both edges at once even
    # when a busy machine draws slowly.
    s.key(key, hold=0.15)
    time.sleep(0.12)


def held_until(s, key, check, what):
    """Holds a key until a screenshot shows check(picture), however few updates a second a
    busy machine runs; returns the longest time the program can have seen the key down, from
    before the press was sent until the release had been sent."""
    start = time.time()
    s.xdo("keydown", key)
    try:
        s.wait_picture(check, 60, what)
    finally:
        s.xdo("keyup", key)
    return time.time() - start


def shows(s, check, what):
    """The first screenshot that shows check(picture): what a key or click did is on screen
    once the program has run an update and drawn a frame after it."""
    return s.wait_picture(check, 30, what)


def view_still(s, what):
    """Waits until two screenshots 0.3 s apart show the same scene; returns the later one."""
    last = [s.screenshot()]

    def still():
        time.sleep(0.3)
        pic = s.screenshot()
        done = differing(last[0], pic) < 0.0005
        last[0] = pic
        return done

    s.wait_for(still, 30, what)
    return last[0]


def hold_camera(s):
    """A short push of the turn direction with the menu closed: the automatic turn then dies
    away and only resumes eight seconds (480 updates) after the push, so pictures taken in
    between differ only by what the test does. Waits until the view stands still, which takes
    longer when a busy machine runs fewer updates a second."""
    s.hold_key("Right", 0.4)
    view_still(s, "the view to stand still after a push")


def open_menu(s):
    s.move(*PARK)
    tap(s, "Escape")
    return shows(s, menu_at_rest, "the menu to slide in")


def escape_slides_menu_in_and_out(s):
    # A fixed island: the side view moves the foot of most islands well to the right, but on
    # some (seed 21's) the land that comes into view lies left of it, and the foot goes left.
    s.start(args=("--seed", "1"))
    s.move(*PARK)
    hold_camera(s)
    closed = s.screenshot()
    rows_box = (20, 23, 170, row_y(7))
    assert white_count(closed, rows_box) == 0, "menu rows show while the menu is closed"
    assert white_count(closed, (24, 8, 66, 20)) == 0, "the header shows while closed"

    tap(s, "Escape")
    shows(s, menu_at_rest, "the menu to slide in")
    opened = view_still(s, "the camera to reach the side view")
    assert white_count(opened, (24, 8, 66, 20)) > 40, "no \"vastrey\" header"
    for row, name in enumerate(ROOT):
        expect_label(opened, row, 0, name, ">" if name in SUBMENUS else "")
        # The cursor was parked away from the rows, so opening leaves nothing selected.
        assert marker(opened, row, 0) == "plain", "row %d: %s" % (row, marker(opened, row, 0))
    assert white_count(opened, (20, row_y(6) - 1, 170, row_y(8))) == 0, "a seventh root row"
    # The camera glides to the side view, which moves the island's foot to the right: by about
    # 100 pixels for a round island.
    before, during = island_column(closed), island_column(opened)
    assert during > before + 20, "island at x %.0f, before at %.0f" % (during, before)
    moved = differing(closed, opened)

    # Up or down only brings back the remembered selection, the first item.
    tap(s, "Down")
    pic = shows(s, lambda p: marker(p, 0, 0) == "selected", "a selection")
    assert [marker(pic, r, 0) for r in range(6)] == ["selected"] + ["plain"] * 5

    tap(s, "Escape")
    shows(s, lambda p: white_count(p, rows_box) == 0, "the menu to slide away")
    again = view_still(s, "the camera to come back")
    assert white_count(again, rows_box) == 0, "menu rows left after closing"
    assert white_count(again, (24, 8, 66, 20)) == 0, "the header stays after closing"
    after = island_column(again)
    assert abs(after - before) < 15, "island at x %.0f after closing, %.0f before" % (after,
                                                                                     before)
    back = differing(closed, again)
    print("  island column %.0f -> %.0f -> %.0f; view change %.4f open, %.4f after" % (
        before, during, after, moved, back))
    assert back < moved / 4, "view after closing differs by %.4f, open view by %.4f" % (back,
                                                                                        moved)


def selects(row, column):
    return lambda p: marker(p, row, column) == "selected"


def keys_edit_a_bump_slider(s):
    # A fixed island: on some random ones bump 1 is too narrow to show at any height, and its
    # edit below would change nothing on screen.
    s.start(args=("--seed", "1"))
    open_menu(s)
    step(s, "Down", selects(0, 0), "the remembered selection, \"randomize\"")
    step(s, "Down", selects(1, 0), "\"save gif\" selected")
    step(s, "Down", selects(2, 0), "\"bumps\" selected")
    pic = step(s, "Return", lambda p: selects(2, 0)(p) and label_starts(p, 3, 1),
               "\"bumps\" open")
    expect_label(pic, 2, 0, "bumps", "<")
    for k in range(5):
        expect_label(pic, 3 + k, 1, "bump %d" % (k + 1), ">")
    expect_label(pic, 8, 0, "colors", ">")

    step(s, "Down", selects(3, 1), "\"bump 1\" selected")
    # bump 1: type, radius, height, angle, dist
    step(s, "Return", lambda p: label_starts(p, 4, 2), "\"bump 1\" open")
    step(s, "Down", selects(4, 2), "\"type\" selected")
    # Left steps the type list down to its first choice, "mound", and no further. Made high
    # below, the mound shows wherever it is moved on the island.
    for _ in range(8):
        tap(s, "Left")
        pic = s.wait_settled(lambda p: list_signs(p, 4, 2, "mound"), 30, "the type list to stop")
        if list_signs(pic, 4, 2, "mound") == ">":
            break
    assert marker(pic, 4, 2) == "selected", "\"type\" is not selected"
    assert list_signs(pic, 4, 2, "mound") == ">", "type list signs %r" % list_signs(
        pic, 4, 2, "mound")

    step(s, "Down", selects(5, 2), "\"radius\" selected")
    pic = step(s, "Down", selects(6, 2), "\"height\" selected")
    height0 = slider_fill(pic, 6, 2)
    # Right held fills the track (0.84 pixels an update) and stops at its end.
    held_until(s, "Right", lambda p: slider_fill(p, 6, 2) == 57, "the height fill to reach the end")
    assert height0 < 57, "the height fill was full before the key: %d" % height0
    s.hold_key("Right", 0.5)  # held on at the end
    pic = s.wait_settled(lambda p: slider_fill(p, 6, 2), 30, "the height fill to stop")
    assert slider_fill(pic, 6, 2) == 57, "height fill %d after the end" % slider_fill(pic, 6, 2)
    assert white_count(pic, (text_x(2) + 106, row_y(6), text_x(2) + 130, row_y(7))) == 0, \
        "the fill runs past the track"

    step(s, "Down", selects(7, 2), "\"angle\" selected")
    step(s, "Down", selects(8, 2), "\"dist\" selected")
    step(s, "Escape", lambda p: white_count(p, (20, 23, 170, row_y(16))) == 0, "the menu to go")
    hold_camera(s)
    tap(s, "Escape")  # the selection and the open submenus are kept
    shows(s, lambda p: marker(p, 8, 2) == "selected", "\"dist\" selected after reopening")
    before = view_still(s, "the camera to reach the side view")
    time.sleep(0.5)
    still = s.screenshot()
    dist0 = slider_fill(still, 8, 2)
    others0 = [slider_fill(still, r, 2) for r in (5, 6, 7)]
    # Away from the nearer end of the range, so that the high mound travels over the island.
    key, sign = ("Right", 1) if dist0 < 28 else ("Left", -1)
    # Held until the fill has gone four steps: more than one press's worth.
    longest = held_until(s, key, lambda p: sign * (slider_fill(p, 8, 2) - dist0) >= 4 * HOLD_STEP,
                         "the dist fill to move")
    edited = s.wait_settled(lambda p: slider_fill(p, 8, 2), 30, "the dist fill to stop")
    dist1 = slider_fill(edited, 8, 2)
    # One step an update, and never more than 60 updates a second (give or take the updates of
    # the passes at either end).
    moved = sign * (dist1 - dist0)
    assert 4 * HOLD_STEP <= moved <= (60 * longest + 3) * HOLD_STEP, \
        "dist fill %d -> %d with %s held %.2f s" % (dist0, dist1, key, longest)
    assert [slider_fill(edited, r, 2) for r in (5, 6, 7)] == others0, "other sliders moved"

    noise, change = differing(before, still), differing(still, edited)
    print("  height fill %d -> 57, dist fill %d -> %d in %.2f s; scene change %.4f, %.4f "
          "unedited" % (height0, dist0, dist1, longest, change, noise))
    assert change > max(5 * noise, 0.002), "scene changed by %.4f, %.4f without an edit" % (
        change, noise)

    for row in (7, 6, 5):  # up to "radius"
        step(s, "Up", selects(row, 2), "row %d selected" % row)
    # X walks back out: up to "type", up to the bump 1 entry, then closes bump 1.
    step(s, "x", selects(4, 2), "\"type\" selected")
    step(s, "x", selects(3, 1), "the bump 1 entry selected")
    pic = step(s, "x", lambda p: selects(3, 1)(p) and not label_starts(p, 4, 2),
               "bump 1 closed")
    expect_label(pic, 3, 1, "bump 1", ">")
    expect_label(pic, 4, 1, "bump 2", ">")
    # Up to "bumps", closing it, and closing the menu from the root.
    step(s, "x", selects(2, 0), "\"bumps\" selected")
    step(s, "x", lambda p: selects(2, 0)(p) and not label_starts(p, 3, 1), "\"bumps\" closed")
    step(s, "x", lambda p: white_count(p, (20, 23, 170, row_y(16))) == 0, "the menu to go")


def centre(row, column):
    """Window pixel in the middle of a row's label, where a hover selects it."""
    return 2 * (text_x(column) + 10), 2 * (row_y(row) + 5)


def track(row, column, width):
    """Window pixel on a slider's track where a press or drag leaves a fill of the given width:
    the fill ends at the cursor's framebuffer column."""
    return 2 * (text_x(column) + MENU_CONTROL_X + width), 2 * (row_y(row) + 5)


def fill_reaches(s, row, width):
    """For a drag's before_release: waits until the slider shows the fill."""
    return lambda: shows(s, lambda p: slider_fill(p, row, 2) == width,
                         "fill %d at row %d while dragging" % (width, row))


def mouse_drags_slider_tracks(s):
    s.start(wrapper=["stdbuf", "-oL"])
    open_menu(s)
    s.click(*centre(2, 0))  # "bumps"
    shows(s, lambda p: label_starts(p, 3, 1), "\"bumps\" to open")
    s.click(*centre(3, 1))  # "bump 1"
    pic = shows(s, lambda p: label_starts(p, 4, 2), "\"bump 1\" to open")
    expect_label(pic, 3, 1, "bump 1", "<")
    for row, name in ((4, "type"), (5, "radius"), (6, "height"), (7, "angle"), (8, "dist")):
        expect_label(pic, row, 2, name)
    expect_label(pic, 9, 1, "bump 2", ">")

    # Clicks left of the middle of the type list step it down to "mound".
    x, y = text_x(2), row_y(4)
    for _ in range(5):
        s.click(2 * (x + 60), 2 * (y + 5))
    pic = s.wait_settled(lambda p: list_signs(p, 4, 2, "mound"), 30, "the type list to stop")
    assert list_signs(pic, 4, 2, "mound") == ">", "type list signs %r" % list_signs(
        pic, 4, 2, "mound")

    # The value jumps to the press and then follows the cursor.
    s.drag(*track(6, 2, 6), *track(6, 2, 46), before_release=fill_reaches(s, 6, 46))
    pic = s.wait_settled(lambda p: slider_fill(p, 6, 2), 30, "the height fill to stop")
    assert slider_fill(pic, 6, 2) == 46, "height fill %d after a drag to 46" % slider_fill(
        pic, 6, 2)
    assert marker(pic, 6, 2) == "selected", "the dragged slider is not selected"
    # A drag keeps following the cursor off the track and out of the rows, and the value stops
    # at the end of the range.
    s.drag(*track(6, 2, 20), 760, 400, before_release=fill_reaches(s, 6, 57))
    pic = s.wait_settled(lambda p: slider_fill(p, 6, 2), 30, "the height fill to stop")
    assert slider_fill(pic, 6, 2) == 57, "height fill %d after a drag past the end" % (
        slider_fill(pic, 6, 2))
    # The mound to the middle of the island and wide.
    s.drag(*track(8, 2, 10), *track(8, 2, 28), before_release=fill_reaches(s, 8, 28))
    s.drag(*track(5, 2, 28), *track(5, 2, 50), before_release=fill_reaches(s, 5, 50))

    # With the camera still, narrowing the high mound must show.
    tap(s, "Escape")
    hold_camera(s)
    tap(s, "Escape")
    shows(s, menu_at_rest, "the menu to slide in")
    before = view_still(s, "the camera to reach the side view")
    time.sleep(0.5)
    still = s.screenshot()
    assert [slider_fill(still, r, 2) for r in (5, 6, 8)] == [50, 57, 28], \
        "radius, height and dist fills %r after drags to 50, the end and 28" % (
            [slider_fill(still, r, 2) for r in (5, 6, 8)])
    s.drag(*track(5, 2, 28), *track(5, 2, 5), before_release=fill_reaches(s, 5, 5))
    edited = s.wait_settled(lambda p: slider_fill(p, 5, 2), 30, "the radius fill to stop")
    radius1 = slider_fill(edited, 5, 2)
    assert radius1 == 5, "radius fill %d after a drag to 5" % radius1
    assert slider_fill(edited, 6, 2) == 57, "the height slider moved with the radius"
    noise, change = differing(before, still), differing(still, edited)
    print("  radius fill 50 -> %d; scene change %.4f, %.4f unedited" % (radius1, change, noise))
    assert change > max(5 * noise, 0.002), "scene changed by %.4f, %.4f without an edit" % (
        change, noise)

    # The angle dragged past its end and let go wraps round to its start, a hair below 0 (the
    # wrap's span is a little longer than the range): the island's code still brings it back,
    # on the command line and pasted.
    s.drag(*track(7, 2, 20), 760, 400, before_release=fill_reaches(s, 7, 57))
    s.wait_settled(lambda p: slider_fill(p, 7, 2), 30, "the angle fill to stop")
    code = copied(s)
    p = subprocess.run([s.binary, "--island", code, "--print-code"], cwd=s.tmp, env=s.env,
                       capture_output=True, text=True, timeout=300)
    assert (p.returncode, p.stdout, p.stderr) == (0, code + "\n", ""), (code, p)
    set_clipboard(s, code)
    ctrl(s, "v")
    s.wait_log("  Island code " + code)
    assert "Pasted text: " not in s.output(), s.output()
    s.wait_for(lambda: copied(s) == code, 60, "the same code after the paste")


def horizon(pic):
    """Window row where the sea begins: the first row that is a fifth or more sea colour (the
    colour filling most of the bottom row)."""
    sea = max(pic.colours((0, pic.height - 1, pic.width, pic.height)).items(),
              key=lambda kv: kv[1])[0]
    for y in range(pic.height):
        if pic.colours((0, y, pic.width, y + 1)).get(sea, 0) >= pic.width // 5:
            return y
    return pic.height


def dragging_the_scene_turns_the_camera(s):
    s.start()
    s.move(200, 380)
    hold_camera(s)
    first = s.screenshot()
    # Moving without the button does not turn anything.
    for x in range(250, 701, 90):
        s.move(x, 380 - (x - 200) // 2)
    time.sleep(0.3)
    moved = s.screenshot()
    # The automatic turn resumes 480 updates after the last push by key or stick (a drag is
    # none), and a turn takes about 250 updates to die away: a short push right before the drag,
    # so that the drag's dying away falls well before the turn resumes, however slowly a busy
    # machine takes its screenshots.
    s.move(200, 380)
    s.key("Right", hold=0.12)
    start = s.screenshot()
    # Right and up: the turn goes the other way and the camera tilts down onto the sea.
    s.drag(200, 380, 700, 130, before_release=lambda: shows(
        s, lambda p: horizon(p) < horizon(start) - 30, "the horizon to rise while dragging"))
    # The turn dies away instead of going on at the dragged speed.
    dragged = view_still(s, "the turn to die away after the drag")
    time.sleep(0.5)
    later = s.screenshot()
    full = (0, 0, 880, 440)
    hover, turned, coast = (differing(first, moved, full), differing(start, dragged, full),
                            differing(dragged, later, full))
    rows = [horizon(p) for p in (first, moved, start, dragged, later)]
    print("  view change %.4f hovering, %.4f dragged, %.4f coasting after; horizon at %r" % (
        hover, turned, coast, rows))
    assert hover < 0.005, "the view changed by %.4f under a plain mouse move" % hover
    assert rows[0] == rows[1], "the horizon moved under a plain mouse move: %r" % rows
    assert turned > 0.02 and turned > 10 * hover, "a drag changed the view by %.4f" % turned
    assert rows[3] < rows[2] - 30, "the horizon did not rise with the drag: %r" % rows
    # The turn dies away instead of going on at the dragged speed.
    assert coast < turned / 3, "still turning after the drag: %.4f" % coast


def closing_by_click_leaves_the_view_as_esc_does(s):
    """The pointer's travel while the menu is shown is the menu's, never a drag of the camera:
    closing with a click on the header (pointer travel and all) leaves the horizon where Esc
    leaves it."""
    # A named island: the horizon is read as the first row that is a fifth sea, which a large
    # island seen broadside hides (seed 8762547194726638682 read 208 after Esc for a start's
    # 194), and this test is about the camera, not the island.
    s.start(args=["--seed", "7"])
    s.move(*PARK)

    def closed_horizon(what):
        # The camera glides back from the menu's side view over 20 updates; the horizon is
        # level, so the turn leaves its row alone.
        return horizon(s.wait_settled(horizon, 30, what))

    start = closed_horizon("the start view")
    s.key("Escape")
    shows(s, menu_at_rest, "the menu to open")
    s.key("Escape")
    by_esc = closed_horizon("the view after Esc")
    s.key("Escape")
    shows(s, menu_at_rest, "the menu to open again")
    # From the scene's bottom right up to the header, with the button held on the way as a
    # hurried hand does (a press beside the menu does nothing), then the click that closes it.
    s.move(700, 400)
    s.xdo("mousedown", 1)
    for x, y in ((500, 300), (300, 200), (150, 100), (90, 30)):
        s.move(x, y)
    s.xdo("mouseup", 1)
    s.click(90, 30)
    by_click = closed_horizon("the view after the click")
    print("  horizon at row %d from the start, %d after Esc, %d after the click" % (
        start, by_esc, by_click))
    # The sea's edge is the low-poly sky sphere's: as the camera turns it moves by a picture
    # pixel (two rows). A drag through the menu's travel tilts it by dozens of rows.
    assert abs(by_esc - start) <= 2, "Esc moved the horizon: %d, %d" % (start, by_esc)
    assert abs(by_click - by_esc) <= 2, \
        "the click tilted the camera: horizon at %d, %d after Esc" % (by_click, by_esc)


def new_colours(s, old, what):
    """Waits for a blend that leaves none of the old colours to end (it takes 25 updates);
    returns the picture it ends on."""
    shows(s, lambda p: not scene_colours(p) & old, "a blend away from the colours before " + what)
    return s.wait_settled(lambda p: frozenset(scene_colours(p)), 30, "the blend after " + what)


def randomize_blends_to_a_new_island(s):
    s.start()
    s.move(*PARK)
    first = scene_colours(s.screenshot())
    time.sleep(0.7)
    second = scene_colours(s.screenshot())
    # Without a request the colours stay: the sea and the sky bands are seen in both.
    assert len(first & second) >= 4, "colours drift on their own: %r %r" % (first, second)

    open_menu(s)
    step(s, "Down", selects(0, 0), "\"randomize\" selected")
    tap(s, "Return")
    pic = new_colours(s, first | second, "randomize")
    assert marker(pic, 0, 0) == "selected", "\"randomize\" is not selected"
    third = scene_colours(pic)
    assert len(third) >= 4, "too few colours after randomize: %r" % third
    assert not third & (first | second), "colours kept: %r" % (third & (first | second))

    # A click on the row works as well, and the island is new again.
    s.click(*centre(0, 0))
    fourth = scene_colours(new_colours(s, third, "the click"))
    assert len(fourth) >= 4, "too few colours after the click: %r" % fourth
    assert not fourth & third, "colours kept after the click: %r" % (fourth & third)
    assert s.proc.poll() is None, "the program ended"


def quit_ends_the_program(s):
    s.start()
    open_menu(s)
    for row in range(6):  # the remembered "randomize", then down to "quit"
        pic = step(s, "Down", selects(row, 0), "row %d selected" % row)
    assert [marker(pic, r, 0) for r in range(6)] == ["plain"] * 5 + ["selected"]
    assert s.proc.poll() is None, "ended before the button"
    tap(s, "z")
    status = s.wait_exit(10)
    out = s.output()
    assert status == 0, "exit status %s\n%s" % (status, out)
    lines = out.splitlines()
    order = [i for t in ("Shutting down input", "Shutting down sound")
             for i, l in enumerate(lines) if l.endswith("  " + t)]
    assert len(order) == 2 and order[0] < order[1], "shutdown lines missing:\n" + out
    assert not [l for l in out.splitlines() if l.startswith("PANIC")], out


run([escape_slides_menu_in_and_out, keys_edit_a_bump_slider, mouse_drags_slider_tracks,
     dragging_the_scene_turns_the_camera, closing_by_click_leaves_the_view_as_esc_does,
     randomize_blends_to_a_new_island, quit_ends_the_program])
