// Pictures of character creation's sex page on the software device: each card shows its sex's picture,
// drawn into the card's 256 x 512 render target where the device renders to textures, and as the plain
// picture card where it cannot.
#include "engine/frame/frint.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/grdev.h"
#include "game/char/chardata.h"
#include "game/ui/char/crint.h"
#include "game/ui/uipregame.h"
#include "tests/game/ui/uitestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace crpicture_test {

constexpr u32 FILE_SEX0 = 164467, FILE_SEX1 = 164465, FILE_CELL = 164435, FILE_PICK_BACKGROUND = 164437;
constexpr u32 FILE_TRACK = 164459;

// The pregame scene's answer to where the character stands on the screen (normalized y of its feet and head).
f32 s_anchors[2] = {-0.5f, 0.5f};
i32 SceneProc(const FrameMsgHdr &hdr, void *, void *out) {
    if (hdr.msgId == UI_PREGAME_MSG_GET_SCREEN_RANGE && out) memcpy(out, s_anchors, sizeof(s_anchors));
    return 0;
}

class CharCreatePictureTest : public UiTest {
protected:
    // The picture against the golden file of the name, colour for colour (TN_UPDATE_GOLDENS=1 writes it).
    static void CompareGolden(const std::vector<u32> &pixels, const std::string &name) {
        const std::string path = std::string(TN_UICHAR_GOLDEN_DIR) + "/" + name + ".tga";
        const char *update = getenv("TN_UPDATE_GOLDENS");
        if (update && !strcmp(update, "1")) {
            const void *levels[1] = {pixels.data()};
            TArray<u8> bytes;
            ASSERT_TRUE(ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, 1, &bytes));
            std::filesystem::create_directories(TN_UICHAR_GOLDEN_DIR);
            std::ofstream(path, std::ios::binary).write((const char *)bytes.Ptr(), bytes.Count());
            return;
        }
        const std::string file = TestReadFile(path);
        ASSERT_FALSE(file.empty()) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
        u32 format = 0, levels = 0;
        ImgDims dims = {};
        ASSERT_TRUE(ImgTgaProbe(file.data(), (u32)file.size(), &format, &dims, &levels));
        ASSERT_EQ(dims.cx, WIDTH);
        ASSERT_EQ(dims.cy, HEIGHT);
        std::vector<u32> golden(WIDTH * HEIGHT);
        void *bits[1] = {golden.data()};
        ImgTgaRead(file.data(), (u32)file.size(), GR_FORMAT_ARGB8888, dims, 1, bits, nullptr);
        u32 off = 0;
        for (u32 i = 0; i < WIDTH * HEIGHT; ++i) off += (pixels[i] & 0xFFFFFF) != (golden[i] & 0xFFFFFF);
        EXPECT_EQ(off, 0u) << name;
    }
    // How many pixels of the picture show a colour (within the device's rounding).
    static u32 CountNear(const std::vector<u32> &pixels, u32 color) {
        u32 count = 0;
        for (u32 p : pixels) count += Near(p | 0xFF000000, color | 0xFF000000) ? 1 : 0;
        return count;
    }
    std::vector<u32> Picture(bool targets, bool reset = false) {
        const u32 caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
        if (!targets)
            GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS,
                                  caps & ~DX_CAPS_RENDER_TARGET_TEXTURES);
        CharCreateContext context(0);
        const u32 page = Make(0, CharCreateSexProc, {0, 0, (float)WIDTH, (float)HEIGHT}, 0, &context);
        FrameShow(page, 1);
        for (u32 pass = 0; pass < 45; ++pass) {
            // A device reset half way: the page makes its targets again and gives the cards their materials.
            if (reset && pass == 20) GrDeviceReset(m_device);
            float elapsed = 1.0f / 60;
            FrameMsgBroadcast(FRAME_MSG_UPDATE, nullptr, nullptr);
            FrameMsgBroadcast(FRAME_MSG_RENDER, &elapsed, nullptr);
            Render();
        }
        std::vector<u32> pixels = ReadPixels();
        const char *name = !targets ? "charcreate_sex_no_targets"
                           : reset  ? "charcreate_sex_reset"
                                    : "charcreate_sex";
        Keep(pixels, name);
        // Both 256 x 512 previews on their cards, as drawn into the targets or as the plain pictures.
        if (!reset) CompareGolden(pixels, name);
        FrameDestroy(page);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS, caps);
        return pixels;
    }
};

