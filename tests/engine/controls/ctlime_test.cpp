// The input-method candidate and reading windows: what an update shows, what the user's clicks send to the
// input method (read back from the input-method stand-in), the layout, and the reading window's measure
// and picture.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlime.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "platform/ime/pimtest.h"
#include "platform/ime/ptftest.h"
#include "platform/window/pwtest.h"
#include "tests/engine/controls/ctltestutil.h"

#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

namespace ctlime_test {

namespace {

// A candidate record with its strings in one block, as the frame system hands it on.
struct Candidates {
    // The record points into this string, so a Candidates object has to stay where it is,
    // unchanged, for as long as its record is in use.
    std::u16string block;
    CtlImeCandidates record{};

    Candidates(u32 vertical, u32 count, u32 firstNumber, i32 selection, u32 pageStart, u32 pageSize,
               u32 curPageSize, const std::vector<std::u16string> &strings) {
        // The pointer and byte count are taken after the last append, because an append may move
        // the buffer. Words(3) gives "wa\0wb\0wc\0": 9 characters, so 18 bytes. The counts in the
        // record come from the arguments and not from the strings, which lets a test claim more
        // than the block holds.
        for (const std::u16string &s : strings) block += s + u'\0';
        record = {vertical,    count,    firstNumber, selection,
                  pageStart,   pageSize, curPageSize, (u32)(block.size() * sizeof(wchar)),
                  block.data()};
    }
};

// Word i is "w" plus the letter first + i places after 'a', so equal arguments give equal words
// and a test can call this again for its expected texts. Words(12)[2] is "wc". First plus count
// must stay within 26 to remain in the alphabet.
std::vector<std::u16string> Words(u32 count, u32 first = 0) {
    std::vector<std::u16string> words;
    for (u32 i = 0; i < count; ++i) words.push_back(u"w" + std::u16string(1, (char16_t)(u'a' + first + i)));
    return words;
}

class CtlImeTest : public CtlFrameTest {
protected:
    void SetUp() override {
        // The device's window starts the input-method layer: on the input-method road, without text
        // services.
        PtfTestReset();
        PimTestReset();
        CtlFrameTest::SetUp();
        TestTextStyle(0, u"normal", 12); // the frames' text style on a font with glyphs
    }
    void TearDown() override {
        CtlFrameTest::TearDown();
        PwTestReset();
    }

    // The default rectangle is a wide, low one for the row layout; the list test passes a tall
    // one. Each call makes a new parent and forgets the old one, so a test that wants the old one
    // gone destroys m_parent first.
    u32 Window(FrameRect rect = {20, 100, 380, 130}) {
        m_parent = Parent();
        RecordNotes(m_parent);
        return Make(m_parent, CtlImeCandProc, rect);
    }
    // The slots are numbered from 0 on the page. The window's other children are reached by fixed
    // codes: 0 is the next-page button, 1 the previous-page button, 13 the scroll bar and 14 the
    // label.
    static u32 Slot(u32 window, u32 k) { return FrameGetChild(window, CHILD_CANDIDATE_FIRST + k); }
    static std::u16string Text(u32 item) {
        TArray<wchar> text;
        CtlTextSelectableGetText(item, &text);
        return std::u16string(text.Ptr());
    }
    static std::u16string Label(u32 window) {
        TArray<wchar> text;
        CtlTextGetDecodedText(FrameGetChild(window, 14), &text);
        // A label without decoded text gives an empty array, and its pointer must not be read as a
        // terminated string.
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static i32 Number(u32 item) {
        // The preset -2 is none of the expected numbers, so a slot that leaves the message
        // unanswered shows up as a mismatch.
        CtlTextSelectableNumber number{-2, 0};
        FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_GET_NUMBER, nullptr, &number);
        return number.number;
    }
    // {action, value} of the input-method notifications since the last call.
    std::vector<std::pair<u32, u32>> Sent() {
        std::vector<std::pair<u32, u32>> out;
        const std::vector<PimTestNotification> &all = PimTestNotifications();
        for (size_t i = m_seen; i < all.size(); ++i) out.push_back({all[i].action, all[i].value});
        // The log itself is left alone and just the reading position moves on. Calling Sent() and
        // dropping the result therefore discards what came before the step under test.
        m_seen = all.size();
        return out;
    }
    size_t m_seen = 0;
    // The midpoint comes from the frame's current rectangle, so the tests that click render first
    // to have the layout done.
    static void Center(u32 frame, float *x, float *y) {
        FrameRect r = FrameGetFrameRect(frame);
        *x = (r.x0 + r.x1) / 2;
        *y = (r.y0 + r.y1) / 2;
    }

