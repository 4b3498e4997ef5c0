// The graphics page on a virtual display of the test's own (Xvfb): choosing a full-screen entry makes the
// game window EWMH full screen, and letting the countdown run out makes it a window again, as xprop reads
// the window's state. The display has no window manager: the test answers the window's state requests
// the way one does (it keeps _NET_WM_STATE), and the display's mode never changes.
#include "platform/window/pwinternal.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/xvfb.h"
#include "tests/game/ui/options/dlgoptgrtestutil.h"

#include <cstdio>
#include <poll.h>

#ifdef TN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace dlgoptgrtest {
namespace {

#ifdef TN_HAVE_X11
// The part of a window manager that keeps _NET_WM_STATE: it takes the clients' requests to the root
// window (add 1, remove 0) and writes the property.
class StateKeeper {
public:
    bool Open() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return false;
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
        m_state = XInternAtom(m_display, "_NET_WM_STATE", False);
        return true;
    }
    ~StateKeeper() {
        if (m_display) XCloseDisplay(m_display);
    }
    // Answers the window's requests until one has set its full-screen state as wanted, then those already
    // sent; false after 10 s without a request.
    bool AnswerUntil(Window window, bool fullScreen) {
        const Atom full = XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False);
        for (bool seen = false; !seen;) {
            if (!XPending(m_display)) {
                pollfd p{ConnectionNumber(m_display), POLLIN, 0};
                if (poll(&p, 1, 10000) <= 0) return false;
                continue;
            }
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type != ClientMessage || e.xclient.window != window || e.xclient.message_type != m_state)
                continue;
            const bool add = e.xclient.data.l[0] == 1;
            Apply(window, (Atom)e.xclient.data.l[1], add);
            seen = (Atom)e.xclient.data.l[1] == full && add == fullScreen;
        }
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == ClientMessage && e.xclient.window == window && e.xclient.message_type == m_state)
                Apply(window, (Atom)e.xclient.data.l[1], e.xclient.data.l[0] == 1);
        }
        return true;
    }

private:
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
    }
    Display *m_display = nullptr;
    Atom m_state = 0;
};

// What xprop reads of the window's _NET_WM_STATE.
std::string WindowState(unsigned long xid) {
    char command[96];
    snprintf(command, sizeof(command), "xprop -id 0x%lx _NET_WM_STATE", xid);
    FILE *pipe = popen(command, "r");
    if (!pipe) return "xprop did not start";
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
    return out;
}
#endif

class DlgOptGrX11Test : public DlgOptGrTest {
protected:
    void SetUp() override {
#ifndef TN_HAVE_X11
        GTEST_SKIP() << "built without libX11: windows are headless";
#else
        std::string why;
        if (!StartDisplayOrExplain(&m_display, {"Xvfb", "xprop"}, &why)) GTEST_SKIP() << why;
        PwTestReset();
        ASSERT_TRUE(PwTestResetBackend());
        m_started = true;
        DlgOptGrTest::SetUp();
#endif
    }
    void TearDown() override {
        if (!m_started) return;
        DlgOptGrTest::TearDown();
        PwTestResetBackend();
        PwTestReset();
    }
    VirtualDisplay m_display;
    bool m_started = false;
};

TEST_F(DlgOptGrX11Test, FullScreenEntryAndTheCountdownRunningOut) {
#ifdef TN_HAVE_X11
    const PwWindow window = (PwWindow)GrDeviceGetWindow(nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PwTestIsX11());
    ASSERT_TRUE(PwTestWaitShown(window, 10000));
    unsigned long xid = 0;
    {
        auto lock = PwLock();
        xid = PwFind(window)->xid;
    }
    ASSERT_NE(xid, 0u);
    StateKeeper keeper;
    ASSERT_TRUE(keeper.Open());
    EXPECT_EQ(WindowState(xid).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);

    const u32 page = MakePage();
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), EntryOf(page, u"1024 x 768"));
    ASSERT_NE(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    EXPECT_TRUE(PwIsWindowFullScreen(window));
    ASSERT_TRUE(keeper.AnswerUntil(xid, true));
    EXPECT_NE(WindowState(xid).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << WindowState(xid);

    Seconds(16);
    EXPECT_EQ(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    EXPECT_FALSE(PwIsWindowFullScreen(window));
    ASSERT_TRUE(keeper.AnswerUntil(xid, false));
    EXPECT_EQ(WindowState(xid).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << WindowState(xid);
#endif
}

} // namespace
} // namespace dlgoptgrtest
