"""The island's history in the real program: a shaped island survives three "randomize" and
comes back with three Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y go forward again, one run of key steps on
a slider is one step, Ctrl+Z never presses the selected item, and the log names the code of
every island shown. Codes are read back through Ctrl+C and the X clipboard."""
import time

from e2e_code import comes_to, copied, ctrl, island_codes_logged, print_code
from vastrey_e2e import marker, run, step


def logged(s, count, what):
    """Waits until the log names count island codes; returns them."""
    s.wait_for(lambda: len(island_codes_logged(s)) >= count, 60, what)
    return island_codes_logged(s)


def shaped_island_comes_back_after_three_randomize(s):
    start_code = print_code(s, "--seed", "3")
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "3"])
    s.key("Escape")
    time.sleep(0.5)
    # moon > size, held right: one run of key steps, one step.
    for row in range(5):
        step(s, "Down", lambda p, row=row: marker(p, row, 0) == "selected", "row %d" % row)
    s.key("Return")
    step(s, "Down", lambda p: marker(p, 5, 1) == "selected", "\"size\" selected")
    s.hold_key("Right", 0.4)
    shaped = copied(s)
    assert shaped != start_code, "holding Right did not edit the moon"
    # Back to "randomize": the edit ends and the log names it.
    for row in (4, 3, 2, 1, 0):
        step(s, "Up", lambda p, row=row: marker(p, row, 0) == "selected", "row %d" % row)
    assert logged(s, 1, "the edit's code") == [shaped], s.output()
    later = []
    for n in range(3):
        s.key("Return")
        later.append(logged(s, n + 2, "randomize %d" % (n + 1))[-1])
        comes_to(s, later[-1], "the end of randomize %d" % (n + 1))
    assert len(set([shaped] + later)) == 4, later

    # Three Ctrl+Z: the shaped island, each step as its code. "randomize" stays selected and
    # Ctrl+Z must not press it: no other island comes in between.
    for expected in (later[1], later[0], shaped):
        ctrl(s, "z")
        comes_to(s, expected, "undo to %s" % expected[:12])
    # Forward again: Ctrl+Shift+Z, and Ctrl+Y as a chord pressed and let go between two
    # updates (xdotool's instant key).
    s.focus(s.window)
    s.xdo("keydown", "ctrl", "keydown", "shift")
    s.key("z", hold=0.15)
    s.xdo("keyup", "shift", "keyup", "ctrl")
    comes_to(s, later[0], "redo by Ctrl+Shift+Z")
    s.xdo("key", "ctrl+y")
    comes_to(s, later[1], "redo by Ctrl+Y")
    # Back past the edit to the start island, whose code is the seed's short one again.
    for expected in (later[0], shaped, start_code):
        s.xdo("key", "ctrl+z")
        comes_to(s, expected, "undo to %s" % expected[:12])
    codes = island_codes_logged(s)
    assert codes == [shaped] + later + [later[1], later[0], shaped, later[0], later[1],
                                        later[0], shaped, start_code], codes
    assert s.close_window() == 0, s.output()


NOTICE = (120, 296, 760, 336)  # window rows of the notice line, 68 picture rows up


def notice_shown(p):
    return p.colours(NOTICE).get((255, 255, 255), 0) > 50


def undo_keeps_up_and_says_when_it_cannot(s):
    """Three Ctrl+Z 0.1 s apart, quicker than a blend, undo three steps; one more at the
    oldest step, and a Ctrl+Y at the newest, each show a notice instead of doing nothing."""
    start_code = print_code(s, "--seed", "3")
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "3"])
    s.move(860, 420)
    s.key("Escape")
    step(s, "Down", lambda p: marker(p, 0, 0) == "selected", "\"randomize\" selected")
    later = []
    for n in range(3):
        s.key("Return")
        later.append(logged(s, n + 1, "randomize %d" % (n + 1))[-1])
        comes_to(s, later[-1], "the end of randomize %d" % (n + 1))
    s.key("Escape")
    s.wait_picture(lambda p: not notice_shown(p), 30, "no notice")
    before = len(island_codes_logged(s))
    s.focus(s.window)
    s.xdo("key", "--delay", "100", "ctrl+z", "ctrl+z", "ctrl+z")
    comes_to(s, start_code, "three undos back to the start island")
    assert island_codes_logged(s)[before:] == [later[1], later[0], start_code], s.output()
    s.wait_picture(lambda p: not notice_shown(p), 30, "no notice before the oldest step's")
    s.xdo("key", "ctrl+z")
    s.wait_picture(notice_shown, 30, "\"nothing to undo\"")
    s.wait_picture(lambda p: not notice_shown(p), 30, "the notice to go")
    s.xdo("key", "--delay", "100", "ctrl+y", "ctrl+y", "ctrl+y")
    comes_to(s, later[2], "three redos to the newest step")
    s.wait_picture(lambda p: not notice_shown(p), 30, "no notice before the newest step's")
    s.xdo("key", "ctrl+y")
    s.wait_picture(notice_shown, 30, "\"nothing to redo\"")
    assert island_codes_logged(s)[before:] == [later[1], later[0], start_code, later[0],
                                                later[1], later[2]], s.output()
    assert s.close_window() == 0, s.output()


if __name__ == "__main__":
    run([shaped_island_comes_back_after_three_randomize, undo_keeps_up_and_says_when_it_cannot])
