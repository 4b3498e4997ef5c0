/*
 * Turns a bit stream of packed heights back into floats, chunk by chunk. One bit reader runs
 * through the whole stream, so each chunk must be consumed exactly before the next can start. A
 * chunk brings its own number ranges and Huffman table, from which a decoder is built for its 64
 * blocks. Each block is read as 16 coefficients, put through the inverse transform and copied to
 * its place in the chunk. The caller's cursor moves only after the last chunk succeeds.
 */
#include "engine/map/terrain/trncodecheight.h"

#include "base/core/assert.h"
#include "engine/map/terrain/trnbitstore.h"
#include "engine/map/terrain/trnhuffman.h"

#include <cstring>

namespace {

// The 16 bits are taken as two's complement: 0xFFFE gives -2.
s32 SignExtend16(u32 value) {
    return (s32)(i16)(u16)value;
}

// One pass of the pyramid over four values.
void Pass(s32 a, s32 b, s32 e, s32 f, s32 *out0, s32 *out1, s32 *out2, s32 *out3) {
    *out0 = a - b - e;
    *out1 = a - b + e;
    *out2 = a + b - f;
    *out3 = a + b + f;
}

// Ranges of the values stored as plain bits: a value is its base plus an unsigned number of the
// given width, 1 to 16 bits.
struct ChunkParams {
    s32 dcBase, escapeBase;
    u32 dcWidth, escapeWidth;
};

bool DecodeBlock(TrnBitReader *reader, const TrnHuffmanDecoder *decoder, const ChunkParams &params,
                 s32 heights[16]) {
    s32 c[16];
    for (u32 k = 0; k < 16; ++k) {
        if (!reader->available) return false;
        if (!k) {
            c[0] = (s32)TrnBitReaderRead(reader, params.dcWidth) + params.dcBase;
            continue;
        }
        // Symbol 515 gives 515 - 512 = 3. An escape is followed by raw bits: 5 with an escapeBase
        // of -700 gives -695.
        const u32 symbol = TrnHuffmanDecode(decoder, reader);
        c[k] = symbol == TRN_HEIGHT_ESCAPE
                   ? (s32)TrnBitReaderRead(reader, params.escapeWidth) + params.escapeBase
                   : (s32)symbol - (s32)TRN_HEIGHT_SYMBOL_BIAS;
    }
    TrnHeightInverseBlock(c, heights);
    return true;
}

} // namespace

// Undoes the columns into t, then the rows of t into h. In each pass a is the mean of four values,
// b half the difference between the pair means, e and f the half differences inside the pairs: 10,
// 2, 1, 3 gives 7, 9, 9, 15.
void TrnHeightInverseBlock(const s32 c[16], s32 h[16]) {
    s32 t[16];
    for (u32 col = 0; col < 4; ++col)
        Pass(c[col], c[4 + col], c[8 + col], c[12 + col], &t[col], &t[4 + col], &t[8 + col], &t[12 + col]);
    for (u32 row = 0; row < 4; ++row) {
        const s32 *r = t + 4 * row;
        Pass(r[0], r[1], r[2], r[3], &h[4 * row], &h[4 * row + 1], &h[4 * row + 2], &h[4 * row + 3]);
    }
}

bool TrnHeightDecode(const TrnDims &dims, const u8 **cursor, const u8 *end, TArray<u8> *output) {
    ASSERTMSG(dims.x % CHUNK_SIZE == 0, "dims.x % CHUNK_SIZE == 0");
    ASSERTMSG(dims.y % CHUNK_SIZE == 0, "dims.y % CHUNK_SIZE == 0");
    const u32 chunks = (dims.x / CHUNK_SIZE) * (dims.y / CHUNK_SIZE);
    const u32 first = output->Count();
    output->SetCount(first + dims.x * dims.y * 4);
    // Taken after SetCount, since growing the array may move its storage.
    u8 *out = output->Ptr() + first;
    TrnBitReader reader;
    TrnBitReaderInit(&reader, *cursor, (u32)(end - *cursor));
    for (u32 chunk = 0; chunk < chunks; ++chunk) {
        ChunkParams params;
        params.dcBase = SignExtend16(TrnBitReaderRead(&reader, 16));
        params.dcWidth = TrnBitReaderRead(&reader, 4) + 1;
        params.escapeBase = SignExtend16(TrnBitReaderRead(&reader, 16));
        params.escapeWidth = TrnBitReaderRead(&reader, 4) + 1;
        TrnBitReaderAlign(&reader);
        TrnHuffmanTable table;
        TrnHuffmanInit(&table, TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE_LENGTH);
        if (!TrnHuffmanReadTable(&table, &reader, 8)) {
            TrnHuffmanFreeTable(&table);
            return false;
        }
        TrnHuffmanDecoder decoder;
        TrnHuffmanBuildDecoder(&decoder, &table);
        f32 *values = (f32 *)(out + (size_t)chunk * CHUNK_SIZE * CHUNK_SIZE * 4);
        bool ok = true;
        for (u32 by = 0; by < 8 && ok; ++by) {
            for (u32 bx = 0; bx < 8 && ok; ++bx) {
                s32 heights[16];
                ok = DecodeBlock(&reader, &decoder, params, heights);
                if (!ok) break;
                for (u32 r = 0; r < 4; ++r)
                    for (u32 c = 0; c < 4; ++c) {
                        // With by 1, bx 2, r 3 and c 1 the index is 7 * 32 + 9 = 233.
                        const f32 value = (f32)heights[4 * r + c];
                        memcpy(&values[(4 * by + r) * CHUNK_SIZE + 4 * bx + c], &value, 4);
                    }
            }
        }
        // Both are freed before ok is tested, so a failed block leaks neither.
        TrnHuffmanFreeDecoder(&decoder);
        TrnHuffmanFreeTable(&table);
        if (!ok) return false;
        TrnBitReaderAlign(&reader);
    }
    TrnBitReaderAlign(&reader);
    *cursor += TrnBitReaderBytesUsed(&reader);
    return true;
}
