// The skeleton step of combining character parts into one geometry: which transforms (geo-anims, the
// skeleton's nodes) the combined geometry uses, the survivors numbered as geo-anims and as the geometry's
// transforms, the bone hierarchy of a composited skeleton (1-based parent index in each node's low flags
// byte, depth-first order) turned into matrix-stack pop counts, the parts' emitters merged into the
// skeleton's action points, the transform-id lists renumbered and the texture animations the result uses
// kept. Every table of the instance skeleton and of its lineage is replaced by a new allocation; the file
// records they were copied from are not touched. Runs on the game-logic thread.
#pragma once

#include "base/core/types.h"
#include "engine/model/mdlrecord.h"

constexpr u32 MDLEXP_GEOANIMFLAG_POPCOUNTMASK = 0xFF;
constexpr u32 MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK = 0xFF;
// Action points one transform may carry: fewer than this.
constexpr u32 MDLEXP_MAX_ANIM_ACTIONPOINTS = 31;

// State of a geo-anim in the combination.
enum : u32 {
    MDL_REMAP_UNUSED = 0,
    MDL_REMAP_USED = 1, // a vertex group, cloth or cloud of the geometry needs its transform
    MDL_REMAP_KEPT = 2, // kept without a transform: an ancestor of a kept one, or an action point's carrier
};

// One entry per geo-anim of the skeleton, zero at the start.
struct TransformRemap {
    f32 pivot[3];
    u32 flags; // the new flags word
    u32 state;
    i32 geoAnim;   // new geo-anim index, -1 when dropped
    i32 transform; // transform of the result geometry, -1 unless the state is MDL_REMAP_USED
    u32 actionPtCount;
};

// An emitter of a part: its position and the geo-anim of its transform.
struct MdlCombineEmitter {
    f32 position[3];
    u32 transform;
};

// The skeleton's action points (unless skipSkeletonPoints, geometry flag 0x10) and one per emitter, sorted by
// transform, replace the skeleton's list; their carriers are kept. emitterActPtMap[e] receives emitter e's
// position in the new list. False (logged) when an action point names no geo-anim.
bool MdlCombineActionPoints(CModelSkel *skel, bool skipSkeletonPoints, const MdlCombineEmitter *emitters,
                            u32 emitterCount, TransformRemap *remap, u32 *emitterActPtMap);
// Numbers the kept geo-anims and their transforms and sets their flags. False (logged) when the hierarchy
// cannot be encoded: a parent that is neither root nor an ancestor on the stack, a pop count or final
// depth above 255, or 31 action points on one transform.
bool MdlCombineBoneTable(u32 count, const MdlNodeRecord *geoAnims, TransformRemap *remap, u32 *keptCount,
                         u32 *chunkFlagsByte, u32 *transformCount);
// The kept geo-anims of a skeleton's table (its own key pointers) in a new allocation.
MdlNodeRecord *MdlCombineGeoAnims(const TransformRemap *remap, u32 count, const MdlNodeRecord *geoAnims,
                                  u32 keptCount);
// The lists {three words, n, n 1-based geo-anim ids} with each id renumbered (0 for a dropped geo-anim), in
// one new allocation that replaces the list's records (the old ones are freed unless they are the parent's).
void MdlCombineTransformLists(const TransformRemap *remap, u32 count, MdlRecordList *lists,
                              const MdlRecordList *parentLists);
// Keeps, in order, the texture animations whose first word is one of the used ids.
void MdlCombineTexAnims(const u32 *usedIds, u32 usedCount, u32 *texAnimCount,
                        MdlTextureAnimRecord **texAnims);

// The whole step for an instance skeleton (a child copy of its file) and its lineage, after the states of
// MDL_REMAP_USED are marked: action points, bone table, geo-anim tables, transform lists and texture
// animations. Lineage entries that are file records are first replaced by child copies. False (logged) when
// the combination must fail: the limits above, or a lineage skeleton with another geo-anim count.
bool MdlCombineSkeleton(CModelSkel *skel, bool skipSkeletonPoints, const MdlCombineEmitter *emitters,
                        u32 emitterCount, const u32 *usedTexAnimIds, u32 usedTexAnimCount,
                        TransformRemap *remap, u32 *emitterActPtMap, u32 *transformCount);
