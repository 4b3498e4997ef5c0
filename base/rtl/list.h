// Intrusive doubly linked lists. A node embeds a TLink; the list knows the link's offset inside the node,
// so one node can sit in several lists. A link's next field holds the next NODE's address, or the
// terminator's pseudo-node address with bit 0 set at the end of the ring.
#pragma once

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/types.h"

#include <cstddef>

constexpr i32 LINK_OFFSET_UNINIT = (i32)0xDDDDDDDD;
constexpr u32 LIST_LINK_AFTER = 1;
constexpr u32 LIST_LINK_BEFORE = 2;

inline bool TermCheck(unsigned_ptr next) {
    return (next & 1) != 0;
}

class TLink {
public:
    TLink() {
        ASSERT(!((unsigned_ptr)this & 3));
        Reset();
    }
    TLink(const TLink &) : TLink() {}
    TLink &operator=(const TLink &) { return *this; }
    ~TLink() { Unlink(); }

    bool IsLinked() const { return m_prevLink != this; }
    // Joins the neighbours and makes the link lone again; a lone link stays as it is.
    void Unlink() {
        TLink *next = NextLink();
        next->m_prevLink = m_prevLink;
        m_prevLink->m_nextNode = m_nextNode;
        Reset();
    }

    TLink *m_prevLink;       // the previous LINK in the ring
    unsigned_ptr m_nextNode; // the next NODE, or the terminator's pseudo-node with bit 0 set

    // The node this link belongs to: the predecessor's next field holds it.
    unsigned_ptr Node() const { return m_prevLink->m_nextNode & ~(unsigned_ptr)1; }
    TLink *NextLink() const {
        return (TLink *)((unsigned_ptr)this + ((m_nextNode & ~(unsigned_ptr)1) - Node()));
    }
    void Reset() {
        m_prevLink = this;
        m_nextNode = (unsigned_ptr)this + 1;
    }
};

