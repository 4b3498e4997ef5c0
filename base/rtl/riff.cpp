/*
 * Reads, edits and writes chunk files held in memory: a signature and a type byte, then chunks of
 * id, size and data. Opening scans the bytes once and builds a hash table of chunks that point
 * into them; a write lock moves a chunk to a buffer of its own. Locks follow a strict protocol:
 * many readers or one writer per chunk, each lock paired with its unlock. A running byte total is
 * kept in step with the chunks that have data, and saving relies on it to size its output exactly.
 */
#include "base/rtl/riff.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"

#include <cstring>

namespace {

constexpr u32 RIFF_ACCESS_KEY = ('r' << 24) | ('i' << 16) | ('f' << 8) | 'f';
constexpr const char *RIFF_TYPE_NAME = "HRiff";
constexpr u32 CHUNK_FLAG_WRITE_LOCK = 1;
constexpr u32 CHUNK_BUFFER_GROWTH = 256;

struct RiffChunk {
    u32 id; // first word: the hash key
    u32 flags;
    // Number of read locks still held; a write lock is refused until it is 0.
    u32 readLock;
    const u8 *data; // into the file bytes, or into writeBuffer once rewritten; null: no data
    u32 size;
    TArray<u8> *writeBuffer; // made by the first write lock
    THashLink link;
};

// Assembles the value byte by byte, lowest first, so neither alignment nor the machine's byte
// order matters: bytes 01 02 00 00 give 0x0201.
u32 ReadU32(const u8 *p) {
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

u8 *WriteU32(u8 *p, u32 value) {
    p[0] = (u8)value;
    p[1] = (u8)(value >> 8);
    p[2] = (u8)(value >> 16);
    p[3] = (u8)(value >> 24);
    return p + 4;
}

class CRiff : public CRefObject {
public:
    CRiff() { m_chunks.SetLinkOffset((i32)offsetof(RiffChunk, link)); }
    ~CRiff() override {
        while (RiffChunk *chunk = m_chunks.Head()) {
            m_chunks.Unlink(chunk);
            delete chunk->writeBuffer;
            delete chunk;
        }
        // Data opened in place belongs to the caller; otherwise m_data is the copy made by
        // RiffOpen, or null after RiffCreate.
        if (m_data && !(m_flags & RIFF_OPEN_IN_PLACE)) FREE((void *)m_data);
    }

    RiffChunk *Find(u32 id) const { return m_chunks.Find(id); }
    // A chunk added here has no data yet and does not count in m_bytes until some is attached.
    RiffChunk *FindOrAdd(u32 id) {
        if (RiffChunk *chunk = Find(id)) return chunk;
        auto *chunk = NEW(RiffChunk){};
        chunk->id = id;
        m_chunks.Add(chunk, HashKeyU32::Hash(id));
        return chunk;
    }

    u32 m_type = RIFF_TYPE_INVALID;
    u32 m_flags = 0;
    u32 m_bytes = RIFF_HEADER_BYTES; // size of the saved file: header plus every chunk with data
    const u8 *m_data = nullptr;
    THash<RiffChunk, HashKeyU32> m_chunks;
};

CRiff *GetRiff(HRiff riff) {
    auto *object = (CRiff *)HandleGetObject(riff, RIFF_ACCESS_KEY);
    ASSERTMSG(object, "riff");
    return object;
}

HRiff Register(CRiff *object) {
    return (HRiff)HandleCreate(object, RIFF_TYPE_NAME, RIFF_ACCESS_KEY, nullptr, nullptr);
}

} // namespace

u32 RiffGetType(u32 bytes, const void *data) {
    if (bytes < RIFF_HEADER_BYTES || !data) return RIFF_TYPE_INVALID;
    auto *p = (const u8 *)data;
    if (ReadU32(p) != RIFF_SIGNATURE || p[4] >= RIFF_TYPES) return RIFF_TYPE_INVALID;
    return p[4];
}

// With RIFF_OPEN_IN_PLACE the chunks point straight into the caller's bytes, which must then stay
// valid and unchanged as long as the object uses them. Otherwise the whole block is copied first.
HRiff RiffOpen(u32 flags, u32 bytes, const void *data) {
    ASSERTMSG(data, "data");
    // The data comes from files: a bad header is answered, not asserted. A type byte of 0 passes, as
    // the reader always allowed; RiffGetType reports it as no chunk file.
    auto *header = (const u8 *)data;
    // The length test comes first, so the signature and type byte are read only when the header is
    // complete.
    if (bytes < RIFF_HEADER_BYTES || ReadU32(header) != RIFF_SIGNATURE || header[4] >= RIFF_TYPES) {
        LogPrintfA(2, "Riff: Data of %u bytes is not a chunk file", bytes);
        return nullptr;
    }

    auto *riff = NEW(CRiff);
    riff->m_flags = flags;
    riff->m_type = header[4];
    riff->m_data =
        (flags & RIFF_OPEN_IN_PLACE) ? header : (const u8 *)MemAllocCopy(data, bytes, 0, __FILE__, __LINE__);

    const u8 *p = riff->m_data + RIFF_HEADER_BYTES;
    const u8 *term = riff->m_data + bytes;
    while ((u32)(term - p) >= RIFF_CHUNK_HDR_BYTES) {
        u32 id = ReadU32(p);
        u32 size = ReadU32(p + 4);
        // A chunk running past the end ends the scan like a trailing piece too short for a header.
        if (size > (u32)(term - p) - RIFF_CHUNK_HDR_BYTES) break;
        const u8 *chunkData = p + RIFF_CHUNK_HDR_BYTES;
        p = chunkData + size;
        // The chunk is skipped before the table is touched, so an empty repeat of an id leaves the
        // earlier chunk's data in place.
        if (!size) {
            LogPrintfA(1, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        RiffChunk *chunk = riff->FindOrAdd(id);
        // A repeated id replaces the earlier chunk, which then no longer counts towards the file size.
        if (chunk->data) riff->m_bytes -= RIFF_CHUNK_HDR_BYTES + chunk->size;
        chunk->data = chunkData;
        chunk->size = size;
        riff->m_bytes += RIFF_CHUNK_HDR_BYTES + size;
    }
    return Register(riff);
}

HRiff RiffCreate(u32 type) {
    ASSERT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES);
    auto *riff = NEW(CRiff);
    riff->m_type = type;
    riff->m_flags = RIFF_CREATE_WRITE;
    return Register(riff);
}

// Null with a byte count of 0 means that the chunk is missing, has no data or is being written; no
// lock is taken then, so RiffChunkReadUnlock must not be called.
const void *RiffChunkReadLock(HRiff riff, u32 id, u32 *bytes) {
    ASSERT(bytes);
    *bytes = 0;
    CRiff *object = GetRiff(riff);
    RiffChunk *chunk = object->Find(id);
    if (!chunk) return nullptr;
    if (!CHECKMSG_REPORT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)"))
        return nullptr;
    if (!chunk->data) return nullptr;
    ++chunk->readLock;
    *bytes = chunk->size;
    return chunk->data;
}

void RiffChunkReadUnlock(HRiff riff, u32 id) {
    CRiff *object = GetRiff(riff);
    RiffChunk *chunk = object->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    --chunk->readLock;
}

// Returns an empty buffer for the caller to fill; the content becomes visible only at
// RiffChunkWriteUnlock. Null means the lock was refused: the object is not writable, the chunk is
// already locked, or it exists and the object is in append mode, which accepts new ids only.
TArray<u8> *RiffChunkWriteLock(HRiff riff, u32 id) {
    CRiff *object = GetRiff(riff);
    if (!CHECKMSG_REPORT(object->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND),
                         "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)"))
        return nullptr;
    RiffChunk *chunk = object->Find(id);
    if (chunk) {
        if (!CHECKMSG_REPORT(!(object->m_flags & RIFF_CREATE_APPEND), "!(riff->flags & RIFF_CREATE_APPEND)"))
            return nullptr;
        if (!CHECKMSG_REPORT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK),
                             "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)"))
            return nullptr;
        if (!CHECKMSG_REPORT(!chunk->readLock, "!chunk->readLock")) return nullptr;
        if (chunk->data) {
            // The old data goes now: it may lie in the write buffer the caller is about to refill.
            ASSERTMSG(object->m_bytes > chunk->size + RIFF_CHUNK_HDR_BYTES,
                      "riff->bytes > chunk->bytes + sizeof(ChunkHdr)");
            // The old size leaves the total here and the new one enters at unlock, so a save in
            // between omits this chunk and still adds up.
            object->m_bytes -= RIFF_CHUNK_HDR_BYTES + chunk->size;
            chunk->data = nullptr;
            chunk->size = 0;
        }
    } else {
        chunk = object->FindOrAdd(id);
    }
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    if (!chunk->writeBuffer) chunk->writeBuffer = NEW(TArray<u8>)(CHUNK_BUFFER_GROWTH);
    chunk->writeBuffer->Truncate(0);
    return chunk->writeBuffer;
}

