// The card carousel: its frame mesh and glow picture, the path, scrolling and its limit, choosing with
// keys and the mouse, disabled cards, the fade-in, and the picture it draws.
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uisoundtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace uicardselect_test {

std::vector<u32> g_sounds;
void RecordSound(u32 fileId, u32) {
    g_sounds.push_back(fileId);
}

class UiCardSelectTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_sounds.clear();
        m_hooks = UiSeamFakes();
        m_hooks.Register();
        m_sound.Start(RecordSound);
    }
    void TearDown() override {
        for (HGrMaterial m : m_materials) HandleClose(m);
        m_materials.clear();
        m_sound.Stop();
        UiSeamFakes::Reset();
        UiTest::TearDown();
    }

    // A carousel over the whole test screen with cards of solid colours.
    u32 Carousel(u32 visible, const std::vector<u32> &colors, const std::vector<bool> &enabled = {}) {
        m_parent = Parent();
        RecordNotes(m_parent);
        m_params = {0.5f, 0.6f, 0.0f, 0.2f, 1.0f, visible};
        const u32 id = Make(m_parent, UiCardSelectProc, {0, 0, (float)WIDTH, (float)HEIGHT}, 0, &m_params);
        for (size_t i = 0; i < colors.size(); ++i) {
            HGrMaterial material = GrMaterialCreateSolidColor(colors[i]);
            m_materials.push_back(material);
            UiCardSelectAdd add{enabled.empty() || enabled[i] ? 1u : 0u, material, 0, 0, 1, 1};
            FrameSendMessage(id, UI_CARD_MSG_ADD, &add, nullptr);
        }
        return id;
    }
    static void Frames(u32 count, float dt = 0.1f) {
        for (u32 i = 0; i < count; ++i) FrameMsgBroadcast(FRAME_MSG_RENDER, &dt, nullptr);
    }
    static UiCardSelectState State(u32 id, std::vector<u32> *flags = nullptr,
                                   std::vector<float> *fade = nullptr) {
        UiCardSelectState state{};
        std::vector<u32> f(32);
        std::vector<float> v(32);
        EXPECT_TRUE(UiCardSelectGetState(id, &state, 32, f.data(), v.data()));
        f.resize(state.cardCount);
        v.resize(state.cardCount);
        if (flags) *flags = f;
        if (fade) *fade = v;
        return state;
    }
    static i32 Selected(u32 id) {
        i32 selected = -2;
        FrameSendMessage(id, UI_CARD_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    static u32 Count(u32 sound) { return (u32)std::count(g_sounds.begin(), g_sounds.end(), sound); }
    // Chosen notifications {flag, index} read through their records while they were alive is not
    // possible afterwards; the tests look at the selection instead and at the codes.
    std::vector<u32> Codes(u32 id, u32 code) {
        std::vector<u32> out;
        for (const NoteRecord &n : s_notes)
            if (n.childId == id && n.code == code) out.push_back((u32)n.value2);
        return out;
    }

    UiSeamFakes m_hooks{};
    UiSoundRecorder m_sound;
    UiCardSelectParams m_params{};
    u32 m_parent = 0;
    std::vector<HGrMaterial> m_materials;
};

TEST_F(UiCardSelectTest, FrameMeshIsAClosedFrameWithOneGroupPerCorner) {
    const UiCardFrameVertex *v = UiCardFrameMeshVertices();
    const u16 *indices = UiCardFrameMeshIndices();
    u32 perGroup[4] = {};
    for (u32 i = 0; i < UI_CARD_FRAME_VERTICES; ++i) {
        ASSERT_LT(v[i].group, 4u) << i;
        ++perGroup[v[i].group];
        // Group 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
        EXPECT_EQ(v[i].x > 0, v[i].group == 1 || v[i].group == 3) << i;
        EXPECT_EQ(v[i].y > 0, v[i].group == 0 || v[i].group == 1) << i;
        EXPECT_LE(std::fabs(v[i].x), 0.195f + 1e-6f) << i;
        EXPECT_LE(std::fabs(v[i].y), 0.194f + 1e-6f) << i;
        EXPECT_GE(v[i].z, -0.019f - 1e-6f);
        EXPECT_LE(v[i].z, 0.016f + 1e-6f);
        EXPECT_GE(v[i].u, 0.0005f - 1e-6f);
        EXPECT_LE(v[i].u, 0.9995f + 1e-6f);
        EXPECT_GE(v[i].v, 0.0005f - 1e-6f);
        EXPECT_LE(v[i].v, 0.9995f + 1e-6f);
        EXPECT_NEAR(v[i].nx * v[i].nx + v[i].ny * v[i].ny + v[i].nz * v[i].nz, 1.0f, 1e-4f);
    }
    for (u32 g = 0; g < 4; ++g) EXPECT_EQ(perGroup[g], UI_CARD_FRAME_VERTICES / 4);
    // Closed: every vertex is used, and every edge of the ribbon is shared by two triangles except the
    // two rims, which each run once all round.
    std::vector<u32> used(UI_CARD_FRAME_VERTICES);
    std::map<std::pair<u16, u16>, u32> edges;
    for (u32 t = 0; t < UI_CARD_FRAME_INDICES; t += 3) {
        for (u32 k = 0; k < 3; ++k) {
            const u16 a = indices[t + k], b = indices[t + (k + 1) % 3];
            ASSERT_LT(a, UI_CARD_FRAME_VERTICES);
            ++used[a];
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    }
    for (u32 i = 0; i < UI_CARD_FRAME_VERTICES; ++i) EXPECT_GT(used[i], 0u) << i;
    u32 rim = 0;
    for (const auto &[edge, count] : edges) {
        EXPECT_LE(count, 2u);
        if (count == 1) ++rim;
    }
    EXPECT_EQ(rim, UI_CARD_FRAME_VERTICES); // two rims of 92 edges
}

TEST_F(UiCardSelectTest, GlowFollowsItsFormula) {
    u32 pixels[32 * 32];
    UiCardGlowPixels(pixels);
    struct Case {
        u32 i, j, grey;
    };
    // x = (i/32 - 0.5) 2: i 16 is the centre, i 24 half way out, i 0 and the corners beyond the circle.
    const Case cases[] = {{16, 16, 200}, {24, 16, 50}, {16, 8, 50}, {0, 0, 0}, {0, 16, 0}, {20, 16, 113}};
    for (const Case &c : cases) {
        const u32 p = pixels[c.j * 32 + c.i];
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_EQ(p & 0xFF, c.grey) << c.i << "," << c.j;
        EXPECT_EQ((p >> 8) & 0xFF, c.grey);
        EXPECT_EQ((p >> 16) & 0xFF, c.grey);
    }
}

TEST_F(UiCardSelectTest, PathRunsThroughItsPoints) {
    const GrVec3 points[4] = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}};
    struct Case {
        float t;
        GrVec3 position;
    };
    const Case cases[] = {{0, {-1, 0, 0}}, {1.0f / 3, {0, 0, 1}}, {2.0f / 3, {1, 0, 1}}, {1, {2, 0, 0}}};
    for (const Case &c : cases) {
        GrVec3 p, t;
        UiCardSelectPathEval(points, 4, c.t, &p, &t);
        EXPECT_NEAR(p.x, c.position.x, 1e-5f) << c.t;
        EXPECT_NEAR(p.z, c.position.z, 1e-5f) << c.t;
    }
    // On a control point both ends of the segment are that point: the tangent is half the step from the
    // point before.
    GrVec3 p, t;
    UiCardSelectPathEval(points, 4, 1.0f / 3, &p, &t);
    EXPECT_NEAR(t.x, 0.5f, 1e-5f);
    EXPECT_NEAR(t.z, 0.5f, 1e-5f);
    // Half way along the middle segment: (-P0 + 9 P1 + 9 P2 - P3) / 16, tangent (P2 - P0) / 2 + ...
    UiCardSelectPathEval(points, 4, 0.5f, &p, &t);
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.z, 1.125f, 1e-5f);
    EXPECT_NEAR(t.z, 0.0f, 1e-5f);
}

