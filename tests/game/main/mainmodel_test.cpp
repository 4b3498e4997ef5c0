// The model system's registration with the game's and the map's seams.
#include "engine/map/mapseam.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlmtlseam.h"
#include "engine/model/model.h"
#include "game/main/mainmodel.h"
#include "game/seam/mdlseam.h"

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
    EXPECT_TRUE(g_mdlInstanceSeam.IsRegistered());
    g_mdlInstanceSeam.Register(nullptr);
    g_gameModelSeam.Register(nullptr);
    g_mapExternSeam.Register(nullptr);
    g_mdlMaterialSetSeam.Register(nullptr);
}

} // namespace mainmodel_test
