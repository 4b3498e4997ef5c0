// The model bloat's file level: the state of a bloat, its output streams, the chunk loop and the chunks that
// are checked and copied. The geometry and the skeleton are bloated in mdlbloatgeom.cpp and mdlbloatskel.cpp.
#include "engine/model/mdlbloat.h"

#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlformat.h"

namespace {

constexpr u32 OUTPUT_GROWTH = 256;


// A step of the chunk loop on one output chunk, write-locked (created empty) for the step's life. A failed
// step empties it, so that it is not stored.
class CChunkStep {
public:
    CChunkStep(HRiff riff, u32 id) : m_riff(riff), m_id(id), m_out(RiffChunkWriteLock(riff, id)) {
        ASSERT(m_out);
    }
    // An output also stays empty when a step adds nothing. The clearing has to come before the
    // unlock, while m_out is still held.
    ~CChunkStep() {
        if (!m_ok) m_out->Clear();
        RiffChunkWriteUnlock(m_riff, m_id);
    }
    TArray<u8> *Out() { return m_out; }
    void Fail() { m_ok = false; }
    bool Ok() const { return m_ok; }

private:
    HRiff m_riff;
    u32 m_id;
    TArray<u8> *m_out;
    bool m_ok = true;
};

// A shipped chunk read-locked for a step.
class CChunkRead {
public:
    CChunkRead(HRiff riff, u32 id) : m_riff(riff), m_id(id) {
        // The lock is taken in the body, not in the initializer list: m_bytes is declared after
        // m_data, and its default 0 would otherwise overwrite the size the lock has just stored.
        m_data = (const u8 *)RiffChunkReadLock(riff, id, &m_bytes);
    }
    ~CChunkRead() {
        if (m_data) RiffChunkReadUnlock(m_riff, m_id);
    }
    const u8 *Data() const { return m_data; }
    u32 Bytes() const { return m_bytes; }

private:
    HRiff m_riff;
    u32 m_id;
    const u8 *m_data;
    u32 m_bytes = 0;
};

// The chunk loop's steps.
struct ChunkLoop {
    const wchar *name;
    HRiff source, model, collision;
    bool failed = false;

    // A failure is remembered but stops nothing: the later steps still run. id is the shipped
    // chunk's, not the output's, and the chunk must still be locked, since its bytes are hashed
    // for the log.
    void Report(const CChunkRead &in, u32 id, u32 flags) {
        MdlBloatReportFailure(name, id, in.Bytes(), flags, in.Data());
        failed = true;
    }

    // Version word 1 and a body: the body alone, or with keepVersion the whole chunk.
    void Versioned(u32 from, u32 to, bool keepVersion) {
        CChunkRead in(source, from);
        // A missing chunk is no failure, and returning before the CChunkStep leaves the output
        // riff untouched.
        if (!in.Data()) return;
        CChunkStep out(model, to);
        if (in.Bytes() < 4 || MdlGetU32(in.Data()) != MDL_CHUNK_VERSION) {
            out.Fail();
            Report(in, from, 0);
            return;
        }
        // A 20-byte chunk gives 16 bytes, or all 20 with keepVersion.
        const u32 skip = keepVersion ? 0 : 4;
        out.Out()->AddCount(in.Data() + skip, in.Bytes() - skip);
    }

    // 3002: version 2, a count and the 16-byte records, bytes after them dropped. Shorter than 8 bytes:
    // nothing, and no failure.
    void CollisionRecords() {
        CChunkRead in(source, MDL_CHUNK_COLLISION);
        if (!in.Data()) return;
        CChunkStep out(collision, MDL_CHUNK_BLOATED_COLLISION);
        if (in.Bytes() < 8) return;
        CMdlCursor c(in.Data(), in.Data() + in.Bytes());
        u32 version, count;
        const u8 *records = nullptr;
        // The order of the conditions is the order of the data, as each take moves the cursor on.
        // A 60-byte chunk with count 3 passes with 8 bytes of words and 48 of records; its last 4
        // bytes are not copied.
        if (!c.TakeU32(&version) || version != MDL_COLLISION_VERSION || !c.TakeU32(&count) ||
            !(records = c.Take(count, MDL_COLLISION_RECORD_BYTES))) {
            out.Fail();
            Report(in, MDL_CHUNK_COLLISION, 0);
            return;
        }
        MdlAppendU32(out.Out(), MDL_COLLISION_VERSION);
        MdlAppendU32(out.Out(), count);
        out.Out()->AddCount(records, count * MDL_COLLISION_RECORD_BYTES);
    }

