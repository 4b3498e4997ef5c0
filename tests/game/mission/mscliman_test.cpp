/*
 * Checks how the client turns manifest records into downloads and remembers which missions it has.
 * Record 407 opens a phase, 405 adds list bytes to it, and 406 ends the manifest with its type,
 * mission and version; the list is then decoded and its files requested. The completion callback
 * is held in s_doneProc until a test runs it, and only then are the version and mask updated and
 * the server told. The known missions are kept in a cache, file 5, which several tests write
 * before the client loads it.
 */
#include "tests/game/mission/mstestutil.h"

#include "base/rtl/riff.h"

#include <algorithm>

namespace mscliman_test {

using namespace mstest;

// Copies the decoded ids into a standard vector so the table can compare them. A refused list must
// come back empty, not partly filled.
std::vector<u32> Decode(const std::vector<u8> &bytes, bool *ok) {
    TArray<u32> ids;
    *ok = MissionCliManifestDecode((u32)bytes.size(), bytes.data(), &ids);
    return std::vector<u32>(ids.Ptr(), ids.Term());
}

TEST(ManifestDecode, ListsAndCutOffs) {
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        bool ok;
        std::vector<u32> ids;
    };
    // A list is a 2-byte count, a 4-byte first id, then steps to the next id. A byte below 0xFE
    // steps by its value plus one: 0 leads from 16 to 17, and 253 from 0 to 254. 0xFE takes two
    // more bytes, and 1, 0 leads from 17 to 273. 0xFF takes four, and 0, 0, 1, 0 leads from 1 to
    // 0x10001.
    const Case cases[] = {
        {"deltas of a byte and a word", {3, 0, 0x10, 0, 0, 0, 0, 0xFE, 1, 0}, true, {16, 17, 273}},
        {"a long delta", {2, 0, 1, 0, 0, 0, 0xFF, 0, 0, 1, 0}, true, {1, 0x10001}},
        {"count 0 whatever follows", {0, 0, 9, 9, 9, 9, 9}, true, {}},
        {"fewer than 2 bytes", {5}, true, {}},
        {"nothing", {}, true, {}},
        {"the first id alone", {1, 0, 7, 0, 0, 0}, true, {7}},
        {"a first id cut off", {1, 0, 7, 0, 0}, false, {}},
        {"a word escape cut off", {2, 0, 7, 0, 0, 0, 0xFE, 1}, false, {}},
        {"a long escape cut off", {2, 0, 7, 0, 0, 0, 0xFF, 1, 0, 0}, false, {}},
        {"the largest byte delta", {2, 0, 0, 0, 0, 0, 253}, true, {0, 254}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        EXPECT_EQ(Decode(c.bytes, &ok), c.ids);
        EXPECT_EQ(ok, c.ok);
    }
}

class ManifestTest : public ClientTest {
protected:
    // Sends one whole manifest: phase 0 holds the composites, phase 1 the files. A phase without
    // bytes is opened but gets no data record. Each list must fit one record of at most 1024
    // bytes.
    static void Manifest(u32 type, u32 mission, u32 version, const std::vector<u8> &files,
                         const std::vector<u8> &composites = {}) {
        Receive(Rec(407).U32(0));
        if (!composites.empty()) Receive(Rec(405).Counted(composites, 1024));
        Receive(Rec(407).U32(1));
        if (!files.empty()) Receive(Rec(405).Counted(files, 1024));
        Receive(Rec(406).U32(type).U32(mission).U32(version));
    }
    static void Done() {
        ASSERT_TRUE(s_doneProc);
        // The callback is taken out of s_doneProc before it runs, so a new download started by it
        // can store its own callback without being wiped.
        auto proc = s_doneProc;
        s_doneProc = nullptr;
        InContext(proc);
    }
    static std::vector<u8> Mask() {
        auto sends = Calls("send");
        // Searches from the end, so the newest 144 send counts. Without one the result is empty,
        // which the callers' size check catches.
        for (auto it = sends.rbegin(); it != sends.rend(); ++it)
            if (it->words[0] == 144) return it->bytes;
        return {};
    }
    // Writes a cache file made now minus age (100-ns units) with mission 3 known at version 9.
    void WriteCache(u64 age) {
        InContext([&] {
            HRiff riff = RiffCreate(4);
            u8 header[12];
            // The age is unsigned, and the subtraction may wrap: an age of (u64)-10000000 gives a
            // creation time one second ahead.
            u64 created = TimeGetFileTime() - age;
            u32 missions = MISSIONS;
            memcpy(header, &created, 8);
            memcpy(header + 8, &missions, 4);
            // Bit n of the mask stands for mission n, so 0x08 in byte 0 is mission 3. The 112
            // bytes have room for 896 missions.
            u8 mask[112] = {0x08};
            std::vector<u32> versions(MISSIONS, 0);
            versions[3] = 9;
            // The file has three chunks: 0 is the creation time and mission count, 1 the mask, 2
            // one 4-byte version for each mission.
            TArray<u8> *chunk = RiffChunkWriteLock(riff, 0);
            chunk->Copy(header, 12);
            RiffChunkWriteUnlock(riff, 0);
            chunk = RiffChunkWriteLock(riff, 1);
            chunk->Copy(mask, 112);
            RiffChunkWriteUnlock(riff, 1);
            chunk = RiffChunkWriteLock(riff, 2);
            chunk->Copy((const u8 *)versions.data(), MISSIONS * 4);
            RiffChunkWriteUnlock(riff, 2);
            TArray<u8> file;
            RiffSave(riff, &file);
            HandleClose(riff);
            HFile out = FileOpenById(5, FILE_OPEN_WRITE, nullptr);
            FileWrite(out, file.Ptr(), file.Count());
            HandleClose(out);
        });
    }
};

TEST_F(ManifestTest, MapManifestRequestsItsFilesAndAnnouncesSkillFilesInGames) {
    InContext([] { MissionCliBuildSkillFiles(MissionCliGetContext()); });
    u32 skillFile = 0;
    InContext([&] { skillFile = MissionCliGetContext()->skillFiles[0]; });
    std::vector<u8> files = {2, 0, 0, 0, 0, 0, 0};
    // Fills in the first id after the count. The last byte stays 0, a step of one, so the list
    // names skillFile and skillFile + 1.
    memcpy(&files[2], &skillFile, 4);
    Receive(Instance(408, 1, 10, MISSION_MAP_GAME, 0));
    Manifest(0, 10, 77, files);
    auto downloads = Calls("download");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].words, (std::vector<u32>{0x3, skillFile, skillFile + 1}));
    // The server opens the map as soon as it hears 134: the files are stored by then, not only arrived.
    EXPECT_EQ(s_doneList, 1u);
    Done();
    // Whether the second id is also a skill file depends on the game data, so the expected list is
    // worked out from the set. The binary search relies on that set being sorted.
    std::vector<u32> expected;
    InContext([&] {
        const TArray<u32> &set = MissionCliGetContext()->skillFiles;
        for (u32 id : {skillFile, skillFile + 1})
            if (std::binary_search(set.Ptr(), set.Term(), id)) expected.push_back(id);
    });
    auto ready = Broadcasts(UI_MSG_MANIFEST_FILES_READY);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].words, expected);
    EXPECT_EQ(Sends(134).size(), 1u);
    InContext([] {
        MissionCliContext *ctx = MissionCliGetContext();
        EXPECT_EQ(ctx->cache.versions[10], 77u);
        // MANIFEST_TYPES, one past the valid types, marks that no manifest is in progress.
        EXPECT_EQ(ctx->manifestType, MANIFEST_TYPES);
    });
}

