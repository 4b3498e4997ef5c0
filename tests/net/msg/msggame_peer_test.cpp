// Every definition of the game channel through a real connection on loopback, against a peer that reads
// the same table file with its own codec: each send the client makes is decoded and compared by the peer,
// each receive the peer encodes reaches the hook of its module as the same record. Values are random, at
// their most (longest strings, fullest counts and repeats, all bits set) and at their least (all empty).
#include "net/msg/msggame.h"

#include "tests/net/msg/msggametest.h"
#include "tests/net/msg/msgtest.h"
#include "tools/peers/common/peergame.h"

#include <gtest/gtest.h>

namespace msggame_peer_test {

using namespace msggametest;
using tnpeer::Message;
using tnpeer::PeerAction;
using tnpeer::SampleSize;

namespace {

// Loaded on the first call and kept for the process, so tests of all sizes share one table. A
// failed load is reported in the test that calls first; later calls return the same object without
// reporting again.
const tnpeer::MessageTable &GameFile() {
    static tnpeer::MessageTable table = [] {
        tnpeer::MessageTable t;
        std::string error;
        EXPECT_TRUE(tnpeer::LoadGameTables(&t, &error)) << error;
        return t;
    }();
    return table;
}

// The message is a decoded copy of the record, so it can be compared after the handler has
// returned.
struct Arrival {
    u32 hook;
    Message message;
};
std::vector<Arrival> s_arrivals;

// Stands behind every hook. The record's first dword is its id, which finds the definition that
// turns the raw record back into a message. An id without a definition fails the test and answers
// 0 instead of 1.
u32 Arrive(u32 hook, const void *record, void *) {
    u32 id;
    memcpy(&id, record, 4);
    const MsgRecvDef *def = FindRecvDef(id);
    EXPECT_NE(def, nullptr) << id;
    if (!def) return 0;
    s_arrivals.push_back({hook, msgtest::RecordToMessage(def->msg, def->count, (const u8 *)record)});
    return 1;
}

class MsgGamePeerTest : public msgtest::LoopbackTest, public testing::WithParamInterface<SampleSize> {
protected:
    // The channel has to exist before a test calls Start, and arrivals of an earlier test are
    // dropped before the hooks can add new ones.
    void SetUp() override {
        RegisterGameChannel();
        s_arrivals.clear();
        HookAll(Arrive);
        m_channelKey = MsgChannelGame;
        m_config.key = &msgtest::TestKey();
        m_config.table = &GameFile();
    }
    // The hooks stay registered until the base fixture has finished its own teardown.
    void TearDown() override {
        msgtest::LoopbackTest::TearDown();
        UnhookAll();
    }
    // Fixed per size, so a failing run can be repeated with the same values.
    u32 Seed() const { return 2600 + (u32)GetParam(); }
};

TEST_P(MsgGamePeerTest, EveryReceiveReachesItsHookAsSent) {
    std::vector<PeerAction> sends = tnpeer::SendAllActions(GameFile(), GetParam(), Seed(),
                                                           [](const tnpeer::MessageDef &) { return true; });
    ASSERT_EQ(sends.size(), 476u + 5) << "the module tables' and the command table's";
    std::vector<Message> expected;
    for (const PeerAction &action : sends) {
        // These two ids go to the ignoring handler and reach no hook. They are still sent, so the
        // records after them also show that the connection goes on: 481 sent, 479 expected.
        if (action.message.id != 0x13c && action.message.id != 0x18c) expected.push_back(action.message);
    }
    // The key goes first, as the records after it are enciphered.
    m_config.script.onHello = {PeerAction::SendKey()};
    m_config.script.onHello.insert(m_config.script.onHello.end(), sends.begin(), sends.end());
    Start();
    // A close also ends the wait, so a refused record shows in the checks below without waiting
    // for arrivals that cannot come.
    ASSERT_TRUE(Pump([&] { return s_arrivals.size() >= expected.size() || m_owner.closed; }));
    EXPECT_FALSE(m_owner.refused);
    ASSERT_EQ(s_arrivals.size(), expected.size());
    // Compared by position, so the order of arrival is tested along with the contents.
    for (size_t k = 0; k < expected.size(); ++k) {
        u32 id = expected[k].id;
        SCOPED_TRACE(id);
        EXPECT_EQ(s_arrivals[k].message, expected[k]);
        EXPECT_EQ(HookNameOf(s_arrivals[k].hook).module, GameFile().m_toClient.at(id).handler);
    }
}

TEST_P(MsgGamePeerTest, EverySendDecodedByThePeerAsMade) {
    Start();
    ASSERT_TRUE(Pump([&] { return !m_owner.codes.empty(); }));
    // Nothing is sent before the first event has come and proved to be code 0.
    ASSERT_EQ(m_owner.codes[0], 0u) << "key agreed";
    std::mt19937 random(Seed());
    std::vector<Message> expected;
    for (const auto &[id, def] : GameFile().m_fromClient) {
        const MsgSendDef *mine = FindSendDef(id);
        ASSERT_NE(mine, nullptr) << id;
        // The sample follows the table file's definition, but the record is laid out by the
        // client's own. If the two disagree, the message the peer decodes differs from the
        // expected one.
        Message message = tnpeer::MakeSample(def, GetParam(), &random);
        std::vector<u8> record = msgtest::MessageToRecord(mine->msg, mine->count, message);
        MsgConnSend(m_owner.conn, (u32)record.size(), record.data());
        expected.push_back(message);
    }
    ASSERT_EQ(expected.size(), 187u + 2);
    // Records may still be waiting in the connection; without the flush the peer could wait for
    // the last of them in vain.
    MsgConnFlushPending(m_owner.conn);
    ASSERT_TRUE(m_log->WaitMessages(expected.size(), msgtest::kWaitMs)) << m_log->Error();
    std::vector<Message> got = m_log->Messages();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(got[k], expected[k]) << expected[k].id;
}

std::string SizeName(const testing::TestParamInfo<SampleSize> &info) {
    switch (info.param) {
    case SampleSize::kMost: return "Most";
    case SampleSize::kLeast: return "Least";
    default: return "Random";
    }
}

INSTANTIATE_TEST_SUITE_P(Values, MsgGamePeerTest,
                         testing::Values(SampleSize::kRandom, SampleSize::kMost, SampleSize::kLeast),
                         SizeName);

} // namespace

} // namespace msggame_peer_test
