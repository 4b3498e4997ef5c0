// The character summary's stored forms and the list of slots: name order, the stored slot order and its
// repair, removal, and the PvP-first order.
#include "game/char/cli/chcliapi.h"
#include "game/const/programmer/constpref.h"
#include "game/mission/cli/mscliapi.h"
#include "game/net/cli/gcint.h"
#include "game/pref/prapi.h"
#include "game/ui/char/chapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace chlist_test {

// A version-6 summary as the mission client writes it.
std::vector<u8> Summary(u32 appearance, u32 pvp, u32 chapter = 2, u32 level = 20, u32 mapId = 0) {
    // Words are addressed by index, and the version-6 case of DecodesStoredForms reads these same
    // values back: 0 appearance, 1 chapter, 22 level, 23 map. Word 25 marks a PvP character for
    // the PvP-first order.
    MissionCliSummary s = {};
    s.w[0] = appearance;
    s.w[1] = chapter;
    s.w[22] = level;
    s.w[23] = mapId;
    s.w[25] = pvp;
    TArray<u8> bytes;
    MissionCliSummaryPack(s, &bytes);
    return std::vector<u8>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}
// A version-3 summary (converted on reading).
std::vector<u8> OldSummary() {
    // The leading byte is the version. The 36 zero bytes after it are enough for the record to
    // decode, with converted reported as true.
    std::vector<u8> b(37, 0);
    b[0] = 3;
    return b;
}

// Fixture over two pieces of global state, the account and the slot order preference. Both are
// reset before each test, so characters, features and stored order never carry over.
class CharListTest : public ::testing::Test {
protected:
    void SetUp() override {
        GcAccount() = GcAccountState();
        PrefInit();
        // Must follow PrefInit, because the order is kept in a string preference.
        SetOrder({});
    }
    void TearDown() override { GcAccount() = GcAccountState(); }
    // Adding a name twice reuses its record and replaces the summary. The copy is clamped to the
    // record's array, while summaryBytes keeps the full size.
    static void AddCharacter(const std::u16string &name, const std::vector<u8> &summary = Summary(0, 0)) {
        GcCharacterInfo *c = GcAccountFindOrAddCharacter(name.c_str());
        c->summaryBytes = (u32)summary.size();
        memcpy(c->summary, summary.data(), std::min(summary.size(), sizeof(c->summary)));
    }
    static void SetExtraSlots(u32 extra) {
        // A feature pair holds the id in the low half and the amount in the high half, so two
        // extra slots become 0x00020001.
        const u32 pair = 1u | extra << 16;
        GcAccountSetFeatures(1, &pair);
    }
    static void SetOrder(const std::vector<u8> &bytes) { CharListWriteSlotOrder(bytes.data(), (u32)bytes.size()); }
    static std::vector<u8> Order() {
        TArray<u8> bytes;
        CharListReadSlotOrder(&bytes);
        return std::vector<u8>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    }
    static std::vector<std::u16string> Names(const TArray<CharListEntry> &list) {
        std::vector<std::u16string> names;
        for (u32 i = 0; i < list.Count(); ++i) names.push_back(list[i].record.name);
        return names;
    }
    static std::vector<i32> Slots(const TArray<CharListEntry> &list) {
        std::vector<i32> slots;
        for (u32 i = 0; i < list.Count(); ++i) slots.push_back(list[i].slot);
        return slots;
    }
};

TEST_F(CharListTest, BuildsInCodeUnitOrderWithEmptySlots) {
    AddCharacter(u"Bo");
    AddCharacter(u"al");
    AddCharacter(u"Cy");
    // A nonzero state keeps a character out of the list, so Gone is neither counted nor shown.
    GcAccountFindOrAddCharacter(u"Gone")->state = 3600;
    SetExtraSlots(2);
    TArray<CharListEntry> list;
    u32 slots = 0;
    EXPECT_EQ(CharListBuild(&list, &slots), 3u);
    // Two slots exist without any extra, so two extra make four. The return value counts only the
    // three characters, and the fourth entry is empty.
    EXPECT_EQ(slots, 4u);
    // Capitals sort before small letters: B is 0x42, C is 0x43 and a is 0x61, which puts al last.
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Bo", u"Cy", u"al", u""}));
}

