// The frame API's content and text calls on the content layers (model ownership, empty art, refused
// arguments, opacity), and the non-client titles and hot-key texts with the language change.
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grfont.h"
#include "tests/engine/frame/frtestutil.h"
#include "tests/engine/gr/grfontrange.h"
#include "tests/engine/text/txtestutil.h"
#include "tests/testutil.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace frcontentapi_test {

namespace {

using frtest::Behaviour;

void WriteBytes(const std::string &path, const std::vector<u8> &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char *)bytes.data(), (long)bytes.size());
}

// The drawing fixture with the text layer and a fixed-advance font (7 units a letter at a 16-unit line).
class FrameContentApiTest : public frtest::FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        GrFontRegister();
        FrameTextRegister();
        const std::string path = m_dir.File("ascii.rng");
        WriteBytes(path, SolidRange(0x7F - 0x21, 2, 6, 10));
        m_font = std::u16string(path.begin(), path.end());
        const u32 extents[2] = {8, 16};
        const wchar *names[1] = {m_font.c_str()};
        const FrameFontRange range[1] = {{0x21, 0x7F}};
        FrameFontDefine(0, 0, 0, 0, extents, 1, names, range);
        const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        FrameTextStyleSet(0, 0, 0, white, nullptr);
    }
    void TearDown() override {
        FrameDrawTest::TearDown();
        FrameFontShutdown();
        FrameTextReset();
        g_frameTextStyleSeam.Register(nullptr);
        g_frameFontSeam.Register(nullptr);
        g_grFontSeam.Register(nullptr);
    }
    // A frame whose paint runs body on layer 0 and 6 rebuilds.
    u32 Painted(std::function<void(u32 id, const FramePaintData &paint)> body) {
        Behaviour b;
        b.paint = std::move(body);
        return Make(0, ++m_code, {0, 0, 100, 100}, 0, std::move(b));
    }
    u32 LayerModels(u32 frameId, u32 layer) {
        TArray<HGrModel> list;
        FrameContentCollectLayer(FrameFromId(frameId), layer, &list);
        return list.Count();
    }
    TestTempDir m_dir;
    std::u16string m_font;
    u32 m_code = 0;
};

TEST_F(FrameContentApiTest, TextModelsBelongToTheLayerOrAreShared) {
    TArray<HGrModel> mine;
    u32 shared = 0, taken = 0;
    shared = Painted([&](u32 id, const FramePaintData &paint) {
        if (paint.layers & 1u << 6)
            FrameAddText(id, u"AB CD", 5, {0, 0, 20, 100}, 0, -1, 0, 0, nullptr, &mine, 6);
    });
    taken = Painted([&](u32 id, const FramePaintData &paint) {
        if (paint.layers & 1u << 6) {
            FrameAddTextEx(id, {u"AB CD", 5, {0, 0, 20, 100}, 0, 0, nullptr, nullptr});
        }
    });
    Render();
    // Two lines each; the caller's array holds the models the layer holds too (two references each).
    ASSERT_EQ(mine.Count(), 2u);
    EXPECT_EQ(LayerModels(shared, 6), 2u);
    EXPECT_EQ(LayerModels(taken, 6), 2u);
    for (u32 i = 0; i < mine.Count(); ++i) {
        EXPECT_EQ(GrModelGetObject(mine[i])->GetRefCount(), 2u);
        HandleClose(mine[i]);
    }
}

TEST_F(FrameContentApiTest, ArtChecksAndEmptyRects) {
    HGrModel out = (HGrModel)1;
    u32 frame = Painted([&](u32 id, const FramePaintData &paint) {
        if (!(paint.layers & 1)) return;
        FrameAddArt(id, {10, 10, 10, 40}, u"none.tga", {64, 32}, {0, 0}, {8, 8}, 7, 0, 0, &out);
    });
    Render();
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(LayerModels(frame, 0), 0u);
    // Every art condition is checked and reported before anything is done.
    out = (HGrModel)1;
    FrameAddArt(frame, {0, 0, 10, 10}, u"none.tga", {48, 64}, {0, 0}, {8, 8}, 7, 0, 0, &out);
    EXPECT_EQ(out, nullptr);
    FrameAddArtGrid(frame, {0, 0, 10, 10}, nullptr, {64, 64}, 7, 0, 0, &out);
    FrameAddModels(frame, 2, nullptr, 0);
    FrameAddImage(frame, {0, 0, 10, 10}, nullptr, 0, 0, &out);
    FrameAddImage(frame, {0, 0, 10, 10}, nullptr, 0, FRAME_CONTENT_LAYERS, nullptr);
    FrameInvalidateLayers(frame, 0);
    FrameAddColorRect({0, {0, 0, 1, 1}, 0xFFFFFFFF, ~0u, 0, &out});
    EXPECT_EQ(out, nullptr);
}

