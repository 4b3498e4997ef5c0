/*
 * Checks how message definitions are measured and how channels keep their tables. A definition is
 * a list of words, the message id first and then one word for each field, which W builds. The
 * first tests call MsgDefGetRecordBytes directly, for the byte bound of a good definition and for
 * the assertion that a bad one raises. The channel tests register tables under a key and an owner,
 * acquire the channel as a connection would, look up messages by id and release it again. The
 * registered channels are shared state, so the fixture shuts them down after each test.
 */
#include "net/msg/msgchannel.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgchannel_test {

namespace {

constexpr MsgDef W(u32 type, u32 index, u32 count) {
    return MsgFieldWord(type, index, count);
}

// Stands in as a message handler. Registration insists on one, and the lookup test compares its
// address.
u32 Ok(const void *, void *) {
    return 1;
}

struct BoundCase {
    const char *name;
    std::vector<MsgDef> def;
    u32 maxFieldBytes;
    u32 bytes;
};

TEST(MsgDefGetRecordBytes, Bounds) {
    // The id and a count take 4 bytes each, so 1024 single bytes need 4 + 4 + 1024 = 1032. A
    // string needs 2 bytes a character behind its own 4 here: 0x62 gives 4 + 4 + 276 = 284. For
    // counts the index is a shift, so index 2 means 4-byte items and 128 of them take 512 bytes.
    // Integers take 4 bytes whatever size they name, and nothing is padded: 4 + 3 + 4 = 11.
    const BoundCase cases[] = {
        {"id only", {7}, 512, 4},
        {"chat send 0x62", {0x62, W(MSG_FIELD_DWORD, 1, 0), W(MSG_FIELD_STRING, 1, 138)}, 512, 284},
        {"wstr[32]", {1, W(MSG_FIELD_STRING, 1, 32)}, 512, 68},
        {"count 1024 x 1", {259, W(MSG_FIELD_COUNT, 0, 1024), W(MSG_FIELD_VAR_BYTES, 0, 0)}, 4096, 1032},
        {"count 128 x 4", {29, W(MSG_FIELD_COUNT, 2, 128), W(MSG_FIELD_VAR_BYTES_ALT, 0, 0)}, 4096, 520},
        {"struct 8 x {dword, wstr[32]}",
         {1, W(MSG_FIELD_STRUCT, 0, 8), W(MSG_FIELD_DWORD, 0, 0), W(MSG_FIELD_STRING, 1, 32)},
         512,
         620},
        {"every fixed type",
         {1, W(MSG_FIELD_DWORD, 0, 0), W(MSG_FIELD_VECTOR1, 0, 0), W(MSG_FIELD_VECTOR2, 0, 0),
          W(MSG_FIELD_VECTOR3, 0, 0), W(MSG_FIELD_INTEGER, 0, 1), W(MSG_FIELD_INTEGER_ALT, 0, 3),
          W(MSG_FIELD_BYTES, 0, 5), W(MSG_FIELD_BYTES_ALT, 0, 1)},
         512,
         4 + 4 + 4 + 8 + 12 + 4 + 4 + 5 + 1},
        {"odd bytes leave later fields unaligned",
         {1, W(MSG_FIELD_BYTES, 0, 3), W(MSG_FIELD_DWORD, 0, 0)},
         512,
         11},
        {"512-byte field at the send limit", {1, W(MSG_FIELD_BYTES, 0, 512)}, 512, 516},
    };
    for (const BoundCase &c : cases) {
        EXPECT_EQ(MsgDefGetRecordBytes(c.def.data(), (u32)c.def.size(), c.maxFieldBytes), c.bytes) << c.name;
    }
}

// The assertion field repeats the text of the failing expression, so rewording a check in the
// implementation means changing it here too.
struct InvalidCase {
    const char *name;
    std::vector<MsgDef> def;
    u32 maxFieldBytes;
    const char *assertion;
};

TEST(MsgDefGetRecordBytes, EachValidationRuleAsserts) {
    // Each definition is built to break one rule. 129 items of 4 bytes make 516, just over 512;
    // 258 characters are over the limit of 256 but even, so the length check fails and not the one
    // for odd counts; 31 is short enough but odd. A count must be followed directly by its array,
    // which is why a count at the end fails as well.
    const InvalidCase cases[] = {
        {"no words", {}, 512, "count"},
        {"integer of 0 bytes",
         {1, W(MSG_FIELD_INTEGER, 0, 0)},
         512,
         "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {"integer of 5 bytes", {1, W(MSG_FIELD_INTEGER_ALT, 0, 5)}, 512, "cmdBytes <= sizeof(dword)"},
        {"bytes over the limit",
         {1, W(MSG_FIELD_BYTES, 0, 513)},
         512,
         "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {"bytes of 0", {1, W(MSG_FIELD_BYTES_ALT, 0, 0)}, 512, "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {"count over the limit",
         {1, W(MSG_FIELD_COUNT, 2, 129), W(MSG_FIELD_VAR_BYTES, 0, 0)},
         512,
         "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)"},
        {"variable array without count",
         {1, W(MSG_FIELD_VAR_BYTES, 0, 0)},
         512,
         "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)"},
        {"count followed by another field",
         {1, W(MSG_FIELD_COUNT, 0, 4), W(MSG_FIELD_DWORD, 0, 0)},
         512,
         "!lastFieldMaxVarBytes"},
        {"count at the end", {1, W(MSG_FIELD_COUNT, 0, 4)}, 512, "!lastFieldMaxVarBytes"},
        {"string over the limit",
         {1, W(MSG_FIELD_STRING, 1, 258)},
         512,
         "strChars && (strChars <= maxFieldBytes / sizeof(wchar))"},
        {"string of odd count",
         {1, W(MSG_FIELD_STRING, 1, 31)},
         512,
         "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))"},
        {"string of 1-byte characters",
         {1, W(MSG_FIELD_STRING, 0, 32)},
         512,
         "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)"},
        {"two structs",
         {1, W(MSG_FIELD_STRUCT, 0, 2), W(MSG_FIELD_DWORD, 0, 0), W(MSG_FIELD_STRUCT, 0, 2),
          W(MSG_FIELD_DWORD, 0, 0)},
         512,
         "!structCmdStartBytes"},
        {"struct of 129 items",
         {1, W(MSG_FIELD_STRUCT, 0, 129), W(MSG_FIELD_DWORD, 0, 0)},
         512,
         "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {"struct of 0 items",
         {1, W(MSG_FIELD_STRUCT, 0, 0), W(MSG_FIELD_DWORD, 0, 0)},
         512,
         "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {"struct without item", {1, W(MSG_FIELD_STRUCT, 0, 4)}, 512, "structItemBytes"},
        {"type 13", {1, 13}, 512, "No valid case for switch variable 'cmds[i]'"},
    };
    for (const InvalidCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MsgDef> def = c.def;
        TestExpectAssertion(
            [&] {
                // An empty vector may return any pointer from data(), so null is passed outright;
                // the check on the count is the one expected to fail.
                MsgDefGetRecordBytes(def.empty() ? nullptr : def.data(), (u32)def.size(), c.maxFieldBytes);
            },
            c.assertion);
    }
}

// Channel lifetime and lookups.
constexpr MsgDef kSendA[] = {5, W(MSG_FIELD_INTEGER, 0, 4)};
constexpr MsgDef kSendB[] = {2};
// Its bound is 4 + 4 + 1024 = 1032 bytes, against 4 + 4 = 8 for kRecvB. The tests below expect
// these numbers as the largest receive size.
constexpr MsgDef kRecvA[] = {5, W(MSG_FIELD_COUNT, 0, 1024), W(MSG_FIELD_VAR_BYTES, 0, 0)};
constexpr MsgDef kRecvB[] = {9, W(MSG_FIELD_INTEGER, 0, 2)};
// The lookups are expected to return these very arrays, compared by address, so the definitions
// must outlive the channels that use them.
const MsgSendDef kSends[] = {{kSendA, arrsize(kSendA)}, {kSendB, arrsize(kSendB)}};
const MsgRecvDef kRecvs[] = {{kRecvA, arrsize(kRecvA), Ok}, {kRecvB, arrsize(kRecvB), Ok}};

class MsgChannelTest : public testing::Test {
protected:
    // Without this a channel left by one test would still hold its ids, and the next test to
    // register them would hit the assertion on duplicates.
    void TearDown() override { MsgChannelShutdown(); }
};

TEST_F(MsgChannelTest, TablesAreLookedUpByIdInBothDirections) {
    MsgChannelRegister(0, nullptr, kSends, arrsize(kSends), kRecvs, arrsize(kRecvs));
    // Starts at 99 so that the 0 expected after a failed lookup must have been written by the
    // call.
    u32 largest = 99;
    EXPECT_EQ(MsgChannelAcquire(3, nullptr, &largest), nullptr);
    EXPECT_EQ(largest, 0u);
    int owner;
    EXPECT_EQ(MsgChannelAcquire(0, &owner, &largest), nullptr) << "lookups compare the owner too";

    MsgChannel *channel = MsgChannelAcquire(0, nullptr, &largest);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(largest, 1032u) << "the largest receive bound";
    // The same id once per direction.
    EXPECT_EQ(MsgChannelGetSendDef(channel, 5)->msg, kSendA);
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 5)->msg, kRecvA);
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 9)->dispatch, Ok);
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 6), nullptr) << "a free entry";
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 10), nullptr) << "beyond the table";
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 0xFFFF), nullptr);
    // The largest send id is 5, so 3 falls on a free entry and 6 lies beyond the table; each has
    // its own assertion. The receive lookups above return null in both situations.
    TestExpectAssertion([&] { MsgChannelGetSendDef(channel, 3); }, "sendMsg->count");
    TestExpectAssertion([&] { MsgChannelGetSendDef(channel, 6); }, "messageId < channel->m_sendMsgs.Count()");
    MsgChannelRelease(channel);
}

