// Intrusive priority queue, smallest priority first. Each node embeds a priority link that remembers its
// queue and its index in the heap array, so any queued node is removed in O(log n) by its index, and
// destroying a queued node takes it out of its queue.
//
// The order is fixed by the queue instance:
//   PriQOrderTime:  u32 millisecond times; a comes before b when (i32)(a - b) < 0, so the order
//                   survives the wrap of the clock (times must lie within 2^31 ms of each other).
//   PriQOrderFloat: floats compared with less-than.
//
// Usage:
//   struct Timer { TTimePriority<Timer> priority; ... };
//   TPriQDeclare<Timer, PriQOrderTime, offsetof(Timer, priority)> queue;
//   timer->priority.SetPriority(dueMs); queue.Add(timer); ... queue.Dequeue();
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <cstddef>

struct PriQOrderTime {
    using Value = u32;
    static bool Before(u32 a, u32 b) { return (i32)(a - b) < 0; }
};

struct PriQOrderFloat {
    using Value = float;
    static bool Before(float a, float b) { return a < b; }
};

template <typename T, typename Order> class TPriQ;

template <typename T, typename Order> class TPriorityLink {
public:
    using Value = typename Order::Value;

    TPriorityLink() = default;
    explicit TPriorityLink(Value priority) : m_priority(priority) {}
    TPriorityLink(const TPriorityLink &) = delete;
    TPriorityLink &operator=(const TPriorityLink &) = delete;
    ~TPriorityLink() { Unlink(); }

    bool IsLinked() const { return m_queue != nullptr; }
    TPriQ<T, Order> *GetQueue() const { return m_queue; }
    u32 GetIndex() const { return m_index; }
    Value GetPriority() const { return m_priority; }

    // A queued node is taken out, given the new priority and queued again; an unqueued node only
    // stores it.
    void SetPriority(Value priority) {
        TPriQ<T, Order> *queue = m_queue;
        if (!queue) {
            m_priority = priority;
            return;
        }
        T *node = queue->Remove(m_index);
        m_priority = priority;
        queue->Add(node);
    }
    // Takes the node out of its queue; nothing happens when it is not queued.
    void Unlink() {
        if (m_queue) m_queue->Remove(m_index);
    }
    bool Before(const TPriorityLink &other) const { return Order::Before(m_priority, other.m_priority); }

private:
    friend class TPriQ<T, Order>;
    TPriQ<T, Order> *m_queue = nullptr; // the queue holding the node, null when not queued
    u32 m_index = 0;                    // index in the queue's heap array while queued, else 0
    Value m_priority{};
};

template <typename T> using TTimePriority = TPriorityLink<T, PriQOrderTime>;
template <typename T> using TFloatPriority = TPriorityLink<T, PriQOrderFloat>;

template <typename T, typename Order> class TPriQ {
public:
    using Link = TPriorityLink<T, Order>;

    TPriQ() : m_nodes(64) {}
    TPriQ(const TPriQ &) = delete;
    TPriQ &operator=(const TPriQ &) = delete;
    ~TPriQ() { Clear(); }

    void SetLinkOffset(i32 offset) {
        ASSERT(m_linkOffset == LINK_OFFSET_UNINIT);
        m_linkOffset = offset;
    }

    u32 Count() const { return m_nodes.Count(); }
    // The node with the smallest priority, null when the queue is empty.
    T *Root() const { return m_nodes.Count() ? m_nodes.m_data[0] : nullptr; }
    // The node at a heap index (0 is the root); walks over the queue in heap order.
    T *operator[](u32 index) const { return m_nodes[index]; }

    void Add(T *node) {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        Link *priority = LinkOf(node);
        ASSERT(!priority->IsLinked());
        u32 index = m_nodes.Count();
        m_nodes.Add(node);
        while (index > 0) {
            u32 parent = (index - 1) / 2;
            T *parentNode = m_nodes.m_data[parent];
            // Ties stop the climb: a node added later stays behind an equal one.
            if (!priority->Before(*LinkOf(parentNode))) break;
            Place(parentNode, index);
            index = parent;
        }
        Place(node, index);
    }

    // Removes the node at a heap index and returns it.
    T *Remove(u32 index) {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        T *removed = m_nodes[index];
        Link *removedLink = LinkOf(removed);
        removedLink->m_queue = nullptr;
        removedLink->m_index = 0;

        T *node = m_nodes.Pop();
        u32 count = m_nodes.Count();
        if (index == count) return removed;

        Link *priority = LinkOf(node);
        if (index > 0 && priority->Before(*LinkOf(m_nodes.m_data[(index - 1) / 2]))) {
            while (index > 0) {
                u32 parent = (index - 1) / 2;
                T *parentNode = m_nodes.m_data[parent];
                if (!priority->Before(*LinkOf(parentNode))) break;
                Place(parentNode, index);
                index = parent;
            }
        } else {
            for (u32 child = 2 * index + 1; child < count; child = 2 * index + 1) {
                T *childNode = m_nodes.m_data[child];
                if (child + 1 < count && LinkOf(m_nodes.m_data[child + 1])->Before(*LinkOf(childNode))) {
                    ++child;
                    childNode = m_nodes.m_data[child];
                }
                // Ties move the node further down.
                if (priority->Before(*LinkOf(childNode))) break;
                Place(childNode, index);
                index = child;
            }
        }
        Place(node, index);
        return removed;
    }

    // Removes and returns the root; null when the queue is empty.
    T *Dequeue() { return m_nodes.Count() ? Remove(0) : nullptr; }

    // Takes every node out (last to first) and frees the node array; no node is freed.
    void Clear() {
        for (u32 i = m_nodes.Count(); i > 0; --i) {
            Link *link = LinkOf(m_nodes.m_data[i - 1]);
            link->m_queue = nullptr;
            link->m_index = 0;
        }
        m_nodes.Clear();
    }

    Link *LinkOf(const T *node) const {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return (Link *)((unsigned_ptr)node + (intptr_t)m_linkOffset);
    }

    i32 m_linkOffset = LINK_OFFSET_UNINIT;

private:
    void Place(T *node, u32 index) {
        m_nodes.m_data[index] = node;
        Link *link = LinkOf(node);
        link->m_queue = this;
        link->m_index = index;
    }

    TArray<T *> m_nodes; // heap order: a node never comes before its parent
};

template <typename T> using TTimePriQ = TPriQ<T, PriQOrderTime>;
template <typename T> using TFloatPriQ = TPriQ<T, PriQOrderFloat>;

// A queue whose link offset is fixed by its type: TPriQDeclare<Node, Order, offsetof(Node, priority)>.
template <typename T, typename Order, size_t OFFSET> class TPriQDeclare : public TPriQ<T, Order> {
public:
    TPriQDeclare() { this->SetLinkOffset((i32)OFFSET); }
};
