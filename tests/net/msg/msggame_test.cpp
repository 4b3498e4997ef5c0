// The game channel's tables as the client registers them: counts and id ranges per table, the channel they
// make together, single definitions whose words, records and wire bytes matter, the shared and ignored
// handlers, every receive entry reaching the hook of its module, and the hooks' defaults.
#include "net/msg/msggame.h"

#include "base/rtl/log.h"
#include "net/msg/msgconn.h"
#include "tests/net/msg/msggametest.h"
#include "tests/net/msg/msgtest.h"
#include "tests/testutil.h"
#include "tools/peers/common/peergame.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace msggame_test {

using namespace msggametest;

namespace {

// The field limit for sends and the one for receives. Each goes with its direction wherever a
// record size is asked for, since the result is used both as a bound and as a buffer size.
constexpr u32 kSendFieldBytes = 512;
constexpr u32 kRecvFieldBytes = 4096;

// Both ends of a range are inclusive, and a range may have gaps: the item table has 34 sends in 99
// to 133, which is 35 ids. A table without entries in a direction has 0 for both ends.
struct TablePlan {
    const MsgTable *table;
    const char *name;
    u32 sends, sendLo, sendHi;
    u32 recvs, recvLo, recvHi;
};

// What each module registers on the game channel: counts and lowest and highest ids each way.
const TablePlan kPlans[] = {
    {&MsgTableAgent, "MsgTableAgent", 2, 10, 11, 18, 30, 47},
    {&MsgTableComm, "MsgTableComm", 1, 98, 98, 1, 261, 261},
    {&MsgTableAccount, "MsgTableAccount", 0, 0, 0, 15, 15, 29},
    {&MsgTableCinematic, "MsgTableCinematic", 1, 97, 97, 8, 253, 260},
    {&MsgTableGadget, "MsgTableGadget", 0, 0, 0, 15, 262, 276},
    {&MsgTableTrade, "MsgTableTrade", 8, 0, 7, 10, 0, 9},
    {&MsgTableItem, "MsgTableItem", 34, 99, 133, 56, 308, 364},
    {&MsgTableChar, "MsgTableChar", 86, 12, 191, 202, 48, 252},
    {&MsgTableMission, "MsgTableMission", 15, 134, 148, 68, 365, 432},
    {&MsgTableParty, "MsgTableParty", 27, 150, 176, 52, 433, 484},
    {&MsgTableGuild, "MsgTableGuild", 13, 177, 189, 31, 277, 307},
};

// The first word of a definition is its id. Starting from the first entry keeps the lowest id from
// sticking at 0. An empty table gives 0 and 0, which a table holding just id 0 would give too, so
// the counts are compared separately.
template <typename Def> void IdRange(const Def *defs, u32 count, u32 *lo, u32 *hi) {
    *lo = *hi = count ? defs[0].msg[0] : 0;
    for (u32 i = 0; i < count; ++i) {
        *lo = std::min(*lo, defs[i].msg[0]);
        *hi = std::max(*hi, defs[i].msg[0]);
    }
}

std::vector<u32> Words(const MsgDef *def, u32 count) {
    return std::vector<u32>(def, def + count);
}

TEST(MsgGameTables, CountsAndIdRangesPerTable) {
    u32 total = 0;
    // Must hold before the loop, which uses one index for both arrays.
    ASSERT_EQ(arrsize(kPlans), MSG_GAME_TABLE_COUNT);
    for (u32 k = 0; k < arrsize(kPlans); ++k) {
        const TablePlan &plan = kPlans[k];
        SCOPED_TRACE(plan.name);
        EXPECT_EQ(g_msgGameTables[k], plan.table) << "registered in this order, agent and comm first";
        EXPECT_STREQ(plan.table->name, plan.name);
        EXPECT_EQ(plan.table->sendCount, plan.sends);
        EXPECT_EQ(plan.table->recvCount, plan.recvs);
        u32 lo, hi;
        IdRange(plan.table->sendDefs, plan.table->sendCount, &lo, &hi);
        EXPECT_EQ(lo, plan.sendLo);
        EXPECT_EQ(hi, plan.sendHi);
        IdRange(plan.table->recvDefs, plan.table->recvCount, &lo, &hi);
        EXPECT_EQ(lo, plan.recvLo);
        EXPECT_EQ(hi, plan.recvHi);
        for (u32 i = 0; i < plan.table->sendCount; ++i) {
            const MsgSendDef &def = plan.table->sendDefs[i];
            // A send needs at least its id word, which IdRange has already read.
            EXPECT_GE(def.count, 1u);
            EXPECT_LE(MsgDefGetRecordBytes(def.msg, def.count, kSendFieldBytes), MSG_MAX_BUFFER_SIZE);
        }
        for (u32 i = 0; i < plan.table->recvCount; ++i) {
            const MsgRecvDef &def = plan.table->recvDefs[i];
            EXPECT_NE(def.dispatch, nullptr);
            EXPECT_LE(MsgDefGetRecordBytes(def.msg, def.count, kRecvFieldBytes), MSG_MAX_BUFFER_SIZE);
        }
        total += plan.table->sendCount + plan.table->recvCount;
    }
    // 476 receives and 187 sends over the eleven tables, without the command table.
    EXPECT_EQ(total, 663u);
}

TEST(MsgGameTables, TheChannelTheyMakeWithTheCommandTable) {
    RegisterGameChannel();
    u32 largest = 0;
    MsgChannel *channel = MsgChannelAcquire(MsgChannelGame, nullptr, &largest);
    ASSERT_NE(channel, nullptr);
    // By its words: 4 for the id, 16 bytes, 20 wide characters in 40, a dword of 4, a count of 4
    // and 1024 bytes of data make 1092.
    EXPECT_EQ(largest, 1092u) << "mission 0x187";
    // Every id the tables define is found once per direction, no other id is.
    std::map<u32, int> recvIds, sendIds;
    // Counts how often an id is defined in each direction. The directions have separate maps
    // because an id may be used both ways, as trade's 0 is.
    auto collect = [&](const MsgTable &t) {
        for (u32 i = 0; i < t.recvCount; ++i) recvIds[t.recvDefs[i].msg[0]]++;
        for (u32 i = 0; i < t.sendCount; ++i) sendIds[t.sendDefs[i].msg[0]]++;
    };
    for (const MsgTable *table : g_msgGameTables) collect(*table);
    // The command table is no MsgTable of its own, so a temporary one is made to pass it through
    // the same count.
    collect({"command", g_commandSend, arrsize(g_commandSend), g_commandRecv, arrsize(g_commandRecv)});
    // The module tables' 476 and 187 with the command table's 5 and 2.
    EXPECT_EQ(recvIds.size(), 481u);
    EXPECT_EQ(sendIds.size(), 189u);
    // The lowest ids both ways are trade's; the highest are party's 484 for receives and char's
    // 191 for sends.
    EXPECT_EQ(recvIds.begin()->first, 0u);
    EXPECT_EQ(recvIds.rbegin()->first, 484u);
    EXPECT_EQ(sendIds.begin()->first, 0u);
    EXPECT_EQ(sendIds.rbegin()->first, 191u);
    // Runs past the highest receive id, 484, so that lookups beyond the end are tested as well as
    // the four unused ids below it.
    for (u32 id = 0; id <= 500; ++id) {
        const MsgRecvDef *def = MsgChannelGetRecvDef(channel, id);
        ASSERT_EQ(def != nullptr, recvIds.count(id) == 1) << id;
        if (def) {
            // Pointers are compared, not words: the channel must hand out the very definition the
            // table holds, together with its handler.
            EXPECT_EQ(def->msg, FindRecvDef(id)->msg);
            EXPECT_EQ(def->dispatch, FindRecvDef(id)->dispatch);
            EXPECT_EQ(recvIds[id], 1) << id;
        }
    }
    // Only defined ids are asked for here, because the result is dereferenced at once.
    for (const auto &[id, n] : sendIds) {
        EXPECT_EQ(n, 1) << id;
        EXPECT_EQ(MsgChannelGetSendDef(channel, id)->msg, FindSendDef(id)->msg) << id;
    }
    // Gives back what the acquire above took; the definitions are not used after it.
    MsgChannelRelease(channel);
}

// Single definitions: their words and record bound.
struct DefCase {
    // The words start with the id, and the record size includes the id's 4 bytes. This is the size
    // in memory, not on the wire, where the id takes 2.
    const char *what;
    bool send;
    std::vector<u32> words;
    u32 recordBytes;
};

// A word holds its count from bit 8 up: 0x8a17 is a string of 138 characters, so comm send 0x62
// takes 4 + 4 + 276 = 284 bytes. For a repeat the size is a bound above what its items fill:
// account 0x19 has 12 bytes before the repeat, 4 for its count and 65 dwords, 276 in all, though
// at most 64 items are allowed.
const DefCase kDefCases[] = {
    {"agent send 10, the id alone", true, {0x0a}, 4},
    {"agent send 11, the id alone", true, {0x0b}, 4},
    {"cinematic send 0x61, the id alone", true, {0x61}, 4},
    {"comm send 0x62: dword.1, wstr[138]", true, {0x62, 0x10, 0x8a17}, 284},
    {"comm receive 0x105: u32", false, {0x105, 0x404}, 8},
    {"cinematic 0x103: count[1024x1], data", false, {0x103, 0x4000b, 0x6}, 1032},
    {"mission 0x187, the largest", false, {0x187, 0x1005, 0x1417, 0x204, 0x4000b, 0x6}, 1092},
    // 28 before the struct, its count, and an item of 132 bytes counted 2 + 1 times.
    {"mission 0x19c: two items of ten fields",
     false,
     {0x19c, 0x404, 0x204, 0x204, 0x104, 0x104, 0x104, 0x20c, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104, 0x104,
      0x204, 0x104, 0x3017},
     28 + 4 + 132 * 3},
    {"mission 0x191: eight strings",
     false,
     {0x191, 0x204, 0x104, 0x104, 0x104, 0x404, 0x4017, 0x80c, 0x1417},
     24 + 128 + 4 + 40 * 9},
    {"account 0x19: repeat[64] of u32", false, {0x19, 0x204, 0x104, 0x400c, 0x404}, 16 + 4 * 65},
    {"trade receive 0, the lowest id", false, {0x00, 0x404}, 8},
    {"trade send 0, the same id the other way", true, {0x00, 0x404}, 8},
};

TEST(MsgGameTables, SingleDefinitions) {
    for (const DefCase &c : kDefCases) {
        SCOPED_TRACE(c.what);
        const MsgDef *words;
        u32 count;
        // The direction has to choose the lookup, since id 0 exists both ways and the id alone
        // does not tell which is meant.
        if (c.send) {
            const MsgSendDef *def = FindSendDef(c.words[0]);
            ASSERT_NE(def, nullptr);
            words = def->msg;
            count = def->count;
        } else {
            const MsgRecvDef *def = FindRecvDef(c.words[0]);
            ASSERT_NE(def, nullptr);
            words = def->msg;
            count = def->count;
        }
        // Comparing vectors also compares their lengths, so a missing or an extra word fails.
        EXPECT_EQ(Words(words, count), c.words);
        EXPECT_EQ(MsgDefGetRecordBytes(words, count, c.send ? kSendFieldBytes : kRecvFieldBytes),
                  c.recordBytes);
    }
}

// Receives: which calls which hook.
struct Reached {
    u32 hook;
    u32 id;
};
// Shared by the hook procedure and the tests. A test that looks at one dispatch at a time clears
// it first.
std::vector<Reached> s_reached;

// Reads the id from the record rather than from the hook number, as a shared hook serves two ids.
// The 1 it returns is what the tests expect back from the dispatch.
u32 Record(u32 hook, const void *record, void *) {
    u32 id;
    memcpy(&id, record, 4);
    s_reached.push_back({hook, id});
    return 1;
}

// Calls the handlers straight from the table entries, so neither a channel nor a connection is
// needed.
class MsgGameHooks : public testing::Test {
protected:
    void SetUp() override {
        s_reached.clear();
        HookAll(Record);
    }
    void TearDown() override { UnhookAll(); }

