// Texture file loading: the name caches (2D and cube), the pending-load lists polled round robin a little
// each frame, the load step and the texture file loaders.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexint.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// At most one attempt per entry every this many frames.
constexpr u32 ATTEMPT_FRAMES = 10;
// File bytes decoded per frame before the poll stops (at least one file is decoded).
constexpr u32 FRAME_BYTES = 65536;

// The link offset must be set before the first entry is added, since the table finds its links
// inside CIGrTextureFile through it.
GrTextureFileCache &MakeCache(GrTextureFileCache &cache, bool cube) {
    cache.table.SetLinkOffset((i32)offsetof(CIGrTextureFile, m_link));
    cache.cube = cube;
    return cache;
}

// Chooses the cache by the type of the file's data, so an entry's data must outlive its stay in
// the pending list and the table.
GrTextureFileCache &CacheOf(const CIGrTextureFile *file) {
    return file->m_data->GetType() == DDI_TEXTURE_CUBE ? GrTextureFilesCube() : GrTextureFiles2d();
}

// The failure texts of one texture kind's file loads.
struct LoadFailureTexts {
    // Each text holds exactly one %s, which GrTextureLogFileMessage fills with the path or archive
    // file id.
    const char *unrecognized;
    const char *tooSmall;
    const char *notPowerOfTwo;
};
constexpr LoadFailureTexts s_texts2d = {"Texture '%s' format unrecognized",
                                        "Texture '%s' dimensions too small",
                                        "Texture '%s' dimensions not a power of two"};
constexpr LoadFailureTexts s_textsCube = {"Cube texture '%s' format unrecognized",
                                          "Cube texture '%s' dimensions too small",
                                          "Cube texture '%s' dimensions not a power of two"};

// Whether a decoded file image can become the data's bits: decoded, at least 4 x 4, powers of two. A
// refused image is freed and its failure reported.
bool DecodedImageUsable(CIGrTextureData *data, CIGrTextureFile *file, void *decoded, const ImgDims &dims,
                        const LoadFailureTexts &texts) {
    // The order matters: a failed decode leaves the dimensions at 0, so it has to be caught before
    // the size tests. An 8 x 2 image is too small, 12 x 8 is not a power of two, and 4 x 4 passes.
    // On success the caller still owns the image.
    const char *failure = !decoded                                ? texts.unrecognized
                          : dims.cx < 4 || dims.cy < 4            ? texts.tooSmall
                          : CIGrTextureData::CheckDimsError(dims) ? texts.notPowerOfTwo
                                                                  : nullptr;
    if (!failure) return true;
    if (decoded) MemFree(decoded);
    data->FailureReport(failure, file);
    return false;
}

} // namespace

GrTextureFileCache &GrTextureFiles2d() {
    static GrTextureFileCache s_cache;
    // The second static runs MakeCache once, on the first call and after s_cache is constructed,
    // so no caller sees a cache without its link offset.
    static GrTextureFileCache &s_made = MakeCache(s_cache, false);
    return s_made;
}

GrTextureFileCache &GrTextureFilesCube() {
    static GrTextureFileCache s_cache;
    static GrTextureFileCache &s_made = MakeCache(s_cache, true);
    return s_made;
}

// The key mixes the path hash with the mip bit, and GrTextureFileFind must compute it the same
// way. The path is copied, terminator included, so the caller's string need not outlive the call.
// The last attempt starts at the current frame, which makes the first poll wait the full interval.
CIGrTextureFile::CIGrTextureFile(const wchar *path, u32 keyBit, CIGrTextureData *data, u32 frame)
    : m_key(StrHash(path) ^ keyBit), m_keyBit(keyBit), m_lastAttempt(frame), m_data(data) {
    u32 bytes = (StrLen(path) + 1) * sizeof(wchar);
    m_path = (wchar *)ALLOC(bytes);
    memcpy(m_path, path, bytes);
}

