// The lit footprint material: a vertex and pixel shader pair that lights the print's relief from the
// ground frame carried by each vertex (normal, tangent and binormal scaled by the surface's strength).
#include "game/agentview/avfootprint.h"

HGrMaterial AvFootprintCreateLitMaterial(HGrTexture) {
    return nullptr;
}
