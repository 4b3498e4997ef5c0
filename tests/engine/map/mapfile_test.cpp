/*
 * Tests loading a map from an archive file that holds the Stripped map in stream 0 and its bloated
 * form in stream 1. The fixture makes the archive and one Stripped map; the tests write streams,
 * load or bloat, then compare the streams and the captured log. A load takes stream 1 if it can,
 * otherwise it bloats stream 0 once, stores the result as stream 1 and tries again. The archive
 * must be the default one before any stream is opened, because the helpers pass none of their own.
 */
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>
#include <string>

namespace mapfile_test {

namespace {

using namespace maptest;

constexpr u32 MAP_ID = 0x7a122; // 500002

// Map files in an archive of the temporary folder, the default archive meanwhile.
class MapFileTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = m_dir.File("maps.dat");
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        MakeArchiveFilePath(MAP_ID, m_path);
        m_stripped = WorldMap("hills", m_path);
    }
    void TearDown() override {
        // A map created through the API goes first, while its archive is still open. The wait
        // comes last, since m_dir is destroyed with the fixture, after TearDown.
        if (MapIsCreated()) MapDestroy();
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        ExeFileWaitAllClosed();
    }
    // ASSERT_TRUE leaves only this helper: a failed open marks the test as failed, but the caller
    // runs on.
    void Put(u8 stream, const MapGenBytes &bytes) {
        HFile file = FileOpenInArchive(nullptr, MAP_ID, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    // A missing stream and an empty one both give an empty vector. The bytes are copied while
    // locked, so the result outlives the file handle.
    MapGenBytes Get(u8 stream) {
        HFile file = FileOpenInArchive(nullptr, MAP_ID, stream, FILE_OPEN_READ, nullptr);
        if (!file) return {};
        u32 bytes = 0;
        const u8 *data = (const u8 *)FileLockData(file, &bytes);
        MapGenBytes out(data, data + bytes);
        FileUnlockData(file, data);
        HandleClose(file);
        return out;
    }
    // The caller destroys the map returned; null means that the load failed.
    MapData *LoadFile(TArray<u8> *cache = nullptr) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        return MapFileLoad(m_path, MAP_TYPE_CLIENT, nullptr, cache, &progress);
    }
    MapGenBytes Bloated() {
        MapGenBytes out;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(Bloat(m_stripped, &out));
        return out;
    }

    TestTempDir m_dir;
    HArchive m_archive = nullptr;
    wchar m_path[3];
    MapGenBytes m_stripped;
    ExternRecorder m_extern;
    LogCapture m_log;
};

TEST_F(MapFileTest, TheDownloaderHookWritesTheBloatedFileAsStreamOne) {
    TArray<u8> out(8);
    ASSERT_TRUE(MapBloatFile(MAP_ID, (u32)m_stripped.size(), m_stripped.data(), &out, nullptr, nullptr));
    EXPECT_EQ(Get(1), Bloated());
    EXPECT_EQ(MapGenBytes(out.Ptr(), out.Ptr() + out.Count()), Bloated());
    EXPECT_TRUE(Get(0).empty());
    // Without a buffer of the caller's.
    Put(1, {1, 2, 3});
    ASSERT_TRUE(MapBloatFile(MAP_ID, (u32)m_stripped.size(), m_stripped.data(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Get(1), Bloated());
    // A file that does not bloat leaves stream 1 alone.
    Put(1, {1, 2, 3});
    MapGenBytes broken = m_stripped;
    // Byte 4 follows the four letters of the signature. Nothing else changes, so the refusal comes
    // from the type alone.
    broken[4] = 2; // a model file
    EXPECT_FALSE(MapBloatFile(MAP_ID, (u32)broken.size(), broken.data(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Get(1), (MapGenBytes{1, 2, 3}));
    EXPECT_EQ(LogCapture::Count("Map '0x07a122' is not a valid riff type"), 1u);
}

TEST_F(MapFileTest, AMapOfTheArchiveLoadsFromStreamOne) {
    Put(0, m_stripped);
    Put(1, Bloated());
    MapData *map = LoadFile();
    ASSERT_TRUE(map);
    // The first four letters of the name "hills" in ASCII: 0x68 h, 0x69 i, 0x6c l, 0x6c l.
    EXPECT_EQ(map->params.guid[0], 0x68696c6cu);
    MapDataDestroy(map);
    EXPECT_EQ(LogCapture::Lines().size(), 0u) << LogCapture::All();
}

TEST_F(MapFileTest, AStreamOneThatDoesNotLoadIsBloatedAgainOnce) {
    struct Case {
        const char *name;
        bool stream0;
        MapGenBytes stream1;
    };
    const Case cases[] = {
        {"no stream 1", true, {}},
        {"a damaged stream 1", true, {'f', 'f', 'v', 'k', 3, 0xFF}},
        {"a Stripped stream 1", true, WorldMap("hills", u"whatever")},
    };
    for (const Case &c : cases) {
        // Drops both streams, so the case without a stream 1 cannot find one repaired by an
        // earlier case.
        ArchiveDeleteFile(nullptr, MAP_ID);
        LogCapture::Lines().clear();
        Put(0, m_stripped);
        if (!c.stream1.empty()) Put(1, c.stream1);
        MapData *map = LoadFile();
        ASSERT_TRUE(map) << c.name << "\n" << LogCapture::All();
        MapDataDestroy(map);
        EXPECT_EQ(LogCapture::Count("Map file '0x07a122' failed to load.  Attempting to re-bloat."), 1u)
            << c.name;
        EXPECT_EQ(Get(1), Bloated()) << c.name;
        // Repaired: the next load does not bloat.
        LogCapture::Lines().clear();
        map = LoadFile();
        ASSERT_TRUE(map);
        MapDataDestroy(map);
        EXPECT_EQ(LogCapture::Lines().size(), 0u) << c.name << "\n" << LogCapture::All();
    }
}

TEST_F(MapFileTest, WhenTheBloatDoesNotHelpTheLoadFailsOnce) {
    struct Case {
        const char *name;
        MapGenBytes stream0;
    };
    MapGenBytes noHeader = MapFile({{MAP_COMPONENT_MAP_PARAMETERS, Params(), MAP_STAGE_STRIP}});
    const Case cases[] = {
        {"no stream 0", {}},
        {"a damaged stream 0", {'f', 'f', 'v', 'k', 3, 1}},
        {"a stream 0 without header", noHeader},
    };
    for (const Case &c : cases) {
        ArchiveDeleteFile(nullptr, MAP_ID);
        LogCapture::Lines().clear();
        // Stream 1 fails first in each case, which forces the bloat from stream 0.
        Put(1, {'n', 'o', 'p', 'e'});
        if (!c.stream0.empty()) Put(0, c.stream0);
        EXPECT_EQ(LoadFile(), nullptr) << c.name;
        EXPECT_EQ(LogCapture::Count("Attempting to re-bloat"), 1u) << c.name << "\n" << LogCapture::All();
        // The re-bloat line says "Map file", so this text does not match it and counts the final
        // failure alone.
        EXPECT_EQ(LogCapture::Count("Map '0x07a122' failed to load"), 1u) << c.name;
    }
    // Through the map API the default map stands in, and says it is no file of the archive.
    ASSERT_TRUE(MapLoad(m_path, nullptr, nullptr, nullptr));
    EXPECT_FALSE(MapLoadedFile());
}

TEST_F(MapFileTest, TheCacheBufferHoldsTheBytesLoaded) {
    Put(1, Bloated());
    TArray<u8> cache;
    MapData *map = LoadFile(&cache);
    ASSERT_TRUE(map);
    MapDataDestroy(map);
    EXPECT_EQ(MapGenBytes(cache.Ptr(), cache.Ptr() + cache.Count()), Bloated());
    // A filled cache is loaded instead of the file.
    ArchiveDeleteFile(nullptr, MAP_ID);
    // With the file gone and no stream 0 ever written, success can only come from the cache.
    map = LoadFile(&cache);
    ASSERT_TRUE(map);
    MapDataDestroy(map);
    EXPECT_EQ(LogCapture::Lines().size(), 0u) << LogCapture::All();
}

TEST_F(MapFileTest, TheMapApiLoadsAnArchiveMap) {
    // Only stream 0 exists, so the load has to bloat it first, which the count at the end
    // confirms.
    Put(0, m_stripped);
    ASSERT_TRUE(MapLoad(m_path, nullptr, nullptr, nullptr));
    EXPECT_TRUE(MapLoadedFile());
    MapRect rect;
    MapGetRect(&rect);
    EXPECT_EQ(rect.maxX, 9216.0f);
    EXPECT_EQ(LogCapture::Count("Attempting to re-bloat"), 1u);
}

} // namespace

} // namespace mapfile_test
