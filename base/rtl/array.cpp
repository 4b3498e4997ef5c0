/*
 * Holds the growth rule and block resizing behind the array templates, and the bit operations of
 * CBitArray. Writers first grow the array with zeroed words; lookups treat bits past the end as
 * absent.
 */
#include "base/rtl/array.h"

// With a step of 64, going from 10 to 11 gives 20 (doubling), 64 to 65 gives 128 (one step) and
// 100 to 170 gives 192 (rounded up to whole steps). From 1024 to 1025 the step first doubles to
// 128, giving 1152.
u32 ArrayCalcAlloc(u32 requested, u32 current, u32 &chunkSize) {
    if (!current) return requested;
    u32 twice = current * 2;
    if (requested >= (twice > chunkSize ? twice : chunkSize)) return requested;
    if (requested < chunkSize) return twice > requested ? twice : requested;
    if (requested >= current + chunkSize) return (requested + chunkSize - 1) / chunkSize * chunkSize;
    if (requested >= 16 * chunkSize) chunkSize *= 2;
    return current + chunkSize;
}

void *ArrayRealloc(void *block, u32 bytes) {
    if (!bytes) return nullptr;
    if (block && MemRealloc(block, bytes, MEM_REALLOC_IN_PLACE, __FILE__, __LINE__)) return block;
    return ALLOC(bytes);
}

void *ArrayReallocBytes(void *block, u32 bytes) {
    if (!bytes) {
        MemFree(block);
        return nullptr;
    }
    return MemRealloc(block, bytes, 0, __FILE__, __LINE__);
}

void CBitArray::GrowWords(u32 words) {
    if (words <= m_count) return;
    u32 old = m_count;
    SetCount(words);
    // SetCount leaves plain elements uninitialised, so the new words are cleared here.
    ZeroRange(old, words - old);
}

void CBitArray::SetBytes(const void *data, u32 bytes) {
    GrowWords((bytes * 8 + 31) / 32);
    ASSERT(Bytes() >= bytes);
    if (bytes) memcpy(m_data, data, bytes);
    Trim(m_count);
}

void CBitArray::Or(const CBitArray &other) {
    GrowWords(other.m_count);
    for (u32 i = other.m_count; i > 0; --i) m_data[i - 1] |= other.m_data[i - 1];
    Trim(m_count);
}

int CBitArray::FindSet(u32 wordIndex, u32 firstWordMask) const {
    u32 mask = firstWordMask;
    for (u32 w = wordIndex; w < m_count; ++w) {
        u32 bits = m_data[w] & mask;
        // The caller's mask applies to the first word only.
        mask = 0xFFFFFFFF;
        if (bits) return (int)(w * 32 + (u32)__builtin_ctz(bits));
    }
    return -1;
}

int CBitArray::FindClear(u32 wordIndex, u32 firstWordMask) const {
    u32 mask = firstWordMask;
    for (u32 w = wordIndex; w < m_count; ++w) {
        u32 bits = ~m_data[w] & mask;
        mask = 0xFFFFFFFF;
        if (bits) return (int)(w * 32 + (u32)__builtin_ctz(bits));
    }
    return -1;
}

void CBitArray::SetBit(u32 bit) {
    GrowWords(bit / 32 + 1);
    m_data[bit / 32] |= 1u << (bit % 32);
}

bool CBitArray::TestBit(u32 bit) const {
    return bit / 32 < m_count && (m_data[bit / 32] >> (bit % 32)) & 1;
}

void CBitArray::Trim(u32 count) {
    ASSERT(count <= this->m_count);
    while (count && !m_data[count - 1]) --count;
    Truncate(count);
}

// Writes the field word by word, low bits first. For 8 bits of 0xAB at position 28, 0xB goes to
// the top of word 0 and 0xA to the bottom of word 1.
void CBitArray::SetField(u32 bitPosition, u32 bitCount, u32 value) {
    ASSERT(bitCount >= 1 && bitCount <= 32);
    u32 count = bitCount;
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    u32 lastWord = (bitPosition + bitCount - 1) / 32;
    GrowWords(lastWord + 1);
    u32 written = 0;
    while (written < bitCount) {
        u32 bit = bitPosition + written;
        u32 shift = bit % 32;
        count = 32 - shift < bitCount - written ? 32 - shift : bitCount - written;
        ASSERT(count <= 8 * sizeof(unsigned));
        // Shifting a 32-bit value by 32 is undefined, so a full word gets its mask directly.
        u32 mask = count == 32 ? 0xFFFFFFFF : ((1u << count) - 1) << shift;
        u32 piece = (u32)((u64)value >> written) << shift;
        m_data[bit / 32] = (m_data[bit / 32] & ~mask) | (piece & mask);
        written += count;
    }
    // Only a write to the array's last word can leave a new zero word at the end.
    if (lastWord + 1 == m_count) Trim(m_count);
}
