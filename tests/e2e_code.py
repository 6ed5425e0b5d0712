"""Island codes in the real program: Ctrl+C and Ctrl+V through the X clipboard, the code inside
the files --record and --png write and --island reading them back, files dropped on the window,
and the refusal of a damaged code on the command line."""
import os
import re
import signal
import subprocess
import sys
import time

from vastrey_e2e import CODE, copied, ctrl, gif_blocks, run, set_clipboard

TRY = "Try 'vastrey --help'"


def cli(s, *args):
    """The program run to its end in the session's directory: (status, stdout, stderr)."""
    p = subprocess.run([s.binary] + list(args), cwd=s.tmp, env=s.env, capture_output=True,
                       text=True, timeout=300)
    return p.returncode, p.stdout, p.stderr


def print_code(s, *args):
    status, out, err = cli(s, *(args + ("--print-code",)))
    assert status == 0 and err == "" and CODE.fullmatch(out.strip()), (status, out, err)
    assert out.count("\n") == 1, "--print-code printed more than the code: %r" % out
    return out.strip()


def comes_to(s, code, what):
    """Waits until Ctrl+C gives code: a blend (25 updates) ends with its target exactly."""
    s.wait_for(lambda: copied(s) == code, 60, what)


def refused(s, count):
    """Waits until the log holds count refused pastes; a refusal changes nothing after it."""
    s.wait_for(lambda: s.output().count("Pasted text: ") >= count, 30, "%d refusals" % count)


def pillow_comment(path, key):
    """The text Pillow reads under info[key], from Debian's python3 (python3-pil) when the
    running interpreter has no Pillow of its own."""
    script = ("import sys\nfrom PIL import Image\nv = Image.open(sys.argv[1]).info[sys.argv[2]]\n"
              "print(v.decode() if isinstance(v, bytes) else v)")
    for python in (sys.executable, "/usr/bin/python3"):
        p = subprocess.run([python, "-c", script, path, key], capture_output=True, text=True)
        if "No module named 'PIL'" not in p.stderr:
            assert p.returncode == 0, p.stderr
            return p.stdout.strip()
    raise AssertionError("Pillow is missing: install python3-pil (scripts/deps.sh)")


def island_codes_logged(s):
    return re.findall(r"  Island code (vy1\S+)$", s.output(), re.M)


# ---- tests

def copy_and_paste(s):
    seed5, seed9 = print_code(s, "--seed", "5"), print_code(s, "--seed", "9")
    assert seed5 != seed9
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "5"])

    # The start island of --seed 5 is on the clipboard, as --print-code gives it.
    assert copied(s) == seed5

    # Another seed's code blends to that island: its code comes back from Ctrl+C.
    set_clipboard(s, seed9)
    before = s.screenshot()
    ctrl(s, "v")
    s.wait_log("  Island code " + seed9)
    comes_to(s, seed9, "seed 9's island after the paste")
    assert s.screenshot().differs(before), "the paste left the picture as it was"

    # Text that is no code changes nothing; neither does a damaged code.
    for count, text in enumerate(("hello", seed5[:-2]), 1):
        set_clipboard(s, text)
        ctrl(s, "v")
        refused(s, count)
        assert copied(s) == seed9, "a refused paste changed the island"
    assert island_codes_logged(s) == [seed9], s.output()
    assert s.output().count("Pasted text: ") == 2, s.output()

    # After "randomize" the island is no seed's start: the long form, which --island takes.
    s.focus(s.window)
    s.key("Escape")
    time.sleep(1)
    s.key("Down")  # "randomize"
    s.key("Return")
    # Mid-blend or after it, the island is no seed's start any more.
    s.wait_for(lambda: copied(s).startswith("vy1i"), 60, "the long form after \"randomize\"")
    long_code = copied(s)
    assert s.close_window() == 0, s.output()
    assert print_code(s, "--island", long_code) == long_code


def a_valid_paste_replaces_the_refusal_notice(s):
    """Text that is no code and then a code, pasted quickly: the refusal's notice goes with the
    update that takes the code instead of standing over the new island for its two seconds."""
    seed9 = print_code(s, "--seed", "9")
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "5"])
    s.move(860, 420)
    notice = (120, 296, 760, 336)  # window rows of the notice line, 68 picture rows up

    def notice_shown(p):
        return p.colours(notice).get((255, 255, 255), 0) > 50

    def sea(p):  # the colour filling most of the bottom row, whichever way the camera looks
        return max(p.colours((0, p.height - 1, p.width, p.height)).items(),
                   key=lambda kv: kv[1])[0]

    set_clipboard(s, "garbage")
    ctrl(s, "v")
    sea5 = sea(s.wait_picture(notice_shown, 30, "\"not an island code\""))
    set_clipboard(s, seed9)
    ctrl(s, "v")
    # The blend to seed 9's island starts with the update that takes the code and moves the
    # sea's colour within its 24 updates: a picture with another sea is drawn after that update.
    blending = s.wait_picture(lambda p: sea(p) != sea5, 30, "the blend to start")
    assert not notice_shown(blending), "\"not an island code\" stays over the new island"
    comes_to(s, seed9, "seed 9's island")