TEST_F(MsgChannelTest, SeveralTablesShareAChannelAndUnregisteringKeepsItForHolders) {
    MsgChannelRegister(0, nullptr, kSends, 1, nullptr, 0);
    // A second table may join the channel because nobody holds it yet. It must bring new ids: 2
    // for sending and 9 for receiving, beside the 5 already there.
    MsgChannelRegister(0, nullptr, kSends + 1, 1, kRecvs + 1, 1);
    u32 largest;
    MsgChannel *channel = MsgChannelAcquire(0, nullptr, &largest);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(largest, 8u);
    EXPECT_EQ(MsgChannelGetSendDef(channel, 2)->msg, kSendB);
    EXPECT_EQ(MsgChannelGetSendDef(channel, 5)->msg, kSendA);

    // Unregistering removes the channel from the lookup at once, but its memory lasts until the
    // holder releases it.
    MsgChannelUnregister(0, nullptr);
    EXPECT_EQ(MsgChannelAcquire(0, nullptr, &largest), nullptr);
    // The connection's reference keeps the tables.
    EXPECT_EQ(MsgChannelGetRecvDef(channel, 9)->msg, kRecvB);
    MsgChannelRelease(channel);
    MsgChannelUnregister(0, nullptr); // nothing left: nothing happens
}

