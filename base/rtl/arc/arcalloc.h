// Space of the local archive: whole blocks handed out best-fit from free ranges kept in two ordered trees
// (by size for the search, by offset for merging), or from the end of the file. Freed space waits in two
// deferred lists so that nothing the durable table still references is reused: ranges freed while changes
// accumulate are pending; when a commit starts they become the ranges to release, which return to the
// free trees only once that commit is durable.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/btree.h"
#include "base/rtl/list.h"

#include <cstddef>

struct ArcRange {
    u64 offset;
    u64 size; // bytes, a multiple of the block size
};

// One deferred free waiting in a list.
struct ArcDeferredFree {
    ArcRange range;
    TLink link;
};

using ArcDeferredList = TListDeclare<ArcDeferredFree, offsetof(ArcDeferredFree, link)>;
// Spare list nodes kept between commits, so that steady commits allocate none.
constexpr u32 ARC_SPARE_NODES = 16;

class CArcAllocator {
public:
    CArcAllocator();
    ~CArcAllocator();
    CArcAllocator(const CArcAllocator &) = delete;
    CArcAllocator &operator=(const CArcAllocator &) = delete;

    // Forgets everything: no free range, nothing deferred, the end at 0.
    void Reset(u32 blockSize);
    u32 BlockSize() const { return m_blockSize; }
    // The end of the highest occupied block: the length the file needs.
    u64 End() const { return m_end; }
    void SetEnd(u64 end) { m_end = end; }

    // Returns the offset of size bytes rounded up to whole blocks: the smallest free range that fits (the
    // lowest offset among equal sizes), else the end. size must not be 0.
    u64 Allocate(u32 size);
    // A range of size bytes (rounded up to whole blocks) at offset is no longer referenced by the tables
    // in memory; it becomes free once a commit that started after this call has completed.
    void FreeDeferred(u64 offset, u32 size);
    // A commit starts: everything pending is released at its completion.
    void BeginCommit();
    // The commit failed: what it would have released stays taken until a later commit completes.
    void CancelCommit();
    // The commit is durable: its ranges become free, merged with their neighbours, or pull the end back.
    void ReleaseDeferred();
    // A gap found while rebuilding from a loaded table: free at once.
    void AddFree(u64 offset, u64 size);

    u32 FreeRangeCount() const;
    // List nodes kept for the next deferred frees (at most ARC_SPARE_NODES).
    u32 SpareCount() const { return m_spareCount; }
    // For tests and the developer tool: every free range in offset order.
    void GetFreeRanges(TArray<ArcRange> *ranges);

private:
    void InsertFree(const ArcRange &range);
    void RemoveFree(const ArcRange &range);
    void Release(const ArcRange &range);
    // Hands a list's nodes back: kept as spares while fewer than ARC_SPARE_NODES are, else freed.
    void Recycle(ArcDeferredList *list);

    u32 m_blockSize = 0;
    u64 m_end = 0;
    CBTree m_bySize;
    CBTree m_byOffset;
    ArcDeferredList m_pending;   // freed since the current commit began
    ArcDeferredList m_toRelease; // free once the running commit is durable
    ArcDeferredList m_spare;
    u32 m_spareCount = 0;
};
