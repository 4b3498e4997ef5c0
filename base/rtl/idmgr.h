// Small integer ids for objects. Ids start at 0; a freed id is reused before a new one is made, the most
// recently freed first, so ids stay dense. Owners that share a manager between threads lock around it.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

template <typename T> class TIdMgr {
public:
    u32 New(T *object) {
        ASSERT(object);
        if (m_freeIds.Count()) {
            u32 id = m_freeIds.Pop();
            m_refArray[id] = object;
            return id;
        }
        return m_refArray.Add(object);
    }
    // The object of an id; a freed id gives null only for id 0.
    T *Get(u32 index) const {
        ASSERT(index < m_refArray.Count());
        ASSERT(!index || m_refArray[index]);
        return m_refArray[index];
    }
    void Delete(u32 index) {
        ASSERT(index < m_refArray.Count());
        ASSERT(m_refArray[index]);
        m_refArray[index] = nullptr;
        m_freeIds.Add(index);
    }
    // One past the largest id handed out so far.
    u32 Count() const { return m_refArray.Count(); }

    TArray<T *> m_refArray; // indexed by id; null marks a free id
    TArray<u32> m_freeIds;  // used as a stack
};
