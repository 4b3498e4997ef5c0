// Pictures of the texts over agents and the agent panels on the software device with the sample art: three
// name tags over agents standing together, moved apart by the overlap avoidance (their status marks probed),
// a damage number's first glyph, a speech bubble's corner and tail, and the health bar and the target
// display. TN_UI_PICTURES=folder keeps them to look at.
#include "engine/gr/grtrans.h"
#include "game/gamemsg.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/game/hud/gmagentstatus.h"
#include "game/ui/game/hud/gmtarget.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <list>

namespace atpicture_test {

class AtPictureTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        Camera();
        AtInitialize();
    }
    void TearDown() override {
        AtShutdown();
        HudTest::TearDown();
    }
    static void Camera() {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    }
    // An agent standing at (ax, ay) of the 400 x 300 view under the identity camera.
    static void Agent(u32 agent, f32 ax, f32 ay) {
        State().liveAgents.insert(agent);
        State().views.positions[agent] = {(ax / WIDTH * 2 - 1) * 100, (ay / HEIGHT * 2 - 1) * 100, 98};
    }
    static const TextCoded *Literal(const wchar *text) {
        static std::list<std::u16string> s_kept;
        s_kept.emplace_back(TextEncode(8, {TextParamText(7, text)}));
        return s_kept.back().c_str();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            Tick(0.01f);
            Camera();
            AtAvoidUpdate();
            FrameUpdatePositions();
        }
    }
    std::vector<u32> Draw(const char *name) {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        return pixels;
    }
    static FrameRect Client(u32 frame) { return FrameGetClientRect(frame); }
};

TEST_F(AtPictureTest, TagsANumberAndABubble) {
    // Three agents close together, each with the status bit that shows the mark beside its name.
    const u32 agents[3] = {5, 6, 7};
    u32 tags[3];
    for (u32 i = 0; i < 3; ++i) {
        Agent(agents[i], 120 + 6.0f * i, 150 + 2.0f * i);
        State().charFlags[agents[i]] = 0x80000000u;
        GmViewNameTag tag{agents[i], 0, 1, Literal(u"Ann"), 0, 0, 0, 0, nullptr, 0, 0};
        tags[i] = FrameCreate(m_host.View(), 256, 0x3000000 + agents[i], AtNameProc, &tag, nullptr);
    }
    Agent(8, 300, 80);
    GameMsgAgentFloat damage{8, 0, nullptr, 0, 0, 0, 0, 0, 0, -150};
    const u32 number = FrameCreate(m_host.View(), 0, 0x1000000 + 8, AtModelNumberProc, &damage, nullptr);
    Agent(9, 300, 200);
    const GmViewSpeech speech{9, Literal(u"Hello there"), 0, 0};
    const u32 bubble = FrameCreate(m_host.View(), 0, 0x2000000 + 9, AtMonologProc, (void *)&speech, nullptr);
    Settle();
    const std::vector<u32> px = Draw("at_texts");

    // The tags stand one above the other, each status mark where its tag's right edge is.
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(FrameIsShown(tags[i]));
        const FrameRect c = Client(tags[i]);
        const f32 h = c.y1 - c.y0;
        if (i) EXPECT_GE(c.y0, Client(tags[i - 1]).y1 - 3) << i; // the frame's top is the box's
        const u32 x = (u32)(c.x1 - 2 + (h + 10) / 2), y = (u32)(c.y0 - 3 + (h + 10) / 2);
        EXPECT_TRUE(Near(PixelAt(px, x, y), ArtColor(AT_ART_STATUS_MARK, 8, 8))) << i << " " << std::hex
                                                                                   << PixelAt(px, x, y);
    }
    // The damage number's first glyph (minus: cell 10 of the 4 x 4 digits).
    const AtBase &n = *AtFind(number);
    const FrameRect nc = Client(number);
    const f32 k = n.m_scale, cx = (nc.x0 + nc.x1) / 2;
    const u32 gx = (u32)(cx - 32 * k + 16 * k), gy = (u32)(nc.y0 + 16 * k);
    EXPECT_TRUE(Near(PixelAt(px, gx, gy), ArtColor(AT_ART_DIGITS_DAMAGE, 40, 40))) << std::hex << PixelAt(px, gx, gy);
    // The bubble's top left corner, and its tail under the agent at the bottom edge.
    const FrameRect bc = Client(bubble);
    EXPECT_TRUE(Near(PixelAt(px, (u32)bc.x0 + 1, (u32)bc.y1 - 2), ArtColor(AT_ART_BUBBLE, 1, 1)));
    const AtBase &b = *AtFind(bubble);
    const f32 o = std::max(0.0f, std::min(b.m_anchorX - b.m_placedX, b.m_x1 - b.m_x0)) - 4;
    const f32 t = std::max(4.0f, std::min(o, bc.x1 - bc.x0 - 12));
    const u32 tx = (u32)(bc.x0 + t + 6), ty = (u32)bc.y0 + 4;
    EXPECT_TRUE(Near(PixelAt(px, tx, ty), ArtColor(AT_ART_BUBBLE, 34, 60))) << std::hex << PixelAt(px, tx, ty);
}

TEST_F(AtPictureTest, TheHealthBarAndTheTargetDisplay) {
    State().controlled = 7;
    for (u32 agent : {7u, 9u}) {
        State().liveAgents.insert(agent);
        State().charData.insert(agent);
        State().kinds[agent] = AGENT_KIND_CHARACTER;
        State().views.health[agent] = {0.5f, 480, 0, 1, 0};
    }
    State().manualTarget = 9;
    const u32 health = Open("health", {20, 20, 380, 40});
    const u32 target = Open("target", {20, 200, 320, 260});
    Step(0.1f);
    const std::vector<u32> px = Draw("at_bars");
    // The health bar's left half is filled, its right end is not.
    const FrameRect bar = FrameGetFrameRect(FrameGetChild(health, AGENT_STATUS_CHILD_HEALTH));
    const u32 filled = PixelAt(px, (u32)(bar.x0 + (bar.x1 - bar.x0) / 4), (u32)((bar.y0 + bar.y1) / 2));
    const u32 empty = PixelAt(px, (u32)(bar.x1 - (bar.x1 - bar.x0) / 8), (u32)((bar.y0 + bar.y1) / 2));
    EXPECT_FALSE(Near(filled, empty)) << std::hex << filled << " " << empty;
    // The target display shows its bar and its clear button (the strip's first image).
    ASSERT_TRUE(FrameIsShown(FrameGetChild(target, TARGET_CHILD_STATUS)));
    const FrameRect clear = FrameGetFrameRect(FrameGetChild(target, TARGET_CHILD_CLEAR));
    EXPECT_TRUE(Near(PixelAt(px, (u32)(clear.x0 + 8), (u32)(clear.y0 + 8)), ArtColor(TARGET_CLEAR_ART, 8, 8)))
        << std::hex << PixelAt(px, (u32)(clear.x0 + 8), (u32)(clear.y0 + 8));
}

} // namespace atpicture_test
