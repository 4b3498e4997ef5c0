// Tile textures from files: the read of a tile file, the bloat of a plain texture in its archive file, and
// the solid fallback with its warning.
#include "engine/map/terrain/trntexfile.h"

#include "engine/map/terrain/trnmapapi.h"

#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

u32 Read32(const u8 *p) {
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

void Label(const wchar *name, char *out, u32 size) {
    FileNameLabel label;
    FileNameLabelInit(&label, name ? name : u"");
    StrToUtf8(out, label.text, size);
}

} // namespace

// Overwrites the record without releasing anything, so it must not own images or a name on entry.
// A false return still leaves a usable record.
bool TrnTileTextureCreate(TrnTileTexture *record, const wchar *name, HFile file) {
    *record = {};
    record->name = StrDup(name);
    if (TrnTileTextureRead(record, file)) return true;
    char label[MAX_PATH];
    // Uses the parameter, because the fallback has already replaced the record's name with that of
    // the solid texture.
    Label(name, label, sizeof(label));
    LogPrintfA(2, "Terrain texture '%s' failed to load.Solid texture substituted.", label);
    return false;
}

bool TrnTileTextureRead(TrnTileTexture *record, HFile file) {
    bool ok = false;
    if (file) {
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        ok = TrnTileFileParse(record, bytes, data);
        const u8 *p = (const u8 *)data;
        // Separates a damaged tile file from a plain texture: with a trailer present, a failed
        // parse goes straight to the solid fallback and is not bloated.
        const bool trailer = bytes >= TRN_TILE_TRAILER_BYTES && Read32(p + bytes - 4) == TRN_TILE_FILE_TAG &&
                             !Read32(p + bytes - 8);
        if (!ok && !trailer) {
            char label[MAX_PATH];
            Label(record->name, label, sizeof(label));
            LogPrintfA(1, "Bloating terrain texture: '%s'", label);
            TArray<u8> bloated;
            if (TrnTexFileBloat(data, bytes, &bloated)) {
                // Parsing the fresh bytes proves them well formed before they can replace the
                // archive data.
                ok = TrnTileFileParse(record, bloated.Count(), bloated.Ptr());
                // The bloated bytes go back only into the archive file the record names.
                if (ok && record->name && ExtractArchiveFileId(record->name, nullptr)) {
                    // The lock is given up before writing to the same file; clearing data stops
                    // the unlock below from running a second time.
                    FileUnlockData(file, data);
                    data = nullptr;
                    FileWrite(file, bloated.Ptr(), bloated.Count());
                }
            }
        }
        if (data) FileUnlockData(file, data);
    }
    // Reached for a missing file as well, so the record has images on either return value.
    if (!ok) TrnTileTextureCreateSolid(record);
    return ok;
}

bool MapConvertTerrainTexture(u32 bytes, const void *data, TArray<u8> *out) {
    return TrnTexFileBloat(data, bytes, out);
}
