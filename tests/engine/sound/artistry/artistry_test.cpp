#include "engine/sound/artistry/artistry.h"

#include "base/os/osreg.h"
#include "engine/sound/snddevice.h"
#include "platform/directsong/pdstest.h"
#include "platform/registry/pregistry.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace artistry_test {

namespace {

// A fake library: what it was called with, what it answers.
struct FakeLibrary {
    i32 initializeResult = 1;
    i32 startResult = 1;
    u32 dataLeft = 0; // bytes getData still delivers, at most 1000 a call
    u32 initializes = 0, destroys = 0, starts = 0, stops = 0;
    ArtistryContext context{};
} s_fake;

i32 Initialize() {
    ++s_fake.initializes;
    return s_fake.initializeResult;
}
void Destroy() {
    ++s_fake.destroys;
}
void SetLogging(i32) {}
i32 Start(const ArtistryContext *context) {
    ++s_fake.starts;
    s_fake.context = *context;
    return s_fake.startResult;
}
void Stop() {
    ++s_fake.stops;
}
i32 GetFormat(void *format) {
    const SndWaveFormat wfx = {SND_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    memcpy(format, &wfx, sizeof(wfx));
    return 1;
}
u32 GetData(void *buffer, u32 bytes) {
    u32 n = bytes < 1000 ? bytes : 1000;
    if (n > s_fake.dataLeft) n = s_fake.dataLeft;
    memset(buffer, 0x5A, n);
    s_fake.dataLeft -= n;
    return n;
}
i32 GetVolume(u32 instance) {
    return 70 + (i32)instance;
}

const PdsTestEntry s_all[] = {{"ArtistryInitialize", (void *)Initialize},
                              {"ArtistryDestroy", (void *)Destroy},
                              {"ArtistrySetLogging", (void *)SetLogging},
                              {"ArtistryStart", (void *)Start},
                              {"ArtistryStop", (void *)Stop},
                              {"ArtistryGetFormat", (void *)GetFormat},
                              {"ArtistryGetData", (void *)GetData},
                              {"ArtistryGetVolume", (void *)GetVolume}};

// Registry hives of the test's own; the library's folder set or not.
class ArtistryTest : public testing::Test {
protected:
    void SetUp() override {
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        s_fake = {};
    }
    void TearDown() override {
        ArtistryUnload();
        PdsTestSetLibrary(nullptr, 0);
        PrSetHiveFile(PR_ROOT_MACHINE, nullptr);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
    }
    static void SetMusicPath(const wchar *folder) {
        OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\DirectSong", OS_REG_ALL_ACCESS);
        OsRegSetString(key, u"MusicPath", folder);
        OsRegCloseKey(key);
    }
    TestTempDir m_dir;
};

} // namespace

// Without the registry value nothing is loaded and every call answers 0; with it but no library (as on
// this system, whatever the path) the library is installed but not usable.
TEST_F(ArtistryTest, WithoutTheLibraryEverythingIsZero) {
    PdsTestSetLibrary(s_all, arrsize(s_all));
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_NOT_INSTALLED);
    EXPECT_EQ(PdsTestLoads(), 0u);
    PdsTestSetLibrary(nullptr, 0);
    SetMusicPath(u"/opt/directsong/");
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_UNUSABLE);
    EXPECT_STREQ(PdsTestLastPath(), "/opt/directsong/ds_Tarnhollow.dll");
    const ArtistryContext context = {{1, 2, 3, 0, 0, 0}};
    EXPECT_EQ(ArtistryBegin(&context), 0u);
    char buffer[16];
    EXPECT_EQ(ArtistryRead(1, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(ArtistryVolume(1), 0);
    ArtistryUnload();
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_UNUSABLE);
}

// The first missing entry point ends the attempt: destroy is called when it was found, the library freed,
// and no instance ever starts. A library whose initialisation fails is dropped the same way.
TEST_F(ArtistryTest, MissingEntryPointOrFailedStart) {
    SetMusicPath(u"/opt/directsong/");
    PdsTestSetLibrary(s_all, arrsize(s_all) - 1);
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_UNUSABLE);
    EXPECT_EQ(s_fake.initializes, 0u);
    EXPECT_EQ(s_fake.destroys, 1u);
    EXPECT_EQ(PdsTestFrees(), PdsTestLoads());
    const ArtistryContext context = {{1, 0, 0, 0, 0, 0}};
    EXPECT_EQ(ArtistryBegin(&context), 0u);
    EXPECT_EQ(s_fake.starts, 0u);

    PdsTestSetLibrary(s_all, arrsize(s_all));
    s_fake = {};
    s_fake.initializeResult = 0;
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_UNUSABLE);
    EXPECT_EQ(s_fake.initializes, 1u);
    EXPECT_EQ(s_fake.destroys, 1u);
    EXPECT_EQ(PdsTestFrees(), 1u);
}

// Ready, playing and back: ids count up, stale ids are ignored, reads ask until the request is full.
TEST_F(ArtistryTest, InstancesOfALoadedLibrary) {
    SetMusicPath(u"/opt/directsong/");
    PdsTestSetLibrary(s_all, arrsize(s_all));
    ASSERT_TRUE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_READY);
    const ArtistryContext context = {{1, 7, 9, 0, 0, 0}};
    const u32 id = ArtistryBegin(&context);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_PLAYING);
    EXPECT_EQ(s_fake.context.words[1], 7u);
    EXPECT_EQ(s_fake.context.words[2], 9u);
    SndWaveFormat format{};
    EXPECT_FALSE(ArtistryFormat(id + 1, &format));
    ASSERT_TRUE(ArtistryFormat(id, &format));
    EXPECT_EQ((u32)format.samplesPerSec, 22050u);
    s_fake.dataLeft = 2500;
    char buffer[4096];
    EXPECT_EQ(ArtistryRead(id, buffer, sizeof(buffer)), 2500u);
    EXPECT_EQ(ArtistryRead(id, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(ArtistryVolume(id), 71);
    ArtistryEnd(id + 1);
    EXPECT_EQ(s_fake.stops, 0u);
    ArtistryEnd(id);
    EXPECT_EQ(s_fake.stops, 1u);
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_READY);
    EXPECT_EQ(ArtistryBegin(&context), 2u);
    ArtistryUnload();
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_NOT_INSTALLED);
    EXPECT_EQ(s_fake.destroys, 1u);
    EXPECT_EQ(PdsTestFrees(), 1u);
}

} // namespace artistry_test