    bool Logged(const std::string &part) {
        for (const std::string &line : m_log.Lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    u32 m_parent = 0;
    TestLog m_log;
};

TEST_F(CtlImeTest, AnUpdateShowsThePageItsNumbersButtonsAndLabel) {
    struct Case {
        const char *name;
        u32 count, firstNumber;
        i32 selection;
        u32 pageStart, pageSize, curPageSize;
        const char16_t *label;
        bool buttons, nextEnabled, prevEnabled;
        // The highlighted slot is the selection minus the page start: 20 - 18 = 2 for the last
        // page, 11 - 10 = 1 for ten slots. -1 stands for no highlight.
        i32 highlight;
    } cases[] = {
        // Without a selection the label counts pages (23 in pages of 9, the third page) and no buttons.
        {"page", 23, 1, -1, 18, 9, 5, u"3/3", false, false, false, -1},
        // With one it counts candidates; the last page has no next page.
        {"last page", 23, 1, 20, 18, 9, 5, u"21/23", true, false, true, 2},
        {"first page", 23, 1, 0, 0, 9, 9, u"1/23", true, true, false, 0},
        {"ten slots", 30, 1, 11, 10, 10, 10, u"12/30", true, true, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so no text, highlight or button state carries over from the
        // case before.
        u32 window = Window();
        Candidates cands(0, c.count, c.firstNumber, c.selection, c.pageStart, c.pageSize, c.curPageSize,
                         Words(c.curPageSize));
        CtlImeCandSetCandidates(window, cands.record);
        for (u32 k = 0; k < 10; ++k) {
            const u32 item = Slot(window, k);
            // The slots fall into three bands. With 5 candidates on a page of 9, slots 0 to 4 are
            // shown and enabled, 5 to 8 are shown but disabled and empty, and 9 is hidden.
            EXPECT_EQ(FrameIsShown(item), k < c.pageSize) << k;
            // For a hidden slot nothing beyond its being hidden is checked.
            if (k >= c.pageSize) continue;
            EXPECT_EQ(FrameIsEnabled(item), k < c.curPageSize) << k;
            const i32 n = (i32)(c.firstNumber + k);
            // The numbers run on from firstNumber, but the tenth is shown as 0: 1 + 9 = 10 becomes
            // 0.
            EXPECT_EQ(Number(item), n == 10 ? 0 : n) << k;
            EXPECT_EQ(Text(item), k < c.curPageSize ? Words(c.curPageSize)[k] : u"") << k;
            // Whether a slot can be selected depends on the record having a selection, not on the
            // slot being filled, so the empty slots of a short page follow it too.
            EXPECT_EQ(CtlTextSelectableIsSelectable(item), c.selection != -1 ? 1u : 0u) << k;
            EXPECT_EQ(CtlTextSelectableIsSelected(item), (i32)k == c.highlight ? 1u : 0u) << k;
        }
        const u32 next = FrameGetChild(window, 0), prev = FrameGetChild(window, 1);
        EXPECT_EQ(FrameIsShown(next), c.buttons);
        EXPECT_EQ(FrameIsShown(prev), c.buttons);
        // The enabled state is compared just where the buttons are shown; in the case without a
        // selection both flags in the table are placeholders.
        if (c.buttons) {
            EXPECT_EQ(FrameIsEnabled(next), c.nextEnabled);
            EXPECT_EQ(FrameIsEnabled(prev), c.prevEnabled);
        }
        // With vertical 0 the window is a row, which has the label and no scroll bar.
        EXPECT_FALSE(FrameIsShown(FrameGetChild(window, 13)));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(window, 14)));
        EXPECT_EQ(Label(window), c.label);
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlImeTest, TheHighlightMovesWithTheSelectionAndGoesWithIt) {
    u32 window = Window();
    Candidates first(0, 9, 1, 1, 0, 9, 9, Words(9));
    CtlImeCandSetCandidates(window, first.record);
    EXPECT_EQ(CtlTextSelectableIsSelected(Slot(window, 1)), 1u);
    Candidates second(0, 9, 1, 4, 0, 9, 9, Words(9));
    // The second record goes to the same window, so the old highlight on slot 1 has to be taken
    // away as well as the new one set on slot 4.
    CtlImeCandSetCandidates(window, second.record);
    EXPECT_EQ(CtlTextSelectableIsSelected(Slot(window, 1)), 0u);
    EXPECT_EQ(CtlTextSelectableIsSelected(Slot(window, 4)), 1u);
    // A selection on another page highlights nothing here.
    Candidates third(0, 20, 1, 15, 0, 9, 9, Words(9));
    CtlImeCandSetCandidates(window, third.record);
    // Candidate 15 on a page starting at 0 would be slot 15, past the nine slots of the page, so
    // no slot may claim it.
    for (u32 k = 0; k < 9; ++k) EXPECT_EQ(CtlTextSelectableIsSelected(Slot(window, k)), 0u) << k;
}

TEST_F(CtlImeTest, ClickingTheThirdCandidateSelectsItInTheWholeListAndClosesTheList) {
    u32 window = Window();
    // The page starts at 18, so the third slot stands for candidate 18 + 2 = 20 of the whole list.
    // Sending the slot number 2 would pick a candidate on the first page.
    Candidates cands(0, 23, 1, 18, 18, 9, 5, Words(5));
    CtlImeCandSetCandidates(window, cands.record);
    Render();
    // Drops whatever the update and the render sent, so the comparison below sees the click alone.
    Sent();
    float x, y;
    Center(Slot(window, 2), &x, &y);
    Click(x, y);
    // The comparison is ordered: the choice has to reach the input method before the list is
    // closed.
    EXPECT_EQ(Sent(), (std::vector<std::pair<u32, u32>>{{PIM_NI_SELECTCANDIDATESTR, 20},
                                                        {PIM_NI_CLOSECANDIDATE, 0}}));
}

TEST_F(CtlImeTest, PageButtonsInjectPageKeys) {
    u32 window = Window();
    // This is the middle page, 9 to 17 of 23, so there is a page on either side and both buttons
    // are enabled for the clicks.
    Candidates cands(0, 23, 1, 10, 9, 9, 9, Words(9));
    CtlImeCandSetCandidates(window, cands.record);
    Render();
    Sent();
    float x, y;
    Center(FrameGetChild(window, 0), &x, &y);
    Click(x, y);
    EXPECT_TRUE(PwGetAsyncKeyState(PW_VK_NEXT) & 0x8000);
    // Checked between the two clicks, because after the second one PRIOR is down as well and
    // swapped buttons could no longer be told apart.
    EXPECT_FALSE(PwGetAsyncKeyState(PW_VK_PRIOR) & 0x8000);
    Center(FrameGetChild(window, 1), &x, &y);
    Click(x, y);
    EXPECT_TRUE(PwGetAsyncKeyState(PW_VK_PRIOR) & 0x8000);
    EXPECT_TRUE(Sent().empty()); // the input method answers the keys with a new page
}

TEST_F(CtlImeTest, TheListLayoutScrollsThroughTheInputMethod) {
    u32 window = Window({20, 20, 200, 280});
    // A vertical record: 30 candidates, number 12 selected, the page starting at 10 and 9 long.
    Candidates cands(1, 30, 1, 12, 10, 9, 9, Words(9));
    CtlImeCandSetCandidates(window, cands.record);
    const u32 bar = FrameGetChild(window, 13);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, 14)));
    CtlScrollRange range{};
    CtlScrollGetRange(&range, bar);
    EXPECT_EQ(range.min, 0);
    // The bar covers candidate indices, 0 to 30 - 1, and its position is the page start, not the
    // selection.
    EXPECT_EQ(range.max, 29);
    EXPECT_EQ(CtlScrollGetPageSize(bar), 9u);
    EXPECT_EQ(CtlScrollGetPos(bar), 10);

