"""The island's history in the real program: a shaped island survives three "randomize" and
comes back with three Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y go forward again, one run of key steps on
a slider is one step, Ctrl+Z never presses the selected item, and the log names the code of
every island shown; quick presses of undo each count; the history outlives the program (a
restart, a kill -9, two windows at once, a damaged file, --history and --forget). Codes are read
back through Ctrl+C and the X clipboard."""
import os
import re
import subprocess
import time

from e2e_code import cli, comes_to, copied, ctrl, island_codes_logged, print_code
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


def kept_file(s):
    return os.path.join(s.tmp, "state", "vastrey", "history")


def kept(s):
    """The codes of the kept history, newest first, as --history prints them."""
    status, out, err = cli(s, "--history")
    assert status == 0, err
    lines = out.splitlines()
    assert all(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ vy1[-\w]+", l) for l in lines), out
    return [l.split()[1] for l in lines]


def randomize_once(s, count):
    """ "randomize" from a closed menu; waits for its code, the count-th logged, and its end."""
    s.key("Escape")
    step(s, "Down", lambda p: marker(p, 0, 0) == "selected", "\"randomize\" selected")
    s.key("Return")
    code = logged(s, count, "randomize")[-1]
    comes_to(s, code, "the end of randomize")
    s.key("Escape")
    return code


def the_history_outlives_the_program(s):
    """Randomize, close, start again: Ctrl+Z brings the earlier island. An edit, then kill -9:
    the edit's step is kept. --history lists the steps, --forget empties it."""
    seed3 = print_code(s, "--seed", "3")
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "3"])
    s.move(860, 420)
    randomized = randomize_once(s, 1)
    assert s.close_window() == 0, s.output()
    assert kept(s) == [randomized, seed3]

    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "5"])
    s.move(860, 420)
    ctrl(s, "z")
    comes_to(s, randomized, "undo into the earlier run")
    ctrl(s, "z")
    comes_to(s, seed3, "undo to the earlier run's start")
    # moon > size, held right, then back up: the edit ends and is kept.
    s.key("Escape")
    for row in range(5):
        step(s, "Down", lambda p, row=row: marker(p, row, 0) == "selected", "row %d" % row)
    s.key("Return")
    step(s, "Down", lambda p: marker(p, 5, 1) == "selected", "\"size\" selected")
    s.hold_key("Right", 0.4)
    step(s, "Up", lambda p: marker(p, 4, 0) == "selected", "the edit ended")
    shaped = copied(s)
    s.wait_for(lambda: shaped in open(kept_file(s)).read(), 30, "the edit kept on disk")
    s.proc.kill()
    s.proc.wait()
    assert kept(s)[0] == shaped

    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "7"])
    s.move(860, 420)
    ctrl(s, "z")
    comes_to(s, shaped, "undo to the edit made before the kill")
    assert s.close_window() == 0, s.output()
    status, out, err = cli(s, "--forget")
    assert status == 0 and out == "", (status, out, err)
    assert kept(s) == []


def an_open_edit_is_logged_and_kept_at_the_end(s):
    """Ctrl+C (SIGINT) while a slider edit is still open: the end of the run logs its code
    and keeps it."""
    import signal
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "3"])
    s.key("Escape")
    for row in range(5):
        step(s, "Down", lambda p, row=row: marker(p, row, 0) == "selected", "row %d" % row)
    s.key("Return")
    step(s, "Down", lambda p: marker(p, 5, 1) == "selected", "\"size\" selected")
    s.hold_key("Right", 0.4)
    shaped = copied(s)
    assert island_codes_logged(s) == [], "the edit ended before the signal"
    s.proc.send_signal(signal.SIGINT)
    s.wait_exit()
    assert island_codes_logged(s) == [shaped], s.output()
    assert kept(s)[0] == shaped


def two_windows_keep_both_runs_steps(s):
    """Two windows at once on one kept history: each one's steps are added to the other's,
    none lost, even a step made after the other window wrote."""
    seed3, seed5 = print_code(s, "--seed", "3"), print_code(s, "--seed", "5")
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "3"])
    first = s.window
    other_log = open(os.path.join(s.tmp, "other.log"), "w")
    other = subprocess.Popen(["stdbuf", "-oL", s.binary, "--seed", "5"], cwd=s.tmp, env=s.env,
                             stdout=other_log, stderr=subprocess.STDOUT)
    try:
        s.wait_for(lambda: seed5 in open(kept_file(s)).read() and
                   seed3 in open(kept_file(s)).read(), 60, "both start islands kept")
        s.focus(first)
        s.move(860, 420)
        randomized = randomize_once(s, 1)
        s.wait_for(lambda: randomized in open(kept_file(s)).read(), 30, "the randomize kept")
        assert sorted(kept(s)[1:]) == sorted([seed3, seed5]) and kept(s)[0] == randomized, \
            kept(s)
    finally:
        other.kill()
        other.wait()
    assert s.close_window() == 0, s.output()


def a_damaged_history_is_set_aside(s):
    """A history file that does not read is set aside with a log line; the program starts,
    its good steps stay and the new ones are added."""
    seed3, seed5 = print_code(s, "--seed", "3"), print_code(s, "--seed", "5")
    os.makedirs(os.path.dirname(kept_file(s)))
    damaged = "vastrey history 1\n1767483845 %s\n\x00\x01 not a step\n" % seed5
    with open(kept_file(s), "w") as f:
        f.write(damaged)
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "3"])
    line = s.wait_log("1 steps of it kept")
    assert "is damaged (line 3 is not a time and an island code)" in line, line
    assert open(kept_file(s) + ".damaged").read() == damaged
    ctrl(s, "z")
    comes_to(s, seed5, "undo to the step that read")
    assert s.close_window() == 0, s.output()
    assert kept(s) == [seed3, seed5]


def many_earlier_seeds_leave_the_start_its_short_code(s):
    """Twenty earlier runs' start islands, each a seed's: the new start's code is still its
    seed's short one, and undo brings the newest earlier one by its own."""
    earlier = [print_code(s, "--seed", str(n)) for n in range(10, 30)]
    seed3 = print_code(s, "--seed", "3")
    os.makedirs(os.path.dirname(kept_file(s)))
    with open(kept_file(s), "w") as f:
        f.write("vastrey history 1\n" + "".join("1767483845 %s\n" % c for c in earlier))
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "3"])
    s.move(860, 420)
    assert copied(s) == seed3
    ctrl(s, "z")
    comes_to(s, earlier[-1], "undo to the newest earlier start")
    assert s.close_window() == 0, s.output()


if __name__ == "__main__":
    run([shaped_island_comes_back_after_three_randomize, undo_keeps_up_and_says_when_it_cannot,
         the_history_outlives_the_program, an_open_edit_is_logged_and_kept_at_the_end,
         two_windows_keep_both_runs_steps, a_damaged_history_is_set_aside,
         many_earlier_seeds_leave_the_start_its_short_code])
