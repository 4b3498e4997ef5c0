// The sound kit's scripts as the game holds them: the kit's files in an archive (the scripts name archive
// files), played on the mixer device into a WAV file on the test clock. The area music switches tracks by
// the music state with a cross-fade; the ambient scripts loop a bed or play a drone now and then; the reverb
// zone names its preset. Skipped when the kit was written without sox and lame (no MP3 files).
#include "base/rtl/file.h"
#include "engine/sound/mixdev/mixdev.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound.h"
#include "tests/base/rtl/arc/arcimage.h"
#include "tests/engine/sound/snddatatest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace sndkit_test {

namespace {

constexpr u32 RATE = 44100;

class SndKitTest : public SndDataTest {
protected:
    void SetUp() override {
        SndDataTest::SetUp();
        m_wav = m_dir.File("kit.wav");
        setenv(MIX_OUTPUT_ENV, ("wav:" + m_wav).c_str(), 1);
        MixDevRegister();
        MusicRegister();
        SndScriptRegister();
        // The kit's names and every file they name, in an archive.
        std::ifstream names(std::string(TN_SOUND_KIT_DIR) + "/sndkit.txt");
        std::string name;
        u32 id;
        ArcImage image;
        while (names >> name >> id) {
            std::ifstream in(std::string(TN_SOUND_KIT_DIR) + "/" + std::to_string(id), std::ios::binary);
            if (!in) continue;
            m_ids[name] = id;
            image.AddFile(
                id, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        }
        std::vector<u8> bytes;
        image.Commit(&bytes);
        std::ofstream(m_dir.File("kit.dat"), std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        m_archive = ArchiveOpen((m_dir.WidePath() + u"kit.dat").c_str(), FILE_OPEN_READ, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        // Every file read before the test plays, so that no play waits for a read in real time.
        for (const auto &[kitName, kitId] : m_ids) m_files.push_back(Preload(Kit(kitName)));
    }
    void TearDown() override {
        SndDataTest::TearDown();
        g_sndMusicSeam.Register(nullptr);
        g_sndScriptSeam.Register(nullptr);
        unsetenv(MIX_OUTPUT_ENV);
        SndSetMusicState(0, 0);
        for (HFile file : m_files) HandleCloseSafe(file);
        ArchiveSetDefault(nullptr);
        HandleCloseSafe(m_archive);
        ExeFileWaitAllClosed();
    }
    // The archive path of a kit sound, empty when the kit lacks it.
    std::u16string Kit(const std::string &name) const {
        const auto found = m_ids.find(name);
        if (found == m_ids.end()) return std::u16string();
        wchar path[3];
        MakeArchiveFilePath(found->second, path);
        return path;
    }
    u32 NowFrame() const { return (u32)((u64)(SndGetTimeMs() - m_start) * RATE / 1000); }
    // The amplitude of a frequency (both sides averaged) in windows of ms from a frame on (Goertzel).
    std::vector<double> Tone(double hz, u64 fromFrame, u32 ms, u32 count) const {
        std::ifstream in(m_wav, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const u64 frames = (u64)ms * RATE / 1000;
        const double k = 2 * std::cos(2 * M_PI * hz / RATE);
        std::vector<double> levels;
        for (u32 w = 0; w < count; ++w) {
            double level = 0;
            for (u32 side = 0; side < 2; ++side) {
                double s1 = 0, s2 = 0;
                for (u64 f = fromFrame + w * frames; f < fromFrame + (w + 1) * frames; ++f) {
                    const u64 at = 44 + f * 4 + side * 2;
                    i16 sample = 0;
                    if (at + 2 <= bytes.size()) memcpy(&sample, bytes.data() + at, 2);
                    const double s0 = sample + k * s1 - s2;
                    s2 = s1;
                    s1 = s0;
                }
                level += 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / (double)frames / 2;
            }
            levels.push_back(level);
        }
        return levels;
    }
    void StartMixer() {
        Start(SND_DEVICE_FMOD);
        ASSERT_EQ(SndGetDevice(), MixGetKitDevice());
        m_start = SndGetTimeMs();
    }

    TestTempDir m_dir;
    std::string m_wav;
    std::map<std::string, u32> m_ids;
    HArchive m_archive = nullptr;
    std::vector<HFile> m_files;
    u32 m_start = 0;
};

#define REQUIRE_KIT(path, name)                                                                              \
    const std::u16string path = Kit(name);                                                                   \
    if (path.empty() || Kit("music1").empty()) GTEST_SKIP() << "the kit has no MP3 files (sox and lame)"

} // namespace

// The area music plays the track of the music state; a change of the state switches tracks, and the WAV
// shows the switch as a cross-fade: the old track (330 Hz) falls to silence over 1000 ms while the new one
// (440 Hz) is already playing.
TEST_F(SndKitTest, MusicStateSwitchCrossFades) {
    REQUIRE_KIT(script, "music_state");
    StartMixer();
    SndSetMusicState(0, 0);
    HSound handle = SndPlay(script.c_str(), SND_TYPE_MUSIC);
    for (u32 t = 0; t < 2000 && MusicGetCurrentState() != SND_MUSIC_PLAYING; t += 50) Run(50);
    ASSERT_EQ(MusicGetCurrentState(), SND_MUSIC_PLAYING);
    Run(1000);
    const u32 before = NowFrame();
    SndSetMusicState(1, 0);
    Run(2500);
    SndStop(handle, 0);
    Run(1200);
    EXPECT_EQ(MusicGetTrackCount(), 0u) << "the script's end stops its music";
    HandleClose(handle);
    SndShutdown();

    const u32 windows = 25;
    const std::vector<double> old = Tone(330, before - RATE / 10, 100, windows);
    const std::vector<double> fresh = Tone(440, before - RATE / 10, 100, windows);
    const double full = old[0];
    ASSERT_GT(full, 1000.0) << "music1 plays before the switch";
    EXPECT_LT(fresh[0], full / 100);
    // The fade starts within the script's check period (250 ms) of the state change.
    // The fade starts within the script's check period (250 ms) of the state change and takes the old track
    // down in ten steps of the decode passes (100 ms apart here): the first window it lowers is fadeStart,
    // half way four windows on, the last step (a tenth) eight windows on, and silence from the ninth.
    u32 fadeStart = 0;
    while (fadeStart < windows && old[fadeStart] > full * 0.97) ++fadeStart;
    ASSERT_LE(fadeStart, 5u);
    EXPECT_NEAR(old[fadeStart], full * 0.9, full / 20);
    EXPECT_NEAR(old[fadeStart + 4], full / 2, full / 20);
    EXPECT_NEAR(old[fadeStart + 8], full / 10, full / 20);
    for (u32 w = fadeStart + 9; w < windows; ++w) EXPECT_LT(old[w], full / 100) << w;
    // The new track starts while the old one still sounds at more than half its level, and plays on at the
    // old track's full level.
    u32 freshStart = 0;
    while (freshStart < windows && fresh[freshStart] < full / 4) ++freshStart;
    EXPECT_LT(freshStart, fadeStart + 5);
    EXPECT_GT(old[freshStart], full / 2);
    EXPECT_NEAR(fresh[windows - 1], full, full / 10);
}

// The ambient hum loops its 4-s bed for as long as it plays; the drone plays now and then with quiet between;
// the reverb zone names the cave preset and stays.
TEST_F(SndKitTest, AmbientAndZoneScripts) {
    REQUIRE_KIT(hum, "amb_hum");
    const std::u16string drone = Kit("amb_drone"), zone = Kit("zone_cave");
    StartMixer();
    HSound humHandle = SndPlay(hum.c_str(), SND_TYPE_BACKGROUND);
    Run(9000);
    EXPECT_TRUE(SndIsPlaying(humHandle));
    const std::vector<double> humLevels = Tone(70, NowFrame() - RATE, 500, 2);
    EXPECT_GT(humLevels[0], 500.0);
    EXPECT_GT(humLevels[1], 500.0);
    SndStop(humHandle, 0);
    HandleClose(humHandle);

    HSound zoneHandle = SndPlay(zone.c_str(), SND_TYPE_BACKGROUND);
    Run(300);
    CSound *zones[4];
    ASSERT_EQ(SndGetReverbZones(zones, 4), 1u);
    EXPECT_EQ(SndScriptGetReverb(zones[0]->GetContext()), 1);
    Run(3000);
    EXPECT_TRUE(SndIsPlaying(zoneHandle));
    SndStop(zoneHandle, 0);
    HandleClose(zoneHandle);

    Run(500);
    const u32 from = NowFrame();
    HSound droneHandle = SndPlay(drone.c_str(), SND_TYPE_BACKGROUND);
    Run(20000);
    EXPECT_TRUE(SndIsPlaying(droneHandle));
    // Loud and quiet half seconds (the drone's pitch varies, so its level is taken as RMS).
    std::ifstream in(m_wav, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    u32 loud = 0, quiet = 0;
    for (u64 w = 0; w < 40; ++w) {
        double sum = 0;
        const u64 first = from + w * RATE / 2;
        for (u64 f = first; f < first + RATE / 2 && 44 + f * 4 + 4 <= bytes.size(); ++f) {
            i16 s[2];
            memcpy(s, bytes.data() + 44 + f * 4, 4);
            sum += (double)s[0] * s[0] + (double)s[1] * s[1];
        }
        const double rms = std::sqrt(sum / RATE);
        loud += rms > 500;
        quiet += rms < 5;
    }
    EXPECT_GE(loud, 8u);
    EXPECT_GE(quiet, 2u);
    SndStop(droneHandle, 0);
    HandleClose(droneHandle);
}

} // namespace sndkit_test
