// The desktop's X input method on a virtual display of the test's own (Xvfb): a Korean input method
// server (uim-xim with its byeoru engine) composes what xdotool types, and the composition and the
// committed syllable reach the input layer as input-method records.
#include "base/core/heap.h"
#include "base/os/ime/ime.h"
#include "platform/ime/pimtest.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/ime/ximtest.h"

#include <gtest/gtest.h>

#ifdef TN_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

namespace ime_x11_test {

namespace {

struct Composition {
    std::vector<u32> head;
    std::u16string text;
};

TEST(ImeX11, AKoreanInputMethodComposesASyllableIntoTheInputLayer) {
#ifndef TN_HAVE_X11
    GTEST_SKIP() << "built without libX11: windows are headless";
#else
    KoreanXimSession session;
    std::string why;
    switch (session.Start(&why)) {
    case KoreanXimSession::SKIP: GTEST_SKIP() << why;
    case KoreanXimSession::FAIL: FAIL() << why;
    case KoreanXimSession::READY: break;
    }

    PwTestReset();
    ASSERT_TRUE(PwTestResetBackend());
    PimTestReset();
    PwClass windowClass{"TnImeX11Game", OsInputGameWindowProc, 0, 0};
    PwRegisterClass(&windowClass);
    PwWindow window = PwCreateWindow("TnImeX11Game", "tn-ime-x11-test", PW_STYLE_VISIBLE | PW_STYLE_POPUP, 20,
                                     20, 200, 100, nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PwTestIsX11());
    ASSERT_TRUE(PwTestWaitShown(window, 10000));

    ImeInit();
    ImeAttachWindow(window);
    ImeEnable(window);
    EXPECT_EQ(PwImeLanguage(), 0x0412u);

    // Pumps the window and the input layer until done says so; false when that does not happen.
    auto pumpUntil = [](auto done) {
        for (int i = 0; i < 200; ++i) {
            PwWaitMessage(100);
            int quit;
            while (OsInputPumpWindows(&quit)) {
            }
            OsInputMsg msg;
            bool finished = false;
            while (OsInputGetNext(&msg)) {
                finished |= done(msg);
                if (msg.data) MemFree(msg.data);
            }
            if (finished) return true;
        }
        return false;
    };
    auto compositionOf = [](const OsInputMsg &msg, Composition *c) {
        if (msg.type != OS_INPUT_IME_COMPOSITION || !msg.data) return false;
        ImeCompositionHeader h;
        memcpy(&h, msg.data, sizeof(h));
        c->head.assign((const u32 *)msg.data, (const u32 *)msg.data + 8);
        c->text.assign((const char16_t *)((const u8 *)msg.data + sizeof(h)), h.textBytes / 2);
        return true;
    };

    // Shift+Space turns the Korean mode on; g and k are the jamo of 하 on the two-set layout. The
    // syllable stays composed until the next key, so the composition the input layer reports is the last
    // one.
    // Attaching the input method tells the window its language first.
    EXPECT_TRUE(pumpUntil([](const OsInputMsg &msg) {
        return msg.type == OS_INPUT_IME_STATE && msg.flag == IME_LANG_KOR;
    })) << "no status record with the Korean language";
    EXPECT_EQ(ImeGetLanguage(), IME_LANG_KOR);

    Composition composed;
    const char *compose[] = {"xdotool", "key", "shift+space", "g", "k", nullptr};
    ASSERT_EQ(RunTool(compose), 0);
    EXPECT_TRUE(pumpUntil([&](const OsInputMsg &msg) {
        Composition c;
        if (!compositionOf(msg, &c) || c.text != std::u16string(u"하") + u'\0') return false;
        composed = c;
        return true;
    })) << "the composed syllable did not reach the input layer";
    // start 0, end 1, cursor 1, composing, single character, no clauses, 4 text bytes, no clause bytes
    EXPECT_EQ(composed.head, (std::vector<u32>{0, 1, 1, 1, 1, 0, 4, 0}));

    // Space commits it: the syllable is the edit text and nothing is composed any more.
    const char *commit[] = {"xdotool", "key", "space", nullptr};
    ASSERT_EQ(RunTool(commit), 0);
    Composition result;
    EXPECT_TRUE(pumpUntil([&](const OsInputMsg &msg) {
        Composition c;
        if (!compositionOf(msg, &c) || c.head[3] != 0) return false;
        result = c;
        return true;
    })) << "the committed syllable did not reach the input layer";
    EXPECT_EQ(result.text, std::u16string(u"하") + u'\0');
    EXPECT_EQ(result.head[0], 1u);
    EXPECT_EQ(result.head[1], 1u);

    ImeDisable(window);
    ImeShutdown(window);
    PwDestroyWindow(window);
    int quit;
    while (OsInputPumpWindows(&quit)) {
    }
    OsInputMsg msg;
    while (OsInputGetNext(&msg)) {
        if (msg.data) MemFree(msg.data);
    }
    EXPECT_TRUE(PwTestResetBackend());
    PwTestReset();
    PimTestReset();
#endif
}

} // namespace

} // namespace ime_x11_test
