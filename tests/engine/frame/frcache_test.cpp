// Render cache: draw depths and order, the command list (viewports, batching per depth and layer rank,
// custom draws) and its reuse while nothing changes, on the recording back end's command stream.
#include "platform/d3d9/pd3dtest.h"
#include "tests/engine/frame/frtestutil.h"
#include "tests/engine/gr/grrecord.h"

#include <functional>
#include <gtest/gtest.h>

namespace frcache_test {

namespace {

using frtest::FrameDrawTest;

class FrameCacheTest : public FrameDrawTest {
protected:
    std::vector<FrameCacheCommand> Commands() {
        u32 count = 0;
        const FrameCacheCommand *commands = FrameCacheGetCommands(&count);
        return std::vector<FrameCacheCommand>(commands, commands + count);
    }
    u32 Depth(u32 id) { return FrameCacheGetDepth(FrameFromId(id)); }
    std::vector<u32> Order() {
        u32 count = 0;
        FrameRecord **order = FrameCacheGetOrder(&count);
        std::vector<u32> ids;
        for (u32 i = 0; i < count; ++i) ids.push_back(order[i]->m_msg.m_id);
        return ids;
    }
};

TEST_F(FrameCacheTest, SiblingsShareADepthUntilTheLayerChanges) {
    u32 a = Make(0, 1, {0, 0, 10, 10});
    u32 a1 = Make(a, 1, {0, 0, 5, 5});
    Make(a1, 1, {0, 0, 2, 2});
    u32 b = Make(0, 2, {10, 0, 20, 10});
    u32 c = Make(0, 3, {20, 0, 30, 10});
    u32 d = Make(0, 4, {30, 0, 40, 10});
    FrameSetLayer(d, 1);
    EXPECT_EQ(Depth(a), 1u);
    EXPECT_EQ(Depth(b), 1u);
    EXPECT_EQ(Depth(c), 1u);
    EXPECT_EQ(Depth(a1), 2u);
    EXPECT_EQ(Depth(d), 4u); // above a's subtree, which reaches depth 3
    std::vector<u32> order = Order();
    EXPECT_EQ(order.front(), FrameGetRootId());
    EXPECT_EQ(order.back(), d);
}

TEST_F(FrameCacheTest, HiddenSubtreesAndHideWithUi) {
    u32 hidden = Make(0, 1, {0, 0, 10, 10}, FRAME_STYLE_HIDDEN);
    u32 inner = Make(hidden, 1, {0, 0, 5, 5});
    u32 ui = Make(0, 2, {0, 0, 10, 10});
    u32 keep = Make(ui, 1, {0, 0, 5, 5});
    FrameSetHideWithUi(keep, false);
    std::vector<u32> order = Order();
    EXPECT_EQ(std::count(order.begin(), order.end(), inner), 0);
    EXPECT_EQ(std::count(order.begin(), order.end(), hidden), 0);
    FrameShowUi(false);
    order = Order();
    EXPECT_EQ(std::count(order.begin(), order.end(), ui), 0);
    EXPECT_EQ(std::count(order.begin(), order.end(), keep), 1);
    FrameShowUi(true);
    order = Order();
    EXPECT_EQ(std::count(order.begin(), order.end(), ui), 1);
}

TEST_F(FrameCacheTest, PopupsAboveTheTreeAndOverlaysAbovePopups) {
    u32 deep = Make(0, 1, {0, 0, 50, 50});
    u32 deeper = Make(deep, 1, {0, 0, 20, 20});
    u32 overlay = Make(0, 2, {0, 0, 10, 10}, FRAME_STYLE_OVERLAY);
    u32 popup = Make(0, 3, {0, 0, 10, 10}, FRAME_STYLE_POPUP);
    u32 child = Make(popup, 1, {0, 0, 5, 5});
    EXPECT_GT(Depth(popup), Depth(deeper));
    EXPECT_GT(Depth(child), Depth(popup));
    EXPECT_GT(Depth(overlay), Depth(child));
}

TEST_F(FrameCacheTest, BatchesPerDepthAndLayerRank) {
    RecordingBackEnd backEnd;
    u32 a = MakeSolid(0, 1, {0, 0, 50, 50}, 0xFFFF0000, 0);
    u32 b = MakeSolid(0, 2, {50, 0, 100, 50}, 0xFF00FF00, 0);
    // Both also draw in layer 6; a child of a sits one depth further.
    for (u32 id : {a, b}) {
        frtest::g_behaviour[id].paint = [](u32 frameId, const FramePaintData &paint) {
            if (paint.layers & 1) frtest::AddColorQuad(frameId, 0, paint.client, 0xFFFF0000);
            if (paint.layers & 1 << 6) frtest::AddColorQuad(frameId, 6, {0, 0, 5, 5}, 0xFFFFFFFF);
        };
    }
    u32 child = MakeSolid(a, 1, {0, 0, 10, 10}, 0xFF0000FF, 2);
    Render();
    std::vector<FrameCacheCommand> commands = Commands();
    // The root's screen viewport, then per depth one draw per layer rank: a's and b's layer 0, their layer 6
    // together, then the child's layer 2 at the next depth.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].type, 3u);
    EXPECT_EQ(commands[1].type, 0u);
    EXPECT_EQ(commands[1].count, 2u);
    EXPECT_EQ(commands[2].type, 0u);
    EXPECT_EQ(commands[2].count, 2u);
    EXPECT_EQ(commands[3].type, 0u);
    EXPECT_EQ(commands[3].count, 1u);
    // The models of the command list hold a cached-use count each.
    FrameContentLayer *layer = FrameFromId(child)->m_content.m_layers[2];
    EXPECT_EQ(GrModelGetObject(layer->m_models[0])->m_cachedCount, 1u);

    // Unchanged: the same list runs again, with the same device commands.
    u32 builds = FrameCacheGetBuildCount();
    backEnd.Clear();
    Render();
    std::vector<u32> first = backEnd.Types();
    backEnd.Clear();
    Render();
    EXPECT_EQ(FrameCacheGetBuildCount(), builds);
    EXPECT_EQ(backEnd.Types(), first);
    EXPECT_EQ(std::count(first.begin(), first.end(), (u32)DDI_CMD_SET_VIEWPORT),
              2); // the root's and the reset

    // Moving a frame keeps the list; new content drops it.
    FrameMoveTo(b, {60, 0});
    Render();
    EXPECT_EQ(FrameCacheGetBuildCount(), builds);
    FrameContentInvalidate(FrameFromId(b), 4, 1);
    Render();
    EXPECT_EQ(FrameCacheGetBuildCount(), builds + 1);
}

TEST_F(FrameCacheTest, ScrolledFrameGetsItsOwnViewportAndCustomDraw) {
    RecordingBackEnd backEnd;
    u32 draws = 0;
    FrameMsgDraw last{};
    frtest::Behaviour b;
    b.paint = [](u32 id, const FramePaintData &paint) {
        if (paint.layers & 1 << 5) frtest::AddColorQuad(id, 5, paint.client, 0xFFFFFFFF);
    };
    b.other = [&](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_DRAW) return 0;
        ++draws;
        last = *(const FrameMsgDraw *)data;
        return 1;
    };
    u32 parent = Make(0, 1, {0, 0, 100, 100});
    u32 f = Make(parent, 1, {20, 20, 60, 60}, FRAME_STYLE_NORMALIZED, b);
    Render();
    EXPECT_EQ(draws, 1u);
    EXPECT_FLOAT_EQ(last.x0, 20.0f / WIDTH);
    EXPECT_FLOAT_EQ(last.y1, 60.0f / HEIGHT);
    std::vector<FrameCacheCommand> commands = Commands();
    // Root viewport, the frame's inner viewport, its draw, its layer 5, and no outer viewport for the frame
    // (its parent's view is the screen, the current viewport).
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[1].type, 2u);
    EXPECT_EQ(commands[2].type, 1u);
    EXPECT_EQ(commands[3].type, 0u);
    u32 viewports = 0;
    for (const RecordedCommand &c : backEnd.m_log) viewports += c.m_type == DDI_CMD_SET_VIEWPORT;
    EXPECT_EQ(viewports, 3u);
    FrameEnableDraw(f, false);
    Render();
    EXPECT_EQ(draws, 1u);
}

