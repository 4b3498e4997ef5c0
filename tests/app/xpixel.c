// Reads pixels of the screen of $DISPLAY for the scripts that drive a program on a virtual display:
//   tn_xpixel [--watch] X Y [X Y ...]
// prints the colour of each (x, y) of the root window as RRGGBB, separated by spaces, on one line. With
// --watch it prints the line at once and again after each picture drawn since the last line (the X server's
// damage reports), until its standard input ends: a script waiting for a picture reads the screen once per
// picture the program shows, through one process for the whole wait, and closes the input when it has seen
// enough.
// Exit status: 0 with the line (--watch: at the end of its input); 1 on bad arguments, no display or a
// point off the screen; 2 when nothing was drawn for two minutes (a hung program fails the script instead
// of holding it).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <errno.h>
#include <poll.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { QUIET_LIMIT_MS = 120000, MAX_POINTS = 16 };

static bool ParseCoordinate(const char *text, int *value) {
    char *end = NULL;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    if (errno || end == text || *end || parsed < 0 || parsed > 65535) return false;
    *value = (int)parsed;
    return true;
}

// The channel of a visual's mask taken to 8 bits.
static unsigned Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return (unsigned)(((pixel & mask) >> shift) * 255 / max);
}

enum Awaited { DAMAGE, QUIET, INPUT_ENDED };

// Waits for the next damage report on the screen; QUIET after QUIET_LIMIT_MS without one, INPUT_ENDED as
// soon as standard input ends (whatever arrives on it is read and ignored).
static enum Awaited AwaitDamage(Display *display, int damageEvent) {
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) return DAMAGE;
        }
        struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
        const int ready = poll(fds, 2, QUIET_LIMIT_MS);
        if (ready == 0) return QUIET;
        if (ready < 0 && errno != EINTR) return QUIET;
        if (ready > 0 && fds[1].revents) {
            char buffer[256];
            const ssize_t got = read(0, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return INPUT_ENDED;
        }
    }
}

// Prints the colours of the points on one line; false when a point cannot be read.
static bool PrintPixels(Display *display, Window root, const Visual *visual, const int *points, int count) {
    for (int i = 0; i < count; i += 2) {
        XImage *image = XGetImage(display, root, points[i], points[i + 1], 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            fprintf(stderr, "tn_xpixel: cannot read (%d, %d)\n", points[i], points[i + 1]);
            return false;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        printf("%s%02X%02X%02X", i ? " " : "", Channel(pixel, visual->red_mask), Channel(pixel, visual->green_mask),
               Channel(pixel, visual->blue_mask));
    }
    printf("\n");
    return true;
}

int main(int argc, char **argv) {
    int first = 1;
    const bool watch = argc > 1 && strcmp(argv[1], "--watch") == 0;
    if (watch) ++first;
    if (argc - first < 2 || (argc - first) % 2 || argc - first > 2 * MAX_POINTS) {
        fprintf(stderr, "usage: tn_xpixel [--watch] X Y [X Y ...] (at most 16 points)\n");
        return 1;
    }
    int points[2 * MAX_POINTS];
    const int count = argc - first;
    for (int i = 0; i < count; ++i) {
        if (!ParseCoordinate(argv[first + i], &points[i])) {
            fprintf(stderr, "tn_xpixel: not a coordinate: %s\n", argv[first + i]);
            return 1;
        }
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "tn_xpixel: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    for (int i = 0; i < count; i += 2) {
        if (points[i] >= attributes.width || points[i + 1] >= attributes.height) {
            fprintf(stderr, "tn_xpixel: (%d, %d) is off the %dx%d screen\n", points[i], points[i + 1],
                    attributes.width, attributes.height);
            return 1;
        }
    }
    const Visual *visual = attributes.visual;
    if (!watch) {
        const bool read = PrintPixels(display, root, visual, points, count);
        XCloseDisplay(display);
        return read ? 0 : 1;
    }
    int damageEvent, damageError;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        fprintf(stderr, "tn_xpixel: the display reports no damage\n");
        return 1;
    }
    // The root's damage includes what is drawn into every window on it. A report comes when the damage
    // becomes non-empty; the watch empties it again before each read, so that whatever is drawn after the
    // read reports anew (the server frees the damage object with the connection).
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XSync(display, False);
    int status = PrintPixels(display, root, visual, points, count) ? 0 : 1;
    while (!status && fflush(stdout) == 0) {
        const enum Awaited awaited = AwaitDamage(display, damageEvent);
        if (awaited == INPUT_ENDED) break;
        if (awaited == QUIET) {
            fprintf(stderr, "tn_xpixel: nothing was drawn for %d seconds\n", QUIET_LIMIT_MS / 1000);
            status = 2;
            break;
        }
        XDamageSubtract(display, damage, None, None);
        if (!PrintPixels(display, root, visual, points, count)) status = 1;
    }
    XCloseDisplay(display);
    return status;
}
