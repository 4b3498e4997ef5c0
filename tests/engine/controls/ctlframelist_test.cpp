// The frame list: sorted insertion and sorting, item relations, showing and hiding with the default
// layout, measure, notifications passed on, and the selectable list's selection rules.
#include "engine/controls/ctlframelist.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

#include <algorithm>
#include <random>

namespace ctlframelist_test {

namespace {

// An item 10 high whose user data is its create parameter; it records the selection messages it gets.
std::vector<std::pair<u32, u32>> g_itemMsgs;
i32 ItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: FrameSetUserData(hdr.frameId, (u32)*(unsigned_ptr *)data); break;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {20 + (float)FrameGetUserData(hdr.frameId), 10}; return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
        g_itemMsgs.push_back({FrameGetChildCode(hdr.frameId), hdr.msgId});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Items compare by their user data in tens: 20 and 21 are equal.
i32 AfterByTens(u32 a, u32 b) {
    return FrameGetUserData(a) / 10 > FrameGetUserData(b) / 10;
}

class CtlFrameListTest : public CtlFrameTest {
protected:
    u32 List(u32 styles = 0, FrameProc proc = CtlFrameListProc) {
        m_parent = Parent();
        RecordNotes(m_parent);
        g_itemMsgs.clear();
        return Make(m_parent, proc, {0, 0, 200, 100}, styles);
    }
    static u32 Add(u32 list, u32 code, u32 value) {
        return CtlFrameListAddItem(list, 0, code, ItemProc, (void *)(unsigned_ptr)value);
    }
    static std::vector<u32> Order(u32 list) {
        std::vector<u32> codes;
        for (u32 item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item))
            codes.push_back(FrameGetChildCode(item));
        return codes;
    }
    static float Top(u32 list, u32 code) {
        FrameRect rect;
        CtlFrameListGetItemRect(list, code, &rect);
        return rect.y1;
    }
    u32 m_parent = 0;
};

TEST_F(CtlFrameListTest, SortedInsertionIsStable) {
    u32 list = List();
    CtlFrameListSetSortHandler(list, AfterByTens);
    // b, a, c with equal pairs: 20 (1), 10 (2), 30 (3), 21 (4), 11 (5), 12 (6).
    const u32 values[] = {20, 10, 30, 21, 11, 12};
    for (u32 i = 0; i < 6; ++i) Add(list, i + 1, values[i]);
    EXPECT_EQ(Order(list), (std::vector<u32>{2, 5, 6, 1, 4, 3}));

    // A handler set after the items sorts them at once.
    u32 late = List();
    for (u32 i = 0; i < 6; ++i) Add(late, i + 1, values[i]);
    EXPECT_EQ(Order(late), (std::vector<u32>{1, 2, 3, 4, 5, 6}));
    CtlFrameListSetSortHandler(late, AfterByTens);
    EXPECT_EQ(Order(late), (std::vector<u32>{2, 5, 6, 1, 4, 3}));
    // One item changed moves to its place (after its equals).
    FrameSetUserData(CtlFrameListGetItemFrameId(late, 3), 10);
    CtlSendMsg81(late, 3);
    EXPECT_EQ(Order(late), (std::vector<u32>{2, 5, 6, 3, 1, 4}));
    CtlFrameListMoveItem(late, 2, CTL_FRAMELIST_LAST, 0);
    CtlFrameListMoveItem(late, 4, CTL_FRAMELIST_BEFORE, 5);
    EXPECT_EQ(Order(late), (std::vector<u32>{4, 5, 6, 3, 1, 2}));
    CtlSendMsg72Value(late, 6);
    CtlSendMsg70(late);
    EXPECT_EQ(CtlFrameListIsEmpty(late), 1u);
}

// The order of a list kept by walking one sibling at a time: a new item goes first when the first item
// belongs after it, stays last unless the last belongs after it, and otherwise, like a re-sorted item,
// passes every neighbour it belongs after (forward) or that belongs after it (backward).
struct WalkModel {
    struct Item {
        u32 code, value;
    };
    static bool After(const Item &a, const Item &b) { return a.value / 10 > b.value / 10; }
    void Add(u32 code, u32 value) {
        items.push_back({code, value});
        if (items.size() == 1) return;
        if (After(items.front(), items.back())) std::rotate(items.begin(), items.end() - 1, items.end());
        else if (After(items[items.size() - 2], items.back())) Resort(items.size() - 1);
    }
    void Resort(size_t i) {
        size_t to = i;
        if (i + 1 < items.size() && After(items[i], items[i + 1]))
            while (to + 1 < items.size() && After(items[i], items[to + 1])) ++to;
        else
            while (to > 0 && After(items[to - 1], items[i])) --to;
        if (to > i) std::rotate(items.begin() + i, items.begin() + i + 1, items.begin() + to + 1);
        else std::rotate(items.begin() + to, items.begin() + i, items.begin() + i + 1);
    }
    size_t IndexOf(u32 code) const {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].code == code) return i;
        return items.size();
    }
    std::vector<u32> Codes() const {
        std::vector<u32> codes;
        for (const Item &item : items) codes.push_back(item.code);
        return codes;
    }
    std::vector<Item> items;
};

