// What the sight's files share: the layouts of the stored nodes, models and solids.
#pragma once

#include "base/core/types.h"

// A node: child A and child B offsets (0: none), the split value, the placement count, then the placement
// indexes.
constexpr u32 SIGHT_NODE_HEAD_BYTES = 16;
// A model: the solid count, then the solids' offsets. A solid: flags, plane count, then the planes
// {nx, ny, nz, d}; inside a plane when n . P + d <= 0.
constexpr u32 SIGHT_SOLID_HEAD_BYTES = 8;
constexpr u32 SIGHT_PLANE_BYTES = 16;
