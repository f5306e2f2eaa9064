// A small X11 client for the window tests: finds a window by name, captures its pixels and asks
// it to close, the way a window manager would.
//   x_window_probe find NAME TIMEOUT_MS   prints the id of the first viewable window so named
//   x_window_probe absent NAME TIMEOUT_MS waits until no viewable window is so named
//   x_window_probe capture ID             writes u32 width, u32 height, then 0x00RRGGBB pixels
//   x_window_probe close ID               sends WM_DELETE_WINDOW
//   x_window_probe wait-color NAME X Y RRGGBB TIMEOUT_MS
//                                         waits until the window so named shows that colour
//                                         at (X, Y), polling without pause, and prints its id
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Windows of earlier runs may vanish while the tree is walked; such errors are not fatal here.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores this value; its default handler would end the process instead of returning.
    return 0;
}

// Searches depth first, a window before its children, and returns 0 when nothing matches. A window
// that has the name but is not viewable does not end the search: its children and siblings are
// still looked at.
Window FindWindow(Display* display, Window window, const char* name) {
    char* windowName = nullptr;
    if (XFetchName(display, window, &windowName) != 0 && windowName != nullptr) {
        const bool same = std::strcmp(windowName, name) == 0;
        XFree(windowName);
        XWindowAttributes attributes;
        if (same && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            return window;
        }
    }
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // Fails for a window that has just vanished, which then counts as having no match.
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned int index = 0; index < count && found == 0; ++index) {
            found = FindWindow(display, children[index], name);
        }
        // The list is Xlib's allocation and is freed whether or not a match was found; it is null
        // for a window without children.
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

// Looks every 20 ms and counts only the sleeps, so the real wait is somewhat longer than the
// timeout. A timeout of 100 gives six looks, at 0, 20 and so on to 100; a timeout of 0 still gives
// one.
int Find(Display* display, const char* name, long timeoutMs) {
    for (long waited = 0; waited <= timeoutMs; waited += 20) {
        const Window window = FindWindow(display, DefaultRootWindow(display), name);
        if (window != 0) {
            std::printf("%lu\n", window);
            return 0;
        }
        usleep(20000);
    }
    return 1;
}

// Polls as Find does with the test reversed; a window that is merely unmapped counts as absent
// too.
int Absent(Display* display, const char* name, long timeoutMs) {
    for (long waited = 0; waited <= timeoutMs; waited += 20) {
        if (FindWindow(display, DefaultRootWindow(display), name) == 0) {
            return 0;
        }
        usleep(20000);
    }
    return 1;
}

// Writes the low byte first whatever the host's byte order: 0x00112233 goes out as 33 22 11 00.
void WriteU32(uint32_t value) {
    unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    std::fwrite(bytes, 1, 4, stdout);
}

// Both calls that can fail come before the first write, so a failed capture leaves standard output
// empty and returns 1.
int Capture(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 1;
    }
    WriteU32(static_cast<uint32_t>(attributes.width));
    WriteU32(static_cast<uint32_t>(attributes.height));
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            // The mask clears whatever the server keeps above the low 24 bits, so the top byte is
            // 0 in each pixel.
            WriteU32(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return 0;
}

// Searches for the window anew on each pass, so it may appear, or be replaced by another of that
// name, during the wait. The time is checked after the look, so even a timeout of 0 gives one try.
int WaitColor(Display* display, const char* name, int x, int y, unsigned long color,
              long timeoutMs) {
    timespec start;
    // A monotonic clock keeps the timeout right when the system time is changed.
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const Window window = FindWindow(display, DefaultRootWindow(display), name);
        if (window != 0) {
            // Fetching a single pixel keeps each pass short. A point outside the window, or a
            // window that has just gone, gives null and leads to another try.
            XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image != nullptr) {
                const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
                XDestroyImage(image);
                if (pixel == color) {
                    std::printf("%lu\n", window);
                    return 0;
                }
            }
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative and still adds up: from 1.9 s to 3.1 s is 2000
        // - 800 = 1200 ms.
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >
            timeoutMs) {
            return 1;
        }
    }
}

// Sends a request that the window's own client has to act on, and returns 0 without waiting for
// the window to go; the absent command can do that waiting.
int Close(Display* display, Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the data an array of longs, hence the cast of the atom below.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return 0;
}

}  // namespace

// The exit status is 0 when the command succeeded, 1 when it failed or timed out, and 2 for wrong
// usage or no display.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: x_window_probe find NAME TIMEOUT_MS | capture ID | close ID\n", stderr);
        return 2;
    }
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("x_window_probe: cannot open the display\n", stderr);
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const std::string command = argv[1];
    // Stays 2 when no branch below matches, as for an unknown command or a wrong number of
    // arguments.
    int result = 2;
    if (command == "find" && argc == 4) {
        result = Find(display, argv[2], std::strtol(argv[3], nullptr, 10));
    } else if (command == "absent" && argc == 4) {
        result = Absent(display, argv[2], std::strtol(argv[3], nullptr, 10));
    } else if (command == "capture") {
        // Ids are read as decimal, the form in which Find and WaitColor print them.
        result = Capture(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)));
    } else if (command == "wait-color" && argc == 7) {
        result = WaitColor(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                           std::strtoul(argv[5], nullptr, 16), std::strtol(argv[6], nullptr, 10));
    } else if (command == "close") {
        result = Close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)));
    }
    XCloseDisplay(display);
    return result;
}
