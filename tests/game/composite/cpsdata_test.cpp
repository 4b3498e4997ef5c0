// The composite data file: its layout, the checks beyond it, the id-list lookup with its chapter fallback,
// and what a missing or corrupt file does (logged, deleted, asked for again, loaded when it arrives).
#include "base/rtl/log.h"
#include "game/composite/data/cpsdata.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tools/cpsgen/cpsgen.h"

#include <string>
#include <vector>

namespace cpsdata_test {

std::vector<u8> Bytes(const CpsGenData &data, u32 trailing = 0) {
    std::vector<u8> bytes = CpsGenDataBytes(data);
    bytes.insert(bytes.end(), trailing, 0xAB);
    return bytes;
}
u32 Load(const std::vector<u8> &bytes) {
    return CompositeDataLoadBytes(bytes.data(), (u32)bytes.size());
}

// One race with a face list and two records (id 1 the face, id 2 an item).
CpsGenData Small() {
    CpsGenData d;
    d.races = 1;
    d.lists[{0, 1, 11}] = {1};
    d.records = {CpsGenRecord(0, {}), CpsGenRecord(CpsGenWord(11, 1), {0x100, 0x102}),
                 CpsGenRecord(CpsGenWord(15, 1), {0x200})};
    return d;
}

TEST(CpsData, LayoutCases) {
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        u32 error;
        u32 records;
    };
    std::vector<u8> small = Bytes(Small());
    std::vector<u8> cutList(small.begin(), small.begin() + 1 + 2 * 20 + 1); // inside profession 1's lists
    std::vector<u8> cutRecord = small;
    cutRecord.resize(small.size() - 4); // the last record's only file id is missing
    CpsGenData badType = Small();
    badType.records.push_back(CpsGenRecord(20u << COMPOSITE_TYPE_SHIFT, {}));
    CpsGenData badProfession = Small();
    badProfession.records.push_back(CpsGenRecord(CpsGenWord(15, 11), {}));
    CpsGenData badListId = Small();
    badListId.lists[{0, 2, 3}] = {3};
    CpsGenData zeroListId = Small();
    zeroListId.lists[{0, 2, 3}] = {0};
    CpsGenData tooManyIds = Small();
    tooManyIds.lists[{0, 2, 3}] = std::vector<u16>(40000, 1);
    tooManyIds.lists[{0, 2, 4}] = std::vector<u16>(25536, 2);
    CpsGenData justEnough = tooManyIds;
    justEnough.lists[{0, 2, 4}].pop_back();
    justEnough.lists[{0, 1, 11}].clear(); // 65,535 ids in all
    const Case cases[] = {
        {"empty", {}, COMPOSITE_DATA_EMPTY, 0},
        {"no races, no records", {0}, COMPOSITE_DATA_OK, 0},
        {"whole", small, COMPOSITE_DATA_OK, 3},
        {"trailing three bytes", Bytes(Small(), 3), COMPOSITE_DATA_OK, 3},
        {"cut in a list", cutList, COMPOSITE_DATA_TRUNCATED_LIST, 0},
        {"a race table short of its lists", {1, 0, 0}, COMPOSITE_DATA_TRUNCATED_LIST, 0},
        {"a word without its file ids", cutRecord, COMPOSITE_DATA_TRUNCATED_RECORD, 0},
        {"type 20", Bytes(badType), COMPOSITE_DATA_REFUSED, 0},
        {"profession 11", Bytes(badProfession), COMPOSITE_DATA_REFUSED, 0},
        {"a listed id past the records", Bytes(badListId), COMPOSITE_DATA_REFUSED, 0},
        {"a listed id 0", Bytes(zeroListId), COMPOSITE_DATA_REFUSED, 0},
        {"65,536 ids", Bytes(tooManyIds), COMPOSITE_DATA_REFUSED, 0},
        {"65,535 ids", Bytes(justEnough), COMPOSITE_DATA_OK, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.bytes), c.error);
        EXPECT_EQ(CompositeDataIsLoaded(), c.error == COMPOSITE_DATA_OK);
        u32 count = 99;
        CompositeDataGetRecords(&count);
        EXPECT_EQ(count, c.records);
    }
    CompositeDataClear();
}

