// What the geoset fuzzer needs of the graphics core beyond the geometry modules: no device ever records an
// id (so no command is ever queued), the world transform is the identity, the calling thread renders and
// models answer no spheres.
#include "base/core/assert.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grtrans.h"

void *GrDdiCommandAlloc(u32, u32, u32) {
    FATAL("no device in the geoset fuzzer");
}

const GrMatrix *GrTransformGetCurrent(u32) {
    static const GrMatrix s_identity = GrMatrixIdentity();
    return &s_identity;
}

bool PropIsInteractive() {
    return true;
}

namespace {
void NoSpheres(CIGrIdObject *, u32 *count, const GrVec4 **spheres) {
    *count = 0;
    *spheres = nullptr;
}
} // namespace

TSeam<GrModelProcs> g_grModelSeam{{nullptr, nullptr, nullptr, nullptr, NoSpheres}};
