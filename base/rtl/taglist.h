// Doubly linked list of pointer entries. Entries come from blocks owned by the list and are recycled
// through a spare list; the values are the owner's to free. The list must be empty when destroyed.
#pragma once

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/types.h"

constexpr u32 TAGLIST_MIN_BLOCK = 21;
constexpr u32 TAGLIST_MAX_BLOCK = 2730;

template <typename T> class TTagList {
public:
    struct Entry {
        T *value;
        Entry *next;
        Entry *prev;
    };
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(Entry *entry) : m_ptr(entry) {}
        explicit operator bool() const { return m_ptr != nullptr; }
        T *Value() const {
            ASSERT(m_ptr);
            return m_ptr->value;
        }
        Iterator Next() const {
            ASSERT(m_ptr);
            return Iterator(m_ptr->next);
        }
        Iterator Prev() const {
            ASSERT(m_ptr);
            return Iterator(m_ptr->prev);
        }
        bool operator==(const Iterator &other) const { return m_ptr == other.m_ptr; }

        Entry *m_ptr = nullptr;
    };

    TTagList() = default;
    TTagList(const TTagList &) = delete;
    TTagList &operator=(const TTagList &) = delete;
    ~TTagList() {
        ASSERT(!m_head);
        while (Block *block = m_blocks) {
            m_blocks = block->next;
            FREE(block);
        }
    }

    Iterator Head() const { return Iterator(m_head); }
    Iterator Tail() const { return Iterator(m_tail); }

    // Links a new entry after the given one, or at the tail when none is given.
    Iterator Insert(T *value, Iterator after = Iterator()) {
        if (!m_spare) AllocBlock();
        Entry *entry = m_spare;
        m_spare = entry->next;
        entry->value = value;
        Entry *prev = after.m_ptr ? after.m_ptr : m_tail;
        entry->prev = prev;
        entry->next = prev ? prev->next : m_head;
        if (entry->next) {
            entry->next->prev = entry;
        } else {
            m_tail = entry;
        }
        if (prev) {
            prev->next = entry;
        } else {
            m_head = entry;
        }
        return Iterator(entry);
    }

    // Unlinks the entry and keeps it for reuse; the value is not freed.
    void Remove(const Iterator &iterator) {
        ASSERT(iterator.m_ptr);
        Entry *entry = iterator.m_ptr;
        if (entry->prev) {
            entry->prev->next = entry->next;
        } else {
            m_head = entry->next;
        }
        if (entry->next) {
            entry->next->prev = entry->prev;
        } else {
            m_tail = entry->prev;
        }
        entry->value = nullptr;
        entry->prev = nullptr;
        entry->next = m_spare;
        m_spare = entry;
    }

    Entry *m_head = nullptr;
    Entry *m_tail = nullptr;
    Entry *m_spare = nullptr; // singly linked through next
    struct Block {
        Block *next; // the entries follow
    } *m_blocks = nullptr;
    u32 m_blockSize = 0; // entries in the last block allocated

private:
    // Each block holds twice the entries of the one before, from 21 up to 2730.
    void AllocBlock() {
        u32 count = 2 * m_blockSize > TAGLIST_MIN_BLOCK ? 2 * m_blockSize : TAGLIST_MIN_BLOCK;
        if (count > TAGLIST_MAX_BLOCK) count = TAGLIST_MAX_BLOCK;
        auto *block = (Block *)ALLOC((u32)(sizeof(Block) + count * sizeof(Entry)));
        block->next = m_blocks;
        m_blocks = block;
        m_blockSize = count;
        auto *entries = (Entry *)(block + 1);
        for (u32 i = count; i > 0; --i) {
            entries[i - 1].next = m_spare;
            m_spare = &entries[i - 1];
        }
    }
};
