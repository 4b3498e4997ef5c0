#include "base/rtl/handle.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/list.h"

#include <cstdio>
#include <mutex>
#include <new>

#ifndef marrsize
#define marrsize(type, member) ((u32)(sizeof(((type *)0)->member) / sizeof(((type *)0)->member[0])))
#endif

namespace {

struct HandleChunk {
    HandleRec rec[256];
    TLink link;
};

// The table state. It is built in static storage on first use and never destroyed, so handles may be
// created and closed from start-up initialisers and exit-time destructors alike.
struct HandleTable {
    std::mutex lock; // covers everything below
    TListDeclare<HandleChunk, offsetof(HandleChunk, link)> chunks;
    HandleRec *freeList[2] = {};
    u32 selector = 0; // the free list that receives closed records
};

alignas(HandleTable) unsigned char s_tableStorage[sizeof(HandleTable)];
u32 s_allocCount;
u32 s_chunkCount;

HandleTable &Table() {
    static HandleTable *table = new (s_tableStorage) HandleTable;
    return *table;
}

HandleRec *PopFree(HandleTable &table, u32 list) {
    HandleRec *rec = table.freeList[list];
    if (rec) table.freeList[list] = rec->nextFree;
    return rec;
}

// Takes a free record: first from the list that is not collecting closed records, then, after a flip,
// from the one that was; a new chunk only when both are empty. Caller holds the lock.
HandleRec *TakeRecord(HandleTable &table) {
    if (HandleRec *rec = PopFree(table, 1 - table.selector)) return rec;
    table.selector = 1 - table.selector;
    if (HandleRec *rec = PopFree(table, 1 - table.selector)) return rec;

    ASSERT(s_allocCount == s_chunkCount * marrsize(HandleChunk, rec));
    ++s_chunkCount;
    auto *chunk = NEW(HandleChunk);
    table.chunks.LinkTail(chunk);
    // Pushed last to first so that the chunk's records are handed out in address order.
    HandleRec *&freeList = table.freeList[1 - table.selector];
    for (u32 i = marrsize(HandleChunk, rec) - 1; i > 0; --i) {
        HandleRec *rec = &chunk->rec[i];
        rec->object = nullptr;
        rec->accessKey = HANDLE_KEY_FREE;
        rec->nextFree = freeList;
        freeList = rec;
    }
    return &chunk->rec[0];
}

} // namespace

CRefObject::~CRefObject() {
    ASSERT(!m_refCount);
}

void CRefObject::Release() {
    u32 prevCount = m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1) delete this;
}

HandleRec *HandleCreate(CRefObject *object, const char *typeName, u32 accessKey, HandleCloseProc closeProc,
                        HandleDuplicateProc duplicateProc) {
    ASSERT(object);
    object->AddRef();
    HandleRec *rec;
    {
        HandleTable &table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        rec = TakeRecord(table);
        ++s_allocCount;
        ASSERT(s_allocCount);
    }
    rec->object = object;
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CRefObject *HandleGetObject(const void *handle, u32 accessKey) {
    if (!handle) return nullptr;
    auto *rec = (const HandleRec *)handle;
    ASSERT(rec->object);
    if (rec->accessKey && rec->accessKey != accessKey) {
        char text[80];
        snprintf(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)",
                 accessKey, rec->accessKey, (u32)(unsigned_ptr)rec->object);
        ErrReportAssertion(text, __FILE__, __LINE__);
    }
    return rec->object;
}

void HandleClose(const void *handle) {
    ASSERT(handle);
    auto *rec = (HandleRec *)handle;
    ASSERT(rec->object);
    rec->object->Release();
    HandleCloseProc closeProc = rec->closeProc;
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_FREE;
    if (closeProc) closeProc(rec);

    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    rec->nextFree = table.freeList[table.selector];
    table.freeList[table.selector] = rec;
    ASSERT(s_allocCount);
    if (--s_allocCount) return;
    // The last handle is gone: give every chunk back.
    s_chunkCount = 0;
    while (HandleChunk *chunk = table.chunks.Head()) {
        chunk->link.Unlink();
        delete chunk;
    }
    table.freeList[0] = table.freeList[1] = nullptr;
}

bool HandleCloseSafe(const void *handle) {
    if (!handle) return false;
    HandleClose(handle);
    return true;
}

HandleRec *HandleDuplicate(const void *handle) {
    ASSERT(handle);
    auto *rec = (HandleRec *)handle;
    ASSERT(rec->object);
    HandleRec *newHandle =
        HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeProc, rec->duplicateProc);
    if (rec->duplicateProc) rec->duplicateProc(rec, newHandle);
    return newHandle;
}

u32 HandleGetAllocCount() {
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return s_allocCount;
}

u32 HandleGetChunkCount() {
    HandleTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return s_chunkCount;
}