// Sorted insertion and re-sorting one changed item give the order of the one-at-a-time walk, ties kept in
// insertion order, on random, tie-heavy and presorted fills.
TEST_F(CtlFrameListTest, SortedPlacesMatchTheWalkOverEverySibling) {
    struct Case {
        const char *name;
        u32 (*value)(std::mt19937 &random, u32 index);
    } cases[] = {
        {"random", [](std::mt19937 &r, u32) { return (u32)(r() % 100000); }},
        {"three keys", [](std::mt19937 &r, u32) { return (u32)(r() % 30); }},
        {"one key", [](std::mt19937 &r, u32) { return (u32)(r() % 10); }},
        {"ascending", [](std::mt19937 &, u32 i) { return i * 10; }},
        {"descending", [](std::mt19937 &, u32 i) { return 100000 - i * 10; }},
        {"ascending in pairs", [](std::mt19937 &r, u32 i) { return i / 2 * 10 + (u32)(r() % 10); }},
    };
    constexpr u32 kItems = 300, kResorts = 300;
    for (const Case &c : cases) {
        std::mt19937 random(7);
        const u32 list = List();
        CtlFrameListSetSortHandler(list, AfterByTens);
        WalkModel model;
        for (u32 code = 1; code <= kItems; ++code) {
            const u32 value = c.value(random, code);
            Add(list, code, value);
            model.Add(code, value);
        }
        ASSERT_EQ(Order(list), model.Codes()) << c.name;
        for (u32 i = 0; i < kResorts; ++i) {
            const u32 code = 1 + (u32)(random() % kItems);
            const u32 value = c.value(random, (u32)(random() % kItems));
            FrameSetUserData(CtlFrameListGetItemFrameId(list, code), value);
            CtlSendMsg81(list, code);
            const size_t at = model.IndexOf(code);
            model.items[at].value = value;
            model.Resort(at);
            ASSERT_EQ(Order(list), model.Codes()) << c.name << " re-sort " << i;
        }
    }
}

TEST_F(CtlFrameListTest, RelationsSkipHiddenItems) {
    u32 list = List();
    for (u32 code = 1; code <= 4; ++code) Add(list, code, 0);
    CtlFrameListShowItem(list, 1, 0);
    CtlFrameListShowItem(list, 3, 0);
    struct Case {
        bool shown;
        u32 relation, sibling, expected;
    } cases[] = {
        {false, CTL_FRAMELIST_FIRST, 0, 1}, {true, CTL_FRAMELIST_FIRST, 0, 2}, {false, CTL_FRAMELIST_AFTER, 2, 3},
        {true, CTL_FRAMELIST_AFTER, 2, 4},  {true, CTL_FRAMELIST_BEFORE, 4, 2}, {true, CTL_FRAMELIST_BEFORE, 2, 0},
        {true, CTL_FRAMELIST_LAST, 0, 4},   {false, CTL_FRAMELIST_LAST, 0, 4},
    };
    for (const Case &c : cases) {
        u32 frame = 99, code = 99;
        (c.shown ? CtlFrameListGetShownItem : CtlFrameListGetItem)(list, c.relation, c.sibling, &frame, &code);
        EXPECT_EQ(code, c.expected) << c.relation << " " << c.sibling;
        EXPECT_EQ(frame, c.expected ? CtlFrameListGetItemFrameId(list, c.expected) : 0u);
    }
    CtlFrameListShowItem(list, 2, 0);
    CtlFrameListShowItem(list, 4, 0);
    u32 frame = 99, code = 99;
    CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
    EXPECT_EQ(frame, 0u);
    EXPECT_EQ(code, 0u);
    TestExpectAssertion([&] { CtlFrameListGetItem(list, 4, 0, nullptr, nullptr); },
                        "No valid case for switch variable 'msg.relation'");
}

