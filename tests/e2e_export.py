"""Every format the program writes, read back by decoders of its own (Pillow for WebP and the
sprite sheet, FFmpeg for MP4 and WebM) and compared with the GIF of the same island: exact for
the lossless formats, by PSNR for video; the sheet's atlas against its picture; the island's
code read back from each file; the same bytes of every format on one core, two and all; a
failure that leaves neither file of a sheet; and the save dialog's choice of format and size
from the menu."""
import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import time

try:
    from PIL import Image, ImageSequence
except ImportError:  # Debian's python3-pil belongs to Debian's interpreter
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

from vastrey_e2e import dialog_geometry, open_save_dialog, press_save, run, upscaled, vastrey

W, H = 440, 220
FRAMES = 128
MIN_PSNR = 38.0


def render(s, *args):
    status, out, err = vastrey(s, *args)
    assert (status, err) == (0, ""), (args, status, err, out[-2000:])
    return out


def code_of(s, path):
    """The island code the program reads back from a file."""
    status, out, err = vastrey(s, "--island", path, "--print-code")
    assert status == 0 and err == "", (path, status, err)
    return out.strip()


def gif_frames(path):
    return [f.convert("RGB").tobytes() for f in ImageSequence.Iterator(Image.open(path))]


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams",
                          "-show_format", "-of", "json", path], capture_output=True, text=True,
                         check=True).stdout
    info = json.loads(out)
    return info["streams"][0], info["format"]


def video_psnr(path, gif, k):
    """The lowest and the mean PSNR (RGB, dB) of the video's frames against the GIF's frames
    enlarged k times, by FFmpeg's psnr filter; and the number of frames compared."""
    graph = ("[1:v]scale=iw*%d:ih*%d:flags=neighbor,format=rgb24[ref];"
             "[0:v]format=rgb24[out];[out][ref]psnr=stats_file=-" % (k, k))
    p = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-i", gif, "-lavfi", graph,
                        "-f", "null", "-"], capture_output=True, text=True, check=True)
    values = [float(m) for m in re.findall(r"psnr_avg:(\S+)", p.stdout)]
    assert values, p.stdout[-500:] + p.stderr[-500:]
    return min(values), sum(values) / len(values), len(values)


# ---- tests

def every_format_holds_the_gifs_pictures(s):
    render(s, "--seed", "7", "--record", "turn.gif")
    code = code_of(s, os.path.join(s.tmp, "turn.gif"))
    assert re.fullmatch(r"vy1[a-z][-\w]+", code), code
    gif = gif_frames(os.path.join(s.tmp, "turn.gif"))
    assert len(gif) == FRAMES, len(gif)

    # Animated WebP: lossless, so the GIF's very pixels; looping, 40 ms a frame.
    render(s, "--seed", "7", "--record", "turn.webp")
    webp = Image.open(os.path.join(s.tmp, "turn.webp"))
    assert webp.size == (W, H) and webp.n_frames == FRAMES, (webp.size, webp.n_frames)
    assert webp.info.get("loop") == 0, webp.info
    for i, frame in enumerate(ImageSequence.Iterator(webp)):
        rgb = frame.convert("RGB").tobytes()  # loads the frame, and with it its duration
        assert frame.info.get("duration") == 40, (i, frame.info)
        assert rgb == gif[i], "WebP frame %d differs from the GIF" % i
    assert b"vy1" in webp.info.get("xmp", b""), webp.info.keys()
    assert os.path.getsize(os.path.join(s.tmp, "turn.webp")) <= \
        os.path.getsize(os.path.join(s.tmp, "turn.gif")), "the WebP is larger than the GIF"

    # Video: H.264 and VP9, 4:2:0, 25 frames a second, at the default (even) scale 2.
    for name, codec in (("turn.mp4", "h264"), ("turn.webm", "vp9")):
        path = os.path.join(s.tmp, name)
        render(s, "--seed", "7", "--record", name)
        stream, container = probe(path)
        assert stream["codec_name"] == codec, stream["codec_name"]
        assert stream["pix_fmt"] == "yuv420p", stream["pix_fmt"]
        assert (stream["width"], stream["height"]) == (2 * W, 2 * H), stream
        assert stream["r_frame_rate"] == "25/1", stream["r_frame_rate"]
        colour = [stream.get(k) for k in ("color_range", "color_space", "color_primaries",
                                          "color_transfer")]
        assert colour == ["tv", "bt709", "bt709", "bt709"], colour
        assert int(stream["nb_read_frames"]) == FRAMES, stream["nb_read_frames"]
        tags = {k.lower(): v for k, v in container.get("tags", {}).items()}
        assert tags.get("comment") == code, container
        low, mean, compared = video_psnr(path, os.path.join(s.tmp, "turn.gif"), 2)
        assert compared == FRAMES, compared
        assert low >= MIN_PSNR, "%s: PSNR %.1f dB at its worst frame (mean %.1f)" % (
            name, low, mean)
        print("  %s: PSNR %.1f dB at its worst frame, %.1f on average" % (name, low, mean))

    # Each file brings the island back.
    for name in ("turn.webp", "turn.mp4", "turn.webm"):
        assert code_of(s, os.path.join(s.tmp, name)) == code, name


