// The clipboard shared with another X client on a virtual display of the test's own.
#include "base/os/osgamepad.h"
#include "base/rtl/str.h"
#include "platform/clipboard/pctest.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/xvfb.h"

#include <gtest/gtest.h>

#ifdef TN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <atomic>
#include <climits>
#include <thread>

namespace osclip_x11_test {

namespace {

#ifdef TN_HAVE_X11
// Reads one selection conversion answer for `window` from the other client.
bool ReadAnswer(Display *other, Window window, Atom property, std::string *text) {
    // Each round waits at most 50 ms, so a missing answer ends the loop after about 5 s instead of
    // hanging the test.
    for (int i = 0; i < 100; ++i) {
        PwMsg msg;
        PwPeekMessage(&msg, false); // lets this process answer the request
        while (XPending(other)) {
            XEvent e;
            XNextEvent(other, &e);
            // Other events on the connection, or answers meant for another window, are skipped.
            if (e.type != SelectionNotify || e.xselection.requestor != window) continue;
            // By X convention, None here means the owner refused the conversion.
            if (e.xselection.property == None) return false;
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            // The length is given in 32-bit units, so LONG_MAX / 4 asks for the whole property.
            // True deletes it once read, leaving the name free for the next transfer.
            XGetWindowProperty(other, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                               &format, &items, &after, &data);
            if (data) {
                text->assign((const char *)data, items);
                XFree(data);
            }
            return data != nullptr;
        }
        // The wait is short because the owner of the selection may be this same thread: it has to
        // get back to its message queue to answer.
        pollfd p{ConnectionNumber(other), POLLIN, 0};
        poll(&p, 1, 50);
    }
    return false;
}
#endif

TEST(OsClipboardX11, TextIsSharedWithOtherProgramsThroughTheSelection) {
#ifndef TN_HAVE_X11
    GTEST_SKIP() << "built without libX11: the clipboard stays inside the process";
#else
    VirtualDisplay display;
    std::string why;
    if (!StartDisplayOrExplain(&display, {"Xvfb"}, &why)) GTEST_SKIP() << why;
    PcTestReset();
    PwTestReset();
    // Comes after the display has started, so that the window code begins anew with that display
    // to connect to.
    ASSERT_TRUE(PwTestResetBackend());
    PwClass windowClass{"TnX11Clip", PwDefWindowProc, 0, 0};
    PwRegisterClass(&windowClass);
    PwWindow window = PwCreateWindow("TnX11Clip", "clip", PW_STYLE_VISIBLE, 0, 0, 50, 50, nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PwTestWaitShown(window, 10000));

    // A second connection from the same process; to the X server it is a separate client.
    Display *other = XOpenDisplay(display.Name().c_str());
    ASSERT_TRUE(other);
    // Never mapped: it only has to exist, to receive answers and to own the selection.
    Window otherWindow = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    Atom property = XInternAtom(other, "TN_TEST", False);

    // This process offers its text; the other client reads it.
    OsClipboardSetText(u"caf\u00e9 ok");
    // This only sends a request. ReadAnswer must then pump this process's messages, or the offered
    // text would never be handed over.
    XConvertSelection(other, clipboard, utf8, property, otherWindow, CurrentTime);
    XFlush(other);
    std::string received;
    EXPECT_TRUE(ReadAnswer(other, otherWindow, property, &received));
    EXPECT_EQ(received, "caf\xc3\xa9 ok");

    // The other client takes the clipboard; this process reads its text.
    XSetSelectionOwner(other, clipboard, otherWindow, CurrentTime);
    // Waits until the server has handled the change of owner; otherwise the read below could still
    // meet this process as the owner.
    XSync(other, False);
    std::atomic<bool> stop{false};
    // Reading the clipboard waits for the owner's answer, so the other client must answer from its
    // own thread. Until the join, the main thread makes no call on this connection, since two
    // threads may not use it at once without further setup.
    std::thread owner([&] {
        const char offer[] = "from the other \xe2\x82\xac";
        while (!stop) {
            pollfd p{ConnectionNumber(other), POLLIN, 0};
            // The timeout bounds how long the thread takes to notice the stop flag.
            poll(&p, 1, 20);
            while (XPending(other)) {
                XEvent e;
                XNextEvent(other, &e);
                if (e.type != SelectionRequest) continue;
                // The answer repeats the request's selection, target, time and property, by which
                // the requestor recognises it.
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = e.xselectionrequest.requestor;
                reply.selection = e.xselectionrequest.selection;
                reply.target = e.xselectionrequest.target;
                reply.time = e.xselectionrequest.time;
                reply.property = e.xselectionrequest.property;
                // The text must be in place before the event goes out, because the requestor reads
                // the property as soon as it is told.
                XChangeProperty(other, reply.requestor, reply.property, utf8, 8, PropModeReplace,
                                (const unsigned char *)offer, (int)strlen(offer));
                XSendEvent(other, reply.requestor, False, 0, (XEvent *)&reply);
                XFlush(other);
            }
        }
    });
    TArray<wchar> text;
    EXPECT_EQ(StrCmp(OsClipboardGetText(100, &text), u"from the other \u20ac"), 0);
    TArray<wchar> cut;
    // The size counts the terminator, so 5 gives the four letters of "from".
    EXPECT_EQ(StrCmp(OsClipboardGetText(5, &cut), u"from"), 0);
    // The thread must have ended before its connection is closed below.
    stop = true;
    owner.join();
    XDestroyWindow(other, otherWindow);
    XCloseDisplay(other);
    PwDestroyWindow(window);
    PwMsg msg;
    while (PwPeekMessage(&msg, true)) {
    }
    EXPECT_TRUE(PwTestResetBackend());
    PcTestReset();
    PwTestReset();
#endif
}

} // namespace

} // namespace osclip_x11_test
