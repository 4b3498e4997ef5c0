/*
 * Runs the client side of the message connection without a network: SendCapture collects the
 * packets it sends, and ServerHalf answers its first packet with a key record and then enciphers
 * and deciphers as the server would. Received messages end up in a shared call list that TakeCalls
 * empties, and event codes in an Events record. The cipher is a running stream in each direction,
 * so the key record goes in first and bytes must be fed and deciphered in the order they were
 * made. Separate tests cover the flush queue, the traffic rates, the players' table, and the
 * cipher and key agreement against the peers' own versions.
 */
#include "net/msg/msgconn.h"

#include "base/os/exe/exetime.h"
#include "base/rtl/prop.h"
#include "net/msg/msgperf.h"
#include "net/msg/msgprop.h"
#include "tests/net/msg/msgtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace msgconn_test {

using namespace msgtest;
using tnpeer::Message;
using tnpeer::Value;

namespace {

// Passed as the user parameter of a receive; EventProc writes the codes here and takes its answer
// from here.
struct Events {
    std::vector<u32> codes;
    // Returned for every code; 0 on the key's code refuses the connection.
    u32 answer = 1;
    // Sent from the event procedure on code 0, as the owners do.
    std::vector<std::vector<unsigned_ptr>> sendOnKey;
    // The procedure gets only the user parameter and the code, so a test stores the connection
    // here before its first receive.
    MsgConn *conn = nullptr;
};

// The code is recorded before the answer is given, so a refused event shows up in codes as well.
// Code 0 means that the key has arrived, and sends are accepted from inside this call.
u32 EventProc(void *userParam, u32 code) {
    auto *events = (Events *)userParam;
    events->codes.push_back(code);
    if (!code) {
        for (auto &words : events->sendOnKey) MsgConnSendArgs(events->conn, (u32)words.size(), words.data());
    }
    return events->answer;
}

// Joins the parts in order, mostly a clear key record with the enciphered bytes that follow it.
std::vector<u8> Cat(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> all;
    for (auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Returns the list and empties it under one lock, so a check sees only the calls since the
// previous one. Some callers use it just to clear the list.
std::vector<Message> TakeCalls() {
    Calls &calls = TheCalls();
    std::lock_guard<std::mutex> lock(calls.lock);
    return std::exchange(calls.messages, {});
}

// A mixed stream covering every field type, a struct of 0 and of several items and multi-part values.
std::vector<Message> MixedMessages() {
    // Counts are in items, not bytes: in 102 the count 3 goes with 6 bytes and the count 2 with 8,
    // so the items are 2 and 4 bytes wide. Counts of 0 are followed by further messages, which
    // would be misread if an empty field took or left a byte. The string of 31 characters is the
    // longest that its room allows.
    return {
        {100, {}},
        {101,
         {Value::Int(0xA1B2C3D4), Value::Int(7), Value::Ints({1, 2}), Value::Ints({3, 4, 0xFFFFFFFF}),
          Value::Int(0xFE), Value::Int(0xBEEF), Value::Int(0x80000001)}},
        {102,
         {Value::Bytes({1, 2, 3, 4, 5}), Value::Bytes({9, 8, 7}), Value::Int(3),
          Value::Bytes({1, 0, 2, 0, 3, 0}), Value::Int(2), Value::Bytes({1, 2, 3, 4, 5, 6, 7, 8}),
          Value::Text(u"h\u00e9llo")}},
        {103, {Value::Int(12), Value::Items({})}},
        {103,
         {Value::Int(13), Value::Items({{Value::Int(1), Value::Text(u"one")},
                                        {Value::Int(2), Value::Text(u"")},
                                        {Value::Int(3), Value::Text(std::u16string(31, u'x'))}})}},
        {104, {Value::Int(0), Value::Bytes({})}},
        {104, {Value::Int(300), Value::Bytes(std::vector<u8>(300, 0x5A))}},
        {102,
         {Value::Bytes({0, 0, 0, 0, 0}), Value::Bytes({0, 0, 0}), Value::Int(0), Value::Bytes({}),
          Value::Int(0), Value::Bytes({}), Value::Text(u"")}},
    };
}

// Holds one connection at a time. A test that destroys m_conn itself must set it to null, or
// TearDown would destroy it again.
class MsgConnTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterTestChannel();
        // Drops what an earlier test left in the shared call list.
        TakeCalls();
    }
    void TearDown() override {
        if (m_conn) MsgConnDestroy(m_conn, 0, 0);
        // The test clock is global, so it is cleared here even when a test that set it stopped at
        // a failed assertion.
        ExeTimeTestClockClear();
    }

    // A connection on the fake socket with the test key; its key record is answered by the server half.
    MsgConn *CreateWithKey() {
        // Creating the connection sends the client's record at once. The server half works out its
        // key from that packet, so it has to be captured before KeyRecord is called. The key
        // record is only stored: the test feeds it, whole or in pieces.
        std::vector<u8> block = TestKey().ClientBlock();
        m_capture.m_sends.clear();
        m_conn = MsgConnCreate(SendCapture::FakeSocket(), kChannel, EventProc, (u32)block.size(),
                               block.data(), 0, nullptr);
        m_events.conn = m_conn;
        EXPECT_EQ(m_capture.m_sends.size(), 1u);
        EXPECT_TRUE(m_server.KeyRecord(m_capture.m_sends.at(0), &m_keyRecord));
        // The client's record is not enciphered; left in the capture, it would put SentPlain out
        // of step with the cipher.
        m_capture.m_sends.clear();
        return m_conn;
    }
    // A connection without a key block: its secret and the shared value are empty.
    MsgConn *CreatePlain() {
        u8 secret[20] = {1, 2, 3};
        m_capture.m_sends.clear();
        m_conn =
            MsgConnCreate(SendCapture::FakeSocket(), kChannel, EventProc, 0, nullptr, sizeof(secret), secret);
        m_events.conn = m_conn;
        // Byte 0 is the record type and byte 1 the length, which counts these two bytes as well:
        // {0, 2} is a header with nothing after it.
        EXPECT_EQ(m_capture.m_sends.at(0), (std::vector<u8>{0, 2})) << "an empty public value";
        EXPECT_TRUE(m_server.KeyRecord(m_capture.m_sends.at(0), &m_keyRecord));
        m_capture.m_sends.clear();
        return m_conn;
    }
    bool Receive(const std::vector<u8> &bytes) {
        return MsgConnReceive(m_conn, bytes.data(), (u32)bytes.size(), &m_events);
    }
    // Encodes without enciphering. Callers encipher the whole result once, because each call to
    // Encipher moves the server's stream on and its bytes must reach the client in that order.
    std::vector<u8> Stream(const std::vector<Message> &messages) {
        std::vector<u8> plain;
        for (auto &m : messages) {
            auto bytes = m_server.EncodeToClient(m);
            plain.insert(plain.end(), bytes.begin(), bytes.end());
        }
        return plain;
    }
    // Everything the client sent, deciphered.
    std::vector<u8> SentPlain() {
        // The cipher runs on across packets, so they are joined in sending order first. The
        // capture is then cleared, because a byte deciphered twice would shift the stream for all
        // later ones.
        std::vector<u8> all;
        for (auto &send : m_capture.m_sends) all.insert(all.end(), send.begin(), send.end());
        m_capture.m_sends.clear();
        return m_server.Decipher(all);
    }

    SendCapture m_capture;
    // Keeps its place in both cipher streams, so tests that loop over new connections replace it
    // in each round.
    ServerHalf m_server{TestKey()};
    Events m_events;
    MsgConn *m_conn = nullptr;
    std::vector<u8> m_keyRecord;
};

TEST_F(MsgConnTest, BuiltInKeyBlockMatchesThePeersKeyFile) {
    u32 bytes = 0;
    auto block = (const u8 *)MsgGetKeyParams(&bytes);
    ASSERT_EQ(bytes, MSG_KEY_PARAM_BYTES);
    EXPECT_EQ(std::vector<u8>(block, block + bytes), TestKey().ClientBlock());

    u8 parsed[MSG_KEY_PARAM_BYTES];
    std::string hex;
    // The high digit is written in lower case and the low one in upper case, so the parser has to
    // take both.
    for (u32 k = 0; k < bytes; ++k)
        hex += "0123456789abcdef"[block[k] >> 4], hex += "0123456789ABCDEF"[block[k] & 15];
    EXPECT_TRUE(MsgKeyParamsFromText(hex.c_str(), parsed));
    EXPECT_EQ(memcmp(parsed, block, bytes), 0);
    // Two digits less is one byte short of a block, and the parser wants the exact length.
    EXPECT_FALSE(MsgKeyParamsFromText(hex.substr(2).c_str(), parsed));
    // The length is right again here; only the one character that is no hex digit makes the text
    // fail.
    hex[7] = 'g';
    EXPECT_FALSE(MsgKeyParamsFromText(hex.c_str(), parsed));
}

TEST_F(MsgConnTest, KeyRecordAndMessagesInOneArrival) {
    CreateWithKey();
    // 2 bytes of header and 20 of key.
    EXPECT_EQ(m_keyRecord.size(), 22u);
    std::vector<Message> messages = MixedMessages();
    // The record is in the clear and the rest is enciphered, so the connection has to switch in
    // the middle of one arrival.
    ASSERT_TRUE(Receive(Cat({m_keyRecord, m_server.Encipher(Stream(messages))})));
    EXPECT_EQ(m_events.codes, std::vector<u32>{0});
    EXPECT_EQ(TakeCalls(), messages);

    // Both directions start from the same key: the server deciphers what the client sends.
    unsigned_ptr words[] = {113};
    MsgConnSendArgs(m_conn, 1, words);
    MsgConnFlushPending(m_conn);
    EXPECT_EQ(SentPlain(), (std::vector<u8>{113, 0}));
}

TEST_F(MsgConnTest, StreamSplitAtEveryByteGivesTheSameCalls) {
    std::vector<Message> messages = MixedMessages();
    CreatePlain();
    // The connection has to keep its place between arrivals inside the key record, ids, counts and
    // strings alike.
    std::vector<u8> all = Cat({m_keyRecord, m_server.Encipher(Stream(messages))});
    // One byte per arrival.
    for (u8 byte : all) ASSERT_TRUE(Receive({byte}));
    EXPECT_EQ(TakeCalls(), messages);
    MsgConnDestroy(m_conn, 0, 0);
    m_conn = nullptr;

    // Two arrivals, cut at every position.
    for (size_t cut = 1; cut < all.size(); ++cut) {
        // The cipher starts over with each connection, so the server half and the bytes are made
        // anew. Only the length of the first stream is reused, to bound the cut so that neither
        // arrival is empty.
        m_server = ServerHalf(TestKey());
        CreatePlain();
        std::vector<u8> again = Cat({m_keyRecord, m_server.Encipher(Stream(messages))});
        ASSERT_TRUE(Receive(std::vector<u8>(again.begin(), again.begin() + (ptrdiff_t)cut))) << cut;
        ASSERT_TRUE(Receive(std::vector<u8>(again.begin() + (ptrdiff_t)cut, again.end()))) << cut;
        ASSERT_EQ(TakeCalls(), messages) << "cut at " << cut;
        MsgConnDestroy(m_conn, 0, 0);
        m_conn = nullptr;
    }
}

TEST_F(MsgConnTest, HandshakeRecordSplitAcrossArrivalsIsKept) {
    CreateWithKey();
    std::vector<u8> all = Cat({m_keyRecord, m_server.Encipher(Stream({{100, {}}}))});
    // The type byte alone: the length is not known yet, so the connection can only wait.
    ASSERT_TRUE(Receive({all[0]}));
    // Ten of the record's 22 bytes are in now, which is not enough to report an event.
    ASSERT_TRUE(Receive(std::vector<u8>(all.begin() + 1, all.begin() + 10)));
    EXPECT_TRUE(m_events.codes.empty());
    // The last 12 bytes of the record and the enciphered message come together.
    ASSERT_TRUE(Receive(std::vector<u8>(all.begin() + 10, all.end())));
    EXPECT_EQ(m_events.codes, std::vector<u32>{0});
    EXPECT_EQ(TakeCalls().size(), 1u);
}

TEST_F(MsgConnTest, ErrorRecordReportsTheCodeAndEndsTheConnection) {
    CreatePlain();
    // Type 2 is an error record; its length 6 is the header and a 4-byte code, little-endian:
    // 0x39, 0x30, 0, 0 is 0x3039.
    EXPECT_FALSE(Receive({2, 6, 0x39, 0x30, 0, 0}));
    EXPECT_EQ(m_events.codes, std::vector<u32>{0x3039});
    // The same key record would be accepted on a fresh connection.
    EXPECT_FALSE(Receive(m_keyRecord)) << "ended for good";
    EXPECT_EQ(m_events.codes.size(), 1u);
}

TEST_F(MsgConnTest, RefusedHandshakes) {
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        std::vector<u32> codes;
    };
    // The second byte is the whole record's length, so 0 and 1 cannot be valid, a key record needs
    // 22 and an error record at least 6. An error code of 0 is refused without an event, because
    // the event procedure takes 0 for the arrival of the key. Extra bytes after a code do not keep
    // it from being reported.
    const Case cases[] = {
        {"client record type", {0, 2}, {}},
        {"type 3", {3, 2}, {}},
        {"length 0", {1, 0}, {}},
        {"length 1", {1, 1, 0}, {}},
        {"key of 19 bytes", std::vector<u8>(21, 1), {}},
        {"key of 21 bytes", Cat({{1, 23}, std::vector<u8>(21, 0)}), {}},
        {"error of 3 bytes", {2, 5, 1, 2, 3}, {}},
        {"error code 0", {2, 6, 0, 0, 0, 0}, {}},
        {"error with more bytes", {2, 8, 7, 0, 0, 0, 1, 1}, {7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Events events;
        MsgConn *conn = MsgConnCreate(nullptr, kChannel, EventProc, 0, nullptr, 0, nullptr);
        events.conn = conn;
        std::vector<u8> bytes = c.bytes;
        // The bytes of this case are all 1, the length included; 21 is right for a header and 19
        // key bytes, so the key's size is what gets refused.
        if (c.bytes[0] == 1 && c.bytes.size() == 21) bytes[1] = 21;
        EXPECT_FALSE(MsgConnReceive(conn, bytes.data(), (u32)bytes.size(), &events));
        EXPECT_EQ(events.codes, c.codes);
        MsgConnDestroy(conn, 0, 0);
    }
    // The event procedure refusing the key.
    CreatePlain();
    // The event procedure is asked before the message in the same arrival is handled, so a refused
    // key lets no call through.
    m_events.answer = 0;
    EXPECT_FALSE(Receive(Cat({m_keyRecord, m_server.Encipher(Stream({{100, {}}}))})));
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(MsgConnTest, RefusedStreamsEndTheConnectionForGood) {
    struct Case {
        const char *name;
        std::vector<u8> plain;
        size_t calls;
    };
    // Each case is plaintext that starts with a 2-byte id, low byte first. 0x01, 0x04 is a count
    // of 1025; the eight zeros of 102 fill its runs of 5 and 3 bytes; the last byte of 103 is a
    // count of 9 where 8 is the most. The refusing handler counts as a call itself, so 100 and 105
    // make 2 and the last 100 is not reached.
    const Case cases[] = {
        {"unknown id inside the table", {99, 0}, 0},
        {"id beyond the table", {0x34, 0x12}, 0},
        {"count over its maximum", {104, 0, 0x01, 0x04}, 0},
        {"string as long as its room", Cat({{102, 0}, std::vector<u8>(8, 0), {0, 0, 0, 0, 32, 0}}), 0},
        {"struct over its maximum", {103, 0, 1, 0, 9}, 0},
        {"handler refusing", Cat({{100, 0}, {105, 0, 1, 0, 0, 0}, {100, 0}}), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server = ServerHalf(TestKey());
        CreatePlain();
        EXPECT_FALSE(Receive(Cat({m_keyRecord, m_server.Encipher(c.plain)})));
        EXPECT_EQ(TakeCalls().size(), c.calls);
        // This message is valid and enciphered in step with the stream, so only the earlier
        // refusal can turn it down.
        EXPECT_FALSE(Receive(m_server.Encipher(Stream({{100, {}}}))));
        EXPECT_TRUE(TakeCalls().empty());
        MsgConnDestroy(m_conn, 0, 0);
        m_conn = nullptr;
    }
}

// The wire bytes after the id are a 2-byte value, 0x34, 0x12 for 0x1234, and a 1-byte count.
TEST_F(MsgConnTest, ReceivedRecordLayout) {
    CreatePlain();
    ASSERT_TRUE(Receive(m_keyRecord));
    // A struct of 0 items reaches its handler at once with the count 0.
    ASSERT_TRUE(Receive(m_server.Encipher({103, 0, 0x34, 0x12, 0})));
    auto calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Message{103, {Value::Int(0x1234), Value::Items({})}}));
}

TEST_F(MsgConnTest, ChatSendIsFourteenWireBytes) {
    CreatePlain();
    ASSERT_TRUE(Receive(m_keyRecord));
    // Record form: id, dword, wstr[138].
    u8 record[284] = {};
    // The id takes 4 bytes in a record but 2 on the wire. The record is 4 + 4 + 138 x 2 = 284
    // bytes.
    record[0] = 0x62;
    record[4] = 7;
    const char16_t text[] = u"abc";
    // sizeof includes the terminator, which ends the string inside its room of 138 characters.
    memcpy(record + 8, text, sizeof(text));
    MsgConnSend(m_conn, sizeof(record), record);
    EXPECT_TRUE(m_capture.m_sends.empty()) << "gathered in the send buffer";
    MsgConnFlushPending(m_conn);
    ASSERT_EQ(m_capture.m_sends.size(), 1u);
    // 2 bytes of id, 4 of the dword, 2 of length and 3 x 2 of text make 14; neither the terminator
    // nor the unused room is sent.
    EXPECT_EQ(SentPlain(), (std::vector<u8>{0x62, 0, 7, 0, 0, 0, 3, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
    // Word form: the same bytes.
    unsigned_ptr words[] = {0x62, 7, (unsigned_ptr)text};
    MsgConnSendArgs(m_conn, 3, words);
    MsgConnFlushPending(m_conn);
    EXPECT_EQ(SentPlain(), (std::vector<u8>{0x62, 0, 7, 0, 0, 0, 3, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
    MsgConnFlushPending(m_conn);
    EXPECT_TRUE(m_capture.m_sends.empty()) << "an empty buffer sends nothing";
}

TEST_F(MsgConnTest, StructSendsInBothForms) {
    CreatePlain();
    ASSERT_TRUE(Receive(m_keyRecord));
    // Record: id, u32, count, 8 items of {dword, wstr[32]}: 4 + 4 + 4 + 68 x 8 = 556 bytes.
    std::vector<u8> record(556, 0xCC);
    // Copies byte by byte because the vector holds plain bytes. What no test value overwrites
    // stays 0xCC, so sending unused parts of the record would show on the wire.
    auto put32 = [&](size_t at, u32 v) { memcpy(record.data() + at, &v, 4); };
    put32(0, 110);
    put32(4, 0xAABBCCDD);
    // Two of the eight items are in use. Items are 68 bytes apart: the first has its dword at 12
    // and its text at 16, the second at 80 and 84.
    put32(8, 2);
    put32(12, 5);
    std::u16string s31(31, u'z');
    memcpy(record.data() + 16, s31.c_str(), 64);
    put32(80, 6);
    // A zero first character makes the second string empty; the filler behind it must not be sent.
    memset(record.data() + 84, 0, 2);
    MsgConnSend(m_conn, (u32)record.size(), record.data());
    MsgConnFlushPending(m_conn);
    std::vector<u8> wire = SentPlain();
    Message sent;
    size_t used = 0;
    std::string error;
    // Decoding with the peers' own table checks the layout independently of the client's
    // definitions.
    ASSERT_EQ(tnpeer::Decode(PeerTable().m_fromClient, wire.data(), wire.size(), &sent, &used, &error),
              tnpeer::DecodeResult::kComplete)
        << error;
    EXPECT_EQ(used, wire.size());
    Message expected{110,
                     {Value::Int(0xAABBCCDD),
                      Value::Items({{Value::Int(5), Value::Text(s31)}, {Value::Int(6), Value::Text(u"")}})}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(wire.size(), 2 + 4 + 1 + (4 + 2 + 62) + (4 + 2)) << "31 characters are u16 31 and 62 bytes";

    unsigned_ptr words[] = {110, 0xAABBCCDD, 2, 5, (unsigned_ptr)s31.c_str(), 6, (unsigned_ptr)u""};
    MsgConnSendArgs(m_conn, arrsize(words), words);
    MsgConnFlushPending(m_conn);
    EXPECT_EQ(SentPlain(), wire);

    // A count of 0 ends the walk at the count, whatever follows in the record.
    put32(8, 0);
    // Only the 12 bytes up to and including the count are passed, so a walk that went on into the
    // items would leave the record.
    MsgConnSend(m_conn, 12, record.data());
    unsigned_ptr none[] = {110, 0xAABBCCDD, 0};
    MsgConnSendArgs(m_conn, 3, none);
    MsgConnFlushPending(m_conn);
    // The two sends share the buffer and go out together: twice 7 bytes, a 2-byte id, a 4-byte
    // value and a 1-byte count.
    EXPECT_EQ(SentPlain(),
              (std::vector<u8>{110, 0, 0xDD, 0xCC, 0xBB, 0xAA, 0, 110, 0, 0xDD, 0xCC, 0xBB, 0xAA, 0}));
}

TEST_F(MsgConnTest, FullBufferIsOnePacket) {
    CreatePlain();
    ASSERT_TRUE(Receive(m_keyRecord));
    // Sized to fill the buffer to the last byte: 2 of id + 2 of count + 512 + 512 + 432 = 1460.
    std::vector<u8> counted(512, 1), fixed(512, 2), rest(432, 3);
    unsigned_ptr words[] = {112, 512, (unsigned_ptr)counted.data(), (unsigned_ptr)fixed.data(),
                            (unsigned_ptr)rest.data()};
    MsgConnSendArgs(m_conn, arrsize(words), words);
    ASSERT_EQ(m_capture.m_sends.size(), 1u) << "sent at once";
    EXPECT_EQ(m_capture.m_sends[0].size(), MSG_SEND_BUFFER_BYTES);
    MsgConnFlushPending(m_conn);
    EXPECT_EQ(m_capture.m_sends.size(), 1u) << "the buffer was left empty";
    std::vector<u8> plain = SentPlain();
    EXPECT_EQ(plain[0], 112);
    // The count 512 is 0x0200, low byte first.
    EXPECT_EQ(plain[2], 0);
    EXPECT_EQ(plain[3], 2);

    // A message that does not fit goes out in two packets, the second on the flush.
    unsigned_ptr small[] = {113};
    MsgConnSendArgs(m_conn, 1, small);
    // The buffer already holds the 2 bytes of 113, so 1462 bytes are due: the first packet takes
    // 1460 and the last 2 wait. A message may therefore be cut across packets.
    MsgConnSendArgs(m_conn, arrsize(words), words);
    EXPECT_EQ(m_capture.m_sends.size(), 1u);
    MsgConnFlushPending(m_conn);
    ASSERT_EQ(m_capture.m_sends.size(), 2u);
    EXPECT_EQ(m_capture.m_sends[1].size(), 2u);
}

TEST_F(MsgConnTest, SendsBeforeTheKeyAreDropped) {
    CreatePlain();
    unsigned_ptr words[] = {113};
    MsgConnSendArgs(m_conn, 1, words);
    u32 record = 113;
    MsgConnSend(m_conn, 4, &record);
    MsgConnFlushPending(m_conn);
    EXPECT_TRUE(m_capture.m_sends.empty());
    ASSERT_TRUE(Receive(m_keyRecord));
    // With the key in place a flush would send whatever had been kept, so an empty capture shows
    // that both sends were discarded.
    MsgConnFlushPending(m_conn);
    EXPECT_TRUE(m_capture.m_sends.empty());
}

TEST_F(MsgConnTest, SendAssertions) {
    // Sends without a key are dropped, so the walk over the message fields needs a keyed
    // connection.
    auto keyed = [this] {
        CreatePlain();
        Receive(m_keyRecord);
    };
    TestExpectAssertion(
        [&] {
            keyed();
            // One byte less than the 284 that the definition of 0x62 adds up to.
            u8 record[283] = {0x62};
            MsgConnSend(m_conn, sizeof(record), record);
        },
        "MsgDefErr: 98");
    TestExpectAssertion(
        [&] {
            keyed();
            // The word for the string is left out; the next case has one word too many. The words
            // must match the definition exactly.
            unsigned_ptr words[] = {0x62, 7};
            MsgConnSendArgs(m_conn, 2, words);
        },
        "MsgDefErr: 98");
    TestExpectAssertion(
        [&] {
            keyed();
            unsigned_ptr words[] = {0x62, 7, (unsigned_ptr)u"x", 1};
            MsgConnSendArgs(m_conn, 4, words);
        },
        "MsgDefErr: 98");
    TestExpectAssertion(
        [&] {
            keyed();
            std::u16string s32(32, u'a');
            // 32 characters would fill the room of 32 and leave none for the terminator.
            unsigned_ptr words[] = {110, 1, 1, 5, (unsigned_ptr)s32.c_str()};
            MsgConnSendArgs(m_conn, arrsize(words), words);
        },
        "strLen < MSG_FIELD_COUNT_GET(*cmd)");
    TestExpectAssertion(
        [&] {
            keyed();
            // Message 110 takes at most 8 items.
            unsigned_ptr words[] = {110, 1, 9};
            MsgConnSendArgs(m_conn, arrsize(words), words);
        },
        "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
    TestExpectAssertion(
        [&] {
            keyed();
            u8 bytes[7] = {};
            // 17 items where 111 allows 16, in the word form; the next case does the same with a
            // record.
            unsigned_ptr words[] = {111, (unsigned_ptr)bytes, 17, (unsigned_ptr)bytes, 1, 0, 0, 0};
            MsgConnSendArgs(m_conn, arrsize(words), words);
        },
        "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
    TestExpectAssertion(
        [&] {
            keyed();
            u8 record[4 + 7 + 4 + 32 + 4 + 12] = {111};
            // The count follows the 4-byte id and 7 fixed bytes, so it starts at offset 11. Its
            // room is 32 bytes, or 16 items of two.
            record[11] = 17;
            MsgConnSend(m_conn, sizeof(record), record);
        },
        "varBytes <= maxVarBytes");
    TestExpectAssertion(
        [&] {
            keyed();
            // 113 is the last id the client may send, so 114 is the first past the table.
            u32 record = 114;
            MsgConnSend(m_conn, 4, &record);
        },
        "messageId < channel->m_sendMsgs.Count()");
    TestExpectAssertion(
        [&] {
            keyed();
            // Three bytes cannot hold the id that opens every record.
            MsgConnSend(m_conn, 3, "abc");
        },
        "bytes >= sizeof(dword)");
    TestExpectAssertion(
        [&] {
            // No key has arrived here. MsgConnFlush insists on one, while MsgConnFlushPending does
            // nothing without it.
            CreatePlain();
            MsgConnFlush(m_conn);
        },
        "mc->mode == MSGCONN_MODE_ENCRYPTED");
    TestExpectAssertion(
        [] {
            MsgRc4State state;
            // A key may have up to 20 bytes; this is one more.
            u8 key[21] = {};
            MsgRc4Init(&state, sizeof(key), key);
        },
        "init");
}

TEST_F(MsgConnTest, QueueGathersAndFlushesOnItsInterval) {
    ExeTimeTestClockSet(50000);
    MsgQueue *queue = MsgQueueCreate(16);
    // With nothing waiting there is no time to flush, which is reported as infinity.
    EXPECT_TRUE(std::isinf(MsgQueueGetTimeToFlush(queue)));
    MsgQueueFlush(queue); // empty: the time stays
    CreatePlain();
    ASSERT_TRUE(Receive(m_keyRecord));
    // From here on the flush time of the queue follows what this connection has in its send
    // buffer.
    MsgConnSetQueue(m_conn, queue);
    unsigned_ptr words[] = {113};
    MsgConnSendArgs(m_conn, 1, words);
    EXPECT_LE(MsgQueueGetTimeToFlush(queue), 0.0f) << "a new queue is due at once";
    EXPECT_FLOAT_EQ(MsgQueueGetTimeToFlush(queue), -0.001f);
    MsgQueueFlush(queue);
    EXPECT_EQ(m_capture.m_sends.size(), 1u);
    EXPECT_TRUE(std::isinf(MsgQueueGetTimeToFlush(queue)));

    // The interval now runs from the flush just made at the same clock time, so all 16 ms are
    // left.
    MsgConnSendArgs(m_conn, 1, words);
    EXPECT_FLOAT_EQ(MsgQueueGetTimeToFlush(queue), 0.016f);
    ExeTimeTestClockAdvance(10);
    EXPECT_FLOAT_EQ(MsgQueueGetTimeToFlush(queue), 0.006f);
    // The new interval counts from the last flush, not from now: 4 - 10 = -6 ms, so the queue is
    // overdue.
    MsgQueueSetFlushMs(queue, 4);
    EXPECT_FLOAT_EQ(MsgQueueGetTimeToFlush(queue), -0.006f);
    // The message still waiting stays in the connection's own buffer, and the flush after the
    // queue is taken off sends it.
    MsgQueueDestroy(queue);
    EXPECT_EQ(m_capture.m_sends.size(), 1u) << "destroying sends nothing";
    MsgQueueDestroy(nullptr);
    MsgConnSetQueue(m_conn, nullptr);
    MsgConnFlushPending(m_conn);
    EXPECT_EQ(m_capture.m_sends.size(), 2u);
    TestExpectAssertion([] { MsgQueueFlush(nullptr); }, "msgQ");
}

TEST_F(MsgConnTest, RatesOnTheTestClock) {
    // 0x10000 is a multiple of the 512 ms slots, so the advances below land on slot borders.
    ExeTimeTestClockSet(0x10000);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u) << "no traffic in the last 4096 ms";
    // A rate needs two slots to compare; traffic in the present one alone gives 0.
    MsgPerfAdd(MSG_PERF_RECV, 1000);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u) << "only the present slot";
    ExeTimeTestClockAdvance(512);
    // The first slot is the baseline, so its 1000 bytes do not count: 1048 x 1000 / 512 =
    // 2046.875, cut to 2046.
    MsgPerfAdd(MSG_PERF_RECV, 1048);
    // Slots at t-512 (1000 bytes) and t (2048 total): 1048 bytes in 512 ms.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 2046u);
    // Both slots are now older than the 4096 ms looked at.
    ExeTimeTestClockAdvance(4096);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SEND), 0u);

    // A receive counts its bytes and 52 more for the packet.
    ExeTimeTestClockAdvance(4096);
    CreatePlain();
    Receive(m_keyRecord);
    // The key record was the baseline; only the message counts over these 1024 ms: (2 + 52) x 1000
    // / 1024 is 52 after rounding down.
    ExeTimeTestClockAdvance(1024);
    Receive(m_server.Encipher(Stream({{100, {}}})));
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), (2 + 52) * 1000u / 1024);
    // The counters are numbered from 0 and there are two, so 2 is the first out of range.
    TestExpectAssertion([] { MsgPerfGetRate(2); }, "counter < arrsize(s_tables)");
}

TEST_F(MsgConnTest, DestroyClearsThePlayersEntry) {
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    auto *prop = (MsgProp *)PropGet(PROP_SLOT_MSG_CONN);
    ASSERT_NE(prop, nullptr);
    MsgConn *conn = MsgConnCreate(nullptr, kChannel, EventProc, 0, nullptr, 0, nullptr);
    // Four entries make player ids 0 to 3 valid; they are zeroed so that the unused ones are null.
    prop->msgConns.SetCount(4);
    prop->msgConns.ZeroRange(0, 4);
    prop->msgConns[3] = conn;
    MsgConnDestroy(conn, 0, 3);
    EXPECT_EQ(prop->msgConns[3], nullptr);
    TestExpectAssertion(
        [&] {
            MsgConn *other = MsgConnCreate(nullptr, kChannel, EventProc, 0, nullptr, 0, nullptr);
            // Entry 2 is null and not this connection, so destroying it under that id would clear
            // an entry it does not own.
            MsgConnDestroy(other, 0, 2);
        },
        "prop->msgConns[playerId] == msgConn");
    TestExpectAssertion(
        [&] {
            MsgConn *other = MsgConnCreate(nullptr, kChannel, EventProc, 0, nullptr, 0, nullptr);
            // 4 equals the count and is the first id past the table.
            MsgConnDestroy(other, 0, 4);
        },
        "playerId < prop->msgConns.Count()");
    PropContextSet(nullptr);
    PropContextDestroy(context);
    // With no context set there is no table to look in, so a player id of 1 asserts.
    TestExpectAssertion(
        [&] {
            MsgConn *other = MsgConnCreate(nullptr, kChannel, EventProc, 0, nullptr, 0, nullptr);
            MsgConnDestroy(other, 0, 1);
        },
        "prop");
}

// 77 is not a registered channel. The result is null, not an assertion, so a caller has to check
// it.
TEST_F(MsgConnTest, NoChannelNoConnection) {
    EXPECT_EQ(MsgConnCreate(nullptr, 77, EventProc, 0, nullptr, 0, nullptr), nullptr);
}

TEST(MsgRc4, MixingStepAndStreamMatchThePeers) {
    // The peers' independent RC4 (libcrypto) with the documented mixing gives the same stream.
    u8 key[20];
    // Runs from 5 to 19 x 13 + 5 = 252, so the bytes are all different and none wraps.
    for (u32 k = 0; k < 20; ++k) key[k] = (u8)(k * 13 + 5);
    MsgRc4State state;
    MsgRc4Init(&state, sizeof(key), key);
    tnpeer::PeerCipher peer;
    peer.Init(key);
    std::vector<u8> zeros(1000), ours(1000), theirs(1000);
    // Enciphering zeros gives the bare key stream, which is what the two sides are compared on.
    MsgRc4Crypt(&state, 1000, zeros.data(), ours.data());
    peer.Crypt(zeros.data(), theirs.data(), 1000);
    EXPECT_EQ(ours, theirs);

    u8 mixed[20], peerMixed[20];
    memcpy(mixed, key, 20);
    memcpy(peerMixed, key, 20);
    MsgRc4MixKey(mixed);
    tnpeer::PeerMixKey(peerMixed);
    EXPECT_EQ(memcmp(mixed, peerMixed, 20), 0);
    // Without this check, two mixing steps that both did nothing would pass the comparison above.
    EXPECT_NE(memcmp(mixed, key, 20), 0);
    // A short key is zero-padded.
    u8 shortKey[20] = {1, 2, 3};
    MsgRc4State a, b;
    // Both calls see the same first 3 bytes; the other 17 are zero in the array, so the state must
    // come out equal.
    MsgRc4Init(&a, 3, shortKey);
    MsgRc4Init(&b, 20, shortKey);
    EXPECT_EQ(memcmp(a.s, b.s, 256), 0);
}

TEST(MsgKeyAgree, ClientAndPeerAgreeOnTheSecret) {
    std::vector<u8> block = TestKey().ClientBlock();
    u8 secret[20];
    // The array works both ways: it goes in as the client's private value and comes back holding
    // the shared secret. Fixed bytes make the test repeatable.
    for (u32 k = 0; k < 20; ++k) secret[k] = (u8)(200 - k);
    u8 publicValue[64];
    u32 publicBytes;
    MsgKeyAgree((u32)block.size(), block.data(), secret, publicValue, &publicBytes);
    // The length of the public value is not fixed, so publicBytes has to be passed on with it.
    EXPECT_GE(publicBytes, 60u);
    EXPECT_LE(publicBytes, 64u);
    u8 peerSecret[20];
    ASSERT_TRUE(TestKey().SharedSecret(publicValue, publicBytes, peerSecret));
    EXPECT_EQ(memcmp(secret, peerSecret, 20), 0);

    // Other blocks compute nothing.
    struct Case {
        const char *name;
        u32 bytes;
        u32 version;
        bool zeroPrime;
    };
    // Each case spoils one thing only. The size is the argument alone, as the block itself stays
    // whole; the version is its first byte and the prime its bytes 8 to 71.
    const Case cases[] = {
        {"135 bytes", 135, 1, false}, {"version 2", 136, 2, false}, {"p zero", 136, 1, true}};
    for (const Case &c : cases) {
        std::vector<u8> bad = block;
        bad[0] = (u8)c.version;
        if (c.zeroPrime) std::fill(bad.begin() + 8, bad.begin() + 72, 0);
        // Filled with 0x55 so that the zeros checked below can only come from the call.
        memset(secret, 0x55, sizeof(secret));
        MsgKeyAgree(c.bytes, bad.data(), secret, publicValue, &publicBytes);
        EXPECT_EQ(publicBytes, 0u) << c.name;
        EXPECT_EQ(secret[0] | secret[19], 0) << c.name;
    }
}

} // namespace

} // namespace msgconn_test
