"""What one update of the real program does with the menu's edits: the sky follows the ground's
bottom colour, and while a "randomize" blend runs, edits and requests made from the menu
(another "randomize" among them) are dropped.

The sea is the sky sphere's band below the horizon, the first entry of the sky colour ramp,
which the program copies from the ground's "bottom" colour on every update; so the sea shows
the red of "bottom" exactly (a channel of 0 reads 0, of 1 reads 255)."""
import signal
import time

from vastrey_e2e import (MENU_CONTROL_WIDTH, MENU_CONTROL_X, Session, label_starts, row_y, run,
                         text_x)

# Menu rows with "colors" and then "bottom" opened: the root rows, the colours, the channels.
RANDOMIZE, SAVE_GIF, COLORS, BOTTOM, RED = 0, 1, 3, 4, 5
QUIT_ROOT_ONLY = 5  # "quit" while no submenu is open


def row_point(row, column=0, dx=10):
    """A window pixel on a menu row, dx framebuffer pixels right of its text's left end."""
    return 2 * (text_x(column) + dx), 2 * (row_y(row) + 6)


def track_point(row, column, value):
    """A window pixel on a slider's track whose click sets the value 0 or 1: one pixel left of
    the track's first column, or its last column."""
    left = text_x(column) + MENU_CONTROL_X
    return 2 * (left - 1 if value == 0 else left + MENU_CONTROL_WIDTH - 1), 2 * (row_y(row) + 5)


def sea(pic):
    """The most common colour of the window's bottom row, open sea under any menu."""
    return max(pic.colours((0, pic.height - 1, pic.width, pic.height)).items(),
               key=lambda kv: kv[1])[0]


def clicks(s, *points):
    """Clicks at the points in one go, each button held for 0.1 s."""
    args = []
    for x, y in points:
        args += ["mousemove", "--window", s.window, x, y, "sleep", "0.05",
                 "mousedown", 1, "sleep", "0.1", "mouseup", 1, "sleep", "0.05"]
    s.xdo(*args)


def stopped_click(s, point):
    """Clicks while the program is stopped: the move, press and release wait in the X server
    and reach the program together in its next event poll, once it goes on."""
    s.proc.send_signal(signal.SIGSTOP)
    try:
        clicks(s, point)
    finally:
        s.proc.send_signal(signal.SIGCONT)


def step_until(s, check, what, timeout=60):
    """Lets the stopped program run in slices of 0.05 s, a few updates each, until a
    screenshot taken while it is stopped shows check(picture); it is left stopped."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        s.proc.send_signal(signal.SIGCONT)
        time.sleep(0.05)
        s.proc.send_signal(signal.SIGSTOP)
        if check(s.screenshot()):
            return
    raise AssertionError("timed out waiting for " + what + "\n" + s.output())


def during_a_blend(s, before, point):
    """Clicks "randomize", lets the program run in short steps until the sea is seen
    changing, then clicks the point: it reaches the program a few updates into the 24 of the
    blend, however busy the machine."""
    s.proc.send_signal(signal.SIGSTOP)
    try:
        clicks(s, row_point(RANDOMIZE))
        step_until(s, lambda p: sea(p) != before, "the blend to start")
        clicks(s, point)
    finally:
        s.proc.send_signal(signal.SIGCONT)


def settled_sea(s):
    """The sea's colour once it stops changing: the same in three screenshots 0.4 s apart (a
    blend lasts 24 updates)."""
    seen = []

    def settled():
        time.sleep(0.4)
        seen.append(sea(s.screenshot()))
        return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]

    s.wait_for(settled, 60, "the sea to stop changing colour")
    return seen[-1]


def open_menu(s, args=()):
    s.start(wrapper=["stdbuf", "-oL"], args=args)  # log lines readable while it runs
    s.move(860, 420)
    s.key("Escape")
    s.wait_picture(lambda p: label_starts(p, RANDOMIZE, 0), 30, "the menu to open")


def open_bottom_colour(s):
    """Opens the menu, then "colors" and its "bottom" with the mouse; the red channel of the
    bottom colour is then row RED in column 2."""
    open_menu(s)
    clicks(s, row_point(COLORS))
    s.wait_picture(lambda p: label_starts(p, BOTTOM, 1), 30, "\"colors\" to open")
    clicks(s, row_point(BOTTOM, 1))
    s.wait_picture(lambda p: label_starts(p, RED, 2), 30, "\"bottom\" to open")


def sea_follows_the_bottom_colour(s):
    open_bottom_colour(s)
    for value, red in ((0, 0), (1, 255), (0, 0)):
        clicks(s, track_point(RED, 2, value))
        shown = settled_sea(s)
        assert shown[0] == red, "bottom red %d: the sea shows %r" % (value, shown)
    assert s.proc.poll() is None


def blend_drops_edits_and_requests(s):
    s.env["GSETTINGS_BACKEND"] = "memory"  # in case a save dialog opens after all
    s.env["HOME"] = s.tmp
    open_bottom_colour(s)
    before = settled_sea(s)

    # Set the bottom red to 1 during a blend: the blend overwrites the edit, and a random
    # island's channels lie strictly between 0 and 1, so its sea is never 255 red.
    during_a_blend(s, before, track_point(RED, 2, 1))
    blended = settled_sea(s)
    assert blended[0] < 255, "the edit made during the blend stuck: %r" % (blended,)
    # The same click, delivered the same way, outside a blend does set it.
    stopped_click(s, track_point(RED, 2, 1))
    assert settled_sea(s)[0] == 255, "the red channel cannot be set by this click"

    # "save gif" and "quit" pressed during a blend are dropped as well.
    before = settled_sea(s)
    during_a_blend(s, before, row_point(SAVE_GIF))
    settled_sea(s)
    assert not s.window_shown("^Save island$"), "the save dialog opened during a blend"
    assert "Save gif" not in s.output()
    clicks(s, row_point(COLORS))  # closes "colors": "quit" moves up to the sixth row
    s.wait_picture(lambda p: not label_starts(p, BOTTOM, 1), 30, "\"colors\" to close")
    before = settled_sea(s)
    during_a_blend(s, before, row_point(QUIT_ROOT_ONLY))
    settled_sea(s)
    assert s.proc.poll() is None, "quit acted during a blend\n" + s.output()

    # Once the blend is over, "quit" acts.
    stopped_click(s, row_point(QUIT_ROOT_ONLY))
    status = s.wait_exit()
    assert status == 0, "exit status %s\n%s" % (status, s.output())


def randomize_during_a_blend_is_dropped(s):
    # Two runs from one seed: one "randomize", and two in a row, the second during the blend
    # the first started. Both end on the same next island, told by its sea.
    seed = ["--seed", "20261215"]
    twice = Session(s.binary)
    try:
        seas = []
        for session, presses in ((s, 1), (twice, 2)):
            open_menu(session, seed)
            start = settled_sea(session)
            if presses == 1:
                clicks(session, row_point(RANDOMIZE))
            else:
                during_a_blend(session, start, row_point(RANDOMIZE, dx=30))
            seas.append(settled_sea(session))
            assert seas[-1] != start, "randomize did not change the sea: %r" % (start,)
        assert seas[0] == seas[1], "once: %r, twice: %r" % tuple(seas)
    finally:
        twice.close()


run([sea_follows_the_bottom_colour, blend_drops_edits_and_requests,
     randomize_during_a_blend_is_dropped])
