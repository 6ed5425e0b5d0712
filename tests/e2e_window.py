"""The real program opens its window, logs in its line format and shuts down in order; F11
gives it the whole screen in whole pixels and back, a save from full screen keeps it there, F1
shows the card of controls, and a minimized window comes back."""
import os
import re
import signal
import subprocess
import time

from vastrey_e2e import LOG_LINE, marker, run, step

WHITE = (255, 255, 255)


def check_log(session, status):
    out = session.output()
    lines = out.splitlines()
    assert status == 0, "exit status %s\n%s" % (status, out)
    bad = [l for l in lines if not LOG_LINE.match(l)]
    assert not bad, "lines outside the log layout: %r" % bad[:5]
    gl_errors = [l for l in lines if " in gl" in l or "GL_INVALID" in l]
    assert not gl_errors, "GL errors logged: %r" % gl_errors
    assert "src/main.cpp" in lines[0] and lines[0].endswith("  Starting main."), lines[0]
    order = [i for i, l in enumerate(lines) for t in ("Shutting down input", "Shutting down sound")
             if l.endswith(t)]
    assert len(order) == 2 and order[0] < order[1], "shutdown lines missing:\n" + out
    return lines


def window_closed_by_window_manager(s):
    s.start(wrapper=("stdbuf", "-oL"))  # a program that never exits still shows how far it got
    assert s.window_name() == "Vastrey"
    assert s.geometry() == (880, 440), s.geometry()
    check_log(s, s.close_window())


def sigterm_closes_in_order(s):
    s.start()
    s.proc.send_signal(signal.SIGTERM)
    lines = check_log(s, s.wait_exit())
    assert any(l.endswith("  recieved signal 15") and "src/tarngl/sys" in l for l in lines), \
        "\n".join(lines)


def blocks_of(pic, box, k):
    """Whether every k x k block of window pixels in box (aligned at its corner) is one colour,
    and how many colours there are."""
    x0, y0, x1, y1 = box
    for by in range(y0, y1, k):
        rows = [pic.data[((by + j) * pic.width + x0) * 3:((by + j) * pic.width + x1) * 3]
                for j in range(k)]
        if rows.count(rows[0]) != k:
            return False
        row = rows[0]
        for bx in range(0, x1 - x0, k):
            if row[3 * bx:3 * (bx + k)] != row[3 * bx:3 * bx + 3] * k:
                return False
    return True


def f11_fills_the_screen_in_whole_pixels(s):
    s.start(wrapper=("stdbuf", "-oL"))
    s.move(860, 420)
    s.key("F11")
    s.wait_for(lambda: s.geometry() == (1920, 1080), 30, "the window to fill the screen")
    # 440 x 220 at scale 4 is 1760 x 880, centred: 80 columns and 100 rows of border.
    frame = (80, 100, 1840, 980)
    pic = s.wait_picture(lambda p: blocks_of(p, frame, 4), 30, "the picture in 4 x 4 blocks")
    assert not blocks_of(pic, frame, 8), "the picture is shown at a scale above 4"
    border = pic.colours((0, 0, 80, 1080))
    assert len(border) == 1, "the border left of the picture is not one colour: %r" % border
    # The pointer is mapped through the picture: the tab at its top left opens the menu.
    s.click(80 + 4 * 40, 100 + 4 * 10)
    s.wait_picture(lambda p: p.colours((80 + 4 * 24, 100 + 4 * 8, 80 + 4 * 66, 100 + 4 * 20))
                   .get(WHITE, 0) > 100, 30, "the menu's header after a click on the tab")
    s.key("F11")
    s.wait_for(lambda: s.geometry() == (880, 440), 30, "the window back at 880 x 440")
    s.wait_picture(lambda p: blocks_of(p, (0, 0, 880, 440), 2), 30, "the window at scale 2")
    assert s.close_window() == 0, s.output()


f11_fills_the_screen_in_whole_pixels.screen = "1920x1080x24"


class at_scale_2:
    """A full-screen picture on 1920 x 1080 (4 screen pixels a picture pixel, from 80, 100) read
    as the window's at its scale of 2, for the menu's helpers."""

    def __init__(self, pic):
        self.pic = pic

    def pixel(self, x, y):
        return self.pic.pixel(80 + 2 * x, 100 + 2 * y)


def window_states(s, window):
    out = subprocess.run(["xprop", "-id", window, "WM_STATE", "_NET_WM_STATE"], env=s.env,
                         capture_output=True, text=True).stdout
    return out


