/*
 * Checks reading and writing of tagged records in the stripped, raw and bloated stages, then the
 * progress tasks. A stripped record begins with one tag byte; the other two stages add a 32-bit
 * length, low byte first. Readers move the caller's cursor past the header and leave the payload
 * to the caller, while writers reserve the length and hand back its offset for the closing call to
 * fill in. The progress test gathers reported values in a shared vector, which has to be cleared
 * before the run.
 */
#include "engine/map/services/mschunk.h"

#include "engine/map/mapdef.h"
#include "engine/map/services/msprogress.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace mschunk_test {

namespace {

using Bytes = std::vector<u8>;

struct ReadCase {
    const char *name;
    u32 stage;
    Bytes bytes;
    u32 expectedTag;
    bool result;
    u32 advanced; // bytes the cursor moved
    u32 length;   // stored length (Raw and Bloated)
};

TEST(MsChunkTest, ReadTagChecksTheHeaderAndThePayload) {
    const ReadCase cases[] = {
        {"stripped, one-byte tail", MAP_STAGE_STRIP, {7}, 7, true, 1, 0},
        {"stripped, empty tail", MAP_STAGE_STRIP, {}, 7, false, 0, 0},
        {"stripped, other tag", MAP_STAGE_STRIP, {8, 1, 2}, 7, false, 1, 0},
        {"bloated, payload fits", MAP_STAGE_BLOAT, {7, 2, 0, 0, 0, 0xAA, 0xBB}, 7, true, 5, 2},
        {"bloated, length of zero", MAP_STAGE_BLOAT, {7, 0, 0, 0, 0}, 7, true, 5, 0},
        // The cursor moves past the header even when the payload does not fit.
        {"bloated, payload too long", MAP_STAGE_BLOAT, {7, 3, 0, 0, 0, 0xAA, 0xBB}, 7, false, 5, 3},
        {"bloated, other tag", MAP_STAGE_BLOAT, {9, 0, 0, 0, 0}, 7, false, 5, 0},
        {"raw, four-byte tail", MAP_STAGE_RAW, {7, 0, 0, 0}, 7, false, 0, 0},
    };
    for (const ReadCase &c : cases) {
        const u8 *cursor = c.bytes.data(), *end = c.bytes.data() + c.bytes.size();
        u32 length = 0;
        const bool result = MsChunkReadTag(c.stage, &cursor, end, c.expectedTag,
                                           c.stage == MAP_STAGE_STRIP ? nullptr : &length);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ((u32)(cursor - c.bytes.data()), c.advanced) << c.name;
        // bytes[0] is read before the size check, so a raw or bloated case needs at least one
        // byte; the empty case is stripped and stops at the first condition.
        if (c.stage != MAP_STAGE_STRIP && c.expectedTag == c.bytes[0] && c.bytes.size() >= 5)
            EXPECT_EQ(length, c.length) << c.name;
    }
}

TEST(MsChunkTest, ReadHeaderAndSkip) {
    const Bytes stripped = {200};
    const u8 *cursor = stripped.data();
    u32 tag = 0;
    ASSERT_TRUE(MsChunkReadHeader(MAP_STAGE_STRIP, &cursor, stripped.data() + 1, &tag, nullptr));
    EXPECT_EQ(tag, 200u);
    // The first read used up the only byte, so the cursor is at the end and no tag is left.
    EXPECT_FALSE(MsChunkReadHeader(MAP_STAGE_STRIP, &cursor, stripped.data() + 1, &tag, nullptr));

    // Two records and a cut one: a skip of a zero-length record moves exactly 5 bytes.
    const Bytes bloated = {1, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0x55, 3, 9, 0, 0, 0, 1};
    const u8 *at = bloated.data(), *end = bloated.data() + bloated.size();
    ASSERT_TRUE(MsChunkSkip(MAP_STAGE_BLOAT, &at, end));
    EXPECT_EQ(at - bloated.data(), 5);
    u32 length = 0;
    ASSERT_TRUE(MsChunkReadHeader(MAP_STAGE_BLOAT, &at, end, &tag, &length));
    EXPECT_EQ(tag, 2u);
    EXPECT_EQ(length, 1u);
    // The header read stops at the payload; stepping over 0x55 by hand puts the cursor on the cut
    // record at offset 11.
    at += length;
    EXPECT_FALSE(MsChunkSkip(MAP_STAGE_BLOAT, &at, end));
    // The cut record claims 9 bytes and has 1. The refused skip still leaves the cursor at the
    // end, not on the header.
    EXPECT_EQ(at, end);
}

TEST(MsChunkTest, WritersPatchTheLength) {
    TArray<u8> buffer;
    buffer.Add(0xEE);
    u32 offset = 0;
    MsChunkWriteTag(MAP_STAGE_BLOAT, 4, 0, &offset, &buffer);
    EXPECT_EQ(offset, 2u); // the buffer's count before the call plus 1
    MsChunkEndTag(MAP_STAGE_BLOAT, offset, &buffer);
    EXPECT_EQ(buffer.Count(), 6u);
    EXPECT_EQ(buffer[2], 0);
    // A record written at offset n has its length at n + 1; k payload bytes later the length is k.
    const u32 n = buffer.Count();
    MsChunkWriteTag(MAP_STAGE_RAW, 5, 0, &offset, &buffer);
    EXPECT_EQ(offset, n + 1);
    // 300 bytes need a second length byte: 300 is 0x012C, stored as 2C 01.
    for (u32 i = 0; i < 300; ++i) buffer.Add((u8)i);
    MsChunkEndTag(MAP_STAGE_RAW, offset, &buffer);
    EXPECT_EQ(buffer[offset] | buffer[offset + 1] << 8, 300);
    // Stripped: the tag alone, no offset.
    offset = 77;
    MsChunkWriteTag(MAP_STAGE_STRIP, 6, 123, &offset, &buffer);
    EXPECT_EQ(offset, 77u);
    EXPECT_EQ(buffer.Top(), 6);
    // A length known in advance.
    TArray<u8> known;
    // With the length known no closing call follows, so a null offset is enough.
    MsChunkWriteTag(MAP_STAGE_BLOAT, 255, 0x01020304, nullptr, &known);
    ASSERT_EQ(known.Count(), 5u);
    EXPECT_EQ(known[1], 4);
    EXPECT_EQ(known[4], 1);
}

TEST(MsChunkTest, StageRulesAreAssertions) {
    TestExpectAssertion(
        [] {
            const u8 byte = 1;
            const u8 *cursor = &byte;
            MsChunkSkip(MAP_STAGE_STRIP, &cursor, &byte + 1);
        },
        "stage != MAP_STAGE_STRIP");
    TestExpectAssertion(
        [] {
            TArray<u8> buffer;
            // The tag is stored in one byte, where 256 would turn into 0.
            MsChunkWriteTag(MAP_STAGE_BLOAT, 256, 0, nullptr, &buffer);
        },
        "tag < 256");
}

// Its address is also the user data, which lets Record check that the pointer comes through
// unchanged.
std::vector<f32> s_reported;
void Record(u32 reserved, void *userData, f32 value) {
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(userData, &s_reported);
    s_reported.push_back(value);
}

TEST(MsProgressTest, TasksShareTheRangeOfTheTaskAbove) {
    s_reported.clear();
    MsProgress progress;
    MsProgressInit(&progress, Record, &s_reported);
    MsProgressPushTask(&progress, 0.5f);
    MsProgressSet(&progress, 0.5f);      // halfway through [0, 0.5]
    MsProgressPushTask(&progress, 0.5f); // [0, 0.25]: tasks begin at the position, not at the value
    MsProgressPopTask(&progress);
    MsProgressPushTask(&progress, 1.0f); // [0.25, 0.75]: a cost of the top task's whole range
    MsProgressPopTask(&progress);
    MsProgressPopTask(&progress);
    // Set reports 0.25, the middle of [0, 0.5]; each pop then reports the end of its task's range:
    // 0.25, 0.75 and 0.5. The last is lower because the inner task ran past the outer one.
    EXPECT_EQ(s_reported, (std::vector<f32>{0.25f, 0.25f, 0.75f, 0.5f}));
    EXPECT_EQ(progress.m_reported, 0.5f);
    EXPECT_EQ(progress.m_tasks.Count(), 1u);
    TestExpectAssertion([&] { MsProgressPopTask(&progress); }, "m_tasks.Count() > 1");
}

} // namespace

} // namespace mschunk_test
