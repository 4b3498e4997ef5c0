// What the map file fuzzer needs beyond the map's core and the runtime library it links: the archive-path
// test of the file layer, the graphics core's lights and its device count (none: the visibility map masks no
// frustum) (the rest comes from tests/fuzz/fuzz_support.cpp).
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grcull.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"

#include <cstdlib>

namespace {

class FuzzLight : public CRefObject {};

} // namespace

// Archive paths as the file layer reads them: two units from 0x100 up, and an optional third for the stream.
u32 ExtractArchiveFileId(const wchar *path, u8 *stream) {
    if (stream) *stream = 0;
    if (!path || path[0] < ARCHIVE_PATH_UNIT_BASE || path[1] < ARCHIVE_PATH_UNIT_BASE) return 0;
    if (path[2] && (path[2] < ARCHIVE_PATH_UNIT_BASE || path[3])) return 0;
    return (path[0] - ARCHIVE_PATH_UNIT_BASE) + (path[1] - ARCHIVE_PATH_UNIT_BASE) * ARCHIVE_PATH_UNIT_RANGE +
           1;
}

HGrLight GrLightCreate(u32, const u32 &, f32) {
    return (HGrLight)HandleCreate(new FuzzLight, "HGrLight", GR_LIGHT_ACCESS_KEY, nullptr, nullptr);
}
void GrLightSetDiffuse(HGrLight, const u32 &, f32) {}
void GrLightSetPosition(HGrLight, const GrVec3 &, bool) {}
void GrLightSetRange(HGrLight, f32, f32) {}

u32 IGrDeviceGetCount() {
    return 0;
}
void GrCullGridRows(const GrVec2 &, const GrCullRowRange &, GrCullRowCells *, i32 *) {
    abort();
}