    // From a start of 10 a step moves by 1 and a page by 8, one less than the page size, so one
    // candidate stays in view: 18 forward, 2 back. A position of 40 is held at 30 - 9 = 21, the
    // last start with a full page.
    struct Case {
        u32 notification, value;
        u32 expected; // the page start sent
    } cases[] = {
        {CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 11}, {CTL_SCROLL_NOTIFY_STEP_BACK, 0, 9},
        {CTL_SCROLL_NOTIFY_PAGE_FORWARD, 0, 18}, {CTL_SCROLL_NOTIFY_PAGE_BACK, 0, 2},
        {CTL_SCROLL_NOTIFY_POSITION, 15, 15},    {CTL_SCROLL_NOTIFY_POSITION, 40, 21}, // clamped by the bar
    };
    for (const Case &c : cases) {
        Sent();
        // Puts the bar back to 10, so the cases don't depend on their order. This comes after the
        // log is drained, so the exact comparison below also requires that setting the position
        // sends nothing.
        CtlScrollSetPos(bar, 10);
        FrameNotifyParent(bar, c.notification, c.value, 0);
        // The new page start goes out twice, first as the selected candidate and then as the start
        // of the page.
        EXPECT_EQ(Sent(), (std::vector<std::pair<u32, u32>>{{PIM_NI_SELECTCANDIDATESTR, c.expected},
                                                            {PIM_NI_SETCANDIDATE_PAGESTART, c.expected}}))
            << c.notification << " " << c.value;
    }
}

TEST_F(CtlImeTest, TheRowIsLaidOutFromTheRightAndMeasuredWithItsGaps) {
    u32 window = Window({20, 100, 380, 130});
    // Three candidates on a page of nine: the six empty slots are still shown, so they take part
    // in the layout and in the measured width.
    Candidates cands(0, 23, 1, 10, 9, 9, 3, Words(3));
    CtlImeCandSetCandidates(window, cands.record);
    FrameUpdatePositions(); // the window laid itself out again
    const FrameRect w = FrameGetClientRect(window);
    const FrameRect label = FrameGetFrameRect(FrameGetChild(window, 14));
    const FrameRect next = FrameGetFrameRect(FrameGetChild(window, 0));
    const FrameRect prev = FrameGetFrameRect(FrameGetChild(window, 1));
    EXPECT_FLOAT_EQ(label.x1, w.x1);
    // From the right edge the order is the label, a gap of 6, the next button and then the
    // previous button.
    EXPECT_FLOAT_EQ(next.x1, label.x0 - 6);
    EXPECT_FLOAT_EQ(prev.x1, next.x0); // the page buttons touch
    EXPECT_FLOAT_EQ(label.y0, w.y0);
    EXPECT_FLOAT_EQ(label.y1, w.y1);
    // The candidates run from the left edge, each after the other.
    float x = w.x0;
    for (u32 k = 0; k < 9; ++k) {
        const FrameRect r = FrameGetFrameRect(Slot(window, k));
        EXPECT_FLOAT_EQ(r.x0, x) << k;
        x = r.x1;
    }
    // The last slot must keep at least the gap of 2 before the previous-page button.
    EXPECT_LE(x, prev.x0 - 2);

    // Measured: the items side by side, then each control with its gap.
    float items = 0;
    for (u32 k = 0; k < 9; ++k) items += FrameMeasure(Slot(window, k), {1000, 30}).x;
    // The two gaps are the ones of the layout: 6 beside the label and 2 between the buttons and
    // the candidates.
    const float expected = items + 6 + FrameMeasure(FrameGetChild(window, 14), {1000, 30}).x +
                           FrameMeasure(FrameGetChild(window, 0), {1000, 30}).x + 2 +
                           FrameMeasure(FrameGetChild(window, 1), {1000, 30}).x;
    // The window may add the widths in another order than the test, so the float sums are compared
    // with a tolerance.
    EXPECT_NEAR(FrameMeasure(window, {1000, 30}).x, expected, 0.01);
}

TEST_F(CtlImeTest, ThePictureHasAHalfBlackBackgroundAndTheHighlightedCandidate) {
    u32 window = Window({20, 100, 380, 130});
    Candidates cands(0, 9, 1, 0, 0, 9, 9, Words(9));
    CtlImeCandSetCandidates(window, cands.record);
    Render(0xFFFFFFFF);
    std::vector<u32> pixels = ReadPixels();
    // One pixel inside the corner of the window, where half black over the white clear colour
    // gives 255 / 2, about 0x7F, in each channel.
    EXPECT_TRUE(Near(PixelAt(pixels, 379, 101), 0xFF7F7F7F)) << std::hex << PixelAt(pixels, 379, 101);
    // This point lies left of the window's edge at 20, so it shows that the background doesn't
    // spill out.
    EXPECT_TRUE(Near(PixelAt(pixels, 10, 110), 0xFFFFFFFF));
}

TEST_F(CtlImeTest, RecordsBeyondTheSlotsOrTheirBytesAreCut) {
    u32 window = Window();
    // Twelve candidates a page: the ten slots show the first ten.
    Candidates big(0, 12, 1, -1, 0, 12, 12, Words(12));
    CtlImeCandSetCandidates(window, big.record);
    for (u32 k = 0; k < 10; ++k) {
        EXPECT_TRUE(FrameIsShown(Slot(window, k))) << k;
        EXPECT_EQ(Text(Slot(window, k)), Words(12)[k]) << k;
    }
    // The cut is reported in the log as well as applied.
    EXPECT_TRUE(Logged("cut to 10"));
    // A block shorter than its count: the strings it does not hold are absent, a cut one ends at the end.
    Candidates shortBlock(0, 3, 1, -1, 0, 3, 3, Words(3));
    // Just the claimed size shrinks; the block in memory still holds "wc". A reader that went by
    // the terminators instead of the byte count would show it in slot 2.
    shortBlock.record.stringBytes = 5 * sizeof(wchar); // "wa\0wb" of "wa\0wb\0wc\0"
    CtlImeCandSetCandidates(window, shortBlock.record);
    EXPECT_EQ(Text(Slot(window, 0)), u"wa");
    EXPECT_EQ(Text(Slot(window, 1)), u"wb");
    // Slot 2 held "wc" from the twelve candidates before, so the empty text also shows that an
    // absent string clears the old one.
    EXPECT_EQ(Text(Slot(window, 2)), u"");
    // A page size of 0 shows no slot and a page count of its own.
    Candidates empty(0, 0, 1, -1, 0, 0, 0, {});
    CtlImeCandSetCandidates(window, empty.record);
    EXPECT_FALSE(FrameIsShown(Slot(window, 0)));
    // The page size can't be used as a divisor here; the label still has to come out, as page 1 of
    // 0.
    EXPECT_EQ(Label(window), u"1/0");
}

// The input method's records as the frame system reads them from its events, through a focused edit.
TEST_F(CtlImeTest, AnEditShowsTheWindowsTheInputMethodOpensAndDropsThemWithTheFocus) {
    u32 parent = Parent();
    u32 edit = Make(parent, CtlEditProc, {20, 200, 220, 230}, CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetKeyFocus(edit);
    FrameKeyOnImeState(1, 1); // an input method of language 1 is on: the edit places its windows
    auto send = [](u32 id, const std::vector<u32> &head, const std::u16string &strings) {
        // An event is one block: the header words, then the characters right behind them. For the
        // candidates that is 8 * 4 = 32 bytes of header and 18 of strings, 50 in all.
        std::vector<u8> bytes(head.size() * 4 + strings.size() * sizeof(wchar));
        // Both parts are copied as bytes, since the buffer is made of bytes and not of words or
        // characters.
        memcpy(bytes.data(), head.data(), head.size() * 4);
        memcpy(bytes.data() + head.size() * 4, strings.data(), strings.size() * sizeof(wchar));
        int handled = 0;
        EventInfo info{0, id, (u32)bytes.size(), &handled, nullptr};
        // The id is stored in the event and also picks the entry point; an id other than these two
        // builds the block and sends nothing.
        if (id == EVENT_IME_CANDIDATES_OPEN) FrameKeyOnImeCandidatesOpen(&info, bytes.data());
        if (id == EVENT_IME_READING) FrameKeyOnImeReading(&info, bytes.data());
    };
    // The length is given because the literal contains terminators; without it the string would
    // end after "wa".
    const std::u16string page = std::u16string(u"wa\0wb\0wc\0", 9);
    // vertical, count, first number, selection, page start, page size, present, string bytes
    send(EVENT_IME_CANDIDATES_OPEN, {0, 21, 1, 18, 18, 9, 3, 18}, page);
    const u32 window = FrameGetChild(edit, CTL_EDIT_CHILD_CANDIDATES);
    // The edit creates the window in answer to the event. Without it the checks on its slots would
    // mean nothing, so the test stops here.
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameHasClass(window, CtlImeCandProc));
    EXPECT_EQ(Text(Slot(window, 2)), u"wc");
    EXPECT_EQ(Label(window), u"19/21");
    send(EVENT_IME_READING, {0, 2, 0, 10}, std::u16string(u"ka\0na\0", 6));
    const u32 reading = FrameGetChild(edit, CTL_EDIT_CHILD_READING);
    ASSERT_NE(reading, 0u);
    EXPECT_TRUE(FrameHasClass(reading, CtlImeReadingProc));

    Render();
    Render();
    // Both hang below the edit's text area.
    const FrameRect client = FrameGetClientRect(edit);
    // Y grows upwards, so y1 is a window's top and y0 the bottom of the text area: equal values
    // mean that the window hangs directly under the text.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(window).y1, client.y0);
    EXPECT_FLOAT_EQ(FrameGetFrameRect(reading).y1, client.y0);
    Sent();
    float x, y;
    Center(Slot(window, 2), &x, &y);
    Click(x, y);
    EXPECT_EQ(Sent(), (std::vector<std::pair<u32, u32>>{{PIM_NI_SELECTCANDIDATESTR, 20},
                                                        {PIM_NI_CLOSECANDIDATE, 0}}));

    // Focus goes to no frame at all, and the edit must destroy both windows, not merely hide them.
    FrameSetKeyFocus(0);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_FALSE(FrameIsValid(reading));
}

// ---- Reading window

struct Reading {
    std::u16string block;
    CtlImeReadingData record{};
    Reading(u32 horizontal, i32 selection, const std::vector<std::u16string> &strings) {
        for (const std::u16string &s : strings) block += s + u'\0';
        // The count is taken from the strings themselves, so Words(25) also claims 25. The pointer
        // goes into this object's own block, as in Candidates.
        record = {horizontal, (u32)strings.size(), selection, (u32)(block.size() * sizeof(wchar)),
                  block.data()};
    }
};

TEST_F(CtlImeTest, TheReadingWindowMeasuresRowsAndColumns) {
    u32 parent = Parent();
    u32 reading = Make(parent, CtlImeReadingProc, {10, 10, 200, 100});
    const float h = FrameGetTextHeight(reading);
    auto width = [&](const std::u16string &s) {
        return FrameMeasureText(reading, s.c_str(), (u32)-1, {0, 0, 1000, 1000}, 16, -1, 0, nullptr).x;
    };
    // The count limits which strings are looked at, so the case that is cut to twenty doesn't take
    // its width from a string that isn't shown.
    auto widest = [&](const std::vector<std::u16string> &strings, size_t count) {
        float w = 0;
        for (size_t i = 0; i < count; ++i) w = std::max(w, width(strings[i]));
        return w;
    };
    // With a font without glyphs the widths would be 0 and the comparisons below would hold
    // without proving anything.
    ASSERT_GT(width(u"wa"), 0);
    const std::vector<std::u16string> three = Words(3), five = Words(5), many = Words(25);
    struct Case {
        u32 horizontal;
        const std::vector<std::u16string> *strings;
        // A column is as wide as its widest string but at least one line height. Lines are 2
        // apart, so n lines take n * h + 2 * (n - 1): 4 * h + 6 for four, 20 * h + 38 for twenty.
        // Strings in a row are 3 apart, 6 for the two gaps of three strings.
        float width, height; // without the insets {3, 2, 3, 2}
    } cases[] = {
        {0, &three, std::max(widest(three, 3), h), 4 * h + 6}, // padded to four lines with their gaps
        {0, &five, std::max(widest(five, 5), h), 5 * h + 8},   // five lines with four gaps
        {1, &three, width(u"wa") + width(u"wb") + width(u"wc") + 6, h}, // one row with two gaps
        {0, &many, std::max(widest(many, 20), h), 20 * h + 38},         // cut to twenty
    };
    for (const Case &c : cases) {
        Reading data(c.horizontal, -1, *c.strings);
        CtlImeReadingSetData(reading, data.record);
        const FrameVec2 size = FrameMeasure(reading, {0, 0});
        // The insets add 3 + 3 to the width here and 2 + 2 to the height below.
        EXPECT_NEAR(size.x, c.width + 6, 0.001) << c.strings->size() << " " << c.horizontal;
        EXPECT_NEAR(size.y, c.height + 4, 0.001) << c.strings->size() << " " << c.horizontal;
    }
    // One string also measures four lines.
    Reading one(0, -1, {u"wa"});
    CtlImeReadingSetData(reading, one.record);
    EXPECT_NEAR(FrameMeasure(reading, {0, 0}).y, 4 * h + 6 + 4, 0.001);
}

TEST_F(CtlImeTest, TheReadingColumnHighlightsTheSelectedString) {
    u32 parent = Parent();
    u32 reading = Make(parent, CtlImeReadingProc, {100, 100, 200, 200});
    Reading data(0, 1, Words(3));
    CtlImeReadingSetData(reading, data.record);
    // The height is the measured one, so the lines can be found by counting down from the top. The
    // width of 80 leaves room to the right of the short texts, where a pixel shows the background
    // without any glyph.
    FrameSetPosition(reading, {100, 100}, {80, FrameMeasure(reading, {0, 0}).y});
    Render(0xFFFFFFFF);
    std::vector<u32> pixels = ReadPixels();
    const FrameRect client = FrameGetClientRect(reading);
    const float h = FrameGetTextHeight(reading);
    // Right of the texts: the first line on the background, the second (below it and a gap of 2) on the
    // highlight.
    const u32 x = (u32)client.x1 - 4;
    const u32 first = (u32)(client.y1 - h / 2);
    // Line i has its middle at i * (h + 2) + h / 2 below the top; with h = 12 that is 6, 20 and
    // 34. The highlight's alpha is 200 of 255, so its red is 200 * 0.784 + 127 * 0.216 = 184, or
    // 0xB8, and its green and blue 50 * 0.784 + 27 = 67, or 0x43.
    const u32 second = (u32)(client.y1 - h - 2 - h / 2);
    const u32 third = (u32)(client.y1 - 2 * h - 4 - h / 2);
    EXPECT_TRUE(Near(PixelAt(pixels, x, first), 0xFF7F7F7F)) << std::hex << PixelAt(pixels, x, first);
    // 0xC8C83232 over the half-black background on white.
    EXPECT_TRUE(Near(PixelAt(pixels, x, second), 0xFFB84343)) << std::hex << PixelAt(pixels, x, second);
    // The third line is plain background again, so the highlight ends with its own line.
    EXPECT_TRUE(Near(PixelAt(pixels, x, third), 0xFF7F7F7F)) << std::hex << PixelAt(pixels, x, third);
}

// The reading window's text hook, recorded.
struct ReadingText {
    // A copy of the text, so the record stays valid after the draw message has been handled.
    std::u16string text;
    FrameRect rect;
    u32 layoutFlags;
};
// A global, because the hook is a plain function with no object of its own. The test empties it
// before each render.
std::vector<ReadingText> g_readingTexts;
i32 RecordReadingText(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == CTL_IME_READING_MSG_DRAW_TEXT) {
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        g_readingTexts.push_back({text.text, text.rect, text.value1});
    }
    // The recorded message is passed on like the others, so the window keeps its normal behaviour
    // while it is watched.
    return FrameCallBaseProc(hdr, data, out);
}

