// The preload: entries by file id, each with its model stream open for reading until its data has arrived
// and its model is built. The use list runs from the least recently asked for; the pending list holds the
// entries still waiting for their data.
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlinstseam.h"
#include "engine/model/mdlload.h"

#include <cstddef>
#include <new>

namespace {

// While an entry is pending it owns the open stream; Finish closes that and leaves the model it
// built instead. Destroy therefore closes whichever of the two is set.
struct PreloadEntry {
    u32 fileId = 0;
    HFile file = nullptr;
    HModel model = nullptr;
    bool pending = true;
    THashLink tableLink;
    TLink useLink, pendingLink;
    u32 GetHashKey() const { return fileId; }
};

struct Preload {
    THashDeclare<PreloadEntry, HashKeyNone, offsetof(PreloadEntry, tableLink)> table;
    TListDeclare<PreloadEntry, offsetof(PreloadEntry, useLink)> use;
    TListDeclare<PreloadEntry, offsetof(PreloadEntry, pendingLink)> pending;
    u32 count = 0;
};

Preload &State() {
    static Preload s_preload;
    return s_preload;
}

PreloadEntry *Find(u32 fileId) {
    for (PreloadEntry *e = State().table.FindHash(fileId); e; e = State().table.FindHashNext(e, fileId))
        if (e->fileId == fileId) return e;
    return nullptr;
}

// Builds the model once the file's data is there.
void Finish(PreloadEntry *e) {
    // Returns at once if the entry is already finished or its data has not arrived, so it may be
    // called any number of times and does not wait.
    if (!e->pending || !FileIsReady(e->file)) return;
    wchar path[3];
    MakeArchiveFilePath(e->fileId, path);
    e->model = g_mdlInstanceSeam.Get()->modelCreateBasic(path);
    e->pending = false;
    // Takes the entry off the list that ModelPreloadUpdate may be walking, which is why that loop
    // fetches the next entry first.
    e->pendingLink.Unlink();
    HandleClose(e->file);
    e->file = nullptr;
}

void Destroy(PreloadEntry *e) {
    if (e->model) g_mdlInstanceSeam.Get()->modelClose(e->model);
    if (e->file) HandleClose(e->file);
    --State().count;
    State().table.Unlink(e);
    e->useLink.Unlink();
    e->pendingLink.Unlink();
    // The entry was made by placement new in an ALLOCZERO block, so it needs an explicit
    // destructor call and then FREE. The links are taken out before that, while they still exist.
    e->~PreloadEntry();
    FREE(e);
}

} // namespace

// True means there is nothing to wait for: the model is built, the name has no archive id, the
// geometry is already loaded, or no model stream can be opened. A false return leaves an entry
// behind that a later call finds again.
bool ModelPreload(const wchar *fileName) {
    u8 stream = 0;
    const u32 fileId = ExtractArchiveFileId(fileName, &stream);
    if (!fileId) return true;
    Preload &p = State();
    if (PreloadEntry *e = Find(fileId)) {
        Finish(e);
        // Moving the entry to the tail makes it the last candidate for the trimming in
        // ModelPreloadUpdate.
        e->useLink.Unlink();
        p.use.LinkTail(e);
        return e->model != nullptr;
    }
    if (MdlIsFileLoaded(MDL_FILE_KIND_GEOMETRY, fileName) ||
        !ArchiveHasStream(nullptr, fileId, MDL_STREAM_MODEL))
        return true;
    HFile file = FileOpenInArchive(nullptr, fileId, MDL_STREAM_MODEL, FILE_OPEN_READ, nullptr);
    if (!file) return true;
    PreloadEntry *e = new (ALLOCZERO(sizeof(PreloadEntry))) PreloadEntry;
    e->fileId = fileId;
    e->file = file;
    ++p.count;
    p.table.Add(e, fileId);
    p.use.LinkTail(e);
    p.pending.LinkTail(e);
    Finish(e);
    return e->model != nullptr;
}

void ModelPreloadUpdate() {
    Preload &p = State();
    for (PreloadEntry *e = p.pending.Head(); e;) {
        PreloadEntry *next = p.pending.Next(e);
        Finish(e);
        e = next;
    }
    // Trims from the least recently asked for, passing over pending entries, so the count can stay
    // above MDL_PRELOAD_KEEP for a while. With two entries too many and the oldest one pending,
    // the second and third are destroyed.
    for (PreloadEntry *e = p.use.Head(); e && p.count > MDL_PRELOAD_KEEP;) {
        PreloadEntry *next = p.use.Next(e);
        if (!e->pending) Destroy(e);
        e = next;
    }
}

void ModelPreloadShutdown() {
    while (PreloadEntry *e = State().use.Head()) Destroy(e);
}

u32 ModelPreloadCount() {
    return State().count;
}

u32 ModelPreloadPendingCount() {
    u32 n = 0;
    for (PreloadEntry *e = State().pending.Head(); e; e = State().pending.Next(e)) ++n;
    return n;
}

// Builds no model: the entries stay pending until ModelPreloadUpdate or another request runs
// Finish on them.
void ModelPreloadTestWait() {
    for (PreloadEntry *e = State().pending.Head(); e; e = State().pending.Next(e)) {
        u32 bytes = 0;
        FileUnlockData(e->file, FileLockData(e->file, &bytes));
    }
}
