/*
 * Hands out block-aligned space and takes it back, keeping each free range in two trees that must
 * always change together. Allocation takes the best fit from the size tree or else grows the end.
 * Freed space passes from the pending list to the release list when a commit begins, and reaches
 * the trees only through Release, which merges neighbours or lowers the end. A cancelled commit
 * moves it back to pending. Reset must set the block size before anything is allocated or freed.
 */
#include "base/rtl/arc/arcalloc.h"

#include "base/core/assert.h"

#include <algorithm>

namespace {

// The offset breaks ties, so ranges of equal size stay distinct in the tree and a removal finds
// exactly the one meant.
int CompareSize(const void *key, const void *element, void *) {
    auto *a = (const ArcRange *)key;
    auto *b = (const ArcRange *)element;
    if (a->size != b->size) return a->size < b->size ? -1 : 1;
    if (a->offset != b->offset) return a->offset < b->offset ? -1 : 1;
    return 0;
}

// Size is ignored, so a key of size 0 finds the range that starts at its offset.
int CompareOffset(const void *key, const void *element, void *) {
    auto *a = (const ArcRange *)key;
    auto *b = (const ArcRange *)element;
    if (a->offset != b->offset) return a->offset < b->offset ? -1 : 1;
    return 0;
}

// The smallest element not below key, by one descent.
const ArcRange *FindCeiling(const CBTree *tree, const ArcRange &key) {
    const ArcRange *best = nullptr;
    for (BTreeNode *node = tree->m_root; node;) {
        u32 i = 0;
        while (i < node->count && tree->m_compare(&key, node->item[i], nullptr) > 0) ++i;
        // Whatever the child left of this item still yields is smaller than the item, so a later
        // hit may simply replace best.
        if (i < node->count) best = (const ArcRange *)node->item[i];
        node = node->child[i];
    }
    return best;
}

// The largest element not above key, by one descent.
const ArcRange *FindFloor(const CBTree *tree, const ArcRange &key) {
    const ArcRange *best = nullptr;
    for (BTreeNode *node = tree->m_root; node;) {
        u32 i = node->count;
        while (i && tree->m_compare(&key, node->item[i - 1], nullptr) < 0) --i;
        if (i) best = (const ArcRange *)node->item[i - 1];
        node = node->child[i];
    }
    return best;
}

} // namespace

CArcAllocator::CArcAllocator()
    : m_bySize(CompareSize, sizeof(ArcRange)), m_byOffset(CompareOffset, sizeof(ArcRange)) {}

CArcAllocator::~CArcAllocator() {
    m_pending.DeleteAll();
    m_toRelease.DeleteAll();
    m_spare.DeleteAll();
}

// Either branch takes the head off the list, which is what ends the loop.
void CArcAllocator::Recycle(ArcDeferredList *list) {
    while (ArcDeferredFree *node = list->Head()) {
        if (m_spareCount < ARC_SPARE_NODES) {
            m_spare.LinkTail(node);
            ++m_spareCount;
        } else {
            delete node;
        }
    }
}

void CArcAllocator::Reset(u32 blockSize) {
    // The rounding masks work only for a power of two.
    ASSERT(blockSize && !(blockSize & (blockSize - 1)));
    m_blockSize = blockSize;
    m_end = 0;
    BTreeClear(&m_bySize);
    BTreeClear(&m_byOffset);
    Recycle(&m_pending);
    Recycle(&m_toRelease);
}

void CArcAllocator::InsertFree(const ArcRange &range) {
    BTreeInsert(&m_bySize, &range);
    BTreeInsert(&m_byOffset, &range);
}

void CArcAllocator::RemoveFree(const ArcRange &range) {
    ArcRange copy = range; // range may live in a tree node
    ASSERT(BTreeRemove(&m_bySize, &copy));
    ASSERT(BTreeRemove(&m_byOffset, &copy));
}

