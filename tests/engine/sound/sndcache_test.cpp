#include "engine/sound/sndcache.h"

#include "base/core/heap.h"
#include "base/os/exe/exeheap.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/arc/exefileops.h"
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndmain.h"
#include "tests/base/rtl/arc/arcimage.h"
#include "tests/engine/sound/snddatatest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace sndcache_test {

namespace {

constexpr u32 MONO_PCM_BYTES = 21 * 2304;   // s44_128_m decoded
constexpr u32 MONO22_PCM_BYTES = 22 * 1152; // s22_64_m decoded

class SndCacheTest : public SndDataTest {
protected:
    void SetUp() override {
        SndDataTest::SetUp();
        Start(SND_DEVICE_FMOD);
    }
    void TearDown() override {
        SndDataTest::TearDown();
        for (HFile file : m_files) HandleClose(file);
    }
    // A vector's path, its file read and held open for the test.
    std::u16string Ready(const std::string &name) {
        const std::u16string path = VectorPath(name);
        if (!path.empty()) m_files.push_back(Preload(path));
        return path;
    }
    // A copy of a vector under another name in the test's folder, read and held open.
    std::u16string Copy(const std::string &name, const std::string &copy) {
        const std::vector<u8> data = Mp3Vector(name);
        std::ofstream(m_dir.File(copy), std::ios::binary)
            .write((const char *)data.data(), (std::streamsize)data.size());
        const std::u16string path = m_dir.WidePath() + std::u16string(copy.begin(), copy.end());
        m_files.push_back(Preload(path));
        return path;
    }

    TestTempDir m_dir;
    std::vector<HFile> m_files;
};

#define REQUIRE_VECTORS()                                                                                    \
    if (Mp3Vector("s44_128_m").empty()) GTEST_SKIP() << "no vectors (sox and lame make them)"

} // namespace

