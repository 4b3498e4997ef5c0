// libFuzzer target of the vertex-shader generator over coordinate words, which come from material files:
// any words, with any key and one of the vertex formats the back end draws, give a complete program that
// the token decoder either takes or refuses only for the vs_1_1 limits the shader cache reduces keys for.
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxvsgen.h"
#include "platform/d3d9/pd3dtoken.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const u32 s_formats[] = {D3DFVF_XYZ,
                         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                         D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                         D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
                         D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | D3DFVF_TEX2,
                         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT | 0x800};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    u16 head;
    memcpy(&head, data, 2);
    // Key: bits 0-12, haze mode 3 (never made by the back end) folded onto 2.
    u32 key = head & 0x1FFF;
    if ((key & DX_VS_KEY_HAZE) == DX_VS_KEY_HAZE) key &= ~0x40u;
    const u32 fvf = s_formats[data[2] % (sizeof(s_formats) / sizeof(s_formats[0]))];
    const u32 groups = data[3] % 70;
    u32 texGen[DX_VS_MAX_TEXGEN];
    const u32 count = (u32)((size - 4) / 4 < DX_VS_MAX_TEXGEN ? (size - 4) / 4 : DX_VS_MAX_TEXGEN);
    memcpy(texGen, data + 4, 4 * (size_t)count);
    TArray<u32> tokens, constants;
    const bool fits = DxVsGenerate(&tokens, &constants, key, fvf, count, texGen, groups);
    if (!tokens.Count() || tokens[tokens.Count() - 1] != 0x0000FFFF) abort();
    Pd3dProgram program;
    std::string error;
    if (fits && !Pd3dDecodeProgram(tokens.Ptr(), tokens.Count(), &program, &error) &&
        error != "a temporary register out of range" && error != "more than 128 instruction slots")
        abort();
    return 0;
}
