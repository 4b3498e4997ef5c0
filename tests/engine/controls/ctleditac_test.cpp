// The auto-complete edit through typed input: its candidate table, the list that follows the text, the
// completion, walking the list with Down and Up, clicking a candidate and where the list opens.
#include "engine/controls/ctleditac.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextsel.h"
#include "engine/text/text.h"
#include "tests/engine/controls/ctledittest.h"

#include <string>
#include <vector>

namespace ctleditac_test {

namespace {

constexpr u32 KEY_BACKSPACE = 18;

class CtlEditAcTest : public CtlEditFixture {
protected:
    void SetUp() override {
        CtlEditFixture::SetUp();
        TestTextStyle(0, u"normal", 12);
        Strings({u"%str1%"}); // a candidate is this string with its text as the parameter
    }

    // A block of candidates, each the coded string of its text.
    static std::u16string Block(const std::vector<std::u16string> &texts) {
        std::u16string block;
        for (const std::u16string &text : texts) {
            if (text.empty()) {
                block += u'\0';
                continue;
            }
            block += TextEncode(0, {TextParamText(TEXT_PARAM_STR1, text.c_str())});
            block += u'\0';
        }
        return block;
    }
    static void SetCandidates(u32 edit, const std::vector<std::u16string> &texts) {
        const std::u16string block = Block(texts);
        CtlEditAutoCompleteSetCandidates(edit, block.data(), (u32)block.size());
    }
    u32 MakeAc(u32 styles = 0, FrameRect rect = {10, 150, 218, 180}) {
        return Make(0, CtlEditAutoCompleteProc, rect, styles);
    }
    static u32 List(u32 edit) { return FrameGetChild(edit, CHILD_CANDIDATE_LIST); }
    static std::u16string ItemText(u32 item) {
        TArray<wchar> text;
        CtlTextSelectableGetText(item, &text);
        return std::u16string(text.Ptr());
    }
    // The texts of the list's items in list order, all or only the shown ones.
    static std::vector<std::u16string> Items(u32 edit, bool shownOnly) {
        std::vector<std::u16string> texts;
        const u32 list = List(edit);
        if (!list) return texts;
        u32 item = 0, code = 0;
        auto get = shownOnly ? CtlFrameListGetShownItem : CtlFrameListGetItem;
        get(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            texts.push_back(ItemText(item));
            const u32 sibling = code;
            item = 0;
            get(list, CTL_FRAMELIST_AFTER, sibling, &item, &code);
        }
        return texts;
    }
    // The selected characters, read through a copy.
    std::u16string Selected() {
        Key(67, FRAME_MODIFIER_CTRL);
        return Clipboard();
    }
    // Focus, then 'a' (which the first candidate completes at once: the texts of strings already loaded
    // are decoded as the items are made), the decoding of the list's texts and 'l' in place of the
    // completed part.
    void TypeAl(u32 edit) {
        FrameSetKeyFocus(edit);
        Type(u"a");
        Decode();
        Type(u"l");
    }
};

using Texts = std::vector<std::u16string>;

TEST_F(CtlEditAcTest, CandidatesEqualButForCaseAreOneAndTypingCompletesWithTheFirstMatch) {
    u32 edit = MakeAc();
    SetCandidates(edit, {u"Alpha", u"alpha", u"Beta", u""});
    EXPECT_EQ(List(edit), 0u); // opened by the first change
    FrameSetKeyFocus(edit);
    Type(u"a");
    ASSERT_NE(List(edit), 0u);
    Decode();
    EXPECT_EQ(Items(edit, false), (Texts{u"Alpha", u"Beta"}));
    EXPECT_EQ(Items(edit, true), (Texts{u"Alpha"}));
    EXPECT_EQ(Text(edit), u"Alpha");
    EXPECT_EQ(Selected(), u"lpha");
    Type(u"l");
    EXPECT_EQ(Text(edit), u"Alpha");
    EXPECT_EQ(Selected(), u"pha");
    // Typing on replaces the completed part.
    Type(u"p");
    EXPECT_EQ(Text(edit), u"Alpha");
    EXPECT_EQ(Selected(), u"ha");
}

TEST_F(CtlEditAcTest, ATextNoCandidateBeginsWithShowsNothingAndCompletesNothing) {
    u32 edit = MakeAc();
    SetCandidates(edit, {u"Alpha", u"Beta"});
    FrameSetKeyFocus(edit);
    Type(u"x");
    Decode();
    Type(u"y");
    EXPECT_EQ(Text(edit), u"xy");
    EXPECT_TRUE(Items(edit, true).empty());
}

TEST_F(CtlEditAcTest, ATextThatDidNotGrowIsNotCompletedAndClearsTheListsSelection) {
    u32 edit = MakeAc();
    SetCandidates(edit, {u"Alpha", u"Alpine"});
    TypeAl(edit);
    EXPECT_EQ(Text(edit), u"Alpha");
    Key(KEY_BACKSPACE); // the completed part goes, and stays gone
    EXPECT_EQ(Text(edit), u"Al");
    EXPECT_EQ(Items(edit, true), (Texts{u"Alpha", u"Alpine"}));
    Key(CTL_KEY_DOWN);
    u32 code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(List(edit), &code));
    Key(65, FRAME_MODIFIER_CTRL); // all of "Alpha" selected, then replaced by one letter: shorter
    Type(u"a");
    EXPECT_EQ(Text(edit), u"a");
    EXPECT_FALSE(CtlFrameListGetSelection(List(edit), &code));
}

TEST_F(CtlEditAcTest, DownAndUpWalkTheShownItemsAndRestoreTheTypedText) {
    u32 edit = MakeAc();
    SetCandidates(edit, {u"Alpine", u"Alpha", u"Beta"});
    TypeAl(edit);
    // Sorted by text: Alpha before Alpine; the completion took the first.
    EXPECT_EQ(Items(edit, true), (Texts{u"Alpha", u"Alpine"}));
    EXPECT_EQ(Text(edit), u"Alpha");
    struct Step {
        u32 key;
        const char16_t *text;
        bool selected;
    } steps[] = {
        {CTL_KEY_DOWN, u"Alpha", true}, {CTL_KEY_DOWN, u"Alpine", true}, {CTL_KEY_DOWN, u"Al", false},
        {CTL_KEY_UP, u"Alpine", true},  {CTL_KEY_UP, u"Alpha", true},    {CTL_KEY_UP, u"Al", false},
    };
    for (const Step &s : steps) {
        Key(s.key);
        EXPECT_EQ(Text(edit), s.text) << s.key;
        u32 code = 0;
        EXPECT_EQ(CtlFrameListGetSelection(List(edit), &code) != 0, s.selected) << s.key;
    }
    // The walk told the parent nothing and left the typed text as the last text: typing goes on from it.
    Type(u"p");
    EXPECT_EQ(Text(edit), u"Alpha");
}

TEST_F(CtlEditAcTest, DownAndUpNeverReachTheEdit) {
    u32 edit = MakeAc();
    SetCandidates(edit, {u"Alpha"});
    FrameSetKeyFocus(edit);
    Type(u"xyz"); // the list is open, with nothing shown
    ASSERT_NE(List(edit), 0u);
    CtlEditSetSelection(edit, 1, 1);
    for (u32 key : {CTL_KEY_DOWN, CTL_KEY_UP}) Key(key, FRAME_MODIFIER_SHIFT);
    Type(u"X");
    EXPECT_EQ(Text(edit), u"xXyz");
}

TEST_F(CtlEditAcTest, TheWalkScrollsTheSelectedItemIntoTheList) {
    u32 edit = MakeAc();
    Texts names;
    for (u32 i = 0; i < 12; ++i) names.push_back(u"Al" + std::u16string(1, (char16_t)(u'a' + i)));
    SetCandidates(edit, names);
    TypeAl(edit);
    Render();
    const u32 list = List(edit);
    const FrameRect view = FrameGetClientRect(list);
    ASSERT_LE(view.y1 - view.y0, 100.01f); // the list is cut to its maximum height
    u32 code = 0;
    Key(CTL_KEY_UP); // the last shown item, at the bottom of the page
    ASSERT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(Text(edit), u"All");
    FrameUpdatePositions();
    const FrameRect item = FrameGetClientRect(CtlFrameListGetItemFrameId(list, code));
    EXPECT_GE(item.y0, view.y0 - 0.01f);
    EXPECT_LE(item.y1, view.y1 + 0.01f);
}

TEST_F(CtlEditAcTest, NamingTheCandidatesAgainRemovesTheOnesLeftOutAndKeepsTheOthers) {
    u32 edit = MakeAc();
    SetCandidates(edit, {u"Alpha", u"Beta"});
    FrameSetKeyFocus(edit);
    Type(u"b");
    Decode();
    const u32 list = List(edit);
    const u32 alpha = CtlFrameListGetItemFrameId(list, 0), beta = CtlFrameListGetItemFrameId(list, 1);
    ASSERT_TRUE(alpha && beta);
    SetCandidates(edit, {u"BETA", u"Gamma"});
    EXPECT_FALSE(FrameIsValid(alpha));
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 1), beta); // the same item under the same code
    const u32 gamma = CtlFrameListGetItemFrameId(list, 2);
    ASSERT_NE(gamma, 0u);
    Decode();
    EXPECT_EQ(Items(edit, false), (Texts{u"Beta", u"Gamma"}));
    EXPECT_EQ(Items(edit, true), (Texts{u"Beta"}));
}