// Under the on-change draw policy a pass draws (and the device presents) only after something that may
// change the picture: each row changes one thing of a still interface and expects that many presents in
// the next 30 passes; a frame that draws itself draws every pass unless it draws on request.
TEST_F(FrameCacheTest, OnChangePassesDrawOnlyAfterAChange) {
    u32 draws = 0;
    frtest::Behaviour custom;
    custom.other = [&](const FrameMsgHdr &hdr, void *, void *) -> i32 {
        if (hdr.msgId != FRAME_MSG_DRAW) return 0;
        ++draws;
        return 1;
    };
    const u32 solid = MakeSolid(0, 1, {0, 0, 50, 50}, 0xFFFF0000);
    const u32 drawing = Make(0, 2, {60, 0, 100, 40}, FRAME_STYLE_NORMALIZED | FRAME_STYLE_HIDDEN, custom);
    struct PolicyBack {
        ~PolicyBack() { FrameSetDrawPolicy(FRAME_DRAW_EVERY_PASS); }
    } back;
    FrameSetDrawPolicy(FRAME_DRAW_ON_CHANGE);
    auto passes = [&](u32 count) {
        const u32 before = Pd3dTestGetCallCount("Present");
        for (u32 i = 0; i < count; ++i) FrameRenderPass(m_device, 1.0f / 60);
        return Pd3dTestGetCallCount("Present") - before;
    };
    EXPECT_EQ(passes(30), 1u); // the first pass draws, the rest are still
    struct Case {
        const char *change;
        std::function<void()> apply;
        u32 presents;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"a request", [] { FrameRequestDraw(); }, 1},
        {"content invalidated", [&] { FrameInvalidate(solid); }, 1},
        {"a frame moved",
         [&] {
             FrameSetPosition(solid, {5, 5}, {50, 50});
         },
         1},
        {"opacity", [&] { FrameSetOpacity(solid, 0.5f); }, 1},
        {"a fade of 10 passes", [&] { FrameFadeOpacity(solid, 0.5f, 1, 10.0f / 60, 0); }, 10},
        {"a frame that draws itself shown", [&] { FrameShow(drawing, true); }, 30},
        {"drawing on request", [&] { FrameSetDrawOnRequest(drawing, true); }, 1},
        {"hidden again", [&] { FrameShow(drawing, false); }, 1},
    };
    for (const Case &c : cases) {
        c.apply();
        EXPECT_EQ(passes(30), c.presents) << c.change;
    }
    EXPECT_EQ(draws, 31u); // 30 passes drawn while it drew each pass, one on request
    // A still screen is drawn once more after a while; without a display nothing draws.
    EXPECT_EQ(passes((u32)(FRAME_STILL_REDRAW_SECONDS * 60) - 35), 0u);
    EXPECT_EQ(passes(10), 1u);
    FrameSetDrawPolicy(FRAME_DRAW_ON_ASK);
    FrameInvalidate(solid);
    EXPECT_EQ(passes(300), 0u);
    EXPECT_GE(FrameSystemGetState().passesStill, 300u);
}

