// Growable arrays: TArray grows by its growth rule, TFArray always to exactly the size asked for.
// Elements that are trivially copyable move as bytes and are not initialised when added; other elements
// are constructed, copied and destroyed one by one.
#pragma once

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/core/types.h"

#include <cstring>
#include <new>
#include <type_traits>

// The growth rule: the new capacity for a request of R elements at capacity C with growth step S; may
// double the step.
u32 ArrayCalcAlloc(u32 requested, u32 current, u32 &chunkSize);
// Resizes a block in place when the heap can, else returns a fresh block (the caller moves the elements
// and frees the old one). 0 bytes gives null.
void *ArrayRealloc(void *block, u32 bytes);
// Resizes a block of plain bytes, keeping its contents up to the smaller size; the heap may move it (large
// blocks then move without copying). 0 bytes frees it and gives null.
void *ArrayReallocBytes(void *block, u32 bytes);

template <typename T, typename Derived> class TArrayBase {
public:
    T *m_data = nullptr;
    u32 m_alloc = 0;
    u32 m_count = 0;

    u32 Count() const { return m_count; }
    T *Ptr() { return m_data; }
    const T *Ptr() const { return m_data; }
    T *Term() { return m_data + m_count; }
    const T *Term() const { return m_data + m_count; }
    u32 Bytes() const { return m_count * (u32)sizeof(T); }
    T &Top() {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }
    T &operator[](u32 index) {
        ASSERT(index < m_count);
        return m_data[index];
    }
    const T &operator[](u32 index) const {
        ASSERT(index < m_count);
        return m_data[index];
    }

    // Raises the capacity to hold minAlloc elements (never lowers it); then the count becomes newCount.
    void Grow(u32 minAlloc, u32 newCount) {
        u32 alloc = m_alloc < minAlloc ? ((Derived *)this)->CalcAlloc(minAlloc) : m_alloc;
        Resize(alloc, newCount);
    }
    void SetCount(u32 count) { Grow(count, count); }
    void Reserve(u32 n) { Grow(m_count + n, m_count); }
    // Capacity exactly alloc (may shrink; 0 frees the block), keeping min(count, old count) elements.
    void SetAlloc(u32 alloc, u32 count) {
        ASSERT(count <= alloc);
        Resize(alloc, count);
    }
    u32 Add(const T &element) {
        // The count is kept in a local: a store of the element could otherwise alias it.
        const u32 count = m_count;
        if (count < m_alloc) [[likely]] {
            new (m_data + count) T(element);
            m_count = count + 1;
            return count;
        }
        // Plain elements go by value, so that callers need not build them in memory.
        if constexpr (std::is_trivially_copyable_v<T>) {
            return AddGrowingPlain(element);
        } else {
            return AddGrowing(element);
        }
    }
    u32 AddCount(const T *source, u32 n) {
        u32 first = m_count;
        Grow(m_count + n, m_count);
        for (u32 i = 0; i < n; ++i) new (m_data + m_count + i) T(source[i]);
        m_count += n;
        return first;
    }
    u32 Copy(const T *source, u32 n) {
        Resize(m_alloc, 0);
        AddCount(source, n);
        return n;
    }
    T *Insert(const T &element, u32 index) {
        ASSERT(index <= m_count);
        if (Contains(&element)) return Insert(T(element), index);
        u32 count = m_count;
        Grow(count + 1, count + 1);
        if constexpr (std::is_trivially_copyable_v<T>) {
            Move(index + 1, index, count - index);
            m_data[index] = element;
        } else {
            for (u32 i = count; i > index; --i) m_data[i] = m_data[i - 1];
            m_data[index] = element;
        }
        return m_data + index;
    }
    void DeleteOrdered(u32 index) {
        ASSERT(index < this->m_count);
        if constexpr (std::is_trivially_copyable_v<T>) {
            Move(index, index + 1, m_count - index - 1);
        } else {
            for (u32 i = index; i + 1 < m_count; ++i) m_data[i] = m_data[i + 1];
        }
        Truncate(m_count - 1);
    }
    void DeleteUnordered(u32 index) {
        ASSERT(index < this->m_count);
        if (index != m_count - 1) m_data[index] = m_data[m_count - 1];
        Truncate(m_count - 1);
    }
    T Pop() {
        ASSERT(this->m_count);
        T last = m_data[m_count - 1];
        Truncate(m_count - 1);
        return last;
    }
    void Truncate(u32 count) {
        ASSERT(count <= this->m_count);
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (u32 i = m_count; i > count; --i) m_data[i - 1].~T();
        }
        m_count = count;
    }
    // Overlapping move of count elements inside the array.
    void Move(u32 destIndex, u32 sourceIndex, u32 count) {
        ASSERT(destIndex + count <= this->m_count);
        ASSERT(sourceIndex + count <= this->m_count);
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (count) memmove(m_data + destIndex, m_data + sourceIndex, count * sizeof(T));
        } else if (destIndex < sourceIndex) {
            for (u32 i = 0; i < count; ++i) m_data[destIndex + i] = m_data[sourceIndex + i];
        } else {
            for (u32 i = count; i > 0; --i) m_data[destIndex + i - 1] = m_data[sourceIndex + i - 1];
        }
    }
    void ZeroRange(u32 index, u32 count) {
        static_assert(std::is_trivially_copyable_v<T>, "only plain elements can be zeroed");
        ASSERT(index + count <= m_count);
        if (count) memset((void *)(m_data + index), 0, count * sizeof(T));
    }
    // Takes ownership of a heap block holding count elements.
    void Attach(void *block, u32 count) {
        Clear();
        m_data = (T *)block;
        m_alloc = MemSize(block) / (u32)sizeof(T);
        m_count = count;
        ASSERT(m_alloc >= m_count);
    }
    // Binary search by the unsigned 32-bit key in each element's first word. Returns the element with
    // that key (the first among equals) or null; *index receives the lower bound.
    T *FindSorted(u32 key, u32 *index) {
        u32 lo = 0, hi = m_count;
        while (lo < hi) {
            u32 mid = lo + (hi - lo) / 2;
            if (KeyOf(m_data[mid]) >= key) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        if (index) *index = hi;
        return (hi < m_count && KeyOf(m_data[hi]) == key) ? m_data + hi : nullptr;
    }
    void Clear() {
        Truncate(0);
        MemFree(m_data);
        m_data = nullptr;
        m_alloc = 0;
    }

protected:
    TArrayBase() = default;
    ~TArrayBase() { Clear(); }
    void CopyFrom(const TArrayBase &other) {
        if (!other.m_count) return;
        Resize(other.m_count, 0);
        AddCount(other.m_data, other.m_count);
    }

private:
    // Add when the block is full. An element inside the array is copied out first, as growing may move
    // the block.
    [[gnu::noinline]] u32 AddGrowing(const T &element) {
        if (Contains(&element)) return AddGrowing(T(element));
        Grow(m_count + 1, m_count);
        new (m_data + m_count) T(element);
        return m_count++;
    }
    [[gnu::noinline]] u32 AddGrowingPlain(T element) {
        Grow(m_count + 1, m_count);
        m_data[m_count] = element;
        return m_count++;
    }
    static u32 KeyOf(const T &element) {
        u32 key;
        memcpy(&key, (const void *)&element, sizeof(key));
        return key;
    }
    bool Contains(const T *element) const { return element >= m_data && element < m_data + m_count; }

    // Sets the capacity to exactly alloc and the count to count, keeping the surviving elements.
    void Resize(u32 alloc, u32 count) {
        if (count < m_count) Truncate(count);
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (alloc != m_alloc) {
                m_data = (T *)ArrayReallocBytes(m_data, alloc * (u32)sizeof(T));
                m_alloc = alloc;
            }
        } else if (alloc != m_alloc) {
            T *block = (T *)ArrayRealloc(m_data, alloc * (u32)sizeof(T));
            if (block != m_data) {
                if (m_data) {
                    for (u32 i = 0; i < m_count; ++i) {
                        new (block + i) T(m_data[i]);
                        m_data[i].~T();
                    }
                    MemFree(m_data);
                }
                m_data = block;
            }
            m_alloc = alloc;
        }
        if constexpr (!std::is_trivially_constructible_v<T>) {
            for (u32 i = m_count; i < count; ++i) new (m_data + i) T();
        }
        m_count = count;
    }
};