// One entry per file and buffer capabilities: a 3-D request and two 2-D ones make two entries, each decoded
// once, and three voices that share their entry's buffer.
TEST_F(SndCacheTest, EntriesByFileAndCapabilities) {
    REQUIRE_VECTORS();
    const std::u16string path = Ready("s44_128_m");
    const std::u16string upper = path.substr(0, path.size() - 4) + u".MP3";
    HSound a = SndPlay(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    HSound b = SndPlayAt(path.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING, {10, 0, 0}, 0);
    Run(300);
    // The name is compared without case: the same entry (the disk file itself differs only in its case,
    // so it is not opened again).
    HSound c = SndPlay(upper.c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    Run(100);
    EXPECT_EQ(m_device.Calls("CreateSound"), 2u);
    EXPECT_EQ(m_device.Calls("DuplicateBuffer"), 3u);
    EXPECT_EQ(SndGetStatistic(SND_STAT_CACHE_BYTES), 2 * MONO_PCM_BYTES);
    for (HSound handle : {a, b, c}) {
        EXPECT_TRUE(SndIsPlaying(handle));
        HandleClose(handle);
    }
}

// With SND_FLAG_UNIQUE a request while the file's entry has an instance makes none.
TEST_F(SndCacheTest, UniqueWhileAttached) {
    REQUIRE_VECTORS();
    const std::u16string path = Ready("s44_128_m");
    HSound first = SndPlay(path.c_str(), SND_TYPE_UI | SND_FLAG_UNIQUE);
    // Three passes decode it, the next frame step plays it.
    Run(400);
    HSound second = SndPlay(path.c_str(), SND_TYPE_UI | SND_FLAG_UNIQUE);
    EXPECT_TRUE(SndIsPlaying(first));
    EXPECT_FALSE(SndIsPlaying(second));
    EXPECT_EQ(m_device.Calls("DuplicateBuffer"), 1u);
    HandleClose(first);
    HandleClose(second);
}

// A missing file logs once, by name or by archive file id; its entry stays and later requests neither open
// it nor log again. Their instances cannot play.
TEST_F(SndCacheTest, MissingFilesLogOnce) {
    wchar archived[3];
    MakeArchiveFilePath(0x1E240, archived);
    const std::u16string missing = m_dir.WidePath() + u"missing.mp3";
    for (u32 i = 0; i < 3; ++i) {
        for (const wchar *name : {missing.c_str(), (const wchar *)archived}) {
            HSound handle = SndPlay(name, SND_TYPE_EFFECT);
            Run(100);
            EXPECT_FALSE(SndIsPlaying(handle));
            HandleClose(handle);
        }
    }
    EXPECT_EQ(Logged(u"Sound '" + missing + u"' not found").size(), 1u);
    EXPECT_EQ(Logged(u"Sound '0x01e240' not found").size(), 1u);
    EXPECT_EQ(m_device.Calls("CreateSound"), 0u);
}

namespace {

class FakeCode final : public CRefObject {};
u32 s_codes;

HSndScriptCode CodeCreate(const wchar *, HRiff riff) {
    u32 bytes = 0;
    if (!RiffChunkReadLock(riff, 2, &bytes)) return nullptr;
    RiffChunkReadUnlock(riff, 2);
    ++s_codes;
    return (HSndScriptCode)HandleCreate(NEW(FakeCode), "HSndScriptCode", 0x73636F64, nullptr, nullptr);
}

} // namespace

// A chunk file of type 8 is a sound script: compiled once, its file size counted in the cache bytes, and its
// instances start the script.
TEST_F(SndCacheTest, ScriptFileBecomesCode) {
    HRiff riff = RiffCreate(8);
    const char names[] = "a\0b";
    TArray<u8> *chunk = RiffChunkWriteLock(riff, 1);
    chunk->AddCount((const u8 *)names, sizeof(names));
    RiffChunkWriteUnlock(riff, 1);
    chunk = RiffChunkWriteLock(riff, 2);
    const u8 code[] = {1, 2, 3, 4};
    chunk->AddCount(code, sizeof(code));
    RiffChunkWriteUnlock(riff, 2);
    TArray<u8> file;
    RiffSave(riff, &file);
    HandleClose(riff);
    std::ofstream(m_dir.File("ambient.snd"), std::ios::binary).write((const char *)file.Ptr(), file.Count());
    const std::u16string path = m_dir.WidePath() + u"ambient.snd";
    m_files.push_back(Preload(path));

    SndFakeScriptsRegister({});
    static SndScriptProcs s_procs;
    s_procs = *g_sndScriptSeam.Get();
    s_procs.codeCreate = CodeCreate;
    g_sndScriptSeam.Register(&s_procs);
    s_codes = 0;
    HSound first = SndPlay(path.c_str(), SND_TYPE_BACKGROUND);
    HSound second = SndPlay(path.c_str(), SND_TYPE_BACKGROUND);
    Run(100);
    EXPECT_EQ(s_codes, 1u);
    EXPECT_EQ(SndGetStatistic(SND_STAT_CACHE_BYTES), file.Count());
    EXPECT_EQ(SndGetStatistic(SND_STAT_SCRIPTS_WAITING), 2u);
    HandleClose(first);
    HandleClose(second);
    SndShutdown();
    SndFakeScriptsUnregister();
}

// The limit follows the machine's memory. With every entry in use nothing is evicted, however far over the
// limit; an entry whose last instance ends is deleted at the next trim while the cache is at its limit.
TEST_F(SndCacheTest, LimitWithEveryEntryInUse) {
    REQUIRE_VECTORS();
    MemStatus status{};
    MemGetStatus(&status);
    EXPECT_EQ(SndCacheGetLimit(), status.totalPhysMb < 272   ? 0x1000000u
                                  : status.totalPhysMb < 400 ? 0x2000000u
                                                             : 0x4000000u);
    SndCacheSetLimit(1);
    HSound a = SndPlay(Ready("s44_128_m").c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    HSound b = SndPlay(Ready("s22_64_m").c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    Run(400);
    EXPECT_EQ(SndGetStatistic(SND_STAT_CACHE_BYTES), MONO_PCM_BYTES + MONO22_PCM_BYTES);
    SndStop(a, 0);
    Run(100);
    EXPECT_EQ(SndGetStatistic(SND_STAT_CACHE_BYTES), MONO22_PCM_BYTES);
    // Under the limit the unused entry stays.
    SndCacheSetLimit(0x1000000);
    SndStop(b, 0);
    Run(100);
    EXPECT_EQ(SndGetStatistic(SND_STAT_CACHE_BYTES), MONO22_PCM_BYTES);
    HandleClose(a);
    HandleClose(b);
}

// An effect the player may miss is not decoded while its type is silent, nor while the detail level's
// number of decodes runs; a looping one is.
TEST_F(SndCacheTest, QuietOrBusySoundsAreNotDecoded) {
    REQUIRE_VECTORS();
    SndSetTypeVolume(SND_TYPE_EFFECT, 0.0f);
    HSound quiet = SndPlay(Ready("s44_128_m").c_str(), SND_TYPE_EFFECT);
    HSound looping = SndPlay(Ready("s22_64_m").c_str(), SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    EXPECT_EQ(DecodeGetFullDecodes(), 1u);
    Run(600);
    EXPECT_FALSE(SndIsPlaying(quiet));
    EXPECT_TRUE(SndIsPlaying(looping));
    EXPECT_EQ(m_device.Calls("CreateSound"), 1u);
    EXPECT_EQ(DecodeGetFullDecodes(), 0u);
    HandleClose(quiet);
    HandleClose(looping);
    m_device.Reset();

    // Detail level 0 allows 6 decodes at once: the seventh request of another file is dropped.
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    SndSetDetailLevel(0);
    std::vector<HSound> handles;
    for (u32 i = 0; i < 7; ++i)
        handles.push_back(
            SndPlay(Copy("s22_64_m", "copy" + std::to_string(i) + ".mp3").c_str(), SND_TYPE_EFFECT));
    EXPECT_EQ(DecodeGetFullDecodes(), 6u);
    Run(100);
    EXPECT_FALSE(SndIsPlaying(handles.back()));
    // Four frames a service at this level.
    Run(600);
    EXPECT_EQ(m_device.Calls("CreateSound"), 6u);
    for (HSound handle : handles) HandleClose(handle);
}

namespace {

// Archive reads held back until the test lets them go.
struct HeldRead {
    W9xFile *file;
    void *buffer;
    u64 offset;
    u32 bytes, flags;
    unsigned_ptr userData;
};
const ExeFileOps *s_realOps;
bool s_holding;
std::vector<HeldRead> s_held;

u32 ReadOrHold(W9xFile *file, void *buffer, u64 offset, u32 bytes, u32 flags, unsigned_ptr userData) {
    if (!s_holding) return s_realOps->read(file, buffer, offset, bytes, flags, userData);
    s_held.push_back({file, buffer, offset, bytes, flags, userData});
    return 0;
}

} // namespace

// A file whose data has not arrived keeps its entry waiting and its instance in the voice queue, frame after
// frame; once the data is there the sound is decoded and plays. (The file sits in the local archive, named
// by its file id.)
TEST_F(SndCacheTest, FileArrivingLaterPlaysThen) {
    REQUIRE_VECTORS();
    const std::vector<u8> data = Mp3Vector("s44_128_m");
    ArcImage image;
    image.AddFile(410100, std::string(data.begin(), data.end()));
    std::vector<u8> bytes;
    image.Commit(&bytes);
    std::ofstream(m_dir.File("content.arc"), std::ios::binary)
        .write((const char *)bytes.data(), (std::streamsize)bytes.size());
    const std::u16string archivePath = m_dir.WidePath() + u"content.arc";
    u32 error = 0;
    HArchive archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_NE(archive, nullptr);
    ArchiveSetDefault(archive);

    s_realOps = g_exeFileOpsSeam.Get();
    static ExeFileOps s_ops;
    s_ops = *s_realOps;
    s_ops.read = ReadOrHold;
    g_exeFileOpsSeam.Register(&s_ops);
    s_holding = true;
    wchar name[3];
    MakeArchiveFilePath(410100, name);
    HSound handle = SndPlay(name, SND_TYPE_EFFECT);
    Run(500);
    s_holding = false;
    EXPECT_TRUE(SndIsPlaying(handle)) << "waiting in the voice queue";
    EXPECT_EQ(SndGetStatistic(SND_STAT_VOICES), 1u);
    EXPECT_EQ(m_device.Calls("CreateSound"), 0u);
    ASSERT_FALSE(s_held.empty());
    for (const HeldRead &held : s_held) {
        const u32 sequence =
            s_realOps->read(held.file, held.buffer, held.offset, held.bytes, held.flags, held.userData);
        s_realOps->waitRequests(held.file, sequence, EXE_WAIT_INFINITE);
    }
    s_held.clear();
    g_exeFileOpsSeam.Register(s_realOps);
    Run(400);
    EXPECT_EQ(m_device.Calls("CreateSound"), 1u);
    EXPECT_EQ(m_device.Calls("Play"), 1u);
    HandleClose(handle);
    SndShutdown();
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    ExeFileWaitAllClosed();
}

// A lip-sync sound's level follows its decoded PCM as it plays.
TEST_F(SndCacheTest, LipSyncLevelFollowsThePcm) {
    REQUIRE_VECTORS();
    HSound handle = SndPlay(Ready("s44_128_m").c_str(), SND_TYPE_DIALOG | SND_FLAG_LIPSYNC);
    EXPECT_EQ(SndGetLevel(handle), 0.0f);
    Run(600);
    ASSERT_TRUE(SndIsPlaying(handle));
    EXPECT_GT(SndGetLevel(handle), 0.0f);
    HandleClose(handle);
}

} // namespace sndcache_test