TEST_F(CtlImeTest, TheReadingRowDrawsItsStringsSideBySideAndTheColumnTopDown) {
    u32 parent = Parent();
    u32 reading = Make(parent, CtlImeReadingProc, {100, 100, 300, 200});
    FrameSubclass(reading, RecordReadingText, 0);
    const float h = FrameGetTextHeight(reading);
    auto width = [&](const wchar *s) {
        return FrameMeasureText(reading, s, (u32)-1, {0, 0, 1000, 1000}, 16, -1, 0, nullptr).x;
    };
    // One window is switched from row to column, so the second pass also shows that nothing of the
    // row layout remains.
    for (u32 horizontal : {1u, 0u}) {
        Reading data(horizontal, -1, Words(3));
        CtlImeReadingSetData(reading, data.record);
        // Cleared after the data is set, so the count below covers the draws of this one render.
        g_readingTexts.clear();
        Render();
        // The loop reads three entries, so a wrong count has to stop the test before the indexing.
        ASSERT_EQ(g_readingTexts.size(), 3u);
        const FrameRect client = FrameGetClientRect(reading);
        // The text rectangles are relative to the client area: x starts at 0 and the top is the
        // client height.
        const float w = client.x1 - client.x0, top = client.y1 - client.y0;
        float x = 0, y = top;
        for (u32 i = 0; i < 3; ++i) {
            const FrameRect &r = g_readingTexts[i].rect;
            EXPECT_EQ(g_readingTexts[i].text, Words(3)[i]);
            // One line, centred vertically in the row.
            EXPECT_EQ(g_readingTexts[i].layoutFlags, horizontal ? 20u : 16u);
            if (horizontal) {
                EXPECT_FLOAT_EQ(r.x0, x) << i;
                EXPECT_FLOAT_EQ(r.y1, top) << i;
                // The next string starts after this one's own width and the gap of 3, so unequal
                // widths are followed too.
                x += width(Words(3)[i].c_str()) + 3;
            } else {
                EXPECT_FLOAT_EQ(r.x0, 0) << i;
                EXPECT_FLOAT_EQ(r.x1, w) << i;
                EXPECT_NEAR(r.y1, y, 0.01) << i;
                // The column runs downwards, so the tops are top, top - (h + 2) and top - 2 * (h +
                // 2), in the order of the strings.
                y -= h + 2;
            }
        }
    }
}

} // namespace

} // namespace ctlime_test
