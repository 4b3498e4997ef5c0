// Growable ring buffer of plain elements, oldest first. The contents run from head to tail, wrapping at
// the storage end; the ring never shrinks by itself.
#pragma once

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/types.h"

#include <cstring>
#include <type_traits>

template <typename T> class TFifo {
    static_assert(std::is_trivially_copyable_v<T>, "a ring moves its elements as bytes");

public:
    TFifo() = default;
    TFifo(const TFifo &) = delete;
    TFifo &operator=(const TFifo &) = delete;
    ~TFifo() { FREE(m_start); }

    u32 Count() const { return m_count; }
    u32 Capacity() const { return m_alloc; }

    void Push(const T &element) {
        T copy = element; // the element may live inside the ring
        if (m_count + 1 > m_alloc) SetCapacity(CalcAlloc(m_count + 1));
        *m_tail = copy;
        if (++m_tail == m_end) m_tail = m_start;
        ++m_count;
    }
    T Pop() {
        ASSERT(m_count);
        T element = *m_head;
        if (++m_head == m_end) m_head = m_start;
        --m_count;
        return element;
    }
    // The oldest element.
    T &Head() {
        ASSERT(m_count);
        return *m_head;
    }
    // The element index places after the oldest.
    T &operator[](u32 index) {
        ASSERT(index < m_count);
        u32 ahead = (u32)(m_end - m_head);
        return index < ahead ? m_head[index] : m_start[index - ahead];
    }

    // Drops the oldest elements when count is below the current count, moves the ring when the capacity
    // changes, then sets the count (elements added at the tail are not initialised).
    void SetCount(u32 capacity, u32 count) {
        ASSERT(count <= capacity);
        if (count < m_count) {
            u32 drop = m_count - count;
            u32 ahead = (u32)(m_end - m_head);
            m_head = drop < ahead ? m_head + drop : m_start + (drop - ahead);
            m_count = count;
        }
        if (capacity != m_alloc) SetCapacity(capacity);
        m_count = count;
        m_tail = Wrap(m_head + count);
    }

    // New capacity for a requested one: never below the current; at first exactly the request; then
    // doubling below 64 elements and steps of 64 from there.
    u32 CalcAlloc(u32 requested) {
        u32 current = m_alloc;
        if (requested <= current) return current;
        if (!current) return requested;
        u32 twice = 2 * current;
        if (requested >= (twice > m_chunkSize ? twice : m_chunkSize)) return requested;
        if (requested >= 64 && !m_chunkSize) m_chunkSize = 64;
        if (m_chunkSize) {
            if (current + m_chunkSize >= requested) return current + m_chunkSize;
            return (requested + m_chunkSize - 1) / m_chunkSize * m_chunkSize;
        }
        return twice;
    }

    u32 m_count = 0;
    u32 m_alloc = 0;     // capacity in elements
    u32 m_chunkSize = 0; // growth step, 0 until the growth rule sets it
    T *m_start = nullptr;
    T *m_tail = nullptr; // where the next element is written
    T *m_head = nullptr; // the oldest element
    T *m_end = nullptr;

private:
    T *Wrap(T *p) const { return p >= m_end ? p - m_alloc : p; }

    // Moves the ring into a block of exactly capacity elements (capacity >= count).
    void SetCapacity(u32 capacity) {
        ASSERT(capacity >= m_count);
        u32 ahead = (u32)(m_end - m_head); // elements from head to the old storage end
        bool wraps = m_count > ahead;
        if (!capacity) {
            FREE(m_start);
            m_start = m_tail = m_head = m_end = nullptr;
            m_alloc = 0;
            return;
        }
        // Growing in place: only the storage end moves, or the wrapped part from head to the old end
        // moves to the end of the enlarged block.
        if (m_start && capacity > m_alloc &&
            MemRealloc(m_start, capacity * (u32)sizeof(T), MEM_REALLOC_IN_PLACE, __FILE__, __LINE__)) {
            m_end = m_start + capacity;
            if (wraps) {
                T *newHead = m_end - ahead;
                memmove((void *)newHead, m_head, ahead * sizeof(T));
                m_head = newHead;
            }
            m_alloc = capacity;
            m_tail = Wrap(m_head + m_count);
            return;
        }
        T *block = (T *)ALLOC(capacity * (u32)sizeof(T));
        if (m_count) {
            u32 first = wraps ? ahead : m_count;
            memcpy((void *)block, m_head, first * sizeof(T));
            memcpy((void *)(block + first), m_start, (m_count - first) * sizeof(T));
        }
        FREE(m_start);
        m_start = m_head = block;
        m_end = block + capacity;
        m_alloc = capacity;
        m_tail = Wrap(m_head + m_count);
    }
};
