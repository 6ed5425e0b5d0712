"""A random user for the real program: under Xvfb and openbox it holds random keys from the
README's controls table, clicks and drags on the menu and on the scene, and presses "randomize"
many times, for a given time. "save gif" and "quit" are left alone: before an act key or a
click the menu is read from a screenshot, and the rows of those two are never acted on (should
the save dialog open all the same, it is cancelled; should the program end, it is started
again and that is reported).

At the end the program is closed with SIGTERM. The run fails on an exit status other than 0,
any PANIC line, any sanitizer report and any GL error line in its output. With --rss it
samples the program's resident set size every 10 seconds and prints it after the first
minute, at the end and at its maximum.

Usage: soak.py [--seconds N] [--rss] [--seed N] BINARY"""
import argparse
import os
import random
import signal
import subprocess
import sys
import time

from vastrey_e2e import (MENU_CONTROL_WIDTH, MENU_CONTROL_X, ROOT, Session, menu_at_rest, row_y,
                         text_x)

WHITE = (255, 255, 255)
W, H = 440, 220  # framebuffer pixels; the window shows them at pixel size 2
# The controls table: keys that move the camera or the menu selection or change a slider, keys
# that open or close the menu or step back, and the keys that act on the selected row.
MOVE_KEYS = ["Up", "Down", "Left", "Right", "w", "a", "s", "d", "h", "j", "k", "l", "KP_8",
             "KP_4", "KP_6", "KP_2"]
MENU_KEYS = ["Escape", "b", "x"]
ACT_KEYS = ["Return", "space", "z"]
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer", "WARNING: AddressSanitizer")
RSS_EVERY = 10.0


# ---- reading the menu from a screenshot (framebuffer pixels)

def white(pic, x, y):
    return pic.pixel(2 * x, 2 * y) == WHITE


def menu_hidden(pic):
    """No row marker anywhere left of the rows' text."""
    return not any(white(pic, x, row_y(r) + k) for r in range(16) for k in range(12)
                   for x in range(text_x(0) - 10, text_x(0) - 7))


