// A clipboard owner that never answers: it takes the CLIPBOARD selection and then ignores every
// request for it, as a hung program does. Prints "owner" once it holds the selection and runs
// until it is killed or loses the selection to another owner.
//
// Use: mute_clipboard   (on the display DISPLAY names)
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "mute_clipboard: cannot open the display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) {
        fprintf(stderr, "mute_clipboard: the clipboard was not given to it\n");
        return 1;
    }
    printf("owner\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event); // a SelectionRequest is read and left unanswered
        if (event.type == SelectionClear) return 0;
    }
}
