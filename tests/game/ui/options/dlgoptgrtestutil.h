// What the graphics page's tests share: the software device with an adapter whose modes the tests name
// (from a profile file), in a window of 1024 x 768, the page hosted in a frame of the test's own, recording
// map and agent-view hooks, and helpers that act as the user on the page's lists.
#pragma once

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/eventtest.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grdev.h"
#include "engine/services/postproc/postproc.h"
#include "game/ui/options/dlgoptgr.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/uiseam.h"
#include "platform/window/pwindow.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace dlgoptgrtest {

// The map's and the agent views' settings as the hooks were told them, and the calls in order.
inline std::map<u32, u32> s_mapPrefs, s_avPrefs;
inline std::vector<std::string> s_calls;

class DlgOptGrTest : public UiTest {
protected:
    static constexpr u32 SCREEN_W = 1024, SCREEN_H = 768;
    // 640 x 480 and 16-bit modes are never listed; 1280 x 1024 comes at three rates and twice at 60.
    static constexpr const char *MODES = "640x480x32@60 800x600x32@60 1280x1024x32@75 1280x1024x32@60 "
                                         "1280x1024x32@85 1280x1024x32@60 1024x768x32@60 1024x768x16@70 "
                                         "1152x864x16@60";

    void SetUp() override {
        const std::string profile = m_dir.File("adapter.txt");
        std::ofstream(profile) << "base = nvidia\nmodes = " << MODES << "\n";
        setenv("TN_D3D9_PROFILE", profile.c_str(), 1);
        DxTestUnbindDirect3D();
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        // The device in a window of the screen's size (headless without a display).
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, SCREEN_W);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, SCREEN_H);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        FrameRectSetScreen((float)SCREEN_W, (float)SCREEN_H, 1);
        FrameInvalidatePosition(FrameGetRootId());
        FrameUpdatePositions();
        s_mapPrefs.clear();
        s_avPrefs.clear();
        s_calls.clear();
        m_hooks = UiSeamFakes();
        m_hooks.map.mapSetPref = [](u32 pref, u32 value) { s_mapPrefs[pref] = value; };
        m_hooks.map.mapGetPref = [](u32 pref) { return s_mapPrefs.count(pref) ? s_mapPrefs[pref] : 0u; };
        m_hooks.av.avSetPref = [](u32 pref, u32 value) { s_avPrefs[pref] = value; };
        m_hooks.av.avGetPref = [](u32 pref) { return s_avPrefs.count(pref) ? s_avPrefs[pref] : 0u; };
        m_hooks.map.mapApplyTerrainPrefs = [] { s_calls.push_back("MapApplyTerrainPrefs"); };
        m_hooks.Register();
    }
    void TearDown() override {
        UiSeamFakes::Reset();
        PostProcReset();
        UiTest::TearDown();
        // A test whose device failed for good told every context to quit.
        if (!EventTestContextCount()) EventTestReset();
        // The alert's window may leave its quit message on the thread's queue.
        PwMsg msg;
        while (PwPeekMessage(&msg, true)) {
        }
        DxTestUnbindDirect3D();
        unsetenv("TN_D3D9_PROFILE");
    }

    // The page in a host frame of the whole screen.
    u32 MakePage() {
        m_host = Make(0, frinput::Proc, {0, 0, (float)SCREEN_W, (float)SCREEN_H});
        const u32 page = FrameCreate(m_host, 0, 1, DlgOptGrProc, nullptr, nullptr);
        FrameSetPosition(page, {212, 40}, {600, 690});
        FrameUpdatePositions();
        return page;
    }
    static u32 Child(u32 frame, u32 code) { return FrameGetChild(frame, code); }
    // The user picks item index of the list: the selection changes and the list tells its parent.
    static void Pick(u32 list, u32 index) {
        CtlDropListSetSelection(list, (i32)index);
        FrameNotifyParent(list, 6, index, 0);
    }
    // The index of the list's item with the value; -1 when none.
    static i32 ItemOf(u32 list, u32 value) {
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemValue(list, i) == value) return (i32)i;
        return -1;
    }
    static std::vector<u32> Values(u32 list) {
        std::vector<u32> values;
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i) values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }
    // The decoded texts of the list's items.
    static std::vector<std::u16string> Texts(u32 list) {
        Decode();
        std::vector<std::u16string> texts;
        for (u32 i = 0; i < CtlDropListGetCount(list); ++i) {
            wchar text[80];
            CtlDropListGetItemText(list, i, 80, text);
            texts.push_back(text);
        }
        return texts;
    }
    static u32 Selected(u32 list) { return (u32)CtlDropListGetSelection(list); }
    // The resolution entry of a full-screen size.
    static u32 EntryOf(u32 page, const std::u16string &size) {
        const std::vector<std::u16string> texts = Texts(Child(page, DLG_OPT_GR_RESOLUTION));
        for (u32 i = 0; i < texts.size(); ++i)
            if (texts[i] == u"Full screen " + size) return i;
        ADD_FAILURE() << "no entry for the size";
        return 0;
    }
    // Frame time passes in steps of one second.
    static void Seconds(u32 count) {
        for (u32 i = 0; i < count; ++i) FrameTimerAdvanceAll(1.0f);
    }
    // The decoded body of a message box.
    static std::u16string Body(u32 box) {
        Decode();
        const u32 view = FrameGetChild(box, DLG_MSG_CHILD_VIEW);
        TArray<wchar> text;
        CtlTextMlGetDecodedText(CtlViewGetPage(view), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    // Presses a message box's button: the button reports, the box tells its parent and closes.
    static void Press(u32 box, u32 button) { FrameNotifyParent(FrameGetChild(box, button), 6, 0, 0); }

    // One frame drawn and read back at the screen's size.
    std::vector<u32> RenderPage() {
        Render();
        return ReadPixels(SCREEN_W, SCREEN_H);
    }
    static u32 Pixel(const std::vector<u32> &pixels, u32 x, u32 y) {
        return pixels[(SCREEN_H - 1 - y) * SCREEN_W + x] | 0xFF000000;
    }

    UiSeamFakes m_hooks;
    u32 m_host = 0;
    TestTempDir m_dir;
};

} // namespace dlgoptgrtest
