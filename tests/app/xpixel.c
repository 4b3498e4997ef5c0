// Reads pixels of the screen of $DISPLAY for the scripts that drive a program on a virtual display:
//   tn_xpixel [--after-change] X Y [X Y ...]
// prints the colour of each (x, y) of the root window as RRGGBB, separated by spaces, on one line. With
// --after-change it first waits until something is drawn on the screen (the X server's damage report),
// so a script can read the screen once per picture the program shows instead of reading it over and over.
// Exit status: 0 with the line; 1 on bad arguments, no display or a point off the screen; 2 when nothing
// was drawn for two minutes (a hung program fails the script instead of holding it).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <errno.h>
#include <poll.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

// Waits for the next damage report on the screen; false after QUIET_LIMIT_MS without one.
static bool AwaitDamage(Display *display, int damageEvent) {
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) return true;
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        const int ready = poll(&fd, 1, QUIET_LIMIT_MS);
        if (ready == 0) return false;
        if (ready < 0 && errno != EINTR) return false;
    }
}

int main(int argc, char **argv) {
    int first = 1;
    const bool afterChange = argc > 1 && strcmp(argv[1], "--after-change") == 0;
    if (afterChange) ++first;
    if (argc - first < 2 || (argc - first) % 2 || argc - first > 2 * MAX_POINTS) {
        fprintf(stderr, "usage: tn_xpixel [--after-change] X Y [X Y ...] (at most 16 points)\n");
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
    if (afterChange) {
        int damageEvent, damageError;
        if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
            fprintf(stderr, "tn_xpixel: the display reports no damage\n");
            return 1;
        }
        // The root's damage includes what is drawn into every window on it; the first report is enough (the
        // server frees the damage object with the connection).
        XDamageCreate(display, root, XDamageReportNonEmpty);
        XSync(display, False);
        if (!AwaitDamage(display, damageEvent)) {
            fprintf(stderr, "tn_xpixel: nothing was drawn for %d seconds\n", QUIET_LIMIT_MS / 1000);
            return 2;
        }
    }
    const Visual *visual = attributes.visual;
    for (int i = 0; i < count; i += 2) {
        XImage *image = XGetImage(display, root, points[i], points[i + 1], 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            fprintf(stderr, "tn_xpixel: cannot read (%d, %d)\n", points[i], points[i + 1]);
            return 1;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        printf("%s%02X%02X%02X", i ? " " : "", Channel(pixel, visual->red_mask), Channel(pixel, visual->green_mask),
               Channel(pixel, visual->blue_mask));
    }
    printf("\n");
    XCloseDisplay(display);
    return 0;
}