TEST_F(CharCreatePictureTest, TheSexCardsShowTheirPicturesWithOrWithoutRenderTargets) {
    const std::vector<u32> rendered = Picture(true), plain = Picture(false), reset = Picture(true, true);
    for (const std::vector<u32> *pixels : {&rendered, &plain}) {
        // Each picture is cut into four cells of their own colours; every cell of both shows on its card.
        for (u32 file : {FILE_SEX0, FILE_SEX1})
            for (u32 cell = 0; cell < 4; ++cell) {
                const u32 color = ArtColor(file, (cell % 2) * 32 + 16, (cell / 2) * 64 + 32);
                EXPECT_GT(CountNear(*pixels, color), 400u)
                    << file << " cell " << cell << (pixels == &rendered ? " rendered" : " plain");
            }
    }
    // The 256 x 512 target holds the picture once, upright and whole: the card drawn from it matches the
    // plain picture card almost pixel for pixel (the edges of the cells may round differently).
    u32 shown = 0, differ = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const u32 a = rendered[i] | 0xFF000000, b = plain[i] | 0xFF000000;
        if (a == 0xFF000000 && b == 0xFF000000) continue;
        ++shown;
        differ += Near(a, b) ? 0 : 1;
    }
    EXPECT_GT(shown, 10000u);
    EXPECT_LT(differ, shown / 10) << differ << " of " << shown;
    u32 afterReset = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        afterReset += Near(reset[i] | 0xFF000000, rendered[i] | 0xFF000000) ? 0 : 1;
    EXPECT_LT(afterReset, shown / 10) << afterReset << " of " << shown;
}

