// The model system's registration with the game's and the map's seams, and with the sound system: a
// model's ambient sound plays on the sound tests' recording device.
#include "base/os/exe/exetime.h"
#include "engine/map/mapseam.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlmtlseam.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"
#include "game/main/mainmodel.h"
#include "game/seam/mdlseam.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/engine/sound/sndfake.h"

#include <gtest/gtest.h>

namespace mainmodel_test {

TEST(MainModel, TheSeamsReachTheModelSystem) {
    MainModelRegister();
    EXPECT_TRUE(g_mdlMaterialSetSeam.IsRegistered());
    const GameModelProcs *game = g_gameModelSeam.Get();
    game->modelSetMaterialMode(1);
    EXPECT_EQ(ModelGetMaterialMode(), 1u);
    g_mapExternSeam.Get()->modelSetMaterialMode(0);
    EXPECT_EQ(game->modelGetMaterialMode(), 0u);
    // No effects file in the archive: the table stays empty.
    game->modelLoadEffects(0);
    EXPECT_EQ(ModelEffectsHeader(MDL_EFFECT_TABLE_ARCHIVE), nullptr);
    // Synchronous loads count up and down.
    game->modelSetSyncLoad(1);
    EXPECT_EQ(ModelMtlsBuildFlags(0), 0u);
    game->modelSetSyncLoad(0);
    EXPECT_EQ(ModelMtlsBuildFlags(0), 0x2u);
    // The counting switches and the view reach the model system.
    const i32 detail = ModelFullDetailCount();
    g_mapExternSeam.Get()->modelForceFullDetail(1);
    EXPECT_EQ(ModelFullDetailCount(), detail + 1);
    g_mapExternSeam.Get()->modelForceFullDetail(0);
    const i32 impostors = ModelImpostorsDisabledCount();
    game->modelDisableImpostors(1);
    EXPECT_EQ(ModelImpostorsDisabledCount(), impostors + 1);
    game->modelDisableImpostors(0);
    ModelPushView();
    const float eye[3] = {1, 2, 3}, direction[3] = {0, 1, 0};
    game->modelSetView(eye, direction);
    EXPECT_EQ(ModelGetView().eye.z, 3);
    ModelPopView();
    // The wind from the pregame and from the map's environment.
    game->modelSetWind({1, 2, 3});
    EXPECT_EQ(MdlGetWind().y, 2);
    g_mapExternSeam.Get()->modelSetWind({4, 5, 6});
    EXPECT_EQ(MdlGetWind().z, 6);
    ModelSetWind({0, 0, 0});
    EXPECT_TRUE(g_mdlInstanceSeam.IsRegistered());
    // The instances' impostors and the render step's impostor path.
    EXPECT_TRUE(g_mdlImpostorSeam.IsRegistered());
    EXPECT_TRUE(g_mdlImpostorFrameSeam.IsRegistered());
    g_mdlInstanceSeam.Register(nullptr);
    g_mdlImpostorSeam.Register(nullptr);
    g_mdlImpostorFrameSeam.Register(nullptr);
    g_gameModelSeam.Register(nullptr);
    g_mapExternSeam.Register(nullptr);
    g_mdlMaterialSetSeam.Register(nullptr);
}

class MainModelSoundTest : public MdlArchiveTest {
protected:
    void SetUp() override {
        MdlArchiveTest::SetUp();
        m_graphics.Start(16, 16);
        ExeTimeTestClockSet(0x10000000);
        SndFakeCacheRegister();
        SndTestDeviceRegister(&m_sound);
        SndSetDevicePreference(SND_DEVICE_FMOD);
        SndInitialize(1);
        SndUpdate();
        MainModelRegister();
    }
    void TearDown() override {
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        g_mdlSoundSeam.Register(nullptr);
        g_mdlInstanceSeam.Register(nullptr);
        g_gameModelSeam.Register(nullptr);
        g_mapExternSeam.Register(nullptr);
        g_mdlMaterialSetSeam.Register(nullptr);
        SndShutdown();
        SndSetDevicePreference(SND_DEVICE_AUTO);
        SndFakeCacheUnregister();
        SndTestDeviceRegister(nullptr);
        ExeTimeTestClockClear();
        m_graphics.Stop();
        MdlArchiveTest::TearDown();
    }
    CTestDevice m_graphics;
    SndTestDevice m_sound;
};

TEST_F(MainModelSoundTest, AModelsAmbientSoundPlaysWhereTheModelStands) {
    MdlGenModel box = MdlTestPreset("box");
    box.soundNames = {u"hum.wav"};
    box.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_SOUND_EVENTS;
    MdlSoundEvent ambient;
    ambient.sequenceId = MDL_SOUND_AMBIENT_SEQUENCE_ID;
    ambient.pathIndex = 0;
    ambient.value = 40;
    ambient.words[0] = 10;
    box.skeleton.soundEvents = {ambient};
    ASSERT_TRUE(Ship(0x3001, MdlTestBuild(box)));
    const std::u16string name = ArchiveName(0x3001);

    // Without ambient sounds asked for, nothing plays.
    HModel quiet = ModelCreate(name.c_str(), {100, 200, 300}, MODEL_CREATE_NO_AMBIENT_SOUNDS, nullptr);
    EXPECT_TRUE(m_sound.m_played.empty());
    HandleClose(quiet);

    HModel model = ModelCreate(name.c_str(), {100, 200, 300}, 0, nullptr);
    ASSERT_EQ(ModelHasGeometry(model), 1u);
    ASSERT_EQ(ModelGetInstance(model)->m_ambientSounds.Count(), 1u);
    // The request plays at the sound system's next update.
    SndUpdate();
    ASSERT_EQ(m_sound.m_played.size(), 1u);
    const SndPlayInfo &played = m_sound.m_played[0];
    EXPECT_EQ(played.flags & (SND_FLAG_3D | SND_FLAG_DISTANCE | SND_FLAG_LOOPING | SND_FLAG_MOVING),
              SND_FLAG_3D | SND_FLAG_DISTANCE | SND_FLAG_LOOPING | SND_FLAG_MOVING);
    EXPECT_EQ(played.distance, 40.0f);
    EXPECT_EQ(played.position.x, 110.0f);
    EXPECT_EQ(played.position.y, 200.0f);
    EXPECT_EQ(played.position.z, 300.0f);
    EXPECT_TRUE(SndIsPlaying(ModelGetInstance(model)->m_ambientSounds[0].sound));
    // The sound stops with its model: its voice goes back to the device.
    const u32 released = m_sound.Calls("Release");
    HandleClose(model);
    SndUpdate();
    EXPECT_GT(m_sound.Calls("Release"), released);
}

} // namespace mainmodel_test
