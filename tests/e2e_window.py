"""The real program opens its window, logs in its line format and shuts down in order."""
import signal

from vastrey_e2e import LOG_LINE, run


def check_log(session, status):
    out = session.output()
    lines = out.splitlines()
    assert status == 0, "exit status %s\n%s" % (status, out)
    bad = [l for l in lines if not LOG_LINE.match(l)]
    assert not bad, "lines outside the log layout: %r" % bad[:5]
    gl_errors = [l for l in lines if " in gl" in l or "GL_INVALID" in l]
    assert not gl_errors, "GL errors logged: %r" % gl_errors
    assert "src/main.cpp" in lines[0] and lines[0].endswith("  Starting main."), lines[0]
    order = [i for i, l in enumerate(lines) for t in ("Shutting down input", "Shutting down sound")
             if l.endswith(t)]
    assert len(order) == 2 and order[0] < order[1], "shutdown lines missing:\n" + out
    return lines


def window_closed_by_window_manager(s):
    s.start(wrapper=("stdbuf", "-oL"))  # a program that never exits still shows how far it got
    assert s.window_name() == "Vastrey"
    assert s.geometry() == (880, 440), s.geometry()
    check_log(s, s.close_window())


def sigterm_closes_in_order(s):
    s.start()
    s.proc.send_signal(signal.SIGTERM)
    lines = check_log(s, s.wait_exit())
    assert any(l.endswith("  recieved signal 15") and "src/tarngl/sys" in l for l in lines), \
        "\n".join(lines)


run([window_closed_by_window_manager, sigterm_closes_in_order])
