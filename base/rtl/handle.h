// Handle table: objects that callers hold through opaque handles are reference-counted CRefObjects
// registered in one process-wide table. A handle is the address of its record; every lookup checks the
// record's access key, so a handle of the wrong kind is caught. Closed records are recycled through two
// alternating free lists, so a just-closed handle value is not handed out again at once.
#pragma once

#include "base/core/types.h"

#include <atomic>

class CRefObject {
public:
    CRefObject() = default;
    CRefObject(const CRefObject &) = delete;
    CRefObject &operator=(const CRefObject &) = delete;
    virtual ~CRefObject();

    u32 GetRefCount() const { return m_refCount.load(); }
    void AddRef() { m_refCount.fetch_add(1); }
    // Drops a reference; the last one deletes the object.
    void Release();

protected:
    std::atomic<u32> m_refCount{0};
};

struct HandleRec;
// Called with the record when its handle is closed: the object is already released and cleared, the
// type name still readable.
using HandleCloseProc = void (*)(HandleRec *rec);
// Called after a duplication with the old record and the new handle.
using HandleDuplicateProc = void (*)(HandleRec *oldRec, HandleRec *newHandle);

struct HandleRec {
    CRefObject *object; // null while the record is free
    union {
        const char *typeName; // "HFile", "HArchive", ... for diagnostics
        HandleRec *nextFree;  // while the record is free
    };
    u32 accessKey; // kind tag, usually up to four characters ('file'); 0 accepts any; 0xFFFFFFFF when free
    HandleCloseProc closeProc;
    HandleDuplicateProc duplicateProc;
};

constexpr u32 HANDLE_KEY_FREE = 0xFFFFFFFF;

// Declares a distinct opaque handle type: HANDLE_DECLARE(HFile);
#define HANDLE_DECLARE(name) typedef struct name##__ *name

HandleRec *HandleCreate(CRefObject *object, const char *typeName, u32 accessKey, HandleCloseProc closeProc,
                        HandleDuplicateProc duplicateProc);
// The handle's object without adding a reference; null for a null handle. A wrong access key is fatal.
CRefObject *HandleGetObject(const void *handle, u32 accessKey);
void HandleClose(const void *handle);
// Returns false for a null handle, else closes it and returns true.
bool HandleCloseSafe(const void *handle);
HandleRec *HandleDuplicate(const void *handle);

// Records in use and chunks of 256 records held (for diagnostics and tests).
u32 HandleGetAllocCount();
u32 HandleGetChunkCount();
