// The markup walk with a monospace snippet function of the test's own: every character is 10 wide, a run
// fills the snippet rectangle line by line from the pen and reports what it produced.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctltextml.h"
#include "tests/engine/controls/ctltestutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ctlmarkup_test {

using namespace CtlTextMl;

namespace {

// The width is a round number so that expected x positions can be read off as ten times the
// characters before them: text after "one " starts at 40.
constexpr float GLYPH_WIDTH = 10;
constexpr float LINE_H = 16; // the default line height given to the walks

// One call of the snippet function. The text and the style values are copied because the style is
// only lent to the function for that call.
struct Run {
    std::u16string text;
    u32 textFlags;
    u32 textColor;
    i32 textStyle;
    u32 inAnchor;
    u32 anchorValue;
    u32 anchorColor;
    u32 anchorHoverColor;
    std::u16string anchorText;
    FrameRect content;
};
// One call of the image function. The material pointer owns no reference, so use it only to
// compare identity, never to reach the object.
struct Image {
    CRefObject *material; // the material's object: the walk closes its reference after the call
    FrameVec2 position, size, artSize, viewPos, viewSize;
};
struct Walk {
    std::vector<Run> runs;
    std::vector<Image> images;
    float lineHeight = LINE_H;
};

// A text style of -1 means no named style and takes the walk's default line height. Another style
// has its height looked up, so the fake layout follows font changes as the walk does.
float StyleLineHeight(const CtlTextMlStyle &style) {
    return style.textStyle == -1 ? LINE_H : FrameTextStyleGetHeight(style.textStyle);
}

// Lays characters out left to right, wrapping at the rect's right edge; a line feed ends the line.
void Snippet(const CtlTextMlStyle &style, const FrameRect &rect, FrameVec2 *pen, FrameRect *content,
             u32 *count, const wchar *text, void *context) {
    // The context is the Walk that RunWalk hands to Markup as its last argument. Both callbacks
    // append to it.
    auto *walk = (Walk *)context;
    float line = StyleLineHeight(style);
    FrameRect produced = {0, 0, 0, 0};
    bool any = false;
    u32 done = 0;
    // The count goes in as the number of characters on offer and comes back as the number placed,
    // which is how the walk learns that text was left over.
    while (done < *count) {
        if (rect.x0 + pen->x + GLYPH_WIDTH > rect.x1 && pen->x > 0) {
            pen->x = 0;
            pen->y -= line + 2;
        }
        // The y axis points up. The pen is relative to the rectangle's top left corner, so its y
        // goes from 0 into the negative, and a line hangs down from it.
        float top = rect.y1 + pen->y;
        // A line has to fit with its full height. In a rectangle 50 high the tops are 50, 32 and
        // 14, so the third line would end at -2 and is refused. The pen has already moved to that
        // refused line.
        if (top - line < rect.y0) break;
        float x = rect.x0 + pen->x;
        FrameRect glyph = {x, top - line, x + GLYPH_WIDTH, top};
        // The first glyph replaces the box instead of widening it; otherwise the zero rectangle
        // would pull the corner (0, 0) into each result.
        produced = any ? FrameRect{std::min(produced.x0, glyph.x0), std::min(produced.y0, glyph.y0),
                                   std::max(produced.x1, glyph.x1), std::max(produced.y1, glyph.y1)}
                       : glyph;
        any = true;
        ++done;
        if (text[done - 1] == 10) {
            pen->x = 0;
        } else {
            pen->x += GLYPH_WIDTH;
        }
    }
    *content = produced;
    *count = done;
    // A call that places nothing is recorded too, with empty text and a zero rectangle. The number
    // of runs is therefore the number of snippet calls, and the tests rely on this.
    walk->runs.push_back({std::u16string(text, done), style.textFlags, style.textColor, style.textStyle,
                          style.inAnchor, style.anchorValue, style.anchorColor, style.anchorHoverColor,
                          style.anchorText, produced});
}

void ImageRecorder(const CtlTextMlStyle &, HGrMaterial material, FrameVec2 position, FrameVec2 size,
                   FrameVec2 artSize, FrameVec2 viewPos, FrameVec2 viewSize, void *context) {
    ((Walk *)context)
        ->images.push_back({HandleGetObject(material, 0), position, size, artSize, viewPos, viewSize});
}

// The fields not set here stay zero, so a run outside any tag is expected to show text flags 0 and
// colour 0. The anchor colours are what a link uses when its tag gives none.
CtlTextMlStyle BaseStyle() {
    CtlTextMlStyle style{};
    style.textStyle = -1;
    style.anchorColor = 0xFF64BEEB;
    style.anchorHoverColor = 0xFF78D2FF;
    style.anchorTextFlags = 0x100;
    return style;
}

// The default bounds are large enough that short texts neither wrap nor run out of room. Their top
// is at 1000, so expected heights are written as 1000 minus what lies above.
Walk RunWalk(const char16_t *text, FrameRect bounds = {0, 0, 1000, 1000}, FrameRect *extent = nullptr,
             const HGrMaterial *images = nullptr, u32 imageCount = 0, bool withImages = true) {
    Walk walk;
    Markup(BaseStyle(), LINE_H, bounds, extent, text, images, imageCount,
           withImages ? ImageRecorder : nullptr, Snippet, &walk);
    return walk;
}

class MarkupTest : public CtlTest {};

// The bold tag sets bit 1 of the text flags and its closing tag clears it again. Each change of
// style ends the current run.
TEST_F(MarkupTest, BoldWordMakesThreeRuns) {
    Walk walk = RunWalk(u"one <b>two</b> three");
    ASSERT_EQ(walk.runs.size(), 3u);
    EXPECT_EQ(walk.runs[0].text, u"one ");
    EXPECT_EQ(walk.runs[0].textFlags, 0u);
    EXPECT_EQ(walk.runs[1].text, u"two");
    EXPECT_EQ(walk.runs[1].textFlags, 1u);
    EXPECT_EQ(walk.runs[2].text, u" three");
    EXPECT_EQ(walk.runs[2].textFlags, 0u);
    // The runs continue one another on the same line.
    EXPECT_EQ(walk.runs[1].content.x0, 40);
    // Four characters take the first run to 40, and the three of "two" take the second to 70.
    EXPECT_EQ(walk.runs[2].content.x0, 70);
}

// An unmatched closing tag still splits the text into two runs, but it neither changes the flags
// nor moves the pen.
TEST_F(MarkupTest, ClosingWithoutOpeningOnlyRestyles) {
    Walk walk = RunWalk(u"a</b>b");
    ASSERT_EQ(walk.runs.size(), 2u);
    EXPECT_EQ(walk.runs[1].textFlags, 0u);
    EXPECT_EQ(walk.runs[1].content.x0, 10);
}

// The tags overlap instead of nesting. Closing the bold one must remove that entry and keep the
// newer colour; dropping just the newest entry would leave "y" bold and uncoloured.
TEST_F(MarkupTest, ClosingRemovesTheMatchingEntryFromTheMiddle) {
    Walk walk = RunWalk(u"<b><c=@Warning>x</b>y</c>z");
    ASSERT_EQ(walk.runs.size(), 3u);
    EXPECT_EQ(walk.runs[0].textFlags, 1u);
    EXPECT_EQ(walk.runs[0].textColor, 0xFFED0002u);
    EXPECT_EQ(walk.runs[1].textFlags, 0u);
    EXPECT_EQ(walk.runs[1].textColor, 0xFFED0002u);
    EXPECT_EQ(walk.runs[2].textColor, 0u);
}

TEST_F(MarkupTest, QuoteShowsTagsAsText) {
    // The value counts characters: the three of "<b>" are shown as text, then markup resumes. The
    // tag was displayed and not applied, so "x" is not bold.
    Walk walk = RunWalk(u"<quote=3><b>x");
    ASSERT_EQ(walk.runs.size(), 2u);
    EXPECT_EQ(walk.runs[0].text, u"<b>");
    EXPECT_EQ(walk.runs[1].text, u"x");
    EXPECT_EQ(walk.runs[1].textFlags, 0u);
    // Without a value the quote reaches to the end of the text, closing tag included.
    Walk rest = RunWalk(u"a<quote><b>x</b>");
    ASSERT_EQ(rest.runs.size(), 2u);
    EXPECT_EQ(rest.runs[1].text, u"<b>x</b>");
}

// Six hex digits after # and the named classes give opaque colours, while a plain number is taken
// as it stands: 12 stays 12, with alpha 0.
TEST_F(MarkupTest, ColourValues) {
    struct Case {
        const char16_t *text;
        u32 color;
        // The complete log in order; an empty list demands that nothing was reported.
        std::vector<std::string> log;
    } cases[] = {
        {u"<c=#32F00d>x", 0xFF32F00D, {}},
        {u"<c=@ItemCommon>x", 0xFFFFFFFF, {}},
        {u"<c=@ItemRare>x", 0xFFFFD24F, {}},
        {u"<c=0x80102030>x", 0x80102030, {}},
        {u"<c=12>x", 12, {}},
        // Bad hex: the value's error and the list's error; the tag is left without a value.
        {u"<c=#12G456>x",
         0xFFFFFFFF,
         {"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that should "
          "be "
          "a set of six hex digits. Both upper and lower case letters are accepted. Example of a correct "
          "number: \"#32F00d\". Context: \"#12G456>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"=#12G456>"}},
        {u"<c=@NoSuchClass>x",
         0xFFFFFFFF,
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"=@NoSuchClass>"}},
        // A separator: the digits before it are used, the rest is no parameter name.
        {u"<c=1,234>x",
         1,
         {"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text "
          "for an unsigned integer. If this is because of a numerical substitution being made during text "
          "decoding, please use \"[nosep]\" to remove these digit serperators. Context: \"1,234>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \",234>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        // Reading the lines also empties the log, so each case starts without messages from
        // before.
        m_log.Lines();
        Walk walk = RunWalk(c.text);
        ASSERT_EQ(walk.runs.size(), 1u);
        // A colour tag whose value is rejected still takes effect: the run gets 0xFFFFFFFF, not
        // the base style's 0.
        EXPECT_EQ(walk.runs[0].textColor, c.color);
        EXPECT_EQ(m_log.Lines(), c.log);
    }
}

TEST_F(MarkupTest, ParameterSeries) {
    ParamSeries params;
    // Doubled blanks and a blank inside a coordinate are accepted. The text value keeps its own
    // blank and runs up to the tag's end.
    const wchar *text = u" size=(32, 16)  halign=right viewPos=(1,2) text=Hello there>rest";
    const wchar *end = ConvertParamSeries(text, &params);
    // The parser stops on the closing bracket and does not step past it.
    EXPECT_EQ(*end, '>');
    // Each parameter has one bit at its enum position. Comparing the whole mask also shows that no
    // other parameter was marked.
    EXPECT_EQ(params.specifiedParams,
              (1u << PARAM_SIZE) | (1u << PARAM_HALIGN) | (1u << PARAM_VIEW_POS) | (1u << PARAM_TEXT));
    EXPECT_EQ(params.size.x, 32);
    EXPECT_EQ(params.size.y, 16);
    EXPECT_EQ(params.halign, HALIGN_RIGHT);
    EXPECT_EQ(params.viewPos.y, 2);
    EXPECT_EQ(std::u16string(params.text), u"Hello there");
    EXPECT_TRUE(m_log.Lines().empty());

    // A repeated parameter is ignored; its value is then no parameter name.
    end = ConvertParamSeries(u"=1 =2>", &params);
    // The first value wins. Parsing then resumes at the ignored "2", which gives the second
    // message below.
    EXPECT_EQ(params.value, 1u);
    std::vector<std::string> lines = m_log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. "
                        "Full Context: \"=1 =2>");
    EXPECT_EQ(lines[1],
              "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"2>");

    // Coordinate errors.
    struct Case {
        const char16_t *text;
        const char *log;
    } cases[] = {
        {u"size=32>", "CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
                      "parenthesis. Example: \"(200, 100)\" Context: \"32>"},
        {u"size=(x,1)>",
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but only 0 "
         "dimension(s) could be parsed out. Context: \"(x,1)>"},
        {u"size=(1;2)>",
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but "
         "could not be found. Context: \";2)>"},
        {u"size=(1,2;>",
         "CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but the "
         "coordinate's end was not found after 2 dimensions were parsed out. Context: \"(1,2;>"},
        {u"halign=middle>",
         "CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: "
         "\"halign=middle>"},
        {u"fileId=x>", "CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: "
                       "\"fileId=x>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        ConvertParamSeries(c.text, &params);
        // The same params object serves every call, so 0 here also shows that a call clears the
        // marks left by the one before.
        EXPECT_EQ(params.specifiedParams, 0u);
        lines = m_log.Lines();
        ASSERT_GE(lines.size(), 1u);
        // Only the first message is compared, because the parser may go on into the rest of the
        // tag and report more.
        EXPECT_EQ(lines[0], c.log);
    }
    // A coordinate may end at the tag's end; parsing goes on after it.
    end = ConvertParamSeries(u"size=(3,4>", &params);
    EXPECT_TRUE(params.Has(PARAM_SIZE));
    // The bracket was used up as the end of the coordinate, so the parser ran on to the
    // terminating zero. A caller must be ready for either ending.
    EXPECT_EQ(*end, 0);
}

TEST_F(MarkupTest, BreaksAndParagraphs) {
    Walk walk = RunWalk(u"a<br>b<p>c<brx>d");
    ASSERT_EQ(walk.runs.size(), 4u);
    EXPECT_EQ(walk.runs[0].content.y1, 1000);
    EXPECT_EQ(walk.runs[1].content.y1, 1000 - LINE_H);
    // One line height for the break and two for the paragraph put "c" at 1000 - 48 = 952.
    EXPECT_EQ(walk.runs[2].content.y1, 1000 - 3 * LINE_H);
    // The last break is one and a half line heights, 24, snapped to pixels just as the expected
    // value is.
    EXPECT_EQ(walk.runs[3].content.y1, 1000 - 3 * LINE_H - FrameSnapToPixel(1.5f * LINE_H));
    EXPECT_EQ(walk.runs[3].content.x0, 0);
}

// The unknown tag disappears along with its parameters: "b=1" is neither shown as text nor
// reported separately.
TEST_F(MarkupTest, UnknownTagIsLoggedAndSkipped) {
    Walk walk = RunWalk(u"a<zap b=1>b");
    ASSERT_EQ(walk.runs.size(), 2u);
    EXPECT_EQ(walk.runs[1].text, u"b");
    EXPECT_EQ(m_log.Lines(),
              std::vector<std::string>{
                  "CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zap b=1>"});
}

TEST_F(MarkupTest, ImageIndexError) {
    // Indices count from 0, so 2 is the first one outside this table of two.
    HGrMaterial table[2] = {TestMaterial(), TestMaterial()};
    Walk walk = RunWalk(u"<img=2 size=(8,8)>x", {0, 0, 1000, 1000}, nullptr, table, 2);
    EXPECT_TRUE(walk.images.empty());
    EXPECT_EQ(m_log.Lines(), std::vector<std::string>{
                                 "CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 2, "
                                 "but only 2 image filenames have been specified (max image index = 1). "
                                 "Context: \"<img=2 size=(8,8)>"});
    walk = RunWalk(u"<img=1 size=(8,4)>x", {0, 0, 1000, 1000}, nullptr, table, 2);
    ASSERT_EQ(walk.images.size(), 1u);
    // A reference of its own on the table's material.
    EXPECT_EQ(walk.images[0].material, HandleGetObject(table[1], 0));
    // The tag gives only size=(8,4); the art size and the view size both follow from it.
    EXPECT_EQ(walk.images[0].artSize.x, 8);
    EXPECT_EQ(walk.images[0].viewSize.y, 4);
    // The walk closes only the references it took, so the table's handles remain the test's to
    // close.
    for (HGrMaterial material : table) HandleClose(material);
}

TEST_F(MarkupTest, ImageTagErrors) {
    HGrMaterial table[1] = {TestMaterial()};
    struct Case {
        const char16_t *text;
        const char *log;
    } cases[] = {
        {u"<img size=(8,8)>",
         "CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image "
         "tag must be specified. Examples: \"img=3\" or \"img fileId=1337\". Context: "
         "\"<img size=(8,8)>"},
        {u"<img=0>",
         "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
         "Example: \"size=(32,32)\" Context: \"<img=0>"},
        {u"<img=0 size=(8,0)>", "CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions "
                                "greater than zero. Context: \"<img=0 size=(8,0)>"},
        {u"<img fileId=0 size=(8,8)>",
         "CtlTextMl::MarkupTagImage() ERROR: The image file specified using file "
         "ID 0 does not exist in this client's archive. Context: \"<img fileId=0 "
         "size=(8,8)>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        Walk walk = RunWalk(c.text, {0, 0, 1000, 1000}, nullptr, table, 1);
        EXPECT_TRUE(walk.images.empty());
        // Comparing the whole list shows that the first error ends the tag: exactly one message,
        // and no image.
        EXPECT_EQ(m_log.Lines(), std::vector<std::string>{c.log});
    }
    // Warnings only: the image is placed.
    Walk walk = RunWalk(u"<img=0 fileId=5 size=(8,8) viewSize=(4,4)>", {0, 0, 1000, 1000}, nullptr, table, 1);
    EXPECT_EQ(walk.images.size(), 1u);
    EXPECT_EQ(m_log.Lines().size(), 2u);
    HandleClose(table[0]);
}

TEST_F(MarkupTest, FontOfAnotherLineHeightStartsANewLine) {
    i32 big = TestTextStyle(1, u"big", 30);
    // With -1 the run could not be told from one in the base style, so the test stops here.
    ASSERT_NE(big, -1);
    Walk walk = RunWalk(u"<font=$big>x</font>y");
    ASSERT_EQ(walk.runs.size(), 2u);
    EXPECT_EQ(walk.runs[0].textStyle, big);
    // Even at the start of the text the line of the old height ends first.
    EXPECT_EQ(walk.runs[0].content.y1, 1000 - LINE_H);
    EXPECT_EQ(walk.runs[0].content.y0, 1000 - LINE_H - 30);
    EXPECT_EQ(walk.runs[1].textStyle, -1);
    // Going back to height 16 is again a change of height, so "y" starts at the left below the 30
    // high line, at 954, and not beside "x".
    EXPECT_EQ(walk.runs[1].content.y1, 1000 - LINE_H - 30);
    EXPECT_EQ(walk.runs[1].content.x0, 0);
}

TEST_F(MarkupTest, LeftImageNarrowsTheLinesBesideIt) {
    HGrMaterial table[1] = {TestMaterial()};
    // 20 characters a line at full width (200), 16 beside the image.
    std::u16string text = u"<img=0 size=(40,40)>" + std::u16string(60, u'x');
    FrameRect extent;
    Walk walk = RunWalk(text.c_str(), {0, 0, 200, 1000}, &extent, table, 1);
    ASSERT_EQ(walk.images.size(), 1u);
    EXPECT_EQ(walk.images[0].position.x, 0);
    // The position is the image's lower left corner: 40 high and hung from the top at 1000, it
    // ends at 960.
    EXPECT_EQ(walk.images[0].position.y, 960);
    ASSERT_GE(walk.runs.size(), 2u);
    // The first run starts at the image's top right and fills the lines down to the image's bottom (and the
    // one extra line of the snippet rectangle).
    EXPECT_EQ(walk.runs[0].content.x0, 40);
    EXPECT_EQ(walk.runs[0].content.y1, 1000);
    // Beside the image (200 - 40) / 10 = 16 characters fit on a line. The tops are 1000, 982 and
    // 964, so the third line ends at 948, below the image's bottom at 960, and fits only thanks to
    // the extra line.
    EXPECT_EQ(walk.runs[0].text.size(), 16u * 3);
    // Then the full width again, after a line break.
    EXPECT_EQ(walk.runs[1].content.x0, 0);
    // 60 characters less the 48 beside the image.
    EXPECT_EQ(walk.runs[1].text.size(), 12u);
    EXPECT_LT(walk.runs[1].content.y1, walk.runs[0].content.y0);
    EXPECT_EQ(extent.x0, 0);
    EXPECT_EQ(extent.y1, 1000);
    HandleClose(table[0]);
}

TEST_F(MarkupTest, TextThatDoesNotFitStops) {
    // If the walk went on after the text that did not fit, the bold "k" would show up as a second
    // run.
    std::u16string text = std::u16string(30, u'x') + u"<b>k";
    Walk walk = RunWalk(text.c_str(), {0, 0, 50, 40});
    // Two lines of five fit in the rectangle and a third in its extra line; nothing after is laid out.
    ASSERT_EQ(walk.runs.size(), 1u);
    // The tops are 40, 22 and 4, so the lines end at 24, 6 and -12.
    EXPECT_EQ(walk.runs[0].text.size(), 15u);
}

TEST_F(MarkupTest, AnchorsAndLists) {
    Walk walk = RunWalk(u"<a=7 color=#F0E6D0 text=go>x</a><li size=(8,8)>y</li>");
    ASSERT_EQ(walk.runs.size(), 2u);
    EXPECT_EQ(walk.runs[0].inAnchor, 1u);
    EXPECT_EQ(walk.runs[0].anchorValue, 7u);
    EXPECT_EQ(walk.runs[0].anchorColor, 0xFFF0E6D0u);
    // The tag gives no hover colour, so it is derived from the tag's own colour and not taken from
    // the base style: red F0 and green E6 rise to FF, blue D0 to EE.
    EXPECT_EQ(walk.runs[0].anchorHoverColor, 0xFFFFFFEEu);
    EXPECT_EQ(walk.runs[0].anchorText, u"go");
    EXPECT_EQ(walk.runs[1].inAnchor, 0u);
    // The item starts on a new line, indented by three default line heights; its bullet sits left of it.
    EXPECT_EQ(walk.runs[1].content.x0, 3 * LINE_H);
    EXPECT_EQ(walk.runs[1].content.y1, 1000 - LINE_H);
    // The bullet needs no image table; RunWalk was given none here.
    ASSERT_EQ(walk.images.size(), 1u);
    // The item's text starts at 48. The bullet is 8 wide and ends half a line height, 8, before
    // the text, so its left edge is at 32.
    EXPECT_EQ(walk.images[0].position.x, -8 - LINE_H / 2 + 3 * LINE_H);
    // The bullet's top is level with the top of the item's line at 984, which puts its lower edge
    // at 976.
    EXPECT_EQ(walk.images[0].position.y, 1000 - LINE_H - 8);
}

} // namespace

} // namespace ctlmarkup_test
