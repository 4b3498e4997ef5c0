// The character doll over the composite tests' content (one race, its skeleton, body and head parts) on the
// software device, drawn by the frame system: its own composite, the camera presets and the mouse framing,
// the messages that change nothing, a borrowed composite, and the picture against a golden.
#include "game/ui/game/gmdoll.h"

#include "engine/frame/frint.h"
#include "engine/gr/grlight.h"
#include "game/composite/cpscache.h"
#include "game/seam/cpsseam.h"
#include "tests/game/agentview/avgolden.h"
#include "tests/game/composite/cpstest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gmdoll_test {

using namespace cpstest;

constexpr u32 SIZE = 64;

class GmDollTest : public CpsTest {
protected:
    void SetUp() override {
        CpsTest::SetUp();
        GrLightRegister();
        FrameCacheRegister();
        FrameContentRegister();
        FrameTimerRegister();
        FrameTextRegister();
        FrameCursorRegister();
        FrameCacheSetDevice(m_device);
        FrameCoreStartup((float)SIZE, (float)SIZE, 1);
        PutContent();
    }
    void TearDown() override {
        FrameCoreShutdown();
        FrameInputReset();
        FrameTextReset();
        FrameModelFlushArt();
        FrameCacheSetDevice(nullptr);
        g_frameCacheSeam.Register(nullptr);
        g_frameContentSeam.Register(nullptr);
        g_frameTimerSeam.Register(nullptr);
        g_frameTextStyleSeam.Register(nullptr);
        g_frameCursorPartSeam.Register(nullptr);
        g_grLightSeam.Register(nullptr);
        CpsTest::TearDown();
    }
    // A doll filling the screen.
    u32 Doll(u32 styles = 0) {
        const u32 id = FrameCreate(0, styles, 0, GmDollProc, nullptr, nullptr);
        FrameSetPosition(id, {0, 0}, {(float)SIZE, (float)SIZE});
        FrameUpdatePositions();
        return id;
    }
    static void Send(u32 doll, u32 msg, const void *data) {
        FrameSendMessage(doll, msg, (void *)data, nullptr);
    }
    // Mouse messages come from the frame system's input, not from other frames.
    static void Mouse(u32 doll, u32 msg, const FrameMouseMsg &mouse) {
        FrameMsgSend(FrameFromId(doll), msg, (void *)&mouse, nullptr);
    }
    // Parts that show the composite's main texture, so that the items' colours are seen.
    void ShipBlitParts() {
        for (const auto &[fileId, preset] :
             {std::pair<u32, const char *>{BODY, "parts/body"}, {HEAD, "parts/head"}}) {
            MdlGenModel part = MdlTestPreset(preset);
            part.geometry.materials[0].textures[0].texArray = (i8)COMPOSITE_BLIT_MAIN;
            ASSERT_TRUE(Ship(fileId, MdlTestBuild(part)));
        }
    }
    static void Dress(u32 doll) {
        for (u32 id = ID_ITEM14; id <= ID_ITEM19; ++id) {
            const GmDollMsgCompositeItem item{id, 0, 0};
            Send(doll, DOLL_MSG_COMPOSITE_ITEM, &item);
        }
    }
    static void Appear(u32 doll, u32 appearance) { Send(doll, DOLL_MSG_APPEARANCE, &appearance); }
    static GmDollState State(u32 doll) {
        GmDollState s{};
        EXPECT_TRUE(GmDollGetState(doll, &s));
        return s;
    }
    // One pass of the frame system after the composites' pending work.
    std::vector<u32> Render(f32 elapsed = 1.0f / 60) {
        Settle();
        FrameRectUpdatePass();
        GrDeviceValidate(m_device);
        FrameContentUpdate(elapsed);
        GrDeviceClear(m_device, 3, 0xFF306090);
        FrameCacheRender(elapsed);
        std::vector<u32> pixels(SIZE * SIZE);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{SIZE, SIZE}, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    // Pixels that are neither the doll's black clear nor the screen's colour.
    static u32 Figure(const std::vector<u32> &pixels) {
        u32 n = 0;
        for (u32 p : pixels)
            if ((p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != 0x306090) ++n;
        return n;
    }
};

// The dressed figure over the scrolling background, framed by the fit preset: the body shows the items'
// colours where their regions of the main texture meet its texture coordinates.
TEST_F(GmDollTest, TheDollDrawsItsFigureOverTheBackground) {
    ShipBlitParts();
    PutTexture(DOLL_FILE_BACKGROUND0, 0xFFFFFFFF, 64);
    PutTexture(DOLL_FILE_BACKGROUND1, 0xFF00FF00, 64);
    const u32 doll = Doll(DOLL_STYLE_BACKGROUND | DOLL_STYLE_CLEAR);
    EXPECT_FALSE(State(doll).hasComposite); // nothing before an appearance
    Appear(doll, Appearance(0));
    GmDollState s = State(doll);
    EXPECT_TRUE(s.hasComposite);
    EXPECT_FALSE(s.borrowed);
    EXPECT_EQ(s.activePreset, DOLL_PRESETS);
    EXPECT_FLOAT_EQ(s.yaw, 1.5707964f);
    EXPECT_NEAR(s.fieldOfView, 0.90757126f, 1e-6);
    Dress(doll);
    const GmDollMsgBackground grey{{128, 128, 128, 255}, 1};
    Send(doll, DOLL_MSG_BACKGROUND, &grey);
    // The test parts face -y: turn the camera from its +y side to the front.
    FrameMouseMsg turn{};
    turn.x = 3.14159265f / 0.002f;
    Mouse(doll, FRAME_MSG_MOUSE_DELTA, turn);
    Render();
    const std::vector<u32> pixels = Render();
    EXPECT_TRUE(State(doll).geometryReady);
    avtest::Golden(pixels, SIZE, SIZE, "doll_front");

    // Hiding every component leaves only the background: its first layer tinted grey, doubled by the
    // second (green) in the cleared view's own pass.
    Send(doll, DOLL_MSG_HIDE, (void *)(uintptr_t)(u32)-1);
    EXPECT_EQ(State(doll).hiddenMask, (u32)-1);
    const std::vector<u32> hidden = Render();
    EXPECT_NE(hidden, pixels);
    EXPECT_EQ(hidden[32 * SIZE + 32] & 0xFFFFFF, 0x00FF00u);
    FrameDestroy(doll);
    EXPECT_EQ(CompositeCount(), 0u);
}

// The presets: a preset asked for before the model has geometry waits for it; the same preset as the zoom
// preset frames fully zoomed in; a fit preset takes its field of view from the model's height.
TEST_F(GmDollTest, CameraPresetsAndTheMouseZoom) {
    const u32 doll = Doll();
    const GmDollMsgPreset fit{3, 1};
    Send(doll, DOLL_MSG_PRESET, &fit);
    EXPECT_EQ(State(doll).pendingPreset, 3u); // no model yet
    Appear(doll, Appearance(0));
    Render();
    Render();
    GmDollState s = State(doll);
    EXPECT_EQ(s.pendingPreset, DOLL_PRESETS);
    EXPECT_EQ(s.activePreset, 3u);
    EXPECT_GE(s.fieldOfView, 0.17453294f);
    EXPECT_EQ(s.fieldOfView, s.fieldOfViewTarget); // applied at once

    const struct {
        u32 zoomPreset, preset;
        f32 zoom;
    } cases[] = {
        {11, 11, 1},          // the zoom preset itself: fully in
        {11, 2, 0},           // another preset: out
        {DOLL_PRESETS, 6, 0}, // preset 6 without a zoom preset: out
    };
    for (const auto &c : cases) {
        const GmDollMsgMouse mouse{1, 0, c.zoomPreset};
        Send(doll, DOLL_MSG_MOUSE, &mouse);
        const GmDollMsgPreset preset{c.preset, 1};
        Send(doll, DOLL_MSG_PRESET, &preset);
        EXPECT_FLOAT_EQ(State(doll).zoomTarget, c.zoom) << c.zoomPreset << " " << c.preset;
        EXPECT_FLOAT_EQ(State(doll).zoom, c.zoom);
    }
    // Preset 6 while a zoom preset is set keeps the framing; a zoom above 0.9 returns to 0.
    const GmDollMsgMouse zoomable{1, 0, 11};
    Send(doll, DOLL_MSG_MOUSE, &zoomable);
    const GmDollMsgPreset in{11, 1}, keep{6, 1};
    Send(doll, DOLL_MSG_PRESET, &in);
    Send(doll, DOLL_MSG_PRESET, &keep);
    EXPECT_FLOAT_EQ(State(doll).zoomTarget, 0);
    // The wheel zooms by twice a thousandth of its delta, within 0..1; the framing follows the zoom.
    FrameMouseMsg wheel{};
    wheel.button = (u32)-100;
    Mouse(doll, FRAME_MSG_MOUSE_WHEEL, wheel);
    EXPECT_FLOAT_EQ(State(doll).zoom, 0);
    wheel.button = 200;
    Mouse(doll, FRAME_MSG_MOUSE_WHEEL, wheel);
    s = State(doll);
    EXPECT_FLOAT_EQ(s.zoom, 0.4f);
    EXPECT_NEAR(s.fieldOfView, (0.22f - 0.90757126f) * 0.4f + 0.90757126f, 1e-5);
    // Turning by the mouse moves the yaw by two thousandths of the delta.
    FrameMouseMsg delta{};
    delta.x = 100;
    Mouse(doll, FRAME_MSG_MOUSE_DELTA, delta);
    EXPECT_NEAR(State(doll).yaw, s.yaw - 0.2f, 1e-5);
    FrameDestroy(doll);
}

TEST_F(GmDollTest, FixedItemsBorrowedCompositesAndOptions) {
    const u32 fixed = Doll(DOLL_STYLE_FIXED_ITEMS);
    const GmDollMsgItem item{77, 2, 5};
    Send(fixed, DOLL_MSG_ITEM, &item);
    EXPECT_EQ(State(fixed).items[2], 0u);
    const u32 doll = Doll();
    Send(doll, DOLL_MSG_ITEM, &item);
    EXPECT_EQ(State(doll).items[2], 77u); // kept for the composite to come
    EXPECT_EQ(State(doll).colours[2], 5u);

    // Borrowing an agent's composite closes nothing of the owner's and ignores appearance and masks.
    HModel model = nullptr;
    HCompositePlayer other = Keep(CompositePlayerCreate(0, 0, Appearance(1), {0, 0, 0}, &model, nullptr));
    Keep(model);
    Send(doll, DOLL_MSG_SOURCE_PLAIN, other);
    GmDollState s = State(doll);
    EXPECT_TRUE(s.borrowed);
    EXPECT_TRUE(s.options & DOLL_OPTION_PLAIN);
    Appear(doll, Appearance(0));
    Send(doll, DOLL_MSG_HIDE, (void *)(uintptr_t)3);
    EXPECT_EQ(State(doll).hiddenMask, 0u);
    EXPECT_EQ(CompositeCount(), 1u);
    Send(doll, DOLL_MSG_SOURCE, nullptr);
    EXPECT_FALSE(State(doll).hasComposite);

    // Options: bits cleared and set in one message.
    const GmDollMsgOptions options{DOLL_OPTION_PLAIN, DOLL_OPTION_HIDE_SLOT4 | DOLL_OPTION_HIDE_SLOT8};
    Send(doll, DOLL_MSG_OPTIONS, &options);
    EXPECT_EQ(State(doll).options, DOLL_OPTION_HIDE_SLOT4 | DOLL_OPTION_HIDE_SLOT8);
    // The freeze time stands while the doll draws without a model.
    const f32 freeze = 2;
    Send(doll, DOLL_MSG_FREEZE, &freeze);
    EXPECT_FLOAT_EQ(State(doll).freeze, 2);
    FrameDestroy(doll);
    FrameDestroy(fixed);
}

// A character's copy handed to a doll and let go by its maker at once (as the panels do with an agent's
// copy): the doll's borrowed handle keeps the composite dressing the model, so the armour parts that arrive
// later still draw in their colours; an undressed copy shows none of them (its black body is lost in the
// doll's black). The copy keeps the placement it was made with, the same as the doll's own figure: seen
// from the same side, a copy in the doll's dress is the doll's own picture. The composite goes with the doll.
TEST_F(GmDollTest, ABorrowedCopyLetGoByItsMakerStillDrawsItsArmour) {
    ShipBlitParts();
    // The test parts face -y: turn the camera from its +y side to the front.
    FrameMouseMsg turn{};
    turn.x = 3.14159265f / 0.002f;
    std::vector<u32> own;
    {
        const u32 doll = Doll();
        Appear(doll, Appearance(0));
        Dress(doll);
        Mouse(doll, FRAME_MSG_MOUSE_DELTA, turn);
        Render();
        own = Render();
        FrameDestroy(doll);
    }
    for (const bool dressed : {false, true}) {
        SCOPED_TRACE(dressed);
        const u32 doll = Doll();
        HModel model = nullptr;
        void *copy = CompositePlayerCreate(0, 0, Appearance(0), {0, 0, 0}, &model, nullptr);
        ASSERT_NE(copy, nullptr);
        if (dressed)
            for (u16 id = ID_ITEM14; id <= ID_ITEM19; ++id) CompositeSetItem(copy, id, 0, 0);
        Send(doll, DOLL_MSG_SOURCE, copy);
        HandleClose(copy);
        HandleClose(model);
        Mouse(doll, FRAME_MSG_MOUSE_DELTA, turn);
        Render();
        const std::vector<u32> pixels = Render();
        EXPECT_TRUE(State(doll).borrowed);
        EXPECT_TRUE(State(doll).geometryReady);
        u32 armour = 0;
        for (u32 p : pixels)
            for (u32 i = ID_ITEM14; i <= ID_ITEM19; ++i)
                armour += (p & 0xFFFFFF) == (COLOURS[i - ID_ITEM14] & 0xFFFFFF);
        if (dressed) {
            EXPECT_GT(armour, 12u) << "the items' colours on the figure";
            u32 differ = 0;
            for (u32 i = 0; i < pixels.size(); ++i) differ += pixels[i] != own[i];
            EXPECT_EQ(differ, 0u) << "the copy stands as the doll's own figure";
        } else {
            EXPECT_EQ(armour, 0u);
        }
        FrameDestroy(doll);
        EXPECT_EQ(CompositeCount(), 0u);
    }
}

// Items sent to a doll reach every slot of its own composite, but only the weapon slots of a borrowed one:
// the owner's armour on the copy is left as it was.
TEST_F(GmDollTest, ABorrowedCompositeTakesOnlyTheWeaponSlots) {
    static std::vector<u32> s_slots;
    GameCompositeProcs procs = g_gameCompositeSeam.Defaults();
    procs.compositeSetSlotItem = [](HComposite, u32 slot, u32, u32) { s_slots.push_back(slot); };
    g_gameCompositeSeam.Register(&procs);
    for (const bool borrowed : {false, true}) {
        SCOPED_TRACE(borrowed);
        const u32 doll = Doll();
        HModel model = nullptr;
        void *copy = nullptr;
        if (borrowed) {
            copy = CompositePlayerCreate(0, 0, Appearance(0), {0, 0, 0}, &model, nullptr);
            Send(doll, DOLL_MSG_SOURCE, copy);
        } else {
            Appear(doll, Appearance(0));
        }
        s_slots.clear();
        for (u32 slot = 0; slot < 9; ++slot) {
            const GmDollMsgItem item{0, slot, 0};
            Send(doll, DOLL_MSG_ITEM, &item);
        }
        std::sort(s_slots.begin(), s_slots.end());
        s_slots.erase(std::unique(s_slots.begin(), s_slots.end()), s_slots.end());
        const std::vector<u32> expected =
            borrowed ? std::vector<u32>{0, 1} : std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(s_slots, expected);
        FrameDestroy(doll);
        HandleCloseSafe(copy);
        HandleCloseSafe(model);
    }
    g_gameCompositeSeam.Register(nullptr);
}

TEST_F(GmDollTest, TheBackgroundGlidesToItsColourAndScrolls) {
    const u32 doll = Doll(DOLL_STYLE_BACKGROUND);
    const GmDollMsgBackground jump{{10, 20, 30, 40}, 1}, glide{{200, 100, 0, 255}, 0};
    Send(doll, DOLL_MSG_BACKGROUND, &jump);
    GmDollState s = State(doll);
    ASSERT_TRUE(s.hasBackground);
    EXPECT_FLOAT_EQ(s.backgroundColor[1], 20);
    Send(doll, DOLL_MSG_BACKGROUND, &glide);
    EXPECT_FLOAT_EQ(State(doll).backgroundColor[0], 10);
    EXPECT_FLOAT_EQ(State(doll).backgroundTarget[0], 200);
    const f32 half = 0.5f;
    Send(doll, DOLL_MSG_OPACITY, &half);
    EXPECT_FLOAT_EQ(State(doll).backgroundOpacity, 0.5f);
    Appear(doll, Appearance(0));
    Render(0.25f);
    s = State(doll);
    EXPECT_GT(s.backgroundColor[0], 10);
    EXPECT_LT(s.backgroundColor[0], 200);
    EXPECT_NEAR(s.backgroundOffset, 0.025f, 1e-6);
    FrameDestroy(doll);
}

using GmDollDeathTest = GmDollTest;
TEST_F(GmDollDeathTest, ABackgroundColourWithoutTheBackgroundStyleIsABrokenInvariant) {
    const u32 doll = Doll();
    const GmDollMsgBackground colour{{1, 2, 3, 4}, 0};
    EXPECT_DEATH(Send(doll, DOLL_MSG_BACKGROUND, &colour), "");
    FrameDestroy(doll);
}

} // namespace gmdoll_test