TEST(CpsData, RecordsAndQueries) {
    CpsGenData d = Small();
    std::vector<u8> bytes = Bytes(d);
    // 0x3800001 and one id: a type-14 item of profession 0 with only slot 0.
    const u8 item[8] = {0x01, 0x00, 0x80, 0x03, 0x78, 0x56, 0x34, 0x12};
    bytes.insert(bytes.end(), item, item + 8);
    // A word without file bits is a record with no files.
    const u8 bare[4] = {0x00, 0x00, 0x40, 0x04};
    bytes.insert(bytes.end(), bare, bare + 4);
    ASSERT_EQ(Load(bytes), COMPOSITE_DATA_OK);
    const CompositeRecord &r = CompositeDataGetRecord(3);
    EXPECT_EQ(CompositeRecordType(r), 14u);
    EXPECT_EQ(CompositeRecordProfession(r), 0u);
    EXPECT_EQ(r.file[0], 0x12345678u);
    for (u32 slot = 1; slot < COMPOSITE_FILES; ++slot) EXPECT_EQ(r.file[slot], 0u) << slot;
    EXPECT_EQ(CompositeDataGetType(4), 17u);
    EXPECT_EQ(CompositeDataGetRecord(1).file[1], 0x102u); // slot 1 follows slot 0

    struct Query {
        u32 id, type;
        bool item, matchesOwn;
    };
    const Query queries[] = {
        {0, COMPOSITE_NO_TYPE, false, false}, {1, 11, false, true}, {2, 15, true, true},
        {3, 14, true, true},                  {5, COMPOSITE_NO_TYPE, false, false},
    };
    for (const Query &q : queries) {
        SCOPED_TRACE(q.id);
        EXPECT_EQ(CompositeDataGetType(q.id), q.type);
        EXPECT_EQ(CompositeDataIsItem(q.id), q.item);
        const u32 profession = q.id == 3 ? 0 : 1;
        EXPECT_EQ(CompositeDataMatches(q.id, profession, q.type), q.matchesOwn);
        EXPECT_FALSE(CompositeDataMatches(q.id, profession + 1, q.type));
    }
    // Texture slots are 1-4 and 6-9.
    std::string flags;
    for (u32 slot = 0; slot < COMPOSITE_FILES; ++slot) flags += CompositeDataGetFileFlags(slot) ? '1' : '0';
    EXPECT_EQ(flags, "01111011110");
    CompositeDataClear();
}