    // Calls the entry's handler with a zeroed record of its size.
    u32 Dispatch(const MsgRecvDef &def) {
        // Sized by the bound for the definition, so a handler has the whole record to read. Zeros
        // make counts 0 and strings empty, which is valid for any definition.
        std::vector<u8> record(MsgDefGetRecordBytes(def.msg, def.count, kRecvFieldBytes));
        // The id must be filled in, as it is all that tells the two ids of a shared handler apart.
        memcpy(record.data(), &def.msg[0], 4);
        return def.dispatch(record.data(), this);
    }
};

TEST_F(MsgGameHooks, SharedHandlersTellTheirIdsApartByTheRecord) {
    struct Pair {
        u32 first, second;
        const char *module, *member;
    } pairs[] = {{0x83, 0xd6, "game/char/cli/chcliapi", "msg0x83_0xd6"},
                 {0xd7, 0xf8, "game/char/cli/chcliapi", "msg0xd7_0xf8"},
                 {0xe1, 0xe2, "game/char/cli/chcliapi", "msg0xe1_0xe2"},
                 {0x19b, 0x1d3, "game/mission/cli/mscliapi", "msg0x19b_0x1d3"}};
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.member);
        const MsgRecvDef *first = FindRecvDef(p.first), *second = FindRecvDef(p.second);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->dispatch, second->dispatch) << "one function";
        // Dropped for each pair, so that the two entries checked below are this pair's.
        s_reached.clear();
        EXPECT_EQ(Dispatch(*first), 1u);
        EXPECT_EQ(Dispatch(*second), 1u);
        ASSERT_EQ(s_reached.size(), 2u);
        EXPECT_EQ(s_reached[0].hook, s_reached[1].hook);
        EXPECT_EQ(s_reached[0].id, p.first);
        EXPECT_EQ(s_reached[1].id, p.second);
        EXPECT_STREQ(HookNameOf(s_reached[0].hook).module, p.module);
        EXPECT_STREQ(HookNameOf(s_reached[0].hook).member, p.member);
    }
}

