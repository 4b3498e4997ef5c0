// The image module's part in the graphics core: the conversion of captured frames.
#include "engine/gr/grhooks.h"
#include "engine/gr/img/imgblt.h"

namespace {

// The graphics core's conversion of captured frames: one level between any two formats the registry
// reaches without palettes.
bool ImgCaptureBlt(void *dest, u32 destFormat, u32 destPitch, const void *source, u32 sourceFormat,
                   u32 sourcePitch, u32 cx, u32 cy) {
    if (destFormat >= GR_FORMATS || sourceFormat >= GR_FORMATS) return false;
    if ((ImgFmtClassify(destFormat) | ImgFmtClassify(sourceFormat)) & IMG_FMT_PALETTED) return false;
    if (!ImgBltCountPasses(destFormat, sourceFormat, 0, true)) return false;
    ImgBlt(&dest, nullptr, destFormat, &destPitch, &source, nullptr, sourceFormat, &sourcePitch, {cx, cy}, 1,
           0, nullptr);
    return true;
}

const ImgBltProcs s_imgBltProcs = {ImgCaptureBlt};

} // namespace

void ImgRegister() {
    g_imgBltSeam.Register(&s_imgBltProcs);
}