u64 CArcAllocator::Allocate(u32 size) {
    ASSERT(size && m_blockSize);
    // Widened to 64 bits so that a size near 4 GiB does not wrap. With blocks of 16, a size of 20
    // becomes (20 + 15) & ~15 = 32.
    u64 bytes = (size + (u64)m_blockSize - 1) & ~(u64)(m_blockSize - 1);
    ArcRange key{0, bytes};
    if (const ArcRange *fit = FindCeiling(&m_bySize, key)) {
        ArcRange found = *fit;
        RemoveFree(found);
        // The front is used and the rest goes straight back without a merge: the range after it
        // was not free, or the two would already be one.
        if (found.size > bytes) InsertFree({found.offset + bytes, found.size - bytes});
        return found.offset;
    }
    u64 offset = m_end;
    m_end += bytes;
    return offset;
}

void CArcAllocator::FreeDeferred(u64 offset, u32 size) {
    ASSERT(size && !(offset & (m_blockSize - 1)));
    ArcDeferredFree *node = m_spare.Head();
    if (node) {
        --m_spareCount;
    } else {
        node = NEW(ArcDeferredFree);
    }
    // Rounded exactly as in Allocate, so the whole blocks handed out come back.
    node->range = {offset, (size + (u64)m_blockSize - 1) & ~(u64)(m_blockSize - 1)};
    m_pending.LinkTail(node); // moves a spare over
}

void CArcAllocator::BeginCommit() {
    m_toRelease.MoveRange(&m_pending, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

void CArcAllocator::CancelCommit() {
    // Ahead of what was freed since, keeping the order the frees were made in.
    m_pending.MoveRange(&m_toRelease, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
}

void CArcAllocator::ReleaseDeferred() {
    for (ArcDeferredFree *node = m_toRelease.Head(); node; node = m_toRelease.Next(node))
        Release(node->range);
    Recycle(&m_toRelease);
}

void CArcAllocator::AddFree(u64 offset, u64 size) {
    if (size) Release({offset, size});
}

// With the end at 100, releasing 16..24 between free 8..16 and 24..32 leaves one free range 8..32.
// A range that reaches the end is not stored but cuts the end back.
void CArcAllocator::Release(const ArcRange &range) {
    if (range.offset + range.size < m_end) {
        ArcRange merged = range;
        ArcRange key{range.offset, 0};
        if (const ArcRange *before = FindFloor(&m_byOffset, key)) {
            if (before->offset + before->size == range.offset) {
                // Copied first, because the removal changes the tree that before points into.
                ArcRange b = *before;
                RemoveFree(b);
                merged.offset = b.offset;
                merged.size += b.size;
            }
        }
        key.offset = range.offset + range.size;
        if (const ArcRange *after = (const ArcRange *)BTreeFind(&m_byOffset, &key, CompareOffset, nullptr)) {
            ArcRange a = *after;
            RemoveFree(a);
            merged.size += a.size;
        }
        InsertFree(merged);
        return;
    }
    m_end = range.offset;
    CBTreeIter iter;
    const ArcRange *highest = (const ArcRange *)BTreeIterLast(&iter, &m_byOffset);
    ArcRange last = highest ? *highest : ArcRange{0, 0};
    BTreeIterClose(&iter);
    // One step is enough, since free neighbours are already merged. With 8..16 free and the end at
    // 24, releasing 16..24 moves the end to 16 and then to 8.
    if (highest && last.offset + last.size == m_end) {
        RemoveFree(last);
        m_end = last.offset;
    }
}

u32 CArcAllocator::FreeRangeCount() const {
    TArray<ArcRange> ranges;
    const_cast<CArcAllocator *>(this)->GetFreeRanges(&ranges);
    return ranges.Count();
}

void CArcAllocator::GetFreeRanges(TArray<ArcRange> *ranges) {
    ranges->Clear();
    CBTreeIter iter;
    for (auto *r = (const ArcRange *)BTreeIterLast(&iter, &m_byOffset); r;
         r = (const ArcRange *)BTreeIterPrev(&iter))
        ranges->Add(*r);
    BTreeIterClose(&iter);
    // The walk ran from the highest offset down, so reversing gives ascending order.
    std::reverse(ranges->Ptr(), ranges->Term());
}
