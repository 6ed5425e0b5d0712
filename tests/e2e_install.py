"""Installs the program the two ways a person would, with cmake --install to a prefix and from
the .deb that cpack makes, without touching the system: each tree is moved elsewhere and run
from yet another directory. It finds its data next to itself, records a GIF, shows its icon on
the window, and its desktop entry and manual page pass their checkers. The recording runs with
no display at all, as on a server."""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

from vastrey_e2e import ROOT, run

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
ICON_SIZES = (16, 32, 48, 64, 128, 256)
FRAMES = 128


def sh(*cmd, **kw):
    return subprocess.run([str(c) for c in cmd], capture_output=True, text=True, **kw)


def must(*cmd, **kw):
    r = sh(*cmd, **kw)
    assert r.returncode == 0, "%s exited %d\n%s%s" % (cmd, r.returncode, r.stdout, r.stderr)
    return r


def moved(tree, tmp, name):
    """Moves tree to a new place under tmp, as a person copying an installed program would."""
    dest = os.path.join(tmp, "moved", name)
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    shutil.move(tree, dest)
    return dest


def files_under(top):
    return sorted(os.path.relpath(os.path.join(d, f), top)
                  for d, _, names in os.walk(top) for f in names)


def hide_source_data():
    """A command prefix that runs a program with the source tree's data directory hidden under
    an empty tmpfs in a private mount namespace, so that a tree that is not next to the source
    must find its own data. None where the system allows no such namespace."""
    prefix = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    prefix += ["sh", "-c", 'mount -t tmpfs vastrey-hidden "$0" && exec "$@"',
               os.path.join(ROOT, "data")]
    probe = subprocess.run(prefix + ["test", "!", "-e", os.path.join(ROOT, "data", "model")],
                           capture_output=True)
    return prefix if probe.returncode == 0 else None


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def check_files(tree, man_page):
    """Exactly the program, its data, the desktop entry, the icons and the manual page: no
    tests, tools or benchmarks."""
    data = ["share/vastrey/data/" + f for f in files_under(os.path.join(ROOT, "data"))]
    expected = sorted(["bin/vastrey", "share/applications/vastrey.desktop", man_page] + data +
                      ["share/icons/hicolor/%dx%d/apps/vastrey.png" % (n, n) for n in ICON_SIZES])
    assert files_under(tree) == expected, "installed files:\n%s" % "\n".join(files_under(tree))
    assert os.access(os.path.join(tree, "bin/vastrey"), os.X_OK)
    for f in data:
        with open(os.path.join(tree, f), "rb") as a, \
                open(os.path.join(ROOT, "data", f[len("share/vastrey/data/"):]), "rb") as b:
            assert a.read() == b.read(), f + " differs from the source tree's copy"
    for n in ICON_SIZES:
        icon = os.path.join(tree, "share/icons/hicolor/%dx%d/apps/vastrey.png" % (n, n))
        assert png_size(icon) == (n, n), (icon, png_size(icon))


def check_desktop_entry(tree):
    entry = os.path.join(tree, "share/applications/vastrey.desktop")
    r = sh("desktop-file-validate", entry)
    assert r.returncode == 0 and not (r.stdout + r.stderr).strip(), r.stdout + r.stderr
    with open(entry) as f:
        keys = dict(l.strip().split("=", 1) for l in f if "=" in l)
    # What the desktop starts and shows is what was installed.
    assert keys["Exec"].split()[0] == "vastrey" and keys["Icon"] == "vastrey", keys
    assert keys["Name"] == "Vastrey", keys


def check_man_page(page, version):
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0")
    r = sh("man", "--warnings", "-l", page, env=env)
    assert r.returncode == 0, r.stderr
    assert not r.stderr.strip(), "man warns:\n" + r.stderr
    text = re.sub(r".\x08", "", r.stdout)  # overstrike bold and underline, if any
    for heading in ("NAME", "SYNOPSIS", "OPTIONS", "CONTROLS", "FILES", "ENVIRONMENT",
                    "EXIT STATUS", "EXAMPLES"):
        assert re.search(r"^%s$" % heading, text, re.M), "no %s section:\n%s" % (heading, text)
    for option in ("--help", "--version", "--seed", "--record", "--png", "--scale",
                   "VASTREY_DATA"):
        assert option in text, option + " is not documented"
    assert re.search(r"^vastrey %s +\S+ +VASTREY\(6\)$" % re.escape(version), text, re.M), \
        "the footer does not carry version %s:\n%s" % (version, text[-300:])


def check_gif(path):
    out = must("identify", "-format", "%W %H %T\n", path).stdout.split()
    frames = [out[i:i + 3] for i in range(0, len(out), 3)]
    assert len(frames) == FRAMES, "%d frames" % len(frames)
    assert all(f == ["440", "220", "4"] for f in frames), frames[:3]