template <typename T> class TList {
public:
    TList() { m_terminator.m_nextNode = TerminatorNext(); }
    // A list never owns its nodes, and a node has one link per list, so a copy holds no nodes: only an
    // empty list is copied (as an array of lists does when it moves its block), keeping its link offset.
    TList(const TList &other) : TList() {
        ASSERT(!other.Head());
        SetLinkOffset(other.m_linkOffset);
    }
    TList &operator=(const TList &) = delete;
    ~TList() {
        if (Head()) UnlinkAll();
    }

    void SetLinkOffset(i32 offset) {
        ASSERT(!Head());
        m_linkOffset = offset;
        m_terminator.m_prevLink = &m_terminator;
        m_terminator.m_nextNode = TerminatorNext();
    }

    T *Head() const {
        unsigned_ptr next = m_terminator.m_nextNode;
        return TermCheck(next) ? nullptr : (T *)next;
    }
    T *Tail() const {
        if (m_terminator.m_prevLink == &m_terminator) return nullptr;
        return NodeOf(m_terminator.m_prevLink);
    }
    T *Next(const T *node) const {
        ASSERT(node);
        unsigned_ptr next = LinkOf(node)->m_nextNode;
        return TermCheck(next) ? nullptr : (T *)next;
    }
    T *Prev(const T *node) const {
        ASSERT(node);
        unsigned_ptr prev = LinkOf(node)->m_prevLink->m_prevLink->m_nextNode;
        return TermCheck(prev) ? nullptr : (T *)prev;
    }

    // Links node after or before existingNode (null: at the head or the tail). A node already in a list
    // with the same offset moves.
    void Link(T *node, u32 linkType, T *existingNode) {
        ASSERT(node != existingNode);
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
        TLink *link = LinkOf(node);
        TLink *existing = existingNode ? LinkOf(existingNode) : &m_terminator;
        link->Unlink();
        if (linkType == LIST_LINK_AFTER) {
            link->m_prevLink = existing;
            link->m_nextNode = existing->m_nextNode;
            ASSERT(m_linkOffset == CalcLinkOffset(existing));
            existing->NextLink()->m_prevLink = link;
            existing->m_nextNode = (unsigned_ptr)node;
        } else {
            link->m_prevLink = existing->m_prevLink;
            link->m_nextNode = existing->m_prevLink->m_nextNode;
            existing->m_prevLink->m_nextNode = (unsigned_ptr)node;
            existing->m_prevLink = link;
        }
    }
    void LinkHead(T *node) { Link(node, LIST_LINK_AFTER, nullptr); }
    void LinkTail(T *node) { Link(node, LIST_LINK_BEFORE, nullptr); }
    void Unlink(T *node) {
        ASSERT(node);
        LinkOf(node)->Unlink();
    }
    // Takes every node out of the list; frees nothing.
    void UnlinkAll() {
        TLink *link = m_terminator.m_prevLink;
        while (link != &m_terminator) {
            TLink *prev = link->m_prevLink;
            link->Reset();
            link = prev;
        }
        m_terminator.m_prevLink = &m_terminator;
        m_terminator.m_nextNode = TerminatorNext();
    }
    // Deletes every node; each node's destructor takes it out of its lists.
    void DeleteAll() {
        while (T *node = Head()) delete node;
    }
    T *New() {
        T *node = NEW(T);
        LinkTail(node);
        return node;
    }
    // Splices the nodes strictly between after and end of another list (null: from its head, to its
    // tail) into this list after or before existing (null: at the head or the tail), keeping their order.
    void MoveRange(TList *list, T *after, T *end, u32 linkType, T *existing) {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        ASSERT(m_linkOffset == list->m_linkOffset);
        const TLink *sourceTerminator = &list->m_terminator;
        ASSERT(sourceTerminator != &m_terminator);
        T *firstNode = after ? list->Next(after) : list->Head();
        if (!firstNode || firstNode == end) return;
        TLink *firstLink = LinkOf(firstNode);
        TLink *beforeLink = end ? LinkOf(end) : &list->m_terminator;
        ASSERT(firstLink != beforeLink);
        TLink *lastLink = beforeLink->m_prevLink;
        TLink *afterLink = firstLink->m_prevLink;

        TLink *prevLink, *nextLink;
        switch (linkType) {
        case LIST_LINK_AFTER:
            prevLink = existing ? LinkOf(existing) : &m_terminator;
            nextLink = prevLink->NextLink();
            break;
        case LIST_LINK_BEFORE:
            nextLink = existing ? LinkOf(existing) : &m_terminator;
            prevLink = nextLink->m_prevLink;
            break;
        default: FATAL("No valid case for switch variable 'linkType'");
        }
        // Close the source up.
        afterLink->m_nextNode = lastLink->m_nextNode;
        beforeLink->m_prevLink = afterLink;
        // Insert the run.
        firstLink->m_prevLink = prevLink;
        lastLink->m_nextNode = prevLink->m_nextNode;
        prevLink->m_nextNode = (unsigned_ptr)firstNode;
        nextLink->m_prevLink = lastLink;
    }

    i32 m_linkOffset = LINK_OFFSET_UNINIT;
    TLink m_terminator;

private:
    unsigned_ptr TerminatorNext() const {
        return ((unsigned_ptr)&m_terminator - (unsigned_ptr)(intptr_t)m_linkOffset) | 1;
    }
    TLink *LinkOf(const T *node) const { return (TLink *)((unsigned_ptr)node + (intptr_t)m_linkOffset); }
    T *NodeOf(const TLink *link) const { return (T *)((unsigned_ptr)link - (intptr_t)m_linkOffset); }
    static i32 CalcLinkOffset(const TLink *link) { return (i32)((unsigned_ptr)link - link->Node()); }
};

// A list whose link offset is fixed by its type: TListDeclare<Item, offsetof(Item, link)>.
template <typename T, size_t OFFSET> class TListDeclare : public TList<T> {
public:
    TListDeclare() { this->SetLinkOffset((i32)OFFSET); }
};

// A ring without a head: every member knows the ring's owner. A lone member points to itself.
class CRingLink {
public:
    CRingLink() : m_prev(this), m_next(this), m_owner(nullptr) {}
    CRingLink(const CRingLink &) = delete;
    CRingLink &operator=(const CRingLink &) = delete;
    ~CRingLink() { Unlink(); }

    bool IsLinked() const { return m_next != this; }
    // Links this member (taken out of its ring first) behind another member.
    void LinkAfter(CRingLink *member) {
        Unlink();
        m_prev = member;
        m_next = member->m_next;
        member->m_next->m_prev = this;
        member->m_next = this;
        m_owner = member->m_owner;
    }
    void Unlink() {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_prev = m_next = this;
        m_owner = nullptr;
    }
    void SetOwner(void *owner) {
        CRingLink *member = this;
        do {
            member->m_owner = owner;
            member = member->m_next;
        } while (member != this);
    }
    void UnlinkAll() {
        CRingLink *member = m_next;
        while (member != this) {
            CRingLink *next = member->m_next;
            member->m_prev = member->m_next = member;
            member->m_owner = nullptr;
            member = next;
        }
        m_prev = m_next = this;
        m_owner = nullptr;
    }
    CRingLink *Next() const { return m_next; }
    CRingLink *Prev() const { return m_prev; }
    void *Owner() const { return m_owner; }

private:
    CRingLink *m_prev;
    CRingLink *m_next;
    void *m_owner;
};
