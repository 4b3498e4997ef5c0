// The message connection against the peer base on the loopback address: the executive's sockets on the
// client side, a PeerServer with a scripted PeerMsgSession on a thread of its own on the other.
#include "net/msg/msgconn.h"

#include "tests/net/msg/msgtest.h"
#include "tools/peers/common/peermsg.h"

#include <gtest/gtest.h>

namespace msgconn_peer_test {

using namespace msgtest;
using tnpeer::Message;
using tnpeer::PeerAction;
using tnpeer::Value;

namespace {

// Copies the recorded messages under the lock, so callers can compare or poll the result without
// holding it.
std::vector<Message> Calls() {
    std::lock_guard<std::mutex> lock(TheCalls().lock);
    return TheCalls().messages;
}

// Each test fills m_config and m_owner first and then calls Start(); the peer's script and the
// sends made on the key have to be complete by then.
class MsgConnPeerTest : public LoopbackTest {
protected:
    void SetUp() override {
        RegisterTestChannel();
        {
            // The call list outlives a test, and PumpCalls would count leftovers of the previous
            // one as arrivals.
            std::lock_guard<std::mutex> lock(TheCalls().lock);
            TheCalls().messages.clear();
        }
        m_config.key = &TestKey();
        m_config.table = &PeerTable();
    }