def the_sheet_and_its_atlas(s):
    render(s, "--seed", "7", "--record", "turn.gif")
    gif = gif_frames(os.path.join(s.tmp, "turn.gif"))
    render(s, "--seed", "7", "--record", "turn.webp", "--scale", "2")
    webp = [f.convert("RGBA") for f in ImageSequence.Iterator(
        Image.open(os.path.join(s.tmp, "turn.webp")))]
    out = render(s, "--seed", "7", "--frames", "16", "--scale", "2", "--sheet", "sheet.png")
    assert re.search(r"  Saved sheet\.png and sheet\.json, island code vy1[a-z][-\w]+$", out, re.M), out
    with open(os.path.join(s.tmp, "sheet.json")) as f:
        atlas = json.load(f)
    png = Image.open(os.path.join(s.tmp, "sheet.png"))
    # The turn's few colours: a palette picture.
    assert png.mode == "P" and len(png.getpalette()) // 3 <= 16, (png.mode, png.getpalette())
    rgba = png.convert("RGBA")
    sheet = rgba.convert("RGB")
    frames = atlas["frames"]
    assert len(frames) == 16, len(frames)
    meta = atlas["meta"]
    assert meta["image"] == "sheet.png" and tuple(meta["size"].values()) == sheet.size, meta
    assert meta["frameTags"][0]["from"] == 0 and meta["frameTags"][0]["to"] == 15, meta
    # One turn in the GIF's 5.12 s, whatever the number of frames.
    assert sum(f["duration"] for f in frames) == 5120, [f["duration"] for f in frames]
    seen = set()
    # The RGBA sheet the palette stands for: the frames where the atlas puts them, transparent
    # elsewhere.
    want = Image.new("RGBA", rgba.size, (0, 0, 0, 0))
    for i, f in enumerate(frames):
        r = f["frame"]
        assert f["filename"] == str(i) and f["duration"] == 320, f
        assert (r["w"], r["h"]) == (2 * W, 2 * H), f
        assert f["sourceSize"] == {"w": 2 * W, "h": 2 * H} and not f["rotated"], f
        box = (r["x"], r["y"], r["x"] + r["w"], r["y"] + r["h"])
        assert box[2] <= sheet.size[0] and box[3] <= sheet.size[1], (box, sheet.size)
        assert (r["x"], r["y"]) not in seen, "two frames in one cell"
        seen.add((r["x"], r["y"]))
        # Frame i of 16 is turn i/16: the GIF's frame 8i, exactly.
        assert sheet.crop(box).tobytes() == upscaled(gif[8 * i], W, H, 2), \
            "sheet frame %d is not the GIF's frame %d doubled" % (i, 8 * i)
        want.paste(webp[8 * i], box[:2])
    assert rgba.tobytes() == want.tobytes(), "the palette sheet differs from the RGBA one"
    code = code_of(s, os.path.join(s.tmp, "turn.gif"))
    assert meta["island"] == code, meta
    assert code_of(s, os.path.join(s.tmp, "sheet.png")) == code
    assert code_of(s, os.path.join(s.tmp, "sheet.json")) == code


