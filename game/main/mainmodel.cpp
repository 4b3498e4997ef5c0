/*
 * Connects the model system to the game, the map and the sound system by filling procedure tables
 * and registering them with seams. The game's and the map's tables start as copies of their seam's
 * defaults and have chosen members overwritten, so a member not named here keeps its default.
 * Small adapters stand between where the two sides pass the same data in different shapes. The
 * tables are function-local statics because the seams are given their addresses, which must stay
 * valid after MainModelRegister returns.
 */
#include "game/main/mainmodel.h"

#include "engine/map/mapseam.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/model.h"
#include "engine/sound/sndmain.h"
#include "game/seam/mdlseam.h"

namespace {

void LoadEffects(u32 fileId) {
    ModelEffectsLoad(fileId, nullptr);
}

void SetWindFromMap(const MathVec3 &wind) {
    ModelSetWind({wind.x, wind.y, wind.z});
}

// The seams pass switches as u32; comparing with 0 makes any nonzero value count as on.
void DisableImpostors(u32 on) {
    ModelDisableImpostors(on != 0);
}
void ForceFullDetail(u32 on) {
    ModelForceFullDetail(on != 0);
}
void SetView(const float eye[3], const float direction[3]) {
    ModelSetView(eye[0], eye[1], eye[2], direction[0], direction[1], direction[2]);
}
// The map hands over vectors where the game hands over float arrays, so each seam has its own
// adapter to the same ModelSetView.
void SetMapView(const MathVec3 &eye, const MathVec3 &direction) {
    ModelSetView(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
}
// The result is the number of points this call appended, not the size of the array: with 2
// positions before and 5 after it is 3. The arrays are not cleared, and positions must not be null
// because its count is read here.
u32 GetActionPoint(HModel model, u32 id, TArray<GrVec3> *positions, TArray<GrVec3> *directions) {
    const u32 before = positions->Count();
    ModelGetActionPoint(model, id, positions, directions);
    return positions->Count() - before;
}

} // namespace

void MainModelRegister() {
    // The members of the model system that exist; the others keep their defaults until its instances do.
    static const GameModelProcs s_procs = [] {
        GameModelProcs procs = g_gameModelSeam.Defaults();
        procs.modelSetFileCaching = ModelSetFileCaching;
        procs.modelSystemFlush = ModelSystemFlush;
        procs.modelLoadEffects = LoadEffects;
        procs.modelImpostorInit = ModelImpostorsInit;
        procs.modelImpostorShutdown = ModelImpostorsRelease;
        // The same function also serves the map's modelForceMaterialsReady below, so both seams
        // steer one setting.
        procs.modelSetSyncLoad = ModelForceMaterialsReady;
        procs.modelSetMaterialMode = ModelSetMaterialMode;
        procs.modelGetMaterialMode = ModelGetMaterialMode;
        procs.modelDisableImpostors = DisableImpostors;
        procs.modelForceFullDetail = ForceFullDetail;
        procs.modelSetView = SetView;
        procs.modelSetPosition = ModelSetPosition;
        procs.modelSetScale = ModelSetScale;
        procs.modelGetActionPoint = GetActionPoint;
        procs.modelSetBlitTexture = ModelSetBlitTexture;
        procs.modelSystemUpdate = ModelSystemUpdate;
        procs.modelGetSequenceRange = ModelGetSequenceRange;
        procs.modelPlaySequenceIndex = ModelPlaySequenceIndex;
        procs.modelSetWind = ModelSetWind;
        return procs;
    }();
    g_gameModelSeam.Register(&s_procs);
    static const MapExternProcs s_mapProcs = [] {
        MapExternProcs procs = g_mapExternSeam.Defaults();
        procs.modelSetMaterialMode = ModelSetMaterialMode;
        procs.modelForceFullDetail = ForceFullDetail;
        procs.modelDisableImpostors = DisableImpostors;
        procs.modelSetWind = SetWindFromMap;
        procs.modelForceMaterialsReady = ModelForceMaterialsReady;
        procs.modelSetView = SetMapView;
        // The map may ask for a present while no device exists; the request then does nothing.
        procs.devicePresent = [] {
            if (GrDeviceExists()) GrDeviceEndFrame(nullptr);
        };
        return procs;
    }();
    g_mapExternSeam.Register(&s_mapProcs);
    // Instances start their ambient sounds, move them along and hand them their script variables.
    static const MdlSoundProcs s_soundProcs = {SndPlayAt, SndSetPosition, SndSetScriptVariable};
    g_mdlSoundSeam.Register(&s_soundProcs);
    ModelMtlsRegister();
    ModelSystemRegister();
}
