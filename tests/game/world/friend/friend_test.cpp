// The friend table's ids and lookups, and the friend list following the authentication server's events
// (given to its handler as the event context hands them on), with what it tells the interface.
#include "game/world/friend/friendapi.h"

#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcevent.h"
#include "tests/game/mission/mstestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace friend_test {

namespace {

struct Told {
    u32 msg;
    u32 id;       // the entry's or the removed id
    u32 category; // status-changed: the category and status before
    u32 status;
};
std::vector<Told> s_told;

i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    switch (hdr.msgId) {
    case UI_MSG_FRIEND_ADDED: s_told.push_back({hdr.msgId, ((FriendData *)data)->friendId, 0, 0}); break;
    case UI_MSG_FRIEND_REMOVED: s_told.push_back({hdr.msgId, *(const u32 *)data, 0, 0}); break;
    case UI_MSG_FRIEND_REQUEST_FAILED: s_told.push_back({hdr.msgId, 0, 0, 0}); break;
    case UI_MSG_CHAT_MESSAGE:
        s_told.push_back({hdr.msgId, ((const UiMsgChatMessage *)data)->channel, 0, 0});
        break;
    case UI_MSG_FRIEND_STATUS_CHANGED: {
        const auto *msg = (const GameMsgFriendStatus *)data;
        s_told.push_back({hdr.msgId, msg->entry->friendId, msg->category, msg->status});
        break;
    }
    case UI_MSG_FRIEND_RENAME_RESULT: {
        const auto *msg = (const GameMsgFriendRename *)data;
        s_told.push_back({hdr.msgId, msg->result, 0, 0});
        break;
    }
    default: break;
    }
    return 0;
}

// A fixed-length name field of an event.
template <size_t N> void Put(wchar (&field)[N], const std::u16string &text) {
    memset(field, 0, sizeof(field));
    memcpy(field, text.data(), std::min(text.size(), N) * sizeof(wchar));
}

class FriendTest : public testing::Test {
protected:
    void SetUp() override {
        FrameCoreStartup(800, 600, 1);
        const u32 frame = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_REMOVED, UI_MSG_FRIEND_REQUEST_FAILED,
                        UI_MSG_FRIEND_STATUS_CHANGED, UI_MSG_FRIEND_RENAME_RESULT, UI_MSG_CHAT_MESSAGE})
            FrameRegisterMessage(frame, msg);
        FriendListClear();
        s_told.clear();
    }
    void TearDown() override {
        FriendListClear();
        FrameCoreShutdown();
    }
    // Hands the event to the list's handler as the event context would: {code, source, bytes} and the data;
    // bytes may claim less than the record.
    template <typename Record> void Post(u32 code, const Record &record, u32 bytes = sizeof(Record)) {
        std::vector<u8> data(12 + bytes);
        const u32 head[3] = {code, 0, bytes};
        memcpy(data.data(), head, 12);
        memcpy(data.data() + 12, &record, std::min<size_t>(bytes, sizeof(Record)));
        int handled = 0;
        EventInfo info = {0, EVENT_APP, (u32)data.size(), &handled, nullptr};
        FriendOnAppEvent(&info, data.data());
    }
    void ListChange(u32 list, const std::u16string &friendName, const std::u16string &characterName, u8 guid,
                    u32 error = 0) {
        GcAddFriendResult event = {};
        event.error = error;
        event.value = list;
        event.id[0] = guid;
        Put(event.friendName, friendName);
        Put(event.characterName, characterName);
        Post(GC_EVENT_ADD_FRIEND, event);
    }
    void Presence(const std::u16string &friendName, const std::u16string &characterName, u32 status) {
        GcNotice11 event = {};
        Put(event.name1, friendName);
        Put(event.name2, characterName);
        event.value = status;
        Post(GC_EVENT_NOTICE_11, event);
    }
};