void RiffChunkWriteUnlock(HRiff riff, u32 id) {
    CRiff *object = GetRiff(riff);
    RiffChunk *chunk = object->Find(id);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    ASSERT(object->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    u32 size = chunk->writeBuffer->Count();
    // The pointer is taken only now because the buffer may have moved while it grew. An empty
    // buffer leaves the chunk without data, so reads return null and saving skips it.
    chunk->data = size ? chunk->writeBuffer->Ptr() : nullptr;
    chunk->size = size;
    if (size) object->m_bytes += RIFF_CHUNK_HDR_BYTES + size;
}

// Appends the file to whatever buffer already holds. The size is known beforehand from m_bytes:
// chunks of 10 and 3 bytes take 5 + (8 + 10) + (8 + 3) = 34 bytes.
void RiffSave(HRiff riff, TArray<u8> *buffer) {
    ASSERT(buffer);
    CRiff *object = GetRiff(riff);
    u32 start = buffer->Count();
    buffer->SetCount(start + object->m_bytes);
    // Fetched after SetCount, since growing the array can move its storage.
    u8 *ptr = buffer->Ptr() + start;
    u8 *term = ptr + object->m_bytes;
    ptr = WriteU32(ptr, RIFF_SIGNATURE);
    *ptr++ = (u8)object->m_type;
    for (RiffChunk *chunk = object->m_chunks.Head(); chunk; chunk = object->m_chunks.Next(chunk)) {
        if (!chunk->data) continue;
        ASSERTMSG((u64)RIFF_CHUNK_HDR_BYTES + chunk->size <= (u64)(term - ptr), "chunkTerm <= term");
        ptr = WriteU32(ptr, chunk->id);
        ptr = WriteU32(ptr, chunk->size);
        memcpy(ptr, chunk->data, chunk->size);
        ptr += chunk->size;
    }
    // Holds only if every change to a chunk's data also adjusted m_bytes.
    ASSERT(ptr == term);
}
