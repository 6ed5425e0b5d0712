"""Runs the real vastrey binary on a private Xvfb display with openbox and drives it the way a
person would, through xdotool; screenshots come from ImageMagick's import."""
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOG_LINE = re.compile(r"^(PANIC )?[ -~]{24,}:\d{3,}  .*$")


def _menu_layout():
    """The menu's layout in framebuffer pixels (window pixels / 2): the HOLM_MENU_ constants
    of src/ui.h, read from the header the program is built from. Each is a number or a sum of
    numbers and constants defined before it."""
    with open(os.path.join(ROOT, "src", "ui.h")) as f:
        header = f.read()
    values = {}
    for name, expression in re.findall(
            r"^constexpr\s+[\w:]+\s+HOLM_MENU_(\w+)\s*=\s*([^;]+);", header, re.M):
        total = 0
        for term in expression.split("+"):
            term = term.strip()
            if term.startswith("HOLM_MENU_"):
                total += values[term[len("HOLM_MENU_"):]]
            else:
                number = float(term)
                assert number == int(number), "%s: %s is not a whole pixel" % (name, term)
                total += int(number)
        values[name] = total
    return values


_LAYOUT = _menu_layout()
MENU_FIRST_ROW_Y = _LAYOUT["FIRST_ROW_Y"]  # text y of the first visible item
MENU_ROW_HEIGHT = _LAYOUT["ROW_HEIGHT"]  # each further visible item is one row lower
MENU_TEXT_X = _LAYOUT["TEXT_X"]  # text x of the root items with the menu fully in
MENU_INDENT = _LAYOUT["INDENT"]  # each submenu column is this much further right
MENU_CONTROL_X = _LAYOUT["CONTROL_X"]  # a slider's track or a list's choice, right of the text x
MENU_CONTROL_WIDTH = _LAYOUT["CONTROL_WIDTH"]


def text_x(column):
    """Text x of the items in a column of the fully shown menu."""
    return MENU_TEXT_X + MENU_INDENT * column


def row_y(row):
    """Text y of the row-th visible item."""
    return MENU_FIRST_ROW_Y + MENU_ROW_HEIGHT * row


def label_starts(pic, row, column):
    """Whether a label of the fully shown menu starts on the row in the column: its first
    character cell holds white and the pixels just left of it do not (they would be part of a
    longer label of a column further left). pic is a window screenshot (2 pixels a
    framebuffer pixel)."""
    x, y = text_x(column), row_y(row)
    white = (255, 255, 255)

    def lit(fx, fy):
        return pic.pixel(2 * fx, 2 * fy) == white

    return (any(lit(x + i, y + j) for i in range(6) for j in range(11)) and
            not any(lit(x - i, y + j) for i in range(1, 4) for j in range(11)))


def marker(pic, row, column):
    """'selected', 'plain' or None: the box left of a row of the fully shown menu. Only the
    selected box reaches x - 10, the plain one is drawn translucent, so on every other line."""
    x, y = text_x(column), row_y(row)

    def lit(fx, fy):
        return pic.pixel(2 * fx, 2 * fy) == (255, 255, 255)

    if all(lit(x - 10, y + k) for k in range(MENU_ROW_HEIGHT)):
        return "selected"
    if any(lit(x - 9, y + k) for k in range(MENU_ROW_HEIGHT)):
        return "plain"
    return None


def menu_at_rest(pic):
    """The menu fully in: the first row's label and its marker at their places."""
    return label_starts(pic, 0, 0) and marker(pic, 0, 0) is not None


def step(s, key, check, what):
    """Taps a key and waits until a screenshot shows check(picture); returns that picture.
    Two taps of one key that reach the program in the same event poll count once, which a
    busy machine makes likely: a sequence of taps waits for the effect of each."""
    s.key(key, hold=0.15)
    return s.wait_picture(check, 30, what)


def open_save_dialog(s):
    """The menu's "save gif" from a closed menu, up to its save dialog in front."""
    s.key("Escape")
    step(s, "Down", lambda p: marker(p, 0, 0) == "selected", "\"randomize\" selected")
    step(s, "Down", lambda p: marker(p, 1, 0) == "selected", "\"save gif\" selected")
    s.key("Return")
    s.activate("^Save island$")


