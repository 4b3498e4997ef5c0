#include "base/rtl/handle.h"
#include "engine/map/sound/soundapi.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndsound.h"
#include "tests/engine/sound/sndtestfixture.h"
#include "tools/mapgen/mapgen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mapsound_test {

namespace {

std::vector<u32> s_fades;
void RecordFade(SndVoice *, u32 fadeMs, i32) {
    s_fades.push_back(fadeMs);
}

class MapSoundTest : public SndTestFixture {
protected:
    void SetUp() override {
        SndTestFixture::SetUp();
        m_decode = g_sndDecodeSeam.Defaults();
        m_decode.fadeOutVoice = RecordFade;
        g_sndDecodeSeam.Register(&m_decode);
        s_fades.clear();
        Start(SND_DEVICE_FMOD);
    }
    void TearDown() override {
        MapSoundDestroy(m_record);
        g_sndDecodeSeam.Register(nullptr);
        SndTestFixture::TearDown();
    }
    // Names: 0 "wind", 1 "birds", 2 "brook", 3 "theme", 4 "battle".
    void Load(u16 defaultAmbient, u16 defaultMusic, const std::vector<MapGenSoundSource> &sources) {
        const MapGenBytes payload = MapGenSoundPayload(defaultAmbient, defaultMusic, sources);
        static const wchar s_names[] = u"wind\0birds\0brook\0theme\0battle\0";
        m_record = MapSoundLoad((u32)payload.size(), payload.data(), s_names);
        ASSERT_NE(m_record, nullptr);
    }
    // The volume of each playing entry of a mixer, by its sound name.
    static std::map<std::u16string, f32> Volumes(const MapSoundMixer &mixer) {
        std::map<std::u16string, f32> volumes;
        for (u32 i = 0; i < mixer.entries.Count(); ++i) {
            const MapSoundMixerEntry &entry = mixer.entries[i];
            if (!entry.sound) continue;
            CSound *instance = InstanceOf(entry.sound);
            volumes[entry.name] = instance ? SndMbToLinear(instance->GetVolumeSetting()) : -1;
        }
        return volumes;
    }

    SndDecodeProcs m_decode{};
    MapSoundData *m_record = nullptr;
};

MapGenSoundSource Ambient(u16 name, f32 x, u32 inner, u32 outer) {
    MapGenSoundSource source;
    source.ambient = name, source.x = x, source.inner = inner, source.middle = outer, source.outer = outer;
    return source;
}

} // namespace

TEST_F(MapSoundTest, AmbientVolumesFollowTheWeights) {
    struct Case {
        const char *what;
        std::vector<MapGenSoundSource> sources;
        f32 listenerX;
        std::map<std::u16string, f32> volumes;
    };
    const std::vector<Case> cases = {
        // Two sources at full weight: each plays at 0.5, the default is not added (the sum is not below 1).
        {"two at full weight",
         {Ambient(1, 0, 100, 200), Ambient(2, 10, 100, 200)},
         0,
         {{u"birds", 0.5f}, {u"brook", 0.5f}}},
        // One source at weight 0.25 (squared distance 3/4 of the way from inner to outer): the default fills.
        {"a quarter and the default",
         {Ambient(1, 0, 100, 200)},
         std::sqrt(10000.0f + 0.75f * 30000),
         {{u"birds", 0.25f}, {u"wind", 0.75f}}},
        // On the outer radius the source weighs 0 and still plays (silently) beside the default.
        {"on the rim", {Ambient(1, 0, 100, 200)}, 200, {{u"birds", 0}, {u"wind", 1}}},
        // Equal inner and outer radii: the rim weighs 1, no 0/0 reaches the volume.
        {"equal radii", {Ambient(1, 0, 100, 100)}, 100, {{u"birds", 1}}},
    };
    for (const Case &c : cases) {
        Load(0, MAPGEN_SOUND_NONE, c.sources);
        MapSoundUpdate(m_record, {c.listenerX, 0, 0});
        const std::map<std::u16string, f32> volumes = Volumes(m_record->ambient);
        ASSERT_EQ(volumes.size(), c.volumes.size()) << c.what;
        for (const auto &[name, volume] : c.volumes) {
            ASSERT_TRUE(volumes.count(name)) << c.what;
            EXPECT_NEAR(volumes.at(name), volume, 0.01f) << c.what;
        }
        MapSoundDestroy(m_record);
        m_record = nullptr;
    }
}

TEST_F(MapSoundTest, FourHeaviestPlayTheRestStopWithAFade) {
    std::vector<MapGenSoundSource> sources;
    // Six sources around the listener, each a little farther: weights fall with the index.
    for (u32 i = 0; i < 6; ++i) sources.push_back(Ambient((u16)(i % 3), (f32)(10 * i), 100, 1000));
    Load(MAPGEN_SOUND_NONE, MAPGEN_SOUND_NONE, sources);
    MapSoundUpdate(m_record, {0, 0, 0});
    EXPECT_EQ(m_record->ambient.entries.Count(), 4u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m_record->ambient.entries[i].key, (s32)i);
    EXPECT_TRUE(s_fades.empty());
    // The listener moves away from all but the last two: the first four stop with 1000 ms fades.
    MapSoundUpdate(m_record, {2000, 0, 0});
    EXPECT_EQ(m_record->ambient.entries.Count(), 0u);
    EXPECT_EQ(s_fades, std::vector<u32>(4, 1000u));
}

