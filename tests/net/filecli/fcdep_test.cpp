/*
 * Feeds hand-built dependency lists to the parser, the loaded table and the expansion, and
 * compares error codes, emission order and log lines. List turns records into the word stream,
 * Load hands it to FcDepLoad, and Expand walks the loaded table from chosen base ids. The table is
 * shared state that outlives a call, so a list must be loaded before it is expanded, and the
 * fixture frees it after each test.
 */
#include "net/filecli/fcdep.h"

#include "base/rtl/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fcdep_test {

namespace {

// One record of a list: fileId, baseId, dependencies.
struct Rec {
    u32 fileId;
    u32 baseId;
    std::vector<u32> deps;
};

// The leading 0 is the version word and each record is closed by another 0, so a dependency can't
// itself be 0. For example {110, 10, {11}} becomes 0, 110, 10, 11, 0.
std::vector<u32> List(const std::vector<Rec> &records) {
    std::vector<u32> words{0};
    for (const Rec &r : records) {
        words.push_back(r.fileId);
        words.push_back(r.baseId);
        words.insert(words.end(), r.deps.begin(), r.deps.end());
        words.push_back(0);
    }
    return words;
}

u32 Load(const std::vector<u32> &words) {
    return FcDepLoad((u32)(4 * words.size()), words.data());
}

// The base ids of an expansion, in emission order.
std::vector<u32> Expand(std::vector<u32> start, bool noDeps = false, bool all = false) {
    // A fresh emitted set for each call keeps one expansion from hiding ids in the next.
    CFcDepEmitted emitted;
    TArray<FcDepPair> pairs;
    FcDepExpand(start.data(), (u32)start.size(), all, noDeps, &emitted, &pairs);
    std::vector<u32> bases;
    for (u32 i = 0; i < pairs.Count(); ++i) bases.push_back(pairs[i].baseId);
    return bases;
}

class FcDepTest : public testing::Test {
protected:
    void SetUp() override { m_log = LogQueueCreate(0); }
    void TearDown() override {
        FcDepFree();
        LogQueueDestroy(m_log);
    }
    // The log lines so far that start with prefix.
    std::vector<std::u16string> Logged(const std::u16string &prefix) {
        std::vector<std::u16string> found;
        u32 severity;
        // Reading drains the queue, including lines that don't match, so a second call finds only
        // what was logged since the first.
        while (const wchar *line = LogQueueRead(m_log, &severity))
            if (std::u16string(line).rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }
    LogQueue *m_log = nullptr;
};

struct ParseCase {
    const char *name;
    std::vector<u8> bytes;
    u32 error;
};

// The trim drops bytes from the end to cut a word in half: {0, 5, 6} with a trim of 1 is 11 bytes,
// a version and 7 bytes of a record.
std::vector<u8> Bytes(const std::vector<u32> &words, int trim = 0) {
    std::vector<u8> bytes((const u8 *)words.data(), (const u8 *)words.data() + 4 * words.size());
    bytes.resize(bytes.size() - trim);
    return bytes;
}

TEST_F(FcDepTest, ParseErrorsInTheirOrder) {
    const ParseCase cases[] = {
        {"empty", {}, FCDEP_ERROR_SHORT},
        {"three bytes", {0, 0, 0}, FCDEP_ERROR_SHORT},
        {"version only", Bytes({0}), 0},
        {"version 1", Bytes({1, 5, 6, 0}), FCDEP_ERROR_VERSION},
        {"record cut short", Bytes({0, 5}), FCDEP_ERROR_SHORT},
        {"record of 7 bytes", Bytes({0, 5, 6}, 1), FCDEP_ERROR_SHORT},
        {"file id 0", Bytes({0, 0, 6, 0}), FCDEP_ERROR_FILE_ID},
        {"base id 0", Bytes({0, 5, 0, 0}), FCDEP_ERROR_BASE_ID},
        {"no terminator", Bytes({0, 5, 6, 7}), FCDEP_ERROR_UNTERMINATED},
        {"no terminator at all", Bytes({0, 5, 6}), FCDEP_ERROR_UNTERMINATED},
        {"terminator cut", Bytes({0, 5, 6, 0}, 1), FCDEP_ERROR_UNTERMINATED},
        {"trailing bytes", Bytes({0, 5, 6, 0, 9}), FCDEP_ERROR_SHORT},
        {"two records", Bytes({0, 5, 6, 0, 7, 8, 6, 0}), 0},
    };
    for (const ParseCase &c : cases) {
        // Loading and parsing must agree on the error. The cases share one table, so a failed load
        // after a good one also shows that the earlier list is gone.
        EXPECT_EQ(FcDepLoad((u32)c.bytes.size(), c.bytes.data()), c.error) << c.name;
        EXPECT_EQ(FcDepIsLoaded(), c.error == 0) << c.name;
        TArray<FcDepPair> pairs;
        EXPECT_EQ(FcDepParsePairs((u32)c.bytes.size(), c.bytes.data(), &pairs), c.error) << c.name;
    }
}

TEST_F(FcDepTest, DependenciesComeFirstAndEachBaseOnce) {
    // 10 needs 11 and 12; 12 needs 11 (reached by two paths); 13 stands alone.
    ASSERT_EQ(Load(List({{110, 10, {11, 12}}, {111, 11, {}}, {112, 12, {11}}, {113, 13, {}}})), 0u);
    // 11 comes out first for 10 itself, so when 12 asks for it again it is already emitted and
    // only 12 follows.
    EXPECT_EQ(Expand({10}), (std::vector<u32>{11, 12, 10}));
    EXPECT_EQ(Expand({13, 10}), (std::vector<u32>{13, 11, 12, 10}));
    EXPECT_EQ(Expand({10}, true), (std::vector<u32>{10}));
    // With all set the start list is empty and the roots follow the order of the list: 10 pulls in
    // 11 and 12, then 13 follows.
    EXPECT_EQ(Expand({}, false, true), (std::vector<u32>{11, 12, 10, 13}));
    // Unknown base ids are dropped without notice.
    EXPECT_EQ(Expand({99, 11}), (std::vector<u32>{11}));
    EXPECT_TRUE(Logged(u"FcDep").empty());
}

TEST_F(FcDepTest, EmittedSetIsShared) {
    ASSERT_EQ(Load(List({{110, 10, {11}}, {111, 11, {}}, {112, 12, {11}}})), 0u);
    CFcDepEmitted emitted;
    TArray<FcDepPair> pairs;
    u32 first = 10, second = 12;
    FcDepExpand(&first, 1, false, false, &emitted, &pairs);
    // The second call appends to the same pairs and skips 11, which the set already holds, so two
    // plus one gives three pairs.
    FcDepExpand(&second, 1, false, false, &emitted, &pairs);
    ASSERT_EQ(pairs.Count(), 3u);
    EXPECT_EQ(pairs[0].baseId, 11u);
    EXPECT_EQ(pairs[0].fileId, 111u);
    EXPECT_EQ(pairs[1].baseId, 10u);
    EXPECT_EQ(pairs[2].baseId, 12u);
}

TEST_F(FcDepTest, CorruptListsAreLoggedAndExpandWithoutLooping) {
    struct Case {
        const char *name;
        std::vector<Rec> records;
        u32 start;
        std::vector<u32> expected;
    };
    // In the cycle 10 leads to 11, 11 to 12, and 12 back to 10, which is already being expanded.
    // That last step is dropped, so 12 comes out first and 10 last.
    const Case cases[] = {
        {"missing base", {{110, 10, {11, 77}}, {111, 11, {}}}, 10, {11, 10}},
        {"self loop", {{110, 10, {10}}}, 10, {10}},
        {"cycle of three", {{110, 10, {11}}, {111, 11, {12}}, {112, 12, {10}}}, 10, {12, 11, 10}},
        {"repeated base keeps the first", {{110, 10, {}}, {210, 10, {11}}, {111, 11, {}}}, 10, {10}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Load(List(c.records)), 0u) << c.name;
        EXPECT_EQ(Expand({c.start}), c.expected) << c.name;
        EXPECT_FALSE(Logged(u"FcDep").empty()) << c.name;
    }
    // The table of the last case is still loaded here: its three records give two pairs, since
    // base 10 keeps file 110 and drops 210.
    TArray<FcDepPair> pairs;
    FcDepGetPairs(&pairs);
    ASSERT_EQ(pairs.Count(), 2u);
    EXPECT_EQ(pairs[0].fileId, 110u);
}

TEST_F(FcDepTest, PairsAreSortedByBase) {
    std::vector<u32> words = List({{130, 30, {}}, {110, 10, {30}}, {120, 20, {}}, {199, 10, {}}});
    TArray<FcDepPair> pairs;
    ASSERT_EQ(FcDepParsePairs((u32)(4 * words.size()), words.data(), &pairs), 0u);
    ASSERT_EQ(pairs.Count(), 3u);
    EXPECT_EQ(pairs[0].baseId, 10u);
    EXPECT_EQ(pairs[0].fileId, 110u);
    EXPECT_EQ(pairs[1].baseId, 20u);
    EXPECT_EQ(pairs[2].baseId, 30u);
}

TEST_F(FcDepTest, DeepChainDoesNotRecurse) {
    std::vector<Rec> chain;
    // Each id needs the one below it, so nothing can be emitted until the walk from 20000 has
    // reached 1.
    for (u32 i = 1; i <= 20000; ++i)
        chain.push_back({100000 + i, i, i > 1 ? std::vector<u32>{i - 1} : std::vector<u32>{}});
    ASSERT_EQ(Load(List(chain)), 0u);
    std::vector<u32> bases = Expand({20000});
    ASSERT_EQ(bases.size(), 20000u);
    EXPECT_EQ(bases.front(), 1u);
    EXPECT_EQ(bases.back(), 20000u);
}

} // namespace

} // namespace fcdep_test