TEST_F(MsgGameHooks, ItemAndMissionReceivesAcceptedAndIgnored) {
    // All hooks are in place here, so a handler that passed one of these on would show in
    // s_reached.
    for (u32 id : {0x13cu, 0x18cu}) {
        const MsgRecvDef *def = FindRecvDef(id);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->dispatch, MsgGameRecvIgnore);
        EXPECT_EQ(Dispatch(*def), 1u) << "the connection goes on";
    }
    EXPECT_TRUE(s_reached.empty()) << "no module hears of them";
}

// Every other receive entry reaches a hook of its own (shared ones aside), of the module the table file
// names for it.
TEST_F(MsgGameHooks, EveryReceiveReachesTheHookOfItsModule) {
    tnpeer::MessageTable file;
    std::string error;
    ASSERT_TRUE(tnpeer::LoadGameTables(&file, &error)) << error;
    std::set<MsgHandler> handlers;
    std::map<u32, u32> idsPerHook;
    u32 entries = 0;
    for (const MsgTable *table : g_msgGameTables) {
        for (u32 i = 0; i < table->recvCount; ++i) {
            const MsgRecvDef &def = table->recvDefs[i];
            u32 id = def.msg[0];
            SCOPED_TRACE(id);
            ++entries;
            // Entered before the ignored ids are skipped, so their common handler counts as one of
            // the 471.
            handlers.insert(def.dispatch);
            s_reached.clear();
            EXPECT_EQ(Dispatch(def), 1u);
            if (def.dispatch == MsgGameRecvIgnore) continue;
            ASSERT_EQ(s_reached.size(), 1u);
            EXPECT_EQ(s_reached[0].id, id);
            // Hook numbers of the modules run from 0 to HookCount() - 1. The command table's
            // number is HookCount() itself, so a module entry that reached it would fail here.
            ASSERT_LT(s_reached[0].hook, HookCount());
            EXPECT_EQ(HookNameOf(s_reached[0].hook).module, file.m_toClient.at(id).handler);
            idsPerHook[s_reached[0].hook]++;
        }
    }
    EXPECT_EQ(entries, 476u);
    EXPECT_EQ(handlers.size(), 476u - 4 - 1) << "four shared pairs, one procedure for both ignored ids";
    // 470 hooks for the 474 entries that are not ignored: 466 hooks serve one id and four serve
    // two.
    EXPECT_EQ(HookCount(), 476u - 4 - 2);
    EXPECT_EQ(idsPerHook.size(), HookCount());
    u32 shared = 0;
    // The comparison adds 1 for a hook reached by exactly two ids.
    for (const auto &[hook, n] : idsPerHook) shared += n == 2;
    EXPECT_EQ(shared, 4u);
}

