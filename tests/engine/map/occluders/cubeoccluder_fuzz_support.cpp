// What the CubeMap and Occluders fuzzer links beyond the two readers, the chunk records and the runtime
// library: a stand-in cube image decoder (an image of the bytes "CUBE4" decodes as a 4 x 4 cube, "CUBE3" as
// a 3 x 3 one the reader refuses, anything else fails) and textures that are plain handles.
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdlib>
#include <cstring>

namespace {

struct FakeTexture : CRefObject {};

HGrTextureCube MakeTexture() {
    return (HGrTextureCube)HandleCreate(new FakeTexture, "HGrTextureCube", 0, nullptr, nullptr);
}

} // namespace

bool GrImageDecodeCube(u32 bytes, const void *data, void ****faces, u32 *format, ImgDims *dims, u32 *levels) {
    if (bytes < 5 || memcmp(data, "CUBE", 4)) return false;
    const u32 side = ((const u8 *)data)[4] == '4' ? 4 : 3;
    *faces = (void ***)MemAlloc(16, 0, __FILE__, __LINE__);
    *format = GR_FORMAT_ARGB8888;
    *dims = {side, side};
    *levels = 1;
    return true;
}

HGrTextureCube GrTextureCubeCreate(const void *const *const *faces, u32, const ImgDims &, u32, u32) {
    MemFree((void *)faces);
    return MakeTexture();
}

HGrTextureCube GrTextureCubeCreateSolidColor(u32, u32) {
    return MakeTexture();
}

u32 ImgFmtClassify(u32) {
    return 0;
}
