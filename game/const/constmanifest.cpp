/*
 * Maps a manifest number to its generated file id list and length, and gives the program's own
 * file id.
 */
#include "game/const/constmanifest.h"

#include "base/core/assert.h"

#include "game/const/constgen/constmanifest.inc"

const u32 *ConstManifestGetFileIds(u32 manifest, u32 *count) {
    ASSERT(count);
    switch (manifest) {
    // arrsize needs the array itself, so each case names its list.
    case 0: *count = arrsize(s_manifest0); return s_manifest0;
    case 1: *count = arrsize(s_manifest1); return s_manifest1;
    case 2: *count = arrsize(s_manifest2); return s_manifest2;
    default: FATAL("No valid case for switch variable 'manifest'");
    }
}

u32 ConstManifestGetExeFileId() {
    return s_exeFileId[0];
}
