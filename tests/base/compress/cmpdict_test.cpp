#include "base/compress/cmpdict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace cmpdict_test {

namespace {

using Bytes = std::vector<u8>;

Bytes RandomBytes(size_t n, u32 seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (u8 &b : out) b = (u8)random();
    return out;
}

// A dictionary over source with every position before p added, as the compressor has it at p.
class WindowAt {
public:
    WindowAt(const Bytes &source, u32 p) {
        m_dict.Init(source.data(), (u32)source.size());
        for (u32 q = 0; q < p; ++q) m_dict.Insert(q);
    }
    ~WindowAt() { m_dict.Destroy(); }
    CmpMatch Find(u32 p) const { return m_dict.Find(p); }

private:
    CmpWindowDict m_dict;
};

TEST(CmpDict, LongestMatchDeeperInTheChainWins) {
    // At 14, "abc" last occurred at 7 (3 bytes in common) and before that at 0 (6 bytes).
    std::string text = "abcdef_abcxyz_abcdef!";
    Bytes source(text.begin(), text.end());
    WindowAt dict(source, 14);
    CmpMatch match = dict.Find(14);
    EXPECT_EQ(match.length, 6u);
    EXPECT_EQ(match.distance, 13u);
}

TEST(CmpDict, WindowReachesBack32768Bytes) {
    Bytes source = RandomBytes(70000, 1);
    const u8 pattern[] = {'P', 'A', 'T', 'T', 'E', 'R', 'N', '1'};
    memcpy(source.data() + 100, pattern, 8);
    memcpy(source.data() + 100 + 32768, pattern, 8);
    const u8 other[] = {'O', 'T', 'H', 'E', 'R', '-', '-', '2'};
    memcpy(source.data() + 200, other, 8);
    memcpy(source.data() + 200 + 32769, other, 8);

    WindowAt at(source, 100 + 32768);
    CmpMatch match = at.Find(100 + 32768);
    EXPECT_GE(match.length, 8u);
    EXPECT_EQ(match.distance, 32767u);

    WindowAt beyond(source, 200 + 32769);
    EXPECT_LT(beyond.Find(200 + 32769).length, 8u);
}

TEST(CmpDict, MatchesStopAt258AndAtTheEnd) {
    Bytes source(1000, 'z');
    WindowAt dict(source, 10);
    CmpMatch match = dict.Find(10);
    EXPECT_EQ(match.length, 258u);
    EXPECT_EQ(match.distance, 0u);
    WindowAt nearEnd(source, 995);
    EXPECT_EQ(nearEnd.Find(995).length, 5u);
    // Fewer than 3 bytes left: no match.
    WindowAt last(source, 998);
    EXPECT_EQ(last.Find(998).length, 0u);
}

// 16-byte records before a 16-byte target at the end: record i (counted back from the target, so the
// i-th candidate of the chain) shares lengths[i] bytes with the target.
Bytes RecordsBeforeTarget(const std::vector<u32> &lengths) {
    const std::string target = "abcdefghijklmnop";
    Bytes source;
    for (size_t i = lengths.size(); i-- > 0;) {
        std::string record = target.substr(0, lengths[i]);
        if (record.size() < 16) record += '#';
        record.resize(16, 'x');
        source.insert(source.end(), record.begin(), record.end());
    }
    source.insert(source.end(), target.begin(), target.end());
    return source;
}

u32 FindAtTarget(const Bytes &source) {
    WindowAt dict(source, (u32)source.size() - 16);
    return dict.Find((u32)source.size() - 16).length;
}

TEST(CmpDict, CandidateLimits) {
    // Once a match above 9 bytes is known the walk stops at candidate 63.
    std::vector<u32> lengths(71, 10);
    lengths[70] = 16;
    EXPECT_EQ(FindAtTarget(RecordsBeforeTarget(lengths)), 10u);
    // Below that it goes on to candidate 254.
    lengths.assign(201, 5);
    lengths[200] = 16;
    EXPECT_EQ(FindAtTarget(RecordsBeforeTarget(lengths)), 16u);
    lengths.assign(261, 5);
    lengths[260] = 16;
    EXPECT_EQ(FindAtTarget(RecordsBeforeTarget(lengths)), 5u);
}

TEST(CmpDict, RangeInsertLeavesTheTablesOfSingleInserts) {
    // Runs of a few values with noise between them (consecutive positions share their hash), text-like
    // words and plain noise; ranges of varied length added in one call, up to and past the end, against
    // the same positions added one by one.
    std::mt19937 random(77);
    std::vector<Bytes> corpus;
    Bytes runs;
    while (runs.size() < 90000) {
        static const u8 values[] = {0, 0, 1, 2, 255};
        runs.insert(runs.end(), 1 + random() % 300, values[random() % 5]);
        for (u32 k = random() % 6; k > 0; --k) runs.push_back((u8)(random() % 8));
    }
    corpus.push_back(runs);
    Bytes words;
    while (words.size() < 50000) {
        static const char *const pieces[] = {"aaa", "ab", "the ", "quest ", "zzzzzzzz", "\n"};
        const char *piece = pieces[random() % 6];
        words.insert(words.end(), piece, piece + strlen(piece));
    }
    corpus.push_back(words);
    corpus.push_back(RandomBytes(40000, 78));
    corpus.push_back(Bytes(7, 'q'));
    for (const Bytes &source : corpus) {
        SCOPED_TRACE(source.size());
        const u32 n = (u32)source.size();
        CmpWindowDict single, ranged;
        single.Init(source.data(), n);
        ranged.Init(source.data(), n);
        for (u32 p = 0; p < n + 4;) {
            u32 end = p + 1 + random() % 400;
            for (u32 q = p; q < end; ++q) single.Insert(q);
            ranged.InsertRange(p, end);
            // The links of every position in reach, and every head, agree.
            for (u32 q = end > CMP_DICT_SIZE ? end - CMP_DICT_SIZE : 0; q < std::min(end, n - 3); ++q) {
                ASSERT_EQ(single.m_chain[q & (CMP_DICT_SIZE - 1)], ranged.m_chain[q & (CMP_DICT_SIZE - 1)])
                    << q;
                ASSERT_EQ(single.m_chain2[q & (CMP_DICT_SIZE - 1)], ranged.m_chain2[q & (CMP_DICT_SIZE - 1)])
                    << q;
            }
            ASSERT_EQ(memcmp(single.m_head, ranged.m_head, CMP_DICT_SIZE * sizeof(u32)), 0) << end;
            if (end < n) {
                CmpMatch a = single.Find(end), b = ranged.Find(end);
                ASSERT_EQ(a.length, b.length);
                ASSERT_EQ(a.distance, b.distance);
            }
            p = end;
        }
        single.Destroy();
        ranged.Destroy();
    }
}

TEST(CmpDict, DeltaIndexFindsTheLongestOldRun) {
    Bytes old = RandomBytes(5000, 2);
    // Two old runs share their first 10 bytes with the source at 100; the later one is longer.
    memcpy(old.data() + 1000, old.data() + 4000, 10);
    CmpDeltaIndex index;
    index.Init(old.data(), (u32)old.size());
    Bytes source = RandomBytes(6000, 3);
    memcpy(source.data() + 100, old.data() + 4000, 40);
    CmpMatch match = index.Find(source.data(), (u32)source.size(), 100);
    EXPECT_GE(match.length, 40u);
    EXPECT_EQ(match.distance, 4000u);
    EXPECT_EQ(index.Find(source.data(), (u32)source.size(), 500).length, 0u);
    // Old positions count only below the smaller of both sizes: in a 3000-byte source the run at 4000
    // is out of bounds and the short one at 1000 is taken.
    source.resize(3000);
    match = index.Find(source.data(), (u32)source.size(), 100);
    EXPECT_EQ(match.length, 10u);
    EXPECT_EQ(match.distance, 1000u);
    index.Destroy();
}

} // namespace

} // namespace cmpdict_test