TEST(CpsData, ListsFallBackToTheRaceOfTheProfessionsChapter) {
    // Professions 9 and 10 come with chapter 3, 7 and 8 with chapter 2, the rest with the first.
    CpsGenData d;
    d.records = {CpsGenRecord(0, {})};
    for (u32 i = 1; i <= 6; ++i) d.records.push_back(CpsGenRecord(CpsGenWord(3, 0), {0x300 + i}));
    struct Case {
        u32 races, race, profession;
        u16 expected; // 0: none
    };
    const Case cases[] = {
        {3, 0, 9, 3},  // race 0 lacks it: race table 2
        {2, 1, 9, 1},  // race 1 lacks it and there is no race 2: race table 0
        {3, 1, 7, 2},  // race 1's own entry
        {3, 0, 7, 2},  // race 0 lacks profession 7: race table 1
        {3, 2, 2, 4},  // race 2's own entry
        {3, 1, 2, 6},  // race 1 lacks profession 2 (first chapter): race table 0
        {3, 3, 2, 0},  // a race past the tables: none
        {1, 0, 5, 0},  // nowhere
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.races << " races, race " << c.race << ", profession " << c.profession);
        d.races = c.races;
        d.lists.clear();
        d.lists[{0, 9, 3}] = {1}; // race 0 has profession 9 only when the fallback is race 0
        if (c.races > 2) d.lists.erase({0, 9, 3});
        if (c.races > 2) d.lists[{2, 9, 3}] = {3};
        if (c.races > 1) d.lists[{1, 7, 3}] = {2};
        if (c.races > 2) d.lists[{2, 2, 3}] = {4};
        d.lists[{0, 2, 3}] = {6};
        ASSERT_EQ(Load(Bytes(d)), COMPOSITE_DATA_OK);
        u32 count = 99;
        const u16 *ids = CompositeDataGetIds(3, c.race, c.profession, &count);
        if (!c.expected) {
            EXPECT_EQ(ids, nullptr);
            EXPECT_EQ(count, 0u);
        } else {
            ASSERT_NE(ids, nullptr);
            ASSERT_EQ(count, 1u);
            EXPECT_EQ(ids[0], c.expected);
        }
    }
    // No race tables at all: every lookup is empty.
    ASSERT_EQ(Load({0}), COMPOSITE_DATA_OK);
    u32 count = 5;
    EXPECT_EQ(CompositeDataGetIds(11, 0, 1, &count), nullptr);
    EXPECT_EQ(count, 0u);
    CompositeDataClear();
}

std::vector<u32> s_requested;
std::vector<std::string> s_log;
void Sink(u32, const wchar *text) {
    const std::u16string wide(text);
    s_log.emplace_back(wide.begin(), wide.end());
}

class CpsDataFileTest : public MdlArchiveTest {
protected:
    void SetUp() override {
        MdlArchiveTest::SetUp();
        s_requested.clear();
        s_log.clear();
        LogSinkAdd(Sink);
        CompositeDataSetRequestProc([](u32 fileId) { s_requested.push_back(fileId); });
    }
    void TearDown() override {
        CompositeDataSetRequestProc(nullptr);
        CompositeDataClear();
        LogSinkRemove(Sink);
        MdlArchiveTest::TearDown();
    }
    static void PutData(const std::vector<u8> &bytes) {
        Put(COMPOSITE_DATA_FILE_ID, 0, MdlBytes(bytes.begin(), bytes.end()));
    }
};

TEST_F(CpsDataFileTest, AMissingOrCorruptFileIsAskedForAgainAndLoadedWhenItArrives) {
    // Missing: logged and asked for; the tables stay empty.
    EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_EQ(s_requested, std::vector<u32>{COMPOSITE_DATA_FILE_ID});
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_NE(s_log[0].find("0x33ea is missing"), std::string::npos) << s_log[0];
    EXPECT_FALSE(CompositeDataPoll());

    // A corrupt copy arrives: it is deleted and asked for again.
    std::vector<u8> corpus[] = {{}, {1, 0}, Bytes(Small())};
    corpus[2].resize(corpus[2].size() - 2);
    for (const std::vector<u8> &bytes : corpus) {
        s_requested.clear();
        PutData(bytes);
        EXPECT_FALSE(CompositeDataPoll());
        EXPECT_FALSE(ArchiveHasStream(nullptr, COMPOSITE_DATA_FILE_ID, 0));
        EXPECT_EQ(s_requested, std::vector<u32>{COMPOSITE_DATA_FILE_ID});
        EXPECT_NE(s_log.back().find("is corrupt and was deleted"), std::string::npos);
        EXPECT_FALSE(CompositeDataIsLoaded());
    }

    // A good copy: loaded by the next poll, and kept.
    PutData(Bytes(Small()));
    EXPECT_TRUE(CompositeDataPoll());
    EXPECT_TRUE(CompositeDataIsLoaded());
    EXPECT_EQ(CompositeDataGetType(2), 15u);
    EXPECT_TRUE(ArchiveHasStream(nullptr, COMPOSITE_DATA_FILE_ID, 0));
}

} // namespace cpsdata_test
