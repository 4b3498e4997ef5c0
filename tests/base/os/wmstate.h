// The part of a window manager that keeps _NET_WM_STATE, for tests on a virtual display without one: it
// takes the clients' state requests to the root window (remove 0, add 1) and writes the window's property,
// so that xprop reads what a window manager would have set.
#pragma once

#ifdef TN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <vector>

class WmStateKeeper {
public:
    WmStateKeeper() = default;
    WmStateKeeper(const WmStateKeeper &) = delete;
    WmStateKeeper &operator=(const WmStateKeeper &) = delete;
    ~WmStateKeeper() {
        if (m_display) XCloseDisplay(m_display);
    }

    // Connects to $DISPLAY and listens to the root window; requests sent before this are not seen.
    bool Open() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return false;
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
        m_state = XInternAtom(m_display, "_NET_WM_STATE", False);
        m_fullScreen = XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False);
        return true;
    }

    int Fd() const { return ConnectionNumber(m_display); }

    // Answers the window's requests until one has set its full-screen state as wanted, then those already
    // sent; false after the given time without a request.
    bool AnswerUntil(Window window, bool fullScreen, int timeoutMs = 10000) {
        for (bool seen = false; !seen;) {
            if (!XPending(m_display)) {
                pollfd p{Fd(), POLLIN, 0};
                if (poll(&p, 1, timeoutMs) <= 0) return false;
                continue;
            }
            XEvent e;
            XNextEvent(m_display, &e);
            if (!IsRequest(e, window)) continue;
            const bool add = Answer(e);
            seen = (Atom)e.xclient.data.l[1] == m_fullScreen && add == fullScreen;
        }
        XSync(m_display, False);
        AnswerPending(window);
        return true;
    }

    // Answers every request that has arrived, of the given window or (None) of any window.
    void AnswerPending(Window window = None) {
        while (XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (IsRequest(e, window)) Answer(e);
        }
    }

private:
    bool IsRequest(const XEvent &e, Window window) const {
        return e.type == ClientMessage && e.xclient.message_type == m_state &&
               (window == None || e.xclient.window == window);
    }
    // Applies one request; true when it added the state.
    bool Answer(const XEvent &e) {
        const bool add = e.xclient.data.l[0] == 1;
        Apply(e.xclient.window, (Atom)e.xclient.data.l[1], add);
        return add;
    }
    void Apply(Window window, Atom atom, bool add) {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        std::vector<Atom> atoms;
        if (XGetWindowProperty(m_display, window, m_state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            for (unsigned long i = 0; i < count; ++i)
                if (((Atom *)data)[i] != atom) atoms.push_back(((Atom *)data)[i]);
            XFree(data);
        }
        if (add) atoms.push_back(atom);
        XChangeProperty(m_display, window, m_state, XA_ATOM, 32, PropModeReplace, (unsigned char *)atoms.data(),
                        (int)atoms.size());
        XFlush(m_display);
    }

    Display *m_display = nullptr;
    Atom m_state = 0, m_fullScreen = 0;
};
#endif
