"""The command line of the real program, run the way a script would, from a directory other
than the project root: --help and --version, every bad input, --record and --png with their
files and their failures, the same files for the same seed, and the data search. Renders run
with no display (a GL context from EGL, no X server), the way a server or a cron job runs them,
and give the same bytes as on an X display."""
import os
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import time

from vastrey_e2e import ROOT, environment, gif_blocks, run, upscaled
from vastrey_e2e import vastrey as run_vastrey

W, H = 440, 220
FRAMES = 128
TRY = "Try 'vastrey --help'"
SEED_LINE = re.compile(r"^ *src/main\.cpp:\d{3,}  Island seed (-?\d+)$", re.M)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(vastrey VERSION (\S+)", f.read()).group(1)


def workdir(s):
    """An empty directory to run in, away from the project root and its data/."""
    path = os.path.join(s.tmp, "work")
    os.makedirs(path, exist_ok=True)
    return path


def vastrey(s, *args, **options):
    """The program run to its end from the work directory (vastrey_e2e.vastrey)."""
    return run_vastrey(s, *args, cwd=workdir(s), **options)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def rgb_frames(path):
    """Every frame of a picture as 8-bit RGB, coalesced (ImageMagick); with its size."""
    size = subprocess.run(["identify", "-format", "%W %H\n", path], capture_output=True,
                          text=True, check=True).stdout.split("\n")[0].split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    n = w * h * 3
    return w, h, [raw[i:i + n] for i in range(0, len(raw), n)]


def check_turntable(path, k):
    """A looping GIF of 128 frames of 4 hundredths at k times the render area, coloured from
    one 16-entry table."""
    (width, height, _), table, blocks = gif_blocks(read(path))
    assert (width, height) == (W * k, H * k), (width, height)
    assert table is not None and len(table) == 16, table
    assert blocks[0] == ("extension", 0xFF, [b"NETSCAPE2.0", b"\x01\x00\x00"]), blocks[0]
    images = [i for i, b in enumerate(blocks) if b[0] == "image"]
    assert len(images) == FRAMES, "%d frames" % len(images)
    for n, i in enumerate(images):
        control = blocks[i - 1]
        assert control[:2] == ("extension", 0xF9), control
        _, delay, _ = struct.unpack("<BHB", control[2][0])
        assert delay == 4, "frame %d: delay %d" % (n, delay)
    assert blocks[images[0]][1] == (0, 0, W * k, H * k), blocks[images[0]]


def no_log(out):
    return out == ""


def rendered_without_display(out):
    """The log of a render that took its GL context from EGL: the window library never
    started."""
    assert re.search(r"^ *src/\S+  No display: rendering through EGL$", out, re.M), out
    assert not re.search(r"  (glfwInit|Initialize GLFW)$", out, re.M), out


# ---- tests

def help_and_version_need_no_window(s):
    for args in (["--help"], ["-h"]):
        status, out, err = vastrey(s, *args, display=False)
        assert status == 0 and err == "", (args, status, err)
        assert out.startswith("Usage: vastrey [OPTION]...\n"), out
        for option in ("--help", "--version", "--seed N", "--record FILE", "--png FILE",
                       "--scale K"):
            assert option in out, (option, out)
    status, out, err = vastrey(s, "--version", display=False)
    assert (status, out, err) == (0, "vastrey %s\n" % project_version(), ""), (status, out, err)


def bad_input_is_refused_before_any_window(s):
    """Each bad input: exit 2, the problem and the hint on standard error, nothing started (no
    log line; and there is no display to open a window on, which would end with 1)."""
    os.mkdir(os.path.join(workdir(s), "folder"))
    cases = [
        (["--bogus"], "unknown option '--bogus'"),
        (["-q"], "unknown option '-q'"),
        (["island"], "unexpected argument 'island'"),
        (["--seed"], "option '--seed' needs a value"),
        (["--record"], "option '--record' needs a value"),
        (["--png", "x.png", "--scale"], "option '--scale' needs a value"),
        (["--seed", "seven"], "invalid seed 'seven'"),
        (["--seed", "7x"], "invalid seed '7x'"),
        (["--seed", "9223372036854775808"], "invalid seed '9223372036854775808'"),
        (["--png", "x.png", "--scale", "0"], "invalid scale '0'"),
        (["--png", "x.png", "--scale", "9"], "invalid scale '9'"),
        (["--record", "x.gif", "--scale", "big"], "invalid scale 'big'"),
        (["--record", "x.gif", "--png", "x.png"], "--record and --png cannot be used together"),
        (["--record", "folder"], "'folder' is a directory"),
        (["--png", "/tmp/"], "'/tmp/' is a directory"),
        (["--record", "/dev/full"], "'/dev/full' is not a regular file (a device)"),
        (["--png", "/dev/null"], "'/dev/null' is not a regular file (a device)"),
        (["--scale", "2"], "--scale only applies to --record, --sheet and --png"),
    ]
    for args, problem in cases:
        status, out, err = vastrey(s, *args, display=False)
        lines = err.split("\n")
        assert status == 2, (args, status, err)
        assert len(lines) == 3 and lines[2] == "", (args, err)
        assert lines[0].startswith("vastrey: " + problem), (args, lines[0])
        assert lines[1] == TRY, (args, lines[1])
        assert no_log(out), (args, out)
    assert os.listdir(workdir(s)) == ["folder"], os.listdir(workdir(s))


def same_seed_same_files(s):
    """--record and --png write into the caller's directory; the same seed gives the same
    bytes, without a display and on one; another seed other bytes; the still is the
    turntable's first frame."""
    for name, display in (("a.gif", False), ("b.gif", True), ("a.png", False), ("b.png", True)):
        kind = "--record" if name.endswith(".gif") else "--png"
        status, out, err = vastrey(s, "--seed", "7", kind, name, display=display)
        assert (status, err) == (0, ""), (name, status, err, out)
        assert SEED_LINE.findall(out) == ["7"], out
        assert re.search(r"  Saved %s, island code vy1s[-\w]+$" % re.escape(name), out, re.M), out
        if not display:
            rendered_without_display(out)
        else:
            assert "  No display: rendering through EGL" not in out, out
    status, out, err = vastrey(s, "--seed", "-3", "--record", "c.gif")
    assert (status, err) == (0, "") and SEED_LINE.findall(out) == ["-3"], (status, err, out)

    work = workdir(s)
    gif_a, gif_b, gif_c = (read(os.path.join(work, n)) for n in ("a.gif", "b.gif", "c.gif"))
    assert gif_a == gif_b, "the GIFs of seed 7 without a display and on Xvfb differ"
    assert gif_a != gif_c, "seeds 7 and -3 gave the same GIF"
    assert read(os.path.join(work, "a.png")) == read(os.path.join(work, "b.png")), \
        "the stills of seed 7 without a display and on Xvfb differ"
    check_turntable(os.path.join(work, "a.gif"), 1)
    check_turntable(os.path.join(work, "c.gif"), 1)

    _, _, gif_frames = rgb_frames(os.path.join(work, "a.gif"))
    w, h, (still,) = rgb_frames(os.path.join(work, "a.png"))
    assert (w, h) == (W, H), (w, h)
    assert still == gif_frames[0], "the still is not the turntable's first frame"
    assert len(set(gif_frames)) == FRAMES, "frames repeat: not one even turn"
    colours = {still[i:i + 3] for i in range(0, len(still), 3)}
    assert 4 <= len(colours) <= 15, "%d colours in the still" % len(colours)


def scale_enlarges_every_pixel(s):
    status, out, err = vastrey(s, "--seed", "11", "--record", "one.gif")
    assert (status, err) == (0, ""), (status, err, out)
    status, out, err = vastrey(s, "--seed", "11", "--record", "two.gif", "--scale", "2")
    assert (status, err) == (0, ""), (status, err, out)
    work = workdir(s)
    check_turntable(os.path.join(work, "two.gif"), 2)
    _, _, one = rgb_frames(os.path.join(work, "one.gif"))
    _, _, two = rgb_frames(os.path.join(work, "two.gif"))
    for i in (0, 37, FRAMES - 1):
        assert two[i] == upscaled(one[i], W, H, 2), "frame %d is not frame %d doubled" % (i, i)

    status, _, err = vastrey(s, "--seed", "11", "--png", "one.png")
    assert (status, err) == (0, ""), (status, err)
    _, _, (still,) = rgb_frames(os.path.join(work, "one.png"))
    for k in (3, 8):
        name = "big%d.png" % k
        status, _, err = vastrey(s, "--seed", "11", "--png", name, "--scale", str(k))
        assert (status, err) == (0, ""), (k, status, err)
        w, h, (big,) = rgb_frames(os.path.join(work, name))
        assert (w, h) == (W * k, H * k), (k, w, h)
        assert big == upscaled(still, W, H, k), "the still at scale %d" % k
    status, _, err = vastrey(s, "--seed", "11", "--png", "x3.png", "--scale", "3", display=True)
    assert (status, err) == (0, ""), (status, err)
    assert read(os.path.join(work, "x3.png")) == read(os.path.join(work, "big3.png")), \
        "the still at scale 3 without a display and on Xvfb differ"


def _file_limit(limit):
    def apply():
        # Writes past the limit fail (EFBIG) instead of ending the process with SIGXFSZ.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def failures_exit_1_and_leave_nothing(s):
    """A file that cannot be made: exit 1, the reason on standard error and in the log, no file
    left behind."""
    work = workdir(s)
    cases = [
        (["--record", "/proc/vastrey-test.gif"], None, "Permission denied|No such file"),
        (["--png", "/proc/vastrey-test.png"], None, "Permission denied|No such file"),
        (["--record", "missing/turn.gif"], None, "No such file or directory"),
        (["--png", "missing/still.png"], None, "No such file or directory"),
        (["--record", "big.gif"], 40000, "File too large"),  # fails part of the way
        (["--png", "big.png"], 2000, "File too large"),
    ]
    for args, limit, reason in cases:
        path = args[1]
        preexec = _file_limit(limit) if limit else None
        status, out, err = vastrey(s, "--seed", "3", *args, preexec_fn=preexec)
        lines = err.split("\n")
        assert status == 1, (args, status, err, out)
        assert len(lines) == 2 and lines[1] == "", (args, err)
        prefix = "vastrey: cannot write '%s': " % path
        assert lines[0].startswith(prefix) and re.search(reason, lines[0]), (args, lines[0])
        message = lines[0][len("vastrey: "):]
        logged = re.findall(r"^ *src/\w+\.cpp:\d{3,}  %s$" % re.escape(message), out, re.M)
        assert len(logged) == 1, out
        assert "  Shutting down sound" in out, "no orderly shutdown:\n" + out
    assert os.listdir(work) == [], os.listdir(work)

def _earlier(path, mode=0o640):
    """An earlier file at path (the user's own), with a mode of its own; returns its bytes."""
    data = b"the user's earlier file\n" * 4000
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)
    return data