def dialog_geometry(s):
    window = s.find_window("^Save island$")
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=s.env,
                         capture_output=True, text=True, check=True).stdout
    g = dict(line.split("=") for line in out.split())
    return window, int(g["WIDTH"]), int(g["HEIGHT"])


def press_save(s):
    """Clicks the dialog's Save button, at its bottom right (the focus may be on the size
    choice, where Return would open its list)."""
    window, w, h = dialog_geometry(s)
    s.xdo("mousemove", "--window", window, w - 50, h - 28)
    s.xdo("click", "1")


def environment(s, display, env=None):
    """The session's environment, without a display unless asked; a None in env unsets."""
    e = dict(s.env)
    if not display:
        e.pop("DISPLAY", None)
        e.pop("WAYLAND_DISPLAY", None)
    e.update(env or {})
    return {k: v for k, v in e.items() if v is not None}


def vastrey(s, *args, cwd=None, display=False, env=None, wrapper=(), preexec_fn=None):
    """Runs the program to its end in cwd (the session's directory unless given); returns
    (status, stdout, stderr). Without display (the default) there is no X server to open a
    window on; with it the session's Xvfb is there."""
    p = subprocess.run(list(wrapper) + [s.binary] + list(args), cwd=cwd or s.tmp,
                       env=environment(s, display, env), capture_output=True, text=True,
                       timeout=300, preexec_fn=preexec_fn)
    return p.returncode, p.stdout, p.stderr


def upscaled(rgb, w, h, k):
    """Nearest-neighbour k x k enlargement of an RGB picture (bytes, w x h)."""
    out = []
    for y in range(h):
        row = rgb[y * w * 3:(y + 1) * w * 3]
        wide = b"".join(row[x * 3:x * 3 + 3] * k for x in range(w))
        out.append(wide * k)
    return b"".join(out)


