// Intrusive chained hash table. Each node embeds a THashLink and sits in two lists at once: the full
// list, which gives the table its iteration order (the order of Add unless reordered with Link), and the
// list of its slot. The table works on 32-bit hash values the caller computes; the key class of an
// instance adds Find by key. Nodes are never owned, allocated or freed by the table.
//
// Usage:
//   struct Item { u32 id; THashLink link; ... };
//   THashDeclare<Item, HashKeyU32, offsetof(Item, link)> table;
//   table.Add(item, HashU32(item->id)); table.Find(id);
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

constexpr u32 HASH_BYTES_SEED = 0x325D1EAE;
constexpr u32 HASH_DEFAULT_SLOTS = 8;
constexpr u32 HASH_MAX_SLOTS = 1024;

// The byte hash: h = seed; per byte b, h += T[h >> 24] ^ T[b] ^ (h >> 6) over the fixed 256-word table T.
// The seed form continues a hash over several pieces.
u32 HashBytes(const void *data, u32 bytes, u32 seed = HASH_BYTES_SEED);
// The 256 words of the byte hash's table (the compressor's position hash sums them too).
const u32 *HashGetByteTable();
extern const u32 g_hashByteTable[256];

// The byte hash of a key's bytes in memory order, unrolled for the fixed sizes that table lookups hash.
template <typename Key> inline u32 HashFixed(Key key) {
    u8 bytes[sizeof(Key)];
    memcpy(bytes, &key, sizeof(Key));
    u32 h = HASH_BYTES_SEED;
    for (u32 i = 0; i < sizeof(Key); ++i)
        h += g_hashByteTable[h >> 24] ^ g_hashByteTable[bytes[i]] ^ (h >> 6);
    return h;
}
inline u32 HashU32(u32 key) {
    return HashFixed(key);
}
inline u32 HashU64(u64 key) {
    return HashFixed(key);
}

class THashLink {
public:
    bool IsLinked() const { return m_linkToFull.IsLinked(); }
    u32 GetHash() const { return m_hash; }

    u32 m_hash = 0; // hash value of the node's key, stored by Add
    TLink m_linkToFull;
    TLink m_linkToSlot;
};

// Key classes: Key is the type Find takes, Hash computes its hash, Equal compares it with a node.
struct HashKeyNone {
    struct NoKey {};
    using Key = NoKey;
};

// A u32 key in the node's first word.
struct HashKeyU32 {
    using Key = u32;
    static u32 Hash(u32 key) { return HashU32(key); }
    template <typename T> static bool Equal(const T *node, u32 key) {
        u32 nodeKey;
        memcpy(&nodeKey, (const void *)node, sizeof(nodeKey));
        return nodeKey == key;
    }
};

// A two-word key in the node's first two words (the first word in the low half).
struct HashKeyU64 {
    using Key = u64;
    static u32 Hash(u64 key) { return HashU64(key); }
    template <typename T> static bool Equal(const T *node, u64 key) {
        u64 nodeKey;
        memcpy(&nodeKey, (const void *)node, sizeof(nodeKey));
        return nodeKey == key;
    }
};

// A wide-string name compared ignoring the case of A-Z; the node gives it by GetHashName().
struct HashKeyStrI {
    using Key = const wchar *;
    static u32 Hash(const wchar *key) { return StrHashI(key); }
    template <typename T> static bool Equal(const T *node, const wchar *key) {
        return !StrCmpI(node->GetHashName(), key);
    }
};

