// The occluders of a map (component 21): flat quadrilaterals stored with the map. Each frame the map render
// gathers the planes near the eye and hands their corners to the graphics core's occluder input, which culls
// what they hide. The planes are never drawn. The set keeps a two-centre ball tree over the planes' centres,
// rebuilt lazily after planes are added.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"

// The payload's header: the bytes "BCUF", version 1.
constexpr u32 OCCLUDERS_MAGIC = 0x46554342;
constexpr u32 OCCLUDERS_VERSION = 1;
// Planes whose centre lies within this many world units of the point are gathered.
constexpr f32 OCCLUDERS_RANGE = 20000.0f;
// The graphics core's occluder input reads this many corners per plane.
constexpr u32 OCCLUDER_PLANE_VERTICES = 4;

struct OccluderPlane {
    u32 value; // copied from the chunk, not interpreted
    TArray<GrVec3> vertices{21};
    GrVec3 centre; // the mean of the vertices
};

struct OccluderTreeNode {
    OccluderPlane *m_planes[2];    // the second is set only when the first is
    f32 radius[2];                 // bounds the distance from m_planes[k]'s centre to every centre below k
    OccluderTreeNode *children[2]; // subtree k hangs below m_planes[k]
};

struct OccluderSet {
    TArray<OccluderPlane *> planes{64};
    OccluderTreeNode root{};
    u32 dirty = 1;
};

// The component's create-default, load and destroy slots. Load: null for a malformed payload (short header,
// wrong magic or version, missing tag, truncated entry, missing end tag). A plane whose vertex count is not 4
// is dropped (the graphics core reads four corners per plane).
OccluderSet *OccludersCreateDefault();
OccluderSet *OccludersLoad(u32 dataBytes, const void *data, const wchar *dependencyNames);
void OccludersDestroy(OccluderSet *set);
// Adds a plane of the given corners (the set owns the copy) and marks the tree for rebuilding.
void OccludersAddPlane(OccluderSet *set, u32 value, u32 vertexCount, const GrVec3 *vertices);
// Appends the corners of every plane whose centre lies within OCCLUDERS_RANGE of the point, in tree order;
// returns the number of such planes.
u32 OccludersGatherVertices(OccluderSet *set, const MathVec3 &point, TArray<GrVec3> *vertices);
// The planes carry no debug models: nothing is appended.
void OccludersAddDebugModels(OccluderSet *set, TArray<HGrModel> *models);
// Displaying the planes is a development build's feature: this logs that and draws nothing.
void OccludersShowPlanes(OccluderSet *set);

// Installs the Occluders row of the map's component table and the map's occluder calls.
void OccludersRegister();