// Empties the queue, oldest line first as the test expects. Characters are cut to one byte, which
// is enough for the plain ASCII of these messages.
std::vector<std::string> LogLines(LogQueue *queue) {
    std::vector<std::string> lines;
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity)) {
        std::string line;
        for (; *text; ++text) line.push_back((char)*text);
        lines.push_back(line);
    }
    return lines;
}

TEST(MsgGameHookDefaults, FirstArrivalOfAnIdLoggedOnceAndTheConnectionGoesOn) {
    // Created before the first call, so the lines that call logs are there to be read.
    LogQueue *queue = LogQueueCreate(0);
    const MsgRecvDef *agent = FindRecvDef(0x2e), *shared = FindRecvDef(0xe1), *sharedToo = FindRecvDef(0xe2);
    ASSERT_TRUE(agent && shared && sharedToo);
    // No hooks are registered in this test, so the handlers fall back to their defaults. The user
    // parameter is null, which the default has to accept.
    auto call = [](const MsgRecvDef *def) {
        std::vector<u8> record(MsgDefGetRecordBytes(def->msg, def->count, kRecvFieldBytes));
        memcpy(record.data(), &def->msg[0], 4);
        return def->dispatch(record.data(), nullptr);
    };
    EXPECT_EQ(call(agent), 1u);
    EXPECT_EQ(call(agent), 1u);
    EXPECT_EQ(call(shared), 1u);
    EXPECT_EQ(call(sharedToo), 1u);
    EXPECT_EQ(call(shared), 1u);
    std::vector<std::string> lines = LogLines(queue);
    // Five calls give three lines. The second 0x2e and the second 0xe1 add nothing, while 0xe2
    // gets its own line though it shares a handler with 0xe1: the log goes by id, not by function.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Game message 0x2e (46) for engine/agent/agmsg: no handler yet");
    EXPECT_EQ(lines[1], "Game message 0xe1 (225) for game/char/cli/chcliapi: no handler yet");
    EXPECT_EQ(lines[2], "Game message 0xe2 (226) for game/char/cli/chcliapi: no handler yet");
    LogQueueDestroy(queue);
}

