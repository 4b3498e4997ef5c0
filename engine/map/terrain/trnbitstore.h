// The terrain bit store: a most-significant-bit-first reader and writer over byte buffers, shared by the
// terrain codecs (heights, bit-packed lists, shadow masks). Bytes are taken in address order, each from bit 7
// down to bit 0; a value of n bits occupies n consecutive stream bits, its most significant bit first.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"

struct TrnBitReader {
    const u8 *next;    // first byte not yet loaded
    const u8 *start;   // first byte of the stream
    const u8 *end;     // one past the last byte
    u32 available;     // stream bits among the 32 window bits; bits past the end are zero and do not count
    u32 lookaheadBits; // unconsumed bits of the lookahead word
    u32 window;        // the next 32 bits, the next bit in bit 31
    u32 lookahead;     // the bits after the window, left-aligned
};

struct TrnBitWriter {
    u8 *next;
    u8 *end;
    u32 accumulator; // filled from bit 31 downwards
    u32 freeBits;    // 32 when empty
};

void TrnBitReaderInit(TrnBitReader *reader, const void *data, u32 bytes);
// Shifts n (< 32) bits out of the window.
void TrnBitReaderSkip(TrnBitReader *reader, u32 bitCount);
// Moves to the next byte boundary of the stream.
void TrnBitReaderAlign(TrnBitReader *reader);
// Whole bytes of the stream consumed so far.
u32 TrnBitReaderBytesUsed(const TrnBitReader *reader);

// The next n bits (1..31) without consuming them.
inline u32 TrnBitReaderPeek(const TrnBitReader *reader, u32 bitCount) {
    ASSERTMSG(bitCount, "bitCount");
    ASSERTMSG(bitCount < 32, "bitCount < 8 * sizeof(dword)");
    return reader->window >> (32 - bitCount);
}
inline u32 TrnBitReaderRead(TrnBitReader *reader, u32 bitCount) {
    const u32 value = TrnBitReaderPeek(reader, bitCount);
    TrnBitReaderSkip(reader, bitCount);
    return value;
}

void TrnBitWriterInit(TrnBitWriter *writer, void *buffer, u32 bytes);
// Appends the low n (<= 31) bits of value; bytes past the buffer's end are dropped.
void TrnBitWriterWrite(TrnBitWriter *writer, u32 bitCount, u32 value);
// Writes the bits still in the accumulator, padded with zeros to a whole byte.
void TrnBitWriterFlush(TrnBitWriter *writer);
