// Bit streams: values of 0 to 32 bits packed into bytes least significant bit first. The first value
// written occupies the lowest bits of the first byte, and each value goes in lowest bit first, so a
// reader returns exactly the values written, in order. Used for compact binary blobs (the preference
// blob, skill-template codes).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

class CBitReader {
public:
    // Set once a read ran past the end; callers read it directly after decoding. Stays the first field.
    u32 m_error;
    u32 m_rackBitCount;
    u64 m_rackData;  // bits loaded and not yet returned, lowest first
    const u8 *m_pos; // next byte to load
    const u8 *m_start;
    const u8 *m_end;

    CBitReader() { Clear(); }
    void Init(const void *data, u32 bytes);
    void InitArray(const TArray<u8> &array);
    void Clear();
    // bitCount 0..32. Past the end the missing bits read as 0 and m_error is set.
    u32 Read(u32 bitCount);
    // Bytes loaded so far; bits still in the rack count as read.
    u32 GetBytesRead() const { return (u32)(m_pos - m_start); }
    bool IsEnd() const { return !m_rackBitCount && m_pos == m_end; }
};

class CBitWriter {
public:
    u32 m_rackBitCount;
    u64 m_rackData;            // bits written and not yet stored, lowest first
    TArray<u8> *m_targetArray; // not owned

    CBitWriter() { Clear(); }
    void Init(TArray<u8> *target);
    // Forgets the target and any pending bits.
    void Clear();
    // value must fit in bitCount (0..32) bits.
    void Write(u32 bitCount, u32 value);
    // Stores the last partial byte, its unused high bits zero.
    void Flush();
};
