// Map files in the archive: stream 0 of a map's file id holds the downloaded Stripped file, stream 1 the
// Bloated file the client made of it.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

namespace {

constexpr u8 STREAM_STRIPPED = 0;
constexpr u8 STREAM_BLOATED = 1;

// One attempt: the file's bytes (stream 1 of an archive file id, else the disk file) through the loader.
MapData *LoadOnce(const wchar *fileName, u32 fileId, u32 type, void *loadParam, TArray<u8> *cacheBuffer,
                  MsProgress *progress) {
    // A nonzero file id alone decides where the bytes come from: the name is then passed to the
    // loader but never used to open anything.
    HFile file = fileId ? FileOpenInArchive(nullptr, fileId, STREAM_BLOATED, FILE_OPEN_READ, nullptr)
                        : FileOpen(fileName, FILE_OPEN_READ, nullptr);
    if (!file) return nullptr;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    MapData *map = nullptr;
    if (data && bytes) {
        // The copy is taken before parsing, while the lock is still held, so the caller's buffer
        // is filled even when MapDataLoad then fails.
        if (cacheBuffer) cacheBuffer->Copy((const u8 *)data, bytes);
        map = MapDataLoad(type, fileName, loadParam, bytes, data, progress);
    }
    // The loader reads straight from the locked bytes, so the unlock has to follow MapDataLoad and
    // precede the close of the file. An empty file skips the load and ends here with a null map.
    if (data) FileUnlockData(file, data);
    HandleClose(file);
    return map;
}

// Bloats stream 0 of the file id into stream 1; false when there is nothing to bloat or it fails.
bool RebloatFromStripped(u32 fileId, u32 type) {
    HFile file = FileOpenInArchive(nullptr, fileId, STREAM_STRIPPED, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    bool rebloated = false;
    if (data && bytes) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        TArray<u8> buffer(0x20000);
        rebloated = MapFileRebloat(fileId, type, bytes, data, &buffer, &progress);
    }
    if (data) FileUnlockData(file, data);
    HandleClose(file);
    return rebloated;
}

} // namespace

// Picks one of three sources: a cache buffer that already has bytes, the literal name "(null)" for
// a fresh default map, or the file itself. The branches exclude each other, so a filled cache that
// does not parse goes straight to the failure message and the file is not tried. An empty cache
// buffer is passed on to be filled from the file.
MapData *MapFileLoad(const wchar *fileName, u32 type, void *loadParam, TArray<u8> *cacheBuffer,
                     MsProgress *progress) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    wchar name[260];
    MapDataFormatName(fileName, name, arrsize(name));
    if (cacheBuffer && cacheBuffer->Count()) {
        if (MapData *map =
                MapDataLoad(type, fileName, loadParam, cacheBuffer->Count(), cacheBuffer->Ptr(), progress))
            return map;
    } else if (!StrCmp(fileName, u"(null)")) {
        // 6144 world units are two terrain chunks of 3072 on a side, so the default map is 2 by 2
        // chunks.
        const f32 dims[2] = {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
        MapData *map = MapDataCreate(type, dims, progress);
        ASSERTMSG(map, "map");
        return map;
    } else {
        const u32 fileId = ExtractArchiveFileId(fileName, nullptr);
        // At most two loads. When attempt 0 fails on an archive id, stream 1 is made anew from
        // stream 0 and attempt 1 reads it; a second failure ends the loop because attempt is then
        // nonzero. A disk file has id 0 and gets a single try.
        for (u32 attempt = 0;; ++attempt) {
            if (MapData *map = LoadOnce(fileName, fileId, type, loadParam, cacheBuffer, progress)) return map;
            if (!fileId || attempt) break;
            LogPrintf(1, u"Map file '%s' failed to load.  Attempting to re-bloat.", name);
            if (!RebloatFromStripped(fileId, type)) break;
        }
    }
    if (!MapIsPlayback()) LogPrintf(2, u"Map '%s' failed to load", name);
    return nullptr;
}

// The whole Bloated file is built in memory before stream 1 is opened for writing, so a failed
// bloat leaves the stored stream as it was. If only the open fails, the result is false although
// outBuffer already holds the bloated bytes.
bool MapFileRebloat(u32 fileId, u32 type, u32 dataBytes, const void *data, TArray<u8> *outBuffer,
                    MsProgress *progress) {
    ASSERT(fileId);
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    outBuffer->Truncate(0);
    if (!MapDataBloat(path, dataBytes, data, type, MAP_STAGE_BLOAT, progress, outBuffer)) return false;
    HFile file = FileOpenInArchive(nullptr, fileId, STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        wchar name[260];
        MapDataFormatName(path, name, arrsize(name));
        if (!MapIsPlayback()) LogPrintf(2, u"Map '%s' could not be opened for writing", name);
        return false;
    }
    FileWrite(file, outBuffer->Ptr(), outBuffer->Count());
    HandleClose(file);
    return true;
}

bool MapBloatFile(u32 fileId, u32 dataBytes, const void *data, TArray<u8> *outBuffer,
                  MsProgressCallback progressCallback, void *userData) {
    MsProgress progress;
    MsProgressInit(&progress, progressCallback, userData);
    // Stands in when the caller wants no copy of the result, since MapFileRebloat needs a buffer
    // to build in.
    TArray<u8> scratch(256);
    return MapFileRebloat(fileId, MAP_TYPE_CLIENT, dataBytes, data, outBuffer ? outBuffer : &scratch,
                          &progress);
}
