/*
 * Packs a bit mask into run bytes and unpacks it again, row by row. Rows are coded independently
 * but their bytes follow one another with no separator, so the decoder finds the end of a row only
 * by adding up its runs to the row width. Both directions share one byte cursor across the rows
 * and open a new bit reader or writer for each.
 */
#include "engine/map/terrain/trncodecshadow.h"

#include "base/core/assert.h"
#include "engine/map/terrain/trnbitstore.h"

namespace {

constexpr u32 LONG_RUN = 254;
constexpr u8 CONTINUE = 255;

void Put(u8 value, u8 **cursor, u8 *end) {
    if (*cursor < end) *(*cursor)++ = value;
}

} // namespace

// A run of 600 becomes 255, 255, 92. The loop stops at 254 or less, so the last byte is never 255
// and the decoder flips its bit there.
void TrnShadowPutRun(u32 run, u8 **cursor, u8 *end) {
    ASSERTMSG(run, "run");
    while (run > LONG_RUN) {
        Put(CONTINUE, cursor, end);
        run -= LONG_RUN;
    }
    if (run) Put((u8)run, cursor, end);
}

void TrnShadowEncodeRow(TrnBitReader *reader, u32 rowBits, u8 **cursor, u8 *end) {
    if (!rowBits) return;
    u32 bit = TrnBitReaderRead(reader, 1);
    // The decoder starts with bit 0, so the row 11000 is written as 0, 2, 3.
    if (bit) Put(0, cursor, end);
    u32 run = 1;
    for (u32 i = 1; i < rowBits; ++i) {
        const u32 next = TrnBitReaderRead(reader, 1);
        if (next == bit) {
            ++run;
            continue;
        }
        TrnShadowPutRun(run, cursor, end);
        bit = next;
        run = 1;
    }
    TrnShadowPutRun(run, cursor, end);
}

bool TrnShadowEncode(const void *mask, u32 rowBits, u32 rowPitch, u32 rowCount, u8 *output, u32 capacity,
                     u32 *outBytes) {
    u8 *cursor = output, *end = output + capacity;
    for (u32 row = 0; row < rowCount; ++row) {
        TrnBitReader reader;
        TrnBitReaderInit(&reader, (const u8 *)mask + (size_t)row * rowPitch, (rowBits + 7) / 8);
        TrnShadowEncodeRow(&reader, rowBits, &cursor, end);
    }
    *outBytes = (u32)(cursor - output);
    return true;
}

bool TrnShadowDecodeRow(const u8 **cursor, const u8 *end, u32 rowBits, TrnBitWriter *writer) {
    u32 bit = 0, sum = 0;
    while (*cursor < end) {
        const u8 a = *(*cursor)++;
        const u32 run = a == CONTINUE ? LONG_RUN : a;
        for (u32 left = run; left;) {
            // Pieces stay below 32 bits because shifting 1u by 32 is undefined; a run of 254 takes
            // eight pieces of 31 and one of 6.
            const u32 piece = left < 31 ? left : 31;
            TrnBitWriterWrite(writer, piece, bit ? (1u << piece) - 1 : 0);
            left -= piece;
        }
        sum += run;
        if (a != CONTINUE) bit ^= 1;
        if (sum >= rowBits) break;
    }
    return sum == rowBits;
}

bool TrnShadowDecode(const void *data, u32 bytes, void *mask, u32 rowBits, u32 rowPitch, u32 rowCount) {
    const u8 *cursor = (const u8 *)data, *end = cursor + bytes;
    for (u32 row = 0; row < rowCount; ++row) {
        TrnBitWriter writer;
        TrnBitWriterInit(&writer, (u8 *)mask + (size_t)row * rowPitch, (rowBits + 7) / 8);
        const bool ok = TrnShadowDecodeRow(&cursor, end, rowBits, &writer);
        // Flushed before ok is tested, so a failing row is flushed too.
        TrnBitWriterFlush(&writer);
        if (!ok) return false;
    }
    return true;
}