template <typename T, typename K = HashKeyNone> class THash {
public:
    THash() = default;
    THash(const THash &) = delete;
    THash &operator=(const THash &) = delete;
    ~THash() {
        m_slotListArray.Clear();
        if (m_fullList.Head()) m_fullList.UnlinkAll();
    }

    // Sets the offset of the THashLink inside the node and gives the table its first 8 slots.
    void SetLinkOffset(i32 offset) {
        ASSERT(!m_fullList.Head());
        ASSERT(!m_slotListArray.Count());
        ASSERT(!m_slotMask);
        m_linkOffset = offset;
        m_fullList.SetLinkOffset(offset + (i32)offsetof(THashLink, m_linkToFull));
        if (!m_slotMask) SetSlotCount(HASH_DEFAULT_SLOTS);
    }

    void Add(T *node, u32 hash) {
        LinkOf(node)->m_hash = hash;
        u32 slot = hash & m_slotMask;
        u32 slotCount = m_slotMask + 1;
        if (2 * slotCount <= m_maxSlotCount) {
            // A slot that already holds 4 nodes would hold 5: double first.
            u32 nodes = 0;
            const TList<T> &list = m_slotListArray[slot];
            for (T *n = list.Head(); n && nodes < 4; n = list.Next(n)) ++nodes;
            if (nodes >= 4) {
                SetSlotCount(2 * slotCount);
                slot = hash & m_slotMask;
            }
        }
        m_fullList.LinkTail(node);
        m_slotListArray[slot].LinkTail(node);
    }

    // The first node (in the slot's order, which is the full list's order) with the key.
    T *Find(typename K::Key key) const {
        static_assert(!std::is_same_v<K, HashKeyNone>, "a table without a key class finds by hash only");
        u32 hash = K::Hash(key);
        if (!m_slotMask) return nullptr;
        // Walks the slot's links directly: a node's stored hash and its successor in the slot both sit in
        // its THashLink.
        const TList<T> &list = m_slotListArray[hash & m_slotMask];
        const intptr_t linkOffset = m_linkOffset;
        for (unsigned_ptr next = list.m_terminator.m_nextNode; !TermCheck(next);) {
            const THashLink *link = (const THashLink *)(next + linkOffset);
            if (link->m_hash == hash && K::Equal((const T *)next, key)) return (T *)next;
            next = link->m_linkToSlot.m_nextNode;
        }
        return nullptr;
    }
    // Nodes added under a hash value, for owners that compare their keys themselves: the first such node,
    // then the next one in the same slot after a given node.
    T *FindHash(u32 hash) const {
        if (!m_slotMask) return nullptr;
        return NextInSlot(m_slotListArray[hash & m_slotMask].Head(), hash);
    }
    T *FindHashNext(const T *node, u32 hash) const {
        return NextInSlot(m_slotListArray[hash & m_slotMask].Next(node), hash);
    }

    // Takes the node out of the table (no effect on a node that is in none).
    void Unlink(T *node) {
        THashLink *link = LinkOf(node);
        link->m_linkToFull.Unlink();
        link->m_linkToSlot.Unlink();
    }

    // Reorders the iteration order only.
    void Link(T *node, u32 linkType, T *existingNode) {
        THashLink &link = *LinkOf(node);
        ASSERT(link.m_linkToFull.IsLinked());
        m_fullList.Link(node, linkType, existingNode);
    }

    // Iteration over the full list.
    T *Head() const { return m_fullList.Head(); }
    T *Tail() const { return m_fullList.Tail(); }
    T *Next(const T *node) const { return m_fullList.Next(node); }
    T *Prev(const T *node) const { return m_fullList.Prev(node); }

    // Rebuilds the slots; every slot list keeps the full list's order. Uses the stored hashes only.
    void SetSlotCount(u32 count) {
        ASSERT(!(count & (count - 1)));
        ASSERT(count >= 2);
        if (count == m_slotListArray.Count()) return;
        m_slotMask = count - 1;
        for (u32 i = 0; i < m_slotListArray.Count(); ++i) m_slotListArray[i].UnlinkAll();
        m_slotListArray.Clear();
        m_slotListArray.SetCount(count, count);
        i32 slotOffset = m_linkOffset + (i32)offsetof(THashLink, m_linkToSlot);
        for (u32 i = 0; i < count; ++i) m_slotListArray[i].SetLinkOffset(slotOffset);
        for (T *node = m_fullList.Head(); node; node = m_fullList.Next(node)) {
            m_slotListArray[LinkOf(node)->m_hash & m_slotMask].LinkTail(node);
        }
    }
    u32 GetSlotCount() const { return m_slotListArray.Count(); }

    THashLink *LinkOf(const T *node) const {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return (THashLink *)((unsigned_ptr)node + (intptr_t)m_linkOffset);
    }

    TList<T> m_fullList;
    i32 m_linkOffset = LINK_OFFSET_UNINIT;
    TFArray<TList<T>> m_slotListArray;
    u32 m_slotMask = 0;
    u32 m_maxSlotCount = HASH_MAX_SLOTS;

private:
    T *NextInSlot(T *node, u32 hash) const {
        const TList<T> &list = m_slotListArray[hash & m_slotMask];
        while (node && LinkOf(node)->m_hash != hash) node = list.Next(node);
        return node;
    }
};

// A table whose link offset is fixed by its type: THashDeclare<Node, Key, offsetof(Node, link)>.
template <typename T, typename K, size_t OFFSET> class THashDeclare : public THash<T, K> {
public:
    THashDeclare() { this->SetLinkOffset((i32)OFFSET); }
};