def _recording(s, *args):
    """A --record run that has begun drawing its frames (line-buffered log on a pipe)."""
    proc = subprocess.Popen(["stdbuf", "-oL", s.binary] + list(args), cwd=workdir(s),
                            env=environment(s, False), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    for line in proc.stdout:
        if "  Set up in " in line:
            return proc
    raise AssertionError("the recording did not start: %s" % proc.communicate()[1])


class _FullDisk:
    """A small tmpfs under the session's directory, filled up once the earlier file is in it;
    None when this is not root (mounting needs it)."""

    def __init__(self, s, size="200k"):
        self.path = os.path.join(s.tmp, "full")
        os.makedirs(self.path, exist_ok=True)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", self.path],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(done.stderr.strip())

    def fill(self):
        fd = os.open(os.path.join(self.path, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 512) > 0:
                pass
        except OSError:
            pass  # full
        finally:
            os.close(fd)

    def names(self):
        return sorted(n for n in os.listdir(self.path) if n != "filler")

    def close(self):
        subprocess.run(["umount", self.path], check=True)


def output_faults_never_harm_the_earlier_file(s):
    """The faults a real machine has while a file is written over an earlier one: in each the
    earlier file is byte-identical afterwards (or a whole new file stands in its place), no
    partial file is left beside it, and the exit status and the message say what happened."""
    work = workdir(s)

    def full_disk(kind, name):
        def case():
            disk = _FullDisk(s)
            try:
                path = os.path.join(disk.path, name)
                before = _earlier(path)
                disk.fill()
                status, out, err = vastrey(s, "--seed", "3", kind, path)
                assert status == 1, (status, err, out)
                assert err.startswith("vastrey: cannot write '%s': " % path), err
                assert err.endswith(": No space left on device\n") and err.count("\n") == 1, err
                assert read(path) == before, "the full disk changed the earlier file"
                assert disk.names() == [name], disk.names()
            finally:
                disk.close()
        return case

    def full_disk_island_from_the_file():
        # The only copy of an edited island: read from the file, written back over it.
        disk = _FullDisk(s, "600k")
        try:
            path = os.path.join(disk.path, "friend.gif")
            status, _, err = vastrey(s, "--seed", "8", "--record", path)
            assert (status, err) == (0, ""), err
            before = read(path)
            disk.fill()
            status, out, err = vastrey(s, "--island", path, "--record", path)
            assert status == 1 and "No space left on device" in err, (status, err, out)
            assert read(path) == before, "the only copy of the island was harmed"
            assert disk.names() == ["friend.gif"], disk.names()
        finally:
            disk.close()

    def file_size_limit(kind, name, limit):
        def case():
            path = os.path.join(work, name)
            before = _earlier(path)
            status, out, err = vastrey(s, "--seed", "3", kind, name, preexec_fn=_file_limit(limit))
            assert status == 1, (status, err, out)
            assert err.startswith("vastrey: cannot write '%s': " % name), err
            assert err.endswith(": File too large\n") and err.count("\n") == 1, err
            assert read(path) == before, "the limit changed the earlier file"
        return case

    def stopped(sig):
        def case():
            path = os.path.join(work, "stopped.gif")
            before = _earlier(path)
            proc = _recording(s, "--seed", "5", "--record", path)
            proc.send_signal(sig)
            out, err = proc.communicate(timeout=60)
            assert read(path) == before, "%s mid-record changed the earlier file" % sig.name
            if sig == signal.SIGKILL:
                assert proc.returncode == -signal.SIGKILL, proc.returncode
            else:
                assert proc.returncode == 1, (proc.returncode, err, out)
                assert err == "vastrey: '%s' not written: stopped by a close request\n" % path, \
                    err
                assert "  Shutting down sound" in out, out
        return case

    def through_a_symlink():
        # The file the link points to is replaced, whole, with the mode it had; the link stays.
        os.mkdir(os.path.join(work, "real"))
        target = os.path.join(work, "real", "target.gif")
        link = os.path.join(work, "link.gif")
        _earlier(target, 0o604)
        os.symlink("real/target.gif", link)
        status, out, err = vastrey(s, "--seed", "4", "--record", "link.gif")
        assert (status, err) == (0, ""), (status, err, out)
        assert os.readlink(link) == "real/target.gif", "the link was replaced"
        check_turntable(target, 1)
        assert os.stat(target).st_mode & 0o7777 == 0o604, oct(os.stat(target).st_mode)
        # A failed write through the link leaves the file it points to as it was.
        before = read(target)
        status, _, err = vastrey(s, "--seed", "6", "--record", "link.gif",
                                 preexec_fn=_file_limit(40000))
        assert status == 1 and "File too large" in err, (status, err)
        assert read(target) == before and os.path.islink(link)
        assert sorted(os.listdir(os.path.join(work, "real"))) == ["target.gif"]

    def two_writers():
        # Two recordings to one name at once: one whole GIF or the other, never a mix.
        for seed in ("1", "2"):
            status, _, err = vastrey(s, "--seed", seed, "--record", "alone%s.gif" % seed)
            assert (status, err) == (0, ""), err
        wanted = {read(os.path.join(work, "alone%s.gif" % n)) for n in "12"}
        procs = [subprocess.Popen([s.binary, "--seed", seed, "--record", "both.gif"],
                                  cwd=work, env=environment(s, False), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True) for seed in ("1", "2")]
        for proc in procs:
            _, err = proc.communicate(timeout=120)
            assert (proc.returncode, err) == (0, ""), (proc.returncode, err)
        assert read(os.path.join(work, "both.gif")) in wanted, "two writers mixed their GIFs"

    def fifo_target():
        # Refused at once as a bad command line; nothing opens the FIFO, so nothing blocks.
        path = os.path.join(work, "pipe.gif")
        os.mkfifo(path)
        for kind in ("--record", "--png"):
            status, out, err = vastrey(s, kind, "pipe.gif")
            assert status == 2 and no_log(out), (status, err, out)
            assert err == "vastrey: 'pipe.gif' is not a regular file (a FIFO)\n%s\n" % TRY, err
        assert stat.S_ISFIFO(os.stat(path).st_mode)

    def answers_to_a_full_device():
        # An answer that did not get out is a failure, not a silent success.
        for args in (["--seed", "7", "--print-code"], ["--help"], ["--version"]):
            with open("/dev/full", "w") as full:
                p = subprocess.run([s.binary] + args, cwd=work, env=environment(s, False),
                                   stdout=full, stderr=subprocess.PIPE, text=True, timeout=60)
            assert p.returncode == 1, (args, p.returncode, p.stderr)
            assert p.stderr == ("vastrey: cannot write to standard output: No space left on "
                                "device\n"), (args, p.stderr)

    cases = [
        ("a full disk, --record", full_disk("--record", "turn.gif"), True),
        ("a full disk, --png", full_disk("--png", "still.png"), True),
        ("a full disk, --island FILE --record FILE", full_disk_island_from_the_file, True),
        ("ulimit -f, --record", file_size_limit("--record", "limit.gif", 40000), False),
        ("ulimit -f, --png", file_size_limit("--png", "limit.png", 2000), False),
        ("SIGTERM mid-record", stopped(signal.SIGTERM), False),
        ("SIGKILL mid-record", stopped(signal.SIGKILL), False),
        ("a symlinked target", through_a_symlink, False),
        ("two writers to one name", two_writers, False),
        ("a FIFO target", fifo_target, False),
        ("/dev/full for --print-code, --help and --version", answers_to_a_full_device, False),
    ]
    for name, case, needs_root in cases:
        if needs_root and os.geteuid() != 0:
            print("SKIP %s: mounting a small tmpfs needs root" % name)
            continue
        try:
            case()
        except AssertionError as e:
            raise AssertionError("%s: %s" % (name, e))
        # Whatever happened, no temporary file is left next to the targets.
        hidden = [n for n in os.listdir(work) if n.startswith(".")]
        assert hidden == [], (name, hidden)


def no_egl_exits_1_and_names_the_remedy(s):
    """Without a display a render needs EGL; where it gives no context the program says so in
    one line, with the remedy, and leaves no file. A display does without EGL."""
    cases = [
        # libEGL finds no vendor library: as on a system without Mesa's EGL
        ({"__EGL_VENDOR_LIBRARY_FILENAMES": "/nonexistent/egl_vendor.json"},
         "EGL offers no surfaceless platform"),
        # a driver that refuses the context asked for
        ({"MESA_GL_VERSION_OVERRIDE": "3.0"}, "no OpenGL 3.2 core context"),
    ]
    line = re.compile(r"vastrey: no display and no EGL: (.+); run it under xvfb-run\n")
    for env, reason in cases:
        for kind, name in (("--record", "x.gif"), ("--png", "x.png")):
            status, out, err = vastrey(s, "--seed", "2", kind, name, env=env)
            assert status == 1, (env, kind, status, err, out)
            match = line.fullmatch(err)
            assert match and reason in match.group(1), (env, kind, err)
            assert err[len("vastrey: "):-1] in out, out  # the log says it too
            assert "  Set up in " not in out, out
            assert os.listdir(workdir(s)) == [], (env, kind, os.listdir(workdir(s)))
    status, out, err = vastrey(s, "--seed", "2", "--png", "x.png", display=True, env=cases[0][0])
    assert (status, err) == (0, "") and os.listdir(workdir(s)) == ["x.png"], (status, err, out)


def sigterm_stops_a_recording_without_a_file(s):
    """A script that gives up on a recording (SIGTERM) gets status 1 and no half-written GIF."""
    path = os.path.join(workdir(s), "stopped.gif")
    proc = subprocess.Popen(["stdbuf", "-oL", s.binary, "--seed", "5", "--record", path],
                            cwd=workdir(s), env=environment(s, False),
                            stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    for line in proc.stdout:
        if line.rstrip().endswith(" s") and "  Set up in " in line:
            break  # the frames are being drawn now
    proc.send_signal(signal.SIGTERM)
    out, err = proc.communicate(timeout=60)
    assert proc.returncode == 1, (proc.returncode, err, out)
    assert err == "vastrey: '%s' not written: stopped by a close request\n" % path, err
    assert "  Shutting down sound" in out, out
    assert os.listdir(workdir(s)) == [], os.listdir(workdir(s))


def a_signal_during_set_up_stops_the_run(s):
    """SIGINT or SIGTERM before the set-up is through (held back by the parent until the
    program's first instruction lets it in, so that it lands there for certain): the run ends as
    one stopped in its loop does, status 1 and nothing written (a 3D model too); --print-code
    answers nothing."""
    def held_back():
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM})
    for sig in (signal.SIGINT, signal.SIGTERM):
        for args, name in [(["--record", "early.gif"], "early.gif"),
                           (["--sheet", "early.png", "--frames", "2"], "early.png"),
                           (["--model", "early.glb"], "early.glb"),
                           (["--print-code"], None)]:
            proc = subprocess.Popen([s.binary, "--seed", "5"] + args, cwd=workdir(s),
                                    env=environment(s, False), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, preexec_fn=held_back)
            proc.send_signal(sig)
            out, err = proc.communicate(timeout=120)
            assert proc.returncode == 1, (sig, args, proc.returncode, err)
            if name:
                assert err == "vastrey: '%s' not written: stopped by a close request\n" % name, (
                    sig, args, err)
                assert "recieved signal %d" % sig in out, (sig, args, out)
            else:
                assert (out, err) == ("", ""), (sig, args, out, err)
            assert os.listdir(workdir(s)) == [], (sig, args, os.listdir(workdir(s)))


def damaged_data_files_are_refused_by_name(s):
    """A damaged or missing data file ends the program with status 1 and one line on standard
    error that names the file and what is wrong with it; the log keeps its PANIC line, and
    under --print-code standard output holds nothing but a code."""
    data = os.path.join(s.tmp, "bad data")

    def count(value):
        return lambda b: struct.pack("<i", value) + b[4:]

    def nan_in_vertex(n):
        return lambda b: b[:4 + n * 36 + 4] + struct.pack("<f", float("nan")) + b[4 + n * 36 + 8:]

    land, sky = "model/land.vmb", "model/skysphere.vmb"
    size = {name: os.path.getsize(os.path.join(ROOT, "data", name)) for name in (land, sky)}
    cases = [
        (land, count(0x7fffffff), "its count (2147483647 bytes) is more than it holds "
         "(%d bytes)" % (size[land] - 4), "Failed to load land.vmb"),
        (land, count(100), "its count (100 bytes) is not a whole number of 36-byte vertices",
         "Failed to load land.vmb"),
        (sky, count(0), "0 vertices, fewer than the 3 it needs", "Failed to load skysphere"),
        (sky, nan_in_vertex(7), "vertex 7 holds a number that is not finite",
         "Failed to load skysphere"),
        ("image/font.png", lambda b: b[:len(b) // 2], "the file ends early (truncated)",
         "loadPngImage error"),
        ("image/dither.png", lambda b: b"GIF89a" + b[6:], "Not a PNG file", "loadPngImage error"),
    ]
    for name, damage, reason, panic in cases:
        shutil.rmtree(data, ignore_errors=True)
        shutil.copytree(os.path.join(ROOT, "data"), data)
        path = os.path.join(data, name)
        with open(path, "rb") as f:
            damaged = damage(f.read())
        with open(path, "wb") as f:
            f.write(damaged)
        status, out, err = vastrey(s, "--seed", "1", "--png", "x.png", env={"VASTREY_DATA": data})
        assert status == 1, (name, status, err, out)
        assert err == "vastrey: %s: %s\n" % (path, reason), (name, err)
        assert re.search(r"^PANIC +src/\S+  %s$" % re.escape(panic), out, re.M), (name, out)
        assert os.listdir(workdir(s)) == [], (name, os.listdir(workdir(s)))
        if name == land:  # --print-code reads the land mesh too
            status, out, err = vastrey(s, "--seed", "1", "--print-code",
                                       env={"VASTREY_DATA": data})
            assert (status, out) == (1, ""), (name, status, out, err)
            assert err == "vastrey: %s: %s\n" % (path, reason), (name, err)

    # A missing one is named, whether another place holds the data or not.
    shutil.rmtree(data)
    shutil.copytree(os.path.join(ROOT, "data"), data)
    os.remove(os.path.join(data, sky))
    _, _, err = vastrey(s, "--seed", "1", "--png", "x.png", env={"VASTREY_DATA": data})
    # (A development build finds its source tree's data and goes on; a release build stops.)
    assert ("VASTREY_DATA (%s) does not hold the data files (it lacks %s)" % (data, sky) in err
            or "%s (lacks %s)" % (data, sky) in err), err


def hidden_source_data(s, empty):
    """A command prefix that runs the program with the source tree's data/ hidden under an
    empty directory, in a private mount namespace."""
    return ["unshare", "-rm", "sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"',
            "sh", empty, os.path.join(ROOT, "data")]


def data_is_found_in_order(s):
    work = workdir(s)
    empty = os.path.join(s.tmp, "empty")
    os.mkdir(empty)
    env_data = os.path.join(s.tmp, "env data")
    shutil.copytree(os.path.join(ROOT, "data"), env_data)
    unset = {"VASTREY_DATA": None}
    with open(os.path.join(os.path.dirname(s.binary), "CMakeCache.txt")) as f:
        source_search = re.search(r"^VASTREY_SOURCE_DATA:BOOL=ON$", f.read(), re.M) is not None

    def data_line(out):
        found = re.findall(r"^ *src/main\.cpp:\d{3,}  Data directory (.*)$", out, re.M)
        assert len(found) == 1, out
        return found[0]

    # Without ./data a development build uses its source tree; a release build never looks
    # there, so it stops, and the place it was built in is not named.
    status, out, err = vastrey(s, "--png", "a.png", env=unset)
    if source_search:
        assert (status, err) == (0, "") and data_line(out) == os.path.join(ROOT, "data"), (err, out)
    else:
        assert status == 1 and err.startswith("vastrey: cannot find the data files"), (err, out)
        assert os.path.join(ROOT, "data") not in err, err
    # ./data comes before the source tree, $VASTREY_DATA before both.
    shutil.copytree(os.path.join(ROOT, "data"), os.path.join(work, "data"))
    status, out, err = vastrey(s, "--png", "b.png", env=unset)
    assert (status, err) == (0, "") and data_line(out) == os.path.join(work, "data"), (err, out)
    status, out, err = vastrey(s, "--png", "c.png", env={"VASTREY_DATA": env_data})
    assert (status, err) == (0, "") and data_line(out) == env_data, (err, out)
    # A $VASTREY_DATA without the files is passed over, in one line that says so.
    status, out, err = vastrey(s, "--png", "d.png", env={"VASTREY_DATA": empty})
    assert status == 0 and data_line(out) == os.path.join(work, "data"), (err, out)
    assert err == ("vastrey: VASTREY_DATA (%s) does not hold the data files (it lacks "
                   "model/land.vmb); using %s\n") % (
        empty, os.path.join(work, "data")), err
    shutil.rmtree(os.path.join(work, "data"))

    # With the source tree's data hidden and no other place, one line names every place.
    hide = hidden_source_data(s, empty)
    status, out, err = vastrey(s, "--png", "e.png", display=False, wrapper=hide, env=unset)
    assert status == 1 and no_log(out), (status, err, out)
    lines = err.split("\n")
    assert len(lines) == 2 and lines[1] == "", err
    assert lines[0].startswith("vastrey: cannot find the data files"), lines[0]
    bin_prefix = os.path.dirname(os.path.dirname(s.binary))
    places = [os.path.join(bin_prefix, "share/vastrey/data"), os.path.join(work, "data")]
    if source_search:
        places.append(os.path.join(ROOT, "data"))
    positions = [lines[0].find(place) for place in places]
    assert -1 not in positions and positions == sorted(positions), (places, lines[0])
    assert lines[0].count("share/vastrey/data") >= 2, lines[0]  # next to it, and installed
    assert "VASTREY_DATA" in lines[0], lines[0]

    # An empty $VASTREY_DATA is named first, in the same one line; a full one is enough on
    # its own.
    status, _, err = vastrey(s, "--png", "e.png", display=False, wrapper=hide,
                             env={"VASTREY_DATA": empty})
    assert status == 1 and err.count("\n") == 1, err
    assert err.index(empty) < err.index(os.path.join(work, "data")), err
    status, out, err = vastrey(s, "--png", "f.png", wrapper=hide, env={"VASTREY_DATA": env_data})
    assert (status, err) == (0, "") and data_line(out) == env_data, (status, err, out)
    assert sorted(os.listdir(work)) == (["a.png"] if source_search else []) + [
        "b.png", "c.png", "d.png", "f.png"], os.listdir(work)


def a_hostile_code_file_is_refused(s):
    """64 MB of "vy1i" and 507 code characters over and over (one endless run, or a candidate of
    the longest length on every line): refused as holding no island, exit 2 (the bench measures
    how fast: bench_island_code)."""
    piece = b"vy1i" + b"A" * 507
    for name, data in [("run.txt", piece), ("lines.txt", piece[:-1] + b"\n")]:
        path = os.path.join(workdir(s), name)
        with open(path, "wb") as f:
            f.write(data * ((64 << 20) // len(data)))
        status, out, err = vastrey(s, "--island", path, "--print-code")
        os.unlink(path)
        assert status == 2, (name, status, err)
        assert err.startswith("vastrey: no island in '%s': not a GIF, PNG, WebP, MP4, WebM, "
                              "3D model or text file with an island code\n" % path), (name, err)
        assert out == "", (name, out)


run([help_and_version_need_no_window, bad_input_is_refused_before_any_window,
     same_seed_same_files, scale_enlarges_every_pixel, failures_exit_1_and_leave_nothing,
     output_faults_never_harm_the_earlier_file,
     no_egl_exits_1_and_names_the_remedy, sigterm_stops_a_recording_without_a_file,
     a_signal_during_set_up_stops_the_run,
     damaged_data_files_are_refused_by_name, data_is_found_in_order,
     a_hostile_code_file_is_refused], wm=False)
