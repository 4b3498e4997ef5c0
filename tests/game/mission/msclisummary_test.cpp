/*
 * Checks the character summary record in both directions: what is packed unpacks to the same
 * summary, records of versions 3 and 5 are still read, and broken ones are refused. Sample fills a
 * summary for MissionCliSummaryPack, while Version3 lays out an old record byte by byte. These
 * bytes, sometimes edited or cut, go to MissionCliSummaryUnpack, whose result tells whether the
 * record was read and whose converted flag tells whether it had to be upgraded.
 */
#include "game/mission/cli/mscliapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace msclisummary_test {

// Item i takes slots 7 + i, 12 + i and 17 + i, so count must not exceed 5 or the three groups run
// into each other. Slots past count stay zero.
MissionCliSummary Sample(u32 count) {
    MissionCliSummary s = {};
    s.w[0] = 0x00812345;
    s.w[1] = 0xA;
    for (u32 i = 0; i < 4; ++i) s.w[2 + i] = 0x11111111 * (i + 1);
    s.w[6] = count;
    for (u32 i = 0; i < count; ++i) {
        s.w[7 + i] = 1000 + i;
        s.w[12 + i] = 2000 + i;
        s.w[17 + i] = 30 + i;
    }
    s.w[22] = 0x15;
    s.w[23] = 876;
    s.w[24] = 0xBEEF;
    s.w[25] = 1;
    s.w[26] = 9;
    s.w[27] = 1;
    return s;
}

TEST(SummaryRecord, PackThenUnpackGivesTheSummaryBack) {
    for (u32 count = 0; count <= MISSION_SUMMARY_ITEMS; ++count) {
        SCOPED_TRACE(count);
        TArray<u8> bytes;
        MissionCliSummary in = Sample(count), out;
        MissionCliSummaryPack(in, &bytes);
        EXPECT_EQ(bytes.Count(), 37 + 5 * count);
        // Starts as true, so the check below holds only if Unpack clears it for a current record.
        bool converted = true;
        ASSERT_TRUE(MissionCliSummaryUnpack(bytes.Count(), bytes.Ptr(), &out, &converted));
        EXPECT_FALSE(converted);
        // The comparison covers the whole struct, so unused item slots must come back as the zeros
        // Sample left there.
        EXPECT_EQ(memcmp(&in, &out, sizeof(in)), 0);
    }
}

// A version-3 record: header words at 0..27, the count at 32, 4-byte items from 33.
std::vector<u8> Version3(u32 main, u32 count) {
    std::vector<u8> r(33 + 4 * count, 0);
    // No record is shorter than 37 bytes: one item gives exactly that, two give 41.
    if (r.size() < 37) r.resize(37);
    r[0] = 3;
    r[2] = 0x34;
    r[3] = 0x02; // map 0x234
    memcpy(&r[8], &main, 4);
    for (u32 i = 0; i < 16; ++i) r[12 + i] = (u8)i;
    r[28] = 0xFF; // not used by version 3
    r[32] = (u8)count;
    for (u32 i = 0; i < count; ++i) {
        u16 a = (u16)(100 + i), b = (u16)(200 + i);
        memcpy(&r[33 + 4 * i], &a, 2);
        memcpy(&r[35 + 4 * i], &b, 2);
    }
    return r;
}

TEST(SummaryRecord, OldVersionsAreUpgradedStageByStage) {
    struct Case {
        u32 main;
        u32 w1;
    };
    // The records differ only in main, so the upgrade must derive w[1] from it: 0x00300000 gives
    // 1, the two larger values give 2.
    for (const Case &c : {Case{0x00800000, 2}, Case{0x00700000, 2}, Case{0x00300000, 1}}) {
        SCOPED_TRACE(c.main);
        std::vector<u8> r = Version3(c.main, 2);
        MissionCliSummary out;
        bool converted = false;
        ASSERT_TRUE(MissionCliSummaryUnpack((u32)r.size(), r.data(), &out, &converted));
        EXPECT_TRUE(converted);
        EXPECT_EQ(out.w[0], c.main);
        EXPECT_EQ(out.w[1], c.w1);
        EXPECT_EQ(out.w[22], 0u);
        EXPECT_EQ(out.w[25], 0u);
        EXPECT_EQ(out.w[26], 0u);
        EXPECT_EQ(out.w[27], 1u);
        EXPECT_EQ(out.w[23], 0x234u);
        EXPECT_EQ(out.w[6], 2u);
        EXPECT_EQ(out.w[7], 100u);
        EXPECT_EQ(out.w[13], 201u);
        // A version-3 item holds just two 16-bit values, so the third slot of both items stays 0.
        EXPECT_EQ(out.w[17], 0u);
        EXPECT_EQ(out.w[18], 0u);
    }
}

// The word at 4 keeps all of its 32 bits: a map code such as 0x6e657762 survives packing, and the upgrades
// of older records carry it over.
TEST(SummaryRecord, TheMapCodeKeepsItsFullWord) {
    MissionCliSummary in = Sample(1), out;
    in.w[24] = 0x6e657762;
    TArray<u8> bytes;
    MissionCliSummaryPack(in, &bytes);
    bool converted = true;
    ASSERT_TRUE(MissionCliSummaryUnpack(bytes.Count(), bytes.Ptr(), &out, &converted));
    EXPECT_EQ(out.w[24], 0x6e657762u);
    EXPECT_EQ(memcmp(&in, &out, sizeof(in)), 0);

    // One packed item makes 42 bytes; keeping 37 + 4 leaves the 4-byte item that version 5
    // expects.
    std::vector<u8> v3 = Version3(0, 1), v5(bytes.Ptr(), bytes.Ptr() + 37 + 4);
    const u32 code = 0x6e657762;
    memcpy(&v3[4], &code, 4);
    v5[0] = 5;
    for (auto *record : {&v3, &v5}) {
        SCOPED_TRACE((*record)[0]);
        ASSERT_TRUE(MissionCliSummaryUnpack((u32)record->size(), record->data(), &out, &converted));
        EXPECT_EQ(out.w[24], code);
    }
}

TEST(SummaryRecord, RejectsWhatItCannotRead) {
    TArray<u8> good;
    MissionCliSummaryPack(Sample(2), &good);
    std::vector<u8> v6(good.Ptr(), good.Term());
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        bool ok;
    };
    std::vector<u8> v2 = v6, v7 = v6, count6 = v6, short3 = Version3(0, 2), cut3 = Version3(0, 5);
    v2[0] = 2;
    v7[0] = 7;
    count6[32] = 6;
    // 67 bytes are the right length for six items, so the count itself must cause the refusal.
    count6.resize(37 + 30);
    short3.resize(36);
    // 40 bytes pass the 37-byte minimum, but five items would need 53.
    cut3.resize(40);
    const Case cases[] = {
        {"version 6 with 47 bytes", v6, true},
        {"version 6 with 46 bytes", std::vector<u8>(v6.begin(), v6.end() - 1), false},
        {"version 2", v2, false},
        {"version 7", v7, false},
        {"a count above 5", count6, false},
        {"one byte", {6}, false},
        {"a version-3 record of 36 bytes", short3, false},
        {"a version-3 record whose items are cut off", cut3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MissionCliSummary out;
        bool converted = false;
        EXPECT_EQ(MissionCliSummaryUnpack((u32)c.bytes.size(), c.bytes.data(), &out, &converted), c.ok);
    }
}

} // namespace msclisummary_test