TEST(FriendTableTest, IdsAreReusedLastFreedFirstAndLookupsFollowRenames) {
    FriendTable table;
    const u8 none[16] = {}, guid[16] = {7};
    const u32 a = table.Add(1, 0, none, u"Ann", u"")->friendId;
    const u32 b = table.Add(1, 0, none, u"Bob", u"Bobby")->friendId;
    const u32 c = table.Add(2, 0, guid, u"Cid", u"Cidney")->friendId;
    EXPECT_EQ((std::vector<u32>{a, b, c}), (std::vector<u32>{1, 2, 3}));
    // An empty character name takes the friend name; names are cut to 19 units.
    EXPECT_EQ(std::u16string(table.Get(a)->characterName), u"Ann");
    table.Remove(a);
    table.Remove(c);
    EXPECT_EQ(table.Add(1, 0, none, u"Dee", u"")->friendId, c);
    EXPECT_EQ(table.Add(1, 0, none, u"Eve", u"")->friendId, a);
    EXPECT_EQ(table.Add(1, 0, none, u"Fay", u"")->friendId, 4u);
    // Adding a friend name again replaces its entry.
    table.Add(3, 0, none, u"Bob", u"Robert");
    EXPECT_EQ(table.GetCategoryCount(1), 3u);
    EXPECT_EQ(table.GetCategoryCount(3), 1u);
    EXPECT_EQ(std::u16string(table.FindByFriendName(u"Bob")->characterName), u"Robert");
    EXPECT_EQ(table.FindByCharacterName(u"Bobby"), nullptr);
    // Local entries stand outside the GUID hash until given one.
    const u32 bob = table.FindByFriendName(u"Bob")->friendId;
    EXPECT_EQ(table.FindByGuid(guid), nullptr);
    table.SetGuid(bob, guid);
    EXPECT_EQ(table.FindByGuid(guid)->friendId, bob);
    table.SetCharacterName(bob, u"");
    EXPECT_EQ(table.FindByCharacterName(u"Robert")->friendId, bob);
    table.SetFriendName(bob, u"Rob");
    EXPECT_EQ(table.FindByFriendName(u"Bob"), nullptr);
    EXPECT_EQ(table.FindByFriendName(u"Rob")->friendId, bob);
    table.Add(1, 0, none, u"A name far longer than twenty units", u"");
    EXPECT_NE(table.FindByFriendName(u"A name far longer t"), nullptr);
    u32 index = 0, seen = 0;
    while (FriendTableNext(table, &index)) ++seen;
    EXPECT_EQ(seen, 5u); // Dee, Eve, Fay, Rob and the long name
    table.Clear();
    EXPECT_EQ(table.GetMyStatus(), FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(table.m_freeId.Count() + 1, table.m_array.Count());
}

TEST_F(FriendTest, TheServersListChangeMovesALocalEntryAndAddsAndRemoves) {
    // A local entry of category 3, then the server lists the friend name as a friend.
    FriendData *local = FriendAdd(u"Pal Char", u"Pal", FRIEND_CATEGORY_LOCAL_A);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(FriendAdd(u"Other", u"Pal", FRIEND_CATEGORY_LOCAL_B), local);
    const u32 id = local->friendId;
    ListChange(1, u"Pal", u"Pal Now", 9);
    FriendData *entry = FriendGet(id);
    EXPECT_EQ(entry->category, FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(std::u16string(entry->characterName), u"Pal Now");
    const u8 guid[16] = {9};
    EXPECT_EQ(FriendFindByGuid(guid), entry);
    // A listing of an unknown name adds it with an unknown status; list 0 removes; an unknown list or a
    // removal of no entry changes nothing.
    ListChange(2, u"Foe", u"Foe Char", 4);
    FriendData *foe = FriendFindByFriendName(u"Foe");
    ASSERT_NE(foe, nullptr);
    EXPECT_EQ(foe->status, FRIEND_STATUS_UNKNOWN);
    EXPECT_TRUE(FriendIsIgnored(u"Foe Char"));
    EXPECT_FALSE(FriendIsIgnored(u"foe char"));
    EXPECT_FALSE(FriendIsIgnored(u"Pal Now"));
    const u32 foeId = foe->friendId;
    ListChange(0, u"Foe", u"", 0);
    ListChange(0, u"Nobody", u"", 0);
    ListChange(5, u"Pal", u"", 0);
    EXPECT_EQ(FriendFindByFriendName(u"Foe"), nullptr);
    const std::vector<Told> expected = {
        {UI_MSG_FRIEND_ADDED, id, 0, 0},
        {UI_MSG_FRIEND_STATUS_CHANGED, id, FRIEND_CATEGORY_LOCAL_A, 1},
        {UI_MSG_FRIEND_ADDED, foeId, 0, 0},
        {UI_MSG_FRIEND_REMOVED, foeId, 0, 0},
    };
    ASSERT_EQ(s_told.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s_told[i].msg, expected[i].msg) << i;
        EXPECT_EQ(s_told[i].id, expected[i].id) << i;
        EXPECT_EQ(s_told[i].category, expected[i].category) << i;
        EXPECT_EQ(s_told[i].status, expected[i].status) << i;
    }
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED), 0u);
}