def the_same_bytes_on_any_cores(s):
    """Every format of one seed and scale: byte for byte the same on one core, on two and on all
    of them, whatever the encoders' threads do; the WebM too with libvpx's plain C code in place
    of the SIMD it picks for this CPU (as on a CPU that has less)."""
    cores = os.sched_getaffinity(0)
    two = ",".join(str(c) for c in sorted(cores)[:2])
    one = str(min(cores))
    runs = [("taskset", "-c", one), ("taskset", "-c", two), ()]
    for args in (("--record", "t.gif"), ("--record", "t.webp"), ("--record", "t.mp4"),
                 ("--record", "t.webm"), ("--sheet", "t.png", "--frames", "16"),
                 ("--png", "t.png")):
        files = ["t.png", "t.json"] if args[0] == "--sheet" else [args[1]]
        digests = []
        plain = [("env", "VPX_SIMD_CAPS=0")] if args[1] == "t.webm" else []
        for wrapper in runs + plain:
            env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            p = subprocess.run(list(wrapper) + [s.binary, "--seed", "5", "--scale", "2"] +
                               list(args), cwd=s.tmp, env=env, capture_output=True, text=True,
                               timeout=300)
            assert p.returncode == 0 and p.stderr == "", (wrapper, args, p.stderr)
            digests.append([hashlib.sha256(open(os.path.join(s.tmp, f), "rb").read())
                            .hexdigest() for f in files])
            for f in files:
                os.remove(os.path.join(s.tmp, f))
        assert all(d == digests[0] for d in digests), (args, digests)


def failures_leave_no_file(s):
    """A sheet whose atlas cannot be written leaves no picture either; a video that cannot be
    written leaves nothing; an unknown extension is a bad command line."""
    os.mkdir(os.path.join(s.tmp, "blocked.json"))
    status, out, err = vastrey(s, "--seed", "3", "--sheet", "blocked.png")
    assert status == 1 and err.startswith("vastrey: cannot write 'blocked.png': "), (status, err)
    for name in ("/proc/vastrey-test.mp4", "/proc/vastrey-test.webm", "/proc/vastrey-test.webp"):
        status, out, err = vastrey(s, "--seed", "3", "--record", name)
        assert status == 1 and err.startswith("vastrey: cannot write '%s': " % name), (name, err)
    status, out, err = vastrey(s, "--seed", "3", "--record", "turn.avi")
    assert status == 2 and "unknown file type '.avi' for --record" in err, (status, err)
    left = sorted(os.listdir(s.tmp))
    assert [n for n in left if not n.endswith(".log")] == ["blocked.json"], left


