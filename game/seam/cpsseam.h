// The game's calls into the composite models (game/composite: the characters' models assembled from item
// parts), which are not built yet: their start and stop, the controlled player's summary, the pregame's
// updates, kinds and manifests, and the icons, slot items and tabard textures of the interface. Each member
// says what its default does while there are no composites. The composites sit above the game start and
// below the interface: the composite module registers this one table from its own registration call.
// Tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"

HANDLE_DECLARE(HComposite); // a character's composite model

// A player composite's summary: its appearance word and the composite items of its head and body slots
// (68 bytes).
struct CompositeSummary {
    u32 appearance;
    u32 count;      // entries, at most 5
    u32 ids[5];     // composite ids
    u32 colours[5]; // packed colours
    u32 dyes[5];    // in dye mode the dye (43 for none given), else 0
};
static_assert(sizeof(CompositeSummary) == 68, "the composites' summary is 68 bytes");

struct GameCompositeProcs {
    // The game start and stop.
    void (*compositeInitialize)(); // CompositeInitialize. Default: nothing.
    void (*compositeShutdown)();   // CompositeShutdown. Default: nothing.
    // The controlled player's summary for the Game frame. Default: no summary (0).
    u32 (*compositeGetSummary)(const void *composite, CompositeSummary *summary);
    void (*compositeSetControlledPlayer)(const void *composite); // Default: nothing.
    u32 (*compositeIsItem)(u32 composite);                       // Default: not an item (0).
    // The pregame: pending updates, a composite's kind, profession items and the manifests' files.
    void (*compositeUpdatePending)(float elapsed);                                 // Default: nothing.
    u32 (*compositeGetKind)(u32 composite);                                        // Default: kind 0.
    u32 (*compositeIsProfessionItem)(u32 composite, u32 profession, u32 slotKind); // Default: no (0).
    void (*compositeGetManifestFiles)(u32 count, const u32 *composites, TArray<u32> *files); // Default: none.
    // CompositeAddMissingBaseFiles: appends the base-model files the archive lacks (the mission client's map
    // manifests). Default: none.
    void (*compositeAddMissingBaseFiles)(TArray<u32> *files);
    // Icons, each a new texture the caller closes. Defaults: a texture that shows the graphics core's
    // placeholder block (transparent black), CompositePlaceholderIcon().
    HGrTexture (*compositeGetItemIcon)(u32 itemId);
    HGrTexture (*compositeGetIcon)(u32 fileId, u32 itemFlags);
    HGrTexture (*compositeGetIconDyed)(u32 fileId, u32 itemFlags, u32 dye0, u32 dye1);
    // The composite geometry file of a composite item's file. Default: 0 (none).
    u32 (*compositeGetGeometry)(u32 fileId);
    // Shows an item (0 = none) in a slot of a composite. Default: nothing.
    void (*compositeSetSlotItem)(HComposite composite, u32 slot, u32 itemId, u32 dye);
    // The tabard texture of a resolution index (0 full, 1 half size). Default: an empty texture of the
    // composite's tabard size that stays cleared.
    HGrTexture (*compositeTabardTextureCreate)(u32 resolution);
    // Draws a guild's 28-byte tabard description into it. Default: nothing.
    void (*compositeTabardTextureRender)(HGrTexture texture, u32 resolution, u32 teamColorId,
                                         const u8 *tabard);
    // An item's data changed: the slots that show it take the new data. Default: nothing.
    void (*compositeItemChanged)(u32 itemId);
};
extern TSeam<GameCompositeProcs> g_gameCompositeSeam;

// The placeholder icon the icon defaults answer: a new texture.
HGrTexture CompositePlaceholderIcon();
