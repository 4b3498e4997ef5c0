// The frame text layer: font definitions and their cache with slot fallback, the scale factor, styles,
// line breaking (both CJK tables), layout into line records and models, and decodes keyed by frame and param.
// Fonts are range files the test writes: solid blocks of a fixed advance (7 pixels a character, 4 a space
// at a 16-pixel line), so every width below is exact.
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "tests/engine/gr/grfontrange.h"
#include "tests/engine/text/txtestutil.h"
#include "tests/testutil.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace frtext_test {

namespace {

void WriteBytes(const std::string &path, const std::vector<u8> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

struct Line {
    std::u16string drawn;
    u32 consumed;
    bool operator==(const Line &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Line &line) {
    return out << "{\"" << std::string(line.drawn.begin(), line.drawn.end()) << "\", " << line.consumed << "}";
}

class FrameTextTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        GrMaterialRegister();
        GrTextureRegister();
        GrFontRegister();
        FrameTextRegister();
        FrameCoreStartup(800, 600, 1);
        // ASCII and kana/CJK punctuation, each character a 6 x 10 block in an 8 x 16 cell.
        m_ascii = Wide(m_dir.File("ascii.rng"));
        m_kana = Wide(m_dir.File("kana.rng"));
        WriteBytes(m_dir.File("ascii.rng"), SolidRange(0x7F - 0x21, 2, 6, 10));
        WriteBytes(m_dir.File("kana.rng"), SolidRange(0x100, 2, 6, 10));
        DefineFixed(0, 0, 0, 16);
        const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        FrameTextStyleSet(0, 0, 0, white, u"normal");
    }
    void TearDown() override {
        for (HGrModel model : m_models) HandleClose(model);
        FrameCoreShutdown();
        FrameFontShutdown();
        FrameTextReset();
        g_frameTextStyleSeam.Register(nullptr);
        g_grFontSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        TextTest::TearDown();
    }
    void DefineFixed(u32 language, u32 step, u32 slot, u32 height, u32 flags = 0) {
        const u32 extents[2] = {8, height};
        const wchar *names[2] = {m_ascii.c_str(), m_kana.c_str()};
        const FrameFontRange ranges[2] = {{0x21, 0x7F}, {0x3000, 0x3100}};
        FrameFontDefine(language, step, slot, flags, extents, 2, names, ranges);
    }
    std::vector<Line> Lay(const std::u16string &text, FrameRect rect, u32 flags = 0, FrameVec2 *pen = nullptr,
                          u32 *chars = nullptr, FrameRect *bounds = nullptr) {
        TArray<FrameTextLine> lines;
        u32 consumed = 0;
        FrameRect b{};
        FrameTextParams params{FRAME_TEXT_PARAM_LINE_DATA | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_BOUNDS, &b,
                               &consumed, &lines, pen};
        if (pen) params.flags |= FRAME_TEXT_PARAM_PEN;
        FrameTextLayout(FrameGetRoot(), (const wchar *)text.c_str(), (u32)text.size(), &rect, flags, -1, 0, 0,
                        &params, nullptr);
        std::vector<Line> out;
        for (u32 i = 0; i < lines.Count(); ++i)
            out.push_back({std::u16string(lines[i].text, lines[i].drawn), lines[i].consumed});
        if (chars) *chars = consumed;
        if (bounds) *bounds = b;
        m_lines.clear();
        for (u32 i = 0; i < lines.Count(); ++i) m_lines.push_back(lines[i]);
        return out;
    }
    TestTempDir m_dir;
    std::u16string m_ascii, m_kana;
    std::vector<HGrModel> m_models;
    std::vector<FrameTextLine> m_lines;
};

// The line-breaking and layout cases, one table: text, rect width, flags, the lines laid out.
TEST_F(FrameTextTest, LineBreakingCases) {
    struct Case {
        const char *what;
        std::u16string text;
        float width;
        u32 flags;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"empty text", u"", 100, 0, {}},
        {"fits", u"Hello world", 200, 0, {{u"Hello world", 11}}},
        // "Hello world" is 74 wide; 60 holds "Hello wo": the space is consumed, not drawn.
        {"break before the space", u"Hello world", 58, 0, {{u"Hello", 6}, {u"world", 5}}},
        {"word cut", u"ABCDEFGHIJ", 30, 0, {{u"ABCD", 4}, {u"EFGH", 4}, {u"IJ", 2}}},
        {"newline", u"AB\nCD", 200, 0, {{u"AB", 3}, {u"CD", 2}}},
        // '(' may not end a line: no break before the '\n', and none earlier: the word is cut at the '\n'.
        {"newline after line-end char", u"A(\nB", 200, 0, {{u"A(", 2}, {u"", 1}, {u"B", 1}}},
        {"single line", u"Hello world", 58, FRAME_TEXT_SINGLE_LINE, {{u"Hello wo", 8}}},
        // Kana are 6 wide: 20 holds three. They break anywhere, but not before U+3002 (line-start table):
        // the break goes before U+3046.
        {"cjk line start", u"\u3042\u3044\u3046\u3002\u3048", 20, 0,
         {{u"\u3042\u3044", 2}, {u"\u3046\u3002\u3048", 3}}},
        // ... nor after U+300C (line-end table): the break goes before it.
        {"cjk line end", u"\u3042\u3044\u300C\u3046\u3048", 20, 0,
         {{u"\u3042\u3044", 2}, {u"\u300C\u3046\u3048", 3}}},
        {"cjk plain", u"\u3042\u3044\u3046\u3048", 20, 0, {{u"\u3042\u3044\u3046", 3}, {u"\u3048", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        u32 chars = 0;
        EXPECT_EQ(Lay(c.text, {0, 0, c.width, 1000}, c.flags, nullptr, &chars), c.lines);
        u32 total = 0;
        for (const Line &line : c.lines) total += line.consumed;
        EXPECT_EQ(chars, total);
    }
}

TEST_F(FrameTextTest, EmptyTextLeavesTheBoundsInverted) {
    u32 chars = 7;
    FrameRect bounds;
    EXPECT_TRUE(Lay(u"", {10, 20, 110, 220}, 0, nullptr, &chars, &bounds).empty());
    EXPECT_EQ(chars, 0u);
    EXPECT_EQ(bounds.x0, 110);
    EXPECT_EQ(bounds.y0, 220);
    EXPECT_EQ(bounds.x1, 10);
    EXPECT_EQ(bounds.y1, 20);
}

TEST_F(FrameTextTest, PenOffsetMovesAWholeWordToTheNextLine) {
    // Thirteen letters are 91 wide: they fit 100 but not the 90 left after the pen.
    FrameVec2 pen{10, 0};
    EXPECT_EQ(Lay(u"ABCDEFGHIJKLM", {0, 0, 100, 1000}, 0, &pen),
              (std::vector<Line>{{u"", 0}, {u"ABCDEFGHIJKLM", 13}}));
    // The pen moved down one line and ends behind the text.
    EXPECT_EQ(pen.y, -(16 + 2));
    EXPECT_EQ(pen.x, 91);
    // Without the pen the word is cut.
    EXPECT_EQ(Lay(u"ABCDEFGHIJKLMNO", {0, 0, 100, 1000}),
              (std::vector<Line>{{u"ABCDEFGHIJKLMN", 14}, {u"O", 1}}));
}

TEST_F(FrameTextTest, LinePlacementAndAlignment) {
    // Two lines of a 16-high font: the first at the top edge, each next one 18 lower.
    Lay(u"AB CD", {0, 0, 20, 100});
    ASSERT_EQ(m_lines.size(), 2u);
    EXPECT_EQ(m_lines[0].y0, 84);
    EXPECT_EQ(m_lines[0].y1, 100);
    EXPECT_EQ(m_lines[1].y0, 66);
    EXPECT_EQ(m_lines[0].x1 - m_lines[0].x0, 14);
    // Right-aligned wins over centred; bottom over vertical centring.
    Lay(u"AB", {0, 0, 100, 100}, FRAME_TEXT_RIGHT | FRAME_TEXT_CENTER | FRAME_TEXT_BOTTOM | FRAME_TEXT_VCENTER);
    EXPECT_EQ(m_lines[0].x0, 86);
    EXPECT_EQ(m_lines[0].y0, 0);
    Lay(u"AB", {0, 0, 100, 100}, FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER);
    EXPECT_EQ(m_lines[0].x0, 43);
    EXPECT_EQ(m_lines[0].y0, 42);
    // The height holds round((h + 2) / 18) lines: 36 holds two.
    EXPECT_EQ(Lay(u"A B C D", {0, 0, 10, 36}).size(), 2u);
    // A rect turned inside out lays out one empty line that consumes nothing.
    u32 chars = 9;
    EXPECT_EQ(Lay(u"AB", {10, 10, 0, 0}, 0, nullptr, &chars), (std::vector<Line>{{u"", 0}}));
    EXPECT_EQ(chars, 0u);
}

TEST_F(FrameTextTest, ModelsOnePerLineAndTheMeasure) {
    TArray<HGrModel> models;
    const FrameRect rect{0, 0, 60, 100};
    FrameCreateTextModels(FrameGetRootId(), u"Hello world", 11, rect, 0, -1, 0, 0, nullptr, &models);
    EXPECT_EQ(models.Count(), 2u);
    for (u32 i = 0; i < models.Count(); ++i) m_models.push_back(models[i]);
    const FrameVec2 size = FrameMeasureText(FrameGetRootId(), u"Hello world", 11, rect, 0, -1, 0, nullptr);
    EXPECT_EQ(size.x, 35);
    EXPECT_EQ(size.y, 16 + 18);
    const FrameVec2 none = FrameMeasureText(FrameGetRootId(), u"", 0, rect, 0, -1, 0, nullptr);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

TEST_F(FrameTextTest, BreakOpportunities) {
    struct Case {
        std::u16string text;
        u32 position;
        bool allowed;
    };
    const Case cases[] = {
        {u" A", 0, true},           {u"AB", 0, false},         {u"AB", 1, false},
        {u"A B", 1, true},          {u"A B", 2, false},         {u"\u3042\u3044", 1, true},
        {u"A\u3044", 1, true},      {u"\u3042B", 1, true},     {u"\u3042\u3002", 1, false},
        {u"\u300C\u3042", 1, false}, {u"A\u2019", 1, false},    {u"\u2019 ", 1, false},
        {u"\u3042!", 1, false},     {u"(\n", 1, false},        {u"A\n", 1, true},
    };
    for (const Case &c : cases) {
        const wchar *text = (const wchar *)c.text.c_str();
        EXPECT_EQ(FrameTextCanBreakBefore(text + c.position, text), c.allowed)
            << std::string(c.text.begin(), c.text.end()) << " @" << c.position;
    }
    EXPECT_TRUE(FrameTextIsCjk(0x3000));
    EXPECT_TRUE(FrameTextIsCjk(0xFFDC));
    EXPECT_FALSE(FrameTextIsCjk(0xFFDD));
    EXPECT_FALSE(FrameTextIsCjk(0x9FB0));
    EXPECT_TRUE(FrameTextIsCjk(0xAC00));
}

TEST_F(FrameTextTest, FontSlotsFallBackToTheNearestLowerDefinition) {
    DefineFixed(0, 0, 2, 20, 0x8);
    float height = 0;
    u32 flags = 99;
    HGrFont font = nullptr;
    FrameFontGet(1, &font, &height, &flags);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(flags, 0u);
    HandleClose(font);
    FrameFontGet(7, nullptr, &height, &flags);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(flags, 0u);
    FrameFontGet(2, nullptr, &height, &flags);
    EXPECT_EQ(flags, 0x8u);
    // A language without fonts uses language 0; the built-in font serves when none are defined at all.
    FrameFontSetLanguage(5);
    FrameFontGet(0, nullptr, &height, nullptr);
    EXPECT_EQ(height, 16);
    FrameFontSetLanguage(0);
}

TEST_F(FrameTextTest, ScaleFactor) {
    DefineFixed(0, 1, 0, 20);
    EXPECT_FLOAT_EQ(FrameFontGetScaleFactor(), 1.0f);
    FrameFontSetScale(1);
    EXPECT_FLOAT_EQ(FrameFontGetScaleFactor(), 1.25f);
    EXPECT_FLOAT_EQ(FrameGetTextScaleFactor(), 1.25f);
    EXPECT_EQ(FrameGetTextHeight(FrameGetRootId()), 20);
    // Steps beyond the defined ones use the last.
    FrameFontSetScale(4);
    EXPECT_FLOAT_EQ(FrameFontGetScaleFactor(), 1.25f);
    FrameFontSetScale(-1);
    EXPECT_FLOAT_EQ(FrameFontGetScaleFactor(), 0.9f);
    EXPECT_EQ(FrameRefreshTextScale(), -1);
    EXPECT_FALSE(FrameIsTextScaleAuto());
    FrameFontSetScale(0);
}

TEST_F(FrameTextTest, StylesAndFontFlags) {
    const u8 red[4] = {0x00, 0x00, 0xFF, 0x80};
    const u8 clear[4] = {1, 2, 3, 0};
    FrameTextStyleSet(3, 0, 0x40, red, u"Red");
    EXPECT_EQ(FrameTextStyleGet(3).color, 0x80FF0000u);
    EXPECT_EQ(FrameTextStyleFind(u"RED"), 3);
    EXPECT_EQ(FrameTextStyleFind(u"blue"), -1);
    // Grown entries are white with alpha; beyond the table the last style; the walk skips no-alpha styles.
    EXPECT_EQ(FrameTextStyleGet(1).color, 0xFFFFFFFFu);
    EXPECT_EQ(FrameTextStyleGet(9).flags, 0x40u);
    EXPECT_EQ(FrameTextStyleGet((u32)-1).flags, 0x40u);
    (void)clear;
    TestExpectAssertion([&] { FrameTextStyleSet(4, 0, 0, clear, nullptr); }, "color.a != 0");
    struct Case {
        u32 in, out;
    };
    const Case cases[] = {{0x59, 0x01}, {0x58, 0x08}, {0x50, 0x40}, {0x10, 0x10}, {0x106, 0x106}, {0x19, 0x01}, {0x1C1, 0x181}};
    for (const Case &c : cases) EXPECT_EQ(FrameTextCombineFontFlags(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(FrameTextStyleGetHeight(0), 16);
    EXPECT_EQ(FrameTextStyleGetHeight(FRAME_TEXT_STYLE_DEFAULT), 0);
}

TEST_F(FrameTextTest, FrameTextStyleIsInheritedAndAnnounced) {
    static std::vector<u32> s_msgs;
    s_msgs.clear();
    FrameProc proc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_TEXT_STYLE) s_msgs.push_back(hdr.frameId);
        return FrameCallBaseProc(hdr, data, out);
    };
    const u8 white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    DefineFixed(0, 0, 1, 20);
    FrameTextStyleSet(2, 1, 0, white, nullptr);
    u32 parent = FrameCreate(0, 0, 1, proc, nullptr, nullptr);
    FrameSetTextStyle(parent, 2);
    EXPECT_EQ(s_msgs, std::vector<u32>{parent});
    u32 child = FrameCreate(parent, 0, 1, proc, nullptr, nullptr);
    EXPECT_EQ(FrameGetTextHeight(child), 20);
    EXPECT_EQ(FrameGetTextHeight(FrameGetRootId()), 16);
}

// Decodes are keyed by (frame id, param): a second request replaces the first, and a destroyed frame's
// requests never arrive.
TEST_F(FrameTextTest, DecodesDeliverTheNewestRequest) {
    SetFiles(0, 1);
    TestFiles::File &file = PutFile(0, 0, {TestPlainRecord(u"first"), TestPlainRecord(u"second")});
    file.ready = false;
    static std::vector<std::pair<u32, std::u16string>> s_got;
    s_got.clear();
    FrameProc proc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == FRAME_MSG_STRING) {
            auto *msg = (FrameStringMsgData *)data;
            s_got.push_back({msg->param, (const char16_t *)msg->text});
        }
        return FrameCallBaseProc(hdr, data, out);
    };
    u32 frame = FrameCreate(0, 0, 1, proc, nullptr, nullptr);
    u32 other = FrameCreate(0, 0, 2, proc, nullptr, nullptr);
    FrameDecodeString(frame, TextEncodeId(0), 5);
    FrameDecodeString(frame, TextEncodeId(1), 5);
    FrameDecodeString(frame, TextEncodeId(0), 6);
    FrameDecodeString(other, TextEncodeId(0), 5);
    EXPECT_EQ(FrameDecodePendingCount(), 3u);
    FrameDestroy(other);
    EXPECT_EQ(FrameDecodePendingCount(), 2u);
    file.ready = true;
    TextCacheUpdate(100);
    std::sort(s_got.begin(), s_got.end());
    EXPECT_EQ(s_got, (std::vector<std::pair<u32, std::u16string>>{{5, u"second"}, {6, u"first"}}));
    EXPECT_EQ(FrameDecodePendingCount(), 0u);
}

} // namespace

} // namespace frtext_test
