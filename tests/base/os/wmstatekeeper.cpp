// Keeps the windows' _NET_WM_STATE on $DISPLAY for scripts that drive a program on a virtual display without
// a window manager. Prints "ready" once it listens, then answers every window's state requests until
// SIGTERM or SIGINT (status 0) or until the display goes away.
#include "tests/base/os/wmstate.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#ifdef TN_HAVE_X11
namespace {

int s_stop[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 0;
    (void)!write(s_stop[1], &byte, 1);
}

// A window that went between its request and the answer is no fault of the keeper's.
int IgnoreError(Display *, XErrorEvent *) {
    return 0;
}

int DisplayGone(Display *) {
    _exit(0);
}

} // namespace

int main() {
    if (pipe(s_stop) != 0) return 1;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(DisplayGone);
    WmStateKeeper keeper;
    if (!keeper.Open()) {
        fprintf(stderr, "wmstatekeeper: no display\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        keeper.AnswerPending();
        pollfd p[2] = {{keeper.Fd(), POLLIN, 0}, {s_stop[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) return 0;
    }
}
#else
int main() {
    fprintf(stderr, "wmstatekeeper: built without libX11\n");
    return 77;
}
#endif