TEST_F(UiCardSelectTest, ScrollStaysWithinItsLimit) {
    struct Case {
        u32 cards, visible;
        float limit; // 0: the row fits and never scrolls
    };
    const Case cases[] = {{3, 5, 0}, {2, 5, 0}, {4, 5, 0.25f}, {10, 5, 1.0f}, {12, 7, (5.5f - 3.5f + 2) / 6}};
    for (const Case &c : cases) {
        const u32 id = Carousel(c.visible, std::vector<u32>(c.cards, 0xFF808080));
        // The mouse at the right edge scrolls the row left until the limit holds it.
        Move(WIDTH - 2, HEIGHT / 2);
        Frames(400);
        EXPECT_NEAR(State(id).scrollValue, -c.limit, 1e-4f) << c.cards << " of " << c.visible;
        EXPECT_NEAR(State(id).scrollTarget, -c.limit, 1e-4f);
        Move(1, HEIGHT / 2);
        Frames(400);
        EXPECT_NEAR(State(id).scrollValue, c.limit, 1e-4f) << c.cards << " of " << c.visible;
        // Away from the edges the row stays where it is.
        Move(WIDTH / 2, HEIGHT / 2);
        const float before = State(id).scrollValue;
        Frames(10);
        EXPECT_NEAR(State(id).scrollValue, before, 1e-6f);
        FrameDestroy(m_parent);
    }
}