TEST_F(MsgChannelTest, RegistrationRefusals) {
    // The same id twice in one direction is refused, for sends here and for receives in the next
    // block. Each block starts again on channel 0 and counts on finding no registration left by
    // the one before.
    TestExpectAssertion(
        [] {
            MsgChannelRegister(0, nullptr, kSends, 1, nullptr, 0);
            MsgChannelRegister(0, nullptr, kSends, 1, nullptr, 0);
        },
        "!dst->count");
    TestExpectAssertion(
        [] {
            MsgChannelRegister(0, nullptr, nullptr, 0, kRecvs, 1);
            MsgChannelRegister(0, nullptr, nullptr, 0, kRecvs, 1);
        },
        "!dst->count");
    TestExpectAssertion(
        [] {
            MsgChannelRegister(0, nullptr, kSends, 1, nullptr, 0);
            u32 largest;
            // The acquired reference raises the count above one, and a channel in use takes no
            // more tables.
            MsgChannelAcquire(0, nullptr, &largest);
            MsgChannelRegister(0, nullptr, kSends + 1, 1, nullptr, 0);
        },
        "channel->GetRefCount() == 1");
    // These tables are static so that the lambdas can use them without a capture and the channels
    // can keep pointing at them.
    static const MsgRecvDef noHandler[] = {{kRecvB, arrsize(kRecvB), nullptr}};
    TestExpectAssertion([] { MsgChannelRegister(0, nullptr, nullptr, 0, noHandler, 1); }, "src->dispatch");
    static const MsgSendDef empty[] = {{kSendB, 0}};
    TestExpectAssertion([] { MsgChannelRegister(0, nullptr, empty, 1, nullptr, 0); }, "msgs[i].count");
    // A send field of 513 bytes passes the receive limit but not the send limit of a channel without owner.
    static const MsgDef wide[] = {1, W(MSG_FIELD_BYTES, 0, 513)};
    static const MsgSendDef wideSend[] = {{wide, arrsize(wide)}};
    static const MsgRecvDef wideRecv[] = {{wide, arrsize(wide), Ok}};
    // Without an owner the receive side takes the 513 bytes, while the same field for sending is
    // over its limit of 512 in the next call.
    MsgChannelRegister(1, nullptr, nullptr, 0, wideRecv, 1);
    TestExpectAssertion([] { MsgChannelRegister(2, nullptr, wideSend, 1, nullptr, 0); },
                        "cmdBytes && (cmdBytes <= maxFieldBytes)");
    // With an owner the limits are exchanged; a key with bit 7 allows 4096 both ways.
    static int owner;
    // Key 2 can be used here because the owner is part of the lookup. Now the sending side takes
    // 513 bytes and the receiving side refuses them.
    MsgChannelRegister(2, &owner, wideSend, 1, nullptr, 0);
    TestExpectAssertion([] { MsgChannelRegister(3, &owner, nullptr, 0, wideRecv, 1); },
                        "cmdBytes && (cmdBytes <= maxFieldBytes)");
    MsgChannelRegister(0x80, nullptr, wideSend, 1, wideRecv, 1);
    // A receive bound over 8192 bytes.
    static const MsgDef huge[] = {1, W(MSG_FIELD_STRUCT, 0, 3), W(MSG_FIELD_BYTES, 0, 4096)};
    static const MsgRecvDef hugeRecv[] = {{huge, arrsize(huge), Ok}};
    TestExpectAssertion([] { MsgChannelRegister(4, nullptr, nullptr, 0, hugeRecv, 1); },
                        "bytes <= MSG_MAX_BUFFER_SIZE");
}

} // namespace

} // namespace msgchannel_test
