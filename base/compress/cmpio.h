// Bit reader and writer of the compressed format: the stream is a sequence of 32-bit little-endian
// words, and bits are taken from each word starting with its most significant bit.
#pragma once

#include "base/core/types.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "stream words are loaded in memory order");

// Reads whole words only (1 to 3 trailing bytes are ignored) and supplies zero bits past the last one.
struct CmpBitReader {
    // The next bits of the stream, left-aligned: bit 63 is the next bit. Its upper half is the current
    // word, its lower half the start of the next one.
    u64 m_rackData = 0;
    u32 m_rackBits = 0; // valid bits in m_rackData
    const u8 *m_next = nullptr;
    const u8 *m_end = nullptr; // end of the last whole word

    void Init(const void *data, u32 bytes) {
        m_next = (const u8 *)data;
        m_end = m_next + (bytes & ~3u);
        m_rackData = 0;
        m_rackBits = 0;
        Refill();
    }

    // Afterwards at least 32 bits are held.
    void Refill() {
        if (m_rackBits > 32) return;
        u32 word = 0;
        if (m_next < m_end) {
            memcpy(&word, m_next, 4);
            m_next += 4;
        }
        m_rackData |= (u64)word << (32 - m_rackBits);
        m_rackBits += 32;
    }

    // The next 32 bits, left-aligned; needs a refill since the last 32 bits were consumed.
    u32 Window() const { return (u32)(m_rackData >> 32); }
    void Consume(u32 bits) {
        m_rackData <<= bits;
        m_rackBits -= bits;
    }
    // A field of up to 31 bits, most significant bit first.
    u32 Read(u32 bits) {
        Refill();
        u32 value = bits ? (u32)(m_rackData >> (64 - bits)) : 0;
        Consume(bits);
        return value;
    }
};

// Fills a word from its most significant bit and stores each full word little-endian. Words beyond the
// capacity are dropped and counted as an overflow.
struct CmpBitWriter {
    u64 m_acc = 0;     // pending bits, left-aligned at bit 63
    u32 m_accBits = 0; // pending bits held (below 32 between calls)
    u8 *m_out = nullptr;
    u32 m_words = 0;    // words stored
    u32 m_capacity = 0; // words the output can take
    bool m_overflow = false;

    void Init(void *out, u32 capacityWords) {
        m_out = (u8 *)out;
        m_capacity = capacityWords;
        m_acc = 0;
        m_accBits = 0;
        m_words = 0;
        m_overflow = false;
    }

    // value holds exactly `bits` bits (at most 31).
    void Write(u32 value, u32 bits) {
        if (!bits) return;
        m_acc |= (u64)value << (64 - bits - m_accBits);
        m_accBits += bits;
        if (m_accBits >= 32) {
            StoreWord((u32)(m_acc >> 32));
            m_acc <<= 32;
            m_accBits -= 32;
        }
    }

    // Stores the last partial word with its low bits zero.
    void Flush() {
        if (m_accBits) StoreWord((u32)(m_acc >> 32));
        m_acc = 0;
        m_accBits = 0;
    }

    u32 Bytes() const { return m_words * 4; }

private:
    void StoreWord(u32 word) {
        if (m_words >= m_capacity) {
            m_overflow = true;
            return;
        }
        memcpy(m_out + (size_t)m_words * 4, &word, 4);
        ++m_words;
    }
};