TEST_F(FrameContentApiTest, SnappingOpacityAndMeasures) {
    const FrameRect snapped = FrameSnapRectToPixel({0.2f, 1.005f, 10.5f, 11.0f});
    EXPECT_EQ(snapped.x0, 1);
    EXPECT_EQ(snapped.y0, 1);
    EXPECT_EQ(snapped.x1, 11);
    EXPECT_EQ(snapped.y1, 11);
    u32 frame = Painted([](u32, const FramePaintData &) {});
    FrameSetOpacity(frame, 0.5f);
    EXPECT_EQ(FrameGetOpacity(frame), 0.5f);
    FrameSetOpacity(frame, 1.5f); // refused
    EXPECT_EQ(FrameGetOpacity(frame), 0.5f);
    FrameFadeOpacity(frame, 0.5f, 2.0f, 1, 0); // refused
    EXPECT_EQ(FrameGetOpacity(frame), 0.5f);
    const FrameVec2 none = FrameMeasureText(frame, u"", 0, {0, 0, 100, 100}, 0, -1, 0, nullptr);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    EXPECT_EQ(FrameTextStyleGetHeight(FRAME_TEXT_STYLE_DEFAULT), 0);
    EXPECT_EQ(FrameGetTextHeight(frame), 16);
}

// Titles and hot keys: decoded by the text engine, empty until then; a language change decodes the titles
// again (not the hot keys) and is broadcast; flag 1 leaves the fonts alone.
class FrameTitleTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        FrameTextRegister();
        FrameNonclientTextRegister();
        FrameCoreStartup(800, 600, 1);
        SetFiles(0, 1);
        SetFiles(3, 1);
        m_english = &PutFile(0, 0, {TestPlainRecord(u"Bag"), TestPlainRecord(u"B")});
        m_german = &PutFile(3, 0, {TestPlainRecord(u"Tasche"), TestPlainRecord(u"T")});
    }
    void TearDown() override {
        FrameCoreShutdown();
        FrameTextReset();
        g_frameTextStyleSeam.Register(nullptr);
        g_frameFontSeam.Register(nullptr);
        g_frameNonClientSeam.Register(nullptr);
        TextTest::TearDown();
    }
    TestFiles::File *m_english = nullptr, *m_german = nullptr;
};

TEST_F(FrameTitleTest, TitlesAreDecodedAndRedecodedOnALanguageChange) {
    static std::vector<FrameLanguageMsgData> s_language;
    s_language.clear();
    FrameProc proc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_LANGUAGE) s_language.push_back(*(FrameLanguageMsgData *)data);
        return FrameCallBaseProc(hdr, data, out);
    };
    const u32 bag = FrameCreate(0, 0, 1, proc, nullptr, nullptr);
    FrameRegisterMessage(bag, FRAME_MSG_LANGUAGE);
    m_english->ready = false;
    FrameSetTitle(bag, TextEncodeId(0));
    FrameSetHotkey(bag, TextEncodeId(1));
    EXPECT_EQ(std::u16string(FrameGetTitle(bag)), u"");
    EXPECT_EQ(std::u16string(FrameGetHotkey(bag)), u"");
    m_english->ready = true;
    TextCacheUpdate(100);
    EXPECT_EQ(std::u16string(FrameGetTitle(bag)), u"Bag");
    EXPECT_EQ(std::u16string(FrameGetHotkey(bag)), u"B");
    // A frame without texts has empty ones.
    const u32 plain = FrameCreate(0, 0, 2, proc, nullptr, nullptr);
    EXPECT_EQ(std::u16string(FrameGetTitle(plain)), u"");

    // Flag 1: titles decoded again in the text engine's language, fonts and screen untouched.
    TextSetLanguage(3);
    const FrameVec2 screen = FrameGetScreenSize();
    FrameSetLanguage(3, 1);
    TextCacheUpdate(100);
    EXPECT_EQ(std::u16string(FrameGetTitle(bag)), u"Tasche");
    EXPECT_EQ(std::u16string(FrameGetHotkey(bag)), u"B");
    EXPECT_EQ(FrameGetScreenSize().x, screen.x);
    ASSERT_EQ(s_language.size(), 1u); // the subscribed frame hears it
    EXPECT_EQ(s_language[0].language, 3u);
    EXPECT_EQ(s_language[0].value, 0u);
    FrameSetLanguage(3, 2);
    EXPECT_EQ(s_language.back().value, 1u);

    // A destroyed frame's pending decodes never arrive.
    m_german->ready = false;
    FrameSetTitle(bag, TextEncodeId(1));
    FrameDestroy(bag);
    m_german->ready = true;
    TextCacheUpdate(100);
    FrameSetTitle(0, TextEncodeId(0)); // refused: no frame
    FrameSetTitle(plain, nullptr);     // refused: no text
}

// A title from a server is outside text: a malformed coded string decodes to an empty title (the text
// engine logs it) and the frame keeps working.
TEST_F(FrameTitleTest, MalformedCodedTitleDecodesToAnEmptyTitle) {
    const u32 frame = FrameCreate(0, 0, 3, nullptr, nullptr, nullptr);
    const wchar notAValue[] = {1, 0};                                   // the first word is no value word
    const wchar cut[] = {(wchar)(WORD_VALUE_BASE | WORD_BIT_MORE), 0}; // a number cut after its first digit
    for (const wchar *coded : {notAValue, cut}) {
        EXPECT_FALSE(TextValidateCoded(coded));
        FrameSetTitle(frame, coded);
        TextCacheUpdate(100);
        EXPECT_EQ(std::u16string(FrameGetTitle(frame)), u"");
    }
    FrameSetTitle(frame, TextEncodeId(0));
    TextCacheUpdate(100);
    EXPECT_EQ(std::u16string(FrameGetTitle(frame)), u"Bag");
}

} // namespace

} // namespace frcontentapi_test