// Closes a file still waiting to be read and leaves both the pending list and the table, so
// neither keeps a pointer to the dead entry. A later load of the same path then starts afresh.
CIGrTextureFile::~CIGrTextureFile() {
    if (m_handle) HandleClose(m_handle);
    GrTextureFileUnpend(this);
    GrTextureFileUntable(this);
    FREE(m_path);
}

void GrTextureFileUnpend(CIGrTextureFile *file) {
    if (!file->m_pending) return;
    TArray<CIGrTextureFile *> &pending = CacheOf(file).pending;
    for (u32 i = 0; i < pending.Count(); ++i) {
        if (pending[i] == file) {
            // Ordered deletion keeps the other files' turns in the round robin.
            pending.DeleteOrdered(i);
            break;
        }
    }
    file->m_pending = false;
}

// Leaving the list first means an entry is never in it twice, and one already pending simply moves
// to the back.
void GrTextureFilePendTail(CIGrTextureFile *file) {
    GrTextureFileUnpend(file);
    CacheOf(file).pending.Add(file);
    file->m_pending = true;
}

void GrTextureFileUntable(CIGrTextureFile *file) {
    if (!file->m_inTable) return;
    CacheOf(file).table.Unlink(file);
    file->m_inTable = false;
}

bool GrTextureFileIsOpen(const CIGrTextureFile *file) {
    return file->m_handle != nullptr;
}

CIGrTextureFile *GrTextureFileFind(GrTextureFileCache &cache, const wchar *path, u32 keyBit) {
    u32 hash = StrHash(path) ^ keyBit;
    for (CIGrTextureFile *file = cache.table.FindHash(hash); file;
         file = cache.table.FindHashNext(file, hash)) {
        // Equal hashes do not prove a match: a path hash of 0x10 with key bit 1 gives 0x11, the
        // same as a path hash of 0x11 with key bit 0. Both the bit and the path are therefore
        // compared.
        if (file->m_keyBit == keyBit && !StrCmpI(file->GetPath(), path)) return file;
    }
    return nullptr;
}

// The new entry is both findable and pending at once, so a second load of the path shares it even
// before the file has arrived. The caller must then run the first load step and either give the
// entry to the data or delete it.
CIGrTextureFile *GrTextureFileAdd(GrTextureFileCache &cache, const wchar *path, u32 keyBit,
                                  CIGrTextureData *data) {
    auto *file = NEW(CIGrTextureFile)(path, keyBit, data, cache.frame);
    cache.table.Add(file, file->m_key);
    file->m_inTable = true;
    cache.pending.Add(file);
    file->m_pending = true;
    return file;
}

void GrTextureLogFileMessage(const char *message, const CIGrTextureFile *file) {
    // The message's one %s takes the path, or the archive file id; the log takes wide text.
    wchar format[96];
    u32 length = 0;
    // Widens the message and cuts it at 95 characters to leave room for the terminator. The cast
    // through u8 keeps characters above 0x7F from being sign-extended.
    for (; message[length] && length + 1 < sizeof(format) / sizeof(format[0]); ++length)
        format[length] = (wchar)(u8)message[length];
    format[length] = 0;
    u32 fileId = ExtractArchiveFileId(file->GetPath(), nullptr);
    if (!fileId) {
        LogPrintf(2, format, file->GetPath());
        return;
    }
    char id[16];
    // The width of 8 includes the 0x, so id 0x1234 prints as 0x001234. The longest id takes 10
    // characters and fits the buffer with its terminator.
    snprintf(id, sizeof(id), "%#08x", fileId);
    wchar wide[16];
    u32 i = 0;
    for (; id[i]; ++i) wide[i] = (wchar)id[i];
    wide[i] = 0;
    LogPrintf(2, format, wide);
}

