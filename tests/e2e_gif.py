"""Recording a GIF from the menu of the real program: the save dialog, the sliding progress bar
and its notice, the file that comes out, and what happens when the dialog is cancelled or the
file cannot be written."""
import os
import re
import resource
import signal
import stat
import struct
import subprocess
import time

from vastrey_e2e import gif_blocks, marker, run, step

W, H = 440, 220  # render area; the window shows it at pixel scale 2
WHITE = (255, 255, 255)
FRAMES = 128
RECORDING_TIMEOUT = 120  # llvmpipe under load draws as few as ~15 frames a second

# Window-pixel boxes (x0, y0, x1, y1).
MENU_ITEMS = (0, 2 * 23, 2 * 130, 2 * 100)  # the item rows, below the tab and the header
BAR = (2 * 110, 2 * 180, 2 * 330, 2 * 196)  # the progress bar fully in view
BAR_INSIDE_ROW = 2 * 188
NOTICE_ROW, PRESS_ROW = 152, 164  # buffer rows of the two notice lines
MESSAGE = re.compile(r"^ *\S+:\d{3,}  (.*)$")  # a log line without its source tag


# ---- reading the window

def white_mask(pic, box):
    x0, y0, x1, y1 = box
    return frozenset((x, y) for y in range(y0, y1) for x in range(x0, x1)
                     if pic.pixel(x, y) == WHITE)


def bar_fill(pic):
    """The filled share of the progress bar when its frame stands fully in view, else None."""
    x0, y0, x1, y1 = BAR
    for y in (y0, y0 + 1, y1 - 2, y1 - 1):
        if any(pic.pixel(x, y) != WHITE for x in range(x0, x1)):
            return None
    if all(pic.pixel(x, y0 - 1) == WHITE for x in range(x0, x1)):
        return None  # a white band that only looks like the frame
    inner = range(x0 + 2, x1 - 2)
    filled = 0
    for x in inner:
        if pic.pixel(x, BAR_INSIDE_ROW) != WHITE:
            break
        filled += 1
    return filled / len(inner)


def drawn_on(s, pic):
    """Waits until the program has drawn more frames than the picture shows: the scene above
    the overlay has moved on (the camera keeps turning). A check after it sees what the
    program made of the input before, however slowly a busy machine draws."""
    scene = pic.width * 3 * 2 * 150  # the bytes of the window rows above the overlay
    s.wait_for(lambda: s.screenshot().data[:scene] != pic.data[:scene], 60,
               "the scene to move on")


def bar_hidden(pic):
    return not white_mask(pic, BAR)


def text_extent(pic, row):
    """Buffer columns [first, last + 1) of the white text on the 12-pixel line at buffer row
    `row`, around the centre of the render area; None when there is none."""
    mask = white_mask(pic, (2 * 150, 2 * row, 2 * 290, 2 * (row + 12)))
    if not mask:
        return None
    xs = [x for x, _ in mask]
    return min(xs) // 2, (max(xs) + 1) // 2


# Ink of the notice lines: 6-pixel cells whose last column stays empty, centred on x 220.
GIF_SAVED = (193, 193 + 9 * 6 - 1)
GIF_FAILED = (190, 190 + 10 * 6 - 1)
PRESS_ANYTHING = (178, 178 + 14 * 6 - 1)


def notice(pic):
    return text_extent(pic, NOTICE_ROW), text_extent(pic, PRESS_ROW)


# ---- driving the program

def start(s, preexec_fn=None):
    s.env["GSETTINGS_BACKEND"] = "memory"  # no dconf without a session bus
    s.env["HOME"] = s.tmp  # GTK's caches and recent files stay in the session's directory
    s.out_dir = os.path.join(s.tmp, "out")
    os.mkdir(s.out_dir)
    # Line-buffered, so that log lines can be awaited while the program runs.
    s.start(wrapper=["stdbuf", "-oL"], preexec_fn=preexec_fn)


def wait_menu_settled(s):
    """Waits until the open menu stops sliding; returns its white item pixels."""
    masks = []

    def settled():
        masks.append(white_mask(s.screenshot(), MENU_ITEMS))
        # Three alike: one frame that was slow to come is no end of the slide.
        return len(masks) >= 3 and masks[-1] and masks[-1] == masks[-2] == masks[-3]

    s.wait_for(settled, 60, "the menu to settle")
    return masks[-1]


