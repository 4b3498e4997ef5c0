/*
 * Classifies a file by its content and defines the seams where expanders register, each null by
 * default.
 */
#include "net/filecli/fcbloat.h"

#include "base/rtl/riff.h"

#include <cstring>

// Constant initialization readies these before any dynamic initializer runs.
constinit TSeam<FcBloatAtexProcs> g_fcBloatAtexSeam{FcBloatAtexProcs{nullptr}};
constinit TSeam<FcBloatModelProcs> g_fcBloatModelSeam{FcBloatModelProcs{nullptr}};
constinit TSeam<FcBloatMapProcs> g_fcBloatMapSeam{FcBloatMapProcs{nullptr, nullptr}};

u32 FcBloatGetType(u32 bytes, const void *data) {
    if (bytes < 4) return FC_TYPE_NONE;
    u32 signature;
    // Copied, so data need not be aligned; bytes 41 54 45 58 load little-endian as 0x58455441.
    memcpy(&signature, data, 4);
    if (signature == FC_SIGNATURE_ATEX) return FC_TYPE_ATEX;
    if (signature == FC_SIGNATURE_ATTX) return FC_TYPE_ATTX;
    // Chunk types are renumbered: 2 becomes 4, while 3 stays 3.
    switch (RiffGetType(bytes, data)) {
    case RIFF_TYPE_INVALID: return FC_TYPE_NONE;
    case 1: return FC_TYPE_SERVER_MAP;
    case 2: return FC_TYPE_MODEL_2;
    case 3: return FC_TYPE_MAP;
    case 5: return FC_TYPE_MODEL_5;
    case 8: return FC_TYPE_RIFF_8;
    default: return FC_TYPE_RIFF_OTHER;
    }
}