// Moves one file a step on: open it, then decode it once its data is ready; forced skips the
// readiness test. Returns 0 only when a plain file cannot be opened. A result of 1 covers still
// waiting, decoded and refused by the decoder alike, so it does not mean the texture has its
// image. The file's size is added to byteCount, which the caller must have initialised.
u32 GrTextureFileLoadStep(CIGrTextureFile *file, bool forced, u32 *byteCount) {
    // A file that is not pending has nothing left to do; this also keeps a finished file from
    // being opened again.
    if (!file->m_pending) return 1;
    bool cube = file->m_data->GetType() == DDI_TEXTURE_CUBE;
    if (!file->m_handle) {
        file->m_handle = FileOpen(file->GetPath(), FILE_OPEN_READ, nullptr);
        if (!file->m_handle) {
            // An archive file may still arrive by download; a plain file will not.
            if (ExtractArchiveFileId(file->GetPath(), nullptr)) return 1;
            // Out of the pending list first: a reload whose file vanished is not polled for ever.
            GrTextureFileUnpend(file);
            file->m_data->FailureReport(
                cube ? "Cube texture '%s' file not found" : "Texture '%s' file not found", file);
            return 0;
        }
        GrTextureFilePendTail(file);
    }
    if (!forced && !FileIsReady(file->m_handle)) return 1;
    HFile handle = file->m_handle;
    // The handle is cleared and the file leaves the pending list before decoding, so
    // GrTextureFileIsOpen answers no meanwhile, GetDesc cannot start a second decode, and the
    // handle closed below is not closed again by the entry's destructor.
    file->m_handle = nullptr;
    GrTextureFileUnpend(file);
    u32 bytes = 0;
    const void *data = FileLockData(handle, &bytes);
    *byteCount += bytes;
    file->m_data->LoadFromFile(file, bytes, data);
    FileUnlockData(handle, data);
    HandleClose(handle);
    return 1;
}

// Tries files from the head of the list until one is too recent or the byte limit is reached. A
// file added at frame 100 is first tried here at frame 110. The limit is checked after each
// decode, so one 200000-byte file is still decoded whole and then ends the poll.
void GrTextureFilesPoll(GrTextureFileCache &cache) {
    ++cache.frame;
    u32 bytes = 0;
    while (cache.pending.Count()) {
        CIGrTextureFile *file = cache.pending[0];
        if (cache.frame - file->m_lastAttempt < ATTEMPT_FRAMES) break;
        file->m_lastAttempt = cache.frame;
        // Moved to the tail with the current frame as its last attempt before the step runs, so
        // the loop ends when it comes round to a file it has already tried. The unsigned
        // difference above stays right when the frame counter wraps.
        GrTextureFilePendTail(file);
        GrTextureFileLoadStep(file, false, &bytes);
        if (bytes >= FRAME_BYTES) break;
    }
}

// 2D ------------------------------------------------------------------------------------------------------

void CIGrTexture2dData::LoadFromFile(CIGrTextureFile *file, u32 bytes, const void *data) {
    void **bits = nullptr;
    u32 format = GR_FORMATS, levels = 0;
    ImgDims dims = {0, 0};
    bool result = GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, &levels);
    ASSERT(result == (bits != nullptr));
    if (!DecodedImageUsable(this, file, bits, dims, s_texts2d)) return;
    if (m_bits) MemFree(m_bits); // a reload of bits that were not dropped
    m_bits = nullptr;
    bool rejected;
    // Ownership of the decoded block passes on here, so it is not freed in this method.
    SetBits(bits, format, dims, levels, levels, true, &rejected);
}

