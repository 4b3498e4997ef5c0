// What the font fuzzer needs beyond the graphics core's font, texture, material, geoset and model modules:
// every file opens as the fuzz input's range file (read at once), no device records an id (so no command
// is ever queued), the clock stands still, and the calling thread renders.
#include "tests/engine/gr/grfont_fuzz_support.h"
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/gr/grdev.h"

#include <vector>

namespace {

std::vector<u8> s_range;

class FuzzFile : public CRefObject {};

} // namespace

void GrFontFuzzSetRange(const u8 *bytes, size_t size) {
    s_range.assign(bytes, bytes + size);
}

void *GrDdiCommandAlloc(u32, u32, u32) {
    FATAL("no device in the font fuzzer");
}

bool PropIsInteractive() {
    return true;
}

u32 TimeGetMs() {
    return 0;
}

u32 IGrDeviceGetShaderQuality(u32) {
    return 0;
}
u32 IGrDeviceGetCount() {
    return 0;
}
u32 GrDeviceGetMetric(HGrDevice, u32) {
    return 0;
}

HFile FileOpen(const wchar *, u32, u32 *) {
    return (HFile)HandleCreate(NEW(FuzzFile)(), "HFile", 0, nullptr, nullptr);
}
bool FileIsReady(HFile) {
    return true;
}
u32 ExtractArchiveFileId(const wchar *, u8 *) {
    return 0;
}
const void *FileLockData(HFile, u32 *bytes) {
    *bytes = (u32)s_range.size();
    // A block of the input's size alone, so that reading past its end is seen.
    return s_range.data();
}
void FileUnlockData(HFile, const void *) {}
void FileWrite(HFile, const void *, u32) {
    FATAL("the font fuzzer writes no file");
}
