// What the composite module's files share: the caches, the player composite's geometry query and the
// controlled player, and the handle kinds.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grtex.h"

class CICompositePlayer;

constexpr u32 COMPOSITE_ACCESS_KEY = 0x636F6D70; // 'comp'

// Texture cache flags.
constexpr u32 COMPOSITE_CACHE_LOW_RES = 0x1;
constexpr u32 COMPOSITE_CACHE_PLACEHOLDER_OK = 0x2;

HGrTexture CompositeCacheGetTexture(u32 fileId, u32 flags, u32 *scaled);
void CompositeCacheClear();
// Entries held by both caches (tests).
u32 CompositeCacheCount();

// The geometry file of a composite item for a player composite (or none): slot 10, else the sex's slot.
u32 GetCompositeGeometry(u32 compositeId, const CICompositePlayer *composite);
// The controlled player's composite, or null.
CICompositePlayer *CompositeGetControlledPlayer();