// A connection on the game channel whose socket sends are captured, keyed by the peer base's server half.
class MsgGameWire : public testing::Test {
protected:
    void SetUp() override {
        RegisterGameChannel();
        u8 secret[20] = {4, 5, 6};
        // Creating the connection already sends its opening message, which the capture holds as
        // its first send.
        m_conn = MsgConnCreate(msgtest::SendCapture::FakeSocket(), MsgChannelGame, EventProc, 0, nullptr,
                               sizeof(secret), secret);
        ASSERT_NE(m_conn, nullptr);
        std::vector<u8> key;
        // The server half answers the captured opening with a key record. The connection has to
        // receive it before a test sends anything, or the two sides would have no common key.
        ASSERT_TRUE(m_server.KeyRecord(m_capture.m_sends.at(0), &key));
        ASSERT_TRUE(MsgConnReceive(m_conn, key.data(), (u32)key.size(), nullptr));
        // Removes the handshake, so WireOf returns record bytes alone.
        m_capture.m_sends.clear();
    }
    void TearDown() override {
        // The connection is null if SetUp stopped at its first check.
        if (m_conn) MsgConnDestroy(m_conn, 0, 0);
    }
    static u32 EventProc(void *, u32) { return 1; }

    // The plain bytes of one record sent and flushed.
    std::vector<u8> WireOf(const std::vector<u8> &record) {
        // The flush pushes out a record the connection may still hold back.
        MsgConnSend(m_conn, (u32)record.size(), record.data());
        MsgConnFlushPending(m_conn);
        std::vector<u8> cipher;
        // Joined in the order sent, since a record may be spread over several sends. The capture
        // is then emptied, so the next call does not decipher these bytes again.
        for (auto &send : m_capture.m_sends) cipher.insert(cipher.end(), send.begin(), send.end());
        m_capture.m_sends.clear();
        return m_server.Decipher(cipher);
    }
    // Zero-filled, so the tests set just the fields they care about. The size must be at least the
    // id's 4 bytes.
    static std::vector<u8> Record(u32 id, u32 bytes) {
        std::vector<u8> record(bytes);
        memcpy(record.data(), &id, 4);
        return record;
    }

