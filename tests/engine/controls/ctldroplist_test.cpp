// The drop list on the whole frame system: opening and closing by mouse and keys, the opened list's
// placement, type-ahead on the frame timers, sorting as texts arrive, and its background picture.
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllist.h"
#include "tests/engine/controls/ctltestutil.h"

#include <string>

namespace ctldroplist_test {

namespace {

using Notes_t = std::vector<std::pair<u32, u32>>;

class CtlDropListTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        Strings({u"bacon", u"Berry", u"beta", u"Echo", u"apple"});
    }
    u32 Drop(u32 parent, FrameRect rect, u32 styles = 0, const wchar *items = nullptr) {
        return Make(parent, CtlDropListProc, rect, styles, (void *)items);
    }
    static void AddAll(u32 drop, u32 count = 5) {
        for (u32 i = 0; i < count; ++i) CtlDropListAddItem(drop, Coded(i), 10 + i);
    }
    static std::u16string Text(u32 drop, u32 index) {
        wchar buffer[32];
        CtlDropListGetItemText(drop, index, 32, buffer);
        return buffer;
    }
    // The opened list's rect in its parent's (the drop list's) coordinates.
    static FrameRect ListRect(u32 drop) {
        FrameVec2 position{}, size{};
        FrameGetLayout(FrameGetChild(drop, CTL_LIST), &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
};

TEST_F(CtlDropListTest, CreateParameterItemsAndSelectionMessages) {
    u32 parent = Parent();
    RecordNotes(parent);
    std::u16string items;
    for (u32 i = 0; i < 3; ++i) {
        items += Coded(i);
        items += u'\0';
    }
    items += u'\0';
    u32 drop = Drop(parent, {10, 100, 110, 120}, 0, items.c_str());
    Decode();
    EXPECT_EQ(CtlDropListGetCount(drop), 3u);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0);
    EXPECT_EQ(CtlDropListGetItemValue(drop, 2), 0u);
    EXPECT_EQ(Text(drop, 1), u"Berry");
    CtlDropListSetSelection(drop, -1);
    EXPECT_EQ(CtlDropListGetSelection(drop), 2);
    CtlDropListSetItemValue(drop, -1, 44);
    EXPECT_EQ(CtlDropListGetItemValue(drop, 2), 44u);
    EXPECT_TRUE(Notes(drop).empty());

    u32 empty = Drop(parent, {200, 100, 300, 120});
    EXPECT_EQ(CtlDropListGetSelection(empty), -1);
    CtlDropListSetSelection(empty, -1);
    EXPECT_EQ(CtlDropListGetSelection(empty), -1);
    const float line = FrameGetTextHeight(empty);
    const FrameVec2 size = FrameMeasure(empty, {0, 0});
    EXPECT_EQ(size.x, line + 16);
    EXPECT_EQ(size.y, line);
}

TEST_F(CtlDropListTest, KeysOpenStepAndClose) {
    struct Case {
        const char *name;
        std::vector<u32> keys;
        i32 selection;
        bool open;
        Notes_t notes;
    };
    const Case cases[] = {
        {"down opens, selection stays", {CTL_KEY_DOWN}, 4, true, {{8, 0}}},
        {"down at the last item", {CTL_KEY_DOWN, CTL_KEY_DOWN}, 4, true, {{8, 0}}},
        {"up steps back", {CTL_KEY_DOWN, CTL_KEY_UP}, 3, true, {{8, 0}, {6, 3}}},
        {"escape closes", {CTL_KEY_DOWN, CTL_KEY_ESCAPE}, 4, false, {{8, 0}, {7, 0}}},
        {"up on a closed list", {CTL_KEY_UP}, 4, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        u32 parent = Parent();
        u32 drop = Drop(parent, {10, 200, 110, 220}, CTL_STYLE_TAB_STOP);
        AddAll(drop);
        Decode();
        CtlDropListSetSelection(drop, 4);
        FrameSetKeyFocus(drop);
        RecordNotes(parent);
        for (u32 key : c.keys) Key(key);
        EXPECT_EQ(CtlDropListGetSelection(drop), c.selection);
        EXPECT_EQ(CtlDropListIsOpen(drop), c.open);
        EXPECT_EQ(Notes(drop), c.notes);
        FrameDestroy(parent);
    }
    // No items: Up on an open list leaves -1 and tells nothing.
    u32 parent = Parent();
    RecordNotes(parent);
    u32 drop = Drop(parent, {10, 200, 110, 220}, CTL_STYLE_TAB_STOP);
    CtlDropListOpen(drop);
    Key(CTL_KEY_UP);
    EXPECT_EQ(CtlDropListGetSelection(drop), -1);
    EXPECT_TRUE(Notes(drop).empty());
}

TEST_F(CtlDropListTest, TypeAheadWithinASecond) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 drop = Drop(parent, {10, 200, 110, 220}, CTL_STYLE_TAB_STOP);
    AddAll(drop);
    Decode();
    CtlDropListOpen(drop);
    EXPECT_TRUE(FrameHasKeyFocus(drop));
    Key('B');
    EXPECT_EQ(CtlDropListGetSelection(drop), 0); // "bacon"
    FrameTimerAdvanceAll(0.5f);
    Key('E');
    EXPECT_EQ(CtlDropListGetSelection(drop), 1); // "Berry": the first beginning with "be" in either case
    FrameTimerAdvanceAll(1.0f);                  // a pause of a second starts a new search
    Key('E');
    EXPECT_EQ(CtlDropListGetSelection(drop), 3); // "Echo"
    EXPECT_EQ(Notes(drop), (Notes_t{{6, 0}, {6, 1}, {6, 3}}));
    // The opened list follows.
    EXPECT_EQ(CtlListGetSelection(FrameGetChild(drop, CTL_LIST)), 3);
    // Closing removes the all-keys registration: a closed list does not search.
    CtlDropListClose(drop);
    Key('A');
    EXPECT_EQ(CtlDropListGetSelection(drop), 3);
}

TEST_F(CtlDropListTest, PressReleaseAndPlacement) {
    u32 parent = Parent();
    RecordNotes(parent);
    u32 drop = Drop(parent, {100, 200, 200, 220});
    AddAll(drop);
    Decode();
    // A plain click opens it and leaves it open: the release is over no row.
    Click(150, 210);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    Render();
    // Below the drop list, as wide as its client area (no skin): the right inset 16 left out.
    const FrameRect rect = ListRect(drop);
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.x1, 84);
    EXPECT_EQ(rect.y1, 0);
    // Press on the drop list (closes), press again (opens), drag onto row 1 and release there.
    Down(150, 210);
    Up(150, 210);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    s_notes.clear();
    Move(150, 210);
    Down(150, 210);
    Render(); // the opened list is placed and drawn
    const float line = FrameGetTextHeight(drop);
    const float rowY = 200 - line * 1.5f;
    Move(120, rowY, 1);
    Up(120, rowY);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 1);
    EXPECT_EQ(Notes(drop), (Notes_t{{8, 0}, {6, 1}, {7, 0}}));
}