class Picture:
    """An RGB screenshot: pixel(x, y) -> (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def colours(self, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        seen = {}
        for y in range(y0, y1):
            row = self.data[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            for i in range(0, len(row), 3):
                c = bytes(row[i:i + 3])
                seen[c] = seen.get(c, 0) + 1
        return {tuple(k): v for k, v in seen.items()}

    def differs(self, other):
        return self.data != other.data


def parse_ppm(raw):
    # P6 header: magic, width, height, maxval, each separated by whitespace.
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not raw[pos:pos + 1].isspace():
            pos += 1
        fields.append(raw[start:pos])
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, raw[pos + 1:pos + 1 + width * height * 3])


class Session:
    def __init__(self, binary, wm=True, screen=None):
        """screen: the display's size and depth, as Xvfb takes it (\"1920x1080x24\")."""
        self.binary = binary
        self.tmp = tempfile.mkdtemp(prefix="vastrey-e2e-")
        self.log_path = os.path.join(self.tmp, "stdout.log")
        self.display = self.proc = None
        self.seeded = False
        self.window = None
        self._start_display(wm, screen)

    # ---- display and program
    def _start_display(self, wm, screen):
        # Through tests/with-xvfb, like every other test: its command prints the display's name
        # and then holds the display open until its standard input closes (see close).
        command = ["sh", "-c", 'echo "$DISPLAY"; exec cat >/dev/null']
        env = dict(os.environ, XVFB_SCREEN=screen) if screen else None
        self.display = subprocess.Popen(
            [os.path.join(ROOT, "tests", "with-xvfb")] + (["--wm"] if wm else []) + command,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        name = self.display.stdout.readline().strip()
        if not name:
            raise RuntimeError("Xvfb did not start")
        # Release builds do not look into the source tree, and most tests start the program
        # away from the project root: they name its data.
        # The island's kept history goes to the session's own directory, never the user's.
        self.env = dict(os.environ, DISPLAY=name, VASTREY_DATA=os.path.join(ROOT, "data"),
                        XDG_STATE_HOME=os.path.join(self.tmp, "state"))

    def start(self, cwd=ROOT, wait_window=True, wrapper=(), preexec_fn=None, args=()):
        """wrapper: a command put in front of the binary (e.g. stdbuf -oL, so that log lines
        can be read while the program runs); preexec_fn runs in the child before the exec;
        args: the program's command line."""
        # scripts/seed-sweep.sh: the island of a start that names none.
        seed = os.environ.get("VASTREY_E2E_SEED")
        if seed and not {"--seed", "--island"} & set(args):
            args = ("--seed", seed) + tuple(args)
            self.seeded = True
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(list(wrapper) + [self.binary] + list(args), cwd=cwd,
                                     env=self.env,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     preexec_fn=preexec_fn)
        if wait_window:
            self.window = self.find_window("^Vastrey$")
            self.focus(self.window)
            self.wait_for(lambda: self.frames_drawn(), 60, "the first frames")
        return self

    def frames_drawn(self):
        # The window shows something other than black once the first frames are composed.
        pic = self.screenshot()
        return len(pic.colours((0, 0, pic.width, pic.height // 4))) > 1

    def find_window(self, name, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                 env=self.env, capture_output=True, text=True).stdout.split()
            if out:
                return out[-1]
            if self.proc and self.proc.poll() is not None:
                raise RuntimeError("vastrey exited early:\n" + self.output())
            time.sleep(0.1)
        raise RuntimeError("no window named %s appeared:\n%s" % (name, self.output()))

    def window_shown(self, name):
        """Whether a visible window's name matches the pattern name."""
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                              env=self.env, capture_output=True, text=True).stdout.strip() != ""

    def wait_for(self, predicate, timeout, what):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if predicate():
                return
            time.sleep(0.1)
        raise AssertionError("timed out waiting for %s\n%s\n%s" % (what, self.desktop(),
                                                                   self.output()))

    def wait_picture(self, check, timeout, what):
        """Takes screenshots until check(picture) holds; returns that picture."""
        seen = []

        def holds():
            seen[:] = [self.screenshot()]
            return check(seen[0])

        self.wait_for(holds, timeout, what)
        return seen[0]

    def wait_settled(self, read, timeout, what):
        """Takes screenshots until read(picture) gives the same value three times in a row;
        returns the last picture. Three, so that one frame that was slow to come is not
        taken for the end of a change."""
        values, pictures = [], []

        def settled():
            pictures[:] = [self.screenshot()]
            values.append(read(pictures[0]))
            return len(values) >= 3 and values[-1] == values[-2] == values[-3]

        self.wait_for(settled, timeout, what)
        return pictures[0]

    def wait_log(self, text, timeout=60):
        """Waits for a log line that ends with text and returns it (needs the log unbuffered,
        see start)."""
        found = []

        def seen():
            found[:] = [l for l in self.output().splitlines() if l.endswith(text)]
            return bool(found)

        self.wait_for(seen, timeout, "the log line " + repr(text))
        return found[0]

    def focus(self, window, timeout=60):
        """Gives the window the input focus. On a busy machine the window manager may not have
        taken the window yet, and xdotool then gives up at once: it is asked again. Where the
        window manager does not answer for activation at all, the keyboard focus is set
        directly, which is all the keys that follow need."""
        deadline = time.time() + timeout
        while True:
            done = subprocess.run(["xdotool", "windowactivate", "--sync", str(window)],
                                  env=self.env, capture_output=True, text=True)
            if done.returncode == 0:
                return
            if "_NET_ACTIVE_WINDOW" in done.stderr:
                focused = subprocess.run(["xdotool", "windowfocus", "--sync", str(window)],
                                         env=self.env, capture_output=True, text=True)
                if focused.returncode == 0:
                    return
            if time.time() > deadline:
                raise RuntimeError("window %s never took the focus: %s" % (window, done.stderr))
            time.sleep(0.2)

    def activate(self, name, timeout=60):
        """Finds a visible window by name and gives it the input focus; returns its id."""
        window = self.find_window(name, timeout)
        self.focus(window, timeout)
        return window

    def active_window(self):
        return subprocess.run(["xdotool", "getactivewindow"], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def wait_exit(self, timeout=60):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("vastrey did not exit\n" + self.output())

    def close_window(self, timeout=120):
        """Asks the window manager to close the window, as its close button does, and returns
        the exit status. The request names the window: it needs no focus, which a modal dialog
        keeps to itself (Alt+F4 would close the dialog instead), and no key press a busy window
        manager can miss. Sent again after a while without an exit (the window manager may have
        been starting again)."""
        deadline = time.time() + timeout
        while True:
            sent = subprocess.run(["wmctrl", "-i", "-c", str(self.window)], env=self.env,
                                  capture_output=True, text=True).returncode == 0
            try:
                return self.proc.wait(max(1.0, min(30.0 if sent else 1.0,
                                                   deadline - time.time())))
            except subprocess.TimeoutExpired:
                if time.time() >= deadline:
                    raise AssertionError("vastrey did not exit\n%s\n%s" % (self.desktop(),
                                                                           self.output()))

    def desktop(self):
        """What the display shows of its windows and focus, for a failure's report."""
        def run(*command):
            done = subprocess.run(command, env=self.env, capture_output=True, text=True)
            return (done.stdout + done.stderr).strip()
        names = {w: run("xdotool", "getwindowname", w)
                 for w in run("xdotool", "search", "--onlyvisible", "--name", ".").split()}
        report = ["visible windows with a name: %r" % names,
                  "active window: %s, focus: %s" % (self.active_window(),
                                                    run("xdotool", "getwindowfocus")),
                  # The display's own window manager, not any on the machine: its check
                  # window goes with it.
                  "window manager: %s" % run("sh", "-c", "xprop -id \"$(xprop -root "
                                             "_NET_SUPPORTING_WM_CHECK | awk '{print $NF}')\" "
                                             "_NET_WM_NAME 2>/dev/null || echo not running")]
        if self.window:
            report.append(run("xprop", "-id", self.window, "WM_STATE", "_NET_WM_STATE",
                              "WM_PROTOCOLS"))
        keep = os.environ.get("VASTREY_E2E_KEEP")  # where a run by hand keeps the screen
        if keep:
            os.makedirs(keep, exist_ok=True)
            path = os.path.join(keep, "screen-%d-%d.png" % (os.getpid(), time.time()))
            report.append("screen: %s %s" % (path, run("import", "-window", "root", path)))
        return "\n".join(report)

    def output(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        if self.display:
            self.display.stdin.close()  # with-xvfb then stops the window manager and Xvfb
            self.display.wait()
        subprocess.run(["rm", "-rf", self.tmp])

    # ---- a simulated person
    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def key(self, name, hold=0.12):
        # A press and release inside one event poll would never be seen held.
        self.xdo("keydown", name)
        time.sleep(hold)
        self.xdo("keyup", name)
        time.sleep(0.08)

    def hold_key(self, name, seconds):
        self.key(name, hold=seconds)

    def move(self, x, y):
        """Moves the cursor to window pixel (x, y)."""
        self.xdo("mousemove", "--window", self.window, x, y)
        time.sleep(0.08)

    def click(self, x, y):
        self.move(x, y)
        self.xdo("mousedown", 1)
        time.sleep(0.12)
        self.xdo("mouseup", 1)
        time.sleep(0.08)

    def drag(self, x0, y0, x1, y1, steps=10, before_release=None):
        """before_release: called with the button still held at the end, e.g. to wait until
        the program has followed the drag there, as a person watching it would."""
        self.move(x0, y0)
        self.xdo("mousedown", 1)
        time.sleep(0.12)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(0.1)
        if before_release:
            before_release()
        self.xdo("mouseup", 1)
        time.sleep(0.08)

    def screenshot(self, save=None):
        # import waits for a click to pick a window when the given one has gone: time out.
        raw = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True, check=True, timeout=60).stdout
        if save:
            subprocess.run(["convert", "ppm:-", save], input=raw, check=True)
        return parse_ppm(raw)

    def geometry(self):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window],
                             env=self.env, capture_output=True, text=True, check=True).stdout
        values = dict(line.split("=") for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def window_name(self):
        return subprocess.run(["xdotool", "getwindowname", self.window], env=self.env,
                              capture_output=True, text=True, check=True).stdout.strip()


# ---- island codes through the X clipboard

CODE = re.compile(r"vy1[is][-\w]+")  # the codes Ctrl+C copies


def clipboard(s):
    # The limit is for an owner that never answers; a busy machine takes seconds to hand over a
    # clipboard of several MB.
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env,
                          capture_output=True, text=True, timeout=60).stdout


def set_clipboard(s, text):
    # xclip stays in the background as the selection's owner until someone else takes it. It
    # takes the selection only after it has gone there: until the clipboard reads back the text,
    # the previous owner still answers.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text, env=s.env, text=True,
                   timeout=60, check=True)
    s.wait_for(lambda: clipboard(s) == text, 120, "the clipboard to hold %r" % text[:80])


def ctrl(s, letter):
    s.focus(s.window)
    s.xdo("keydown", "ctrl")
    s.key(letter, hold=0.15)
    s.xdo("keyup", "ctrl")
    time.sleep(0.3)


def copied(s):
    """Ctrl+C in the window, then the clipboard's text. The clipboard holds no code before, so
    what is read back is this copy's, however late a busy machine handles the key."""
    set_clipboard(s, "waiting for a copy")
    ctrl(s, "c")
    deadline = time.time() + 30
    while time.time() < deadline:
        text = clipboard(s)
        if CODE.fullmatch(text):
            return text
        time.sleep(0.2)
    raise AssertionError("no island code on the clipboard: %r\n%s" % (text, s.output()))


def gif_blocks(data):
    """Splits a GIF into its header fields, its global colour table and its blocks, following
    the block layout of the format, with no image library involved."""
    assert data[:6] == b"GIF89a", data[:6]
    width, height, flags, background, _ = struct.unpack("<HHBBB", data[6:13])
    pos = 13
    table = None
    if flags & 0x80:
        size = 2 << (flags & 7)
        table = [tuple(data[pos + 3 * i:pos + 3 * i + 3]) for i in range(size)]
        pos += 3 * size

    def sub_blocks():
        nonlocal pos
        parts = []
        while True:
            n = data[pos]
            pos += 1
            if n == 0:
                return parts
            parts.append(data[pos:pos + n])
            pos += n

    blocks = []
    while True:
        kind = data[pos]
        pos += 1
        if kind == 0x21:
            label = data[pos]
            pos += 1
            blocks.append(("extension", label, sub_blocks()))
        elif kind == 0x2C:
            left, top, w, h, image_flags = struct.unpack("<HHHHB", data[pos:pos + 9])
            pos += 9
            assert not image_flags & 0x80, "a local colour table"
            pos += 1  # LZW minimum code size
            sub_blocks()
            blocks.append(("image", (left, top, w, h), image_flags))
        elif kind == 0x3B:
            assert pos == len(data), "%d bytes after the trailer" % (len(data) - pos)
            return (width, height, background), table, blocks
        else:
            raise AssertionError("unknown block 0x%02x at %d" % (kind, pos - 1))


def run(tests, wm=True):
    """Runs each test(session) with a fresh session (with a window manager unless wm is
    False, on a screen of the test's own `screen` attribute when it has one); prints a summary
    and exits non-zero on failure."""
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    binary = os.path.abspath(os.path.join(build, "vastrey"))
    only = os.environ.get("VASTREY_E2E_ONLY")  # names of the tests to run, by commas
    if only:
        tests = [t for t in tests if t.__name__ in only.split(",")]
    failed = 0
    for test in tests:
        session = Session(binary, wm, getattr(test, "screen", None))
        try:
            test(session)
            print("PASS", test.__name__)
        except Exception as e:  # report every failure, then go on with the next test
            failed += 1
            print("FAIL", test.__name__, "\n", e)
        finally:
            if session.seeded:
                print("SEEDED", test.__name__)
            session.close()
    print("%d of %d passed" % (len(tests) - failed, len(tests)))
    sys.exit(1 if failed else 0)
