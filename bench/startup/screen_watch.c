/* What the screen shows of a program's window, for startup_bench.py: the
 * moment a window first appears, and the moment a given colour first covers
 * most of it, read from the X server's screen (the root window), not from
 * anything the page or the program says.
 *
 * Usage: screen_watch RRGGBB FRACTION TIMEOUT_MS
 * Started before the program. Every few milliseconds it takes the largest
 * viewable window of the window manager's client list (_NET_CLIENT_LIST),
 * reads that rectangle off the root window and counts the pixels, on a grid
 * of every fourth pixel each way, within one step per channel of RRGGBB
 * (the toolkit's own window background, #f6f5f4, is three steps from the
 * start page's #f4f5f7). Prints
 * one line of JSON when the count first reaches FRACTION of the grid:
 *   {"window_ms": T1, "covered_ms": T2, "width": W, "height": H}
 * with the wall clock (ms since the epoch, as Python's time.time() * 1000)
 * when a window first appeared and when it was first covered, and exits 0.
 * Exits 1 with a line on stderr when the display cannot be read or nothing
 * was covered within TIMEOUT_MS.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static double wall_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static double monotonic_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static int ignore_errors(Display *display, XErrorEvent *event) {
    (void)display;
    (void)event;
    return 0;
}

struct Rect {
    int x, y, width, height;
};

/* The largest viewable client window, in root coordinates; 0 when none. */
static int largest_client(Display *display, Window root, Atom client_list, struct Rect *found) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = NULL;
    if (XGetWindowProperty(display, root, client_list, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) != Success ||
        data == NULL) {
        return 0;
    }
    int have = 0;
    long best = 0;
    Window *windows = (Window *)data;
    for (unsigned long i = 0; i < count; i++) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, windows[i], &attributes) || attributes.map_state != IsViewable) continue;
        int x = 0, y = 0;
        Window child;
        if (!XTranslateCoordinates(display, windows[i], root, 0, 0, &x, &y, &child)) continue;
        long area = (long)attributes.width * attributes.height;
        if (area > best) {
            best = area;
            found->x = x;
            found->y = y;
            found->width = attributes.width;
            found->height = attributes.height;
            have = 1;
        }
    }
    XFree(data);
    return have;
}

static int near(unsigned value, unsigned want) {
    return (value > want ? value - want : want - value) <= 1;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: screen_watch RRGGBB FRACTION TIMEOUT_MS\n");
        return 2;
    }
    const unsigned long colour = strtoul(argv[1], NULL, 16);
    const double fraction = atof(argv[2]);
    const double timeout_ms = atof(argv[3]);
    const unsigned want_r = (colour >> 16) & 0xff, want_g = (colour >> 8) & 0xff, want_b = colour & 0xff;

    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "screen_watch: cannot open the display\n");
        return 1;
    }
    /* A window may go between listing and reading it. */
    XSetErrorHandler(ignore_errors);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    Visual *visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    const int screen_width = DisplayWidth(display, screen), screen_height = DisplayHeight(display, screen);
    const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);

    /* One shared image the size of the screen, read into for every look. */
    XShmSegmentInfo segment;
    XImage *image = NULL;
    if (XShmQueryExtension(display)) {
        image = XShmCreateImage(display, visual, (unsigned)depth, ZPixmap, NULL, &segment, (unsigned)screen_width,
                                (unsigned)screen_height);
    }
    if (image == NULL) {
        fprintf(stderr, "screen_watch: the display has no shared memory images\n");
        return 1;
    }
    segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)image->height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        fprintf(stderr, "screen_watch: no shared memory\n");
        return 1;
    }
    segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
    segment.readOnly = False;
    if (segment.shmaddr == (void *)-1 || !XShmAttach(display, &segment)) {
        shmctl(segment.shmid, IPC_RMID, NULL);
        fprintf(stderr, "screen_watch: cannot attach shared memory\n");
        return 1;
    }
    XSync(display, False);
    /* Gone with the last detach, also when this process is killed. */
    shmctl(segment.shmid, IPC_RMID, NULL);

    const double deadline = monotonic_ms() + timeout_ms;
    double window_ms = 0;
    int status = 1;
    while (monotonic_ms() < deadline) {
        struct Rect rect;
        if (largest_client(display, root, client_list, &rect)) {
            if (window_ms == 0) window_ms = wall_ms();
            /* Clipped to the screen; the shared image is the screen's size. */
            if (rect.x < 0) rect.width += rect.x, rect.x = 0;
            if (rect.y < 0) rect.height += rect.y, rect.y = 0;
            if (rect.x + rect.width > screen_width) rect.width = screen_width - rect.x;
            if (rect.y + rect.height > screen_height) rect.height = screen_height - rect.y;
            if (rect.width > 8 && rect.height > 8 && XShmGetImage(display, root, image, 0, 0, AllPlanes)) {
                const double seen = wall_ms();
                long total = 0, matching = 0;
                for (int y = rect.y; y < rect.y + rect.height; y += 4) {
                    for (int x = rect.x; x < rect.x + rect.width; x += 4) {
                        const unsigned long pixel = XGetPixel(image, x, y);
                        total++;
                        if (near((pixel >> 16) & 0xff, want_r) && near((pixel >> 8) & 0xff, want_g) &&
                            near(pixel & 0xff, want_b)) {
                            matching++;
                        }
                    }
                }
                if (total > 0 && (double)matching >= fraction * (double)total) {
                    printf("{\"window_ms\": %.1f, \"covered_ms\": %.1f, \"width\": %d, \"height\": %d}\n", window_ms,
                           seen, rect.width, rect.height);
                    status = 0;
                    break;
                }
            }
        }
        const struct timespec pause = {0, 3 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    if (status != 0) fprintf(stderr, "screen_watch: the colour did not cover a window within %.0f ms\n", timeout_ms);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return status;
}
