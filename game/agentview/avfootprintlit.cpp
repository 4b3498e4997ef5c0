// The lit footprint material: a vertex and pixel shader pair that lights the print's relief from the
// ground frame each vertex carries (normal, tangent and binormal scaled by the surface's strength).
#include "engine/gr/grdev.h"
#include "engine/gr/grmatfile.h"
#include "game/agentview/avfootprint.h"

namespace {

// ppgen::footprintLit, made at build time from avfootprint.txt.
#include "game/agentview/avfootprint.inc"

} // namespace

HGrMaterial AvFootprintCreateLitMaterial(HGrTexture texture) {
    HGrMaterial material = GrMaterialCreateFromData(sizeof(ppgen::footprintLit), ppgen::footprintLit, 1,
                                                    &texture, 0, nullptr, 0);
    // A device that cannot run the pair takes the plain path.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}
