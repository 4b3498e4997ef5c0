// The game's calls into the model system (engine/model), whose model instances are not built yet: the game
// start's caching and detail switches, the interface's impostors, effects, synchronous loads and view, the
// pregame stage's model instances, and the character previews' material mode and sequences. Each member
// says what its default does while there is no model system. The model system sits below the game: once
// its instances exist its callers call it directly and this seam goes (the model view control keeps its own
// seam, g_ctlModelSystemSeam, engine/controls/ctlmodel.h). Tests register recording tables and put the
// defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatrix.h"

// A model instance of the model system (the model view control, engine/controls/ctlmodel.h, names the same
// handle; the game may not include the controls).
HANDLE_DECLARE(HModel);

struct GameModelProcs {
    // The game start.
    void (*modelSetFileCaching)(u32 on); // ModelSetFileCaching. Default: nothing.
    void (*modelDisableImpostors)(
        u32 on); // ModelDisableImpostors (also around a screenshot). Default: nothing.
    void (*modelForceFullDetail)(u32 on); // ModelForceFullDetail. Default: nothing.
    void (*modelSystemFlush)();           // ModelSystemFlush. Default: nothing.
    // The interface's start and stop, and the Game frame.
    void (*modelImpostorInit)();                                        // Default: nothing.
    void (*modelImpostorShutdown)();                                    // Default: nothing.
    void (*modelLoadEffects)(u32 fileId);                               // Default: nothing.
    void (*modelSetSyncLoad)(u32 on);                                   // Default: nothing.
    void (*modelSetView)(const float eye[3], const float direction[3]); // Default: nothing.
    // Model instances of the pregame stage.
    void (*modelSetPosition)(HModel model, const GrVec3 &position,
                             const GrVec3 &forward);  // Default: nothing.
    void (*modelSetScale)(HModel model, float scale); // Default: nothing.
    // The action points of an id. Default: none (0).
    u32 (*modelGetActionPoint)(HModel model, u32 id, TArray<GrVec3> *positions, TArray<GrVec3> *directions);
    void (*modelSetBlitTexture)(HModel model, u32 blit, HGrTexture texture); // Default: nothing.
    void (*modelSystemUpdate)(float elapsed);                                // Default: nothing.
    void (*modelSetMaterialMode)(u32 on);                                    // Default: nothing.
    void (*modelSetWind)(const GrVec3 &wind);                                // Default: nothing.
    // The character previews: the alternative-material mode flag (default 0); the sequences of a model that
    // carry an id (default: count 0, first index 0); starting a sequence by index (default: nothing).
    u32 (*modelGetMaterialMode)();
    void (*modelGetSequenceRange)(HModel model, u32 sequenceId, u32 *count, u32 *firstIndex);
    void (*modelPlaySequenceIndex)(HModel model, u32 index, u32 playFlags);
};
extern TSeam<GameModelProcs> g_gameModelSeam;