    // 3007: version 1, a non-zero hull count and hulls that all fit; trailing bytes dropped. 4 bytes or
    // less: nothing, and no failure.
    void Hulls() {
        CChunkRead in(source, MDL_CHUNK_HULLS);
        if (!in.Data()) return;
        CChunkStep out(collision, MDL_CHUNK_BLOATED_HULLS);
        if (in.Bytes() <= 4) return;
        CMdlCursor c(in.Data(), in.Data() + in.Bytes());
        u32 version, count;
        bool ok = c.TakeU32(&version) && version == MDL_CHUNK_VERSION && c.TakeU32(&count) && count;
        // Hulls differ in their number of planes, so each must be walked to find the next. The
        // loop ends at the first one that does not fit, whatever the count claims.
        for (u32 i = 0; ok && i < count; ++i) {
            u32 flags, planes;
            ok = c.TakeU32(&flags) && c.TakeU32(&planes) && c.Take(planes, MDL_HULL_PLANE_BYTES);
        }
        if (!ok) {
            out.Fail();
            Report(in, MDL_CHUNK_HULLS, 0);
            return;
        }
        // The offset counts from the chunk's start, so the version and count words are copied
        // along with the hulls.
        out.Out()->AddCount(in.Data(), c.Offset());
    }

    // Geometry and skeleton have to run before the class flags chunk, which joins their flag
    // words; the lineage and cylinder chunks are also filled from the skeleton's result. The inner
    // scopes unlock a step's chunks before the next step starts.
    void Run() {
        u32 geometryFlags = 0;
        {
            CChunkRead in(source, MDL_CHUNK_GEOMETRY);
            // Here the output is created even without a source chunk; it then stays empty and
            // geometryFlags stays 0.
            CChunkStep out(model, MDL_CHUNK_BLOATED_GEOMETRY);
            if (in.Data() && !MdlBloatGeometry(in.Data(), in.Bytes(), out.Out(), &geometryFlags)) {
                out.Fail();
                Report(in, MDL_CHUNK_GEOMETRY, geometryFlags);
            }
        }
        Versioned(MDL_CHUNK_TEXTURE_NAMES, MDL_CHUNK_BLOATED_TEXTURE_NAMES, false);
        Versioned(MDL_CHUNK_SOUND_NAMES, MDL_CHUNK_BLOATED_SOUND_NAMES, false);
        Versioned(MDL_CHUNK_GEOMETRY_NAMES2, MDL_CHUNK_BLOATED_GEOMETRY_NAMES2, false);
        Versioned(MDL_CHUNK_SKELETON_NAMES2, MDL_CHUNK_BLOATED_SKELETON_NAMES2, false);
        Versioned(MDL_CHUNK_OPAQUE, MDL_CHUNK_BLOATED_OPAQUE, true);
        MdlSkelBloatResult skeleton;
        {
            CChunkRead in(source, MDL_CHUNK_SKELETON);
            CChunkStep out(model, MDL_CHUNK_BLOATED_SKELETON);
            if (in.Data() && !MdlBloatSkeleton(name, source, in.Data(), in.Bytes(), out.Out(), &skeleton)) {
                out.Fail();
                Report(in, MDL_CHUNK_SKELETON, skeleton.classFlags);
            }
        }
        if (skeleton.lineage.count) {
            CChunkStep out(model, MDL_CHUNK_BLOATED_LINEAGE);
            MdlAppendU32(out.Out(), skeleton.lineage.count);
            out.Out()->AddCount(skeleton.lineage.names.Ptr(), skeleton.lineage.names.Count());
        }
        {
            // Written on every run, even when both flag words are 0.
            CChunkStep out(collision, MDL_CHUNK_BLOATED_CLASS_FLAGS);
            MdlAppendU32(out.Out(), MDL_CHUNK_VERSION);
            MdlAppendU32(out.Out(), geometryFlags);
            MdlAppendU32(out.Out(), skeleton.classFlags);
        }
        CollisionRecords();
        if (skeleton.cylinders.Count()) {
            CChunkStep out(collision, MDL_CHUNK_BLOATED_CYLINDERS);
            MdlAppendU32(out.Out(), MDL_CHUNK_VERSION);
            // cylinders holds bytes, so its size is divided by that of one cylinder to get the
            // count.
            MdlAppendU32(out.Out(), skeleton.cylinders.Count() / MDL_CYLINDER_BYTES);
            out.Out()->AddCount(skeleton.cylinders.Ptr(), skeleton.cylinders.Count());
        }
        Hulls();
    }
};

// Writes bytes as the whole of a stream of the file id; false when the stream cannot be opened.
bool WriteStream(u32 fileId, u8 stream, const void *data, u32 bytes) {
    HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file) return false;
    FileWrite(file, data, bytes);
    HandleClose(file);
    return true;
}

} // namespace

