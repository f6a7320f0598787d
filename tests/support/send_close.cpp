// Asks a window to close as a window manager does: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW, sent to every top-level window whose
// name is the one given (xdotool cannot send this message).
//   send_close <window name>
// Exit status 0 when at least one window got the message.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static int send_to_named(Display* display, Window window, const char* name, Atom protocols, Atom delete_window) {
    int sent = 0;
    char* window_name = nullptr;
    if (XFetchName(display, window, &window_name) && window_name) {
        if (strcmp(window_name, name) == 0) {
            XEvent event;
            memset(&event, 0, sizeof event);
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long)delete_window;
            event.xclient.data.l[1] = CurrentTime;
            if (XSendEvent(display, window, False, NoEventMask, &event)) sent = 1;
        }
        XFree(window_name);
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; i++) sent |= send_to_named(display, children[i], name, protocols, delete_window);
        if (children) XFree(children);
    }
    return sent;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: send_close <window name>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "send_close: no display\n");
        return 2;
    }
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    int sent = send_to_named(display, DefaultRootWindow(display), argv[1], protocols, delete_window);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
