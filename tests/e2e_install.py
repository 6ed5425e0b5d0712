"""Installs the program the two ways a person would, with cmake --install to a prefix and from
the .deb that cpack makes, without touching the system: each tree is moved elsewhere and run
from yet another directory and from /. It finds its data next to itself, records a GIF with no
display at all (as on a server), shows its icon on the window, holds no path of the build tree,
and its desktop entry, AppStream metadata and manual page pass their checkers; the .deb passes
lintian and carries Debian's copyright file and changelog."""
import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from vastrey_e2e import ROOT, run

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
ICON_SIZES = (16, 32, 48, 64, 128, 256)
FRAMES = 128
APP_ID = "org.vastrey.vastrey"
# Lintian's notes that stay, each for a reason: the log line "recieved signal %d" is the
# program's own text and is kept as written.
LINTIAN_INFO_KEPT = {"spelling-error-in-binary recieved received"}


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


def check_files(tree, program, others):
    """Exactly the program, its data, the desktop entry, the AppStream metadata, the icons and
    the others (manual page, licence): no tests, tools or benchmarks."""
    data = ["share/vastrey/data/" + f for f in files_under(os.path.join(ROOT, "data"))]
    expected = sorted([program, "share/applications/%s.desktop" % APP_ID,
                       "share/metainfo/%s.metainfo.xml" % APP_ID] + others + data +
                      ["share/icons/hicolor/%dx%d/apps/vastrey.png" % (n, n) for n in ICON_SIZES])
    assert files_under(tree) == expected, "installed files:\n%s" % "\n".join(files_under(tree))
    assert os.access(os.path.join(tree, program), os.X_OK)
    for f in data:
        with open(os.path.join(tree, f), "rb") as a, \
                open(os.path.join(ROOT, "data", f[len("share/vastrey/data/"):]), "rb") as b:
            assert a.read() == b.read(), f + " differs from the source tree's copy"
    for n in ICON_SIZES:
        icon = os.path.join(tree, "share/icons/hicolor/%dx%d/apps/vastrey.png" % (n, n))
        assert png_size(icon) == (n, n), (icon, png_size(icon))


def check_desktop_entry(tree, program):
    entry = os.path.join(tree, "share/applications/%s.desktop" % APP_ID)
    r = sh("desktop-file-validate", entry)
    assert r.returncode == 0 and not (r.stdout + r.stderr).strip(), r.stdout + r.stderr
    with open(entry) as f:
        keys = dict(l.strip().split("=", 1) for l in f if "=" in l)
    # What the desktop starts and shows is what was installed.
    assert keys["Exec"].split()[0] == program and keys["Icon"] == "vastrey", keys
    assert keys["Name"] == "Vastrey", keys


def check_metainfo(tree, version):
    """Software centres list the program from this file: it validates, names the desktop
    entry by the same id, and carries the licences, a screenshot and this release."""
    path = os.path.join(tree, "share/metainfo/%s.metainfo.xml" % APP_ID)
    r = sh("appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", path)
    assert r.returncode == 0 and "Validation was successful." in r.stdout, r.stdout + r.stderr
    assert not re.search(r"^[EWIP]: ", r.stdout, re.M), r.stdout  # not even a pedantic note
    c = ET.parse(path).getroot()
    assert c.get("type") == "desktop-application" and c.findtext("id") == APP_ID, c.attrib
    assert c.findtext("launchable") == APP_ID + ".desktop"
    assert (c.findtext("project_license"), c.findtext("metadata_license")) == ("Zlib", "CC0-1.0")
    assert c.findtext("summary") and c.find("description/p") is not None
    assert c.findall("screenshots/screenshot/image")
    assert c.find("content_rating").get("type") == "oars-1.1"
    assert [r.get("version") for r in c.findall("releases/release")][0] == version


def check_no_build_paths(exe):
    """A package built in one place must not look into that place on every user's machine."""
    text = must("strings", "-a", exe).stdout
    for path in (ROOT, BUILD):
        assert path not in text, "%s holds %s:\n%s" % (exe, path, "\n".join(
            l for l in text.splitlines() if path in l))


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


def check_runs_from_anywhere(s, tree, program):
    """From a directory with no data of its own and with no display, the moved tree records a
    GIF into that directory, reading its data from inside the tree."""
    cwd = tempfile.mkdtemp(dir=s.tmp)
    exe = os.path.join(tree, program)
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


def check_runs_from_root(s, tree, exe):
    """Started from /, where ./data would be /data, it still reads its own data."""
    out = os.path.join(tempfile.mkdtemp(dir=s.tmp), "still.png")
    env = {k: v for k, v in s.env.items() if k != "VASTREY_DATA"}
    r = sh(*((hide_source_data() or []) + [exe, "--seed", "3", "--png", out]), cwd="/", env=env,
           timeout=300)
    assert r.returncode == 0 and r.stderr == "", "exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr)
    assert png_size(out) == (440, 220), png_size(out)
    data = re.findall(r"  Data directory (.*)$", r.stdout, re.M)
    assert [os.path.realpath(d) for d in data] == [
        os.path.realpath(os.path.join(tree, "share/vastrey/data"))], r.stdout