def the_sheets_pair_is_one_runs(s):
    """The sheet and its atlas are always one run's: under an immutable picture, a failed second
    rename, a SIGKILL between the two renames (held there by strace) and a second writer that
    commits in that moment; an atlas that is a link to the picture is refused at once."""
    work = os.path.join(s.tmp, "pair")
    os.makedirs(work)
    png, atlas = os.path.join(work, "a.png"), os.path.join(work, "a.json")
    quiet = {"MESA_SHADER_CACHE_DISABLE": "true"}  # the pair's renames are the only ones
    codes = {seed: vastrey(s, "--seed", seed, "--print-code")[1].strip()
             for seed in ("7", "9", "11")}

    def sheet(seed, *wrapper, preexec_fn=None):
        return vastrey(s, "--seed", seed, "--frames", "2", "--sheet", png, wrapper=wrapper,
                       env=quiet, preexec_fn=preexec_fn)

    def pair():
        """The codes the picture and the atlas carry, and what else is in the folder."""
        return (code_of(s, png), code_of(s, atlas),
                sorted(n for n in os.listdir(work) if n not in ("a.png", "a.json")))

    def strace(inject):
        return ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat,renameat2",
                "-e", "inject=renameat,renameat2:" + inject + ":when=2"]

    assert sheet("7")[0] == 0 and pair() == (codes["7"], codes["7"], [])
    # An immutable picture: refused before any work.
    if subprocess.run(["chattr", "+i", png], capture_output=True).returncode == 0:
        try:
            status, _, err = sheet("9")
            assert status == 1 and "Operation not permitted" in err, (status, err)
        finally:
            subprocess.run(["chattr", "-i", png], check=True)
        assert pair() == (codes["7"], codes["7"], [])
    # The second rename fails: the first file goes back.
    status, _, err = sheet("9", *strace("error=EIO"))
    assert status == 1 and "Input/output error" in err, (status, err)
    assert pair() == (codes["7"], codes["7"], [])

    # Killed between the renames: the atlas is new, the picture old, the old atlas kept aside;
    # the pair's next writer puts it back first, even one stopped before it writes anything.
    held = subprocess.Popen(strace("delay_enter=30000000") + [s.binary, "--seed", "9", "--frames",
                            "2", "--sheet", png], cwd=work, env=dict(s.env, **quiet),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    before = os.stat(atlas).st_ino
    deadline = time.time() + 120
    while os.stat(atlas).st_ino == before and time.time() < deadline:
        time.sleep(0.05)
    os.killpg(held.pid, 9)
    held.wait()
    assert code_of(s, atlas) == codes["9"] and code_of(s, png) == codes["7"]
    kept = [n for n in os.listdir(work) if ".pair-" in n]
    assert kept, os.listdir(work)
    # The killed writer is gone once init has reaped it (until then it is a zombie, still there).
    writer = int(re.search(r"\.tarngl-(\d+)\.", kept[0]).group(1))
    while time.time() < deadline:
        try:
            os.kill(writer, 0)
        except ProcessLookupError:
            break
        time.sleep(0.05)

    def stopped_at_once():
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
        os.kill(os.getpid(), signal.SIGTERM)
    status, _, err = sheet("11", preexec_fn=stopped_at_once)
    assert status == 1 and "not written: stopped by a close request" in err, (status, err)
    assert pair() == (codes["7"], codes["7"], []), (pair(), codes)

    # A second writer commits while the first is held between its renames: the lock makes it
    # wait for the first's pair, then its own pair is whole.
    first = subprocess.Popen(strace("delay_enter=3000000") + [s.binary, "--seed", "9", "--frames",
                             "2", "--sheet", png], cwd=work, env=dict(s.env, **quiet),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    before = os.stat(atlas).st_ino
    while os.stat(atlas).st_ino == before and first.poll() is None:
        time.sleep(0.05)
    assert sheet("11")[0] == 0
    assert first.wait(timeout=120) == 0, first.stderr.read()
    assert pair() == (codes["11"], codes["11"], [])

    # An atlas that is the picture itself: a bad command line, and nothing changes.
    os.unlink(atlas)
    os.symlink("a.png", atlas)
    status, _, err = sheet("9")
    assert status == 2 and err.startswith(
        "vastrey: '%s' and '%s' are one file: the sheet and its atlas need two\n" % (atlas, png)), err
    assert os.readlink(atlas) == "a.png" and code_of(s, png) == codes["11"]


def at_2x_and_save(s):
    """Picks 2 x in the dialog's size choice (Alt+Z) and saves."""
    s.xdo("key", "alt+z")
    time.sleep(0.2)
    s.xdo("key", "Down")
    time.sleep(0.2)
    press_save(s)


def save_from_the_menu(s, choose):
    """Opens the save dialog from the menu's "save gif" and lets choose(s) answer it."""
    open_save_dialog(s)
    # The dialog belongs to the window, so that a click on the window leaves it on top.
    dialog = s.find_window("^Save island$")
    prop = subprocess.run(["xprop", "-id", dialog, "WM_TRANSIENT_FOR"], env=s.env,
                          capture_output=True, text=True).stdout
    owner = re.search(r"window id # (0x[0-9a-f]+)", prop)
    assert owner and int(owner.group(1), 16) == int(s.window), "not transient: " + prop
    choose(s)
    s.wait_for(lambda: not s.window_shown("^Save island$"), 60, "the dialog to close")


def wait_saved(s, path):
    line = re.compile(r"  Saved %s, island code vy1[-\w]+$" % re.escape(path), re.M)
    s.wait_for(lambda: line.search(s.output()), 180, "the log line of %s saved" % path)


def check_mp4_at_2x(s, path):
    stream, container = probe(path)
    assert stream["codec_name"] == "h264" and stream["pix_fmt"] == "yuv420p", stream
    assert (stream["width"], stream["height"]) == (2 * W, 2 * H), stream
    assert int(stream["nb_read_frames"]) == FRAMES, stream["nb_read_frames"]
    code = code_of(s, path)
    assert re.fullmatch(r"vy1[a-z][-\w]+", code), code
    # The same island from the command line: the same pictures, as far as video keeps them.
    again = os.path.join(s.tmp, "again.gif")
    render(s, "--island", code, "--record", again)
    low, _, _ = video_psnr(path, again, 2)
    assert low >= MIN_PSNR, low
    os.remove(again)


def the_dialog_saves_an_mp4_at_2x(s):
    """From the menu, twice: "MP4 video" chosen in the file-type list turns the suggested
    island.gif into island.mp4 and the size into video's own 2 x; then a name typed with .mp4
    picks MP4 under the GIF filter, and the size choice (Alt+Z, then Down: 2 x) doubles the
    picture."""
    s.env["GSETTINGS_BACKEND"] = "memory"
    s.env["HOME"] = s.tmp  # no ~/Pictures: the suggestion is in the home directory
    # A named island: how much of the picture video keeps depends on the island (a random one
    # fell to 37.8 dB at its worst frame), and this test is about the dialog, not the island.
    island = ["--seed", "7"]
    s.start(wrapper=["stdbuf", "-oL"], args=island)

    def by_filter(s):
        window, w, h = dialog_geometry(s)
        # The file-type list, at the bottom right: the wheel steps through it without opening
        # it, from GIF over Animated WebP to MP4 video.
        s.xdo("mousemove", "--window", window, w - 80, h - 75)
        for _ in range(2):
            s.xdo("click", "5")
            time.sleep(0.2)
        press_save(s)

    def saved_mp4_at_2x(name):
        path = os.path.join(s.tmp, name)
        s.wait_log("  Save mp4 at 2x to " + path)
        wait_saved(s, path)
        check_mp4_at_2x(s, path)
        assert s.close_window() == 0, s.output()

    save_from_the_menu(s, by_filter)
    saved_mp4_at_2x("island.mp4")
    s.start(wrapper=["stdbuf", "-oL"], args=island)

    def by_name(s):
        s.xdo("key", "ctrl+a")
        s.xdo("type", "--delay", "20", os.path.join(s.tmp, "clip.mp4"))
        time.sleep(0.2)
        at_2x_and_save(s)

    save_from_the_menu(s, by_name)
    saved_mp4_at_2x("clip.mp4")


run([every_format_holds_the_gifs_pictures, the_sheet_and_its_atlas, the_same_bytes_on_any_cores,
     failures_leave_no_file, the_sheets_pair_is_one_runs, the_dialog_saves_an_mp4_at_2x])