TEST_F(CtlFrameListTest, DefaultLayoutAndTheKeepHiddenGap) {
    for (u32 styles : {0u, CTL_FRAMELIST_STYLE_KEEP_HIDDEN}) {
        u32 list = List(styles);
        for (u32 code = 1; code <= 3; ++code) Add(list, code, code);
        FrameUpdatePositions();
        EXPECT_EQ(Top(list, 3), 80);
        CtlFrameListShowItem(list, 2, 0);
        FrameUpdatePositions();
        EXPECT_EQ(Top(list, 3), styles ? 80 : 90) << styles;
        FrameRect rect;
        CtlFrameListGetItemRect(list, 1, &rect);
        EXPECT_EQ(rect.x1 - rect.x0, 200); // as wide as the list
    }
    // Measure: the sum of heights by the width given, or the widest item.
    u32 list = List();
    EXPECT_EQ(FrameMeasure(list, {150, 0}).x, 150);
    EXPECT_EQ(FrameMeasure(list, {150, 0}).y, 0);
    u32 fit = List(CTL_FRAMELIST_STYLE_FIT_WIDTH);
    EXPECT_EQ(FrameMeasure(fit, {150, 0}).x, 0);
    Add(fit, 1, 5);
    Add(fit, 2, 30);
    EXPECT_EQ(FrameMeasure(fit, {150, 0}).x, 50);
    EXPECT_EQ(FrameMeasure(fit, {150, 0}).y, 20);
}

TEST_F(CtlFrameListTest, ItemNotificationsGoToTheParentAsSix) {
    u32 list = List();
    u32 item = Add(list, 7, 0);
    static CtlFrameListItemNote s_note;
    frinput::g_behaviour[m_parent] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId == FRAME_MSG_NOTIFY && ((FrameNotifyData *)data)->notifyId == 6)
            s_note = *(const CtlFrameListItemNote *)((FrameNotifyData *)data)->value2;
        return 0;
    };
    FrameNotifyParent(item, 12, 34, 56);
    EXPECT_EQ(s_note.itemId, item);
    EXPECT_EQ(s_note.itemCode, 7u);
    EXPECT_EQ(s_note.code, 12u);
    EXPECT_EQ(s_note.value1, 34u);
    EXPECT_EQ(s_note.value2, 56u);
}

TEST_F(CtlFrameListTest, SelectionMovesToANeighbourOrGoes) {
    using NoteList = std::vector<std::pair<u32, u32>>;
    u32 list = List(CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR, CtlFrameListSelectableProc);
    for (u32 code = 1; code <= 3; ++code) Add(list, code, 0);
    CtlFrameListSetSelection(list, 2);
    CtlFrameListSetSelection(list, 2); // already selected: nothing
    EXPECT_EQ(Notes(list), (NoteList{{8, 2}}));
    s_notes.clear();
    CtlFrameListShowItem(list, 2, 0); // hidden: the next shown item
    EXPECT_EQ(Notes(list), (NoteList{{7, 2}, {8, 3}}));
    s_notes.clear();
    CtlSendMsg72Value(list, 3); // destroyed: no next one, so the previous shown one
    EXPECT_EQ(Notes(list), (NoteList{{7, 3}, {8, 1}}));
    u32 code = 0;
    EXPECT_EQ(CtlFrameListGetSelection(list, &code), 1u);
    EXPECT_EQ(code, 1u);
    // The item asking (7) is selected; the selected one saying it can no longer be (6) loses it.
    Add(list, 4, 0);
    s_notes.clear();
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 4), 7, 0, 0);
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 4), 6, 0, 0);
    EXPECT_EQ(Notes(list), (NoteList{{7, 1}, {8, 4}, {7, 4}, {8, 1}}));
    EXPECT_EQ(g_itemMsgs.back(), (std::pair<u32, u32>{1, CTL_FRAMELIST_ITEM_MSG_SELECT}));
    // Destroying all with a selection notifies 7 first.
    s_notes.clear();
    CtlSendMsg70(list);
    EXPECT_EQ(Notes(list), (NoteList{{7, 1}}));

    // Without the style: cleared. Auto-select picks the first item added.
    u32 plain = List(CTL_FRAMELIST_STYLE_AUTO_SELECT, CtlFrameListSelectableProc);
    Add(plain, 1, 0);
    Add(plain, 2, 0);
    EXPECT_EQ(Notes(plain), (NoteList{{8, 1}}));
    s_notes.clear();
    CtlFrameListShowItem(plain, 1, 0);
    EXPECT_EQ(Notes(plain), (NoteList{{7, 1}}));
    EXPECT_EQ(CtlFrameListGetSelection(plain, &code), 0u);
}

} // namespace

} // namespace ctlframelist_test
