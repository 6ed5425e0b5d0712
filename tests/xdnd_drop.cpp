// Drops one file on a window the way a file manager does, through the XDND protocol: enter,
// position, drop, then the target asks for the selection XdndSelection as text/uri-list and
// gets "file:///path\r\n". Exits 0 once the target says it has finished with the drop.
//
// Use: xdnd_drop WINDOW PATH   (WINDOW as xdotool gives it, PATH absolute)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

Display *display;
Atom xdnd_aware, xdnd_enter, xdnd_position, xdnd_status, xdnd_drop, xdnd_finished, xdnd_selection,
    xdnd_action_copy, uri_list;

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "xdnd_drop: %s\n", what);
    exit(1);
}

// The path as a file URI, with every byte outside the unreserved ones escaped.
std::string file_uri(const char *path) {
    std::string uri = "file://";
    for (const unsigned char *p = (const unsigned char *)path; *p; p++) {
        if (isalnum(*p) || strchr("/-._~", *p)) {
            uri += (char)*p;
        } else {
            char escaped[4];
            snprintf(escaped, sizeof(escaped), "%%%02X", *p);
            uri += escaped;
        }
    }
    return uri + "\r\n";
}

void send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    long data[5] = {l0, l1, l2, l3, l4};
    for (int i = 0; i < 5; i++)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event, or a failure after the deadline.
void next_event(XEvent *event, time_t deadline, const char *waiting_for) {
    while (!XPending(display)) {
        if (time(nullptr) > deadline) fail(waiting_for);
        pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);
    }
    XNextEvent(display, event);
}

// Hands the URI list to whoever asks for the selection.
void answer(const XSelectionRequestEvent &request, const std::string &uri) {
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == uri_list) {
        Atom property = request.property != None ? request.property : request.target;
        XChangeProperty(display, request.requestor, property, uri_list, 8, PropModeReplace,
                        (const unsigned char *)uri.data(), (int)uri.size());
        reply.xselection.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) fail("use: xdnd_drop WINDOW PATH");
    Window target = strtoul(argv[1], nullptr, 0);
    std::string uri = file_uri(argv[2]);
    display = XOpenDisplay(nullptr);
    if (!display) fail("no display");
    xdnd_aware = XInternAtom(display, "XdndAware", False);
    xdnd_enter = XInternAtom(display, "XdndEnter", False);
    xdnd_position = XInternAtom(display, "XdndPosition", False);
    xdnd_status = XInternAtom(display, "XdndStatus", False);
    xdnd_drop = XInternAtom(display, "XdndDrop", False);
    xdnd_finished = XInternAtom(display, "XdndFinished", False);
    xdnd_selection = XInternAtom(display, "XdndSelection", False);
    xdnd_action_copy = XInternAtom(display, "XdndActionCopy", False);
    uri_list = XInternAtom(display, "text/uri-list", False);

    // The target's protocol version: the lower of its own and ours (5).
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *value = nullptr;
    if (XGetWindowProperty(display, target, xdnd_aware, 0, 1, False, XA_ATOM, &type, &format,
                           &count, &after, &value) != Success ||
        count != 1)
        fail("the window takes no drops (no XdndAware)");
    long version = *(Atom *)value < 5 ? (long)*(Atom *)value : 5;
    XFree(value);

    Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, xdnd_selection, source, CurrentTime);
    if (XGetSelectionOwner(display, xdnd_selection) != source) fail("no hold on XdndSelection");

    // The middle of the window, on the screen.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);

    time_t deadline = time(nullptr) + 20;
    send(target, xdnd_enter, (long)source, version << 24, (long)uri_list, None, None);
    send(target, xdnd_position, (long)source, 0, ((long)x << 16) | y, CurrentTime,
         (long)xdnd_action_copy);
    bool dropped = false;
    for (;;) {
        XEvent event;
        next_event(&event, deadline, dropped ? "no XdndFinished" : "no XdndStatus");
        if (event.type == SelectionRequest) {
            answer(event.xselectionrequest, uri);
        } else if (event.type == ClientMessage && event.xclient.message_type == xdnd_status &&
                   !dropped) {
            if (!(event.xclient.data.l[1] & 1)) fail("the window refuses the drop");
            send(target, xdnd_drop, (long)source, 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == ClientMessage && event.xclient.message_type == xdnd_finished) {
            break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