def rows(pic):
    """{row: column} of every row shown by a menu at rest, read from the row markers."""
    found = {}
    for r in range((H - 24) // 12):
        y = row_y(r)
        for j in range(4):
            if any(white(pic, text_x(j) - 9, y + k) for k in range(12)):
                found[r] = j
                break
    return found


def selected(pic, shown):
    """The row whose marker is the filled one, or None."""
    for r, j in shown.items():
        if all(white(pic, text_x(j) - 10, row_y(r) + k) for k in range(12)):
            return r
    return None


def forbidden(shown):
    """"save gif" is always the second row, "quit" the last row of the first column."""
    root = [r for r, j in shown.items() if j == 0]
    return {1, max(root)} if root else set()


class Driver:
    def __init__(self, binary, seed):
        self.binary = binary
        self.rng = random.Random(seed)
        self.session = None
        self.mouse = None
        self.counts = {}
        self.outputs = []

    def count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    # ---- program

    def start(self):
        s = self.session = Session(self.binary)
        s.env["GSETTINGS_BACKEND"] = "memory"  # the save dialog, should it open
        s.env["HOME"] = s.tmp
        # Through tests/sanitized, so that only the program gets the sanitizer's environment,
        # not xdotool and the rest.
        s.start(wrapper=[os.path.join(ROOT, "tests", "sanitized")])
        self.mouse = None

    def alive(self):
        """Whether the program still runs. One that ended by itself with status 0 (a stray
        "quit") is started again and reported; any other end stops the soak."""
        s = self.session
        if s.proc.poll() is None:
            return True
        self.outputs.append((s.proc.returncode, s.output()))
        s.close()
        self.session = None
        if self.outputs[-1][0] != 0:
            print("soak: the program ended with status %d" % self.outputs[-1][0], flush=True)
            return False
        print("soak: the program quit; starting it again", flush=True)
        self.count("restarts")
        self.start()
        return True

    def stop(self):
        s = self.session
        if s.proc.poll() is None:
            s.proc.send_signal(signal.SIGTERM)
            try:
                s.proc.wait(120)
            except Exception:
                s.proc.kill()
                s.proc.wait()
        self.outputs.append((s.proc.returncode, s.output()))
        s.close()
        self.session = None

    def rss_kb(self):
        try:
            with open("/proc/%d/status" % self.session.proc.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    # ---- a simulated person

    def xdo(self, *args):
        self.session.xdo(*args)

    def settled(self):
        """A screenshot once the last action has shown: the menu reads the same in two
        screenshots in a row."""
        time.sleep(0.25)
        last = None
        for _ in range(10):
            pic = self.session.screenshot()
            shown = rows(pic) if menu_at_rest(pic) else None
            state = (menu_hidden(pic), shown, shown and selected(pic, shown))
            if state == last:
                return pic
            last = state
            time.sleep(0.1)
        return pic

    def hold(self, keys, seconds):
        self.xdo(*(["keydown"] + keys))
        time.sleep(seconds)
        self.xdo(*(["keyup"] + keys[::-1]))
        time.sleep(0.05)

    def fresh(self, x, y):
        """Framebuffer pixel (x, y) as a window pixel, moved aside by one when the cursor is
        there already: the cursor always moves, so that the menu re-selects by hover and a
        click never acts on a row chosen by keys."""
        if self.mouse == (x, y):
            x += 1 if x < W - 1 else -1
        self.mouse = (x, y)
        return 2 * x, 2 * y

    def click(self, x, y):
        self.session.click(*self.fresh(x, y))

    def drag(self, x0, y0, x1, y1):
        start = self.fresh(x0, y0)
        self.session.drag(*start, *self.fresh(x1, y1), steps=self.rng.randint(3, 8))

    def cancel_dialog(self):
        s = self.session
        if s.window_shown("^Save File$"):
            s.activate("^Save File$")
            s.xdo("key", "Escape")
            time.sleep(0.5)
            s.focus(s.window)
            self.count("dialogs cancelled")

    # ---- actions

    def act(self):
        """One random action; the menu-reading ones look at a settled screenshot first."""
        rng = self.rng
        kind = rng.choices(["move key", "menu key", "act key", "randomize", "row click",
                            "slider drag", "scene drag", "scene click", "tab or header"],
                           [6, 2, 3, 4, 5, 2, 2, 1, 1])[0]
        if kind == "move key":
            self.hold([rng.choice(MOVE_KEYS)], rng.uniform(0.08, 0.6))
        elif kind == "menu key":
            self.hold([rng.choice(MENU_KEYS)], 0.1)
        elif kind == "scene drag":
            self.drag(rng.randrange(180, W), rng.randrange(H), rng.randrange(180, W),
                      rng.randrange(H))
        elif kind == "scene click":
            self.click(rng.randrange(180, W), rng.randrange(H))
        elif kind == "tab or header":
            self.click(rng.randrange(10, 60), rng.randrange(9, 20))
        else:
            pic = self.settled()
            if not menu_at_rest(pic):
                if kind == "act key" and menu_hidden(pic):
                    self.hold([rng.choice(ACT_KEYS)], 0.1)  # only opens the menu
                else:
                    self.hold(["Escape"], 0.1)
                    kind = "menu key"
                self.count(kind)
                return
            shown = rows(pic)
            allowed = [r for r in shown if r not in forbidden(shown)]
            if kind == "act key":
                if selected(pic, shown) in forbidden(shown):
                    self.hold([rng.choice(MOVE_KEYS[:2])], 0.1)
                    kind = "move key"
                else:
                    extra = [rng.choice(["Left", "Right"])] if rng.random() < 0.3 else []
                    self.hold([rng.choice(ACT_KEYS)] + extra, rng.uniform(0.08, 0.4))
            elif kind == "randomize":
                self.click(text_x(0) + rng.randrange(0, 60), row_y(0) + rng.randrange(0, 11))
            elif kind == "row click":
                r = rng.choice(allowed)
                x = text_x(shown[r])
                self.click(rng.randrange(x - 9, x + 104), row_y(r) + rng.randrange(0, 11))
            elif kind == "slider drag":
                r = rng.choice(allowed)
                x = text_x(shown[r])
                y = row_y(r) + rng.randrange(1, 10)
                track = x + MENU_CONTROL_X
                self.drag(rng.randrange(track, track + MENU_CONTROL_WIDTH), y,
                          rng.randrange(track - 20, track + MENU_CONTROL_WIDTH + 20),
                          y + rng.randrange(-4, 5))
        self.count(kind)

    def run(self, seconds, rss):
        try:
            return self._run(seconds, rss)
        finally:
            if self.session:
                self.session.close()

    def _run(self, seconds, rss):
        self.start()
        began = time.time()
        next_sample = began + RSS_EVERY
        samples = []
        while time.time() - began < seconds:
            try:
                self.act()
                self.cancel_dialog()
            except (subprocess.SubprocessError, AssertionError, RuntimeError):
                if self.session.proc.poll() is None:
                    raise
            if not self.alive():
                return samples
            if rss and time.time() >= next_sample:
                kb = self.rss_kb()
                t = next_sample - began
                next_sample += RSS_EVERY
                if kb:
                    samples.append((t, kb))
                    print("soak: %4.0f s  RSS %d kB" % (t, kb), flush=True)
        if rss:
            kb = self.rss_kb()
            if kb:
                samples.append((time.time() - began, kb))
        self.stop()
        return samples


def problems(outputs):
    found = []
    for status, out in outputs:
        if status != 0:
            found.append("exit status %s" % status)
        for line in out.splitlines():
            if line.startswith("PANIC ") or any(m in line for m in SANITIZER_MARKS) or \
                    " in gl" in line or "GL_INVALID" in line:
                found.append(line)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rss", action="store_true", help="sample and report the RSS")
    parser.add_argument("--seed", type=int, default=None, help="of the random actions")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int.from_bytes(os.urandom(4), "little")
    print("soak: %s for %.0f s, action seed %d" % (args.binary, args.seconds, seed), flush=True)

    driver = Driver(os.path.abspath(args.binary), seed)
    samples = driver.run(args.seconds, args.rss)
    print("soak: actions %s" % ", ".join("%s %d" % kv for kv in sorted(driver.counts.items())))
    if args.rss and driver.counts.get("restarts"):
        print("soak: the program was started again during the run: the RSS figures below "
              "are those of its last start")
    if args.rss and samples:
        first = [kb for t, kb in samples if t >= 60] or [samples[-1][1]]
        end, peak = samples[-1][1], max(kb for _, kb in samples)
        print("soak: RSS after the first minute %d kB, at the end %d kB (%+.1f %%), "
              "maximum %d kB" % (first[0], end, 100.0 * (end - first[0]) / first[0], peak))
    found = problems(driver.outputs)
    for line in found[:40]:
        print("soak: " + line)
    if found:
        print("soak: FAILED, %d problem lines" % len(found))
        for status, out in driver.outputs:
            print(out[-20000:])
        return 1
    print("soak: no panics, sanitizer reports or GL errors in %d run(s)" % len(driver.outputs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
