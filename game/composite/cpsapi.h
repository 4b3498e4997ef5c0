// The composite models: characters' models assembled from parts, reached through handles. Composites of
// both kinds (HComposite: monsters; HCompositePlayer: player bodies) carry the access key 'comp', so every
// function taking a composite accepts either; those marked "player" need a player composite. Functions
// that accept a null composite use the controlled player's.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtex.h"
#include "engine/model/model.h"
#include "game/composite/cpstex.h"
#include "game/seam/cpsseam.h"

HANDLE_DECLARE(HCompositePlayer);

constexpr u32 COMPOSITE_SUMMARY_ENTRIES = 5;
constexpr u32 COMPOSITE_SUMMARY_DEFAULT_DYE = 43;

// Start and stop; the pending pass once a frame.
void CompositeInitialize();
void CompositeShutdown();
void CompositeUpdatePending();
// Fills g_gameCompositeSeam.
void CompositeRegister();

// Creation: a new handle; the out model (a new handle on the body) and scale are optional.
HCompositePlayer CompositePlayerCreate(u32 createFlags, u32 resolution, u32 appearance, const GrVec3 &position,
                                       HModel *model, f32 *scale);
HComposite CompositeMonsterCreate(u32 modelFileId, u32 geometryFileId, const GrVec3 &position, HModel *model,
                                  f32 *scale);
HComposite CompositeMonsterCreateForAgent(u32 agentId, u32 classWord, const GrVec3 &position, HModel *model,
                                          f32 *scale);

void CompositeSetControlledPlayer(const void *composite);

HModel CompositeGetModel(const void *composite);
void CompositeSetSlotItem(const void *composite, u32 slot, u32 itemId, u32 colour);
u32 CompositeGetSlotItem(const void *composite, u32 slot);
HModel CompositeGetSlotModel(const void *composite, u32 equipSlot);
u32 CompositeGetSlotClassFlags(const void *composite, u32 equipSlot);
// Player composites.
void CompositeSetItem(const void *composite, u32 compositeId, u32 colour, u32 dye);
void CompositeClearItems(const void *composite);
bool CompositeSetAppearance(const void *composite, u32 appearance, f32 *scale);
void CompositeSetComponentMasks(const void *composite, u32 showBase, u32 hideBase, u32 showItem, u32 hideItem);
void CompositeSetTabard(const void *composite, const CompositeTabard *tabard, u32 teamColorId);
void CompositeSetTeamColor(const void *composite, u32 teamColorId);
void CompositeClearEmblem(const void *composite);
bool CompositeGetSummary(const void *composite, CompositeSummary *summary);
void CompositeRefreshMonsterParts(const void *composite, u32 agentId);

// Module-wide.
void CompositeRefreshItem(u32 itemId);
HModel CompositeCreateItemModel(u32 itemId, const GrVec3 &position);
u32 CompositeGetGeometry(u32 compositeId);
const u16 *CompositeGetIds(u32 type, u32 race, u32 profession, u32 *count);
u32 CompositeGetType(u32 id);
bool CompositeIsItem(u32 id);
bool CompositeMatches(u32 id, u32 profession, u32 type);
void CompositeGetManifestFiles(u32 idCount, const u32 *ids, TArray<u32> *files);
void CompositeGetAllManifestFiles(TArray<u32> *files);
HGrTexture CompositeLoadItemUiTexture(u32 itemId);
HGrTexture CompositeLoadUiTextureForFlags(u32 fileId, u32 itemFlags);
HGrTexture CompositeLoadUiTextureDyed(u32 fileId, u32 itemFlags, u32 colour, u32 dye);
HGrTexture CompositeLoadUiTextureById(u32 fileId);
// Composites alive (tests).
u32 CompositeCount();
