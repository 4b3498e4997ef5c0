// The map expander of downloaded files: a client map is bloated on the game's event thread and the map module
// writes the result as the file's stream 1; the downloaded file itself is stored as received (stream 0).
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "net/filecli/fcbloat.h"

void MapBloatDownloaded(u32 fileId, u32 bytes, const void *data, bool, bool *, TArray<u8> *, void **) {
    // A map whose bloat fails (a file it names is not downloaded yet) is still stored: the map loader bloats
    // it again when it loads. The download's CRC has already vouched for the bytes.
    if (!MapBloatFile(fileId, bytes, data, nullptr, nullptr, nullptr))
        LogPrintfA(2, "File %#x: the map did not bloat; it bloats again when it is loaded", fileId);
}

void FcBloatRegisterMap() {
    // The terrain textures' conversion waits for the terrain (engine/map/terrain).
    static const FcBloatMapProcs s_procs = [] {
        FcBloatMapProcs procs = g_fcBloatMapSeam.Defaults();
        procs.map = MapBloatDownloaded;
        return procs;
    }();
    g_fcBloatMapSeam.Register(&s_procs);
}
