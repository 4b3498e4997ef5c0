#include "platform/d3d9/pd3draster.h"

// Programs run through the interpreters of the token decoder; until they exist, a draw with a bound
// program writes nothing rather than something made up.
bool Pd3dRunVertexShader(CPd3dDevice *, const Pd3dVertexSource &, const u32 *, u32, Pd3dVertexOut *, bool *) {
    return false;
}

bool Pd3dRunPixelShader(const CPd3dDevice *, const Pd3dPixelIn &, f32[4]) {
    return false;
}