TEST_F(ManifestTest, PriorityDecidesBetweenManifests) {
    Receive(Instance(408, 1, 10, MISSION_MAP_OUTPOST, 0));
    const std::vector<u8> files = {1, 0, 0x10, 0, 0, 0};
    Manifest(3, 20, 1, files); // background refresh, priority 1
    EXPECT_EQ(s_doneList, 0u);
    Manifest(1, 21, 1, files); // priority 2 cancels it
    EXPECT_EQ(s_doneList, 1u);
    EXPECT_EQ(Calls("cancelAll").size(), 1u);
    Manifest(3, 22, 1, files); // lower than the current: dropped
    EXPECT_EQ(Calls("download").size(), 2u);
    // The two downloads are those of missions 20 and 21; mission 22 must not displace the current
    // one.
    InContext([] { EXPECT_EQ(MissionCliGetContext()->manifestMission, 21u); });
    // A low-priority manifest while the load screen tracks downloads is dropped as well.
    Done();
    // The earlier manifest is finished by now, so its priority can't be the reason for the drop;
    // only the tracking is.
    s_tracking = true;
    Manifest(3, 23, 1, files);
    EXPECT_EQ(Calls("download").size(), 2u);
}

TEST_F(ManifestTest, BrokenServerInputIsDropped) {
    Receive(Rec(405).Counted({1, 2, 3}, 1024)); // data before any phase
    Receive(Rec(407).U32(2));                  // phase above 1
    Receive(Rec(406).U32(0).U32(5).U32(1));    // an end without a map
    Receive(Instance(408, 1, 10, MISSION_MAP_OUTPOST, 0));
    Receive(Rec(406).U32(4).U32(5).U32(1));      // type above 3
    Receive(Rec(406).U32(0).U32(MISSIONS).U32(1)); // mission above 876
    Manifest(0, 5, 1, {2, 0, 7, 0, 0, 0, 0xFE, 1}); // an escape cut off
    EXPECT_TRUE(Calls("download").empty());
    // One log line for each of the six bad inputs above.
    EXPECT_EQ(s_log.size(), 6u);
    // More than 1 MiB for one phase drops the manifest and never grows the buffer past it.
    Receive(Rec(407).U32(1));
    // Leaves room for 1500 bytes: the first chunk of 1024 fits and leaves 476, so the second would
    // pass the limit.
    InContext([] { MissionCliGetContext()->phase[1].SetCount(MANIFEST_BUFFER_MAX_BYTES - 1500); });
    std::vector<u8> chunk(1024, 0);
    for (u32 i = 0; i < 2; ++i) Receive(Rec(405).Counted(chunk, 1024));
    InContext([] { EXPECT_LE(MissionCliGetContext()->phase[1].Count(), MANIFEST_BUFFER_MAX_BYTES); });
    Receive(Rec(406).U32(0).U32(5).U32(1));
    EXPECT_TRUE(Calls("download").empty());
}