TEST_F(UiCardSelectTest, DisablingTheSelectedCardMovesTheSelectionOn) {
    const u32 id = Carousel(5, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF});
    FrameSendMessage(id, UI_CARD_MSG_SELECT, (void *)(unsigned_ptr)3, nullptr);
    EXPECT_EQ(Selected(id), 3);
    // Card 3 disabled: the next enabled one after it, wrapping, is card 0.
    FrameSendMessage(id, UI_CARD_MSG_DISABLE, (void *)(unsigned_ptr)3, nullptr);
    EXPECT_EQ(Selected(id), 0);
    EXPECT_EQ(Codes(id, UI_CARD_NOTIFY_CHOSEN).size(), 1u);
    std::vector<u32> flags;
    State(id, &flags);
    EXPECT_EQ(flags[0] & 0x8, 0x8u);
    EXPECT_EQ(flags[3] & 0x2, 0u);
    // A card other than the selected one changes nothing.
    FrameSendMessage(id, UI_CARD_MSG_DISABLE, (void *)(unsigned_ptr)2, nullptr);
    EXPECT_EQ(Selected(id), 0);
    FrameSendMessage(id, UI_CARD_MSG_DISABLE, (void *)(unsigned_ptr)1, nullptr);
    // The last enabled card disabled: one turn finds nothing and the selection stays.
    FrameSendMessage(id, UI_CARD_MSG_DISABLE, (void *)(unsigned_ptr)0, nullptr);
    EXPECT_EQ(Selected(id), 0);
    EXPECT_EQ(Codes(id, UI_CARD_NOTIFY_CHOSEN).size(), 1u);
    // Keys with no enabled card select nothing.
    Key(30);
    Key(28);
    EXPECT_EQ(Codes(id, UI_CARD_NOTIFY_CHOSEN).size(), 1u);
    FrameSendMessage(id, UI_CARD_MSG_ENABLE, (void *)(unsigned_ptr)2, nullptr);
    Key(30);
    EXPECT_EQ(Selected(id), 2);
}

TEST_F(UiCardSelectTest, KeysStepToEnabledCardsAndWrap) {
    const u32 id = Carousel(5, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}, {true, false, true, true});
    struct Step {
        u32 key;
        i32 selected;
    };
    // Forward from none starts after the last card; backward from none before card 0. Card 1 is skipped.
    const Step steps[] = {{30, 0}, {31, 2}, {30, 3}, {30, 0}, {28, 3}, {29, 2}, {28, 0}, {28, 3}};
    for (const Step &s : steps) {
        Key(s.key);
        EXPECT_EQ(Selected(id), s.selected) << s.key;
    }
    EXPECT_EQ(Count(UI_CARD_SOUND_CHOOSE), 8u);
    std::vector<u32> flags;
    State(id, &flags);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ((flags[i] & 0x8) != 0, i == 3) << i;
}

