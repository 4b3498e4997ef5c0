// The selectable text: natural comparison, its number column, decoding, the highlight picture and its
// part in a selectable frame list.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextsel.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

namespace ctltextsel_test {

namespace {

using NoteList = std::vector<std::pair<u32, u32>>;

// Digits inside a text compare by value: in "a2" and "a10" 2 is below 10, although the character
// '2' is above '1'. The prefix sets the base: "0x10" is 16 and beats "15", while "010" is octal 8
// and stays below "9". "a10b" still comes before "a9c", so the larger number does not win there.
// Letters compare by character code, which puts "B" before "a".
TEST(CtlTextNaturalCompareTest, NumbersInsideTexts) {
    struct Case {
        const wchar *a, *b;
        i32 expected;
    } cases[] = {
        {u"a2", u"a10", -1},     {u"x", u"y", -1},          {u"abc", u"abc", 0},
        {u"B", u"a", -1},        {u"item9", u"item10", -1}, {u"a10b", u"a9c", -1},
        {u"0x10", u"15", 1},     {u"010", u"9", -1},        {u"", u"a", -1},
        {u"a07", u"a7", 0},      {u"99999999999", u"4294967295", 0}, // saturated alike
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CtlTextNaturalCompare(c.a, c.b), c.expected);
        // The swapped call must give the exact negation, since a sort needs both directions to
        // agree; equal pairs stay 0.
        EXPECT_EQ(CtlTextNaturalCompare(c.b, c.a), -c.expected);
    }
}

class CtlTextSelTest : public CtlFrameTest {};

TEST_F(CtlTextSelTest, CodedTextDecodedOnceAndTheNumberColumn) {
    Strings({u"hello"});
    u32 parent = Parent();
    // Recording starts before the item exists, so the notification of its first decoding is not
    // missed.
    RecordNotes(parent);
    u32 item = Make(parent, CtlTextSelectableProc, {10, 10, 210, 30}, 0, (void *)Coded(0));
    Decode();
    EXPECT_EQ(Notes(item), (NoteList{{9, 0}}));
    TArray<wchar> text;
    CtlTextSelectableGetText(item, &text);
    EXPECT_EQ(StrCmp(text.Ptr(), u"hello"), 0);
    FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SET_CODED_TEXT, (void *)Coded(0),
                     nullptr); // the same coded text: not decoded again
    Decode();
    // The notes were not cleared after the first decoding, so a second one would raise this count
    // to 2.
    EXPECT_EQ(Notes(item).size(), 1u);

    // Measured before the number is set, as the baseline: the column must add exactly its width of
    // 20.
    const float plain = FrameMeasure(item, {200, 0}).x;
    CtlTextSelectableSetNumber(item, 3, 20);
    EXPECT_EQ(FrameMeasure(item, {200, 0}).x, plain + 20);
    CtlTextSelectableNumber number{0, 0};
    FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_GET_NUMBER, nullptr, &number);
    EXPECT_EQ(number.number, 3);
    EXPECT_EQ(number.columnWidth, 20);
    // Plain text replaces it and needs no decoding.
    FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SET_TEXT, (void *)u"plain", nullptr);
    CtlTextSelectableGetText(item, &text);
    EXPECT_EQ(StrCmp(text.Ptr(), u"plain"), 0);
}

TEST_F(CtlTextSelTest, HighlightPicture) {
    u32 parent = Parent();
    u32 item = Make(parent, CtlTextSelectableProc, {100, 100, 200, 120});
    // The mouse is parked outside the item first, so no hover colours the baseline.
    Move(5, 5);
    Render();
    EXPECT_EQ(PixelAt(ReadPixels(), 150, 110), 0xFF000000u); // unselected, not under the mouse
    FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SELECT, nullptr, nullptr);
    Render();
    EXPECT_PRED2(Near, PixelAt(ReadPixels(), 150, 110), 0xFF808080u);
    Move(150, 110);
    Render();
    EXPECT_PRED2(Near, PixelAt(ReadPixels(), 150, 110), 0xFF969696u);
    // The mouse still rests on the item, so what remains after deselecting is the hover picture
    // alone, darker than selected (0x80) or both together (0x96).
    FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_DESELECT, nullptr, nullptr);
    Render();
    EXPECT_PRED2(Near, PixelAt(ReadPixels(), 150, 110), 0xFF404040u);
}

TEST_F(CtlTextSelTest, ItemsOfASelectableFrameList) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 list = Make(parent, CtlFrameListSelectableProc, {0, 0, 200, 100});
    CtlFrameListSetSortHandler(list, CtlTextSelectableSortByText);
    const wchar *texts[] = {u"item10", u"item9", u"item1"};
    for (u32 i = 0; i < 3; ++i) {
        u32 item = CtlFrameListAddItem(list, CTL_TEXTSELECTABLE_STYLE_SINGLE_LINE, i + 1, CtlTextSelectableProc, nullptr);
        FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SET_TEXT, (void *)texts[i], nullptr);
        // The item joins the list before it has a text, so this message with its code follows the
        // text.
        CtlSendMsg81(list, i + 1);
    }
    std::vector<u32> order;
    for (u32 item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item))
        order.push_back(FrameGetChildCode(item));
    // By number the order is item1, item9, item10, which are codes 3, 2, 1; a plain character
    // comparison would give 3, 1, 2.
    EXPECT_EQ(order, (std::vector<u32>{3, 2, 1}));
    FrameUpdatePositions();

    // A click selects (8 from the list) and activates (the item's 8, passed on as 6).
    FrameRect rect;
    CtlFrameListGetItemRect(list, 2, &rect);
    Click(50, (rect.y0 + rect.y1) / 2);
    // Nothing was cleared before the click, so this also shows that filling and sorting the list
    // sent no notes.
    EXPECT_EQ(Notes(list), (NoteList{{8, 2}, {6, 0}}));
    EXPECT_EQ(CtlTextSelectableIsSelected(CtlFrameListGetItemFrameId(list, 2)), 1u);
    // Made unselectable while selected: the list lets go of it.
    s_notes.clear();
    FrameSendMessage(CtlFrameListGetItemFrameId(list, 2), CTL_TEXTSELECTABLE_MSG_SET_SELECTABLE, nullptr,
                     nullptr);
    EXPECT_EQ(Notes(list), (NoteList{{7, 2}}));
    EXPECT_EQ(CtlTextSelectableIsSelectable(CtlFrameListGetItemFrameId(list, 2)), 0u);
    // Relies on the item having been made unselectable just above; selecting it now must assert.
    TestExpectAssertion(
        [&] {
            FrameSendMessage(CtlFrameListGetItemFrameId(list, 2), CTL_TEXTSELECTABLE_MSG_SELECT, nullptr,
                             nullptr);
        },
        "m_selectable");
}

} // namespace

} // namespace ctltextsel_test