def files_carry_the_code(s):
    code7 = print_code(s, "--seed", "7")
    for args in (("--seed", "7", "--record", "a.gif"), ("--island", "a.gif", "--record", "b.gif"),
                 ("--island", code7, "--png", "c.png", "--scale", "2")):
        status, out, err = cli(s, *args)
        assert (status, err) == (0, ""), (args, status, err)
        assert re.search(r"  Saved %s, island code %s$" % (args[-1] if args[-1] != "2" else
                                                            "c.png", code7), out, re.M), out
    a, b = (open(os.path.join(s.tmp, n), "rb").read() for n in ("a.gif", "b.gif"))
    assert a == b, "--island a.gif recorded other bytes than --seed 7"
    _, _, blocks = gif_blocks(a)
    assert blocks[1] == ("extension", 0xFE, [code7.encode()]), blocks[1]

    # Standard tools read the code back.
    identify = subprocess.run(["identify", "-format", "%c\n", os.path.join(s.tmp, "a.gif[0]"),
                               os.path.join(s.tmp, "c.png")], capture_output=True, text=True,
                              check=True).stdout.split()
    assert identify == [code7, code7], identify
    assert pillow_comment(os.path.join(s.tmp, "a.gif"), "comment") == code7
    assert pillow_comment(os.path.join(s.tmp, "c.png"), "Comment") == code7

    # A text file with the code works as the files do.
    with open(os.path.join(s.tmp, "code.txt"), "w") as f:
        f.write(code7 + "\n")
    assert print_code(s, "--island", "code.txt") == code7
    assert print_code(s, "--island", "c.png") == code7


def drop(s, name):
    """Drops the session's file name on the window as a file manager would (tests/xdnd_drop)."""
    tool = os.path.join(os.path.dirname(s.binary), "xdnd_drop")
    subprocess.run([tool, s.window, os.path.join(s.tmp, name)], env=s.env, check=True,
                   timeout=60)


def dropped_files(s):
    code7, code8 = print_code(s, "--seed", "7"), print_code(s, "--seed", "8")
    assert cli(s, "--seed", "7", "--record", "a.gif")[0] == 0
    with open(os.path.join(s.tmp, "junk.txt"), "w") as f:
        f.write("shopping: eggs, flour\n")
    # Another program's PNG, with text chunks of its own but no island.
    subprocess.run(["convert", "-size", "8x8", "xc:navy", os.path.join(s.tmp, "plain.png")],
                   check=True)
    os.mkfifo(os.path.join(s.tmp, "pipe.gif"))  # no writer: opening it to read would block
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "8"])
    assert copied(s) == code8

    # Files without an island: refused with the reason in the log, and the island stays.
    for name, reason in (("junk.txt", 'not an island code (it does not start with "vy1")'),
                         ("plain.png", "a PNG without an island code"),
                         ("pipe.gif", "not a regular file (a FIFO)")):
        drop(s, name)
        s.wait_log("  %s: %s" % (os.path.join(s.tmp, name), reason))
        assert copied(s) == code8, "a dropped %s changed the island" % name

    # The GIF --seed 7 recorded brings back seed 7's island.
    before = s.screenshot()
    drop(s, "a.gif")
    s.wait_log("  Island code " + code7)
    comes_to(s, code7, "seed 7's island after the drop")
    assert s.screenshot().differs(before), "the drop left the picture as it was"
    assert island_codes_logged(s) == [code7], s.output()

    # A path of 1,100 characters is read whole: seed 9's GIF, beside a file named by the path's
    # first 1,023 characters that holds seed 8's code.
    deep = os.path.join(s.tmp, *["d" * 200] * 4, "e" * 100)
    os.makedirs(deep)
    long_path = os.path.join(deep, "g" * (1100 - len(deep) - 1))
    assert len(long_path) == 1100
    with open(long_path[:1023], "w") as f:
        f.write(code8 + "\n")
    assert cli(s, "--seed", "9", "--record", long_path, "--frames", "2")[0] == 0
    code9 = print_code(s, "--seed", "9")
    drop(s, long_path)
    s.wait_log("  Island code " + code9)
    assert "  Recieved drag-and-drop file: %s\n" % long_path in s.output(), s.output()
    comes_to(s, code9, "seed 9's island after the drop of a long path")