TEST_F(UiCardSelectTest, ClicksChooseEnabledCardsAndReportDisabledOnes) {
    const u32 id = Carousel(5, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}, {true, false, true});
    Frames(30);
    // The middle card sits in the middle of the view.
    Click(WIDTH / 2, HEIGHT / 2);
    EXPECT_EQ(Codes(id, UI_CARD_NOTIFY_DISABLED_CLICK), std::vector<u32>{1});
    EXPECT_EQ(Selected(id), -1);
    EXPECT_TRUE(Codes(id, UI_CARD_NOTIFY_CHOSEN).empty());
    FrameSendMessage(id, UI_CARD_MSG_ENABLE, (void *)(unsigned_ptr)1, nullptr);
    Click(WIDTH / 2, HEIGHT / 2);
    EXPECT_EQ(Selected(id), 1);
    EXPECT_EQ(Codes(id, UI_CARD_NOTIFY_CHOSEN).size(), 1u);
    // A click outside every card does nothing.
    Click(4, 4);
    EXPECT_EQ(Codes(id, UI_CARD_NOTIFY_CHOSEN).size(), 1u);
    EXPECT_EQ(Codes(id, UI_CARD_NOTIFY_DISABLED_CLICK).size(), 1u);
    // The card under the mouse is highlighted and said so.
    Move(WIDTH / 2, HEIGHT / 2);
    Frames(1);
    std::vector<u32> flags;
    State(id, &flags);
    EXPECT_EQ(flags[1] & 0x4, 0x4u);
}

TEST_F(UiCardSelectTest, CardsFadeInOneAfterAnotherAndReplay) {
    const u32 id = Carousel(5, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
    std::vector<u32> flags;
    std::vector<float> fade;
    // Two frames of start-up, then cards start at 0, 0.25 and 0.5 s.
    Frames(2);
    EXPECT_EQ(State(id).phase, 2u);
    EXPECT_EQ(Count(UI_CARD_SOUND_FADE_IN), 0u);
    const u32 expected[] = {1, 1, 2, 2, 2, 3};
    for (u32 expect : expected) {
        Frames(1);
        EXPECT_EQ(Count(UI_CARD_SOUND_FADE_IN), expect) << State(id).total;
    }
    Frames(30);
    State(id, &flags, &fade);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(flags[i] & 0x21, 0x21u) << i;
        EXPECT_GT(fade[i], 0.99f) << i;
    }
    FrameSendMessage(id, UI_CARD_MSG_RESTART_FADE, nullptr, nullptr);
    State(id, &flags, &fade);
    EXPECT_EQ(State(id).phase, 0u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(flags[i] & 0x1, 0u);
        EXPECT_EQ(fade[i], 0.0f);
    }
    Frames(10);
    EXPECT_EQ(Count(UI_CARD_SOUND_FADE_IN), 6u);
}

