"""The seed of the interactive program: every start logs it, and after the same --seed the
menu's "randomize" blends to the same islands in the same order. The menu's "save gif" of the
start island is the very file --record writes."""
import os
import re
import struct
import subprocess
import time

from vastrey_e2e import gif_blocks, run

SEED_LINE = re.compile(r"^ *src/main\.cpp:\d{3,}  Island seed (-?\d+)$", re.M)
RECORDING_TIMEOUT = 120  # llvmpipe under load draws as few as ~15 frames a second


def start(s, *args):
    s.env["GSETTINGS_BACKEND"] = "memory"  # no dconf without a session bus
    s.env["HOME"] = s.tmp  # GTK's caches and recent files stay in the session's directory
    s.work = os.path.join(s.tmp, "work")
    os.makedirs(s.work, exist_ok=True)
    s.start(cwd=s.work, wrapper=["stdbuf", "-oL"], args=args)


def tap(s, key):
    # Held and released over several frames each, so that no poll sees both edges at once, and
    # spaced so that a busy machine's slow passes do not take two taps for one.
    s.key(key, hold=0.15)
    time.sleep(0.4)


def quit_cleanly(s):
    status = s.close_window()
    assert status == 0, "exit status %s\n%s" % (status, s.output())


def complete_gif(path):
    """True once the file is a whole GIF of 128 frames (it is written while recording)."""
    try:
        with open(path, "rb") as f:
            _, _, blocks = gif_blocks(f.read())
    except (OSError, IndexError, AssertionError, struct.error):  # still being written
        return False
    return sum(1 for b in blocks if b[0] == "image") == 128


def save_gif(s, name):
    """With "save gif" selected in the open menu: records into name in the work directory and
    takes the notice away; returns the file's bytes."""
    path = os.path.join(s.work, name)
    tap(s, "Return")
    s.activate("^Save island$")
    s.xdo("key", "ctrl+a")
    s.xdo("type", "--delay", "20", path)
    time.sleep(0.2)
    s.xdo("key", "Return")
    s.wait_log("  Save gif to " + path)
    s.wait_for(lambda: complete_gif(path), RECORDING_TIMEOUT, "the recording of " + name)
    time.sleep(0.5)  # the notice is up once the file is finished
    tap(s, "x")
    time.sleep(2.5)  # the menu slides back in
    with open(path, "rb") as f:
        return f.read()


def randomize(s, times):
    """With "randomize" selected in the open menu: presses it, one blend after the other."""
    for _ in range(times):
        tap(s, "Return")
        time.sleep(2.0)  # a blend takes 25 updates, longer on a busy machine


def record(s, seed, name):
    path = os.path.join(s.work, name)
    subprocess.run([s.binary, "--seed", str(seed), "--record", path], env=s.env, check=True,
                   capture_output=True, timeout=300)
    with open(path, "rb") as f:
        return f.read()


# ---- tests

def every_start_logs_its_seed(s):
    start(s, "--seed", "-42")
    quit_cleanly(s)
    assert SEED_LINE.findall(s.output()) == ["-42"], s.output()

    start(s)  # from the clock
    quit_cleanly(s)
    assert len(SEED_LINE.findall(s.output())) == 1, s.output()


def randomize_follows_the_seed(s):
    # One run records the start island, then randomizes twice and records again.
    start(s, "--seed", "7")
    tap(s, "Escape")
    time.sleep(1)
    tap(s, "Down")  # "randomize"
    tap(s, "Down")  # "save gif"
    first = save_gif(s, "first.gif")
    tap(s, "Up")  # "randomize"
    randomize(s, 2)
    tap(s, "Down")  # "save gif"
    third = save_gif(s, "third.gif")
    quit_cleanly(s)
    assert first != third, "randomize kept the island"

    # Another run with the same seed reaches the same third island.
    start(s, "--seed", "7")
    tap(s, "Escape")
    time.sleep(1)
    tap(s, "Down")  # "randomize"
    randomize(s, 2)
    tap(s, "Down")  # "save gif"
    again = save_gif(s, "again.gif")
    quit_cleanly(s)
    assert again == third, "the second randomize after seed 7 made another island"

    # The menu's recording of the start island is what the command line writes.
    assert record(s, 7, "cli.gif") == first, "--record and \"save gif\" differ for seed 7"


run([every_start_logs_its_seed, randomize_follows_the_seed])