def a_mute_clipboard_owner_is_given_up(s):
    """A clipboard owner that never answers (a hung program): Ctrl+V gives up after about a
    second with the notice, the window goes on, and a signal during such a wait still ends the
    program in order at once."""
    code5 = print_code(s, "--seed", "5")
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "5"])
    tool = os.path.join(os.path.dirname(s.binary), "mute_clipboard")
    owner = subprocess.Popen([tool], env=s.env, stdout=subprocess.PIPE, text=True)
    try:
        assert owner.stdout.readline() == "owner\n", "mute_clipboard did not take the clipboard"
        ctrl(s, "v")
        refused(s, 1)
        assert "  The clipboard's owner did not answer within 1000 ms" in s.output(), s.output()
        # Not frozen: the next key is handled, and the island is the one it was.
        assert copied(s) == code5, "the window did not go on after the paste"
    finally:
        owner.kill()
        owner.wait()
    owner = subprocess.Popen([tool], env=s.env, stdout=subprocess.PIPE, text=True)
    try:
        assert owner.stdout.readline() == "owner\n", "mute_clipboard did not take the clipboard"
        # SIGTERM while the paste waits: the wait ends there, and the program in order.
        asked = s.output().count("  Asking the clipboard's owner for its text")
        s.focus(s.window)
        s.xdo("keydown", "ctrl")
        s.key("v")
        s.xdo("keyup", "ctrl")
        s.wait_for(lambda: s.output().count("  Asking the clipboard's owner for its text") > asked,
                   30, "the second paste")
        s.proc.send_signal(signal.SIGTERM)
        assert s.wait_exit(30) == 0, s.output()
        out = s.output()
        assert "  A signal ended the wait for the clipboard's owner" in out, out
        assert "  Shutting down sound" in out, out
    finally:
        owner.kill()
        owner.wait()


def large_and_padded_pastes(s):
    """A 10 MB clipboard (sent in pieces, INCR) is refused as larger than the paste reads, and
    the valid code pasted next is taken, every time; a code after more blanks than the paste
    keeps is taken too."""
    code7, code9 = print_code(s, "--seed", "7"), print_code(s, "--seed", "9")
    s.start(cwd=s.tmp, wrapper=["stdbuf", "-oL"], args=["--seed", "5"])
    large = "vy1s" + "A" * (10 << 20)
    for round, code in enumerate((code7, code9, code7, code9), 1):
        set_clipboard(s, large)
        ctrl(s, "v")
        s.wait_for(lambda: s.output().count("  The clipboard's text is larger than 1024 KiB: "
                                            "not read") >= round, 60, "refusal %d" % round)
        set_clipboard(s, code)
        ctrl(s, "v")
        s.wait_for(lambda: s.output().count("  Island code " + code) >= (round + 1) // 2, 60,
                   "the code after refusal %d" % round)
        comes_to(s, code, "the island of the code after refusal %d" % round)
    set_clipboard(s, " \n\t" * 2000 + code7 + "\n")
    ctrl(s, "v")
    comes_to(s, code7, "seed 7's island from a code after 6,000 blanks")
    assert s.output().count("  Pasted text: ") == 4, s.output()  # the large ones alone


def bad_codes_exit_2(s):
    code7 = print_code(s, "--seed", "7")
    with open(os.path.join(s.tmp, "plain.gif"), "wb") as f:
        f.write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00;")
    cases = [
        (code7[:-1], "invalid island '%s': island code of an impossible length" % code7[:-1]),
        (code7[:6] + ("A" if code7[6] != "A" else "B") + code7[7:], "bad check: mistyped"),
        ("vy2" + code7[3:], "unknown format version"),
        ("nothing-like-it", "neither an island code nor a file"),
        ("plain.gif", "no island in 'plain.gif': a GIF without an island code"),
    ]
    for arg, reason in cases:
        for extra in ((), ("--print-code",)):
            status, out, err = cli(s, "--island", arg, *extra)
            lines = err.split("\n")
            assert status == 2 and out == "", (arg, status, out, err)
            assert len(lines) == 3 and lines[2] == "" and lines[1] == TRY, (arg, err)
            assert lines[0].startswith("vastrey: ") and reason in lines[0], (arg, err)


if __name__ == "__main__":
    run([copy_and_paste, a_valid_paste_replaces_the_refusal_notice, files_carry_the_code,
         dropped_files, a_mute_clipboard_owner_is_given_up, large_and_padded_pastes,
         bad_codes_exit_2])
