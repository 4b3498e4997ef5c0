// The game interface tests on a 1024 x 768 screen: the software device's back buffer and the frame core's
// root made that large after the usual set-up, with pictures, pixels and mouse input at that size.
#pragma once

#include "tests/game/ui/uitestutil.h"

// A frame-system message (below FRAME_MSG_EX) sent to a frame as the frame system itself sends it.
inline i32 SendSystem(u32 frameId, u32 msgId, void *data, void *out = nullptr) {
    return FrameMsgSend(FrameFromId(frameId), msgId, data, out);
}

class UiLargeScreenTest : public UiTest {
protected:
    static constexpr u32 SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;

    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, SCREEN_WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, SCREEN_HEIGHT);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        FrameCoreShutdown();
        FrameCoreStartup((float)SCREEN_WIDTH, (float)SCREEN_HEIGHT, 1);
    }

    void TearDown() override {
        if (m_page && FrameIsValid(m_page)) FrameDestroy(m_page);
        m_page = 0;
        UiTest::TearDown();
    }

    // An option page of the procedure at a rectangle of the screen {x0, y0, x1, y1}, positioned.
    u32 OpenPage(FrameProc proc, const FrameRect &rect, u32 styles = 0) {
        m_page = FrameCreate(0, styles, 1, proc, nullptr, nullptr);
        FrameSetPosition(m_page, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return m_page;
    }
    u32 Child(u32 code) const { return FrameGetChild(m_page, code); }
    bool Enabled(u32 code) const { return FrameIsEnabled(Child(code)); }
    // A button of the page reports a click (it must be enabled).
    void Push(u32 code) {
        ASSERT_TRUE(Enabled(code)) << code;
        FrameNotifyParent(Child(code), 6, 0, 0);
    }

    // One update drawn and read back.
    std::vector<u32> Picture() {
        Render();
        return ReadPixels(SCREEN_WIDTH, SCREEN_HEIGHT);
    }

public:
    // The pixel at UI position (x, y), y growing upward.
    static u32 At(const std::vector<u32> &pixels, u32 x, u32 y) {
        return pixels[(SCREEN_HEIGHT - 1 - y) * SCREEN_WIDTH + x] | 0xFF000000;
    }
    static bool NearColor(u32 a, u32 b) { return Near(a, b); }

protected:
    // With TN_UI_PICTURES set to a folder, the picture is written there as name.tga to look at.
    static void KeepLarge(const std::vector<u32> &pixels, const std::string &name) {
        Keep(pixels, name, SCREEN_WIDTH, SCREEN_HEIGHT);
    }

    static void LargeMouse(u32 id, u32 button, float x, float y, u32 buttons) {
        FrameMouseEvent evt{button, 0, x / (float)SCREEN_WIDTH, y / (float)SCREEN_HEIGHT, buttons, 0};
        Event(id, &evt, sizeof(evt));
    }
    static void LargeMove(float x, float y, u32 buttons = 0) {
        LargeMouse(EVENT_MOUSE_MOVE, 5, x, y, buttons);
    }
    static void LargeDown(float x, float y) { LargeMouse(EVENT_MOUSE_DOWN, 0, x, y, 1); }
    static void LargeUp(float x, float y) { LargeMouse(EVENT_MOUSE_UP, 0, x, y, 0); }
    static void LargeClick(float x, float y) {
        LargeMove(x, y);
        LargeDown(x, y);
        LargeUp(x, y);
    }
    u32 m_page = 0;

    // A frame tick on the frames registered for it.
    static void Tick() {
        FrameTickData tick{1.0f / 60, 1.0f / 60};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
};