TEST_F(FriendTest, PresenceLocationAndRenameFollowTheListedFriend) {
    ListChange(1, u"Pal", u"Pal Char", 3);
    const u32 id = FriendFindByFriendName(u"Pal")->friendId;
    s_told.clear();
    struct PresenceCase {
        u32 status, stored;
    };
    for (const PresenceCase &c : {PresenceCase{2, 2}, PresenceCase{7, 4}, PresenceCase{0, 0}}) {
        Presence(u"Pal", u"Pal Alt", c.status);
        EXPECT_EQ(FriendGet(id)->status, c.stored) << c.status;
    }
    EXPECT_EQ(FriendFindByCharacterName(u"Pal Alt")->friendId, id);
    // The status-changed records carry the status before each change.
    ASSERT_EQ(s_told.size(), 3u);
    EXPECT_EQ(s_told[0].status, FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(s_told[1].status, 2u);
    EXPECT_EQ(s_told[2].status, 4u);
    // Events naming no listed friend are ignored.
    Presence(u"Nobody", u"X", 1);
    GcNotice32 location = {};
    Put(location.name, u"Nobody");
    Post(GC_EVENT_NOTICE_32, location);
    EXPECT_EQ(s_told.size(), 3u);
    Put(location.name, u"Pal");
    location.value = 148;
    Post(GC_EVENT_NOTICE_32, location);
    EXPECT_EQ(FriendGet(id)->mapId, 148u);
    // A rename answer renames the entry of the GUID; every answer is passed on with its result.
    GcFriendByIdResult rename = {};
    rename.id[0] = 3;
    Put(rename.name, u"Old Pal");
    Post(GC_EVENT_FRIEND_BY_ID, rename);
    EXPECT_EQ(std::u16string(FriendGet(id)->friendName), u"Old Pal");
    rename.error = 12;
    Put(rename.name, u"Refused");
    Post(GC_EVENT_FRIEND_BY_ID, rename);
    EXPECT_EQ(std::u16string(FriendGet(id)->friendName), u"Old Pal");
    EXPECT_EQ(s_told.back().msg, UI_MSG_FRIEND_RENAME_RESULT);
    EXPECT_EQ(s_told.back().id, 12u);
}

TEST_F(FriendTest, EventRecordsAreCheckedAndTheirNamesTerminated) {
    // A record shorter than its layout is dropped.
    GcAddFriendResult event = {};
    event.value = 1;
    Put(event.friendName, u"Pal");
    Post(GC_EVENT_ADD_FRIEND, event, sizeof(event) - 2);
    EXPECT_EQ(FriendFindByFriendName(u"Pal"), nullptr);
    // Names that fill their 20 units are taken as their first 19.
    ListChange(1, u"ABCDEFGHIJKLMNOPQRST", u"abcdefghijklmnopqrst", 5);
    FriendData *entry = FriendFindByFriendName(u"ABCDEFGHIJKLMNOPQRS");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(StrLen(entry->characterName), 19u);
    // Local entries: removal is local and told.
    FriendData *local = FriendAdd(u"Loc", u"Loc", FRIEND_CATEGORY_LOCAL_B);
    const u32 id = local->friendId;
    FriendRemove(id);
    EXPECT_EQ(FriendFindByFriendName(u"Loc"), nullptr);
    EXPECT_EQ(s_told.back().msg, UI_MSG_FRIEND_REMOVED);
    EXPECT_EQ(s_told.back().id, id);
}

// The refusal's chat line is a coded text: it needs the clients' context.
class FriendContextTest : public mstest::ClientTest {
protected:
    void SetUp() override {
        mstest::ClientTest::SetUp();
        const u32 frame = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : {UI_MSG_FRIEND_REQUEST_FAILED, UI_MSG_CHAT_MESSAGE}) FrameRegisterMessage(frame, msg);
        s_told.clear();
    }
    void TearDown() override {
        InContext([] { FriendListClear(); });
        mstest::ClientTest::TearDown();
    }
};

TEST_F(FriendContextTest, ARefusedRequestShowsItsTextAndIsTold) {
    InContext([] {
        // A line on channel 7 when the result has a text of its own, and the refusal told either way.
        for (u32 error : {23u, 9999u}) {
            GcAddFriendResult event = {};
            event.error = error;
            event.value = 1;
            Put(event.friendName, u"Late");
            std::vector<u8> data(12 + sizeof(event));
            const u32 head[3] = {GC_EVENT_ADD_FRIEND, 0, (u32)sizeof(event)};
            memcpy(data.data(), head, 12);
            memcpy(data.data() + 12, &event, sizeof(event));
            int handled = 0;
            EventInfo info = {0, EVENT_APP, (u32)data.size(), &handled, nullptr};
            FriendOnAppEvent(&info, data.data());
        }
        EXPECT_EQ(FriendFindByFriendName(u"Late"), nullptr);
    });
    ASSERT_EQ(s_told.size(), 3u);
    EXPECT_EQ(s_told[0].msg, UI_MSG_CHAT_MESSAGE);
    EXPECT_EQ(s_told[0].id, 7u);
    EXPECT_EQ(s_told[1].msg, UI_MSG_FRIEND_REQUEST_FAILED);
    EXPECT_EQ(s_told[2].msg, UI_MSG_FRIEND_REQUEST_FAILED);
}

} // namespace

} // namespace friend_test
