// Combining a character's parts (one geometry file per part: body, head, hands, each worn item) into one
// geometry bound to the instance's own skeleton. Everything drawn with the same material and shown with the
// same visibility track, whichever file it comes from, becomes one combo set: one material and one geoset
// of the result. Vertex groups (up to four skeleton transforms each) are merged per combo set, the parts'
// seam vertices (the locked vertices of a submodel, carrying a seam key) are welded to one position, normal
// and group, and the skeleton keeps only the transforms the result uses.
//
// The files are only read. The result is written into a fresh geometry record: its material tables and
// path lists, one bloated submodel record per combo set with vertices (its value word the material index,
// its bone list the result's transforms) with its three geosets already made, and the visibility lists.
// Runs on the game-logic thread, one combination at a time (the record pools are process-wide).
//
// What this build does not combine yet: clouds and cloths. A file that has them is skipped like a file
// whose content is not supported (lights, lightnings, streaks, light visibility objects, vertex formats
// without position, group or normal or with diffuse colours, formats that differ within a combo set,
// indices past the file's tables, texture animations on layers without the transform flag): its class
// flags come out 0 and the reason is logged.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlrecord.h"

// Vertex groups of one combo set that one geoset can address (a group number is a byte).
constexpr u32 MDL_COMBINE_MAX_GROUPS = 256;
// Vertices of one combo set that 16-bit indices can address.
constexpr u32 MDL_COMBINE_MAX_VERTICES = 0x10000;
// Shaders (layers) of one combined material.
constexpr u32 MDL_COMBINE_MAX_SHADERS = 15;

// Combines files[0..fileCount) into dst (a fresh geometry record without contents) for skel, the instance's
// own skeleton (a child copy of its skeleton file; its geo-anims, action points, transform lists and texture
// animations are rewritten). blitPresent holds the instance's six blit textures; only whether each is set
// matters (with geometry flag 0x10, what needs an absent one is left out). outClassFlags[i] receives file
// i's class flags, 0 for a skipped file. False (logged) when the skeleton cannot take the result (see
// MdlCombineSkeleton): dst is then left without contents and the instance keeps its placeholder.
bool MdlCombineGeometry(CModelGeom *dst, u32 fileCount, const CModelGeom *const *files, CModelSkel *skel,
                        const HGrTexture blitPresent[MODEL_NUM_TEX_BLITIDS], u32 *outClassFlags);