template <typename T> class TArray : public TArrayBase<T, TArray<T>> {
public:
    u32 m_chunkSize;

    explicit TArray(u32 chunkSize = 64) : m_chunkSize(chunkSize) {}
    TArray(const TArray &other) : m_chunkSize(other.m_chunkSize) { this->CopyFrom(other); }
    TArray &operator=(const TArray &other) {
        if (this != &other) {
            this->Clear();
            this->CopyFrom(other);
        }
        return *this;
    }
    u32 CalcAlloc(u32 requested) { return ArrayCalcAlloc(requested, this->m_alloc, m_chunkSize); }
};

template <typename T> class TFArray : public TArrayBase<T, TFArray<T>> {
public:
    TFArray() = default;
    TFArray(const TFArray &other) { this->CopyFrom(other); }
    TFArray &operator=(const TFArray &other) {
        if (this != &other) {
            this->Clear();
            this->CopyFrom(other);
        }
        return *this;
    }
    using TArrayBase<T, TFArray<T>>::SetCount;
    // Capacity exactly alloc, count count.
    void SetCount(u32 alloc, u32 count) { this->SetAlloc(alloc, count); }
    u32 CalcAlloc(u32 requested) { return requested; }
};

// A bit string kept in 32-bit words; bit i is bit (i mod 32) of word (i div 32). Operations that trim
// leave no trailing zero words.
class CBitArray : public TArray<u32> {
public:
    void SetBytes(const void *data, u32 bytes);
    void Or(const CBitArray &other);
    // First set (or clear) bit from word index on, the first word masked; -1 when there is none.
    int FindSet(u32 wordIndex, u32 firstWordMask) const;
    int FindClear(u32 wordIndex, u32 firstWordMask) const;
    void SetBit(u32 bit);
    bool TestBit(u32 bit) const;
    // Drops trailing zero words, starting from count words.
    void Trim(u32 count);
    void SetField(u32 bitPosition, u32 bitCount, u32 value);

private:
    void GrowWords(u32 words);
};