TEST_F(CtlEditAcTest, ClickingACandidateTakesItSelectedAndClosesTheList) {
    u32 edit = MakeAc();
    SetCandidates(edit, {u"Alpha", u"Alpine"});
    TypeAl(edit);
    Render();
    const u32 list = List(edit);
    const u32 alpine = CtlFrameListGetItemFrameId(list, 1); // the codes follow the block's order
    ASSERT_TRUE(FrameIsVisible(alpine));
    const FrameRect r = FrameGetFrameRect(alpine);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    EXPECT_EQ(Text(edit), u"Alpine");
    EXPECT_EQ(Selected(), u"Alpine");
    EXPECT_EQ(List(edit), 0u);
}

TEST_F(CtlEditAcTest, TheListOnFocusStyleOpensItAtOnceAndKeepsItForAnEmptyText) {
    u32 edit = MakeAc(CTL_EDIT_STYLE_LIST_ON_FOCUS);
    SetCandidates(edit, {u"Alpha", u"Beta"});
    FrameSetKeyFocus(edit);
    ASSERT_NE(List(edit), 0u);
    Decode();
    EXPECT_EQ(Items(edit, true), (Texts{u"Alpha", u"Beta"}));
    Type(u"b");
    EXPECT_EQ(Items(edit, true), (Texts{u"Beta"}));
    EXPECT_EQ(Text(edit), u"Beta");
    Key(KEY_BACKSPACE); // the completed part
    Key(KEY_BACKSPACE);
    EXPECT_EQ(Text(edit), u"");
    EXPECT_NE(List(edit), 0u);
    EXPECT_EQ(Items(edit, true), (Texts{u"Alpha", u"Beta"}));
    FrameSetKeyFocus(0);
    EXPECT_EQ(List(edit), 0u);

    // Without the style an emptied text closes the list.
    u32 plain = MakeAc(0, {10, 200, 218, 230});
    SetCandidates(plain, {u"Alpha"});
    FrameSetKeyFocus(plain);
    Type(u"a");
    EXPECT_NE(List(plain), 0u);
    Key(KEY_BACKSPACE);
    Key(KEY_BACKSPACE);
    EXPECT_EQ(Text(plain), u"");
    EXPECT_EQ(List(plain), 0u);
}

TEST_F(CtlEditAcTest, TheListHangsBelowTheEditOrAboveItAtTheScreensBottom) {
    struct Case {
        FrameRect rect;
        bool below;
    } cases[] = {{{10, 150, 218, 180}, true}, {{10, 10, 218, 40}, false}};
    for (const Case &c : cases) {
        u32 edit = MakeAc(0, c.rect);
        SetCandidates(edit, {u"Alpha", u"Alpine", u"Alps"});
        TypeAl(edit);
        FrameUpdatePositions();
        const FrameRect list = FrameGetFrameRect(List(edit));
        const FrameRect frame = FrameGetFrameRect(edit);
        EXPECT_FLOAT_EQ(list.x0, frame.x0);
        EXPECT_NEAR(list.x1 - list.x0, frame.x1 - frame.x0, 0.01);
        EXPECT_GT(list.y1 - list.y0, 0);
        EXPECT_LE(list.y1 - list.y0, 100);
        if (c.below)
            EXPECT_FLOAT_EQ(list.y1, frame.y0);
        else
            EXPECT_FLOAT_EQ(list.y0, frame.y1);
        FrameSetKeyFocus(0);
        FrameDestroy(edit);
    }
}

} // namespace

} // namespace ctleditac_test