// Two overlapping siblings, each drawn by a child of its own, trade layers back and forth: after every swap
// both subtrees are drawn and the one in the higher layer covers the other.
TEST_F(FrameCacheTest, SiblingsTradingLayersKeepTheirSubtreesDrawnInTheNewOrder) {
    u32 parent = Make(0, 1, {0, 0, 100, 100});
    u32 a = Make(parent, 0, {0, 0, 100, 100});
    u32 b = Make(parent, 1, {0, 0, 100, 100});
    MakeSolid(a, 0, {0, 0, 60, 100}, 0xFFFF0000);   // red, left
    MakeSolid(b, 0, {40, 0, 100, 100}, 0xFF0000FF); // blue, right
    struct Case {
        i32 layerA, layerB;
        u32 middle; // the colour where both children lie
    };
    const Case cases[] = {{0, -1, 0xFFFF0000}, {-1, 0, 0xFF0000FF}, {0, -1, 0xFFFF0000}, {-1, 0, 0xFF0000FF}};
    for (const Case &c : cases) {
        FrameSetLayer(a, c.layerA);
        FrameSetLayer(b, c.layerB);
        Render();
        const std::vector<u32> px = ReadPixels();
        EXPECT_EQ(PixelAt(px, 20, 50), 0xFFFF0000u) << c.layerA;
        EXPECT_EQ(PixelAt(px, 80, 50), 0xFF0000FFu) << c.layerA;
        EXPECT_EQ(PixelAt(px, 50, 50), c.middle) << c.layerA;
        // A sibling in the higher layer sits above the whole subtree of the lower one.
        const u32 low = c.layerA < c.layerB ? a : b, high = low == a ? b : a;
        EXPECT_GT(Depth(high), Depth(FrameGetChild(low, 0))) << c.layerA;
    }
}

TEST_F(FrameCacheTest, NormalizedRectsAreClampedToTheScreen) {
    EXPECT_FLOAT_EQ(FrameCacheNormalizeRect({-10, 10, 100, 500}).x0, 0);
    EXPECT_FLOAT_EQ(FrameCacheNormalizeRect({-10, 10, 100, 500}).y1, 1);
    EXPECT_FLOAT_EQ(FrameCacheNormalizeRect({-10, 15, 100, 500}).y0, 0.1f);
}

} // namespace

} // namespace frcache_test