TEST_F(ManifestTest, VersionCheckSendsTheMaskOrAsksForWhatChanged) {
    WriteCache(0);
    // Record 414 holds a count and then pairs of mission and version. Mission 3 at version 9
    // matches the cache, so the mask is sent and nothing is asked for.
    Receive(Rec(414).U32(1).U32(3).U32(9));
    EXPECT_TRUE(Sends(145).empty());
    std::vector<u8> mask = Mask();
    ASSERT_EQ(mask.size(), 112u);
    EXPECT_EQ(mask[0], 0x08);
    Clear();
    // A manifest's end is dropped while no map is known, so the instance has to come before the
    // manifest for mission 4.
    Receive(Instance(408, 1, 10, MISSION_MAP_OUTPOST, 0));
    Receive(Rec(414).U32(2).U32(3).U32(9).U32(4).U32(2));
    auto requests = Sends(145);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], 4u);
    Manifest(3, 4, 2, {1, 0, 0x10, 0, 0, 0});
    Clear();
    Done();
    mask = Mask();
    ASSERT_EQ(mask.size(), 112u);
    // Finishing mission 4 adds bit 4 to bit 3: 0x08 | 0x10 = 0x18.
    EXPECT_EQ(mask[0], 0x18);
}

TEST_F(ManifestTest, CacheKeepsItsMaskForADay) {
    struct Case {
        u64 age;
        u8 mask0;
    };
    // The limit itself still counts as fresh; one unit of 100 ns more clears the mask. The
    // versions are kept in either case.
    const Case cases[] = {{MANIFEST_CACHE_MAX_AGE, 0x08}, {MANIFEST_CACHE_MAX_AGE + 1, 0}, {0, 0x08}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.age);
        WriteCache(c.age);
        InContext([&] {
            MissionCliContext *ctx = MissionCliGetContext();
            // Clearing the flags makes the client forget that it has loaded the cache, so the load
            // reads the file just written.
            ctx->cache.flags = 0;
            MissionCliManifestCacheLoad(ctx);
            EXPECT_EQ(ctx->cache.mask[0], c.mask0);
            EXPECT_EQ(ctx->cache.versions[3], 9u);
        });
    }
    // A creation time in the future is as old as can be.
    WriteCache((u64)-10000000);
    InContext([&] {
        MissionCliContext *ctx = MissionCliGetContext();
        ctx->cache.flags = 0;
        MissionCliManifestCacheLoad(ctx);
        EXPECT_EQ(ctx->cache.mask[0], 0);
    });
}

TEST_F(ManifestTest, ForeignCacheIsReplacedSilently) {
    InContext([] {
        HFile out = FileOpenById(5, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, "ffvk\x04junk", 9);
        HandleClose(out);
        MissionCliContext *ctx = MissionCliGetContext();
        MissionCliManifestCacheLoad(ctx);
        // Dirty as well as loaded: the empty cache that takes the place of the unreadable file
        // still has to be written.
        EXPECT_EQ(ctx->cache.flags, MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY);
        EXPECT_EQ(ctx->cache.mask[0], 0);
    });
}

TEST_F(ManifestTest, TextLanguageWhileConnectedClearsTheKnownMissions) {
    WriteCache(0);
    InContext([] {
        // No join takes place in this test, so the connected flag is set by hand and taken off
        // again at the end.
        MissionCliGetContext()->playerFlags |= PLAYER_FLAG_CONNECTED;
        MissionCliSetTextLanguage(3);
        MissionCliSetAudioLanguage(11); // above 10: ignored
    });
    auto sends = Sends(146);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0][0], 3u);
    EXPECT_TRUE(Sends(147).empty());
    InContext([] {
        MissionCliContext *ctx = MissionCliGetContext();
        for (u8 byte : ctx->cache.mask) EXPECT_EQ(byte, 0);
        EXPECT_EQ(ctx->cache.flags & MANIFEST_CACHE_DIRTY, 0u); // written
        // Loads the file again to show that the cleared mask reached the disk and not only memory.
        ctx->cache.flags = 0;
        MissionCliManifestCacheLoad(ctx);
        EXPECT_EQ(ctx->cache.mask[0], 0);
        ctx->playerFlags &= ~PLAYER_FLAG_CONNECTED;
    });
}

} // namespace mscliman_test