TEST_F(CharListTest, SlotOrderAssignsRepairsAndStores) {
    struct Case {
        std::vector<std::u16string> names;
        u32 extra;
        std::vector<u8> stored;
        std::vector<std::u16string> bySlot;
        std::vector<u8> after;
    };
    // Byte i belongs to the i-th character in name order and holds its slot counted from 1. With
    // {3, 1}, A takes slot 3, B slot 1, and C, which has no byte, the free slot 2 without being
    // stored. In {2, 2} the first claim stands and B moves to 1. In {0x7F, 1} the value is out of
    // range, but B's valid claim on 1 comes first, so A gets 2. Bytes beyond the last character
    // stay as they were.
    const Case cases[] = {
        {{u"A", u"B", u"C"}, 1, {3, 1}, {u"B", u"C", u"A"}, {3, 1}},
        {{u"A", u"B"}, 0, {2, 2}, {u"B", u"A"}, {2, 1}},
        {{u"A", u"B"}, 0, {0x7F, 1}, {u"B", u"A"}, {2, 1}},
        {{u"A", u"B"}, 0, {}, {u"A", u"B"}, {}},
        {{u"A", u"B", u"C"}, 0, {2, 3, 1, 2, 2}, {u"C", u"A", u"B"}, {2, 3, 1, 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        // Characters would otherwise pile up from case to case. The order needs no reset, since
        // SetOrder overwrites it.
        GcAccount() = GcAccountState();
        for (const auto &n : c.names) AddCharacter(n);
        SetExtraSlots(c.extra);
        SetOrder(c.stored);
        TArray<CharListEntry> list;
        CharListBuild(&list, nullptr);
        CharListSort(&list, CHAR_SORT_SLOT);
        std::vector<std::u16string> names = Names(list);
        names.resize(c.bySlot.size());
        EXPECT_EQ(names, c.bySlot);
        EXPECT_EQ(Order(), c.after);
    }
}

TEST_F(CharListTest, StoredOrderPacksTwoBytesToACharacter) {
    // An odd count leaves the last character half filled: 5 becomes 0x0005. Reading back must give
    // five bytes, not a sixth zero.
    const u8 bytes[] = {1, 2, 3, 4, 5};
    CharListWriteSlotOrder(bytes, 5);
    const wchar *text = PrefGetString((u32)PrefString::SlotOrder);
    EXPECT_EQ(text[0], 0x0201);
    EXPECT_EQ(text[1], 0x0403);
    EXPECT_EQ(text[2], 0x0005);
    EXPECT_EQ(text[3], 0);
    EXPECT_EQ(Order(), (std::vector<u8>{1, 2, 3, 4, 5}));
}

TEST_F(CharListTest, RemovalKeepsTheOthersSlots) {
    AddCharacter(u"Ann");
    AddCharacter(u"Ben");
    AddCharacter(u"Cat");
    SetExtraSlots(1);
    SetOrder({3, 1, 2});
    GcAccountFindOrAddCharacter(u"Ben")->state = 3600;
    // Ben's byte is the middle one, so {3, 1, 2} shrinks to {3, 2}. Taking out the byte keeps the
    // later ones lined up with their characters: Cat still reads 2 and Ann 3.
    CharListRemoveFromSlotOrder(u"Ben");
    EXPECT_EQ(Order(), (std::vector<u8>{3, 2}));
    TArray<CharListEntry> list;
    CharListBuild(&list, nullptr);
    CharListSort(&list, CHAR_SORT_SLOT);
    // Entry slots count from 0, unlike the stored bytes. Ben's old slot 0 is now the empty one.
    EXPECT_EQ(Slots(list), (std::vector<i32>{0, 1, 2}));
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"", u"Cat", u"Ann"}));
}

TEST_F(CharListTest, PvpFirstThenNameThenTheRest) {
    AddCharacter(u"Dee", Summary(0, 0));
    AddCharacter(u"Abe", Summary(0, 1));
    AddCharacter(u"Bea", OldSummary());
    AddCharacter(u"Cal", Summary(0, 1));
    // Eve's three bytes and Bea's converted record share the last rank among characters, ordered
    // by name, behind the current summaries without PvP.
    AddCharacter(u"Eve", {1, 2, 3});
    AddCharacter(u"Fay", Summary(0, 0));
    // Eight slots for six characters leave two empty entries, which must sort behind even Eve.
    SetExtraSlots(6);
    TArray<CharListEntry> list;
    CharListBuild(&list, nullptr);
    CharListSort(&list, CHAR_SORT_PVP);
    EXPECT_EQ(Names(list),
              (std::vector<std::u16string>{u"Abe", u"Cal", u"Dee", u"Fay", u"Bea", u"Eve", u"", u""}));
    CharListSort(&list, CHAR_SORT_NAME);
    EXPECT_EQ(Names(list)[0], u"Abe");
}

TEST_F(CharListTest, SlotCountIsClamped) {
    // 0xFFFF is the largest amount the upper half of a feature pair can carry.
    SetExtraSlots(0xFFFF);
    EXPECT_EQ(CharListGetSlotCount(), CHAR_SLOT_COUNT_MAX);
}