// A picker of the appearance state, open: its background behind rows of cells filled from the bottom, each
// cell a preview in its frame; the count's cells show and no more.
TEST_F(CharCreatePictureTest, AnOpenPickerShowsOneFramedCellPerChoice) {
    CharCreateContext context(0);
    context.SetState(3);
    const u32 property = CHAR_APPEARANCE_HAIR_COLOR;
    const u32 count = std::min(CharCreateAppearanceChoiceCount(context.GetRace(), context.GetSex(),
                                                               context.GetProfession(), property),
                               CHAR_CREATE_PICK_CELLS);
    ASSERT_GE(count, 4u) << "the sample tables give hair colours";
    CharCreatePickParam param = {&context, property, 5};
    const u32 picker = FrameCreate(0, 0x100, 0, CharCreateAppearancePickProc, &param, nullptr);
    const u32 rows = (count + 3) / 4;
    const float height = (float)rows * 73 + 27;
    FrameSetPosition(picker, {40, 50}, {308, height});
    FrameSendMessage(picker, CHAR_CREATE_PICK_MSG_OPEN, (void *)1, nullptr);
    for (u32 pass = 0; pass < 60; ++pass) {
        FrameTickData tick = {1.0f / 60, 1.0f / 60};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
        FrameTimerAdvanceAll(1.0f / 60);
        Render();
    }
    const std::vector<u32> pixels = ReadPixels();
    Keep(pixels, "charcreate_picker");
    CompareGolden(pixels, "charcreate_picker");
    // A pixel of the picker, from its top-left corner.
    auto at = [&](float x, float y) { return PixelAt(pixels, (u32)(40 + x), (u32)(50 + y)); };
    // Every choice's cell shows its preview over its place; cells lie in rows of four from the bottom.
    for (u32 i = 0; i < count; ++i) {
        const float x = (float)(i % 4) * 73 + 8, y = height - (float)(i / 4 + 1) * 73 - 23;
        EXPECT_FALSE(Near(at(x + 34, y + 34), 0xFF000000)) << "cell " << i;
    }
    // Each cell is framed: the frame art's ring colour runs along the cells' edges.
    const u32 ring = ArtColor(FILE_CELL, 1, 1) | 0xFF000000;
    u32 ringPixels = 0;
    for (u32 p : pixels) ringPixels += Near(p | 0xFF000000, ring) ? 1 : 0;
    EXPECT_GT(ringPixels, count * 100) << ringPixels;
    // The background's grid shows at its corner.
    EXPECT_FALSE(Near(at(2, 2), 0xFF000000));
    (void)FILE_PICK_BACKGROUND;
    // Hovering a cell lifts it: it grows to 78.2 units within a few smoothing times; leaving puts it back.
    // (Not the current choice's cell, which stays lifted.)
    const u32 current =
        CharCreateAppearanceDecode(property, context.GetAppearanceProperty(property), context.GetRace(),
                                   context.GetSex(), context.GetProfession());
    const u32 cell = FrameGetChild(picker, 3 + (current == 1 ? 2 : 1));
    auto settle = [&](u32 hover) {
        FrameMsgSend(FrameFromId(cell), FRAME_MSG_MOUSE_HOVER, (void *)(unsigned_ptr)hover, nullptr);
        for (u32 pass = 0; pass < 60; ++pass) {
            FrameTickData tick = {1.0f / 60, 1.0f / 60};
            FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
            FrameUpdatePositions();
        }
        const FrameRect r = FrameGetFrameRect(cell);
        return r.x1 - r.x0;
    };
    EXPECT_NEAR(settle(1), 78.2f, 0.5f);
    EXPECT_NEAR(settle(0), 68.0f, 0.5f);
    // The arrow keys move the choice (right: the next, wrapping); a press on a cell takes its choice.
    auto choice = [&] {
        return CharCreateAppearanceDecode(property, context.GetAppearanceProperty(property),
                                          context.GetRace(), context.GetSex(), context.GetProfession());
    };
    FrameKeyMsg right = {30, 0, 0};
    FrameMsgSend(FrameFromId(picker), FRAME_MSG_KEY_DOWN, &right, nullptr);
    EXPECT_EQ(choice(), (current + 1) % count);
    FrameMouseMsg press = {};
    FrameMsgSend(FrameFromId(FrameGetChild(picker, 3 + 2)), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_EQ(choice(), 2u);
    FrameDestroy(picker);
}

// The body page's height slider beside the character: its track line runs from the middle of the screen to
// the right edge at the slider's value, the line's body stretched and the art's last 87 pixels (the line's
// end) one to one at the right; a greater height moves the line along the character, and the page sways the
// line's art with time.
TEST_F(CharCreatePictureTest, TheHeightSliderDrawsItsTrackLineEndingAtTheRightAndSwaysIt) {
    const u32 root = Make(0, SceneProc, {0, 0, (float)WIDTH, (float)HEIGHT});
    CharCreateContext context(root);
    const u32 page =
        FrameCreate(root, 0, CHAR_CREATE_CHILD_BODY_SCALE, CharCreateBodyScaleProc, &context, nullptr);
    // The Game frame's form puts the page over the right half of the screen.
    FrameSetPosition(page, {WIDTH / 2.0f, 0}, {WIDTH / 2.0f, (float)HEIGHT});
    const u32 body = ArtColor(FILE_TRACK, 10, 16) | 0xFF000000;
    const u32 end = ArtColor(FILE_TRACK, 250, 16) | 0xFF000000;
    ASSERT_FALSE(Near(body, end));
    struct Line {
        u32 bodyPixels = 0, endPixels = 0;
        u32 bodyX0 = WIDTH, bodyX1 = 0, endX0 = WIDTH, endX1 = 0;
        u32 row = 0; // the lowest row of the line's end (UI units, up)
    };
    // Draws the page at the height; the page's clock stands still (it sways the line's texture with time)
    // but for `sway` seconds on the first pass.
    auto draw = [&](i32 height, float sway) {
        context.SetAppearanceProperty(CHAR_APPEARANCE_HEIGHT, (u32)height);
        for (u32 pass = 0; pass < 90; ++pass) {
            float elapsed = pass ? 0 : sway;
            FrameMsgBroadcast(FRAME_MSG_RENDER, &elapsed, nullptr);
            FrameUpdatePositions();
            Render();
        }
        const std::vector<u32> pixels = ReadPixels();
        if (sway == 0) {
            Keep(pixels, "charcreate_height_" + std::to_string(height + 8));
            CompareGolden(pixels, "charcreate_height_" + std::to_string(height + 8));
        }
        Line line;
        for (u32 y = 0; y < HEIGHT; ++y)
            for (u32 x = 0; x < WIDTH; ++x) {
                const u32 p = PixelAt(pixels, x, y);
                if (Near(p, body)) {
                    ++line.bodyPixels;
                    line.bodyX0 = std::min(line.bodyX0, x);
                    line.bodyX1 = std::max(line.bodyX1, x);
                } else if (Near(p, end)) {
                    ++line.endPixels;
                    line.endX0 = std::min(line.endX0, x);
                    line.endX1 = std::max(line.endX1, x);
                    if (line.endPixels == 1) line.row = y;
                }
            }
        return line;
    };
    const Line low = draw(-8, 0), high = draw(7, 0);
    for (const Line *line : {&low, &high}) {
        // The line is the slider's width (half the screen) and 32 pixels high; its end takes the last 87.
        EXPECT_NEAR(line->endX1 - line->endX0 + 1, CHAR_CREATE_TRACK_END, 2);
        EXPECT_NEAR(line->endX1 + 1, WIDTH, 2);
        EXPECT_NEAR(line->bodyX0, WIDTH / 2, 2);
        EXPECT_NEAR(line->bodyX1 + 1, WIDTH - CHAR_CREATE_TRACK_END, 2);
        EXPECT_GT(line->endPixels, CHAR_CREATE_TRACK_END * 28);
        EXPECT_GT(line->bodyPixels, (WIDTH / 2 - CHAR_CREATE_TRACK_END) * 28);
    }
    // The tallest and the smallest character's lines lie the slider's whole travel apart (182 - 32 pixels).
    EXPECT_NEAR(std::abs((i32)high.row - (i32)low.row), 150, 3) << high.row << " " << low.row;
    // A quarter of the sway's period on, the art has moved its furthest: 0.011021 of its 256 pixels, so the
    // line's end shows about 3 pixels further left (the art's start wraps in at the right).
    const Line swayed = draw(7, 1.5707964f / 5.737337f);
    EXPECT_NEAR((i32)high.endX0 - (i32)swayed.endX0, 3, 1);
    EXPECT_NEAR((i32)high.endX1 - (i32)swayed.endX1, 3, 1);
    FrameDestroy(root);
}

} // namespace crpicture_test