def check_runs_from_anywhere(s, tree):
    """From a directory with no data of its own and with no display, the moved tree records a
    GIF into that directory, reading its data from inside the tree."""
    cwd = tempfile.mkdtemp(dir=s.tmp)
    exe = os.path.join(tree, "bin", "vastrey")
    env = {k: v for k, v in s.env.items()
           if k not in ("VASTREY_DATA", "DISPLAY", "WAYLAND_DISPLAY")}
    hidden = hide_source_data()
    if hidden is None:
        print("note: no private mount namespace here, so the source tree's data stays visible")
    r = sh(*((hidden or []) + [exe, "--seed", "3", "--record", "out.gif"]), cwd=cwd, env=env,
           timeout=300)
    assert r.returncode == 0, "exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr)
    assert os.listdir(cwd) == ["out.gif"], os.listdir(cwd)
    check_gif(os.path.join(cwd, "out.gif"))
    assert re.search(r"  No display: rendering through EGL$", r.stdout, re.M), r.stdout
    data = [l for l in r.stdout.splitlines() if "  Data directory " in l]
    assert len(data) == 1, r.stdout
    if hidden:
        used = os.path.realpath(data[0].split("  Data directory ", 1)[1])
        assert used == os.path.realpath(os.path.join(tree, "share/vastrey/data")), data[0]

    version = must(exe, "--version", env=env).stdout.strip()
    assert re.fullmatch(r"vastrey \d+\.\d+\.\d+", version), version
    return version.split()[1]


def check_window_icon(s, tree):
    """The window carries the program's icon, pixel for pixel."""
    s.binary = os.path.join(tree, "bin", "vastrey")
    s.start(cwd=tempfile.mkdtemp(dir=s.tmp), wrapper=hide_source_data() or ())
    out = must("xprop", "-id", s.window, "-notype", "-f", "_NET_WM_ICON", "32c",
               "_NET_WM_ICON", env=s.env).stdout
    values = [int(v) for v in out.split("=", 1)[1].split(",")]
    w, h, argb = values[0], values[1], values[2:]
    icon = os.path.join(tree, "share/vastrey/data/icon/vastrey_%d.png" % w)
    assert (w, h) in [(n, n) for n in ICON_SIZES] and os.path.exists(icon), (w, h)
    rgba = subprocess.run(["convert", icon, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout
    want = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
            for i in range(0, len(rgba), 4)]
    assert argb == want, "the window icon is not %s" % icon
    s.proc.send_signal(signal.SIGTERM)
    assert s.wait_exit() == 0, s.output()


def installed_to_a_prefix(s):
    prefix = os.path.join(s.tmp, "prefix")
    must("cmake", "--install", BUILD, "--prefix", prefix)
    tree = moved(prefix, s.tmp, "somewhere/else")
    check_files(tree, "share/man/man6/vastrey.6")
    check_desktop_entry(tree)
    version = check_runs_from_anywhere(s, tree)
    check_man_page(os.path.join(tree, "share/man/man6/vastrey.6"), version)
    check_window_icon(s, tree)


def extracted_from_the_deb(s):
    out = os.path.join(s.tmp, "package")
    must("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out)
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    assert len(debs) == 1, os.listdir(out)
    deb = os.path.join(out, debs[0])

    fields = dict(re.findall(r"^ ([A-Z][\w-]*): (.*)$", must("dpkg-deb", "-I", deb).stdout, re.M))
    assert fields["Package"] == "vastrey" and fields["Section"] == "games", fields
    assert fields.get("Maintainer") and fields.get("Description"), fields
    arch = must("dpkg", "--print-architecture").stdout.strip()
    assert fields["Architecture"] == arch, fields
    # Worked out by dpkg-shlibdeps from the binary: the libraries it links, with versions.
    depends = fields.get("Depends", "")
    for lib in ("libc6", "libglfw3", "libgif7", "libpng16-16", "libgtk-3-0", "libopenal1"):
        assert re.search(r"\b%s \(>= " % re.escape(lib), depends), "Depends: " + depends
    # The renders without a display; GLVND's libraries carry no version to depend on.
    assert re.search(r"(^|, )libegl1(,|$)", depends), "Depends: " + depends
    # Every path under /usr.
    listing = must("dpkg-deb", "-c", deb).stdout.splitlines()
    paths = [l.split()[-1] for l in listing]
    assert paths and all(p.startswith("./usr/") for p in paths), paths

    root = os.path.join(s.tmp, "root")
    must("dpkg-deb", "-x", deb, root)
    tree = os.path.join(moved(root, s.tmp, "unpacked"), "usr")
    check_files(tree, "share/man/man6/vastrey.6.gz")
    check_desktop_entry(tree)
    version = check_runs_from_anywhere(s, tree)
    assert fields["Version"] == version, (fields["Version"], version)
    check_man_page(os.path.join(tree, "share/man/man6/vastrey.6.gz"), version)
    check_window_icon(s, tree)


run([installed_to_a_prefix, extracted_from_the_deb])
