/*
 * Reads and writes bit streams packed with the highest bit of each byte first. The reader keeps
 * the next bits at the top of a 32-bit window, and TrnBitReaderSkip drops used bits there and
 * refills from a second word, the lookahead. The writer gathers bits from the top of an
 * accumulator and stores it when it overflows, so a stream must end with TrnBitWriterFlush.
 */
#include "engine/map/terrain/trnbitstore.h"

namespace {

u32 LoadBigEndian(const u8 *p) {
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
}

// The last one to three bytes, left-aligned.
u32 LoadTail(const u8 *p, u32 bytes) {
    u32 value = 0;
    // The bytes AB CD give 0xABCD0000; the missing ones read as zero.
    for (u32 i = 0; i < bytes; ++i) value |= (u32)p[i] << (24 - 8 * i);
    return value;
}

// Refills the lookahead word from the buffer; false when the stream is exhausted.
bool Refill(TrnBitReader *reader) {
    // Overwrites the lookahead word, so it may be called only when that word has no bits left.
    const u32 left = (u32)(reader->end - reader->next);
    if (!left) return false;
    if (left >= 4) {
        reader->lookahead = LoadBigEndian(reader->next);
        reader->lookaheadBits = 32;
        reader->next += 4;
    } else {
        reader->lookahead = LoadTail(reader->next, left);
        reader->lookaheadBits = 8 * left;
        reader->next = reader->end;
    }
    return true;
}

} // namespace

// The data is not copied and must outlive the reader. The lookahead starts empty and is loaded by
// the first skip.
void TrnBitReaderInit(TrnBitReader *reader, const void *data, u32 bytes) {
    reader->start = reader->next = (const u8 *)data;
    reader->end = reader->start + bytes;
    reader->lookaheadBits = 0;
    reader->lookahead = 0;
    if (bytes >= 4) {
        reader->window = LoadBigEndian(reader->start);
        reader->available = 32;
        reader->next += 4;
    } else {
        reader->window = LoadTail(reader->start, bytes);
        reader->available = 8 * bytes;
        reader->next = reader->end;
    }
}

// Past the end of the data, zeros move into the window and available sinks towards 0.
void TrnBitReaderSkip(TrnBitReader *reader, u32 bitCount) {
    ASSERTMSG(bitCount < 32, "bitCount < 8 * sizeof(dword)");
    if (!bitCount) return;
    reader->window <<= bitCount;
    reader->available = reader->available > bitCount ? reader->available - bitCount : 0;
    // The low `need` bits of the window are to be filled from the lookahead word.
    u32 need = bitCount;
    while (need) {
        if (!reader->lookaheadBits && !Refill(reader)) break;
        // One skip may span two words: with 10 bits needed and 4 left, those 4 go in above the
        // last 6 places, then a refill supplies the 6.
        const u32 take = need < reader->lookaheadBits ? need : reader->lookaheadBits;
        reader->window |= (reader->lookahead >> (32 - take)) << (need - take);
        reader->lookahead = take == 32 ? 0 : reader->lookahead << take;
        reader->lookaheadBits -= take;
        reader->available += take;
        need -= take;
    }
}

void TrnBitReaderAlign(TrnBitReader *reader) {
    // The bytes not yet loaded are whole, so the unread loaded bits modulo 8 are what remains of
    // the current byte: after 3 bits read, 5 are skipped.
    if (reader->available) TrnBitReaderSkip(reader, (reader->available + reader->lookaheadBits) % 8);
}

u32 TrnBitReaderBytesUsed(const TrnBitReader *reader) {
    // Bits loaded less bits still unread, rounded up, so a byte read in part counts as used.
    return ((u32)(reader->next - reader->start) * 8 - reader->available - reader->lookaheadBits + 7) / 8;
}

void TrnBitWriterInit(TrnBitWriter *writer, void *buffer, u32 bytes) {
    writer->next = (u8 *)buffer;
    writer->end = writer->next + bytes;
    writer->accumulator = 0;
    writer->freeBits = 32;
}

void TrnBitWriterWrite(TrnBitWriter *writer, u32 bitCount, u32 value) {
    ASSERTMSG(bitCount < 32, "bitCount < 8 * sizeof(dword)");
    ASSERTMSG(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    if (bitCount <= writer->freeBits) {
        writer->freeBits -= bitCount;
        // A count of 0 is left out because with an empty accumulator the shift would be by 32,
        // which is undefined.
        if (bitCount) writer->accumulator |= value << writer->freeBits;
        return;
    }
    // With 3 bits free, the 5-bit value 10110 puts 101 at the end of this word and 10 at the top
    // of the next, leaving 30 free. Bytes past the buffer's end are dropped, so it must be sized
    // for the whole stream.
    const u32 rest = bitCount - writer->freeBits;
    writer->accumulator |= value >> rest;
    for (u32 i = 0; i < 4 && writer->next < writer->end; ++i)
        *writer->next++ = (u8)(writer->accumulator >> (24 - 8 * i));
    writer->accumulator = value << (32 - rest);
    writer->freeBits = 32 - rest;
}

// Writes the pending bits and pads the last byte with zeros: 12 pending bits make two bytes.
void TrnBitWriterFlush(TrnBitWriter *writer) {
    while (writer->freeBits < 32 && writer->next < writer->end) {
        *writer->next++ = (u8)(writer->accumulator >> 24);
        writer->accumulator <<= 8;
        writer->freeBits = writer->freeBits + 8 > 32 ? 32 : writer->freeBits + 8;
    }
}