def check_lintian(deb):
    """No error and no warning; the notes left are the known ones."""
    r = sh("lintian", "--display-info", "--fail-on", "error,warning", deb)
    tags = re.findall(r"^([EWIPXO]): vastrey(?: \w+)?: (.*?)(?: \[.*\])?$", r.stdout, re.M)
    assert r.returncode == 0 and not [t for t in tags if t[0] in "EW"], r.stdout + r.stderr
    infos = {t[1].strip() for t in tags if t[0] == "I"}
    assert infos <= LINTIAN_INFO_KEPT, "new lintian notes:\n" + r.stdout


def check_debian_docs(tree, version):
    """The machine-readable copyright file carries LICENSE's zlib text word for word and says
    what the linked libx264's GPL means for the binary; the changelog is
    Debian's, gzipped, and its first entry is this version."""
    doc = os.path.join(tree, "share/doc/vastrey")
    with open(os.path.join(doc, "copyright")) as f:
        copyright = f.read()
    assert copyright.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), copyright
    stanzas = [dict(re.findall(r"^([A-Za-z-]+): ?(.*(?:\n .*)*)", p, re.M))
               for p in copyright.split("\n\n")]
    files = [p for p in stanzas if "Files" in p]
    assert files and files[0]["Files"] == "*" and files[0]["License"] == "Zlib", stanzas
    text = [p["License"] for p in stanzas if p.get("License", "").startswith("Zlib\n")]
    assert len(text) == 1, stanzas
    with open(os.path.join(ROOT, "LICENSE")) as f:
        # The zlib licence, up to the rule before the note on the GPL of the linked libx264,
        # which the copyright file carries in its own words.
        license_lines = f.read().split("\n-----")[0].strip().split("\n")
    assert "libx264" in files[0].get("Comment", "") and "GPL" in files[0]["Comment"], files[0]
    assert files[0]["Copyright"] == license_lines[0].replace("Copyright (c) ", ""), files[0]
    body = [l[1:] if l != " ." else "" for l in text[0].split("\n")[1:]]
    assert body == license_lines[2:], "\n".join(body)

    with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
        changelog = f.read()
    assert re.match(r"vastrey \(%s\) \w+; urgency=\w+\n" % re.escape(version), changelog), \
        changelog
    assert re.search(r"^ -- .+ <[^@\s]+@[^@\s]+>  \w{3}, \d{1,2} \w{3} \d{4} ", changelog, re.M), \
        changelog


def check_window_icon(s, tree, program):
    """The window carries the program's icon, pixel for pixel."""
    s.binary = os.path.join(tree, program)
    s.env.pop("VASTREY_DATA", None)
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
    check_files(tree, "bin/vastrey", ["share/man/man6/vastrey.6", "share/doc/vastrey/LICENSE"])
    with open(os.path.join(tree, "share/doc/vastrey/LICENSE")) as a, \
            open(os.path.join(ROOT, "LICENSE")) as b:
        assert a.read() == b.read()
    check_desktop_entry(tree, "vastrey")
    check_no_build_paths(os.path.join(tree, "bin/vastrey"))
    version = check_runs_from_anywhere(s, tree, "bin/vastrey")
    check_runs_from_root(s, tree, os.path.join(tree, "bin/vastrey"))
    check_metainfo(tree, version)
    check_man_page(os.path.join(tree, "share/man/man6/vastrey.6"), version)
    check_window_icon(s, tree, "bin/vastrey")


def extracted_from_the_deb(s):
    out = os.path.join(s.tmp, "package")
    must("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out)
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    assert len(debs) == 1, os.listdir(out)
    deb = os.path.join(out, debs[0])

    fields = dict(re.findall(r"^ ([A-Z][\w-]*): (.*)$", must("dpkg-deb", "-I", deb).stdout, re.M))
    assert fields["Package"] == "vastrey" and fields["Section"] == "games", fields
    assert fields.get("Description"), fields
    assert re.fullmatch(r"[^<>@]+ <[\w.-]+@[\w-]+(\.[\w-]+)+>", fields.get("Maintainer", "")), fields
    assert not re.search(r"example\.(org|com|net)|localhost|\.invalid", fields["Maintainer"]), fields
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
    # A game, in /usr/games, started from there by the menu.
    check_files(tree, "games/vastrey", ["share/man/man6/vastrey.6.gz",
                                        "share/doc/vastrey/copyright",
                                        "share/doc/vastrey/changelog.gz"])
    check_desktop_entry(tree, "/usr/games/vastrey")
    check_no_build_paths(os.path.join(tree, "games/vastrey"))
    version = check_runs_from_anywhere(s, tree, "games/vastrey")
    assert fields["Version"] == version, (fields["Version"], version)
    check_runs_from_root(s, tree, os.path.join(tree, "games/vastrey"))
    check_debian_docs(tree, version)
    check_metainfo(tree, version)
    check_lintian(deb)
    check_man_page(os.path.join(tree, "share/man/man6/vastrey.6.gz"), version)
    check_window_icon(s, tree, "games/vastrey")


run([installed_to_a_prefix, extracted_from_the_deb])