TEST_F(UiCardSelectTest, InViewAnswersByPathPosition) {
    const u32 id = Carousel(4, std::vector<u32>(8, 0xFF808080));
    // Eight cards on a path of four: t = 0.5 - 3.5/3 + i/3; cards 2 to 5 lie within 0..1.
    for (u32 i = 0; i < 8; ++i) {
        u32 inView = 7;
        FrameSendMessage(id, UI_CARD_MSG_IS_IN_VIEW, (void *)(unsigned_ptr)i, &inView);
        EXPECT_EQ(inView, i >= 2 && i <= 5 ? 1u : 0u) << i;
    }
    FrameSendMessage(id, UI_CARD_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(State(id).cardCount, 0u);
}

TEST_F(UiCardSelectTest, DrawsItsCardsWhereThePathPutsThem) {
    const u32 id = Carousel(5, {0xFF2040C0, 0xFF20C040, 0xFFC04020});
    Frames(40);
    Render(0xFF808080);
    Render(0xFF808080); // the first render loads the frame's texture
    const std::vector<u32> pixels = ReadPixels();
    Keep(pixels, "uicardselect");
    // The middle card faces the camera in the middle of the view; the first and last lie left and right.
    EXPECT_TRUE(Near(PixelAt(pixels, WIDTH / 2, HEIGHT / 2), 0xFF20C040))
        << std::hex << PixelAt(pixels, WIDTH / 2, HEIGHT / 2);
    u32 left = 0, right = 0;
    for (u32 x = 0; x < WIDTH / 3; ++x) left += Near(PixelAt(pixels, x, HEIGHT / 2), 0xFF2040C0) ? 1 : 0;
    for (u32 x = 2 * WIDTH / 3; x < WIDTH; ++x)
        right += Near(PixelAt(pixels, x, HEIGHT / 2), 0xFFC04020) ? 1 : 0;
    EXPECT_GT(left, 10u);
    EXPECT_GT(right, 10u);
    // Above and below the row the view stays clear.
    EXPECT_TRUE(Near(PixelAt(pixels, WIDTH / 2, HEIGHT - 3), 0xFF808080));
    EXPECT_TRUE(Near(PixelAt(pixels, WIDTH / 2, 2), 0xFF808080));
    (void)id;
}

// The middle card alone, facing the camera: walking out from its middle along the middle row and column, the
// face ends and the glowing frame follows before the clear colour (the frame is modelled round the card's
// edges, its corner groups placed at the card's corners).
TEST_F(UiCardSelectTest, TheFrameRunsRoundTheCardsEdges) {
    const u32 face = 0xFF2040C0, clear = 0xFF808080;
    Carousel(5, {face});
    Frames(40);
    Render(clear);
    Render(clear);
    const std::vector<u32> pixels = ReadPixels();
    Keep(pixels, "uicardselect_frame");
    ASSERT_TRUE(Near(PixelAt(pixels, WIDTH / 2, HEIGHT / 2), face));
    struct Walk {
        const char *name;
        int dx, dy;
    } walks[] = {{"right", 1, 0}, {"left", -1, 0}, {"up", 0, 1}, {"down", 0, -1}};
    for (const Walk &w : walks) {
        int x = WIDTH / 2, y = HEIGHT / 2;
        while (x > 0 && x < (int)WIDTH - 1 && y > 0 && y < (int)HEIGHT - 1 && Near(PixelAt(pixels, x, y), face))
            x += w.dx, y += w.dy;
        // The first pixels past the face are the frame's: neither the face nor the clear colour.
        u32 frame = 0;
        for (int k = 0; k < 4; ++k) {
            const u32 c = PixelAt(pixels, (u32)(x + k * w.dx), (u32)(y + k * w.dy));
            frame += !Near(c, face) && !Near(c, clear) ? 1 : 0;
        }
        EXPECT_GE(frame, 2u) << w.name << " at " << x << "," << y << std::hex << " "
                             << PixelAt(pixels, (u32)x, (u32)y);
        // Farther out the view is clear again.
        int cx = x, cy = y;
        while (cx > 0 && cx < (int)WIDTH - 1 && cy > 0 && cy < (int)HEIGHT - 1 && !Near(PixelAt(pixels, cx, cy), clear))
            cx += w.dx, cy += w.dy;
        EXPECT_LT(std::abs(cx - x) + std::abs(cy - y), 40) << w.name;
    }
}

// A card's text shows on its face, drawn after it: in the face's middle the glyphs' pixels stand out from the
// dark face, brighter for an enabled card (white) than for a disabled one (grey).
TEST_F(UiCardSelectTest, CardTextShowsOnTheFace) {
    const u32 face = 0xFF202020;
    const u32 id = Carousel(5, {face});
    UiCardSelectText text{0, 0, 0, TextEncodeId(23)};
    FrameSendMessage(id, UI_CARD_MSG_SET_TEXT, &text, nullptr);
    Decode();
    struct Glyphs {
        u32 pixels, brightest; // pixels well above the face's grey, and the brightest red channel
    };
    auto glyphs = [&](const char *name) {
        Frames(40);
        Render(0xFF808080);
        Render(0xFF808080);
        const std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        Glyphs g{0, 0};
        for (u32 y = HEIGHT / 2 - 30; y < HEIGHT / 2 + 30; ++y) {
            for (u32 x = WIDTH / 2 - 30; x < WIDTH / 2 + 30; ++x) {
                const u32 red = (PixelAt(pixels, x, y) >> 16) & 0xFF;
                g.pixels += red > 0x50 ? 1 : 0;
                g.brightest = std::max(g.brightest, red);
            }
        }
        return g;
    };
    const Glyphs enabled = glyphs("uicardselect_text");
    FrameSendMessage(id, UI_CARD_MSG_DISABLE, (void *)(unsigned_ptr)0, nullptr);
    const Glyphs disabled = glyphs("uicardselect_text_disabled");
    EXPECT_GT(enabled.pixels, 8u);
    EXPECT_GT(disabled.pixels, 8u);
    EXPECT_GT(enabled.brightest, disabled.brightest + 0x20);
    EXPECT_LE(disabled.brightest, 0xA2u);
}

// Vertical text in the language that writes in columns: one character under the other, each moved down by
// the frame's line height, so "OK" stands taller than it is wide.
TEST_F(UiCardSelectTest, ColumnTextStacksItsCharacters) {
    const u32 id = Carousel(5, {0xFF202020});
    UiCardSelectText text{0, UI_CARD_TEXT_VERTICAL, 0, TextEncodeId(23)};
    FrameSendMessage(id, UI_CARD_MSG_SET_TEXT, &text, nullptr);
    Decode();
    // The decoded text laid again in the column language (disabling lays it again).
    const u32 language = TextGetLanguage();
    TextSetLanguage(7);
    FrameSendMessage(id, UI_CARD_MSG_DISABLE, (void *)(unsigned_ptr)0, nullptr);
    Frames(40);
    Render(0xFF808080);
    Render(0xFF808080);
    TextSetLanguage(language);
    const std::vector<u32> pixels = ReadPixels();
    Keep(pixels, "uicardselect_column");
    u32 x0 = WIDTH, x1 = 0, y0 = HEIGHT, y1 = 0;
    for (u32 y = HEIGHT / 2 - 40; y < HEIGHT / 2 + 40; ++y) {
        for (u32 x = WIDTH / 2 - 30; x < WIDTH / 2 + 30; ++x) {
            if (((PixelAt(pixels, x, y) >> 16) & 0xFF) <= 0x50) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    ASSERT_LE(x0, x1);
    EXPECT_GT(y1 - y0, 3 * (x1 - x0) / 2) << x0 << "," << y0 << " " << x1 << "," << y1;
}

TEST_F(UiCardSelectTest, CardTextIsDecodedAndLaidAgainForANewLanguage) {
    const u32 id = Carousel(5, {0xFF2040C0, 0xFF20C040, 0xFFC04020});
    auto textModels = [&](u32 card) {
        UiCardSelectState state{};
        u32 counts[8] = {};
        EXPECT_TRUE(UiCardSelectGetState(id, &state, 8, nullptr, nullptr, counts));
        return counts[card];
    };
    // Text 23 of the sample wording ("OK"), decoded: one line of models.
    UiCardSelectText text{1, 0, 0, TextEncodeId(23)};
    FrameSendMessage(id, UI_CARD_MSG_SET_TEXT, &text, nullptr);
    Decode();
    EXPECT_EQ(textModels(1), 1u);
    EXPECT_EQ(textModels(0), 0u);
    // Disabling lays it again (in grey); vertical text keeps its flag.
    FrameSendMessage(id, UI_CARD_MSG_DISABLE, (void *)(unsigned_ptr)1, nullptr);
    EXPECT_EQ(textModels(1), 1u);
    UiCardSelectText vertical{1, UI_CARD_TEXT_VERTICAL, 0, TextEncodeId(23)};
    FrameSendMessage(id, UI_CARD_MSG_SET_TEXT, &vertical, nullptr);
    Decode();
    Frames(1);
    std::vector<u32> flags;
    State(id, &flags);
    EXPECT_EQ(flags[1] & 0x10, 0x10u);
    EXPECT_EQ(textModels(1), 1u);
    // A new language cuts the decoded part and asks again: the text comes back as one line.
    FrameLanguageMsgData language{0, 0};
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    Decode();
    EXPECT_EQ(textModels(1), 1u);
    // Cleared text: none.
    UiCardSelectText none{1, 0, 0, nullptr};
    FrameSendMessage(id, UI_CARD_MSG_SET_TEXT, &none, nullptr);
    Decode();
    EXPECT_EQ(textModels(1), 0u);
}

} // namespace uicardselect_test
