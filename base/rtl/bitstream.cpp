/*
 * Both classes move bits through a 64-bit rack: the writer puts new values above the pending bits
 * and stores whole bytes from the bottom, while the reader loads bytes on top and takes values
 * from the bottom. Init sets the buffer or target first. After its last value a writer needs
 * Flush, or up to 7 bits stay behind in the rack.
 */
#include "base/rtl/bitstream.h"

#include "base/core/assert.h"
#include "base/rtl/rtlmath.h"

void CBitReader::Init(const void *data, u32 bytes) {
    ASSERT(data || !bytes);
    m_error = 0;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_start = m_pos = (const u8 *)data;
    m_end = m_start + bytes;
}

void CBitReader::InitArray(const TArray<u8> &array) {
    Init(array.Ptr(), array.Count());
}

void CBitReader::Clear() {
    m_error = 0;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_pos = m_start = m_end = nullptr;
}

u32 CBitReader::Read(u32 bitCount) {
    ASSERT(bitCount <= 32);
    if (!m_rackBitCount && m_pos == m_end) {
        if (bitCount) m_error = 1;
        return 0;
    }
    while (m_rackBitCount < bitCount) {
        if (m_pos == m_end) {
            // The missing high bits are the zeros already above the rack's bits.
            m_error = 1;
            m_rackBitCount = bitCount;
            break;
        }
        // At most 31 bits are present when a byte is added, so the rack peaks at 39 bits and the
        // widened shift loses none.
        m_rackData |= (u64)*m_pos++ << m_rackBitCount;
        m_rackBitCount += 8;
    }
    u32 value = (u32)(m_rackData & MathBitMask(bitCount));
    m_rackData >>= bitCount;
    m_rackBitCount -= bitCount;
    return value;
}

void CBitWriter::Init(TArray<u8> *target) {
    m_rackBitCount = 0;
    m_rackData = 0;
    m_targetArray = target;
}

void CBitWriter::Clear() {
    m_rackBitCount = 0;
    m_rackData = 0;
    m_targetArray = nullptr;
}

void CBitWriter::Write(u32 bitCount, u32 value) {
    ASSERT(bitCount <= 32);
    ASSERT(!(value & ~MathBitMask(bitCount)));
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount + bitCount <= 8 * sizeof(m_rackData));
    m_rackData |= (u64)value << m_rackBitCount;
    m_rackBitCount += bitCount;
    // Write(3, 5) then Write(7, 65) gives 5 + 65 * 8 = 0x20D in 10 bits: 0x0D is stored and 2 bits
    // with the value 2 stay pending.
    while (m_rackBitCount >= 8) {
        m_targetArray->Add((u8)m_rackData);
        m_rackData >>= 8;
        m_rackBitCount -= 8;
    }
}

void CBitWriter::Flush() {
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount < 8);
    if (!m_rackBitCount) return;
    m_targetArray->Add((u8)m_rackData);
    m_rackData = 0;
    m_rackBitCount = 0;
}
