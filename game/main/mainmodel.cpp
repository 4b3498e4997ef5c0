#include "game/main/mainmodel.h"

#include "engine/map/mapseam.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "game/seam/mdlseam.h"

namespace {

void LoadEffects(u32 fileId) {
    ModelEffectsLoad(fileId, nullptr);
}

} // namespace

void MainModelRegister() {
    // The members of the model system that exist; the others keep their defaults until its instances do.
    static const GameModelProcs s_procs = [] {
        GameModelProcs procs = g_gameModelSeam.Defaults();
        procs.modelSetFileCaching = ModelSetFileCaching;
        procs.modelSystemFlush = ModelSystemFlush;
        procs.modelLoadEffects = LoadEffects;
        procs.modelSetSyncLoad = ModelForceMaterialsReady;
        procs.modelSetMaterialMode = ModelSetMaterialMode;
        procs.modelGetMaterialMode = ModelGetMaterialMode;
        return procs;
    }();
    g_gameModelSeam.Register(&s_procs);
    static const MapExternProcs s_mapProcs = [] {
        MapExternProcs procs = g_mapExternSeam.Defaults();
        procs.modelSetMaterialMode = ModelSetMaterialMode;
        return procs;
    }();
    g_mapExternSeam.Register(&s_mapProcs);
    ModelMtlsRegister();
}
