"""Start-up failures of the real program: each ends it with exit status 1 and says why in its
last log line, without going on to the next step."""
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


def damaged_mesh_panics(s, name, panic):
    data_with_damaged(s, name)
    s.start(cwd=s.tmp, wait_window=False)
    status = s.wait_exit(60)
    out = s.output()
    assert status == 1, "exit status %s\n%s" % (status, out)
    lines = lines_of(out)
    assert lines[-1].startswith("PANIC ") and message(lines[-1]) == panic, \
        "last line: %r\n%s" % (lines[-1], out)
    assert [l for l in lines if name in l and not l.startswith("PANIC ")], \
        "no line names %s\n%s" % (name, out)
    return lines


def damaged_land_mesh_panics(s):
    lines = damaged_mesh_panics(s, "model/land.vmb", "Failed to load land.vmb")
    assert not [l for l in lines if "skysphere" in l], "went on to the sky sphere"


def land_mesh_without_vertices_panics_naming_it(s):
    """A model file that reads well but holds no vertices: no island can ever stand out of the
    water, and the search for one gives up instead of hanging."""
    data_with_damaged(s, "model/land.vmb", b"\x00\x00\x00\x00")
    s.start(cwd=s.tmp, wait_window=False)
    status = s.wait_exit(60)
    out = s.output()
    assert status == 1, "exit status %s\n%s" % (status, out)
    last = lines_of(out)[-1]
    assert last.startswith("PANIC ") and re.fullmatch(
        r"\S*data/model/land\.vmb is no usable land mesh: none of 100000 random islands stands "
        r"out of the water", message(last)), "last line: %r\n%s" % (last, out)


def damaged_sky_sphere_panics(s):
    damaged_mesh_panics(s, "model/skysphere.vmb", "Failed to load skysphere")


run([no_display_ends_with_status_1, unreachable_display_ends_with_status_1,
     run_script_without_display_stops_before_building,
     damaged_land_mesh_panics,
     land_mesh_without_vertices_panics_naming_it, damaged_sky_sphere_panics])