    bool PumpCalls(size_t count) {
        // Waiting ends at count or more, so a surplus message is caught only by the comparison a
        // test makes afterwards.
        return Pump([&] { return Calls().size() >= count; });
    }
};

std::vector<Message> Mixed() {
    // The variable-length messages 103 and 104 stand before 100, so a length read wrongly shows up
    // in what follows.
    return {{101,
             {Value::Int(1), Value::Int(2), Value::Ints({3, 4}), Value::Ints({5, 6, 7}), Value::Int(8),
              Value::Int(9), Value::Int(10)}},
            {103,
             {Value::Int(4),
              Value::Items({{Value::Int(1), Value::Text(u"first")}, {Value::Int(2), Value::Text(u"")}})}},
            {104, {Value::Int(700), Value::Bytes(std::vector<u8>(700, 0xA5))}},
            {100, {}}};
}

TEST_F(MsgConnPeerTest, KeyRecordAndMessagesInOneWrite) {
    std::vector<Message> messages = Mixed();
    // The script lists messages only; the single code 0 checked below shows that the key still
    // came first.
    for (auto &m : messages) m_config.script.onHello.push_back(PeerAction::Send(m));
    std::u16string hello = u"hello";
    // The words hold the address of the text as a number, so hello must live until the send made
    // on code 0.
    m_owner.sendOnKey = {{0x62, 7, (unsigned_ptr)hello.c_str()}};
    Start();
    ASSERT_TRUE(PumpCalls(messages.size()));
    EXPECT_EQ(Calls(), messages);
    EXPECT_EQ(m_owner.codes, std::vector<u32>{0});
    // The peer logs on its own thread, so the log is waited for before it is read.
    ASSERT_TRUE(m_log->WaitMessages(1, kWaitMs));
    EXPECT_EQ(m_log->Messages()[0], (Message{0x62, {Value::Int(7), Value::Text(u"hello")}}));
    EXPECT_TRUE(m_log->Error().empty()) << m_log->Error();
}

TEST_F(MsgConnPeerTest, TwoWayStreamSplitAtEveryByte) {
    std::vector<Message> messages = Mixed();
    m_config.script.faults.splitWrites = true;
    m_config.script.faults.splitReads = true;
    for (auto &m : messages) m_config.script.onHello.push_back(PeerAction::Send(m));
    // The peer answers the client's message with the mixed stream once more.
    std::vector<PeerAction> again;
    for (auto &m : messages) again.push_back(PeerAction::Send(m));
    // Message 111 from the client starts the second round: four messages after the hello and four
    // after 111 make eight calls.
    m_config.script.onMessage[111] = again;
    m_owner.splitArrivals = true;
    static const u8 seven[7] = {1, 2, 3, 4, 5, 6, 7};
    static const u8 shorts[6] = {9, 0, 8, 0, 7, 0};
    // 31 characters are the most that the string of 110 takes, since a string must stay shorter
    // than its room of 32.
    std::u16string s31(31, u'q');
    // The count 3 is in items of two bytes: it covers the six bytes of shorts, which the peer logs
    // as the value 3 and six bytes.
    m_owner.sendOnKey = {{111, (unsigned_ptr)seven, 3, (unsigned_ptr)shorts, 0xEE, 1, 2, 3},
                         {110, 5, 2, 10, (unsigned_ptr)s31.c_str(), 11, (unsigned_ptr)u"x"}};
    Start();
    ASSERT_TRUE(PumpCalls(2 * messages.size()));
    std::vector<Message> twice = messages;
    twice.insert(twice.end(), messages.begin(), messages.end());
    EXPECT_EQ(Calls(), twice);
    ASSERT_TRUE(m_log->WaitMessages(2, kWaitMs));
    std::vector<Message> got = m_log->Messages();
    EXPECT_EQ(got[0],
              (Message{111,
                       {Value::Bytes({1, 2, 3, 4, 5, 6, 7}), Value::Int(3), Value::Bytes({9, 0, 8, 0, 7, 0}),
                        Value::Int(0xEE), Value::Ints({1, 2, 3})}}));
    EXPECT_EQ(got[1], (Message{110,
                               {Value::Int(5), Value::Items({{Value::Int(10), Value::Text(s31)},
                                                             {Value::Int(11), Value::Text(u"x")}})}}));
}

TEST_F(MsgConnPeerTest, ErrorRecordEndsTheConnection) {
    // No key is sent, so 45 is the only code the event procedure sees before the connection closes
    // as refused.
    m_config.script.onHello = {PeerAction::Delay(20), PeerAction::SendError(45)};
    Start();
    ASSERT_TRUE(Pump([&] { return m_owner.closed; }));
    EXPECT_EQ(m_owner.codes, std::vector<u32>{45});
    EXPECT_TRUE(m_owner.refused);
    EXPECT_TRUE(m_log->WaitClosed(kWaitMs));
}

TEST_F(MsgConnPeerTest, RefusedStreamsEndTheConnectionForGood) {
    struct Case {
        const char *name;
        PeerAction action;
    };
    // The raw count is little-endian: 0x01, 0x04 is 0x0401, or 1025.
    const Case cases[] = {
        {"unknown id", PeerAction::SendRaw({99, 0})},
        {"count over its maximum", PeerAction::SendRaw({104, 0, 0x01, 0x04})},
        {"string as long as its room",
         PeerAction::Send({102,
                           {Value::Bytes({}), Value::Bytes({}), Value::Int(0), Value::Bytes({}),
                            Value::Int(0), Value::Bytes({}), Value::Text(std::u16string(32, u'z'))}})},
        {"handler refusing", PeerAction::Send({105, {Value::Int(1)}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for all cases, so each round builds the config anew, with its key and
        // table.
        m_config = tnpeer::PeerMsgConfig();
        m_config.key = &TestKey();
        m_config.table = &PeerTable();
        // One good message before the refused one and one after it show that handling stops at the
        // refusal.
        m_config.script.onHello = {PeerAction::SendKey(), PeerAction::Send({100, {}}), c.action,
                                   PeerAction::Send({100, {}})};
        Start();
        ASSERT_TRUE(Pump([&] { return m_owner.closed; }));
        EXPECT_TRUE(m_owner.refused);
        EXPECT_TRUE(m_log->WaitClosed(kWaitMs));
        std::vector<Message> calls = Calls();
        // A refusing handler still records its message, so 100 and 105 make two. In the other
        // cases the stream is refused before a handler runs, which leaves 100 alone.
        size_t expected = std::string(c.name) == "handler refusing" ? 2 : 1;
        EXPECT_EQ(calls.size(), expected) << "nothing after the refusal";
        // gtest calls TearDown only after the whole body, so each round is ended by hand; it runs
        // once more after the last round.
        TearDown();
        m_server.reset();
        m_owner.refused = m_owner.closed = false;
        m_owner.codes.clear();
        std::lock_guard<std::mutex> lock(TheCalls().lock);
        TheCalls().messages.clear();
    }
}

TEST_F(MsgConnPeerTest, StructOfNoItemsAndFullPacket) {
    m_config.script.onHello.push_back(PeerAction::Send({103, {Value::Int(1), Value::Items({})}}));
    // 2 bytes of id, 2 of count and 512 + 512 + 432 bytes of data make 1460, exactly one send
    // buffer.
    std::vector<u8> counted(512, 1), fixed(512, 2), rest(432, 3);
    // Sent without a flush: a full buffer goes out at once.
    m_config.onMessage = [](tnpeer::PeerMsgSession &, const Message &) {};
    Start();
    ASSERT_TRUE(PumpCalls(1));
    EXPECT_EQ(Calls()[0], (Message{103, {Value::Int(1), Value::Items({})}}));
    unsigned_ptr words[] = {112, 512, (unsigned_ptr)counted.data(), (unsigned_ptr)fixed.data(),
                            (unsigned_ptr)rest.data()};
    MsgConnSendArgs(m_owner.conn, arrsize(words), words);
    ASSERT_TRUE(m_log->WaitMessages(1, kWaitMs));
    Message got = m_log->Messages()[0];
    EXPECT_EQ(got.id, 112u);
    EXPECT_EQ(got.fields[1].bytes, counted);
    EXPECT_EQ(got.fields[3].bytes, rest);
}

TEST_F(MsgConnPeerTest, SendsBeforeTheKeyAreDropped) {
    // The delay leaves a time in which the connection exists but has no key yet.
    m_config.script.onHello = {PeerAction::Delay(50), PeerAction::SendKey()};
    m_owner.sendOnKey = {{113}};
    Start();
    ASSERT_TRUE(Pump([&] { return m_owner.conn != nullptr; }));
    unsigned_ptr early[] = {0x62, 1, (unsigned_ptr)u"early"};
    MsgConnSendArgs(m_owner.conn, 3, early);
    MsgConnFlushPending(m_owner.conn);
    ASSERT_TRUE(Pump([&] { return !m_owner.codes.empty(); }));
    ASSERT_TRUE(m_log->WaitMessages(1, kWaitMs));
    std::vector<Message> got = m_log->Messages();
    // Had the early send been kept until the key came, 0x62 would be logged beside 113.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 113u);
}

TEST_F(MsgConnPeerTest, PeerDropsTheConnection) {
    // The message before the drop is still handled, and the close leaves refused unset, unlike a
    // stream that the client turns down.
    m_config.script.onHello = {PeerAction::SendKey(), PeerAction::Send({100, {}}), PeerAction::Drop()};
    Start();
    ASSERT_TRUE(Pump([&] { return m_owner.closed; }));
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_FALSE(m_owner.refused);
}

} // namespace

} // namespace msgconn_peer_test