    msgtest::SendCapture m_capture;
    msgtest::ServerHalf m_server{msgtest::TestKey()};
    MsgConn *m_conn = nullptr;
};

TEST_F(MsgGameWire, IdAloneAndCommText) {
    // The id is a dword in the record but two bytes on the wire.
    EXPECT_EQ(WireOf(Record(0x0a, 4)), (std::vector<u8>{0x0a, 0}));
    EXPECT_EQ(WireOf(Record(0x0b, 4)), (std::vector<u8>{0x0b, 0}));
    EXPECT_EQ(WireOf(Record(0x61, 4)), (std::vector<u8>{0x61, 0}));
    // Comm 0x62: dword.1, then the text, here "abc" and then the longest the room takes.
    std::vector<u8> chat = Record(0x62, 284);
    chat[4] = 7;
    // The text starts at 8, after the id and the dword. The 8 bytes copied are three characters
    // and their terminator. On the wire the text becomes a two-byte length, 3, and 6 bytes without
    // the terminator, 14 bytes in all.
    memcpy(chat.data() + 8, u"abc", 8);
    EXPECT_EQ(WireOf(chat), (std::vector<u8>{0x62, 0, 7, 0, 0, 0, 3, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
    // Writing the low bytes is enough, as the high bytes are already 0. Character 137, the last of
    // the 138, stays 0 and ends the text.
    for (u32 k = 0; k < 137; ++k) chat[8 + 2 * k] = 'x';
    std::vector<u8> wire = WireOf(chat);
    ASSERT_EQ(wire.size(), 2u + 4 + 2 + 274);
    // The length counts characters, not bytes: 137 for the 274 bytes that follow.
    EXPECT_EQ(wire[6], 137);
    EXPECT_EQ(wire[7], 0);
    // 138 characters leave no room for the terminator: the sender cuts before that, a longer text is the
    // program's own fault.
    chat[8 + 2 * 137] = 'x';
    // The assertion is expected from the send itself, so no flush is needed.
    TestExpectAssertion([&] { MsgConnSend(m_conn, (u32)chat.size(), chat.data()); },
                        "strLen < MSG_FIELD_COUNT_GET(*cmd)");
}

} // namespace

} // namespace msggame_test