TEST_F(CtlDropListTest, OpensAboveNearTheBottom) {
    u32 parent = Parent();
    u32 drop = Drop(parent, {100, 5, 200, 25});
    AddAll(drop);
    Decode();
    CtlDropListOpen(drop);
    Render();
    const FrameRect rect = ListRect(drop);
    EXPECT_EQ(rect.y0, 20); // the list's bottom on the drop list's top
    EXPECT_GT(rect.y1, rect.y0);
}

TEST_F(CtlDropListTest, DecodedTextAfterClearIsDropped) {
    u32 parent = Parent();
    u32 drop = Drop(parent, {100, 200, 200, 220});
    m_files.files[FileName(0, 0)].ready = false;
    AddAll(drop, 2);
    EXPECT_EQ(Text(drop, 0), u"");
    CtlSendMsg72(drop);
    m_files.files[FileName(0, 0)].ready = true;
    Decode();
    EXPECT_EQ(CtlDropListGetCount(drop), 0u);
    EXPECT_EQ(CtlDropListGetSelection(drop), -1);
    Render();
}

i32 ByText(const wchar *a, u32, const wchar *b, u32) {
    return StrCmpI(a, b) > 0;
}

TEST_F(CtlDropListTest, SortsAsTextsArrive) {
    u32 parent = Parent();
    u32 drop = Drop(parent, {100, 200, 200, 220});
    CtlSendMsg82(drop, (const void *)ByText);
    m_files.files[FileName(0, 0)].ready = false;
    AddAll(drop);
    m_files.files[FileName(0, 0)].ready = true;
    CtlDropListSetSelection(drop, 2);
    Decode();
    std::vector<std::u16string> texts;
    for (u32 i = 0; i < 5; ++i) texts.push_back(Text(drop, i));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"apple", u"bacon", u"Berry", u"beta", u"Echo"}));
    EXPECT_EQ(CtlDropListGetSelection(drop), 2); // the index stays, not the item
    EXPECT_EQ(CtlDropListGetItemValue(drop, 0), 14u);
}

TEST_F(CtlDropListTest, DisabledItemsAreDisabledRows) {
    u32 parent = Parent();
    u32 drop = Drop(parent, {100, 200, 200, 220}, CTL_STYLE_TAB_STOP);
    CtlDropListAddItem(drop, Coded(0), 0);
    CtlDropListAddItemUnflagged(drop, Coded(1), 1);
    Decode();
    CtlDropListOpen(drop);
    u32 list = FrameGetChild(drop, CTL_LIST);
    CtlListItem read{};
    read.fieldMask = CtlListItem::FIELD_STATE;
    read.index = 1;
    CtlListGetItem(list, &read);
    EXPECT_EQ(read.state, CTL_LIST_ITEM_STATE_DISABLED);
    CtlListSetSelection(list, 1);
    EXPECT_EQ(CtlListGetSelection(list), -1);
    CtlDropListSetSelection(drop, 0);
    Key(CTL_KEY_DOWN); // the keys still step onto it
    EXPECT_EQ(CtlDropListGetSelection(drop), 1);
}

TEST_F(CtlDropListTest, BackgroundPicture) {
    u32 parent = Parent();
    u32 drop = Drop(parent, {100, 200, 200, 220});
    (void)drop;
    Render(0xFF0000FF);
    std::vector<u32> pixels = ReadPixels();
    EXPECT_PRED2(Near, PixelAt(pixels, 110, 210), 0xFF202020u);
    EXPECT_PRED2(Near, PixelAt(pixels, 195, 210), 0xFF404040u); // the button square, closed
    CtlDropListOpen(drop);
    Render(0xFF0000FF);
    pixels = ReadPixels();
    EXPECT_PRED2(Near, PixelAt(pixels, 195, 210), 0xFF8080FFu);
}

} // namespace

} // namespace ctldroplist_test