def open_menu_on_save_gif(s):
    s.key("Escape")
    wait_menu_settled(s)
    step(s, "Down", lambda p: marker(p, 0, 0) == "selected", "\"randomize\" selected")
    step(s, "Down", lambda p: marker(p, 1, 0) == "selected", "\"save gif\" selected")
    return wait_menu_settled(s)


def own_windows(s):
    """How many windows of the program are shown (the completion popup of the name field, which
    bypasses the window manager, not counted): the main one, the chooser, its question."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(s.proc.pid)],
                         env=s.env, capture_output=True, text=True).stdout.split()
    info = [subprocess.run(["xwininfo", "-id", w], env=s.env, capture_output=True,
                           text=True).stdout for w in ids]
    return sum("Override Redirect State: no" in i for i in info)


def choose_path(s, path, replace=False):
    """Presses A on "save gif" and answers the dialog with path (None: cancel it); replace:
    the file exists, and the question whether to replace it is answered Replace."""
    s.key("Return")
    s.activate("^Save island$")
    if path is None:
        s.xdo("key", "Escape")
    else:
        s.xdo("key", "ctrl+a")
        s.xdo("type", "--delay", "20", path)
        s.wait_for(lambda: name_field_shows(s, path), 60, "the name field to show " + path)
        s.xdo("key", "Return")
        if replace:
            s.wait_for(lambda: own_windows(s) >= 3, 60, "the question whether to replace")
            s.xdo("key", "Return")  # its default answer, "Replace"
    s.wait_for(lambda: not dialog_shown(s), 60, "the dialog to close")


def name_field_shows(s, path):
    """Whether the dialog's name field holds path (or path and the rest of an existing file's
    name that the field proposes after it): selecting all of the field makes its text the
    primary selection, which xclip reads."""
    s.xdo("key", "ctrl+a")
    try:
        text = subprocess.run(["xclip", "-o", "-selection", "primary"], env=s.env,
                              capture_output=True, text=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return False
    return text.startswith(path)


def dialog_shown(s):
    return s.window_shown("^Save island$")


def watch_recording(s):
    """Screenshots until the notice shows; returns [(fill, menu pixels, picture)] for every
    screenshot with the bar in view, and the picture with the notice."""
    seen = []
    deadline = time.time() + RECORDING_TIMEOUT
    while time.time() < deadline:
        assert s.proc.poll() is None, "vastrey exited while recording\n" + s.output()
        pic = s.screenshot()
        fill = bar_fill(pic)
        if fill is not None:
            if notice(pic)[0] is not None:
                return seen, pic
            seen.append((fill, white_mask(pic, MENU_ITEMS), pic))
    raise AssertionError("no notice after %d s\n%s" % (RECORDING_TIMEOUT, s.output()))


def dismiss(s, menu):
    """A key press takes the notice away; the bar slides out and the menu slides back."""
    s.key("x")
    s.wait_for(lambda: notice(s.screenshot()) == (None, None), 30, "the notice to go")
    s.wait_for(lambda: bar_hidden(s.screenshot()), 30, "the bar to slide away")
    s.wait_for(lambda: white_mask(s.screenshot(), MENU_ITEMS) == menu, 30,
               "the menu to come back as it was")


def quit_cleanly(s):
    status = s.close_window()
    assert status == 0, "exit status %s\n%s" % (status, s.output())
    return s.output()


def messages(s):
    return [m.group(1) for m in map(MESSAGE.match, s.output().splitlines()) if m]


# ---- reading the file

def coalesced_frames(path):
    raw = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    n = W * H * 3
    return [raw[i:i + n] for i in range(0, len(raw), n)]


def pixels_changed(a, b):
    row, count = W * 3, 0
    for r in range(0, len(a), row):
        x, y = a[r:r + row], b[r:r + row]
        if x != y:
            count += sum(1 for i in range(0, row, 3) if x[i:i + 3] != y[i:i + 3])
    return count


def check_turntable_gif(path, screen_colours):
    """The file is a looping 440 x 220 GIF of one full turn in 128 frames of 4 hundredths,
    drawn in the palette the screen showed, without menu or overlay."""
    with open(path, "rb") as f:
        data = f.read()
    (width, height, background), table, blocks = gif_blocks(data)
    assert (width, height) == (W, H), (width, height)
    assert table is not None and len(table) == 16, table
    assert background == 0

    assert blocks[0] == ("extension", 0xFF, [b"NETSCAPE2.0", b"\x01\x00\x00"]), blocks[0]
    # The island's code, as a comment before the frames.
    assert blocks[1][:2] == ("extension", 0xFE), blocks[1][:2]
    assert re.fullmatch(rb"vy1[is][-\w]+", b"".join(blocks[1][2])), blocks[1]
    images = [i for i, b in enumerate(blocks) if b[0] == "image"]
    assert len(images) == FRAMES, "%d images" % len(images)
    for n, i in enumerate(images):
        control = blocks[i - 1]
        assert control[:2] == ("extension", 0xF9) and len(control[2]) == 1, control
        packed, delay, transparent = struct.unpack("<BHB", control[2][0])
        assert (packed >> 2) & 7 == 1, "frame %d: disposal %d" % (n, (packed >> 2) & 7)
        assert packed & 1 and transparent == 0, "frame %d: no transparent index 0" % n
        assert delay == 4, "frame %d: delay %d" % (n, delay)
        left, top, w, h = blocks[i][1]
        assert w > 0 and h > 0 and left + w <= W and top + h <= H, blocks[i]
        assert not blocks[i][2] & 0x40, "frame %d interlaced" % n
    assert blocks[images[0]][1] == (0, 0, W, H), "the first frame must cover the picture"
    assert len(blocks) == 2 + 2 * FRAMES, [b[:2] for b in blocks if b[0] == "extension"][:5]

    # The screen's scene colours are the very entries of the file's colour table.
    missing = set(screen_colours) - set(table[1:])
    assert not missing, "screen colours not in the GIF palette: %r (table %r)" % (missing, table)

    # ImageMagick agrees on the frames, their delays and the endless loop.
    out = subprocess.run(["identify", "-format", "%W %H %T\n", path],
                         capture_output=True, text=True, check=True).stdout.split("\n")
    frames = [line.split() for line in out if line]
    assert len(frames) == FRAMES, "identify saw %d frames" % len(frames)
    assert all(f == ["440", "220", "4"] for f in frames), frames
    verbose = subprocess.run(["identify", "-verbose", path + "[0]"], capture_output=True,
                             text=True, check=True).stdout
    assert re.search(r"^ *Iterations: 0$", verbose, re.M), "not looping forever"
    first = os.path.join(os.path.dirname(os.path.dirname(path)), "first.png")
    subprocess.run(["convert", path + "[0]", first], check=True)
    size = subprocess.run(["identify", "-format", "%w %h", first], capture_output=True,
                          text=True, check=True).stdout
    assert size == "440 220", size

    # The frames never contain the menu, the bar or its texts (all drawn in pure white)...
    shown = subprocess.run(["convert", path, "-coalesce", "-unique-colors",
                            "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    colours = {shown[i:i + 3] for i in range(0, len(shown), 3)}
    assert bytes(WHITE) not in colours, "white (menu or overlay) in the recording"
    assert 4 <= len(colours) <= 15, "%d colours" % len(colours)

    # ...and make one even turn. Each step from a frame to the next changes about as many
    # pixels as the steps near it, the step from the last frame back to the first included:
    # a skipped angle, or a first frame off turn 0, would stand out (the moon sliding into view
    # only makes a few steps in a row grow). That leaves a whole number of turns; with more
    # than one, an early frame would show the first view again: none looks like the first.
    frames = coalesced_frames(path)
    steps = [pixels_changed(frames[i], frames[(i + 1) % FRAMES]) for i in range(FRAMES)]
    assert min(steps) > 0, "a frame repeats the one before it: %r" % steps
    for i in range(FRAMES):
        near = max(steps[(i + k) % FRAMES] for k in (-2, -1, 1, 2))
        assert steps[i] < 1.7 * near, "step %d of %r stands out" % (i, steps)
    typical = sorted(steps)[FRAMES // 2]
    for j in (16, 32, 43, 64, 85, 96, 112):  # 1/8 ... 7/8 of the way, 1/3 and 2/3 included
        away = pixels_changed(frames[0], frames[j])
        assert away > typical, "frame %d changes %d pixels from frame 0, one step %d" % (
            j, away, typical)


def scene_colours(pic):
    """Colours of the scene above the overlay (menu closed)."""
    return set(pic.colours((0, 0, pic.width, 2 * 150)))


# ---- tests

def recording_makes_a_looping_turntable(s):
    start(s)
    idle = s.screenshot()
    assert bar_hidden(idle), "the progress bar is in view before any recording"
    menu = open_menu_on_save_gif(s)
    path = os.path.join(s.out_dir, "turn table.gif")

    choose_path(s, path)
    s.wait_log("  Save gif to " + path)
    # A key held down from before the notice appears must not dismiss it.
    s.wait_for(lambda: s.active_window() == s.window, 30, "the window to take the focus back")
    s.xdo("keydown", "x")
    seen, saved = watch_recording(s)

    fills = [fill for fill, _, _ in seen]
    assert fills, "the bar never stood in view while recording"
    assert fills == sorted(fills), "the bar shrank: %r" % fills
    partial = [(fill, items, pic) for fill, items, pic in seen if 0 < fill < 1]
    assert partial, "never saw the bar part-filled: %r" % fills
    for fill, items, _ in partial:
        assert not items, "the menu is still drawn at %.2f of the recording" % fill
    assert bar_fill(saved) == 1.0, bar_fill(saved)
    assert notice(saved) == (GIF_SAVED, PRESS_ANYTHING), notice(saved)
    assert s.proc.poll() is None

    # The notice stays until something is newly pressed: not while the key is still held, nor
    # when it is let go.
    drawn_on(s, saved)
    held = s.screenshot()
    assert notice(held) == (GIF_SAVED, PRESS_ANYTHING)
    s.xdo("keyup", "x")
    drawn_on(s, held)
    assert notice(s.screenshot()) == (GIF_SAVED, PRESS_ANYTHING), "gone when the key was let go"
    dismiss(s, menu)

    assert os.listdir(s.out_dir) == ["turn table.gif"], os.listdir(s.out_dir)
    check_turntable_gif(path, scene_colours(partial[0][2]))
    quit_cleanly(s)

    # The command line renders the island the file names into the very same bytes, though it
    # draws with no window and encodes each frame while the next one draws.
    with open(path, "rb") as f:
        data = f.read()
    code = b"".join(gif_blocks(data)[2][1][2]).decode()
    again = os.path.join(s.tmp, "again.gif")
    env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    subprocess.run([s.binary, "--island", code, "--record", again], env=env, check=True,
                   capture_output=True, timeout=120)
    with open(again, "rb") as f:
        assert f.read() == data, "--island %s --record gives other bytes than the menu" % code
    bad = [m for m in messages(s) if "EGif" in m or "gif_file" in m or "Dialog Error" in m]
    assert not bad, bad


def tilted_recording_renders_again_from_its_file(s):
    """A recording made after tilting the camera carries the tilt in its code: --island FILE
    --record gives the same bytes, and so does the code --print-code gives for the file."""
    start(s)
    s.hold_key("Up", 0.3)  # the camera tilts up from its start view
    open_menu_on_save_gif(s)
    path = os.path.join(s.out_dir, "tilted.gif")
    choose_path(s, path)
    s.wait_log("  Save gif to " + path)
    watch_recording(s)
    quit_cleanly(s)
    with open(path, "rb") as f:
        data = f.read()
    code = b"".join(gif_blocks(data)[2][1][2]).decode()
    # The start island, untouched: the seed's form with the view.
    assert re.fullmatch(r"vy1t[-\w]+", code), "no view in the code of a tilted recording: " + code
    seed = re.search(r"  Island seed (-?\d+)$", s.output(), re.M).group(1)
    env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

    def cli(*args):
        return subprocess.run([s.binary] + list(args), env=env, cwd=s.tmp, check=True,
                              capture_output=True, text=True, timeout=120).stdout

    assert cli("--island", path, "--print-code").strip() == code
    for args in (("--island", path), ("--island", code)):
        cli(*args, "--record", "again.gif")
        with open(os.path.join(s.tmp, "again.gif"), "rb") as f:
            assert f.read() == data, "%s --record gives other bytes than the file" % (args,)
    # The seed's start view gives other frames: the tilt is what the view brought.
    cli("--seed", seed, "--record", "plain.gif")
    with open(os.path.join(s.tmp, "plain.gif"), "rb") as f:
        assert f.read() != data, "the tilt made no difference to the frames"


def closing_during_a_recording(way, close, sig):
    def test(s):
        start(s)
        open_menu_on_save_gif(s)
        path = os.path.join(s.out_dir, "cut short.gif")
        choose_path(s, path)
        s.wait_log("  Save gif to " + path)

        def recording():
            fill = bar_fill(s.screenshot())
            return fill is not None and 0 < fill < 1

        s.wait_for(recording, RECORDING_TIMEOUT, "the recording to be under way")
        # The GIF takes its name only once it is whole: nothing under it while recording.
        assert os.listdir(s.out_dir) == [], "named before it was finished: %r" % os.listdir(
            s.out_dir)
        close(s)
        status = s.wait_exit()
        assert status == 0, "exit status %s\n%s" % (status, s.output())
        assert os.listdir(s.out_dir) == [], "left behind: %r" % os.listdir(s.out_dir)
        assert "Dropped the unfinished %s: the program ended before it was written" % path in \
            s.output(), s.output()
        said = messages(s)
        assert "Shutting down input" in said and "Shutting down sound" in said, s.output()
        if sig is not None:
            assert "recieved signal %d" % sig in said, s.output()

    test.__name__ = "closing_during_a_recording_by_" + way
    return test


def _close_window(s):
    s.close_window()  # the status is read by the wait that follows


def _send(sig):
    return lambda s: s.proc.send_signal(sig)


# Ctrl+C in the terminal and the terminal closing close the program as a logout does.
CLOSE_WAYS = [("the_window", _close_window, None)] + [
    (sig.name.lower(), _send(sig), sig) for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]


def closing_while_the_dialog_is_open(way, close, sig):
    """The save dialog gives way to a close request: it is cancelled and the program closes
    in order, without anybody answering it."""
    def test(s):
        start(s)
        open_menu_on_save_gif(s)
        s.key("Return")
        s.activate("^Save island$")
        close(s)
        status = s.wait_exit()
        assert status == 0, "exit status %s\n%s" % (status, s.output())
        said = messages(s)
        assert "User Cancelled" in said, s.output()
        assert "Shutting down input" in said and "Shutting down sound" in said, s.output()
        if sig is not None:
            assert "recieved signal %d" % sig in said, s.output()
        assert os.listdir(s.out_dir) == [], "left behind: %r" % os.listdir(s.out_dir)

    test.__name__ = "closing_while_the_dialog_is_open_by_" + way
    return test


def unchanged(pic, menu):
    return bar_hidden(pic) and white_mask(pic, MENU_ITEMS) == menu


def cancelling_the_dialog_changes_nothing(s):
    start(s)
    menu = open_menu_on_save_gif(s)
    choose_path(s, None)
    s.wait_log("  User Cancelled")
    s.wait_for(lambda: s.active_window() == s.window, 30, "the window to take the focus back")
    assert s.proc.poll() is None

    # Still idle: the menu answers keys only while no recording runs, so the selection moving
    # on and back shows the program idle, on frames drawn after the dialog had gone. Then no
    # bar is in view and the menu is the same as before.
    s.key("Down")
    moved = s.wait_picture(lambda p: white_mask(p, MENU_ITEMS) not in (menu, frozenset()), 30,
                           "the selection to move on")
    assert bar_hidden(moved), "the progress bar came into view"
    s.key("Up")
    back = s.wait_picture(lambda p: white_mask(p, MENU_ITEMS) == menu, 30,
                          "the selection to come back")
    assert unchanged(back, menu), "the progress bar came into view"
    s.key("Escape")
    s.wait_for(lambda: not white_mask(s.screenshot(), MENU_ITEMS), 30, "the menu to slide away")

    assert os.listdir(s.out_dir) == []
    quit_cleanly(s)
    assert not [m for m in messages(s) if m.startswith("Save gif to")], s.output()


def failed_file_shows_gif_failed(s, path, log_pattern, replace=False, menu=None):
    """Runs a recording into path that cannot be written; returns the menu's pixels. menu: the
    menu is open on "save gif" already, showing these pixels."""
    if menu is None:
        menu = open_menu_on_save_gif(s)
    choose_path(s, path, replace)
    s.wait_log("  Save gif to " + path)
    deadline = time.time() + RECORDING_TIMEOUT
    while time.time() < deadline:
        pic = s.screenshot()
        if bar_fill(pic) is not None and notice(pic)[0] is not None:
            break
        assert s.proc.poll() is None, "vastrey exited\n" + s.output()
    else:
        raise AssertionError("no notice\n" + s.output())
    assert notice(pic) == (GIF_FAILED, PRESS_ANYTHING), notice(pic)
    assert bar_fill(pic) == 1.0
    after = messages(s)[messages(s).index("Save gif to " + path) + 1:]
    errors = [m for m in after if re.fullmatch(log_pattern, m)]
    assert len(errors) == 1, "no single encoder error line:\n" + s.output()

    drawn_on(s, pic)
    assert s.proc.poll() is None, "vastrey exited after the failure\n" + s.output()
    assert notice(s.screenshot()) == (GIF_FAILED, PRESS_ANYTHING)
    dismiss(s, menu)
    return menu


def unwritable_path_fails_without_exiting(s):
    start(s)
    path = "/proc/vastrey-test.gif"  # /proc takes no new files, not even from root
    menu = failed_file_shows_gif_failed(s, path, r"!accumulator->gif_file \S.*")
    assert not os.path.exists(path)
    # A FIFO is no file to write (opening it would wait for a reader): refused, and left be.
    fifo = os.path.join(s.out_dir, "pipe.gif")
    os.mkfifo(fifo)
    failed_file_shows_gif_failed(s, fifo, r"!accumulator->gif_file \S.*", True, menu)
    assert "not a regular file (a FIFO)" in s.output(), s.output()
    assert stat.S_ISFIFO(os.stat(fifo).st_mode)
    os.remove(fifo)

    # The failure left nothing behind that spoils the next recording.
    good = os.path.join(s.out_dir, "after.gif")
    choose_path(s, good)
    s.wait_log("  Save gif to " + good)
    seen, saved = watch_recording(s)
    assert notice(saved) == (GIF_SAVED, PRESS_ANYTHING), notice(saved)
    partial = [pic for fill, _, pic in seen if 0 < fill < 1]
    assert partial, "never saw the bar part-filled: %r" % [f for f, _, _ in seen]
    dismiss(s, menu)
    check_turntable_gif(good, scene_colours(partial[0]))
    quit_cleanly(s)


def _small_file_limit():
    # As `ulimit -f` in a shell does: SIGXFSZ keeps its default action, ending the process, so
    # that the program itself has to turn the write past the limit into a failure.
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_FSIZE, (40000, 40000))


def write_failing_midway_removes_the_file(s):
    start(s, preexec_fn=_small_file_limit)
    path = os.path.join(s.out_dir, "too big.gif")
    failed_file_shows_gif_failed(s, path, r"EGif\w+ \S.*")
    assert os.listdir(s.out_dir) == [], os.listdir(s.out_dir)
    quit_cleanly(s)


def replacing_a_file_on_a_full_disk_keeps_it(s):
    """"save gif" over an existing file, answered Replace, on a disk too full for the new one:
    "gif failed", and the earlier file is there as it was, with nothing beside it."""
    if os.geteuid() != 0:
        print("SKIP replacing_a_file_on_a_full_disk_keeps_it: mounting a small tmpfs needs root")
        return
    start(s)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=200k", "tmpfs", s.out_dir], check=True)
    try:
        path = os.path.join(s.out_dir, "island.gif")
        earlier = b"GIF89a the user's earlier GIF" * 2000
        with open(path, "wb") as f:
            f.write(earlier)
        fd = os.open(os.path.join(s.out_dir, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 512) > 0:
                pass
        except OSError:
            pass  # the disk is full
        finally:
            os.close(fd)
        failed_file_shows_gif_failed(s, path, r"EGif\w+ \S.*", replace=True)
        with open(path, "rb") as f:
            assert f.read() == earlier, "the failed save harmed the earlier file"
        assert sorted(os.listdir(s.out_dir)) == ["filler", "island.gif"], os.listdir(s.out_dir)
        quit_cleanly(s)
    finally:
        if s.proc.poll() is None:
            s.proc.kill()
            s.proc.wait()
        subprocess.run(["umount", s.out_dir], check=True)


run([recording_makes_a_looping_turntable, tilted_recording_renders_again_from_its_file,
     cancelling_the_dialog_changes_nothing,
     unwritable_path_fails_without_exiting, write_failing_midway_removes_the_file,
     replacing_a_file_on_a_full_disk_keeps_it] +
    [closing_during_a_recording(way, close, sig) for way, close, sig in CLOSE_WAYS] +
    [closing_while_the_dialog_is_open(way, close, sig) for way, close, sig in CLOSE_WAYS[:2]])
