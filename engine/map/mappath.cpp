/*
 * Converts between a packed payload, a signature and version header followed by zero-terminated
 * 16-bit names, and the same names laid end to end in memory. Reading and writing put each name
 * through one shared check. The reader answers bad content with a log line and false, while the
 * writer treats a bad name as the caller's error and asserts.
 */
#include "engine/map/mappath.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/msbytes.h"

bool MapPathCheckName(const wchar *name, u32 *length) {
    *length = StrLen(name);
    return *length >= 1 && *length <= MAP_PATH_MAX_CHARS && ExtractArchiveFileId(name, nullptr) != 0;
}

bool MapPathRead(u32 dataLength, const void *data, TArray<wchar> *names) {
    ASSERTMSG(dataLength, "dataLength");
    ASSERTMSG(data, "data");
    ASSERTMSG(names, "filenames");
    const u8 *p = (const u8 *)data;
    if (dataLength < MAP_PATH_HEADER_BYTES) {
        LogPrintfA(2, "MapPath: Invalid size");
        return false;
    }
    const u32 signature = MsReadU32(p);
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogPrintfA(2, "MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE, signature);
        return false;
    }
    if (p[4] != MAP_PATH_VERSION) {
        LogPrintfA(2, "MapPath: Invalid version (found %u, expected %u)", p[4], MAP_PATH_VERSION);
        return false;
    }
    const u32 before = names->Count();
    // Counts whole 16-bit units: a payload of 10 bytes has 5 after the header, which gives 2 units
    // and a last byte that is not read.
    const u32 units = (dataLength - MAP_PATH_HEADER_BYTES) / 2;
    const u8 *text = p + MAP_PATH_HEADER_BYTES;
    TArray<wchar> name(64);
    for (u32 i = 0; i < units; ++i) {
        const wchar unit = MsReadU16(text + 2 * i);
        name.Add(unit);
        if (unit) continue;
        // A zero unit with nothing before it makes an empty name, which fails the check and
        // rejects the whole payload.
        u32 length;
        if (!MapPathCheckName(name.Ptr(), &length)) {
            LogPrintf(2, u"MapPath: Invalid filename '%s'", name.Ptr());
            names->Truncate(before);
            return false;
        }
        names->AddCount(name.Ptr(), name.Count());
        name.Truncate(0);
    }
    return true;
}

void MapPathWrite(const wchar *names, TArray<u8> *buffer) {
    ASSERTMSG(names, "filenames");
    ASSERTMSG(buffer, "buffer");
    MsAppendU32(buffer, MAP_PATH_SIGNATURE);
    MsAppendU8(buffer, MAP_PATH_VERSION);
    // The loop ends at the empty name without writing it, since MapPathRead would refuse a payload
    // that held one.
    for (const wchar *name = names; *name;) {
        u32 length;
        const bool pathValid = MapPathCheckName(name, &length);
        ASSERT(pathValid);
        for (u32 i = 0; i <= length; ++i) MsAppendU16(buffer, name[i]);
        name += length + 1;
    }
}