// Loads of one path share data through the cache, while the mip flag splits it into two entries.
// The first load step runs before returning, so a file that is ready at once already shows its
// image; otherwise the per-frame poll carries on.
HGrTexture GrTextureLoad(const wchar *path, u32 flags) {
    ASSERTMSG(path, "filename");
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    GrTextureFileCache &cache = GrTextureFiles2d();
    u32 keyBit = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    CIGrTextureFile *file = GrTextureFileFind(cache, path, keyBit);
    CIGrTexture2dData *data;
    bool fresh = false;
    if (file) {
        data = (CIGrTexture2dData *)file->m_data;
        u32 had = data->m_flags;
        // Flags accumulate over all loads of the shared data, so one caller's request also affects
        // the others.
        data->m_flags |= CIGrTextureData::BuildFlags(flags);
        // A caller that needs the main-memory bits ends their dropping for good. If they are
        // already gone after a good load, they are read from the file again; data still loading or
        // failed is left alone.
        if ((had & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
            if (!data->m_bits && data->m_ready && data->m_contentValid && data->m_file) data->Reload(false);
        }
    } else {
        data = NEW(CIGrTexture2dData)(flags);
        file = GrTextureFileAdd(cache, path, keyBit, data);
        fresh = true;
    }
    bool modifiable = flags & GR_TEXTURE_ENABLE_MODIFICATION;
    // Each modifiable load gets a texture object of its own over the shared data, while the others
    // reuse the read-only object when there is one.
    CIGrTexture *texture = modifiable || !data->m_readOnlyTexture ? NEW(CIGrTexture)(data, !modifiable)
                                                                  : data->m_readOnlyTexture;
    HGrTexture handle = GrTextureRegisterHandle(texture);
    if (fresh) {
        u32 bytes = 0;
        if (GrTextureFileLoadStep(file, false, &bytes)) {
            ASSERT(!data->m_file);
            // On 1 the data keeps the entry, even when decoding failed, so later loads of the path
            // find the placeholder without reading the file again. On 0 the entry is deleted, and
            // a later load looks for the file anew.
            data->m_file = file;
        } else {
            delete file;
        }
    }
    return handle;
}

void GrTextureFrameUpdate() {
    GrTextureFilesPoll(GrTextureFiles2d());
    GrTexModProcessPending();
}

// Cube ----------------------------------------------------------------------------------------------------

void CIGrTextureCubeData::LoadFromFile(CIGrTextureFile *file, u32 bytes, const void *data) {
    void ***faces = nullptr;
    u32 format = GR_FORMATS, levels = 0;
    ImgDims dims = {0, 0};
    bool result = GrImageDecodeCube(bytes, data, &faces, &format, &dims, &levels);
    ASSERT(result == (faces != nullptr));
    if (!DecodedImageUsable(this, file, faces, dims, s_textsCube)) return;
    bool rejected;
    // The rejected result needs no handling: SetBits then copies the decoded block and frees it.
    SetBits(faces, format, dims, levels, levels, true, &rejected);
}

HGrTextureCube GrTextureCubeLoad(const wchar *path, u32 flags) {
    ASSERTMSG(path, "filename");
    ASSERT(!(flags & GR_TEXTURE_CURSOR));
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    GrTextureFileCache &cache = GrTextureFilesCube();
    u32 keyBit = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    CIGrTextureFile *file = GrTextureFileFind(cache, path, keyBit);
    CIGrTextureCubeData *data;
    bool fresh = false;
    if (file) {
        data = (CIGrTextureCubeData *)file->m_data;
        // Unlike the 2D load no reload is needed here, since cube data keeps its bits.
        data->m_flags |= CIGrTextureData::BuildFlags(flags);
    } else {
        data = NEW(CIGrTextureCubeData)(flags);
        file = GrTextureFileAdd(cache, path, keyBit, data);
        fresh = true;
    }
    CIGrTexture *texture = data->m_readOnlyTexture ? data->m_readOnlyTexture : NEW(CIGrTexture)(data, true);
    ASSERT(PropIsInteractive());
    auto handle =
        (HGrTextureCube)HandleCreate(texture, "HGrTextureCube", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
    if (fresh) {
        u32 bytes = 0;
        if (GrTextureFileLoadStep(file, false, &bytes)) {
            ASSERT(!data->m_file);
            data->m_file = file;
        } else {
            delete file;
        }
    }
    return handle;
}

// The cube cache has its own frame counter and byte limit, so cube loads take nothing from the 2D
// budget. Attempts are spaced by calls, so this belongs once in each frame.
void GrTextureCubeFrameUpdate() {
    GrTextureFilesPoll(GrTextureFilesCube());
}