// What the bloat of one file keeps open. For a UI model it can live from one call of MdlBloatFile
// to the next, and source is opened in place on the caller's data, so that data has to stay until
// the state is deleted.
struct MdlBloatState {
    u32 type = 0;
    u32 fileId = 0;
    HRiff source = nullptr;
    HFile modelFile = nullptr, collisionFile = nullptr;
    HRiff modelRiff = nullptr, collisionRiff = nullptr;
    TArray<u8> modelBytes{OUTPUT_GROWTH}, collisionBytes{OUTPUT_GROWTH};
    wchar name[3] = {};
    bool failed = false;

    ~MdlBloatState() {
        // The early exits of MdlBloatFile delete a state whose later handles are still null.
        for (const void *handle : {(const void *)source, (const void *)modelFile, (const void *)collisionFile,
                                   (const void *)modelRiff, (const void *)collisionRiff})
            HandleCloseSafe(handle);
    }
};

// False when at least one step failed; the output riffs then still hold the chunks that succeeded.
bool MdlBloatChunks(const wchar *name, HRiff source, HRiff model, HRiff collision) {
    ChunkLoop loop{name, source, model, collision};
    loop.Run();
    return !loop.failed;
}

// Works in one call or two. For a UI model with a statePtr the first call hands the state back,
// and the caller must call again with it: that call extracts the images and deletes the state.
// Without a statePtr the images are extracted at once. False means that a chunk failed; a file of
// another type, or one whose source or streams cannot be opened, returns true.
bool MdlBloatFile(u32 fileId, u32 bytes, const void *data, MdlBloatState **statePtr) {
    MdlBloatState *state = statePtr ? *statePtr : nullptr;
    // Cleared first, so that no return leaves the caller with a pointer to a deleted state.
    if (statePtr) *statePtr = nullptr;
    if (state) {
        // The second call of a type-5 file: its streams are written.
        if (state->type == MDL_RIFF_TYPE_MODEL_UI) MdlBloatExtractImages(fileId, state->source);
        const bool ok = !state->failed;
        delete state;
        return ok;
    }
    const u32 type = RiffGetType(bytes, data);
    if (type != MDL_RIFF_TYPE_MODEL && type != MDL_RIFF_TYPE_MODEL_UI) return true;
    state = NEW(MdlBloatState);
    state->type = type;
    state->fileId = fileId;
    state->modelFile = FileOpenInArchive(nullptr, fileId, MDL_STREAM_MODEL, FILE_OPEN_WRITE, nullptr);
    if (!state->modelFile) {
        delete state;
        return true;
    }
    MakeArchiveFilePath(fileId, state->name);
    state->source = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    state->modelRiff = RiffCreate(type);
    state->collisionFile = FileOpenInArchive(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
    if (!state->source || !state->collisionFile) {
        delete state;
        return true;
    }
    // The collision riff has the plain model type for both kinds of file, while the model riff
    // keeps the source's type.
    state->collisionRiff = RiffCreate(MDL_RIFF_TYPE_MODEL);
    state->failed = !MdlBloatChunks(state->name, state->source, state->modelRiff, state->collisionRiff);
    // Both riffs are saved even after a failure, so the streams hold the chunks that could be
    // bloated.
    RiffSave(state->modelRiff, &state->modelBytes);
    FileWrite(state->modelFile, state->modelBytes.Ptr(), state->modelBytes.Count());
    RiffSave(state->collisionRiff, &state->collisionBytes);
    FileWrite(state->collisionFile, state->collisionBytes.Ptr(), state->collisionBytes.Count());
    if (type == MDL_RIFF_TYPE_MODEL_UI) {
        if (statePtr) {
            *statePtr = state;
            return !state->failed;
        }
        MdlBloatExtractImages(fileId, state->source);
    }
    const bool ok = !state->failed;
    delete state;
    return ok;
}

// True tells that the first image chunk was found. The second is optional and looked for only
// after the first.
bool MdlBloatExtractImages(u32 fileId, HRiff source) {
    u32 bytes;
    const void *image = RiffChunkReadLock(source, MDL_CHUNK_UI_IMAGE, &bytes);
    if (!image) return false;
    WriteStream(fileId, MDL_STREAM_UI_IMAGE, image, bytes);
    RiffChunkReadUnlock(source, MDL_CHUNK_UI_IMAGE);
    if (const void *second = RiffChunkReadLock(source, MDL_CHUNK_UI_IMAGE2, &bytes)) {
        WriteStream(fileId, MDL_STREAM_UI_IMAGE2, second, bytes);
        RiffChunkReadUnlock(source, MDL_CHUNK_UI_IMAGE2);
    }
    return true;
}

// Extracts just the UI images, without the chunk loop. False also when the file opens as a riff
// but has no first image.
bool IMdlDecompUnpackUiImpostor(u32 fileId) {
    HFile file = FileOpenById(fileId, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    bool written = false;
    if (!data || !bytes) {
        LogPrintfA(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    } else if (HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data)) {
        written = MdlBloatExtractImages(fileId, riff);
        // The riff was opened in place on the locked data, so it is closed before that data is
        // unlocked.
        HandleClose(riff);
    }
    // data can be non-null with 0 bytes and still needs its unlock.
    if (data) FileUnlockData(file, data);
    HandleClose(file);
    return written;
}

// The shift after each byte makes the order of the bytes count. The single byte 1 gives 1 ^ 4 = 5,
// then 0xA20B56F5 ^ 5 = 0xA20B56F0, and shifted, with the top bit lost, 0x4416ADE0. With no bytes
// the start value is returned and data is not read.
u32 MdlBloatChecksum(const u8 *data, u32 bytes) {
    u32 value = 0xA20B56F5;
    for (u32 i = 0; i < bytes; ++i) {
        const u32 b = data[i];
        value ^= b ^ (b << 2);
        value <<= 1;
    }
    return value;
}

// Size and checksum describe the shipped bytes, so two reports can be compared without the chunk's
// content.
void MdlBloatReportFailure(const wchar *name, u32 chunkId, u32 bytes, u32 flags, const u8 *data) {
    FileNameLabel label;
    FileNameLabelInit(&label, name);
    LogPrintf(2, u"Model Decomp failed on '%s' chunk %u size %u flags %x", label.text, chunkId, bytes, flags);
    LogPrintfA(2, "checksum %x", MdlBloatChecksum(data, bytes));
}
