"""Start-up failures of the real program: each ends it with exit status 1 and says why in its
last log line and in one line on standard error, without going on to the next step."""
import os
import re
import subprocess

from vastrey_e2e import LOG_LINE, ROOT, run

DATA_FILES = ("model/land.vmb", "model/skysphere.vmb", "image/font.png", "image/dither.png")


def lines_of(output):
    lines = output.splitlines()
    bad = [l for l in lines if not LOG_LINE.match(l)]
    assert not bad, "lines outside the log layout: %r" % bad[:5]
    return lines


def message(line):
    return line.split(":", 1)[1].split("  ", 1)[1]


def no_display_ends_with_status_1(s):
    """The window cannot open without a display: one line on standard error names the cause
    and the remedy, and nothing after the window is started (nor the window library)."""
    env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for extra in ({}, {"DISPLAY": ""}):  # an empty name is no display either
        done = subprocess.run([s.binary], cwd=ROOT, env=dict(env, **extra), capture_output=True,
                              text=True, timeout=60)
        out = done.stdout + done.stderr
        assert done.returncode == 1, "exit status %s\n%s" % (done.returncode, out)
        assert done.stderr == "vastrey: no display to open the window on (DISPLAY and " \
            "WAYLAND_DISPLAY are empty or unset); run it in a graphical session\n", done.stderr
        messages = [message(l) for l in lines_of(done.stdout)]
        assert "Initiating sys" in messages and messages[-1] == "Failed to initiate sys", out
        assert "glfwInit" not in messages and "Loading shaders" not in messages, out


def unreachable_display_ends_with_status_1(s):
    """A display named but not there: the window library's reason on standard error."""
    env = dict(s.env, DISPLAY=":9999")
    done = subprocess.run([s.binary], cwd=ROOT, env=env, capture_output=True, text=True,
                          timeout=60)
    out = done.stdout + done.stderr
    assert done.returncode == 1, "exit status %s\n%s" % (done.returncode, out)
    assert re.fullmatch(r"vastrey: cannot open a window: .*:9999.*; check that DISPLAY names "
                        r"a running display\n", done.stderr), done.stderr
    messages = [message(l) for l in lines_of(done.stdout)]
    assert messages[-1] == "Failed to initiate sys" and "Sys initiated" not in messages, out


def run_script_without_display_stops_before_building(s):
    """run.sh says that it needs a display before it installs or builds anything: here every
    build tool only leaves a mark."""
    tools = os.path.join(s.tmp, "bin")
    os.mkdir(tools)
    mark = os.path.join(s.tmp, "built")
    for tool in ("cmake", "ninja", "apt-get", "sudo"):
        path = os.path.join(tools, tool)
        with open(path, "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\nexit 1\n" % mark)
        os.chmod(path, 0o755)
    env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["PATH"] = tools + ":" + env["PATH"]
    done = subprocess.run([os.path.join(ROOT, "run.sh")], env=env, capture_output=True,
                          text=True, timeout=120)
    assert not os.path.exists(mark), "run.sh ran a build tool first:\n" + done.stdout
    assert done.returncode == 1, "exit status %s\n%s%s" % (done.returncode, done.stdout,
                                                           done.stderr)
    assert "needs a graphical display" in done.stderr, done.stderr


def data_with_damaged(s, name, content=b"\x10\x00\x00"):
    """A data directory in the session's folder where `name` holds only `content` (by default
    3 bytes, shorter than the byte count a model file starts with) and every other file is the
    real one."""
    data = os.path.join(s.tmp, "data")
    for f in DATA_FILES:
        os.makedirs(os.path.dirname(os.path.join(data, f)), exist_ok=True)
        if f == name:
            with open(os.path.join(data, f), "wb") as out:
                out.write(content)
        else:
            os.symlink(os.path.join(ROOT, "data", f), os.path.join(data, f))
    s.env["VASTREY_DATA"] = data  # looked at first where the program searches for its data
    return data


def panics_naming(s, name, panic, reason):
    """The program on damaged data: status 1, the PANIC line last in the log (standard
    output), and one line on standard error that names the file and what is wrong with it."""
    done = subprocess.run([s.binary], cwd=s.tmp, env=s.env, capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 1, "exit status %s\n%s%s" % (done.returncode, done.stdout,
                                                          done.stderr)
    lines = lines_of(done.stdout)
    assert lines[-1].startswith("PANIC ") and message(lines[-1]) == panic, \
        "last line: %r\n%s" % (lines[-1], done.stdout)
    path = os.path.join(s.env["VASTREY_DATA"], name)
    assert done.stderr == "vastrey: %s: %s\n" % (path, reason), done.stderr
    assert [l for l in lines if name in l and not l.startswith("PANIC ")], \
        "no line names %s\n%s" % (name, done.stdout)
    return lines


def damaged_land_mesh_panics(s):
    for content, reason in ((b"\x10\x00\x00", "3 bytes, too short for the 4-byte count"),
                            (b"\x00\x00\x00\x00", "0 vertices, fewer than the 3 it needs")):
        data_with_damaged(s, "model/land.vmb", content)
        lines = panics_naming(s, "model/land.vmb", "Failed to load land.vmb", reason)
        assert not [l for l in lines if "skysphere" in l], "went on to the sky sphere"
        subprocess.run(["rm", "-rf", os.path.join(s.tmp, "data")], check=True)


def land_mesh_that_never_stands_panics_naming_it(s):
    """A model file that reads well but whose one triangle can never stand out of the water:
    the search for an island gives up instead of hanging."""
    data_with_damaged(s, "model/land.vmb", b"\x6c\x00\x00\x00" + b"\x00" * 108)
    done = subprocess.run([s.binary], cwd=s.tmp, env=s.env, capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 1, "exit status %s\n%s" % (done.returncode, done.stdout)
    last = lines_of(done.stdout)[-1]
    pattern = (r"\S*data/model/land\.vmb is no usable land mesh: none of 100000 random islands "
               r"stands out of the water")
    assert last.startswith("PANIC ") and re.fullmatch(pattern, message(last)), \
        "last line: %r\n%s" % (last, done.stdout)
    assert re.fullmatch("vastrey: " + pattern + "\n", done.stderr), done.stderr


def damaged_sky_sphere_panics(s):
    data_with_damaged(s, "model/skysphere.vmb")
    panics_naming(s, "model/skysphere.vmb", "Failed to load skysphere",
                  "3 bytes, too short for the 4-byte count")


run([no_display_ends_with_status_1, unreachable_display_ends_with_status_1,
     run_script_without_display_stops_before_building,
     damaged_land_mesh_panics,
     land_mesh_that_never_stands_panics_naming_it, damaged_sky_sphere_panics])
