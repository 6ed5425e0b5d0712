"""The window's pace while it records one turn as an animated WebP at 4 x, the slowest format to
encode, through the save dialog on a virtual display (tests/with-xvfb, as the end-to-end tests
run): the loop passes a second the program's log names (it names every second of 54 passes or
fewer; a pass runs at most two updates, so fewer than 30 passes is fewer than 60 updates), the
time from the dialog's answer to the file's "Saved" line, and, in a second run, how long the
program takes to end on SIGTERM while the encoder is still behind, and whether the target was
left alone.

Usage: python3 bench/record_pace.py [build directory or vastrey binary]...
(default build/release; several are measured one after the other, e.g. an older build first)."""
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from vastrey_e2e import Session, open_save_dialog, press_save  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def save_webp_at_4x(s, path):
    """The menu's "save gif", a typed name with .webp and the size choice's fourth entry."""
    open_save_dialog(s)
    s.xdo("key", "ctrl+a")
    s.xdo("type", "--delay", "20", path)
    time.sleep(0.2)
    s.xdo("key", "alt+z")
    time.sleep(0.2)
    for _ in range(3):
        s.xdo("key", "Down")
        time.sleep(0.2)
    press_save(s)
    s.wait_log("  Save webp at 4x to " + path, 60)
    return time.time()


def measure(binary):
    s = Session(binary)
    try:
        s.env["GSETTINGS_BACKEND"] = "memory"
        s.env["HOME"] = s.tmp
        s.start(wrapper=["stdbuf", "-oL"])
        path = os.path.join(s.tmp, "pace.webp")
        asked = save_webp_at_4x(s, path)
        start = len(s.output())
        saved = re.compile(r"  Saved %s, island code" % re.escape(path))
        s.wait_for(lambda: saved.search(s.output()), 300, "the WebP saved")
        took = time.time() - asked
        during = s.output()[start:saved.search(s.output()).start()]
        passes = [int(n) for n in re.findall(r"  fps: (\d+)$", during, re.M)]
        assert s.close_window() == 0, s.output()

        # Closed while the encoder is behind: the turn takes about 2.2 s to capture at 60 a
        # second, its encoding much longer before the change.
        s.start(wrapper=["stdbuf", "-oL"])
        closed = os.path.join(s.tmp, "closed.webp")
        save_webp_at_4x(s, closed)
        time.sleep(3.0)
        ended = time.time()
        s.proc.send_signal(signal.SIGTERM)
        status = s.wait_exit(30)
        exit_seconds = time.time() - ended
        late = saved.pattern.replace(re.escape(path), re.escape(closed))
        finished = re.search(late, s.output()) is not None
        return passes, took, status, exit_seconds, os.path.exists(closed), finished
    finally:
        s.close()


def main():
    targets = sys.argv[1:] or [os.path.join(ROOT, "build", "release")]
    print("on %d cores (load average: %s)" % (os.cpu_count(),
                                             " ".join(open("/proc/loadavg").read().split()[:3])))
    for target in targets:
        binary = target if os.path.isfile(target) else os.path.join(target, "vastrey")
        passes, took, status, exit_seconds, left, finished = measure(os.path.abspath(binary))
        print("== %s" % binary)
        if passes:
            print("  seconds of the recording with 54 passes or fewer: %d, passes a second "
                  "%d to %d (updates a second at most twice that)"
                  % (len(passes), min(passes), max(passes)))
        else:
            print("  every second of the recording: more than 54 passes (at 60 updates a "
                  "second, one update a pass)")
        print("  from the dialog's answer to \"Saved\": %.2f s" % took)
        print("  SIGTERM 3 s into the recording: exit status %d after %.2f s; %s"
              % (status, exit_seconds,
                 "finished before the signal" if finished else
                 ("the file was left behind" if left else "no file left behind")))


main()