TEST_F(MapSoundTest, MusicBandsAndTheDefaultTrack) {
    MapGenSoundSource battle;
    battle.music = 4, battle.inner = 100, battle.middle = 200, battle.outer = 300;
    struct Case {
        const char *what;
        f32 x;
        std::map<std::u16string, f32> volumes;
    };
    const Case cases[] = {
        {"inside the inner radius", 50, {{u"battle", 1}}},
        // Between inner and middle: (middle^2 - d^2) / (middle^2 - inner^2) = (40000 - 22500) / 30000.
        {"between inner and middle", 150, {{u"battle", 17500.0f / 30000}}},
        // Between middle and outer: the default fades in, (d^2 - middle^2) / (outer^2 - middle^2).
        {"between middle and outer", 250, {{u"theme", 22500.0f / 50000}}},
        {"outside", 400, {{u"theme", 1}}},
    };
    for (const Case &c : cases) {
        Load(MAPGEN_SOUND_NONE, 3, {battle});
        MapSoundUpdate(m_record, {c.x, 0, 0});
        const std::map<std::u16string, f32> volumes = Volumes(m_record->music);
        ASSERT_EQ(volumes.size(), c.volumes.size()) << c.what;
        for (const auto &[name, volume] : c.volumes) EXPECT_NEAR(volumes.at(name), volume, 0.01f) << c.what;
        MapSoundDestroy(m_record);
        m_record = nullptr;
    }
    // Two music sources at the same distance in the same band: the later one is chosen.
    MapGenSoundSource first = battle, second = battle;
    first.music = 3;
    first.x = -10, second.x = 10;
    Load(MAPGEN_SOUND_NONE, MAPGEN_SOUND_NONE, {first, second});
    MapSoundUpdate(m_record, {0, 0, 0});
    ASSERT_EQ(m_record->music.entries.Count(), 1u);
    EXPECT_EQ(m_record->music.entries[0].key, 1);
}

TEST_F(MapSoundTest, SuspendingSilencesAmbienceNotMusic) {
    MapGenSoundSource both = Ambient(1, 0, 100, 200);
    both.music = 3;
    Load(MAPGEN_SOUND_NONE, MAPGEN_SOUND_NONE, {both});
    MapSoundUpdate(m_record, {0, 0, 0});
    EXPECT_EQ(Volumes(m_record->ambient).size(), 1u);
    EXPECT_EQ(Volumes(m_record->music).size(), 1u);
    MapSoundEnable(m_record, 0, 1);
    EXPECT_EQ(s_fades, std::vector<u32>{500u});
    MapSoundUpdate(m_record, {0, 0, 0});
    EXPECT_EQ(m_record->ambient.entries.Count(), 0u);
    EXPECT_EQ(Volumes(m_record->music).size(), 1u);
    // Resumed, the ambience starts again at the next update.
    MapSoundEnable(m_record, 1, 1);
    MapSoundUpdate(m_record, {0, 0, 0});
    EXPECT_EQ(Volumes(m_record->ambient).size(), 1u);
}

TEST_F(MapSoundTest, PayloadsAndNames) {
    // Entries without an inner radius or with the middle beyond the outer are left out at load.
    MapGenSoundSource noInner = Ambient(1, 0, 0, 100), badMiddle = Ambient(2, 0, 10, 100);
    badMiddle.middle = 200;
    badMiddle.ambient = 99; // never read: the entry is dropped first
    Load(0, 3, {noInner, badMiddle, Ambient(2, 0, 10, 100)});
    EXPECT_EQ(m_record->sources.Count(), 1u);
    EXPECT_EQ(MapSoundNameRefCount(u"BROOK"), 1u);
    EXPECT_EQ(MapSoundNameRefCount(u"wind"), 1u);
    MapSoundDestroy(m_record);
    m_record = nullptr;
    EXPECT_EQ(MapSoundNameRefCount(u"wind"), 0u);

    const wchar names[] = u"wind\0";
    const MapGenBytes good = MapGenSoundPayload(0, MAPGEN_SOUND_NONE, {Ambient(0, 0, 10, 20)});
    struct Case {
        const char *what;
        MapGenBytes payload;
    };
    std::vector<Case> cases = {
        {"a name past the list", MapGenSoundPayload(1, MAPGEN_SOUND_NONE, {})},
        {"a source's name past the list", MapGenSoundPayload(0, MAPGEN_SOUND_NONE, {Ambient(5, 0, 10, 20)})},
    };
    for (u32 cut = 0; cut < good.size(); ++cut)
        cases.push_back({"cut", MapGenBytes(good.begin(), good.begin() + cut)});
    MapGenBytes version = good;
    version[4] = 3;
    cases.push_back({"version 3", version});
    for (const Case &c : cases)
        EXPECT_EQ(MapSoundLoad((u32)c.payload.size(), c.payload.data(), names), nullptr) << c.what;
    EXPECT_EQ(MapSoundNameRefCount(u"wind"), 0u);
    MapSoundData *record = MapSoundLoad((u32)good.size(), good.data(), names);
    ASSERT_NE(record, nullptr);
    MapSoundDestroy(record);
}

} // namespace mapsound_test
