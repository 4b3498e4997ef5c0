// The agent view's calls into modules that are not built yet. Each member's default says what the agent
// view does without the module. Providers register from their own start-up call; tests register recording
// tables and return to the defaults with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlinstseam.h"

class AvAgent;

// ---- The map's overlays and water (engine/map) and the model system's emitters (engine/model). Rings under agents are overlays of one or two layers of
// the ring textures; without overlays no ring is drawn (null handles) while the marks themselves are kept.
struct AvMapProcs {
    // A ring of the art (0 dashed, 1 pulsing, 2 plain) and half-size. Default: none (null).
    void *(*overlayCreateRing)(u32 art, f32 halfSize);
    void (*overlaySetColor)(void *overlay, u32 color);                              // Default: nothing.
    void (*overlayUpdate)(void *overlay, const GrVec3 &position, u32 plane, const f32 facing[2]); // nothing
    void (*overlayClose)(void *overlay);                                            // Default: nothing.
    // The water surface's height at a point (smaller z is higher). Default: no water (+infinity).
    f32 (*mapGetWaterLevel)(f32 x, f32 y);
    // The model system's animated effects: stops a model's emitters and returns the longest remaining
    // particle life in seconds. Default: 0 (no particles linger).
    f32 (*modelStopEmitters)(HModel model, u32 mode);
    // The kind of the map's water (1 and 2 splash, 1 to 3 leave a wake). Default: 0 (none).
    u32 (*mapGetWaterKind)();
};
extern TSeam<AvMapProcs> g_avMapSeam;

// ---- The records of characters, gadgets and items (their own modules). Each factory returns a new record
// of its kind (the agent view adds it to its table) or null when it cannot make one. Defaults: none is made,
// so the agent keeps no view (character calls then take the pending-data road).
struct AvRecordProcs {
    AvAgent *(*createChar)(u32 agentId, u32 classWord, u32 allegiance, u32 player);
    AvAgent *(*createGadget)(u32 agentId, u32 gadgetId);
    AvAgent *(*createItem)(u32 agentId, u32 itemId);
    // An item record's removal (it may linger to play its pick-up). Default: removed at once.
    void (*itemRemove)(AvAgent *item);
    u32 (*itemGetId)(AvAgent *item); // Default: 0.
    // A character record's queued action (code and its words), its effect (code and words) and the
    // pending flag consumed by the next attack or skill activation. Defaults: nothing.
    void (*charQueueAction)(AvAgent *record, u32 code, const u32 words[6]);
    void (*charQueueEffect)(AvAgent *record, u32 code, const u32 words[6]);
    void (*charArmPending)(AvAgent *record);
    // Runs the procedure after every queued action has played. Default: at once.
    void (*charRunAfterActions)(void (*proc)());
    // A gadget record's operation (code in avapi.h order: open, close, colour, team, unselectable, launch).
    // Default: nothing.
    void (*gadgetOp)(AvAgent *record, u32 op, u32 value);
};
extern TSeam<AvRecordProcs> g_avRecordSeam;

// ---- The agent view's own modules that later work adds (characters' data and ghosts, combat music, shadows,
// footprints, projectiles, streaks, mannequins, composites). Defaults: nothing to do, nothing drawn.
struct AvModuleProcs {
    void (*charAdvanceAllData)(f32 elapsedSeconds);
    // Whether the head of the global action sequence waits more than 5 s (the view's clock past 30 s).
    bool (*charSequenceStalled)();
    void (*charFlushWorld)(); // FlushPending of the world record (agent 0)
    void (*charRetryPendingGhosts)();
    void (*charAdvanceBob)(f32 elapsedSeconds);
    // A character record leaving its cinematic state (equipment of the display items back on).
    void (*charEndCinematic)(AvAgent *record);
    void (*musicUpdate)(f32 elapsedSeconds);
    void (*shadowFinishTransition)();
    void (*compositeUpdatePending)();
    void (*shadowStep)(f32 elapsedSeconds);
    // Footprints, projectiles, streaks and mannequins append their models.
    void (*collectExtra)(u32 stage, f32 elapsedSeconds, TArray<HGrModel> *models);
    // The footprint grid (width x height cells). Default: none.
    void (*getVisitedGrid)(u32 *width, u32 *height, const u16 **cells);
    // A projectile of the effect model flying from start to target over the seconds (gadgets' launches).
    // Default: none flies (the landing still completes its impact on time).
    void (*projCreate)(const wchar *modelFile, const GrVec3 &start, const GrVec3 &target, f32 flightTime,
                       u32 flags);
};
extern TSeam<AvModuleProcs> g_avModuleSeam;
// The agent view's own module steps: the character view's with the shadows, footprints and the other
// models of the view (what AvRegister registers).
const AvModuleProcs &AvViewModuleProcs();
// The records of every kind: characters, gadgets and items.
const AvRecordProcs &AvViewRecordProcs();