def saving_from_full_screen_stays_full_screen(s):
    """The dialog takes the focus from the full-screen window: it shows above it, and once it
    closes the window is still full screen, shown and active, with nobody activating it but
    the program."""
    s.start(wrapper=("stdbuf", "-oL"))
    s.key("F11")
    s.wait_for(lambda: s.geometry() == (1920, 1080), 30, "the window to fill the screen")
    s.key("Escape")
    step(s, "Down", lambda p: marker(at_scale_2(p), 0, 0) == "selected", "\"randomize\" selected")
    step(s, "Down", lambda p: marker(at_scale_2(p), 1, 0) == "selected", "\"save gif\" selected")
    s.key("Return")
    dialog = s.find_window("^Save island$")
    s.wait_for(lambda: s.active_window() == dialog, 30, "the dialog to be active by itself")
    assert "Iconic" not in window_states(s, s.window), window_states(s, s.window)
    stacking = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=s.env,
                              capture_output=True, text=True).stdout
    order = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", stacking)]
    assert order.index(int(dialog)) > order.index(int(s.window)), "dialog below: " + stacking
    path = os.path.join(s.tmp, "full.gif")
    s.xdo("key", "ctrl+a")
    s.xdo("type", path)
    s.xdo("key", "Return")
    s.wait_for(lambda: re.search(r"  Saved %s, island code " % re.escape(path), s.output()), 180,
               "the file saved")
    s.wait_for(lambda: s.active_window() == s.window, 30, "the window active again")
    states = window_states(s, s.window)
    assert "Normal" in states and "_NET_WM_STATE_FULLSCREEN" in states, states
    assert "_NET_WM_STATE_HIDDEN" not in states, states
    assert s.geometry() == (1920, 1080), s.geometry()
    assert s.close_window() == 0, s.output()


saving_from_full_screen_stays_full_screen.screen = "1920x1080x24"


def the_card_closes_in_full_screen_without_leaving_it(s):
    """F1 over the full-screen picture, then F11: the card goes and the window stays full
    screen, as the press that closes the card does nothing else."""
    s.start(wrapper=("stdbuf", "-oL"))
    s.move(860, 420)
    s.key("F11")
    s.wait_for(lambda: s.geometry() == (1920, 1080), 30, "the window to fill the screen")
    card = (80 + 4 * 20, 100 + 4 * 20, 80 + 4 * 420, 100 + 4 * 200)

    def white(p):
        return p.colours(card).get(WHITE, 0)

    plain = white(s.screenshot())
    s.key("F1")
    s.wait_picture(lambda p: white(p) > plain + 20000, 30, "the card")
    s.key("F11")
    s.wait_picture(lambda p: white(p) < plain + 2000, 30, "the card to go")
    time.sleep(0.5)
    assert s.geometry() == (1920, 1080), "F11 closed the card and left full screen as well"
    assert "_NET_WM_STATE_FULLSCREEN" in window_states(s, s.window)
    assert s.close_window() == 0, s.output()


the_card_closes_in_full_screen_without_leaving_it.screen = "1920x1080x24"


def f1_shows_the_controls_until_a_key(s):
    s.start()
    s.move(860, 420)
    card = (40, 40, 840, 400)

    def white(p):
        return p.colours(card).get(WHITE, 0)

    plain = white(s.screenshot())
    s.key("F1")
    shown = white(s.wait_picture(lambda p: white(p) > plain + 5000, 30, "the card"))
    # Esc closes the card and does nothing else: the menu stays closed.
    s.key("Escape")
    s.wait_picture(lambda p: white(p) < plain + 500, 30, "the card to go")
    time.sleep(0.5)
    header = s.screenshot().colours((48, 16, 132, 40)).get(WHITE, 0)
    assert header == 0, "the Esc that closed the card also opened the menu"
    # Any key closes it, one without a meaning of its own too.
    s.key("F1")
    s.wait_picture(lambda p: white(p) > plain + 5000, 30, "the card again")
    s.key("r")
    s.wait_picture(lambda p: white(p) < plain + 500, 30, "the card to go after R")
    print("  %d white pixels with the card, %d without" % (shown, plain))
    assert s.close_window() == 0, s.output()


def minimized_window_comes_back_and_closes(s):
    """A minimized window only waits for its events (bench/idle_cpu.sh -m shows what it costs):
    it draws again when it comes back, and a close request still ends it in order."""
    s.start()

    def iconic():
        return "Iconic" in subprocess.run(["xprop", "-id", s.window, "WM_STATE"], env=s.env,
                                          capture_output=True, text=True).stdout

    s.xdo("windowminimize", s.window)
    s.wait_for(iconic, 30, "the window to be minimized")
    s.xdo("windowmap", s.window)
    s.activate("^Vastrey$")
    s.wait_for(lambda: not iconic() and s.frames_drawn(), 30, "frames after the window came back")
    s.xdo("windowminimize", s.window)
    s.wait_for(iconic, 30, "the window to be minimized again")
    s.proc.send_signal(signal.SIGTERM)
    check_log(s, s.wait_exit())


run([window_closed_by_window_manager, sigterm_closes_in_order,
     f11_fills_the_screen_in_whole_pixels, saving_from_full_screen_stays_full_screen,
     the_card_closes_in_full_screen_without_leaving_it,
     f1_shows_the_controls_until_a_key,
     minimized_window_comes_back_and_closes])
