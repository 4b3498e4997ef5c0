// The map expander of downloaded files: a client map is bloated on the game's event thread and the map module
// writes the result as the file's stream 1; the downloaded file itself is stored as received (stream 0).
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trnmapapi.h"
#include "net/filecli/fcbloat.h"

void MapBloatDownloaded(u32 fileId, u32 bytes, const void *data, bool, bool *, TArray<u8> *, void **) {
    // A map whose bloat fails (a file it names is not downloaded yet) is still stored: the map loader bloats
    // it again when it loads. The download's CRC has already vouched for the bytes.
    if (!MapBloatFile(fileId, bytes, data, nullptr, nullptr, nullptr))
        LogPrintfA(2, "File %#x: the map did not bloat; it bloats again when it is loaded", fileId);
}

void TerrainTextureConvertDownloaded(u32, u32 bytes, const void *data, bool, bool *, TArray<u8> *newData,
                                     void **) {
    MapConvertTerrainTexture(bytes, data, newData);
}

void FcBloatRegisterMap() {
    static const FcBloatMapProcs s_procs = [] {
        FcBloatMapProcs procs = g_fcBloatMapSeam.Defaults();
        procs.map = MapBloatDownloaded;
        procs.attx = TerrainTextureConvertDownloaded;
        return procs;
    }();
    g_fcBloatMapSeam.Register(&s_procs);
}