TEST(CharSummary, DecodesStoredForms) {
    // The appearance is read low byte first, giving 0x12345678. The four nines must have no effect
    // on the result.
    const u8 eight[8] = {0x78, 0x56, 0x34, 0x12, 9, 9, 9, 9};
    const u8 zero[1] = {0};
    const std::vector<u8> v6 = Summary(0xABCD, 1, 3, 17, 42);
    const std::vector<u8> v3 = OldSummary();
    struct Case {
        const char *what;
        u32 bytes;
        const u8 *data;
        bool ok, converted;
        u32 appearance, mapId, chapter, level;
    };
    const Case cases[] = {
        {"appearance alone", 8, eight, true, false, 0x12345678, 0, 1, 0},
        {"one zero byte", 1, zero, true, false, 0, 0, 1, 0},
        {"version 6", (u32)v6.size(), v6.data(), true, false, 0xABCD, 42, 3, 17},
        {"version 3", (u32)v3.size(), v3.data(), true, true, 0, 0, 0, 0},
        {"cut short", (u32)v6.size() - 1, v6.data(), false, false, 0, 0, 1, 0},
        {"nothing", 0, zero, false, false, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiChSummary s;
        // Stale values show that Decode overwrites the summary even when it fails: the cut and
        // empty inputs must end with map 0, appearance 0 and chapter 1.
        s.mapId = 99;
        s.appearance = 7;
        // Starts as the opposite of the expected value, so a Decode that leaves the flag unwritten
        // fails the case.
        bool converted = !c.converted;
        EXPECT_EQ(s.Decode(c.bytes, c.data, &converted), c.ok);
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(s.appearance, c.appearance);
        EXPECT_EQ(s.mapId, c.mapId);
        // The zeros for chapter and level in the version 3 row are not checked.
        if (!c.converted) EXPECT_EQ(s.chapter, c.chapter);
        if (!c.converted) EXPECT_EQ(s.level, c.level);
        EXPECT_FALSE(s.HasGuildHall());
    }
}

TEST(CharSummary, RoundTripsAndReportsChanges) {
    const u8 hall[16] = {1};
    const u32 ids[2] = {11, 12}, colors[2] = {3, 4}, values[2] = {5, 6};
    UiChSummary s;
    EXPECT_TRUE(s.SetFromGame(0, 1, 876, 0x1234, hall, 0x777, 2, 2, ids, colors, values, 4, 15, 1));
    // Only the last argument differs from the call before, and that alone does not count as a
    // change. The next call lowers the item count from 2 to 1, which does.
    EXPECT_FALSE(s.SetFromGame(0, 1, 876, 0x1234, hall, 0x777, 2, 2, ids, colors, values, 4, 15, 0));
    EXPECT_TRUE(s.SetFromGame(0, 1, 876, 0x1234, hall, 0x777, 2, 1, ids, colors, values, 4, 15, 0));
    // A PvP character of campaign 1 is stored with campaign 0, so the next identical call still changes it.
    EXPECT_TRUE(s.SetFromGame(1, 0, 0, 0, hall, 0x777, 1, 0, ids, colors, values, 4, 15, 0));
    EXPECT_EQ(s.chapter, 0u);
    EXPECT_TRUE(s.SetFromGame(1, 0, 0, 0, hall, 0x777, 1, 0, ids, colors, values, 4, 15, 0));

    UiChSummary t;
    t.SetFromGame(0, 1, 876, 0x1234, hall, 0x777, 2, 2, ids, colors, values, 4, 15, 1);
    TArray<u8> bytes;
    t.Encode(&bytes);
    UiChSummary u;
    ASSERT_TRUE(u.Decode(bytes.Count(), bytes.Ptr()));
    EXPECT_EQ(u.appearance, 0x777u);
    EXPECT_EQ(u.mapId, 876u);
    EXPECT_TRUE(u.HasGuildHall());
    EXPECT_EQ(u.level, 15u);
    EXPECT_EQ(u.profSecondary, 4u);
    EXPECT_EQ(u.displayFlag, 1u);
    u32 id, color, value;
    EXPECT_TRUE(u.GetItem(1, &id, &color, &value));
    EXPECT_EQ(id, 12u);
    EXPECT_EQ(value, 6u);
    // Two items make index 2 the first one past the end. The outputs still hold item 1's values,
    // so the zero sum shows that a failed call clears them.
    EXPECT_FALSE(u.GetItem(2, &id, &color, &value));
    EXPECT_EQ(id + color + value, 0u);
}

TEST(CharSummary, RecordCountBeyondItsBytesDoesNotDecode) {
    GcCharacterInfo record = {};
    const std::vector<u8> v6 = Summary(5, 0);
    memcpy(record.summary, v6.data(), v6.size());
    // The bytes themselves are a valid version-6 summary, as the second decode proves, so the
    // refusal comes from the count alone.
    record.summaryBytes = 65;
    UiChSummary s;
    bool converted = true;
    EXPECT_FALSE(UiChSummaryDecodeRecord(record, &s, &converted));
    EXPECT_FALSE(converted);
    record.summaryBytes = (u32)v6.size();
    EXPECT_TRUE(UiChSummaryDecodeRecord(record, &s, &converted));
    EXPECT_EQ(s.appearance, 5u);
}

} // namespace chlist_test
