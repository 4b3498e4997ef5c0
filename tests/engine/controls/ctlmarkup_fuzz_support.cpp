// What the markup fuzzer needs of the frame system and the archive (the rest comes from
// tests/fuzz/fuzz_support.cpp): one pixel of one unit, two named text styles, an archive that holds the
// even file ids, and images whose files never load.
#include "base/rtl/file.h"
#include "engine/controls/ctltextml.h"

#include <cmath>

float FrameSnapToPixel(float x) {
    return std::ceil(x - 0.01f);
}

i32 FrameTextStyleFind(const wchar *markupTag) {
    if (markupTag[0] == 'a' && !markupTag[1]) return 1;
    if (markupTag[0] == 'b' && !markupTag[1]) return 2;
    return -1;
}

float FrameTextStyleGetHeight(i32 style) {
    return style == 1 ? 10.0f : style == 2 ? 30.0f : 0.0f;
}

bool ArchiveHasStream(HArchive, u32 fileId, u8) {
    return !(fileId & 1);
}

void MakeArchiveFilePath(u32 fileId, wchar path[3]) {
    path[0] = (wchar)((fileId - 1) % 0xFF00 + 0x100);
    path[1] = (wchar)((fileId - 1) / 0xFF00 + 0x100);
    path[2] = 0;
}

HGrMaterial CtlTextMlLoadImage(const wchar *) {
    return nullptr;
}
